#pragma once
// The journal's id: a random UUID made once with the journal and kept in
// its one-row table journal_info, so that readings published from two
// journals (two machines, or a journal started afresh) never pass for one.

#include <sqlite3.h>

#include <string>

#include "base/status.h"

namespace ql::journal {

// A random (version 4) UUID in its text form: 8-4-4-4-12 lower-case hex.
std::string NewJournalId();

// Gives the journal on `db` a new id; inside the caller's transaction that
// makes the table.
Status StoreNewJournalId(sqlite3* db);

// The layout that brought ids; an older journal read without migrating it
// has none.
inline constexpr int kFirstLayoutWithId = 4;

// The id of a journal of layout kFirstLayoutWithId or later; NotFound when
// its row is gone.
StatusOr<std::string> ReadJournalId(sqlite3* db);

}  // namespace ql::journal
