#include "app/registers/timing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <cmath>

namespace {

double g_scale = 1.0;
bool g_quitting = false;
int g_quitRequests = 0; // quits asked for, counted

void noteQuitRequest()
{
    g_quitting = true;
    ++g_quitRequests;
}

// The code a wait's own loop ends with. A loop that gives back anything
// else was ended by QCoreApplication::exit() (or quit()); one that gives
// back -1 at once was not run because that exit is still pending.
const int kOwnEnd = 0x7157;

// Sees the request to quit and the end of the application's event loop.
class QuitWatch : public QObject
{
public:
    explicit QuitWatch(QCoreApplication *app)
        : QObject(app)
    {
        app->installEventFilter(this);
        // Qt forgets a pending exit once its loop has returned.
        connect(app, &QCoreApplication::aboutToQuit, this, [] { g_quitting = false; });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The application handles it with QCoreApplication::quit().
        if (event->type() == QEvent::Quit && watched == parent())
            noteQuitRequest();
        return false;
    }
};

void watchApplication()
{
    static QPointer<QuitWatch> watch;
    QCoreApplication *app = QCoreApplication::instance();
    if (app && (!watch || watch->parent() != app))
        watch = new QuitWatch(app);
}

// Runs an event loop for at most ms milliseconds.
void runLoopFor(int ms)
{
    watchApplication();
    QEventLoop loop;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&loop] { loop.exit(kOwnEnd); });
    timer.start(ms);
    const int requests = g_quitRequests;
    // A loop that starts drops the Quit events still queued for the
    // application, as one posted in the pass that ended the previous loop:
    // deliver them first.
    if (QCoreApplication *app = QCoreApplication::instance())
        QCoreApplication::sendPostedEvents(app, QEvent::Quit);
    if (g_quitRequests != requests)
        return;
    if (loop.exec() != kOwnEnd)
        g_quitting = true;
    else if (g_quitRequests == requests)
        g_quitting = false; // it ran its time: no exit is pending (any more)
}

} // namespace

namespace Timing {

void setScale(double factor)
{
    if (factor > 0.0 && std::isfinite(factor))
        g_scale = factor;
}

double scale()
{
    return g_scale;
}

int scaled(int ms)
{
    if (ms <= 0)
        return 0;
    const int v = static_cast<int>(std::lround(ms * g_scale));
    return v < 1 ? 1 : v;
}

void pump(int ms)
{
    const int wait = scaled(ms);
    if (wait <= 0)
        return;
    QElapsedTimer clock;
    clock.start();
    // A timer may fire a little early; the pause goes on until it is over.
    for (qint64 left = wait; left > 0; left = wait - clock.elapsed()) {
        runLoopFor(int(left));
        if (g_quitting)
            return;
    }
}

void sleep(int ms)
{
    QThread::msleep(static_cast<unsigned long>(scaled(ms)));
}

bool pumpUntil(const std::function<bool()> &done, int ms)
{
    // A quit asked for ends the wait at once; a loop of no length tells
    // whether it still holds.
    if (g_quitting)
        runLoopFor(0);
    QElapsedTimer clock;
    clock.start();
    while (!g_quitting && !done()) {
        const qint64 left = ms - clock.elapsed();
        if (left <= 0)
            return false;
        runLoopFor(int(qMin<qint64>(left, 10)));
    }
    return !g_quitting;
}

void quit()
{
    watchApplication();
    noteQuitRequest();
    QCoreApplication::quit();
}

bool pumpUntilWithoutInput(const std::function<bool()> &done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    // Wakes a pass that nothing else would end.
    QTimer tick;
    tick.start(qBound(1, ms, 10));
    while (!done()) {
        if (clock.elapsed() >= ms || quitting())
            return false;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents
                                        | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

bool quitting()
{
    watchApplication();
    return g_quitting;
}

} // namespace Timing
