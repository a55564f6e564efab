#include "startup.h"

#include "mainwindow.h"
#include "timing.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <QTabWidget>
#include <algorithm>

namespace {

const int kWindowWidth = 1027;
const int kLeastWindowHeight = 735;

// The height the form needs with the bars as tall as this platform and the
// style sheet make them: the menu bar, the central widget down to the tab
// widget's bottom edge, and the status bar.
int neededHeight(MainWindow *window)
{
    window->ensurePolished();
    // The bars take the style sheet's font in events still queued.
    QCoreApplication::sendPostedEvents();
    const auto *tabs = window->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    const int central = tabs ? tabs->geometry().bottom() + 1 : 0;
    const int bars = window->menuBar()->sizeHint().height()
        + window->statusBar()->sizeHint().height();
    return std::max(kLeastWindowHeight, bars + central);
}

} // namespace

MainWindow *createMainWindow()
{
    MainWindow *window = new MainWindow;
    window->applyStyleSheet(":stylesheet.qss");
    // A fixed-size window has no use for a size grip, and the grip would
    // make the status bar taller than it shows.
    window->statusBar()->setSizeGripEnabled(false);
    window->setFixedSize(kWindowWidth, neededHeight(window));
    return window;
}

void quitWithLastWindow()
{
    static QPointer<QCoreApplication> connected;
    if (!qApp || connected == qApp)
        return;
    connected = qApp;
    // Qt would also post a Quit event of its own, left pending when the
    // quit has already ended the loop: the next run of the loop would end
    // on it at once.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, qApp, &Timing::quit);
}
