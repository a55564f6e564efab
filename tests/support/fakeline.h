#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>

// A line whose far end is the test: feed() delivers bytes to the reader,
// everything written is collected (and handed to farEnd from the event
// loop, when set). With deferWrites, written bytes stay pending until
// waitForBytesWritten(), and close() notes what was pending.
class FakeLine : public QIODevice
{
public:
    FakeLine();

    void feed(const QByteArray &data);
    void feedInChunks(const QByteArray &data, int chunk);
    QByteArray takeSent();

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return incoming.size() + QIODevice::bytesAvailable(); }
    qint64 bytesToWrite() const override { return pending.size(); }
    bool waitForBytesWritten(int) override;
    void close() override;

    std::function<void(const QByteArray &)> farEnd;
    bool deferWrites = false;
    int pendingAtClose = -1;
    int closeCount = 0;
    QByteArray sent;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 len) override;

private:
    QByteArray incoming;
    QByteArray pending;
};

// The whole content of the file at path, empty when it cannot be read.
QByteArray readFile(const QString &path);
