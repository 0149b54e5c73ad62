#include "journal/part_base_unit.h"

#include <string>

#include "base/latin1.h"

namespace ql::journal {

namespace {

// Column `i`, stored as UTF-8, as the core keeps texts: Latin-1.
std::string Latin1Text(sqlite3_stmt* s, int i) {
  std::string text;
  if (const unsigned char* utf8 = sqlite3_column_text(s, i)) {
    AppendUtf8AsLatin1(text, reinterpret_cast<const char*>(utf8));
  }
  return text;
}

}  // namespace

BaseUnit PartBaseUnit(sqlite3_stmt* s, int unit, int base) {
  if (sqlite3_column_type(s, base) != SQLITE_NULL) {
    return BaseUnit{Latin1Text(s, base), sqlite3_column_double(s, base + 1)};
  }
  return BaseUnitOf(Latin1Text(s, unit));
}

}  // namespace ql::journal
