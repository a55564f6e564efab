#include "app/window/mainwindow.h"
#include "app/window/startup.h"

#include <QApplication>

#include <memory>

int main(int argc, char *argv[])
{
    // The Modbus library's debug output carries every request's data,
    // credentials and radio keys included; it stays off unless the engineer
    // turns it on through QT_LOGGING_RULES.
    // The program draws nothing with OpenGL; loading the GL integration
    // would only slow the start.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");

    QApplication app(argc, argv);
    quitWithLastWindow();

    // Destroyed before the application, with all it owns (the event-log
    // receiver's temporary folder among it).
    const std::unique_ptr<MainWindow> window(createMainWindow());
    fitToScreen(window.get());
    window->show();

    return app.exec();
}
