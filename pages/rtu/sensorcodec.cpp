/*
 * Converts sensor entries between rows and runs of seven registers, and holds the checks and
 * messages that the page and the edit dialog share. Fields are to pass the checks before
 * encodeEntry, which cuts or narrows what does not fit without reporting it.
 */
#include "pages/rtu/sensorcodec.h"

#include "app/registers/regcodec.h"

namespace SensorCodec {

QVector<quint16> encodeEntry(const SensorRow &row)
{
    QVector<quint16> values = textToRegisters(row.name.left(kMaxNameLength), kNameRegisters);
    // Keeps the name at exactly four registers, so that the next values land at offsets 4, 5 and
    // 6, where decodeEntry looks for them.
    values.resize(kNameRegisters);
    // Function code 3 with slave ID 17 gives 3 * 256 + 17 = 785, or 0x0311.
    values.append(quint16(quint16(row.functionCode) << 8 | row.slaveId));
    // The row's address has 32 bits but the register 16: 70000 would be stored as 4464, which is
    // why addressProblem stops at 65535.
    values.append(quint16(row.address & 0xFFFF));
    values.append(quint16(row.length));
    return values;
}

void decodeEntry(const QVector<quint16> &values, int offset, SensorRow *row)
{
    // Takes an index within the entry, not within values, and gives 0 past the end.
    auto at = [&values, offset](int i) -> quint16 {
        const int index = offset + i;
        return (index >= 0 && index < values.size()) ? values.at(index) : 0;
    };

    QVector<quint16> nameRegs;
    // Stops at the end of values, so a name cut off by a short reply is decoded from the registers
    // that came.
    for (int i = 0; i < kNameRegisters && offset + i < values.size(); ++i)
        nameRegs.append(at(i));
    row->name = registersToText(nameRegs);

    const quint16 idAndCode = at(4);
    row->slaveId = quint8(idAndCode & 0xFF);
    row->functionCode = quint8(idAndCode >> 8);
    row->address = at(5);
    // The length is signed in the row, so the register is read back as a signed number.
    row->length = registerToSigned(at(6));
}

QString nameProblem(const QString &name)
{
    if (name.size() > kMaxNameLength)
        return QStringLiteral("Please set RTU number with maximum 8 word.");
    if (name.isEmpty())
        return QStringLiteral("Please set RTU number.");
    // A character without a Latin-1 code would be stored as a zero byte,
    // which cuts the name (or, first, frees the entry on the device).
    return textFaultMessage(textFault(name),
                            QStringLiteral("Please set RTU number with Latin-1 characters only."),
                            QStringLiteral("Please set RTU number without control characters."));
}

QString lengthProblem(bool readsRegisters, int length)
{
    if (readsRegisters) {
        // The limit depends on the function code, so the caller must take both from the same form:
        // 20 is valid for bits but refused for registers.
        if (length < 1 || length > 10)
            return QStringLiteral("Please set Length number between 1 and 10.");
    } else if (length < 1 || length > 80) {
        return QStringLiteral("Please set Length number between 1 and 80.");
    }
    return QString();
}

QString addressProblem(int address)
{
    if (address < 1 || address > 65535)
        return QStringLiteral("Please set PLC Address between 1 and 65535.");
    return QString();
}

bool sameEntry(const SensorRow &a, const SensorRow &b)
{
    // value, sequence, deleted and spare are left out, so new readings do not make an entry count
    // as changed.
    return a.name == b.name && a.slaveId == b.slaveId && a.functionCode == b.functionCode
           && a.address == b.address && a.length == b.length;
}

QString entryChangedMessage()
{
    return QStringLiteral("The sensor entry has changed, please check it and try again.");
}

QString sessionChangedMessage(bool tableRead)
{
    if (tableRead)
        return QStringLiteral("The device connection has changed since the sensor entry was opened, "
                              "please check it and try again.");
    return QStringLiteral("The device connection has changed since the sensor entry was opened.\n"
                          "Please Update Sensor Configure Firstly");
}

QString editBusyMessage(bool otherEditOpen)
{
    if (otherEditOpen)
        return QStringLiteral("A sensor entry is being edited; please finish or close its dialog first.");
    return QStringLiteral("The sensor table is being reloaded; please edit when Reload has ended.");
}

} // namespace SensorCodec
