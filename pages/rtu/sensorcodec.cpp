#include "sensorcodec.h"

#include "regcodec.h"

namespace SensorCodec {

QVector<quint16> encodeEntry(const SensorRow &row)
{
    QVector<quint16> values = textToRegisters(row.name.left(kMaxNameLength), kNameRegisters);
    values.resize(kNameRegisters);
    values.append(quint16(quint16(row.functionCode) << 8 | row.slaveId));
    values.append(quint16(row.address & 0xFFFF));
    values.append(quint16(row.length));
    return values;
}

void decodeEntry(const QVector<quint16> &values, int offset, SensorRow *row)
{
    auto at = [&values, offset](int i) -> quint16 {
        const int index = offset + i;
        return (index >= 0 && index < values.size()) ? values.at(index) : 0;
    };

    QVector<quint16> nameRegs;
    for (int i = 0; i < kNameRegisters && offset + i < values.size(); ++i)
        nameRegs.append(at(i));
    row->name = registersToText(nameRegs);

    const quint16 idAndCode = at(4);
    row->slaveId = quint8(idAndCode & 0xFF);
    row->functionCode = quint8(idAndCode >> 8);
    row->address = at(5);
    row->length = registerToSigned(at(6));
}

} // namespace SensorCodec
