/*
 * Receives a file over YMODEM through a port and stores it on disk, and also holds the packet
 * building and a reply-driven sender. Arriving bytes collect in rxBuffer and go to the core, whose
 * decisions come back through carryOut, which writes the file, sends the answer and sets the
 * waits. Two timers enter the same core, one for a quiet line and one for an overdue block. The
 * inStep flag keeps these entries from running inside each other, and the transfer counter tells a
 * running step that a reset happened beneath it. The port has to be set and opened by the caller
 * first.
 */
#include "pages/rtu/ymodem.h"

#include "app/timing.h"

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

// ---------------------------------------------------------------------------
// Helpers

namespace Ymodem {

// The order of the steps matters: directories are cut at the last separator of either kind, then
// characters are replaced, dots stripped and the device name test made on the result.
// "a/..\con.txt" ends as "_con.txt"; an empty name, or one of dots alone, gives an empty string.
QString safeFileName(const QString &deviceName)
{
    const int cut = qMax(deviceName.lastIndexOf(QLatin1Char('/')),
                         deviceName.lastIndexOf(QLatin1Char('\\')));
    // Without a separator both searches give -1, so the cut starts at 0 and keeps the whole name.
    const QString base = deviceName.mid(cut + 1);

    QString out;
    out.reserve(base.size());
    for (const QChar ch : base) {
        const ushort u = ch.unicode();
        const bool keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')
                          || (u >= '0' && u <= '9') || u == '.' || u == '_' || u == '-';
        out.append(keep ? ch : QLatin1Char('_'));
    }
    while (out.startsWith(QLatin1Char('.')))
        out.remove(0, 1);
    // Tested after the dots are gone: ".con" has an empty stem and becomes a device name only once
    // its dot is removed.
    if (isDeviceName(out))
        out.prepend(QLatin1Char('_'));
    out.truncate(64);
    return out;
}

bool isDeviceName(const QString &name)
{
    const QString stem = name.section(QLatin1Char('.'), 0, 0).toUpper();
    if (stem == QLatin1String("CON") || stem == QLatin1String("PRN")
        || stem == QLatin1String("AUX") || stem == QLatin1String("NUL"))
        return true;
    // The length test comes first, so at(3) is in range; "COM10" has five characters and is no
    // device name here.
    return stem.size() == 4
           && (stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT")))
           && stem.at(3) >= QLatin1Char('1') && stem.at(3) <= QLatin1Char('9');
}

} // namespace Ymodem

// ---------------------------------------------------------------------------
// PacketBuilder

quint16 PacketBuilder::crc16Xmodem(const QByteArray &data)
{
    return Ymodem::crc16(data.constData(), data.size());
}

// The CRC covers the data alone, not the three bytes in front of it, and goes high byte first:
// 0x1234 is sent as 0x12, 0x34.
void PacketBuilder::appendCrc(const QByteArray &data)
{
    const quint16 crc = crc16Xmodem(data);
    packet.append(char(crc >> 8));
    packet.append(char(crc & 0xFF));
}

void PacketBuilder::buildAckC()
{
    packet.clear();
    packet.append(ACK).append(CRC_REQUEST);
}

void PacketBuilder::buildAck()
{
    packet.clear();
    packet.append(ACK);
}

void PacketBuilder::buildNak()
{
    packet.clear();
    packet.append(NAK);
}

void PacketBuilder::buildEot()
{
    packet.clear();
    packet.append(EOT);
}

void PacketBuilder::buildEotAckC()
{
    buildAckC();
}

void PacketBuilder::buildCancel()
{
    packet.clear();
    packet.append(CAN).append(CAN);
}

// Block 0 carries the base name, a NUL, the payload size in decimal and zeros up to
// SmallBlockSize.
void PacketBuilder::buildHeaderBlock()
{
    packet.clear();
    packet.append(SOH).append('\0').append('\xFF');

    const QString base = sourcePath.mid(sourcePath.lastIndexOf(QLatin1Char('/')) + 1);
    QByteArray name = base.toLocal8Bit();
    const int nul = name.indexOf('\0');
    if (nul >= 0)
        name.truncate(nul);
    const QByteArray size = QByteArray::number(payload.size());
    // Two bytes are kept back, one for the NUL after the name and one for a NUL after the size. A
    // payload of 2048 bytes has a four-digit size, so the name may take SmallBlockSize - 6 bytes.
    name.truncate(qMax(0, SmallBlockSize - 2 - size.size()));

    QByteArray data = name;
    data.append('\0').append(size);
    data.append(SmallBlockSize - data.size(), '\0');
    packet.append(data);
    appendCrc(data);
}

// Copies the front of payload without removing it; uploadToSlave drops those bytes after sending.
// Numbers start at 1 because block 0 is the header. Past blockCount the packet stays empty, which
// send() ignores.
void PacketBuilder::buildDataBlock()
{
    packet.clear();
    ++blockNumber;
    if (blockNumber > blockCount)
        return;

    const quint8 number = quint8(blockNumber & 0xFF);
    // The number is followed by its complement as a check: block 5 goes out as 0x05, 0xFA.
    packet.append(STX).append(char(number)).append(char(0xFF - number));
    QByteArray data = payload.left(LargeBlockSize);
    data.append(LargeBlockSize - data.size(), FILL);
    packet.append(data);
    appendCrc(data);
}

// A block 0 of zeros has an empty file name, which in YMODEM ends the batch.
void PacketBuilder::buildEndBlock()
{
    packet.clear();
    packet.append(SOH).append('\0').append('\xFF');
    const QByteArray data(SmallBlockSize, '\0');
    packet.append(data);
    appendCrc(data);
}

// ---------------------------------------------------------------------------
// ymodem

ymodem::ymodem(QObject *parent)
    : QObject(parent)
    , timer(new QTimer(this))
    , deadline(new QTimer(this))
{
    // A coarse timer may end a 10 s wait half a second early.
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &ymodem::onTimeout);
    deadline->setTimerType(Qt::PreciseTimer);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, this, &ymodem::onDeadline);
}

// Defined here because the header only forward-declares QTemporaryDir, and the unique_ptr needs
// the full type to delete it.
ymodem::~ymodem() = default;

// Switching ports cuts the old port's signals to this object. Setting the same port again is
// harmless, as the unique connections keep a slot from running twice for one signal.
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
    timer->stop();
    deadline->stop();
    // Has to come before fileName and receiveState are cleared, as both are needed to find the
    // partial file. After finish() the state is already 0, so the received file is kept.
    if (receiveState != 0)
        QFile::remove(fileName); // the part of a transfer that did not finish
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
    // A carryOut still on the stack compares this number with the one it started with and so stops
    // its step.
    ++transfer;
    core.reset();
    rxBuffer.clear();
    bytesStored = 0;
}

// With the port closed and no transfer under way there is nothing to end, and rcvFailed is not
// emitted. An open port is closed and reported even before a transfer has begun, but then without
// CAN.
void ymodem::abort(const QString &reason)
{
    const bool portOpen = port && port->isOpen();
    if (!portOpen && receiveState == 0)
        return;
    giveUp(reason, receiveState != 0);
}

QString ymodem::receiveDirectory()
{
    const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!appData.isEmpty()) {
        const QString path = appData + QStringLiteral("/eventlog");
        if (QDir().mkpath(path))
            return path;
    }
    // Also reached when the application data directory cannot be made. A valid temporary directory
    // is reused on later calls; if none can be made, the result is empty and beginFile gives up.
    if (!dir || !dir->isValid())
        dir.reset(new QTemporaryDir(QDir::tempPath() + QStringLiteral("/nodarix-eventlog-XXXXXX")));
    return dir->isValid() ? dir->path() : QString();
}

void ymodem::downloadToSlave()
{
    if (!port || !port->isOpen())
        return;
    if (inStep) {
        // A progress update pumps events; the bytes wait in the port.
        pendingArrival = true;
        return;
    }
    inStep = true;
    // Goes round again for bytes that came in during the step, since their readyRead was turned
    // away above and may not be repeated.
    do {
        pendingArrival = false;
        // Appended, not assigned: the start of an unfinished frame may still be waiting in
        // rxBuffer.
        rxBuffer.append(port->readAll());
        takeBytes(core, rxBuffer, false, carrier());
    } while (port && port->isOpen() && (pendingArrival || port->bytesAvailable() > 0));
    inStep = false;
    armTimer(true);
}

// Each decision of the core, carried out here.
Carry ymodem::carrier()
{
    return [this](const Actions &actions) { return carryOut(actions); };
}

// Carries out what the core decided; false once the transfer is over
// (ended, given up, or reset meanwhile).
bool ymodem::carryOut(const Actions &actions)
{
    // Taken first, because later steps can reset the receiver and move the counter.
    const int current = transfer;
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
    // The block is written before the answer goes out, so a block that could not be stored is not
    // acknowledged.
    if (!actions.store.isEmpty() && !storeBlock(actions.store))
        return false;
    showCore();
    answer(actions.answer, actions.end);
    // finish() closes the port, so false is returned to keep the core from going on with that
    // transfer.
    if (actions.end) {
        finish();
        return false;
    }
    switch (actions.wait) {
    case Actions::KeepWait:
        break;
    case Actions::RestartWait:
        if (port && port->isOpen())
            deadline->start(Timing::scaled(BlockTimeoutMs));
        break;
    case Actions::GraceWait:
        deadline->start(Timing::scaled(actions.graceMs));
        break;
    case Actions::StopWait:
        deadline->stop();
        break;
    }
    // Left until last, as updating a modal progress dialog can process events, and a reset or
    // abort may run in them. The return below checks for both.
    if (actions.progress >= 0)
        setProgress(actions.progress);
    return current == transfer && port && port->isOpen();
}

// The members that show the core's state: its number and the bytes counted.
void ymodem::showCore()
{
    receiveState = core.stateNumber();
    bytesStored = core.bytesStored();
}

void ymodem::answer(const QByteArray &bytes, bool end)
{
    if (bytes.isEmpty())
        return;
    // The end is tested before the bytes, though its packet has the same two bytes as the plain
    // ACK and CRC request in the last branch.
    if (end)
        builder.buildEotAckC();
    else if (bytes == QByteArray(1, ACK))
        builder.buildAck();
    else if (bytes == QByteArray(1, NAK))
        builder.buildNak();
    else
        builder.buildAckC();
    send();
}

QString ymodem::failureText(const Actions &actions) const
{
    switch (actions.failure) {
    case Failure::Cancelled:
        return tr("The device cancelled the event log transfer.");
    case Failure::OutOfOrder:
        return tr("The device sent the event log out of order; the download was stopped.");
    case Failure::TimedOut:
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
    // The first name already taken leads to "-1", the next to "-2", and so on until a free one is
    // found.
    for (int n = 1; QFileInfo::exists(fileName); ++n)
        fileName = base + QLatin1Char('-') + QString::number(n);

    // Creates the file empty, so that storeBlock can append to it block by block.
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        giveUp(tr("The event log file could not be created."), true);
        return false;
    }
    return true;
}

// Opens and closes the file for each block. A short write counts as a failure, and the flush
// brings out errors that buffering would hide.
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

// The order matters: the last answer is flushed before the port closes, and receiveState is 0
// before anything else can call reset(), which would delete the file. clearTransfer leaves
// fileName alone, so finRcv still has the path.
void ymodem::finish()
{
    timer->stop();
    deadline->stop();
    flushPort();
    receiveState = 0;
    port->close();
    clearTransfer();
    Timing::sleep(FinalPauseMs);
    setProgress(100);
    emit finRcv(fileName);
}

// The cancel has to be flushed before the port closes. reset() then runs on a closed port, so it
// drains nothing, but still removes a partial file.
void ymodem::giveUp(const QString &reason, bool sendCancel)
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
    // Delivered after the current step has unwound.
    QMetaObject::invokeMethod(this, [this, reason]() { emit rcvFailed(reason); },
                              Qt::QueuedConnection);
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
    // The limit applies to each wait, not to the whole flush; a wait that fails ends the loop, so
    // a stalled port cannot hold it forever.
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

// The quiet wait, while part of something waits or a bad block is being
// dropped: counted from the last arrival, so only an arrival restarts it.
void ymodem::armTimer(bool arrival)
{
    if (port && port->isOpen() && (core.purging() || !rxBuffer.isEmpty())) {
        // Before scaling, pieces arriving every 300 ms keep pushing the 1000 ms wait ahead; a step
        // started by a timer leaves a running wait as it is.
        if (arrival || !timer->isActive())
            timer->start(Timing::scaled(QuietTimeoutMs));
    } else {
        timer->stop();
    }
}

// The line went quiet: what is left of a frame is taken as it is (a
// cancel at its end included), and a block being dropped gets its NAK.
void ymodem::onTimeout()
{
    // A step is running and has let events through; the core must not be entered twice, so this
    // tries again later.
    if (inStep) {
        timer->start(Timing::scaled(QuietTimeoutMs));
        return;
    }
    if (!port || !port->isOpen())
        return;
    inStep = true;
    takeQuiet(core, rxBuffer, carrier());
    inStep = false;
    armTimer(false);
}

// No block begun BlockTimeoutMs after our answer (the header or a block
// acknowledged, a NAK sent); arrivals alone do not move it.
void ymodem::onDeadline()
{
    if (inStep) {
        deadline->start(Timing::scaled(QuietTimeoutMs));
        return;
    }
    // Before a header has come, no block can be overdue.
    if (!port || !port->isOpen() || core.state() == ReceiveState::WaitHeader)
        return;
    inStep = true;
    takeDeadline(core, rxBuffer, carrier());
    inStep = false;
    armTimer(false);
}

void ymodem::onPortError(QSerialPort::SerialPortError error)
{
    // These are not failures of the line: a timeout, for one, can come from the bounded wait in
    // flushPort.
    if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError
        || error == QSerialPort::NotOpenError)
        return;
    if (!port || !port->isOpen())
        return;
    const QString reason = tr("The serial port failed: %1").arg(port->errorString());
    // Queued because the error can be raised inside a write of the running step. The text is taken
    // beforehand, and the port is tested again since it may have been closed by then.
    QMetaObject::invokeMethod(this, [this, reason]() {
        if (port && port->isOpen())
            giveUp(reason, false);
    }, Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------
// Send direction (not started by the program)

void ymodem::uploadToSlave()
{
    // Each arrival is read whole and judged as one reply, by its first byte or as the pair ACK and
    // CRC request. A reply that does not fit sendState is dropped without an answer.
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
            // With a blockCount of 3, block 1 went out in state 1, the first ACK sends block 2,
            // and the second sends block 3 and moves on. With a count of 1 the first ACK moves on
            // without sending.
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
