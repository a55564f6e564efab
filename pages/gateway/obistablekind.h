#pragma once

#include "pages/tables/entrytable.h"

#include "pages/gateway/dlmsmodel.h"

namespace EntryTable {

// The 20 OBIS entries in ten blocks of two; rows numbered in column 0. A
// free row keeps its number.
Kind<ObisRow> obisKind();

} // namespace EntryTable
