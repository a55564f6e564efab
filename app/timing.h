#pragma once

#include <functional>

// Every wait of the program goes through here. The program runs at scale 1;
// tests may shrink all waits at once with setScale().
namespace Timing {

void setScale(double factor);
double scale();

// Scaled length of a wait of ms milliseconds (at least 1 ms when ms > 0).
int scaled(int ms);

// Pumps the event loop for ms milliseconds (scaled).
void pump(int ms);

// Blocks the calling thread for ms milliseconds (scaled), no events.
void sleep(int ms);

// Pumps the event loop until done() holds or ms milliseconds of real time
// (not scaled: the bound of a wait on another party's time-outs) have
// passed. True when done() held.
bool pumpUntil(const std::function<bool()> &done, int ms);

} // namespace Timing
