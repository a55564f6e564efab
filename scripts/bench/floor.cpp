// The floor of the program's start-up: its main form with the default style
// sheet and the fixed size, shown with no program code behind it.
#include "ui_mainwindow.h"

#include <QApplication>
#include <QFile>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    // The form's icons and the sheet come from the program's library.
    Q_INIT_RESOURCE(resources);
    QApplication app(argc, argv);

    // A plain main window has no on_* slots, so the form's connection by
    // name finds nothing to connect.
    QMainWindow window;
    Ui::MainWindow ui;
    ui.setupUi(&window);

    QFile sheet(":stylesheet.qss");
    if (sheet.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = sheet.readAll();
        const int end = bytes.indexOf('\0');
        window.setStyleSheet(QString::fromLatin1(end < 0 ? bytes : bytes.left(end)));
    }
    window.setFixedSize(1027, 735);
    window.show();

    return app.exec();
}
