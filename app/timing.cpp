#include "timing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <cmath>

namespace {

double g_scale = 1.0;
bool g_quitting = false;

// Runs an event loop for at most ms milliseconds. Once the application has
// quit, every event loop returns at once without running; that shows as a
// loop that ended before its own timer did.
void runLoopFor(int ms)
{
    QEventLoop loop;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    bool fired = false;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        fired = true;
        loop.quit();
    });
    timer.start(ms);
    loop.exec();
    if (fired || g_quitting) {
        g_quitting = !fired;
        return;
    }
    g_quitting = true;
    // The application's own loop, once it has returned, can be run again.
    static QPointer<QCoreApplication> watched;
    QCoreApplication *app = QCoreApplication::instance();
    if (app && watched != app) {
        watched = app;
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { g_quitting = false; });
    }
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
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        const qint64 left = ms - clock.elapsed();
        if (left <= 0)
            return false;
        runLoopFor(int(qMin<qint64>(left, 10)));
        if (g_quitting)
            return done();
    }
    return true;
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
    return g_quitting;
}

} // namespace Timing
