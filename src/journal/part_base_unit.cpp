/*
 * Prefers the base unit and factor stored in the row; where the base column is NULL, derives both
 * from the unit.
 */
#include "journal/part_base_unit.h"

#include <string>

#include "journal/journal_db.h"

namespace ql::journal {

BaseUnit PartBaseUnit(sqlite3_stmt* s, int unit, int base) {
  if (sqlite3_column_type(s, base) != SQLITE_NULL) {
    return BaseUnit{Latin1ColumnText(s, base), sqlite3_column_double(s, base + 1)};
  }
  return BaseUnitOf(Latin1ColumnText(s, unit));
}

}  // namespace ql::journal
