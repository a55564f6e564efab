#pragma once

class MainWindow;
class QModbusReply;

// Reports the outcome of a sensor-table, schedule or time-stamp write in the
// status bar and releases the reply. Connected to the reply's finished signal.
struct sensorWriteReplyHandler
{
    MainWindow *window;
    QModbusReply *reply;

    void operator()() const;
};

// Sends a write request and hands its reply to sensorWriteReplyHandler; a
// request that cannot be sent is reported as "Write error: ...". The caller
// tests for a client.
class QModbusDataUnit;
void sendSensorWrite(MainWindow *window, const QModbusDataUnit &unit);
