#include "startup.h"

#include "mainwindow.h"

#include <QGuiApplication>

MainWindow *createMainWindow()
{
    MainWindow *window = new MainWindow;
    window->setFixedSize(1027, 735);
    window->applyStyleSheet(":stylesheet.qss");
    return window;
}

void quitWithLastWindow()
{
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, qApp, &QCoreApplication::quit,
                     Qt::UniqueConnection);
}
