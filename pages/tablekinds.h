#pragma once

#include "entrytable.h"

#include "dlmsmodel.h"
#include "rulechainmodel.h"
#include "rulemonitormodel.h"
#include "sensormodel.h"

// What the pages' entry tables are made of. A free row keeps its number
// (and a sensor its last value and spare).
namespace EntryTable {

// Sensor entries 0-19 in two blocks of ten; rows numbered in column 5.
Kind<SensorRow> sensorKind();
// The rule chain's 40 entries in four blocks of ten; rows numbered in
// column 6. A read hides no row.
Kind<RuleChainRow> ruleChainKind();
// The chain monitor, read and shown as the rule chain is. It has no commands
// on its rows: it only reads and clears.
Kind<MonitorRow> monitorKind();
// The 20 OBIS entries in ten blocks of two; rows numbered in column 0.
Kind<ObisRow> obisKind();

} // namespace EntryTable
