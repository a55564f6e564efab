#include "startup.h"

#include "mainwindow.h"

MainWindow *createMainWindow()
{
    MainWindow *window = new MainWindow;
    window->setFixedSize(1027, 735);
    window->applyStyleSheet(":stylesheet.qss");
    return window;
}
