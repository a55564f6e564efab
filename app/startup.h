#pragma once

class MainWindow;

// Builds the one main window as the program shows it: fixed size and the
// default style sheet. The caller shows it.
MainWindow *createMainWindow();

// Ends the application's event loop as soon as its last window closes,
// and every wait with it (Timing::quit). The application does so by itself
// only while nothing holds it up; a command waiting in a nested event loop
// must not keep it running.
void quitWithLastWindow();
