#include "rulecodec.h"

#include "regcodec.h"

#include "../entrytable.h"

namespace {

quint16 valueAt(const QVector<quint16> &values, int index)
{
    return (index >= 0 && index < values.size()) ? values.at(index) : 0;
}

QString tagAt(const QVector<quint16> &values, int offset)
{
    return registersToText(values.mid(offset, RuleCodec::kTagRegisters));
}

void freeRule(RuleChainRow *row)
{
    row->tag.clear();
    row->inDevId = 0;
    row->inChannel = 0;
    row->type = 0;
    row->outDevId = 0;
    row->outChannel = 0;
}

void freeMonitor(MonitorRow *row)
{
    row->tag.clear();
    row->timeText.clear();
    row->value = 0;
    row->type = 0;
    row->result = 0;
}

} // namespace

namespace RuleCodec {

QVector<quint16> encodeRule(const RuleChainRow &row)
{
    QVector<quint16> regs = textToRegisters(row.tag.left(kMaxTagLength), kTagRegisters);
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

QString tagControlMessage()
{
    return QStringLiteral("Please set Rule-Name without control characters.");
}

QString tagProblem(const QString &tag, const QString &emptyMessage)
{
    if (tag.size() > kMaxTagLength)
        return tagTooLongMessage();
    if (tag.isEmpty())
        return emptyMessage;
    // A character without a Latin-1 code would be stored as a zero byte,
    // which ends the tag (or, first, makes the entry read back as free).
    switch (textFault(tag)) {
    case TextFault::NotLatin1:
        return tagNotLatin1Message();
    case TextFault::ControlCharacter:
        return tagControlMessage();
    case TextFault::None:
        break;
    }
    return QString();
}

EntryTable::Kind<RuleChainRow> chainKind()
{
    EntryTable::Kind<RuleChainRow> kind;
    kind.layout = {kRuleFirstRegister, kEntryRegisters, kBlockEntries, kBlockCount};
    kind.indexColumn = 6;
    kind.text = &RuleChainRow::tag;
    kind.decode = decodeRule;
    kind.empty = freeRule;
    kind.same = sameRule;
    kind.changedMessage = QStringLiteral("The rule entry has changed, please check it and try again.");
    kind.readFirstMessage = QStringLiteral("Please check the rule chain table first.");
    return kind;
}

EntryTable::Kind<MonitorRow> monitorKind()
{
    EntryTable::Kind<MonitorRow> kind;
    kind.layout = {kMonitorFirstRegister, kEntryRegisters, kBlockEntries, kBlockCount};
    kind.text = &MonitorRow::tag;
    kind.decode = decodeMonitor;
    kind.empty = freeMonitor;
    return kind;
}

} // namespace RuleCodec
