// The receiver on its port: carries out what the receive core decided.

#include "pages/rtu/ymodem/ymodem.h"

#include "app/registers/timing.h"
#include "pages/rtu/ymodem/receivedfilename.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QProgressDialog>
#include <QSerialPort>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

using namespace Ymodem;

ymodem::ymodem(QObject *parent)
    : QObject(parent)
    , quietWait(new QTimer(this))
    , deadline(new QTimer(this))
{
    quietWait->setObjectName(QStringLiteral("quietWait"));
    deadline->setObjectName(QStringLiteral("deadline"));
    // A coarse timer may end a 10 s wait half a second early.
    quietWait->setTimerType(Qt::PreciseTimer);
    quietWait->setSingleShot(true);
    connect(quietWait, &QTimer::timeout, this, &ymodem::onQuietWait);
    deadline->setTimerType(Qt::PreciseTimer);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, this, &ymodem::onDeadline);
    // Before the window goes, and the port with it.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &ymodem::stop);
}

ymodem::~ymodem()
{
    stop();
}

void ymodem::setPort(QIODevice *newPort)
{
    if (port && port != newPort)
        disconnect(port.data(), nullptr, this, nullptr);
    port = newPort;
    if (!port)
        return;
    connect(port.data(), &QIODevice::readyRead, this, &ymodem::downloadToSlave, Qt::UniqueConnection);
    if (auto *serial = qobject_cast<QSerialPort *>(port)) {
        connect(serial, &QSerialPort::errorOccurred, this, &ymodem::onPortError,
                Qt::UniqueConnection);
    }
}

void ymodem::sendPoll()
{
    if (!port || !port->isOpen())
        return;
    port->write(QByteArray(1, CRC_REQUEST));
    if (auto *serial = qobject_cast<QSerialPort *>(port))
        serial->flush();
}

void ymodem::reset()
{
    quietWait->stop();
    deadline->stop();
    if (!partialFile.isEmpty())
        QFile::remove(partialFile); // the part of a transfer that did not finish
    partialFile.clear();
    fileName.clear();
    headerReceived = false;
    receiveState = 0;
    builder.fileSize = -1;
    clearTransfer();
    if (port && port->isOpen()) {
        if (auto *serial = qobject_cast<QSerialPort *>(port))
            serial->clear(QSerialPort::Input); // the driver's buffer too
        port->readAll();
    }
}

void ymodem::clearTransfer()
{
    core.reset();
    rxBuffer.clear();
    bytesStored = 0;
}

// The header has been taken: from then on the device is told of an end.
bool ymodem::transferUnderWay() const
{
    return core.state() != ReceiveState::WaitHeader;
}

void ymodem::abort(const QString &reason)
{
    const bool portOpen = port && port->isOpen();
    if (!portOpen && !transferUnderWay())
        return;
    giveUp(reason, transferUnderWay());
}

void ymodem::stop()
{
    endTransfer(transferUnderWay());
}

QString ymodem::receiveDirectory()
{
    const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!appData.isEmpty()) {
        const QString path = appData + QStringLiteral("/eventlog");
        if (QDir().mkpath(path))
            return path;
    }
    if (!dir || !dir->isValid())
        dir.reset(new QTemporaryDir(QDir::tempPath() + QStringLiteral("/nodarix-eventlog-XXXXXX")));
    return dir->isValid() ? dir->path() : QString();
}

void ymodem::downloadToSlave()
{
    if (!port || !port->isOpen())
        return;
    rxBuffer.append(port->readAll());
    if (showingHeader) {
        lookHeldBack = true; // taken once the header's answer is out
        return;
    }
    carryOutAll(takeBytes(core, rxBuffer));
}

// What the feed decided, then what waits behind a decision that showed its
// progress first: the tokens it left and the bytes that came meanwhile.
void ymodem::carryOutAll(Decisions decided)
{
    while (carryOut(decided))
        decided = takeBytes(core, rxBuffer);
}

// Every decision in order, then the quiet wait; the progress comes last, as
// a modal dialog's update pumps events (another look at the line may run
// in it, on what this one left). True when another look must follow at
// once; it sets the quiet wait anew for what the buffer holds then.
bool ymodem::carryOut(const Decisions &decided)
{
    lookHeldBack = false;
    int progress = -1;
    for (const Actions &actions : decided.actions) {
        if (!carryOut(actions))
            return false; // ended or given up
        if (!actions.progressFirst && actions.progress >= 0)
            progress = actions.progress;
    }
    startWait(quietWait, decided.quiet, QuietTimeoutMs);
    if (progress >= 0)
        setProgress(progress);
    return decided.more || lookHeldBack;
}

// One decision; false once the transfer is over. One whose progress goes
// before its answer (the header's) is the last of its look.
bool ymodem::carryOut(const Actions &actions)
{
    if (actions.failure != Failure::None) {
        giveUp(failureText(actions), actions.sendCancel);
        return false;
    }
    if (actions.openFile) {
        headerReceived = true;
        builder.fileSize = actions.header.size;
        if (!beginFile(actions.header))
            return false;
    }
    if (!actions.store.isEmpty() && !storeBlock(actions.store))
        return false;
    showCore();
    if (actions.progressFirst) {
        showingHeader = true;
        setProgress(actions.progress);
        showingHeader = false;
    }
    builder.buildAnswer(actions.answer);
    send();
    if (actions.end) {
        finish();
        return false;
    }
    startWait(deadline, actions.wait,
              actions.wait == Actions::GraceWait ? actions.graceMs : BlockTimeoutMs);
    return true;
}

void ymodem::startWait(QTimer *wait, Actions::Wait how, int ms)
{
    if (how == Actions::StopWait || !port || !port->isOpen())
        wait->stop();
    else if (how != Actions::KeepWait)
        wait->start(Timing::scaled(ms));
}

// The members that show the core's state: its number and the bytes counted.
void ymodem::showCore()
{
    receiveState = core.stateNumber();
    bytesStored = core.bytesStored();
}

QString ymodem::failureText(const Actions &actions) const
{
    switch (actions.failure) {
    case Failure::Cancelled:
        return tr("The device cancelled the event log transfer.");
    case Failure::OutOfOrder:
        return tr("The device sent the event log out of order; the download was stopped.");
    case Failure::TooManyTries:
        return tr("The device did not send the event log correctly in time.");
    case Failure::Announced:
        return tr("The device announced an event log of %1 bytes; at most %2 bytes are taken.")
            .arg(actions.announced)
            .arg(MaxFileSize);
    case Failure::TooLarge:
        return tr("The event log is larger than %1 bytes; the download was stopped.")
            .arg(MaxFileSize);
    case Failure::None:
        break;
    }
    return QString();
}

bool ymodem::beginFile(const Header &header)
{
    const QString dirPath = receiveDirectory();
    if (dirPath.isEmpty()) {
        giveUp(tr("There is no place to store the event log."), true);
        return false;
    }
    const QString base = QDir(dirPath).filePath(
        safeFileName(header.name)
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")));
    // A file kept from an earlier download of the same second stays.
    fileName = base;
    for (int n = 1; QFileInfo::exists(fileName); ++n)
        fileName = base + QLatin1Char('-') + QString::number(n);
    partialFile = fileName;

    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        giveUp(tr("The event log file could not be created."), true);
        return false;
    }
    return true;
}

bool ymodem::storeBlock(const QByteArray &data)
{
    QFile file(fileName);
    const bool ok = file.open(QIODevice::WriteOnly | QIODevice::Append)
                    && file.write(data) == data.size() && file.flush();
    if (!ok) {
        giveUp(tr("The event log file could not be written."), true);
        return false;
    }
    return true;
}

void ymodem::finish()
{
    quietWait->stop();
    deadline->stop();
    flushPort();
    partialFile.clear();
    receiveState = 0;
    port->close();
    clearTransfer();
    Timing::sleep(FinalPauseMs);
    setProgress(100);
    emit finRcv(fileName);
}

void ymodem::giveUp(const QString &reason, bool sendCancel)
{
    endTransfer(sendCancel);
    // Delivered after the current look at the line has unwound.
    QMetaObject::invokeMethod(this, [this, reason]() { emit rcvFailed(reason); },
                              Qt::QueuedConnection);
}

// CAN CAN first when asked, the port closed, the receiver reset.
void ymodem::endTransfer(bool sendCancel)
{
    if (port && port->isOpen()) {
        if (sendCancel) {
            builder.buildCancel();
            send();
            flushPort();
        }
        port->close();
    }
    reset();
}

void ymodem::send()
{
    if (!port || !port->isOpen() || builder.packet.isEmpty())
        return;
    port->write(builder.packet);
    if (auto *serial = qobject_cast<QSerialPort *>(port))
        serial->flush();
}

void ymodem::flushPort()
{
    if (!port || !port->isOpen())
        return;
    if (auto *serial = qobject_cast<QSerialPort *>(port))
        serial->flush();
    while (port->bytesToWrite() > 0) {
        if (!port->waitForBytesWritten(Timing::scaled(1000)))
            break;
    }
}

void ymodem::setProgress(int value)
{
    if (progressDialog)
        progressDialog->setValue(value);
}

// The line went quiet: what is left of a frame is taken as it is (a
// cancel at its end included), and a block being dropped gets its NAK.
void ymodem::onQuietWait()
{
    if (showingHeader)
        return; // the header's look sets the quiet wait anew
    if (port && port->isOpen())
        carryOutAll(takeQuiet(core, rxBuffer));
}

// No block begun BlockTimeoutMs after our answer (the header or a block
// acknowledged, a NAK sent); arrivals alone do not move it.
void ymodem::onDeadline()
{
    if (port && port->isOpen())
        carryOutAll(takeDeadline(core, rxBuffer));
}

void ymodem::onPortError(QSerialPort::SerialPortError error)
{
    if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError
        || error == QSerialPort::NotOpenError)
        return;
    if (!port || !port->isOpen())
        return;
    const QString reason = tr("The serial port failed: %1").arg(port->errorString());
    QMetaObject::invokeMethod(this, [this, reason]() {
        if (port && port->isOpen())
            giveUp(reason, false);
    }, Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------
// Send direction (not started by the program)

void ymodem::uploadToSlave()
{
    if (!port)
        return;
    const QByteArray in = port->readAll();
    if (in.isEmpty())
        return;
    const char first = in.at(0);
    const bool ackC = in.size() == 2 && in.at(0) == ACK && in.at(1) == CRC_REQUEST;

    switch (sendState) {
    case 0:
        if (first == CRC_REQUEST) {
            builder.buildHeaderBlock();
            send();
            sendState = 1;
        }
        break;
    case 1:
        if (first == CRC_REQUEST || ackC) {
            builder.buildDataBlock();
            send();
            builder.payload.remove(0, LargeBlockSize);
            sendState = 2;
        }
        break;
    case 2:
        if (first == ACK) {
            if (builder.blockNumber >= builder.blockCount) {
                sendState = 3; // the last block was the first one
                break;
            }
            builder.buildDataBlock();
            send();
            builder.payload.remove(0, LargeBlockSize);
            if (builder.blockNumber == builder.blockCount)
                sendState = 3;
        }
        break;
    case 3:
        if (first == CRC_REQUEST) {
            builder.buildEot();
            send();
            sendState = 4;
        }
        break;
    case 4:
        if (ackC || first == CRC_REQUEST) {
            builder.buildEndBlock();
            send();
            sendState = 5;
        }
        break;
    case 5:
        if (first == ACK)
            sendState = 0;
        break;
    default:
        break;
    }
}
