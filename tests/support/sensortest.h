#pragma once

#include <QString>
#include <QVector>

// Sensor table entries as the device holds them, for tests that put a
// table on a simulated device.

// The registers of one entry.
QVector<quint16> sensorEntryOf(const QString &name, int slaveId, int functionCode, int address,
                               int length);

// Entries 0 to count-1 named prefix0, prefix1, ...: slave ID 10+k,
// function code 3, address 100+k, length 2.
QVector<quint16> sensorTableOf(const QString &prefix, int count);
