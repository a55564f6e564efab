#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSerialPort>
#include <QString>

#include <memory>

class QIODevice;
class QProgressDialog;
class QTemporaryDir;
class QTimer;

namespace Ymodem {

const char SOH = 0x01;
const char STX = 0x02;
const char EOT = 0x04;
const char ACK = 0x06;
const char NAK = 0x15;
const char CAN = 0x18;
const char CRC_REQUEST = 'C';
const char FILL = 0x1A;

const int SmallBlockSize = 128;
const int LargeBlockSize = 1024;
const int SmallFrameSize = 3 + SmallBlockSize + 2;
const int LargeFrameSize = 3 + LargeBlockSize + 2;

// What block 0 announces.
struct Header
{
    QString name;
    qint64 size = -1; // -1: no plain decimal size given
};

// Name and size from the 128 data bytes of a header block.
Header parseHeader(const QByteArray &data);

// The part of a device-given file name that is safe to use inside a
// directory of ours: no directories, only [A-Za-z0-9._-], no leading dots,
// and no Windows device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with or
// without an extension) at its start: such a name gets a leading "_".
QString safeFileName(const QString &deviceName);

// True when Windows takes name for a device: its part before the first dot
// is CON, PRN, AUX, NUL, COM1 to COM9 or LPT1 to LPT9, in any case.
bool isDeviceName(const QString &name);

// True for block 0 with 128 zero data bytes, the end of a batch.
bool isBatchEnd(const QByteArray &frame);

// Frame length for a start byte (SOH or STX), 0 for anything else.
int frameSize(char start);

// True when a whole SOH/STX frame has a matching number/complement pair
// and a correct CRC over its data bytes.
bool isValidFrame(const QByteArray &frame);

} // namespace Ymodem

// Builds the packets of a YMODEM transfer with CRC-16.
class PacketBuilder
{
public:
    void buildAckC();
    void buildAck();
    void buildNak();
    void buildEot();
    void buildEotAckC();
    void buildCancel();
    void buildHeaderBlock();
    void buildDataBlock();
    void buildEndBlock();

    // CRC-16/XMODEM (poly 0x1021, init 0, no reflection, no final xor).
    static quint16 crc16Xmodem(const QByteArray &data);

    QString sourcePath;
    QByteArray payload;
    quint8 blockCount = 0;
    qint64 fileSize = -1; // announced by the header; -1 when not given
    QByteArray packet;
    int blockNumber = 0;

private:
    void appendCrc(const QByteArray &data);
};

// YMODEM (CRC-16) receiver for the device's event log. Each readyRead of the
// port runs one receive step; a download ends with finRcv(path) or, when it
// has to give up, with rcvFailed(reason).
class ymodem : public QObject
{
    Q_OBJECT

public:
    explicit ymodem(QObject *parent = nullptr);
    ~ymodem() override;

    // Wait for the next block to begin after our last answer, quiet time
    // before answering a bad block, tries per block.
    static const int BlockTimeoutMs = 10000;
    static const int QuietTimeoutMs = 1000;
    static const int MaxRetries = 10;
    // A block under way when its wait ends is given the time its length
    // takes at LineBaud (10 bits a byte), at most MaxGraceMs.
    static const int LineBaud = 9600;
    static const int MaxGraceMs = 2000;
    static const int FinalPauseMs = 2000;
    // Largest file taken, far above any event log of the device.
    static constexpr qint64 MaxFileSize = 1024 * 1024;

    void setPort(QIODevice *port);
    void sendPoll();

    // Forgets any interrupted transfer (and its partial file) and drops
    // what waits unread on an open port; a received file stays.
    void reset();

    // Gives up the current download: CAN CAN when a transfer is under way,
    // the port closed, the receiver reset, rcvFailed emitted.
    void abort(const QString &reason);

    // Directory of ours that received files go to (created on first use):
    // the application data location, else a private temporary directory
    // that goes with this object.
    QString receiveDirectory();

    PacketBuilder builder;
    QByteArray rxBuffer;
    bool headerReceived = false;
    QPointer<QIODevice> port;
    QPointer<QProgressDialog> progressDialog;
    QString fileName;
    int sendState = 0;
    int receiveState = 0;
    qint64 bytesStored = 0;

signals:
    void finRcv(QString fileName);
    void rcvFailed(QString reason);

public slots:
    void uploadToSlave();
    void downloadToSlave();

private:
    void processBuffer();
    int leadingNoise() const;
    void takeEot();
    bool handleFrame(const QByteArray &frame);
    void rejectFrame(int consumed);
    void startPurge();
    bool purgeSeesCancel(const QByteArray &bytes);
    void deviceCancelled();
    void outOfOrder();
    bool frameBegun() const;
    bool beginFile(const QByteArray &headerFrame);
    bool storeBlock(const QByteArray &frame);
    void finish();
    void giveUp(const QString &reason, bool sendCancel);
    void send();
    void flushPort();
    void setProgress(int value);
    void armTimer();
    void moveDeadline();
    bool countTry();
    void answerFailure();
    void onTimeout();
    void onDeadline();
    void onPortError(QSerialPort::SerialPortError error);
    void clearTransfer();

    QTimer *timer = nullptr;    // the line has been quiet for a while
    QTimer *deadline = nullptr; // the next block is overdue
    std::unique_ptr<QTemporaryDir> dir;
    QByteArray headerFrame;
    int lastNumber = 0;   // number of the last block taken (the header is 0)
    int errorCount = 0;
    bool purging = false;   // dropping input until the line is quiet, then NAK
    bool purgeTailCan = false; // the last byte dropped was CAN
    bool graceGiven = false;   // the deadline was stretched for a block under way
    bool inStep = false;
    bool pendingArrival = false;
};
