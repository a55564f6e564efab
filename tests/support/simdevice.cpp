/*
 * Plays a Modbus RTU device on a serial port. onReadyRead() gathers bytes in m_buffer until a
 * frame with a matching CRC is found; handleFrame() logs it, applies the rules or asks the Qt
 * server for the answer, and sendResponse() frames and writes that. The Qt server is not connected
 * to a port and serves as register map and request processor. One mutex guards registers, units,
 * rules, log and raw bytes, while the port and m_buffer belong to the device's own thread.
 * openClient() and openQuickClient() connect a Modbus client for the other end.
 */
#include "tests/support/simdevice.h"

#include <QCoreApplication>
#include <QModbusClient>
#include <QModbusDataUnit>
#include <QModbusPdu>
#include <QModbusRtuSerialSlave>
#include <QSerialPort>
#include <QTimer>
#include <QVariant>

// Qt's RTU server as a register engine: requests go straight to its
// request processing, which answers from its data map.
class SimRegisterServer : public QModbusRtuSerialSlave
{
public:
    using QModbusRtuSerialSlave::QModbusRtuSerialSlave;
    // processRequest() is protected in the Qt class; this makes it callable from SimDevice.
    QModbusResponse handle(const QModbusPdu &request) { return processRequest(request); }
};

namespace {

// A chunk that arrives after this pause starts a new frame.
const qint64 kFrameGapMs = 20;

// The Modbus RTU checksum: starts at 0xFFFF, shifts right and applies the reversed polynomial
// 0xA001 when a 1 bit drops out.
quint16 crc16(const QByteArray &bytes)
{
    quint16 crc = 0xFFFF;
    for (const char b : bytes) {
        crc ^= quint8(b);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

// Reads a big-endian register: bytes 0x01 0x2C give 300. The caller makes sure that at + 1 lies
// inside data.
quint16 word(const QByteArray &data, int at)
{
    return quint16(quint8(data.at(at)) << 8 | quint8(data.at(at + 1)));
}

// Length of a request's data (after the function code), or -1 when more
// bytes are needed, or -2 for a function this device does not know.
int requestDataSize(quint8 functionCode, const QByteArray &data)
{
    switch (functionCode) {
    case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: case 0x06:
        return 4;
    case 0x0F: case 0x10:
        // Byte 4 tells how many data bytes follow: writing 2 registers puts 4 there, so the size
        // is 5 + 4 = 9.
        return data.size() < 5 ? -1 : 5 + quint8(data.at(4));
    case 0x17:
        // Start and count for the read and for the write fill 8 bytes; byte 8 is the size of the
        // write data.
        return data.size() < 9 ? -1 : 9 + quint8(data.at(8));
    default:
        return -2;
    }
}

} // namespace

SimDevice::SimDevice(QObject *parent)
    : QObject(parent)
    , m_port(new QSerialPort(this))
    , m_server(new SimRegisterServer(this))
{
    QModbusDataUnitMap map;
    map.insert(QModbusDataUnit::HoldingRegisters,
               QModbusDataUnit(QModbusDataUnit::HoldingRegisters, 0, 65535));
    m_server->setMap(map);
    m_units.insert(1);
    m_clock.start();
    connect(m_port, &QSerialPort::readyRead, this, &SimDevice::onReadyRead);
}

SimDevice::~SimDevice()
{
    close();
}

bool SimDevice::open(const QString &portName)
{
    close();
    m_portName = portName;
    m_port->setPortName(portName);
    m_port->setBaudRate(QSerialPort::Baud9600);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setStopBits(QSerialPort::OneStop);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    return m_port->open(QIODevice::ReadWrite);
}

void SimDevice::close()
{
    if (m_port->isOpen())
        m_port->close();
    m_buffer.clear();
}

QString SimDevice::errorString() const
{
    return m_port->errorString();
}

void SimDevice::setUnits(const QList<quint8> &units)
{
    const QMutexLocker lock(&m_mutex);
    m_units = QSet<quint8>(units.begin(), units.end());
}

void SimDevice::setRegister(quint16 address, quint16 value)
{
    const QMutexLocker lock(&m_mutex);
    m_server->setData(QModbusDataUnit::HoldingRegisters, address, value);
}

void SimDevice::setRegisters(quint16 start, const QVector<quint16> &values)
{
    const QMutexLocker lock(&m_mutex);
    m_server->setData(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, start, values));
}

quint16 SimDevice::registerValue(quint16 address) const
{
    const QMutexLocker lock(&m_mutex);
    // Stays the result when the server has no such address, as for 65535.
    quint16 value = 0;
    m_server->data(QModbusDataUnit::HoldingRegisters, address, &value);
    return value;
}

QVector<quint16> SimDevice::registerValues(quint16 start, quint16 count) const
{
    const QMutexLocker lock(&m_mutex);
    QModbusDataUnit unit(QModbusDataUnit::HoldingRegisters, start, count);
    m_server->data(&unit);
    return unit.values();
}

void SimDevice::answerException(quint16 first, quint16 last, quint8 exceptionCode, int unit)
{
    const QMutexLocker lock(&m_mutex);
    // Rules are searched in the order added, so among matching rules of one kind the earliest
    // wins.
    m_rules.append({RuleKind::Exception, first, last, exceptionCode, unit});
}

void SimDevice::staySilent(quint16 first, quint16 last, int unit)
{
    const QMutexLocker lock(&m_mutex);
    m_rules.append({RuleKind::Silent, first, last, 0, unit});
}

void SimDevice::answerLate(quint16 first, quint16 last, int delayMs, int unit)
{
    const QMutexLocker lock(&m_mutex);
    m_rules.append({RuleKind::Late, first, last, delayMs, unit});
}

void SimDevice::answerShort(quint16 first, quint16 last, quint16 registers, int unit)
{
    const QMutexLocker lock(&m_mutex);
    m_rules.append({RuleKind::Short, first, last, registers, unit});
}

void SimDevice::clearRules()
{
    const QMutexLocker lock(&m_mutex);
    m_rules.clear();
}

QList<SimDevice::Request> SimDevice::requests() const
{
    const QMutexLocker lock(&m_mutex);
    return m_log;
}

SimDevice::Request SimDevice::lastRequest() const
{
    const QMutexLocker lock(&m_mutex);
    return m_log.isEmpty() ? Request() : m_log.last();
}

void SimDevice::clearLog()
{
    const QMutexLocker lock(&m_mutex);
    m_log.clear();
    m_raw.clear();
}

QByteArray SimDevice::rawReceived() const
{
    const QMutexLocker lock(&m_mutex);
    return m_raw;
}

void SimDevice::setRawListener(quint16 gate, std::function<void(const QByteArray &)> listener)
{
    const QMutexLocker lock(&m_mutex);
    m_rawGate = gate;
    m_rawListener = std::move(listener);
}

void SimDevice::writeRaw(const QByteArray &bytes)
{
    m_port->write(bytes);
    m_port->flush();
}

void SimDevice::onReadyRead()
{
    // After a long pause the leftovers of an unfinished frame are dropped, so they cannot swallow
    // the start of the next request. The timer is invalid before the first chunk.
    if (m_sinceLastByte.isValid() && m_sinceLastByte.elapsed() > kFrameGapMs)
        m_buffer.clear();
    m_sinceLastByte.start();
    const QByteArray chunk = m_port->readAll();
    std::function<void(const QByteArray &)> listener;
    {
        const QMutexLocker lock(&m_mutex);
        m_raw += chunk;
        // Copied so that it can run without the lock: the mutex is not recursive, and a listener
        // that reads or sets registers would deadlock.
        listener = m_rawListener;
    }
    if (listener && registerValue(m_rawGate) != 0)
        listener(chunk);
    m_buffer += chunk;

    // Bytes that start no frame (traffic outside Modbus just before a
    // request) are dropped one at a time, so the request behind them is found.
    while (m_buffer.size() >= 4) {
        const quint8 functionCode = quint8(m_buffer.at(1));
        const int dataSize = requestDataSize(functionCode, m_buffer.mid(2));
        if (dataSize == -2) {
            m_buffer.remove(0, 1);
            continue;
        }
        // The frame is incomplete, so its bytes stay for the next chunk. A plain read needs 2 + 4
        // + 2 = 8 bytes.
        if (dataSize < 0 || m_buffer.size() < 2 + dataSize + 2)
            return;
        const QByteArray frame = m_buffer.left(2 + dataSize + 2);
        const QByteArray body = frame.left(frame.size() - 2);
        // The CRC arrives low byte first, unlike the registers.
        const quint16 crc = quint16(quint8(frame.at(frame.size() - 2)) | quint8(frame.at(frame.size() - 1)) << 8);
        if (crc != crc16(body)) {
            // Dropping one byte rather than the whole candidate keeps a real frame that begins
            // inside it.
            m_buffer.remove(0, 1);
            continue;
        }
        // Taken out before handling, so the loop goes on with what follows, such as a second
        // request in the same chunk.
        m_buffer.remove(0, frame.size());
        handleFrame(body);
    }
}

// The caller must hold m_mutex; locking it here again would deadlock.
bool SimDevice::findRule(RuleKind kind, const Request &request, Rule *found) const
{
    // Ranges overlap when each starts no later than the other ends: address 100 with count 3
    // covers 100 to 102 and meets a rule for 102 to 110. A count of 0 is treated as 1, and int
    // keeps the sum from wrapping at 65535.
    const int first = request.address;
    const int last = request.address + qMax<int>(1, request.count) - 1;
    for (const Rule &rule : m_rules) {
        if (rule.kind == kind && first <= rule.last && last >= rule.first
            && (rule.unit == kAnyUnit || rule.unit == request.unit)) {
            if (found)
                *found = rule;
            return true;
        }
    }
    return false;
}

void SimDevice::handleFrame(const QByteArray &frame)
{
    Request request;
    request.unit = quint8(frame.at(0));
    request.functionCode = quint8(frame.at(1));
    const QByteArray data = frame.mid(2);
    request.address = word(data, 0);
    switch (request.functionCode) {
    case 0x05: case 0x06:
        request.count = 1;
        request.values = {word(data, 2)};
        break;
    case 0x10:
        request.count = word(data, 2);
        // Values start at byte 5; the size test stops the loop when the count field claims more
        // registers than were sent.
        for (int i = 0; i < request.count && 5 + 2 * i + 1 < data.size(); ++i)
            request.values.append(word(data, 5 + 2 * i));
        break;
    default:
        // For 0x17 the first two fields are the read address and count, so rules match its read
        // range.
        request.count = word(data, 2);
        break;
    }
    request.atMs = m_clock.elapsed();
    {
        const QMutexLocker lock(&m_mutex);
        m_log.append(request);
    }
    // Emitted without the lock, so a directly connected slot can use the locking methods. Rules or
    // registers it changes already affect this answer.
    emit requestReceived(request);

    const QModbusRequest pdu(QModbusPdu::FunctionCode(request.functionCode), data);
    QMutexLocker lock(&m_mutex);
    const bool served = m_units.contains(request.unit);
    // Unit 0 is the broadcast address, which is carried out even when m_units does not hold it.
    if (!served && request.unit != 0)
        return;

    QModbusResponse response;
    Rule rule{};
    // Checked before the server is called, so a write caught by an Exception or Silent rule leaves
    // the registers unchanged. Exception wins when both match.
    if (findRule(RuleKind::Exception, request, &rule)) {
        response = QModbusExceptionResponse(pdu.functionCode(),
                                            QModbusExceptionResponse::ExceptionCode(rule.value));
    } else if (findRule(RuleKind::Silent, request)) {
        return;
    } else {
        // The request takes effect here, so under a Late rule a write is applied at once and a
        // read returns the values of this moment.
        response = m_server->handle(pdu);
        if (findRule(RuleKind::Short, request, &rule) && !response.isException()
            && (request.functionCode == 0x03 || request.functionCode == 0x04)) {
            // The answer's data is a byte count followed by the registers. With a rule value of 1,
            // a read of 3 registers gets byte count 2 and the first register, in a frame whose CRC
            // is still correct.
            const int keep = qMin<int>(rule.value, request.count);
            QByteArray body;
            body.append(char(keep * 2));
            body.append(response.data().mid(1, keep * 2));
            response = QModbusResponse(response.functionCode(), body);
        }
    }
    if (request.unit == 0)
        return; // broadcasts get no answer

    const quint8 unit = request.unit;
    const bool late = findRule(RuleKind::Late, request, &rule);
    lock.unlock();
    if (late) {
        // The device as context cancels the pending answer if it is destroyed first. Its event
        // loop keeps running, so later requests can be answered before this one.
        QTimer::singleShot(rule.value, this, [this, unit, response] { sendResponse(unit, response); });
        return;
    }
    sendResponse(unit, response);
}

void SimDevice::sendResponse(quint8 unit, const QModbusResponse &response)
{
    // A late answer may come due after close().
    if (!m_port->isOpen())
        return;
    QByteArray adu;
    adu.append(char(unit));
    // functionCode() leaves out the error bit, which is put back for the line: an exception to
    // 0x03 goes out as 0x83.
    adu.append(char(quint8(response.functionCode()) | (response.isException() ? 0x80 : 0)));
    adu.append(response.data());
    const quint16 crc = crc16(adu);
    adu.append(char(crc & 0xFF));
    adu.append(char(crc >> 8));
    m_port->write(adu);
}

bool openClient(QModbusClient *client, const QString &portName, int waitMs)
{
    if (!client)
        return false;
    // Connection parameters take effect on the next connect, so an open client is disconnected
    // first.
    if (client->state() != QModbusDevice::UnconnectedState)
        client->disconnectDevice();
    client->setConnectionParameter(QModbusDevice::SerialPortNameParameter, portName);
    client->setConnectionParameter(QModbusDevice::SerialBaudRateParameter, QSerialPort::Baud9600);
    client->setConnectionParameter(QModbusDevice::SerialDataBitsParameter, QSerialPort::Data8);
    client->setConnectionParameter(QModbusDevice::SerialParityParameter, QSerialPort::NoParity);
    client->setConnectionParameter(QModbusDevice::SerialStopBitsParameter, QSerialPort::OneStop);
    if (!client->connectDevice())
        return false;

    QElapsedTimer clock;
    clock.start();
    while (client->state() != QModbusDevice::ConnectedState && clock.elapsed() < waitMs) {
        // Falling back to this state means the attempt failed, so waiting longer is pointless.
        if (client->state() == QModbusDevice::UnconnectedState)
            return false;
        // The client may need events to finish connecting; a plain sleep would hold them up.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return client->state() == QModbusDevice::ConnectedState;
}

bool openQuickClient(QModbusClient *client, const QString &portName, int timeoutMs)
{
    if (!client)
        return false;
    client->setTimeout(timeoutMs);
    // Each retry would add another full time-out: at 300 ms, two retries would stretch a failure
    // to about 900 ms.
    client->setNumberOfRetries(0);
    return openClient(client, portName);
}
