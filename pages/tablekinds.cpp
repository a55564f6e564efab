/*
 * Describes four entry tables as data: where each table's entries lie in the registers, which text
 * marks a row as in use, and which functions decode, free and compare rows. Each function builds a
 * Kind and returns it by value. Table::attach() keeps a copy and works through its pointers.
 */
#include "tablekinds.h"

#include "obiscodec.h"
#include "rulecodec.h"
#include "sensorcodec.h"

namespace EntryTable {

namespace {

// A sensor's free row keeps its number, its last value and its spare.
void freeSensor(SensorRow *row)
{
    // Table::inUse() looks only at this text, so clearing it is what makes the row free.
    row->name.clear();
    row->deleted = 0;
    row->slaveId = 0;
    row->functionCode = 0;
    row->address = 0;
    row->length = 0;
}

// The other free rows are as new but for their own number.
template <class Row, class Number, Number Row::*number>
void freeKeepingNumber(Row *row)
{
    // Saved before the assignment below wipes it; takeTarget() finds the entry through the number
    // in the row's cell.
    const Number kept = row->*number;
    *row = Row();
    row->*number = kept;
}

} // namespace

Kind<SensorRow> sensorKind()
{
    const int blockEntries = 10;
    Kind<SensorRow> kind;
    // The division drops a remainder, so the entry count must be a multiple of blockEntries: 20
    // entries in tens give 2 blocks.
    kind.layout = {SensorCodec::kFirstRegister, SensorCodec::kEntryRegisters, blockEntries,
                   SensorCodec::kEntryCount / blockEntries};
    kind.indexColumn = 5;
    kind.text = &SensorRow::name;
    kind.decode = SensorCodec::decodeEntry;
    kind.empty = freeSensor;
    kind.same = SensorCodec::sameEntry;
    kind.changedMessage = SensorCodec::entryChangedMessage();
    kind.readFirstMessage = QStringLiteral("Please Update Sensor Configure Firstly");
    return kind;
}

Kind<RuleChainRow> ruleChainKind()
{
    Kind<RuleChainRow> kind;
    kind.layout = {RuleCodec::kRuleFirstRegister, RuleCodec::kEntryRegisters, RuleCodec::kBlockEntries,
                   RuleCodec::kBlockCount};
    kind.indexColumn = 6;
    kind.text = &RuleChainRow::tag;
    kind.decode = RuleCodec::decodeRule;
    kind.empty = freeKeepingNumber<RuleChainRow, quint16, &RuleChainRow::index>;
    kind.same = RuleCodec::sameRule;
    kind.changedMessage = QStringLiteral("The rule entry has changed, please check it and try again.");
    kind.readFirstMessage = QStringLiteral("Please check the rule chain table first.");
    // Edit also opens on a row shown without a tag.
    kind.readHidesFree = false;
    return kind;
}

Kind<MonitorRow> monitorKind()
{
    // same stays null in this kind and mayChange() calls it unchecked, so that method must not be
    // used on this table.
    Kind<MonitorRow> kind;
    kind.layout = {RuleCodec::kMonitorFirstRegister, RuleCodec::kEntryRegisters, RuleCodec::kBlockEntries,
                   RuleCodec::kBlockCount};
    kind.text = &MonitorRow::tag;
    kind.decode = RuleCodec::decodeMonitor;
    kind.empty = freeKeepingNumber<MonitorRow, quint16, &MonitorRow::index>;
    kind.readHidesFree = false;
    return kind;
}

Kind<ObisRow> obisKind()
{
    const int blockEntries = 2;
    Kind<ObisRow> kind;
    // 20 entries in twos give 10 blocks; entry 7 lies in block 3, which is bit 3 of blocksRead.
    kind.layout = {ObisCodec::kFirstRegister, ObisCodec::kEntryRegisters, blockEntries,
                   ObisCodec::kEntryCount / blockEntries};
    kind.indexColumn = 0;
    kind.text = &ObisRow::code;
    kind.decode = ObisCodec::decodeEntry;
    kind.empty = freeKeepingNumber<ObisRow, int, &ObisRow::id>;
    // Only the code counts: rows that differ in another field still pass as the same entry.
    kind.same = [](const ObisRow &a, const ObisRow &b) { return a.code == b.code; };
    kind.changedMessage = QStringLiteral("The OBIS entry has changed, please check it and try again.");
    kind.readFirstMessage = QStringLiteral("Please reload the OBIS list first.");
    return kind;
}

} // namespace EntryTable
