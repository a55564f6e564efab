/*
 * Converts between the gateway's OBIS table registers and the texts shown for them. Typed codes
 * are checked and packed into registers, while blocks read from the device are cut into entries
 * that fill a table row. Both ways share one code formatter, so a typed code looks the same as one
 * read back. No state is kept between calls.
 */
#include "pages/gateway/obiscodec.h"

#include "app/registers/regcodec.h"

#include <QStringList>

namespace ObisCodec {

namespace {
const int kValueOffset = 3;
const int kValueRegisters = 16;
const int kTimeOffset = 19;
const int kStatusOffset = 21;
} // namespace

QString codeText(const QVector<quint16> &code)
{
    // High byte first: registers 0x0100, 0x0108, 0x00FF give "1.0.1.8.0.255".
    QStringList bytes;
    for (quint16 reg : code)
        bytes << QString::number(reg >> 8) << QString::number(reg & 0xFF);
    return bytes.join(QLatin1Char('.'));
}

bool parseCode(const QString &text, QVector<quint16> *registers, QString *shown)
{
    QVector<quint16> regs;
    if (!hexToRegisters(text, kCodeRegisters, &regs) || regs.size() != kCodeRegisters)
        return false;
    if (regs == QVector<quint16>(kCodeRegisters, 0))
        return false;
    if (registers)
        *registers = regs;
    if (shown)
        *shown = codeText(regs);
    return true;
}

void decodeEntry(const QVector<quint16> &values, int offset, ObisRow *row)
{
    // mid() shortens at the end of values, so a block too short for the code empties the row.
    const QVector<quint16> entry = values.mid(offset, kEntryRegisters);
    const QVector<quint16> code = entry.mid(0, kCodeRegisters);
    if (code.size() < kCodeRegisters || code == QVector<quint16>(kCodeRegisters, 0)) {
        row->code.clear();
        row->value.clear();
        row->timeText.clear();
        row->status.clear();
        return;
    }

    row->code = codeText(code);
    row->value = registersToText(entry.mid(kValueOffset, kValueRegisters));
    // value() gives 0 for a missing register, where an index would be out of range.
    const quint32 seconds = registersToUInt32(entry.value(kTimeOffset), entry.value(kTimeOffset + 1));
    row->timeText = formatDeviceTime(seconds);
    switch (entry.value(kStatusOffset)) {
    case 0: row->status = QStringLiteral("init"); break;
    case 1: row->status = QStringLiteral("active"); break;
    case 2: row->status = QStringLiteral("inactive"); break;
    default: break;
    }
}

QString sessionChangedMessage()
{
    return QStringLiteral("The device connection has changed since the OBIS entry was opened, "
                          "please check it and try again.");
}

} // namespace ObisCodec
