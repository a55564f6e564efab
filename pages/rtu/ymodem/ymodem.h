#pragma once

// The event-log receiver on its serial port: it feeds the receive core
// and carries out what the core decided (port, waits, file, progress);
// also the send direction, which nothing starts.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSerialPort>
#include <QString>

#include "pages/rtu/ymodem/packetbuilder.h"
#include "pages/rtu/ymodem/ymodemcore.h"
#include "pages/rtu/ymodem/ymodemfeed.h"

#include <memory>

class QIODevice;
class QProgressDialog;
class QTemporaryDir;
class QTimer;

// YMODEM (CRC-16) receiver for the device's event log. Each readyRead of the
// port is one look at the line: the bytes go through the feed to the
// receive core, and what it decided is carried out here afterwards. A
// download ends with finRcv(path) or, when it has to give up, with
// rcvFailed(reason).
class ymodem : public QObject
{
    Q_OBJECT

public:
    explicit ymodem(QObject *parent = nullptr);
    // Ends a download under way as stop() does.
    ~ymodem() override;

    // The pause between the final answer and the delivery of the file.
    static constexpr int FinalPauseMs = 2000;

    void setPort(QIODevice *port);
    void sendPoll();

    // Forgets any interrupted transfer (and its partial file) and drops
    // what waits unread on an open port; a received file stays.
    void reset();

    // Gives up the current download: CAN CAN when a transfer is under way,
    // the port closed, the receiver reset, rcvFailed emitted.
    void abort(const QString &reason);

    // Ends the current download as abort() does, without a word: for the
    // program's end (the application's loop has ended or this object goes).
    void stop();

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
    bool transferUnderWay() const;
    void carryOutAll(Ymodem::Decisions decided);
    bool carryOut(const Ymodem::Decisions &decided);
    bool carryOut(const Ymodem::Actions &actions);
    void startWait(QTimer *wait, Ymodem::Actions::Wait how, int ms);
    QString failureText(const Ymodem::Actions &actions) const;
    bool beginFile(const Ymodem::Header &header);
    bool storeBlock(const QByteArray &data);
    void finish();
    void giveUp(const QString &reason, bool sendCancel);
    void endTransfer(bool sendCancel);
    void send();
    void flushPort();
    void setProgress(int value);
    void onQuietWait();
    void onDeadline();
    void onPortError(QSerialPort::SerialPortError error);
    void showCore();
    void clearTransfer();

    QTimer *quietWait = nullptr; // the line has been quiet for a while
    QTimer *deadline = nullptr;  // the next block is overdue
    // The header's progress is being shown: a look at the line that comes
    // meanwhile (the modal dialog pumps events) waits until it is done.
    bool showingHeader = false;
    bool lookHeldBack = false;
    std::unique_ptr<QTemporaryDir> dir;
    Ymodem::ReceiveCore core;
    QString partialFile; // the file being received, until it is delivered
};
