// A serial line in the test's own hands.

#include "tests/support/fakeline.h"

#include <QFile>

#include <cstring>

// Unbuffered keeps QIODevice from reading ahead, so bytes stay in incoming until the reader asks
// for them.
FakeLine::FakeLine()
{
    open(QIODevice::ReadWrite | QIODevice::Unbuffered);
}

void FakeLine::feed(const QByteArray &data)
{
    // Bytes fed to a closed line are dropped and readyRead is not emitted.
    if (!isOpen())
        return;
    incoming.append(data);
    emit readyRead();
}

void FakeLine::feedInChunks(const QByteArray &data, int chunk)
{
    // The last piece may be shorter: 10 bytes in chunks of 4 arrive as 4, 4 and 2. chunk must be
    // above 0 for the loop to advance.
    for (int off = 0; off < data.size(); off += chunk)
        feed(data.mid(off, chunk));
}

QByteArray FakeLine::takeSent()
{
    const QByteArray s = sent;
    sent.clear();
    return s;
}

bool FakeLine::waitForBytesWritten(int)
{
    if (pending.isEmpty())
        return false;
    sent.append(pending);
    pending.clear();
    return true;
}

void FakeLine::close()
{
    pendingAtClose = pending.size();
    ++closeCount;
    QIODevice::close();
}

qint64 FakeLine::readData(char *data, qint64 maxSize)
{
    const qint64 n = qMin<qint64>(maxSize, incoming.size());
    memcpy(data, incoming.constData(), size_t(n));
    incoming.remove(0, int(n));
    return n;
}

qint64 FakeLine::writeData(const char *data, qint64 len)
{
    const QByteArray bytes(data, int(len));
    (deferWrites ? pending : sent).append(bytes);
    if (farEnd) {
        // Queued, so the far end answers only after the write has returned; farEnd is tested again
        // because it may have been cleared by then.
        QMetaObject::invokeMethod(this, [this, bytes]() {
            if (farEnd)
                farEnd(bytes);
        }, Qt::QueuedConnection);
    }
    return len;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}
