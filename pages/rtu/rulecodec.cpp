/*
 * Converts rule and monitor entries between rows and runs of nine registers, and checks a tag
 * before it is stored. The decoders fetch registers through valueAt and tagAt, so a short reply
 * yields zeros instead of an access out of range. Call tagProblem before encodeRule, because
 * encodeRule cuts a long tag without telling the operator.
 */
#include "pages/rtu/rulecodec.h"

#include "app/registers/regcodec.h"

namespace {

quint16 valueAt(const QVector<quint16> &values, int index)
{
    return (index >= 0 && index < values.size()) ? values.at(index) : 0;
}

QString tagAt(const QVector<quint16> &values, int offset)
{
    // mid returns only the registers that exist, so a tag at the end of a short reply is decoded
    // from fewer than four.
    return registersToText(values.mid(offset, RuleCodec::kTagRegisters));
}

} // namespace

namespace RuleCodec {

QVector<quint16> encodeRule(const RuleChainRow &row)
{
    QVector<quint16> regs = textToRegisters(row.tag.left(kMaxTagLength), kTagRegisters);
    // These five follow the four tag registers, which makes nine. The order must match offsets 4
    // to 8 in decodeRule; type goes last, although the table shows it before the OUT fields.
    regs << row.inDevId << row.inChannel << row.outDevId << row.outChannel << quint16(row.type);
    return regs;
}

bool sameRule(const RuleChainRow &a, const RuleChainRow &b)
{
    return a.tag == b.tag && a.inDevId == b.inDevId && a.inChannel == b.inChannel
           && a.type == b.type && a.outDevId == b.outDevId && a.outChannel == b.outChannel;
}

void decodeRule(const QVector<quint16> &values, int offset, RuleChainRow *row)
{
    row->tag = offset < values.size() ? tagAt(values, offset) : QString();
    row->inDevId = valueAt(values, offset + 4);
    row->inChannel = valueAt(values, offset + 5);
    row->outDevId = valueAt(values, offset + 6);
    row->outChannel = valueAt(values, offset + 7);
    row->type = qint16(valueAt(values, offset + 8));
}

void decodeMonitor(const QVector<quint16> &values, int offset, MonitorRow *row)
{
    row->tag = offset < values.size() ? tagAt(values, offset) : QString();
    row->value = valueAt(values, offset + 4);
    row->type = qint16(valueAt(values, offset + 5));
    row->result = qint16(valueAt(values, offset + 6));
    // With 1 in register 7 and 2 in register 8 the seconds are 1 * 65536 + 2 = 65538.
    row->timeText = formatTimestamp(
        registersToUInt32(valueAt(values, offset + 7), valueAt(values, offset + 8)));
}

QString tagTooLongMessage()
{
    return QStringLiteral("Please set Rule-Name with maximum 8 words.");
}

QString tagNotLatin1Message()
{
    return QStringLiteral("Please set Rule-Name with Latin-1 characters only.");
}

QString sessionChangedMessage()
{
    return QStringLiteral("The device connection has changed since the rule entry was opened, "
                          "please check it and try again.");
}

QString tagControlMessage()
{
    return QStringLiteral("Please set Rule-Name without control characters.");
}

QString tagProblem(const QString &tag, const QString &emptyMessage)
{
    // Eight characters fill the four tag registers, two to a register; a ninth would be cut off by
    // encodeRule.
    if (tag.size() > kMaxTagLength)
        return tagTooLongMessage();
    // The caller's text is returned as it is, so it must not be empty, or an empty tag would count
    // as valid.
    if (tag.isEmpty())
        return emptyMessage;
    // A character without a Latin-1 code would be stored as a zero byte,
    // which ends the tag (or, first, makes the entry read back as free).
    return textFaultMessage(textFault(tag), tagNotLatin1Message(), tagControlMessage());
}

} // namespace RuleCodec
