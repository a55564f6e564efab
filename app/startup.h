#pragma once

class MainWindow;

// Builds the one main window as the program shows it: fixed size and the
// default style sheet. The caller shows it.
MainWindow *createMainWindow();
