#include "ymodemsender.h"

#include "timing.h"
#include "simdevice.h"

namespace {

const quint16 kEventLogEnable = 3000;

} // namespace

using namespace YmodemFrames;

namespace YmodemFrames {

// Table-driven, unlike the bitwise CRC of the code under test.
quint16 crc16(const QByteArray &data)
{
    static quint16 table[256];
    static bool ready = false;
    if (!ready) {
        for (int i = 0; i < 256; ++i) {
            quint16 c = quint16(i << 8);
            for (int b = 0; b < 8; ++b)
                c = (c & 0x8000) ? quint16((c << 1) ^ 0x1021) : quint16(c << 1);
            table[i] = c;
        }
        ready = true;
    }
    quint16 crc = 0;
    for (const char ch : data)
        crc = quint16((crc << 8) ^ table[((crc >> 8) ^ quint8(ch)) & 0xFF]);
    return crc;
}

QByteArray frame(char start, int number, QByteArray data, char fill)
{
    const int size = start == SOH ? 128 : 1024;
    data = data.left(size);
    data.append(size - data.size(), fill);
    QByteArray f;
    f.append(start).append(char(number & 0xFF)).append(char(0xFF - (number & 0xFF)));
    f.append(data);
    const quint16 crc = crc16(data);
    f.append(char(crc >> 8)).append(char(crc & 0xFF));
    return f;
}

QByteArray header(const QByteArray &name, const QByteArray &sizeText)
{
    QByteArray data = name;
    data.append('\0').append(sizeText);
    return frame(SOH, 0, data, '\0');
}

QList<QByteArray> dataFrames(const QByteArray &payload, int blockSize, int firstNumber)
{
    QList<QByteArray> frames;
    const char start = blockSize == 128 ? SOH : STX;
    for (int off = 0, n = firstNumber; off < payload.size(); off += blockSize, ++n)
        frames << frame(start, n, payload.mid(off, blockSize));
    return frames;
}

} // namespace YmodemFrames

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
    if (opt.sizeText.isEmpty())
        opt.sizeText = QByteArray::number(opt.payload.size());
    blocks = YmodemFrames::dataFrames(opt.payload, opt.blockSize, opt.firstNumber);
    QObject::connect(&port, &QSerialPort::readyRead, this, [this]() { onReadyRead(); });
    QObject::connect(&noise, &QTimer::timeout, this, [this]() {
        if (!device && !port.isOpen())
            return;
        write(QByteArray(1, opt.noiseByte));
        ++noiseSent;
    });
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

YmodemSender::~YmodemSender()
{
    close();
}

bool YmodemSender::open()
{
    if (device) {
        device->setRawListener(kEventLogEnable, [this](const QByteArray &in) { onBytes(in); });
        return true;
    }
    return openSerial9600(port, port.portName());
}

void YmodemSender::close()
{
    stopNoise();
    if (device)
        device->setRawListener(0, nullptr);
    else
        port.close();
}

void YmodemSender::write(const QByteArray &bytes)
{
    if (device) {
        device->writeRaw(bytes);
        return;
    }
    port.write(bytes);
    port.flush();
}

void YmodemSender::sendHeader()
{
    current = 0;
    corrupted = false;
    gotFinalAck = false;
    ++headersSent;
    write(YmodemFrames::header(opt.name, opt.sizeText));
    state = HeaderSent;
    if (onHeaderSent)
        onHeaderSent();
}

void YmodemSender::sendBlock(int i)
{
    QByteArray f = blocks.at(i);
    if (i == opt.corruptBlock && !corrupted) {
        f[10] = char(f.at(10) ^ 0x55);
        corrupted = true;
    }
    write(f);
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
            if (++cans >= 2)
                cancelled = true;
            stopNoise();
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
                const QByteArray first = YmodemFrames::frame(STX, 1, QByteArray(1024, '\x55'));
                write(opt.doubleFirst ? first + first : first);
                state = FirstSent;
            }
            break;
        case FirstSent:
            if (b == ACK) {
                current = 0;
                if (blocks.isEmpty()) {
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
                ++current;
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
