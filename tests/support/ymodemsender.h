#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSerialPort>
#include <QSet>
#include <QString>
#include <QTimer>

#include "tests/support/testframes.h"

#include <functional>

class SimDevice;

// The device's side of an event-log download, in its own dialect: the
// header on "C", a first data block (not part of the file) on the "C" that
// follows the ACK, the file's blocks one per ACK (a NAK repeats the block),
// EOT, EOT again on NAK, and the end-of-batch block after the final ACK "C".
// Like the device, it sends the same file again on the next "C" (the batch
// end answered or not), so that one sender serves several downloads.
class YmodemSender : public QObject
{
public:
    struct Options
    {
        QByteArray name = "EventLog";
        QByteArray sizeText;        // empty: the payload's size
        QByteArray payload;
        int blockSize = 1024;
        int firstNumber = 2;        // number of the first file block
        bool doubleFirst = false;   // the first data block twice, back to back
        int corruptBlock = -1;      // this file block's first sending is damaged
        int stopAfter = -1;         // falls silent after this many file blocks
        int repeatBlock = -1;       // this file block is sent again on every ACK, without end
        // From the sending of file block noiseFrom on, the line carries
        // noiseByte every noiseEveryMs (a Timing wait) until the sender is
        // cancelled or the transfer ends.
        int noiseFrom = -1;
        int noiseEveryMs = 0;
        char noiseByte = 0x55;
        int cancelAfterNoise = -1;  // CAN CAN after this many noise bytes, then silent

        bool announceSize = true;   // false: the header has no size field
        bool firstAckLost = false;  // the first ACK to the first data block goes astray: sent again, alone
        bool splitDouble = false;   // with doubleFirst: the two copies in two writes
        int headerAt = -1;          // the header again in place of this file block's first sending
        int skipBlock = -1;         // this file block and the skipCount - 1 after it are never sent
        int skipCount = 1;
        int strayEotBefore = -1;    // a lone 0x04 on the line before this file block's first sending
        int burstBefore = -1;       // burstSize bytes noiseByte in one write before this file block
        int burstSize = 0;
        // Each 1K block begins blockDelayMs (a Timing wait) after the answer
        // that asks for it; with baud > 0 every write is paced at that rate
        // (10 bits a byte, through Timing).
        int blockDelayMs = 0;
        int baud = 0;
    };

    YmodemSender(const QString &portPath, const Options &options);
    // On the device's own line, as the device answers the download: it hears
    // the line while the device's event log is on (register 3000).
    YmodemSender(SimDevice *device, const Options &options);
    // In the test's process: line gets every write, hear() the answers.
    YmodemSender(std::function<void(const QByteArray &)> line, const Options &options);
    ~YmodemSender() override;

    bool open();
    void close();
    QString errorString() const { return port.errorString(); }

    // Called right after the header has been written.
    std::function<void()> onHeaderSent;

    // What the receiver sent, for a sender on an in-process line.
    void hear(const QByteArray &in) { onBytes(in); }

    bool cancelled = false;   // CAN CAN arrived
    bool gotFinalAck = false; // the ACK after the second EOT of the last file arrived
    int naks = 0;
    int blocksSent = 0;       // file blocks, repeats included
    int noiseSent = 0;
    int headersSent = 0;
    int batchEndsSent = 0;
    int batchEndAcks = 0;     // ACKs that answered an end-of-batch block
    bool sentCancel = false;  // the sender's own CAN CAN went out
    qint64 burstWriteMs = -1; // how long writing the noise burst took: on an
                              // in-process line, the receiver's step on it

private:
    enum State { Idle, HeaderSent, FirstSent, Data, EotSent, Eot2Sent, Done, Silent };

    struct Outgoing
    {
        QByteArray bytes;
        int delayMs = 0;
    };

    void write(const QByteArray &bytes);
    void writeRaw(const QByteArray &bytes);
    void writeFrame(const QByteArray &frame);
    void beginOutgoing();
    void onOutTimer();
    void dropOutgoing();
    void sendHeader();
    void sendFirst();
    void sendBlock(int i);
    int skipFrom(int i) const;
    void onReadyRead();
    void stopNoise();
    void onBytes(const QByteArray &in);

    Options opt;
    QSerialPort port;
    QTimer noise;
    SimDevice *device = nullptr;
    std::function<void(const QByteArray &)> line;
    // Delayed and paced writes, in order.
    QList<Outgoing> outbox;
    QTimer outTimer;
    QElapsedTimer outClock;
    bool outSending = false;
    int outWritten = 0;
    QSet<int> sentOnce;
    bool firstAckDropped = false;
    QList<QByteArray> blocks;
    State state = Idle;
    int current = 0;
    int cans = 0;
    bool corrupted = false;
};

// Opens a serial port at 9600 8N1 for reading and writing.
bool openSerial9600(QSerialPort &port, const QString &path);
