#pragma once

#include <QString>
#include <QTemporaryDir>

class QProcess;

// Two linked pseudo terminals made by socat; whatever is written to one end
// can be read at the other. socat is stopped when the pair is destroyed.
class PtyPair
{
public:
    // Starts socat and waits (up to timeoutMs) until both ends exist.
    explicit PtyPair(int timeoutMs = 5000);
    ~PtyPair();

    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    // Stops socat: both ends vanish, as when a USB adapter is pulled.
    void stop();
    // Starts socat again with both ends at the same paths; false when they
    // did not come back within timeoutMs.
    bool start(int timeoutMs = 5000);

    bool isReady() const { return m_ready; }
    QString pathA() const { return m_pathA; }
    QString pathB() const { return m_pathB; }
    // socat's diagnostics (useful when isReady() is false).
    QString log() const;

private:
    QTemporaryDir m_dir;
    QProcess *m_process = nullptr;
    QString m_pathA;
    QString m_pathB;
    QString m_lastLog;
    bool m_ready = false;
};
