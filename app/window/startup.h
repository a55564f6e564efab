#pragma once

class MainWindow;

// Builds the one main window as the program shows it: fixed size and the
// default style sheet. The caller shows it.
MainWindow *createMainWindow();

// Keeps the window within the available area of the screen it is shown on.
// Where that area is smaller than the window's own fixed size, the window
// takes the area's size (its frame included) and its central widget
// scrolls; where it is big enough, the window keeps its own size. The
// window is fitted again when it moves to another screen or the screen's
// available area changes. Call before showing the window.
void fitToScreen(MainWindow *window);

// Ends the application's event loop as soon as its last window closes,
// and every wait with it (Timing::quit). The application does so by itself
// only while nothing holds it up; a command waiting in a nested event loop
// must not keep it running.
void quitWithLastWindow();
