#include "mainwindow.h"
#include "startup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // The Modbus library's debug output carries every request's data,
    // credentials and radio keys included; it stays off unless the engineer
    // turns it on through QT_LOGGING_RULES.
    QApplication app(argc, argv);

    MainWindow *window = createMainWindow();
    window->show();

    return app.exec();
}
