/*
 * Builds register data for sensor entries by filling a SensorRow and handing it to
 * SensorCodec::encodeEntry(); a table is such entries joined in order.
 */
#include "tests/support/sensortest.h"

#include "pages/rtu/sensorcodec.h"

QVector<quint16> sensorEntryOf(const QString &name, int slaveId, int functionCode, int address,
                               int length)
{
    SensorRow row;
    row.name = name;
    // The casts keep the low bits: a slaveId of 256 would become 0.
    row.slaveId = quint8(slaveId);
    row.functionCode = quint8(functionCode);
    row.address = quint32(address);
    row.length = qint16(length);
    return SensorCodec::encodeEntry(row);
}

QVector<quint16> sensorTableOf(const QString &prefix, int count)
{
    QVector<quint16> regs;
    for (int k = 0; k < count; ++k)
        regs += sensorEntryOf(prefix + QString::number(k), 10 + k, 3, 100 + k, 2);
    return regs;
}
