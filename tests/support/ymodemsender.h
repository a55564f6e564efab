#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>

#include <functional>

class SimDevice;

// Frames of a YMODEM transfer, built independently of the program's code.
namespace YmodemFrames {

const char SOH = 0x01;
const char STX = 0x02;
const char EOT = 0x04;
const char ACK = 0x06;
const char NAK = 0x15;
const char CAN = 0x18;

quint16 crc16(const QByteArray &data);

// start SOH (128 data bytes) or STX (1024); data is cut or filled to size.
QByteArray frame(char start, int number, QByteArray data, char fill = 0x1A);
QByteArray header(const QByteArray &name, const QByteArray &sizeText);
QList<QByteArray> dataFrames(const QByteArray &payload, int blockSize, int firstNumber);

} // namespace YmodemFrames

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
    };

    YmodemSender(const QString &portPath, const Options &options);
    // On the device's own line, as the device answers the download: it hears
    // the line while the device's event log is on (register 3000).
    YmodemSender(SimDevice *device, const Options &options);
    ~YmodemSender() override;

    bool open();
    void close();
    QString errorString() const { return port.errorString(); }

    // Called right after the header has been written.
    std::function<void()> onHeaderSent;

    bool cancelled = false;   // CAN CAN arrived
    bool gotFinalAck = false; // the ACK after the second EOT of the last file arrived
    int naks = 0;
    int blocksSent = 0;       // file blocks, repeats included
    int noiseSent = 0;
    int headersSent = 0;
    int batchEndsSent = 0;
    int batchEndAcks = 0;     // ACKs that answered an end-of-batch block

private:
    enum State { Idle, HeaderSent, FirstSent, Data, EotSent, Eot2Sent, Done, Silent };

    void write(const QByteArray &bytes);
    void sendHeader();
    void sendBlock(int i);
    void onReadyRead();
    void stopNoise();
    void onBytes(const QByteArray &in);

    Options opt;
    QSerialPort port;
    QTimer noise;
    SimDevice *device = nullptr;
    QList<QByteArray> blocks;
    State state = Idle;
    int current = 0;
    int cans = 0;
    bool corrupted = false;
};

// Opens a serial port at 9600 8N1 for reading and writing.
bool openSerial9600(QSerialPort &port, const QString &path);
