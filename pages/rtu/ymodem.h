#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSerialPort>
#include <QString>

#include "pages/rtu/ymodemcore.h"

#include <memory>

class QIODevice;
class QProgressDialog;
class QTemporaryDir;
class QTimer;

namespace Ymodem {

// The part of a device-given file name that is safe to use inside a
// directory of ours: no directories, only [A-Za-z0-9._-], no leading dots,
// and no Windows device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with or
// without an extension) at its start: such a name gets a leading "_".
QString safeFileName(const QString &deviceName);

// True when Windows takes name for a device: its part before the first dot
// is CON, PRN, AUX, NUL, COM1 to COM9 or LPT1 to LPT9, in any case.
bool isDeviceName(const QString &name);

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
    qint64 fileSize = -1; // mirror of the size the header announced; -1 when not given
    QByteArray packet;
    int blockNumber = 0;

private:
    void appendCrc(const QByteArray &data);
};

// YMODEM (CRC-16) receiver for the device's event log. Each readyRead of the
// port runs one receive step: the bytes go through the tokenizer to the
// receive core, and what it decides is carried out here (port, timers,
// file, progress). A download ends with finRcv(path) or, when it has to
// give up, with rcvFailed(reason).
class ymodem : public QObject
{
    Q_OBJECT

public:
    explicit ymodem(QObject *parent = nullptr);
    ~ymodem() override;

    // Wait for the next block to begin after our last answer, quiet time
    // before answering a bad block, tries per block.
    static constexpr int BlockTimeoutMs = 10000;
    static constexpr int QuietTimeoutMs = 1000;
    static constexpr int MaxRetries = Ymodem::MaxRetries;
    // A block under way when its wait ends is given the time its length
    // takes at LineBaud (10 bits a byte), at most MaxGraceMs.
    static constexpr int LineBaud = Ymodem::LineBaud;
    static constexpr int MaxGraceMs = Ymodem::MaxGraceMs;
    static constexpr int FinalPauseMs = 2000;
    // Largest file taken, far above any event log of the device.
    static constexpr qint64 MaxFileSize = Ymodem::MaxFileSize;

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
    Ymodem::Carry carrier();
    bool carryOut(const Ymodem::Actions &actions);
    void answer(const QByteArray &bytes, bool end);
    QString failureText(const Ymodem::Actions &actions) const;
    bool beginFile(const Ymodem::Header &header);
    bool storeBlock(const QByteArray &data);
    void finish();
    void giveUp(const QString &reason, bool sendCancel);
    void send();
    void flushPort();
    void setProgress(int value);
    void armTimer(bool arrival);
    void onTimeout();
    void onDeadline();
    void onPortError(QSerialPort::SerialPortError error);
    void showCore();
    void clearTransfer();

    QTimer *timer = nullptr;    // the line has been quiet for a while
    QTimer *deadline = nullptr; // the next block is overdue
    std::unique_ptr<QTemporaryDir> dir;
    Ymodem::ReceiveCore core;
    int transfer = 0; // counts resets: a step stops once its transfer is gone
    bool inStep = false;
    bool pendingArrival = false;
};
