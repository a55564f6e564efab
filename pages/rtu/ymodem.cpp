#include "ymodem.h"

#include "timing.h"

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

#include <limits>

using namespace Ymodem;

// ---------------------------------------------------------------------------
// Helpers

namespace Ymodem {

Header parseHeader(const QByteArray &data)
{
    Header header;
    const int nameEnd = data.indexOf('\0');
    header.name = QString::fromLatin1(nameEnd < 0 ? data : data.left(nameEnd));
    if (nameEnd < 0)
        return header;

    int sizeEnd = data.indexOf('\0', nameEnd + 1);
    if (sizeEnd < 0)
        sizeEnd = data.size();
    QByteArray sizeText = data.mid(nameEnd + 1, sizeEnd - nameEnd - 1);
    // Senders may follow the size with further blank-separated fields.
    const int blank = sizeText.indexOf(' ');
    if (blank >= 0)
        sizeText.truncate(blank);

    bool digitsOnly = !sizeText.isEmpty();
    for (const char c : qAsConst(sizeText)) {
        if (c < '0' || c > '9')
            digitsOnly = false;
    }
    if (digitsOnly) {
        bool ok = false;
        const qint64 size = sizeText.toLongLong(&ok);
        // Too many digits for qint64: more than any file we take.
        header.size = ok ? size : std::numeric_limits<qint64>::max();
    }
    return header;
}

QString safeFileName(const QString &deviceName)
{
    const int cut = qMax(deviceName.lastIndexOf(QLatin1Char('/')),
                         deviceName.lastIndexOf(QLatin1Char('\\')));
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
    return stem.size() == 4
           && (stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT")))
           && stem.at(3) >= QLatin1Char('1') && stem.at(3) <= QLatin1Char('9');
}

bool isBatchEnd(const QByteArray &frame)
{
    return frame.size() == SmallFrameSize && frame.at(0) == SOH && frame.at(1) == 0
           && frame.mid(3, SmallBlockSize).count('\0') == SmallBlockSize;
}

int frameSize(char start)
{
    if (start == SOH)
        return SmallFrameSize;
    if (start == STX)
        return LargeFrameSize;
    return 0;
}

bool isValidFrame(const QByteArray &frame)
{
    if (frame.isEmpty())
        return false;
    const int size = frameSize(frame.at(0));
    if (size == 0 || frame.size() != size)
        return false;
    const quint8 number = quint8(frame.at(1));
    const quint8 complement = quint8(frame.at(2));
    if (quint8(number ^ complement) != 0xFF)
        return false;
    const quint16 crc = quint16((quint8(frame.at(size - 2)) << 8) | quint8(frame.at(size - 1)));
    return PacketBuilder::crc16Xmodem(frame.mid(3, size - 5)) == crc;
}

} // namespace Ymodem

// ---------------------------------------------------------------------------
// PacketBuilder

quint16 PacketBuilder::crc16Xmodem(const QByteArray &data)
{
    quint16 crc = 0;
    for (const char byte : data) {
        crc ^= quint16(quint8(byte)) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    return crc;
}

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
    name.truncate(qMax(0, SmallBlockSize - 2 - size.size()));

    QByteArray data = name;
    data.append('\0').append(size);
    data.append(SmallBlockSize - data.size(), '\0');
    packet.append(data);
    appendCrc(data);
}

void PacketBuilder::buildDataBlock()
{
    packet.clear();
    ++blockNumber;
    if (blockNumber > blockCount)
        return;

    const quint8 number = quint8(blockNumber & 0xFF);
    packet.append(STX).append(char(number)).append(char(0xFF - number));
    QByteArray data = payload.left(LargeBlockSize);
    data.append(LargeBlockSize - data.size(), FILL);
    packet.append(data);
    appendCrc(data);
}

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

ymodem::~ymodem() = default;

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
    rxBuffer.clear();
    bytesStored = 0;
    errorCount = 0;
    purging = false;
    headerFrame.clear();
    lastNumber = 0;
    purgeTailCan = false;
    graceGiven = false;
}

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
    do {
        pendingArrival = false;
        const QByteArray bytes = port->readAll();
        if (purging) {
            if (purgeSeesCancel(bytes)) {
                deviceCancelled();
                break;
            }
        } else {
            rxBuffer.append(bytes);
            processBuffer();
        }
    } while (port && port->isOpen() && (pendingArrival || port->bytesAvailable() > 0));
    inStep = false;
    armTimer();
}

void ymodem::processBuffer()
{
    while (!rxBuffer.isEmpty() && port && port->isOpen()) {
        const int noise = leadingNoise();
        if (noise > 0) {
            rxBuffer.remove(0, noise);
            continue;
        }

        const char first = rxBuffer.at(0);
        if (first == CAN) {
            // leadingNoise stops at a CAN only when another one follows
            // or nothing does yet.
            if (rxBuffer.size() >= 2)
                deviceCancelled();
            return;
        }
        if (first == EOT) {
            takeEot();
            return;
        }

        const int size = frameSize(first);
        if (rxBuffer.size() < size)
            return;
        // Two copies of the first data block may arrive back to back.
        if (receiveState == 1 && rxBuffer.size() > size && rxBuffer.size() < 2 * size
            && rxBuffer.at(size) == first)
            return;

        const QByteArray frame = rxBuffer.left(size);
        if (!isValidFrame(frame)) {
            rejectFrame(size);
            return;
        }
        rxBuffer.remove(0, size);
        graceGiven = false;
        if (handleFrame(frame))
            return;
    }
}

// Length of the run at the front of rxBuffer that can start nothing: it is
// dropped in one go. It ends at SOH or STX, at CAN CAN (or a CAN that is
// last), and at an EOT once the data may end; a 0x04 right before a block
// in the same arrival is no end.
int ymodem::leadingNoise() const
{
    const int n = rxBuffer.size();
    const char *p = rxBuffer.constData();
    int i = 0;
    for (; i < n; ++i) {
        const char c = p[i];
        if (c == SOH || c == STX)
            break;
        if (c == CAN) {
            if (i + 1 >= n || p[i + 1] == CAN)
                break;
            continue;
        }
        if (c == EOT && receiveState >= 2) {
            const bool blockBehind = i + 1 < n && (p[i + 1] == SOH || p[i + 1] == STX);
            if (!(receiveState == 2 && blockBehind))
                break;
        }
    }
    return i;
}

// An EOT at the front of rxBuffer, in state 2 or later.
void ymodem::takeEot()
{
    if (receiveState == 4) {
        rxBuffer.clear();
        finish();
        return;
    }
    if (receiveState == 2 && builder.fileSize >= 0) {
        // Short of the announced size: a stray byte or a sender that
        // stopped early. Asked for again like a damaged block.
        rejectFrame(1);
        return;
    }
    // Whatever came with it was sent before our answer.
    rxBuffer.clear();
    errorCount = 0;
    builder.buildNak();
    send();
    receiveState = 4;
    moveDeadline();
    setProgress(85);
}

bool ymodem::handleFrame(const QByteArray &frame)
{
    switch (receiveState) {
    case 0:
        if (frame.at(0) != SOH || frame.at(1) != 0)
            return false; // not a header; the next poll asks again
        if (isBatchEnd(frame)) {
            // The end of a batch (a left-over of the last one):
            // acknowledged, and the polls go on.
            builder.buildAck();
            send();
            return false;
        }
        headerReceived = true;
        if (!beginFile(frame))
            return false;
        headerFrame = frame;
        lastNumber = 0;
        rxBuffer.clear();
        errorCount = 0;
        receiveState = 1;
        setProgress(5);
        builder.buildAckC();
        send();
        moveDeadline();
        return true;

    case 1:
        rxBuffer.clear();
        if (frame == headerFrame) {
            // Our answer to the header was lost; a try, not progress.
            if (!countTry())
                return true;
            builder.buildAckC();
            send();
            moveDeadline();
            return true;
        }
        if (quint8(frame.at(1)) != 1) {
            outOfOrder();
            return true;
        }
        // The device's first data block is not part of the file; a second
        // copy that came with it goes the same way.
        lastNumber = 1;
        errorCount = 0;
        builder.buildAck();
        send();
        moveDeadline();
        setProgress(35);
        receiveState = 2;
        return true;

    case 4:
        // A block after our NAK: that EOT was not the end.
        receiveState = builder.fileSize >= 0 ? 3 : 2;
        Q_FALLTHROUGH();
    case 2:
    case 3: {
        rxBuffer.clear();
        const int number = quint8(frame.at(1));
        const int next = (lastNumber + 1) & 0xFF;
        if (frame == headerFrame || (number != next && number != lastNumber)) {
            outOfOrder();
            return true;
        }
        if (number == next && receiveState == 2) {
            if (!storeBlock(frame))
                return true;
            lastNumber = next;
            errorCount = 0;
            if (builder.fileSize >= 0 && bytesStored >= builder.fileSize) {
                bytesStored = 0;
                receiveState = 3;
            }
        } else {
            // A repeat of the last block, or a block past the announced
            // size: acknowledged and not kept; a try, not progress.
            lastNumber = number;
            if (!countTry())
                return true;
        }
        builder.buildAck();
        send();
        moveDeadline();
        setProgress(75);
        return true;
    }

    default:
        return false;
    }
}

// A damaged frame, or an EOT short of the size, of consumed bytes at the
// front of rxBuffer: counted, and the line is dropped until it is quiet.
void ymodem::rejectFrame(int consumed)
{
    const QByteArray rest = rxBuffer.mid(consumed);
    rxBuffer.clear();
    if (receiveState == 0)
        return; // the next poll asks for the header again
    ++errorCount;
    startPurge();
    if (purgeSeesCancel(rest))
        deviceCancelled();
}

void ymodem::startPurge()
{
    purging = true;
    purgeTailCan = false;
}

// Bytes dropped while purging may still carry the device's CAN CAN.
bool ymodem::purgeSeesCancel(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return false;
    const bool found = (purgeTailCan && bytes.at(0) == CAN) || bytes.contains(QByteArray(2, CAN));
    purgeTailCan = bytes.endsWith(CAN);
    return found;
}

void ymodem::deviceCancelled()
{
    giveUp(tr("The device cancelled the event log transfer."), false);
}

// A block that is neither the next one nor the last one again, or a header
// amid the data: never stored.
void ymodem::outOfOrder()
{
    giveUp(tr("The device sent the event log out of order; the download was stopped."), true);
}

// rxBuffer holds the beginning of a block.
bool ymodem::frameBegun() const
{
    return !rxBuffer.isEmpty() && frameSize(rxBuffer.at(0)) > 0;
}

bool ymodem::beginFile(const QByteArray &frame)
{
    const Header header = parseHeader(frame.mid(3, SmallBlockSize));
    if (header.size > MaxFileSize) {
        giveUp(tr("The device announced an event log of %1 bytes; at most %2 bytes are taken.")
                   .arg(header.size).arg(MaxFileSize),
               true);
        return false;
    }
    builder.fileSize = header.size;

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
    bytesStored = 0;
    lastNumber = 0;

    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        giveUp(tr("The event log file could not be created."), true);
        return false;
    }
    return true;
}

bool ymodem::storeBlock(const QByteArray &frame)
{
    const int dataSize = frame.size() - 5;
    qint64 keep = dataSize;
    if (builder.fileSize >= 0)
        keep = qBound(qint64(0), builder.fileSize - bytesStored, qint64(dataSize));
    if (bytesStored + keep > MaxFileSize) {
        giveUp(tr("The event log is larger than %1 bytes; the download was stopped.")
                   .arg(MaxFileSize),
               true);
        return false;
    }

    if (keep > 0) {
        QFile file(fileName);
        const bool ok = file.open(QIODevice::WriteOnly | QIODevice::Append)
                        && file.write(frame.constData() + 3, keep) == keep && file.flush();
        if (!ok) {
            giveUp(tr("The event log file could not be written."), true);
            return false;
        }
    }
    bytesStored += dataSize;
    return true;
}

void ymodem::finish()
{
    timer->stop();
    deadline->stop();
    rxBuffer.clear();
    builder.buildAckC();
    send();
    flushPort();
    receiveState = 0;
    port->close();
    clearTransfer();
    Timing::sleep(FinalPauseMs);
    setProgress(100);
    emit finRcv(fileName);
}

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

// The quiet wait: restarted by each arrival while part of a frame waits or
// a bad one is being dropped.
void ymodem::armTimer()
{
    if (port && port->isOpen() && (purging || !rxBuffer.isEmpty()))
        timer->start(Timing::scaled(QuietTimeoutMs));
    else
        timer->stop();
}

// The next block is due to begin BlockTimeoutMs after our last answer (the
// header or a block acknowledged, a NAK sent); arrivals alone do not move it.
void ymodem::moveDeadline()
{
    graceGiven = false;
    if (port && port->isOpen() && receiveState != 0)
        deadline->start(Timing::scaled(BlockTimeoutMs));
    else
        deadline->stop();
}

// One more try for the current block; false when the download has given up.
bool ymodem::countTry()
{
    if (++errorCount <= MaxRetries)
        return true;
    giveUp(tr("The device did not send the event log correctly in time."), true);
    return false;
}

// NAK for a failed try, or the end when there were too many.
void ymodem::answerFailure()
{
    if (errorCount > MaxRetries) {
        giveUp(tr("The device did not send the event log correctly in time."), true);
        return;
    }
    builder.buildNak();
    send();
    moveDeadline();
    armTimer();
}

void ymodem::onTimeout()
{
    if (inStep) {
        timer->start(Timing::scaled(QuietTimeoutMs));
        return;
    }
    if (!port || !port->isOpen())
        return;

    if (purging) {
        purging = false; // the bad frame was counted when it came
        purgeTailCan = false;
        rxBuffer.clear();
    } else if (receiveState == 0) {
        rxBuffer.clear(); // a stale part of a header; the polls go on
        return;
    } else if (receiveState == 1 && !rxBuffer.isEmpty()
               && rxBuffer.size() > frameSize(rxBuffer.at(0))
               && isValidFrame(rxBuffer.left(frameSize(rxBuffer.at(0))))) {
        // The first data block came with the start of something else.
        rxBuffer.truncate(frameSize(rxBuffer.at(0)));
        inStep = true;
        processBuffer();
        inStep = false;
        armTimer();
        return;
    } else {
        rxBuffer.clear();
        ++errorCount;
    }
    answerFailure();
}

// No block begun BlockTimeoutMs after our answer, whatever else the line
// brought meanwhile.
void ymodem::onDeadline()
{
    if (inStep) {
        deadline->start(Timing::scaled(QuietTimeoutMs));
        return;
    }
    if (!port || !port->isOpen() || receiveState == 0)
        return;

    if (!purging && frameBegun()) {
        if (!graceGiven) {
            // A block under way gets the time its length takes on the line.
            graceGiven = true;
            const int bytes = frameSize(rxBuffer.at(0));
            const int ms = int((qint64(bytes) * 10 * 1000 + LineBaud - 1) / LineBaud);
            deadline->start(Timing::scaled(qMin(ms, MaxGraceMs)));
            return;
        }
        // It did not complete in that time: one try, and the rest of it is
        // dropped until the line is quiet, then answered with NAK.
        rxBuffer.clear();
        if (++errorCount > MaxRetries) {
            answerFailure();
            return;
        }
        startPurge();
        moveDeadline();
        armTimer();
        return;
    }

    if (!purging)
        ++errorCount; // a bad frame being dropped was counted already
    purging = false;
    rxBuffer.clear();
    timer->stop();
    answerFailure();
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
