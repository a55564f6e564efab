#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVector>

#include <functional>

class QModbusClient;
class QModbusPdu;
class QModbusResponse;
class QSerialPort;
class SimRegisterServer;

// A simulated Modbus RTU device for tests. It listens on one end of a
// pseudo-terminal pair (9600 8N1), serves one or several unit IDs from one
// holding-register map and logs every request it receives. The registers
// and the request handling are those of Qt's QModbusRtuSerialSlave; the
// device does the RTU framing itself so that it can answer several unit IDs
// and misbehave on purpose per address range. It may run on a thread of its
// own (DeviceThread); its registers, rules and log may then be used from
// the test's thread.
class SimDevice : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        quint8 unit = 0;
        quint8 functionCode = 0;
        quint16 address = 0;
        quint16 count = 0;          // registers asked for or written
        QVector<quint16> values;    // written values (empty for reads)
        qint64 atMs = 0;            // when it was received: ms since the device was made
    };

    explicit SimDevice(QObject *parent = nullptr);
    ~SimDevice() override;

    // Opens the port at 9600 8N1; false (see errorString()) on failure.
    bool open(const QString &portName);
    void close();
    QString errorString() const;
    // The port last given to open().
    QString portName() const { return m_portName; }

    // Unit IDs answered; unit 1 by default. Requests to other units are
    // logged but not answered, as on a real bus.
    void setUnits(const QList<quint8> &units);

    // Holding registers (every address 0 to 65534 exists, 0 at start).
    void setRegister(quint16 address, quint16 value);
    void setRegisters(quint16 start, const QVector<quint16> &values);
    quint16 registerValue(quint16 address) const;
    QVector<quint16> registerValues(quint16 start, quint16 count) const;

    // Misbehaviour for requests that touch registers first to last, sent
    // to unit (to any unit served when unit is kAnyUnit).
    static constexpr int kAnyUnit = -1;
    void answerException(quint16 first, quint16 last, quint8 exceptionCode, int unit = kAnyUnit);
    void staySilent(quint16 first, quint16 last, int unit = kAnyUnit);
    void answerLate(quint16 first, quint16 last, int delayMs, int unit = kAnyUnit);   // real time
    void answerShort(quint16 first, quint16 last, quint16 registers, int unit = kAnyUnit);
    void clearRules();

    // Every request received, oldest first.
    QList<Request> requests() const;
    Request lastRequest() const;
    // Also empties rawReceived().
    void clearLog();

    // Every byte received, Modbus frames and the traffic outside Modbus
    // alike, oldest first.
    QByteArray rawReceived() const;
    // The device's talk outside Modbus: while holding register gate is not
    // 0, every byte received is handed to listener too, before it is taken
    // as Modbus. A null listener detaches.
    void setRawListener(quint16 gate, std::function<void(const QByteArray &)> listener);
    // Puts bytes on the line as they are.
    void writeRaw(const QByteArray &bytes);

signals:
    void requestReceived(const SimDevice::Request &request);

private:
    enum class RuleKind { Exception, Silent, Late, Short };
    struct Rule
    {
        RuleKind kind;
        quint16 first;
        quint16 last;
        int value;
        int unit;
    };

    void onReadyRead();
    void handleFrame(const QByteArray &frame);
    // A copy: the rules may change on another thread meanwhile.
    bool findRule(RuleKind kind, const Request &request, Rule *found = nullptr) const;
    void sendResponse(quint8 unit, const QModbusResponse &response);

    mutable QMutex m_mutex;     // the registers, rules, units and log
    QElapsedTimer m_clock;
    QString m_portName;
    QSerialPort *m_port = nullptr;
    SimRegisterServer *m_server = nullptr;
    QByteArray m_buffer;
    QElapsedTimer m_sinceLastByte;
    QSet<quint8> m_units;
    QList<Rule> m_rules;
    QList<Request> m_log;
    QByteArray m_raw;
    quint16 m_rawGate = 0;
    std::function<void(const QByteArray &)> m_rawListener;
};

// Points the client at portName with 9600 8N1, connects it and waits (real
// time, up to waitMs) until it is connected.
bool openClient(QModbusClient *client, const QString &portName, int waitMs = 3000);

// openClient with a short response time-out and no retries, so that a
// request the device leaves unanswered fails quickly.
bool openQuickClient(QModbusClient *client, const QString &portName, int timeoutMs = 300);
