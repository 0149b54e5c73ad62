#include "journal/writer_thread.h"

#include <thread>
#include <type_traits>
#include <utility>
#include <variant>

#include "journal/journal_id.h"
#include "journal/last_alarms.h"
#include "journal/retention.h"
#include "journal/run_actions.h"

namespace ql::journal {

namespace {

// How often the writer wakes when nothing comes, and how often it tries
// again what it could not commit.
constexpr std::chrono::milliseconds kIdle{250};
constexpr std::chrono::milliseconds kMergeRetry{200};
constexpr std::chrono::milliseconds kOpenRetry{2000};
constexpr std::chrono::milliseconds kOrphanRetry{5000};
// The WAL reaches the disk at least this often; a power cut loses at most
// this much.
constexpr std::chrono::milliseconds kCheckpointPeriod{500};
// How often a run's row says when it was written last.
constexpr std::chrono::seconds kHeartbeatPeriod{1};
// Items a merge commits in one transaction: the lock is held for
// milliseconds, never long enough to keep another writer waiting.
constexpr std::size_t kMergeChunk = 2000;
// Items of the queue committed in one transaction: a tick brings one or
// two; after a pause of the writer, slices keep a full disk from taking all.
constexpr std::size_t kCommitSlice = 64;
// Items queued at most; a feed keeps what does not fit and queues it later.
constexpr std::size_t kQueueCapacity = 1 << 20;
// Samples an older run's summaries are built from between two turns of the
// queue: what comes meanwhile waits for one slice, a few milliseconds.
constexpr std::int64_t kSummarySlice = 8192;
// How long a run whose summaries could not be begun (its spill waits, the
// journal is held) waits for the next try.
constexpr std::chrono::milliseconds kSummaryRetry{1000};

// A damaged page past the first shows only to a full read; done on a
// connection of its own, on the checker's thread, so that nothing waits for
// it. The connection is closed when this returns: moving the journal aside
// needs it alone.
bool FindsDamage(const std::string& path) {
  Db reader;
  if (!reader.OpenReadOnly(path).ok()) return false;
  Statement check(reader.Handle(), "PRAGMA quick_check(1)");
  if (!check.Ok()) return IsCorruption(sqlite3_extended_errcode(reader.Handle()));
  const int rc = sqlite3_step(check.Get());
  if (rc != SQLITE_ROW) return IsCorruption(sqlite3_extended_errcode(reader.Handle()));
  const unsigned char* answer = sqlite3_column_text(check.Get(), 0);
  return answer == nullptr || std::string_view(reinterpret_cast<const char*>(answer)) != "ok";
}

std::int64_t SamplesIn(const std::vector<Item>& items) {
  std::int64_t count = 0;
  for (const Item& item : items) count += std::holds_alternative<SampleItem>(item) ? 1 : 0;
  return count;
}

}  // namespace

WriterThread::WriterThread(JournalWriter& front, const JournalWriter::Options& options)
    : front_(front),
      options_(options),
      queue_(kQueueCapacity, kIdle,
             [this](std::vector<Work>& batch, bool last) { Job(batch, last); }),
      checker_(1, std::chrono::hours(1), [this](std::vector<int>& batch, bool) {
        if (batch.empty()) return;
        const FileId checked = FileIdOf(options_.path);
        if (!FindsDamage(options_.path)) return;
        {
          std::lock_guard lock(damage_mutex_);
          damaged_file_ = checked;
        }
        queue_.Nudge();
      }) {}

WriterThread::~WriterThread() {
  checker_.Stop();
  queue_.Stop();
}

void WriterThread::Start() {
  queue_.Start();
  checker_.Start();
}

void WriterThread::Push(Work&& work) {
  // The queue holds a million items: it is full only when the writer has
  // made no progress for days. Then the newest items wait here.
  overflow_.push_back(std::move(work));
  while (!overflow_.empty() && queue_.Push(std::move(overflow_.front()))) overflow_.pop_front();
}

WriterOutcome WriterThread::Finish(std::chrono::milliseconds wait) {
  end_wait_ = wait;
  while (!overflow_.empty() && queue_.Push(std::move(overflow_.front()))) overflow_.pop_front();
  checker_.Stop();
  queue_.Stop();
  return outcome_;
}

void WriterThread::SaveCursor(const std::string& broker, Cursor cursor) {
  {
    std::lock_guard lock(cursors_mutex_);
    cursors_[broker] = std::move(cursor);
  }
  queue_.Nudge();
}

void WriterThread::WriteCursors() {
  std::map<std::string, Cursor> waiting;
  {
    std::lock_guard lock(cursors_mutex_);
    waiting.swap(cursors_);
  }
  if (waiting.empty()) return;
  const StatusOr<std::string> journal_id = ReadJournalId(db_.Handle());
  Statement upsert(db_.Handle(),
                   "INSERT INTO publish_cursors(broker, sample_id, updated_us) VALUES(?, ?, ?)"
                   " ON CONFLICT(broker) DO UPDATE SET sample_id = excluded.sample_id,"
                   " updated_us = excluded.updated_us");
  const std::int64_t now_us = SystemWallClock().Now().utc_us;
  for (auto it = waiting.begin(); it != waiting.end();) {
    if (journal_id.ok() && it->second.journal_id != *journal_id) {
      it = waiting.erase(it);
      continue;
    }
    bool written = false;
    if (journal_id.ok() && upsert.Ok()) {
      sqlite3_reset(upsert.Get());
      BindText(upsert.Get(), 1, it->first);
      sqlite3_bind_int64(upsert.Get(), 2, it->second.sample_id);
      sqlite3_bind_int64(upsert.Get(), 3, now_us);
      written = sqlite3_step(upsert.Get()) == SQLITE_DONE;
    }
    it = written ? waiting.erase(it) : std::next(it);
  }
  if (waiting.empty()) return;
  // Held by another program for now: tried again next round, unless a
  // newer cursor came meanwhile.
  std::lock_guard lock(cursors_mutex_);
  for (auto& [broker, cursor] : waiting) cursors_.try_emplace(broker, std::move(cursor));
}

void WriterThread::Take(Work& work) {
  if (auto* run_item = std::get_if<RunItem>(&work.item)) {
    auto run = std::make_unique<Run>(db_);
    run->item = *run_item;
    run->summaries.emplace(run_item->start.utc_us);
    run->counters = std::move(work.counters);
    feed_runs_[work.feed] = run_item->uid;
    runs_[run_item->uid] = std::move(run);
  }
  const auto uid = feed_runs_.find(work.feed);
  if (uid == feed_runs_.end()) return;  // a feed's items before its run: none are made
  Run& run = *runs_.at(uid->second);
  if (const auto* part = std::get_if<PartItem>(&work.item)) run.parts.push_back(*part);
  if (const auto* event = std::get_if<EventItem>(&work.item))
    run.stopped = run.stopped || event->event.kind == RunEventKind::kStop;
  std::vector<Item> closed;
  if (run.summaries) run.summaries->Take(work.item, closed);
  run.unsaved.push_back(std::move(work.item));
  // Behind the sample that closed them: committed with it or just after.
  for (Item& row : closed) run.unsaved.push_back(std::move(row));
}

void WriterThread::Job(std::vector<Work>& batch, bool last) {
  for (Work& work : batch) Take(work);
  const Clock::time_point now = Clock::now();
  if (!open_ && now >= next_open_) OpenJournal();
  if (DamageFound()) HandleDamage();
  const bool merge_due = now >= next_merge_;
  if (merge_due) next_merge_ = now + kMergeRetry;
  for (auto& [uid, run] : runs_) Save(*run, merge_due);
  // Found damaged on the way: the next round goes to a new journal.
  if (DamageFound()) HandleDamage();
  if (open_ && orphans_pending_ && now >= next_orphans_) MergeOrphans();
  if (open_ && !last && !unsummarised_.empty() && !Pending() && now >= next_summary_)
    SummariseOldRuns();
  if (open_) WriteCursors();
  if (now >= next_checkpoint_) Checkpoint();
  // A run whose stop is stored, with nothing left, is no longer live: it
  // may be deleted. Its feed's last run stays known for what may still
  // come (a save after the stop), and is owned again while that is written.
  for (auto it = runs_.begin(); it != runs_.end();) {
    Run& run = *it->second;
    if (!run.stopped || !run.unsaved.empty() || run.spill_pending) {
      ++it;
      continue;
    }
    db_.Lock().Disown(run.owned_id);
    run.owned_id = 0;
    const bool current = std::any_of(feed_runs_.begin(), feed_runs_.end(),
                                     [&](const auto& feed) { return feed.second == it->first; });
    it = current ? std::next(it) : runs_.erase(it);
  }
  front_.held_back_ = Pending();
  if (last) EndWait(Clock::now() + end_wait_);
}

void WriterThread::OpenJournal() {
  const Status opened = db_.Open(options_.path);
  if (!opened.ok()) {
    next_open_ = Clock::now() + kOpenRetry;
    AfterFailure(opened);
    return;
  }
  open_ = true;
  if (known_damaged_ && *known_damaged_ == db_.Identity()) {
    HandleDamage();
    if (!open_) return;
  }
  known_damaged_.reset();
  if (!db_.MovedAside().empty())
    front_.Tell("journal " + options_.path + " was damaged; moved aside to " + db_.MovedAside() +
                " and a new journal started");
  for (auto& [uid, run] : runs_) run->store.Forget();
  const StatusOr<int> pruned =
      ApplyRetention(db_, options_.settings, SystemWallClock().Now().utc_us);
  if (!pruned.ok()) front_.Tell("journal " + options_.path + ": " + pruned.status().reason());
  if (options_.take_unfinished) {
    std::vector<UnfinishedRun> left;
    if (TakeUnfinishedRuns(db_, left).ok() && !left.empty()) front_.TellUnfinished(std::move(left));
  }
  if (options_.read_last_alarms && !last_alarms_read_) {
    StatusOr<RunAlarmEvents> alarms = LastRunAlarmEvents(db_);
    if (alarms.ok()) {
      last_alarms_read_ = true;
      front_.TellLastAlarms(std::move(*alarms));
    }
  }
  if (options_.build_summaries) {
    const StatusOr<std::vector<std::int64_t>> lacking = RunsLackingSummaries(db_);
    if (lacking.ok()) {
      unsummarised_.assign(lacking->begin(), lacking->end());
      summarising_begun_ = false;
    } else {
      front_.Tell("journal " + options_.path + ": " + lacking.status().reason());
    }
  }
  checker_.Push(1);
}

void WriterThread::SummariseOldRuns() {
  const std::int64_t run = unsummarised_.front();
  const auto drop = [&](const Status& failure) {
    front_.Tell("journal " + options_.path + ": cannot build the summaries of run " +
                std::to_string(run) + ": " + failure.reason());
    unsummarised_.pop_front();
    summarising_begun_ = false;
  };
  if (!summarising_begun_) {
    const Status begun = summarising_.Begin(db_, run);
    if (begun.code() == Status::Code::kBusy && !db_.Lock().IsOwned(run)) {
      // Its spill is merged first, or another program holds the journal.
      next_summary_ = Clock::now() + kSummaryRetry;
      return;
    }
    if (begun.code() == Status::Code::kBusy || begun.code() == Status::Code::kNotFound) {
      // Recorded again by someone, or deleted: nothing of ours to do.
      unsummarised_.pop_front();
    } else if (!begun.ok()) {
      drop(begun);
    } else {
      summarising_begun_ = true;
      summary_news_.run_id = run;
      summary_news_.done = 0;
      summary_news_.total = summarising_.Total();
    }
  } else {
    const StatusOr<bool> stepped = summarising_.Step(db_, kSummarySlice);
    if (!stepped.ok() && stepped.status().code() == Status::Code::kBusy) {
      next_summary_ = Clock::now() + kMergeRetry;
      return;
    }
    if (!stepped.ok()) {
      drop(stepped.status());
    } else {
      summary_news_.run_id = run;
      summary_news_.done = summarising_.Done();
      summary_news_.total = summarising_.Total();
      if (*stepped) {
        ++summary_news_.runs;
        unsummarised_.pop_front();
        summarising_begun_ = false;
      }
      committed_since_checkpoint_ = true;
    }
  }
  summary_news_.finished = unsummarised_.empty();
  if (summary_news_.runs > 0 || summary_news_.total > 0) front_.TellSummaries(summary_news_);
  if (!unsummarised_.empty()) queue_.Nudge();
}

void WriterThread::AfterFailure(const Status& failure) {
  // Once while it lasts, whatever fails next on the way.
  if (front_.failing_.exchange(true)) return;
  front_.Tell("journal " + options_.path + ": " + failure.reason());
  // Kept with each run, to be stored once the journal takes it.
  const WallTime now = SystemWallClock().Now();
  for (auto& [uid, run] : runs_) {
    if (!run->counters || run->stopped) continue;
    run->unsaved.push_back(EventItem{run->counters->next_event++,
                                     RunEvent{RunEventKind::kJournalError, now, failure.reason()}});
  }
}

void WriterThread::AfterSuccess() {
  if (front_.failing_.exchange(false))
    front_.Tell("journal " + options_.path + ": written again");
}

Status WriterThread::Commit(Run& run, const std::vector<Item>& items) {
  if (Status begun = db_.Exec("BEGIN IMMEDIATE"); !begun.ok()) return begun;
  const auto roll_back = [&] {
    static_cast<void>(db_.Exec("ROLLBACK"));  // what failed before is what is told
    run.store.Forget();
  };
  const auto fail = [&](Status failure) {
    roll_back();
    return failure;
  };
  if (run.store.RunId() > 0) {
    const StatusOr<bool> present = run.store.RunPresent();
    if (!present.ok()) return fail(present.status());
    if (!*present && run.stopped && run.owned_id == 0) {
      // A finished run the user deleted: what still came for it (a save
      // after the stop) goes with it.
      roll_back();
      return Status::Ok();
    }
    if (!*present) {
      run.orphaned = true;
      db_.Lock().Disown(run.owned_id);
      run.owned_id = 0;
      return fail(Status::NotFound("run " + std::to_string(run.store.RunId()) +
                                   " was deleted from the journal while it was recorded; the rest "
                                   "of it goes to " + SpillPath(options_.path, run.item.uid)));
    }
  }
  if (Status stored = run.store.Apply(items); !stored.ok()) return fail(stored);
  if (Status beat = Heartbeat(run); !beat.ok()) return fail(beat);
  if (run.owned_id != run.store.RunId()) {
    // Taken before the run is seen by anyone: no reader finds it unowned.
    db_.Lock().Disown(run.owned_id);
    run.owned_id = db_.Lock().TryOwn(run.store.RunId()) ? run.store.RunId() : 0;
  }
  if (Status done = db_.Exec("COMMIT"); !done.ok()) return fail(done);
  if (run.counters) run.counters->run_id = run.store.RunId();
  committed_ += SamplesIn(items);
  committed_since_checkpoint_ = true;
  return Status::Ok();
}

Status WriterThread::Heartbeat(Run& run) {
  // When the run was last written: retention keeps a run by it.
  const Clock::time_point now = Clock::now();
  if (run.store.RunId() <= 0 || now < run.next_heartbeat) return Status::Ok();
  run.next_heartbeat = now + kHeartbeatPeriod;
  Statement beat(db_.Handle(), "UPDATE runs SET heartbeat_us=? WHERE id=?");
  if (!beat.Ok()) return db_.Failure("cannot write the run's heartbeat");
  sqlite3_bind_int64(beat.Get(), 1, SystemWallClock().Now().utc_us);
  sqlite3_bind_int64(beat.Get(), 2, run.store.RunId());
  if (sqlite3_step(beat.Get()) != SQLITE_DONE) return db_.Failure("cannot write the run's heartbeat");
  return Status::Ok();
}

bool WriterThread::MergeSpill(Run& run) {
  // A spill grows while the journal is held: read it only once the
  // journal is free (asking costs no disk access).
  if (!db_.Exec("BEGIN IMMEDIATE").ok()) return false;
  static_cast<void>(db_.Exec("COMMIT"));  // an empty transaction: nothing to lose
  SpillFile::Contents contents;
  if (Status read = run.spill.Read(contents); !read.ok()) {
    AfterFailure(read);
    return false;
  }
  std::vector<Item> chunk;
  for (std::size_t i = 0; i < contents.items.size(); i += kMergeChunk) {
    chunk.assign(contents.items.begin() + static_cast<std::ptrdiff_t>(i),
                 contents.items.begin() +
                     static_cast<std::ptrdiff_t>(std::min(contents.items.size(), i + kMergeChunk)));
    if (Status done = Commit(run, chunk); !done.ok()) {
      if (done.code() != Status::Code::kBusy) AfterFailure(done);
      return false;
    }
  }
  if (contents.damaged) {
    std::string aside;
    if (run.spill.MoveAside(aside).ok())
      front_.Tell("journal: the spill of run " + run.item.uid + " was damaged (" +
                  contents.problem + "); merged as far as it was sound and kept as " + aside);
  } else if (Status removed = run.spill.Remove(); !removed.ok()) {
    AfterFailure(removed);
  }
  run.spill_pending = false;
  run.spilled_samples = 0;
  return true;
}

bool WriterThread::Spill(Run& run) {
  if (!run.spill.IsOpen()) {
    const std::string path = SpillPath(options_.path, run.item.uid);
    if (Status created = SpillFile::Create(path, run.spill); !created.ok()) {
      AfterFailure(created);
      return false;
    }
    // A spill stands on its own: its run and parts come first.
    std::vector<Item> head{run.item};
    head.insert(head.end(), run.parts.begin(), run.parts.end());
    if (Status written = run.spill.Append(head); !written.ok()) {
      AfterFailure(written);
      return false;
    }
  }
  if (Status written = run.spill.Append(run.unsaved); !written.ok()) {
    AfterFailure(written);
    return false;
  }
  const std::int64_t samples = SamplesIn(run.unsaved);
  queue_.CountSpilled(run.unsaved.size());
  run.spilled_samples += samples;
  if (run.counters) run.counters->settled += samples;
  run.unsaved.clear();
  run.spill_pending = true;
  return true;
}

void WriterThread::Save(Run& run, bool merge_due) {
  if (run.unsaved.empty() && !run.spill_pending) return;
  const bool may_commit = open_ && !run.orphaned;
  if (may_commit && run.spill_pending && merge_due && !run.unsaved.empty()) {
    // What is new goes behind what waits in the spill, then all of it in.
    if (!Spill(run)) return;
  }
  if (may_commit && run.spill_pending && merge_due) {
    if (MergeSpill(run)) AfterSuccess();
    return;
  }
  if (run.unsaved.empty()) return;
  if (may_commit && !run.spill_pending) {
    // In slices, so that a disk filling up keeps what fitted. What is
    // committed leaves the queue once, at the end: erasing each slice from
    // the front would take time growing with the square of a long backlog.
    std::vector<Item> slice;
    std::size_t committed = 0;
    while (committed < run.unsaved.size()) {
      const auto begin = run.unsaved.begin() + static_cast<std::ptrdiff_t>(committed);
      const std::size_t count = std::min(run.unsaved.size() - committed, kCommitSlice);
      slice.assign(std::make_move_iterator(begin),
                   std::make_move_iterator(begin + static_cast<std::ptrdiff_t>(count)));
      const Status done = Commit(run, slice);
      if (!done.ok()) {
        // Back in their places, as they were.
        for (std::size_t i = 0; i < count; ++i) run.unsaved[committed + i] = std::move(slice[i]);
        if (done.code() != Status::Code::kBusy) AfterFailure(done);
        break;
      }
      if (run.counters) run.counters->settled += SamplesIn(slice);
      committed += count;
      AfterSuccess();
    }
    run.unsaved.erase(run.unsaved.begin(),
                      run.unsaved.begin() + static_cast<std::ptrdiff_t>(committed));
    if (run.unsaved.empty()) return;
  }
  static_cast<void>(Spill(run));  // a failure is told, and the items stay
}

void WriterThread::MergeOrphans() {
  next_orphans_ = Clock::now() + kOrphanRetry;
  bool pending = false;
  for (const std::string& path : SpillFiles(options_.path)) {
    if (runs_.contains(path.substr(path.size() - 32))) continue;  // one of ours
    SpillFile spill;
    const Status claimed = SpillFile::Claim(path, spill);
    if (!claimed.ok()) {
      // Its owner still lives; it merges its own.
      pending = pending || claimed.code() == Status::Code::kBusy;
      continue;
    }
    Run orphan(db_);
    orphan.item.uid = path.substr(path.size() - 32);
    orphan.spill = std::move(spill);
    orphan.spill_pending = true;
    orphan.stopped = true;
    if (!MergeSpill(orphan)) pending = true;
    db_.Lock().Disown(orphan.owned_id);
  }
  orphans_pending_ = pending;
}

bool WriterThread::DamageFound() {
  std::optional<FileId> checked;
  {
    std::lock_guard lock(damage_mutex_);
    checked = std::exchange(damaged_file_, std::nullopt);
  }
  const bool seen = db_.TakeDamageSeen();
  // The checker's word holds for the file it read, which may be gone since.
  return open_ && (seen || (checked && *checked == db_.Identity()));
}

void WriterThread::HandleDamage() {
  if (!open_) return;
  const FileId damaged = db_.Identity();
  const Status moved = db_.MoveAside();
  front_.alone_wanted_ = !moved.ok();
  if (!moved.ok()) {
    // Others still have it open: stop writing there, spill, and try again
    // to move it aside when it is opened next.
    open_ = false;
    known_damaged_ = damaged;
    db_.Close();
    next_open_ = Clock::now() + kOpenRetry;
    AfterFailure(moved);
    return;
  }
  front_.Tell("journal " + options_.path + " was found damaged; moved aside to " +
              db_.MovedAside() + " and a new journal started");
  for (auto& [uid, run] : runs_) {
    run->store.Forget();
    db_.Lock().Disown(run->owned_id);
    run->owned_id = 0;
    // The run goes on in the new journal with its parts so far.
    std::vector<Item> head{run->item};
    head.insert(head.end(), run->parts.begin(), run->parts.end());
    run->unsaved.insert(run->unsaved.begin(), head.begin(), head.end());
  }
}

void WriterThread::Checkpoint() {
  next_checkpoint_ = Clock::now() + kCheckpointPeriod;
  if (!open_ || !committed_since_checkpoint_) return;
  committed_since_checkpoint_ = false;
  sqlite3_wal_checkpoint_v2(db_.Handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

bool WriterThread::Pending() const {
  return std::any_of(runs_.begin(), runs_.end(), [](const auto& entry) {
    return !entry.second->unsaved.empty() || entry.second->spill_pending;
  });
}

void WriterThread::EndWait(Clock::time_point deadline) {
  outcome_ = {};
  const auto attempt = [this] {
    if (!open_) OpenJournal();
    for (auto& [uid, run] : runs_) Save(*run, true);
    if (open_) WriteCursors();
  };
  attempt();
  // Worth waiting for is a journal another program holds; one that fails
  // is not freed by waiting.
  while (Pending() && Clock::now() < deadline && !front_.Failing()) {
    std::this_thread::sleep_for(kMergeRetry);
    attempt();
  }
  Checkpoint();
  outcome_.committed = committed_;
  for (auto& [uid, run] : runs_) {
    if (!run->unsaved.empty() && !Spill(*run)) outcome_.lost += SamplesIn(run->unsaved);
    if (run->spill_pending) {
      outcome_.spilled += run->spilled_samples;
      outcome_.spills.push_back(run->spill.Path());
    }
    run->spill.Release();
  }
}

}  // namespace ql::journal
