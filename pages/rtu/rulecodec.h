#pragma once

#include <QString>
#include <QVector>
#include <QtGlobal>

#include "pages/rtu/rulechainmodel.h"
#include "pages/rtu/rulemonitormodel.h"

// Entries of the device's rule chain (9 registers at 2402 + 9k) and of its
// chain monitor (9 registers at 2000 + 9k); both tables hold 40 entries and
// are read in four blocks of ten.
namespace RuleCodec {

const int kEntryRegisters = 9;
const int kEntryCount = 40;
const int kBlockEntries = 10;
const int kBlockCount = kEntryCount / kBlockEntries;
const int kTagRegisters = 4;
const int kMaxTagLength = 8;

const int kLoopTimeRegister = 2400;
const int kRuleFirstRegister = 2402;
const int kMonitorFirstRegister = 2000;

inline int ruleAddress(int entry) { return kRuleFirstRegister + kEntryRegisters * entry; }

// Tag in 4 registers, zero padded; IN Dev_ID, IN_CH, OUT Dev_ID, OUT_CH,
// then the type in the last register.
QVector<quint16> encodeRule(const RuleChainRow &row);

// Same rule: every field but index.
bool sameRule(const RuleChainRow &a, const RuleChainRow &b);

// Decodes the rule entry at values[offset] into every field but index. A
// register beyond the end of values counts as 0.
void decodeRule(const QVector<quint16> &values, int offset, RuleChainRow *row);

// Decodes the monitor entry at values[offset]: tag, value, type, result and
// the time stamp (registers 7 and 8, high word first) as local time text.
void decodeMonitor(const QVector<quint16> &values, int offset, MonitorRow *row);

// Whether a rule's tag can be stored: the message to show, or an empty
// text. emptyMessage is what an empty tag shows.
QString tagProblem(const QString &tag, const QString &emptyMessage);

// Messages of the tag rules.
QString tagTooLongMessage();
QString tagNotLatin1Message();
QString tagControlMessage();
// An edit dialog opened before the device connection changed.
QString sessionChangedMessage();

} // namespace RuleCodec
