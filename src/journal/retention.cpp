/*
 * Removes old runs from the journal under two limits read from the profile's Journal section: an
 * age in days and a size in megabytes. Candidates are every run but the newest one, leaving out
 * any run whose writer still holds its lock, oldest first. ApplyRetention first removes those last
 * active before the age cutoff. It then removes the rest in order, measuring the used pages after
 * each removal, until they fit the size limit.
 */
#include "journal/retention.h"

#include <vector>

#include "journal/run_actions.h"

namespace ql::journal {

namespace {

constexpr const char kSection[] = "Journal";
constexpr std::int64_t kUsPerDay = 86'400'000'000;
constexpr std::int64_t kBytesPerMb = std::int64_t{1024} * 1024;

struct Candidate {
  std::int64_t id = 0;
  std::int64_t last_us = 0;
};

// Runs that may go, oldest first: not the newest, not one still recorded.
bool Candidates(Db& db, std::vector<Candidate>& out) {
  // A run's last activity is its end time, or, while it has none, the later of its last heartbeat
  // and its start.
  Statement q(db.Handle(),
              "SELECT id, coalesce(end_us, max(heartbeat_us, start_us))"
              " FROM runs WHERE id < (SELECT max(id) FROM runs) ORDER BY id");
  if (!q.Ok()) return false;
  sqlite3_stmt* s = q.Get();
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    const std::int64_t id = sqlite3_column_int64(s, 0);
    // Its writer still has it.
    if (db.Lock().IsOwned(id)) continue;
    out.push_back({id, sqlite3_column_int64(s, 1)});
  }
  return rc == SQLITE_DONE;
}

// Bytes in pages that hold data; freed pages are reused, so they do not count.
std::int64_t UsedBytes(Db& db) {
  Statement q(db.Handle(),
              "SELECT (SELECT page_count FROM pragma_page_count())"
              " - (SELECT freelist_count FROM pragma_freelist_count()),"
              " (SELECT page_size FROM pragma_page_size())");
  if (!q.Ok() || sqlite3_step(q.Get()) != SQLITE_ROW) return -1;
  // Used bytes = (pages - free pages) * page size, e.g. (1000 - 200) * 4096 = 3,276,800.
  return sqlite3_column_int64(q.Get(), 0) * sqlite3_column_int64(q.Get(), 1);
}

}  // namespace

JournalSettings ReadJournalSettings(ProfileStore& store) {
  JournalSettings settings;
  settings.enabled = store.GetInt(kSection, "Enabled", 1) != 0;
  // A negative KeepDays keeps the default; 0 is accepted and turns the age rule off in
  // ApplyRetention.
  const int days = store.GetInt(kSection, "KeepDays", settings.keep_days);
  if (days >= 0) settings.keep_days = days;
  const int mb = store.GetInt(kSection, "MaxMB", settings.max_mb);
  // MaxMB must be positive; 0 or less keeps the default.
  if (mb > 0) settings.max_mb = mb;
  return settings;
}

StatusOr<int> ApplyRetention(Db& db, const JournalSettings& settings, std::int64_t now_us) {
  std::vector<Candidate> candidates;
  if (!Candidates(db, candidates)) return db.Failure("cannot read the journal's runs");
  int removed = 0;
  // On the writer's thread: a run that cannot go now goes next time.
  const auto remove = [&](std::int64_t id) {
    Status gone = DeleteRun(db, id, std::chrono::milliseconds(0));
    if (!gone.ok()) return Status::IoError("cannot remove an old run: " + gone.reason());
    ++removed;
    return gone;
  };
  std::vector<Candidate> kept;
  // With keep_days 30 the cutoff lies 2,592,000,000,000 µs before now_us; only runs last active
  // strictly before it go.
  const std::int64_t cutoff = now_us - std::int64_t{settings.keep_days} * kUsPerDay;
  for (const Candidate& run : candidates) {
    if (settings.keep_days > 0 && run.last_us < cutoff) {
      if (Status gone = remove(run.id); !gone.ok()) return gone;
    } else {
      kept.push_back(run);
    }
  }
  const std::int64_t limit = std::int64_t{settings.max_mb} * kBytesPerMb;
  // Measured again after each removal, so runs go oldest first only until the used bytes are at or
  // below the limit; the first failed removal or measurement ends the pass with an error.
  for (const Candidate& run : kept) {
    const std::int64_t used = UsedBytes(db);
    if (used < 0) return db.Failure("cannot measure the journal");
    if (used <= limit) break;
    if (Status gone = remove(run.id); !gone.ok()) return gone;
  }
  return removed;
}

}  // namespace ql::journal
