#include "mainwindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // The Modbus library's debug output carries every request's data,
    // credentials and radio keys included; it stays off unless the engineer
    // turns it on through QT_LOGGING_RULES.
    QApplication app(argc, argv);

    MainWindow *window = new MainWindow;
    window->setFixedSize(1027, 735);
    window->applyStyleSheet(":stylesheet.qss");
    window->show();

    return app.exec();
}
