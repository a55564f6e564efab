/*
 * Describes the entry tables of the RTU pages as data: where their entries lie in the registers,
 * how one is decoded, compared and emptied, and which messages go with it. The table setups attach
 * each description to a model and view, so a change in register layout or row handling is made
 * here.
 */
#include "pages/rtu/rtutablekinds.h"

#include "pages/rtu/rulecodec.h"
#include "pages/rtu/sensorcodec.h"

namespace EntryTable {

namespace {

// A sensor's free row keeps its number, its last value and its spare.
void freeSensor(SensorRow *row)
{
    // Fields are cleared one by one because assigning a fresh row would also wipe the number, last
    // value and spare.
    row->name.clear();
    row->deleted = 0;
    row->slaveId = 0;
    row->functionCode = 0;
    row->address = 0;
    row->length = 0;
}

} // namespace

Kind<SensorRow> sensorKind()
{
    const int blockEntries = 10;
    Kind<SensorRow> kind;
    // First register, registers per entry, entries per block, number of blocks. The block count is
    // a whole division, so the entry count has to stay a multiple of ten.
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
    Kind<MonitorRow> kind;
    kind.layout = {RuleCodec::kMonitorFirstRegister, RuleCodec::kEntryRegisters, RuleCodec::kBlockEntries,
                   RuleCodec::kBlockCount};
    // No index column, comparison or messages are set, as no command changes a monitor row.
    kind.text = &MonitorRow::tag;
    kind.decode = RuleCodec::decodeMonitor;
    kind.empty = freeKeepingNumber<MonitorRow, quint16, &MonitorRow::index>;
    kind.readHidesFree = false;
    return kind;
}

} // namespace EntryTable
