/*
 * Plays the sending side of a YMODEM download as a state machine driven by single received bytes,
 * with faults that Options switches on. Bytes come in through the serial port, a simulated
 * device's raw listener or hear(), and all reach onBytes(), which picks the next header, block or
 * EOT. What goes out passes through write() or writeFrame() into one outbox, so delayed and paced
 * items keep their order, and writeRaw() hands it to the line, the device or the port. Call open()
 * before the first answer is expected; close() stops both timers.
 */
#include "tests/support/ymodemsender.h"

#include "app/registers/timing.h"
#include "tests/support/simdevice.h"

namespace {

const quint16 kEventLogEnable = 3000;

} // namespace

using namespace YmodemFrames;

bool openSerial9600(QSerialPort &port, const QString &path)
{
    port.setPortName(path);
    port.setBaudRate(9600);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
    return port.open(QIODevice::ReadWrite);
}

YmodemSender::YmodemSender(const QString &portPath, const Options &options)
    : opt(options)
{
    port.setPortName(portPath);
    // announceSize false wins over a given sizeText. Otherwise an empty sizeText becomes the
    // payload's length, such as "2048".
    if (!opt.announceSize)
        opt.sizeText.clear();
    else if (opt.sizeText.isEmpty())
        opt.sizeText = QByteArray::number(opt.payload.size());
    // Built once, so a repeated block or a second download sends the same bytes. Index 0 carries
    // firstNumber.
    blocks = YmodemFrames::dataFrames(opt.payload, opt.blockSize, opt.firstNumber);
    QObject::connect(&port, &QSerialPort::readyRead, this, [this]() { onReadyRead(); });
    QObject::connect(&noise, &QTimer::timeout, this, [this]() {
        if (!device && !line && !port.isOpen())
            return;
        write(QByteArray(1, opt.noiseByte));
        ++noiseSent;
        // The default of -1 never matches, as noiseSent is at least 1 here.
        if (noiseSent == opt.cancelAfterNoise) {
            write(QByteArray(2, CAN));
            sentCancel = true;
            stopNoise();
            state = Silent;
        }
    });
    outTimer.setTimerType(Qt::PreciseTimer);
    outTimer.setSingleShot(true);
    QObject::connect(&outTimer, &QTimer::timeout, this, [this]() { onOutTimer(); });
}

void YmodemSender::stopNoise()
{
    noise.stop();
}

YmodemSender::YmodemSender(SimDevice *device, const Options &options)
    : YmodemSender(QString(), options)
{
    this->device = device;
}

YmodemSender::YmodemSender(std::function<void(const QByteArray &)> line, const Options &options)
    : YmodemSender(QString(), options)
{
    this->line = std::move(line);
}

YmodemSender::~YmodemSender()
{
    close();
}

bool YmodemSender::open()
{
    if (line)
        return true;
    if (device) {
        device->setRawListener(kEventLogEnable, [this](const QByteArray &in) { onBytes(in); });
        return true;
    }
    return openSerial9600(port, port.portName());
}

void YmodemSender::close()
{
    // Both timers stop before the way out is closed, so neither writes afterwards.
    stopNoise();
    dropOutgoing();
    if (line)
        return;
    if (device)
        device->setRawListener(0, nullptr);
    else
        port.close();
}

// In order behind what waits in the outbox; paced when a rate is set.
void YmodemSender::write(const QByteArray &bytes)
{
    // The short way is taken only with nothing waiting; otherwise these bytes would overtake a
    // delayed block.
    if (outbox.isEmpty() && opt.baud <= 0) {
        writeRaw(bytes);
        return;
    }
    outbox.append(Outgoing{bytes, 0});
    // Only the first item starts the timer. Later ones are begun by onOutTimer() when the item
    // before them is done.
    if (outbox.size() == 1)
        beginOutgoing();
}

// A block as the device sends it: a 1K one after blockDelayMs.
void YmodemSender::writeFrame(const QByteArray &frame)
{
    if (opt.blockDelayMs <= 0 || frame.at(0) != STX) {
        write(frame);
        return;
    }
    // The delay counts from when the item reaches the head of the outbox, not from this call.
    outbox.append(Outgoing{frame, opt.blockDelayMs});
    if (outbox.size() == 1)
        beginOutgoing();
}

void YmodemSender::beginOutgoing()
{
    outSending = false;
    outWritten = 0;
    const int delay = outbox.first().delayMs;
    if (delay > 0)
        outTimer.start(Timing::scaled(delay));
    else
        onOutTimer();
}

// Writes what is due of the first outgoing item: all of it, or at the
// paced rate as much as its time since it began allows.
void YmodemSender::onOutTimer()
{
    if (outbox.isEmpty())
        return;
    // The clock starts with the sending, so blockDelayMs doesn't count as time in which bytes were
    // due.
    if (!outSending) {
        outSending = true;
        outClock.start();
    }
    const QByteArray bytes = outbox.first().bytes;
    int due = bytes.size();
    if (opt.baud > 0) {
        // Ten bits a byte: at 9600 baud and scale 1 a byte takes about 1.04 ms, so after 20 ms 20
        // bytes are due, the first of them at once.
        const double byteMs = 10000.0 / opt.baud * Timing::scale();
        due = qMin(due, 1 + int(double(outClock.nsecsElapsed()) / 1e6 / byteMs));
    }
    if (due > outWritten) {
        writeRaw(bytes.mid(outWritten, due - outWritten));
        outWritten = due;
    }
    if (outWritten < bytes.size()) {
        // At least 1 ms, so that a small time scale can't make this a zero timer that spins.
        outTimer.start(qMax(1, Timing::scaled(20)));
        return;
    }
    outbox.removeFirst();
    if (!outbox.isEmpty())
        beginOutgoing();
}

void YmodemSender::dropOutgoing()
{
    outbox.clear();
    outTimer.stop();
    outSending = false;
}

void YmodemSender::writeRaw(const QByteArray &bytes)
{
    if (line) {
        line(bytes);
        return;
    }
    if (device) {
        device->writeRaw(bytes);
        return;
    }
    port.write(bytes);
    port.flush();
}

void YmodemSender::sendHeader()
{
    // The per-file state starts anew, so the next download shows the first-sending faults again.
    // The public counters run on over all downloads.
    current = 0;
    corrupted = false;
    gotFinalAck = false;
    firstAckDropped = false;
    sentOnce.clear();
    ++headersSent;
    write(YmodemFrames::header(opt.name, opt.sizeText));
    state = HeaderSent;
    if (onHeaderSent)
        onHeaderSent();
}

void YmodemSender::sendFirst()
{
    const QByteArray first = YmodemFrames::frame(STX, 1, QByteArray(1024, '\x55'));
    if (!opt.doubleFirst) {
        writeFrame(first);
    } else if (opt.splitDouble) {
        writeFrame(first);
        writeFrame(first);
    } else {
        // One outbox item of 2058 bytes, so both copies share a single blockDelayMs; the split
        // form above delays each copy.
        writeFrame(first + first);
    }
}

int YmodemSender::skipFrom(int i) const
{
    // With skipBlock 3 and skipCount 2, the block after 2 is 5. The default of -1 matches no
    // index.
    return i == opt.skipBlock ? i + opt.skipCount : i;
}

void YmodemSender::sendBlock(int i)
{
    const bool firstTime = !sentOnce.contains(i);
    sentOnce.insert(i);
    // current stays at i, so a NAK to this header brings the real block, while an ACK moves on
    // without it.
    if (firstTime && i == opt.headerAt) {
        write(YmodemFrames::header(opt.name, opt.sizeText));
        return;
    }
    if (firstTime && i == opt.strayEotBefore)
        write(QByteArray(1, EOT));
    if (firstTime && i == opt.burstBefore) {
        QElapsedTimer clock;
        clock.start();
        write(QByteArray(opt.burstSize, opt.noiseByte));
        burstWriteMs = clock.elapsed();
    }
    QByteArray f = blocks.at(i);
    if (i == opt.corruptBlock && !corrupted) {
        // Byte 10 lies in the data, behind the three leading bytes, so the CRC no longer fits.
        // Only the copy f is changed; a NAK then gets the intact block.
        f[10] = char(f.at(10) ^ 0x55);
        corrupted = true;
    }
    writeFrame(f);
    ++blocksSent;
    if (i == opt.noiseFrom && !noise.isActive())
        noise.start(Timing::scaled(opt.noiseEveryMs));
}

void YmodemSender::onReadyRead()
{
    onBytes(port.readAll());
}

void YmodemSender::onBytes(const QByteArray &in)
{
    for (const char b : in) {
        if (b == CAN) {
            // A single CAN already silences the sender; cancelled needs a second one.
            if (++cans >= 2)
                cancelled = true;
            stopNoise();
            dropOutgoing();
            state = Silent;
            continue;
        }
        if (b == NAK)
            ++naks;
        switch (state) {
        case Idle:
            if (b == 'C')
                sendHeader();
            break;
        case HeaderSent:
            if (b == 'C') {
                sendFirst();
                state = FirstSent;
            }
            break;
        case FirstSent:
            if (b == ACK) {
                // The ACK is treated as unheard once: one copy of the block goes out again and the
                // state stays, so the next ACK counts.
                if (opt.firstAckLost && !firstAckDropped) {
                    firstAckDropped = true;
                    writeFrame(YmodemFrames::frame(STX, 1, QByteArray(1024, '\x55')));
                    break;
                }
                current = skipFrom(0);
                // With an empty payload, or all blocks skipped, EOT follows the first data block
                // directly.
                if (current >= blocks.size()) {
                    write(QByteArray(1, EOT));
                    state = EotSent;
                } else {
                    state = Data;
                    sendBlock(current);
                }
            }
            break;
        case Data:
            if (b == ACK) {
                if (current == opt.repeatBlock) {
                    sendBlock(current);
                    break;
                }
                current = skipFrom(current + 1);
                // Compared with the block about to be sent: stopAfter 3 sends blocks 0 to 2 and
                // falls silent on the ACK of block 2.
                if (opt.stopAfter >= 0 && current >= opt.stopAfter) {
                    state = Silent;
                } else if (current < blocks.size()) {
                    sendBlock(current);
                } else {
                    write(QByteArray(1, EOT));
                    state = EotSent;
                }
            } else if (b == NAK) {
                sendBlock(current);
            }
            break;
        case EotSent:
            // Only a NAK brings the second EOT; an ACK to the first one is ignored.
            if (b == NAK) {
                write(QByteArray(1, EOT));
                state = Eot2Sent;
            }
            break;
        case Eot2Sent:
            if (b == ACK) {
                gotFinalAck = true;
                stopNoise();
            } else if (b == 'C' && gotFinalAck) {
                write(YmodemFrames::frame(SOH, 0, QByteArray(), '\0'));
                ++batchEndsSent;
                state = Done;
            }
            break;
        case Done:
            // Both answers lead to another download: an ACK by way of Idle and the next "C", a "C"
            // at once.
            if (b == ACK) {
                ++batchEndAcks;
                state = Idle;
            } else if (b == 'C') {
                sendHeader();
            }
            break;
        default:
            break;
        }
    }
}
