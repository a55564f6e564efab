#pragma once

#include "pages/tables/entrytable.h"

#include "pages/rtu/rulechainmodel.h"
#include "pages/rtu/rulemonitormodel.h"
#include "pages/rtu/sensormodel.h"

// What the RTU pages' entry tables are made of.
namespace EntryTable {

// Sensor entries 0-19 in two blocks of ten; rows numbered in column 5. A
// free row keeps its number, its last value and its spare.
Kind<SensorRow> sensorKind();
// The rule chain's 40 entries in four blocks of ten; rows numbered in
// column 6. A read hides no row.
Kind<RuleChainRow> ruleChainKind();
// The chain monitor, read and shown as the rule chain is. It has no commands
// on its rows: it only reads and clears.
Kind<MonitorRow> monitorKind();

} // namespace EntryTable
