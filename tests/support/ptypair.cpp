/*
 * Runs socat as a child process that links two pseudo terminals under fixed names in a temporary
 * directory. start() begins with stop(), then polls until both links exist; stop() ends the
 * process, keeps the unread output for log() and removes the links.
 */
#include "tests/support/ptypair.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <sys/prctl.h>

namespace {

// socat goes down with the test process, even when the test crashes.
class ChildProcess : public QProcess
{
protected:
    // Runs in the child between fork and exec; the setting survives the exec, so it applies to
    // socat.
    void setupChildProcess() override { ::prctl(PR_SET_PDEATHSIG, SIGTERM); }
};

} // namespace

PtyPair::PtyPair(int timeoutMs)
{
    if (!m_dir.isValid())
        return;
    m_pathA = m_dir.filePath(QStringLiteral("a"));
    m_pathB = m_dir.filePath(QStringLiteral("b"));
    start(timeoutMs);
}

PtyPair::~PtyPair()
{
    stop();
}

bool PtyPair::start(int timeoutMs)
{
    // Old links must go first, or the exists() checks below could succeed before the new socat has
    // made its own.
    stop();
    if (!m_dir.isValid())
        return false;

    m_process = new ChildProcess;
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->start(QStringLiteral("socat"),
                     {QStringLiteral("-d"), QStringLiteral("-d"),
                      QStringLiteral("pty,raw,echo=0,link=") + m_pathA,
                      QStringLiteral("pty,raw,echo=0,link=") + m_pathB});
    if (!m_process->waitForStarted(timeoutMs))
        return false;

    // Real time on purpose: socat's start-up does not shrink with test scaling.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        if (QFileInfo::exists(m_pathA) && QFileInfo::exists(m_pathB)) {
            m_ready = true;
            break;
        }
        // An early exit of socat ends the wait at once instead of using up timeoutMs.
        if (m_process->state() == QProcess::NotRunning)
            break;
        // Serves as the pause between checks, 10 ms at most.
        m_process->waitForReadyRead(10);
    }
    return m_ready;
}

void PtyPair::stop()
{
    m_ready = false;
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(2000)) {
            m_process->kill();
            m_process->waitForFinished(2000);
        }
    }
    // Read before the delete, which discards the buffered output.
    m_lastLog = QString::fromLocal8Bit(m_process->readAll());
    delete m_process;
    m_process = nullptr;
    // socat removes its links on a clean exit; a killed one leaves them.
    QFile::remove(m_pathA);
    QFile::remove(m_pathB);
}

QString PtyPair::log() const
{
    if (!m_process)
        return m_lastLog;
    return QString::fromLocal8Bit(m_process->readAll());
}
