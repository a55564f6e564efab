#include "startup.h"

#include "mainwindow.h"

MainWindow *createMainWindow()
{
    MainWindow *window = new MainWindow(nullptr, QStringLiteral(":stylesheet.qss"));
    window->setFixedSize(1027, 735);
    return window;
}
