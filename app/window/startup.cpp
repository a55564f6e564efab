#include "app/window/startup.h"

#include "app/registers/timing.h"
#include "app/window/mainwindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>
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
    // The bars take the style sheet's font in the polish and layout requests
    // still queued. Nothing else queued runs here: the port list, for one,
    // is filled once the event loop runs, after the window is shown.
    for (const QEvent::Type type : {QEvent::PolishRequest, QEvent::LayoutRequest})
        QCoreApplication::sendPostedEvents(nullptr, type);
    const auto *tabs = window->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    const int central = tabs ? tabs->geometry().bottom() + 1 : 0;
    const int bars = window->menuBar()->sizeHint().height()
        + window->statusBar()->sizeHint().height();
    return std::max(kLeastWindowHeight, bars + central);
}

// Fits a fixed-size main window to its screen's available area. Lives as
// the window's child.
class ScreenFit : public QObject
{
public:
    explicit ScreenFit(MainWindow *window)
        : QObject(window), window(window), natural(window->size())
    {
        window->installEventFilter(this);
    }

    void fit();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QScreen *currentScreen() const;
    void follow(QScreen *screen);
    void scroll(bool on);
    void resize(const QSize &size);
    // A shown window that runs out of its screen's area is moved into it.
    void keepInside();

    MainWindow *window;
    const QSize natural;
    QScrollArea *scroller = nullptr;
    QSize centralMinimum;
    QSize centralMaximum;
    bool centralFilled = false;
    bool fitting = false;
    QPointer<QWindow> handle;
    QPointer<QScreen> followed;
    QMetaObject::Connection areaChanged;
};

QScreen *ScreenFit::currentScreen() const
{
    if (window->windowHandle() && window->windowHandle()->screen())
        return window->windowHandle()->screen();
    return window->screen();
}

void ScreenFit::follow(QScreen *screen)
{
    if (screen == followed)
        return;
    QObject::disconnect(areaChanged);
    followed = screen;
    if (screen)
        areaChanged = connect(screen, &QScreen::availableGeometryChanged, this, &ScreenFit::fit);
}

// Moves the central widget into a scroll area, or back into the window.
void ScreenFit::scroll(bool on)
{
    if (on == (scroller != nullptr))
        return;
    if (on) {
        // The pages keep the place they have in the window: the scrolled
        // area is the one between the bars.
        const int bars = window->menuBar()->sizeHint().height() + window->statusBar()->sizeHint().height();
        QWidget *central = window->takeCentralWidget();
        centralMinimum = central->minimumSize();
        centralMaximum = central->maximumSize();
        centralFilled = central->autoFillBackground();
        central->setFixedSize(natural.width(), natural.height() - bars);
        scroller = new QScrollArea;
        scroller->setObjectName(QStringLiteral("centralScrollArea"));
        scroller->setFrameShape(QFrame::NoFrame);
        // The dark sheet frames every scroll area; this one shows none.
        scroller->setStyleSheet(QStringLiteral("#centralScrollArea { border: none; }"));
        scroller->setFocusPolicy(Qt::NoFocus);
        scroller->setWidget(central);
        window->setCentralWidget(scroller);
        scroller->verticalScrollBar()->installEventFilter(this);
        central->show();
    } else {
        QScrollArea *old = scroller;
        scroller = nullptr;
        QWidget *central = old->takeWidget();
        window->takeCentralWidget();
        old->deleteLater();
        central->setMinimumSize(centralMinimum);
        central->setMaximumSize(centralMaximum);
        central->setAutoFillBackground(centralFilled);
        window->setCentralWidget(central);
        central->show();
    }
}

void ScreenFit::fit()
{
    // Moving the central widget sends events that would fit again.
    if (fitting)
        return;
    const QScopedValueRollback<bool> busy(fitting, true);
    QScreen *screen = currentScreen();
    follow(screen);
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    QMargins frame;
    if (window->windowHandle() && window->isVisible())
        frame = window->windowHandle()->frameMargins();
    const QSize room(area.width() - frame.left() - frame.right(),
                     area.height() - frame.top() - frame.bottom());

    if (natural.width() <= room.width() && natural.height() <= room.height()) {
        scroll(false);
        resize(natural);
        return;
    }

    scroll(true);
    // The scroll bars take their room beside and below the pages where the
    // screen has it; their width is the style sheet's.
    QScrollBar *vertical = scroller->verticalScrollBar();
    QScrollBar *horizontal = scroller->horizontalScrollBar();
    vertical->ensurePolished();
    horizontal->ensurePolished();
    const int border = 2 * scroller->frameWidth();
    int width = natural.width() + border;
    int height = natural.height() + border;
    const bool down = height > room.height();
    if (down)
        width += vertical->sizeHint().width();
    if (width > room.width()) {
        height += horizontal->sizeHint().height();
        if (!down && height > room.height())
            width += vertical->sizeHint().width();
    }
    resize(QSize(std::min(width, room.width()), std::min(height, room.height())));
}

void ScreenFit::resize(const QSize &size)
{
    if (window->minimumSize() == size && window->maximumSize() == size)
        return;
    window->setFixedSize(size);
    keepInside();
}

void ScreenFit::keepInside()
{
    QScreen *screen = currentScreen();
    if (!window->isVisible() || !screen)
        return;
    const QRect area = screen->availableGeometry();
    const QMargins frame = window->windowHandle()->frameMargins();
    // The size just fixed, which the window system may not have taken yet.
    const QRect outer(window->frameGeometry().topLeft(),
                      window->minimumSize() + QSize(frame.left() + frame.right(), frame.top() + frame.bottom()));
    if (area.contains(outer))
        return;
    const int x = std::clamp(outer.left(), area.left(), std::max(area.left(), area.right() + 1 - outer.width()));
    const int y = std::clamp(outer.top(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height()));
    window->move(x, y);
}

bool ScreenFit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == window) {
        switch (event->type()) {
        case QEvent::Show:
            if (window->windowHandle() != handle) {
                handle = window->windowHandle();
                if (handle)
                    connect(handle, &QWindow::screenChanged, this, &ScreenFit::fit);
            }
            fit();
            keepInside();
            break;
        // The frame is known once a window manager has placed the window.
        case QEvent::Move:
            fit();
            break;
        default:
            break;
        }
    } else if (scroller && watched == scroller->verticalScrollBar() && event->type() == QEvent::StyleChange) {
        // A new style sheet may give the scroll bars another width.
        QTimer::singleShot(0, this, &ScreenFit::fit);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace

MainWindow *createMainWindow()
{
    // The tables take the sheet before they get their rows.
    MainWindow *window = new MainWindow(nullptr, QStringLiteral(":stylesheet.qss"));
    // A fixed-size window has no use for a size grip, and the grip would
    // make the status bar taller than it shows.
    window->statusBar()->setSizeGripEnabled(false);
    window->setFixedSize(kWindowWidth, neededHeight(window));
    return window;
}

void fitToScreen(MainWindow *window)
{
    (new ScreenFit(window))->fit();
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
