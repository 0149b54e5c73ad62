#pragma once
// A part's base unit and factor as a query of its row gives them. Layout 2
// stores them; layout 1 did not, and its queries select NULL in their place:
// there they follow from the part's unit, as the migration to layout 2 finds
// them.

#include <sqlite3.h>

#include "decode/base_unit.h"

namespace ql::journal {

// The base unit (Latin-1) and factor of the part in the current row of `s`:
// columns `base` and `base + 1` where they are not NULL, else the base unit
// of column `unit`, the part's stored unit.
BaseUnit PartBaseUnit(sqlite3_stmt* s, int unit, int base);

}  // namespace ql::journal
