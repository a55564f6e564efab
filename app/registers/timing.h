#pragma once

#include <functional>

// Every wait of the program goes through here. The program runs at scale 1;
// tests may shrink all waits at once with setScale().
namespace Timing {

void setScale(double factor);
double scale();

// Scaled length of a wait of ms milliseconds (at least 1 ms when ms > 0).
int scaled(int ms);

// Pumps the event loop for ms milliseconds (scaled), on a precise timer, so
// that a prescribed pause lasts its whole length. Returns at once when the
// application is quitting.
void pump(int ms);

// Blocks the calling thread for ms milliseconds (scaled), no events.
void sleep(int ms);

// Pumps the event loop until done() holds or ms milliseconds of real time
// (not scaled: the bound of a wait on another party's time-outs) have
// passed. True when done() held. Returns false at once when the
// application is quitting.
bool pumpUntil(const std::function<bool()> &done, int ms);

// As pumpUntil, but the operator's input waits until afterwards, and
// done() is tested after every pass, so the wait ends as soon as it holds.
bool pumpUntilWithoutInput(const std::function<bool()> &done, int ms);

// Asks the application to quit: marks it quitting, then ends its event
// loop (QCoreApplication::quit).
void quit();

// Whether the application is quitting: a quit was asked for (quit() above,
// a Quit event, or QCoreApplication::quit() or exit() seen by a wait) and
// the application's event loop has not returned or run again since. Every
// wait of a command ends then, and nothing more is sent.
bool quitting();

} // namespace Timing
