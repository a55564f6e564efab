#include "timing.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <cmath>

namespace {

double g_scale = 1.0;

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
    QEventLoop loop;
    QTimer::singleShot(wait, &loop, &QEventLoop::quit);
    loop.exec();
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
        QEventLoop loop;
        QTimer::singleShot(int(qMin<qint64>(left, 10)), &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

} // namespace Timing
