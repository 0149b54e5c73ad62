#pragma once
// Brings a journal of an older layout up to this program's (kSchemaVersion),
// one layout at a time, each step in a transaction of its own.

#include <sqlite3.h>

#include "base/status.h"

namespace ql::journal {

// `db` is open for writing, outside a transaction. For each layout v from
// PRAGMA user_version up to kSchemaVersion, runs the step from v to v + 1 and
// sets user_version to v + 1 in one transaction; a step that fails is rolled
// back, leaving the file at v, and its failure is returned in SQLite's words.
// Foreign keys are off during the steps and as they were afterwards. A new
// file (version 0) and a current one need nothing; a newer one is Invalid and
// left untouched.
Status MigrateJournal(sqlite3* db);

}  // namespace ql::journal
