/*
 * Converts between 16-bit register vectors and the text, numbers, times and hex strings they stand
 * for. The functions keep no changing state and show nothing themselves: bad input comes back as a
 * false result or a TextFault. For a text write, textFault and textRegisterCount are the checks to
 * make before textToRegisters, which neither refuses nor cuts. The packing and unpacking loops
 * share one byte order, so a change to it in one has to be made in the others.
 */
#include "app/registers/regcodec.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>

QString registersToText(const QVector<quint16> &values)
{
    QString text;
    text.reserve(values.size() * 2);
    for (quint16 reg : values) {
        const uchar high = uchar(reg >> 8);
        const uchar low = uchar(reg & 0xFF);
        // A zero high byte drops the low byte too: 0x4142, 0x0043 reads as "AB".
        if (high == 0)
            break;
        text.append(QChar(high));
        if (low == 0)
            break;
        text.append(QChar(low));
    }
    return text;
}

QString registersToRawText(const QVector<quint16> &values, int count)
{
    if (count < 0)
        count = values.size();
    QString text;
    text.reserve(count * 2);
    for (int i = 0; i < count; ++i) {
        // The result is count * 2 characters long even when values is shorter.
        const quint16 reg = i < values.size() ? values.at(i) : 0;
        text.append(QChar(ushort(reg >> 8)));
        text.append(QChar(ushort(reg & 0xFF)));
    }
    return text;
}

QVector<quint16> textToRegisters(const QString &text, int padTo)
{
    QVector<quint16> regs;
    regs.reserve(qMax(textRegisterCount(text), padTo));
    for (int i = 0; i < text.size(); i += 2) {
        const ushort first = text.at(i).unicode();
        // An odd length leaves the last low byte zero: "ABC" becomes 0x4142, 0x4300.
        const ushort second = (i + 1 < text.size()) ? text.at(i + 1).unicode() : 0;
        const quint16 high = first <= 0xFF ? first : 0;
        const quint16 low = second <= 0xFF ? second : 0;
        regs.append(quint16(high << 8 | low));
    }
    // Padding only lengthens; a text needing more than padTo registers keeps them all.
    while (regs.size() < padTo)
        regs.append(0);
    return regs;
}

int textRegisterCount(const QString &text)
{
    return (text.size() + 1) / 2;
}

TextFault textFault(const QString &text)
{
    TextFault fault = TextFault::None;
    for (const QChar c : text) {
        const ushort code = c.unicode();
        if (code > 0xFF)
            return TextFault::NotLatin1;
        // Only noted, not returned, because a later character above 0xFF takes precedence.
        if (code < 0x20 || code == 0x7F)
            fault = TextFault::ControlCharacter;
    }
    return fault;
}

QString textFaultMessage(TextFault fault, const QString &notLatin1, const QString &control)
{
    switch (fault) {
    case TextFault::NotLatin1:
        return notLatin1;
    case TextFault::ControlCharacter:
        return control;
    case TextFault::None:
        break;
    }
    return QString();
}

qint16 registerToSigned(quint16 value)
{
    return static_cast<qint16>(value);
}

bool parseRegisterNumber(const QString &text, quint16 *value, int lowest, int highest)
{
    bool ok = false;
    const int number = text.trimmed().toInt(&ok, 10);
    if (!ok || number < qMax(lowest, -32768) || number > qMin(highest, 65535))
        return false;
    // The mask stores a negative number in two's complement: -1 becomes 0xFFFF, the same register
    // as 65535.
    if (value)
        *value = quint16(number & 0xFFFF);
    return true;
}

quint32 registersToUInt32(quint16 high, quint16 low)
{
    // Widening comes first, since a quint16 would be promoted to a signed int that a high word
    // from 0x8000 up overflows when shifted.
    return (quint32(high) << 16) | low;
}

QVector<quint16> uint32ToRegisters(quint32 value)
{
    return {quint16(value >> 16), quint16(value & 0xFFFF)};
}

QString formatTimestamp(quint32 unixSeconds)
{
    const QDateTime local = QDateTime::fromSecsSinceEpoch(qint64(unixSeconds), Qt::LocalTime);
    return local.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss ddd"));
}

QString formatDeviceTime(quint32 unixSeconds)
{
    return unixSeconds ? formatTimestamp(unixSeconds) : QString();
}

QString registersToHex(const QVector<quint16> &values)
{
    QStringList bytes;
    bytes.reserve(values.size() * 2);
    for (quint16 reg : values) {
        bytes << QStringLiteral("%1").arg(reg >> 8, 2, 16, QLatin1Char('0')).toUpper();
        bytes << QStringLiteral("%1").arg(reg & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
    }
    return bytes.join(QLatin1Char(' '));
}

bool hexToRegisters(const QString &text, int maxRegisters, QVector<quint16> *values)
{
    // Limits a token to two digits, so each value fits its byte, and keeps out forms toUInt would
    // take, such as "0x1".
    static const QRegularExpression byteRx(QStringLiteral("^[0-9A-Fa-f]{1,2}$"));
    const QStringList tokens = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (tokens.isEmpty() || tokens.size() % 2 != 0 || tokens.size() / 2 > maxRegisters)
        return false;

    // Gathered locally because a bad token can follow good ones.
    QVector<quint16> regs;
    regs.reserve(tokens.size() / 2);
    for (int i = 0; i < tokens.size(); i += 2) {
        if (!byteRx.match(tokens.at(i)).hasMatch() || !byteRx.match(tokens.at(i + 1)).hasMatch())
            return false;
        const quint16 high = quint16(tokens.at(i).toUInt(nullptr, 16));
        const quint16 low = quint16(tokens.at(i + 1).toUInt(nullptr, 16));
        regs.append(quint16(high << 8 | low));
    }
    if (values)
        *values = regs;
    return true;
}
