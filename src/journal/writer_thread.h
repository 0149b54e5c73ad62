#pragma once
// The worker side of JournalWriter (journal_writer.h): everything here runs
// on the writer's own thread, never on a view's.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/work_queue.h"
#include "journal/item_store.h"
#include "journal/journal_db.h"
#include "journal/journal_writer.h"
#include "journal/run_summaries.h"
#include "journal/spill_file.h"
#include "journal/summary_index.h"

namespace ql::journal {

// An item on its way from a feed to the writer.
struct Work {
  int feed = 0;
  Item item;
  std::shared_ptr<FeedCounters> counters;  // with a RunItem: where its samples count
};

class WriterThread {
 public:
  WriterThread(JournalWriter& front, const JournalWriter::Options& options);
  ~WriterThread();

  void Start();
  // Never waits. What the queue cannot take now waits in order on the
  // caller's side (the feeds' thread) and is queued first next time.
  void Push(Work&& work);
  WriterOutcome Finish(std::chrono::milliseconds wait);
  // Never waits: the newest cursor of each broker waits for the next round.
  struct Cursor {
    std::int64_t sample_id = 0;
    std::string journal_id;  // the journal the id is of
  };
  void SaveCursor(const std::string& broker, Cursor cursor);
  WorkCounters Counters() const { return queue_.Counters(); }

 private:
  using Clock = std::chrono::steady_clock;

  // A run this process records, from its start until all of it is stored.
  struct Run {
    explicit Run(Db& db) : store(db) {}
    RunItem item;
    std::optional<RunSummaries> summaries;  // of the runs this process records
    std::vector<PartItem> parts;  // every part so far: a new spill repeats them
    ItemStore store;
    std::shared_ptr<FeedCounters> counters;
    std::vector<Item> unsaved;        // neither committed nor spilled, in order
    SpillFile spill;
    bool spill_pending = false;       // the spill holds items not committed
    std::int64_t spilled_samples = 0; // samples in the spill, not committed
    std::int64_t owned_id = 0;        // the byte of the owner lock held
    bool orphaned = false;            // deleted under us: the rest goes to the spill
    bool stopped = false;             // its stop event came
    std::chrono::steady_clock::time_point next_heartbeat{};
  };

  void Job(std::vector<Work>& batch, bool last);
  void Take(Work& work);
  void OpenJournal();
  void Save(Run& run, bool merge_due);
  // Commits `items` of `run` in one transaction; on failure nothing of them.
  Status Commit(Run& run, const std::vector<Item>& items);
  // Commits the run's spill in short transactions and removes it.
  bool MergeSpill(Run& run);
  // Notes in the run's row, at most once a second, that it is written.
  Status Heartbeat(Run& run);
  bool Spill(Run& run);
  void MergeOrphans();
  // One slice of the summaries an older run lacks; nudges the queue while
  // more remain, so that slices and commits take turns.
  void SummariseOldRuns();
  // A failure is told once while it lasts, and its end once.
  void AfterFailure(const Status& failure);
  void AfterSuccess();
  // Returns true iff the open journal was found damaged since last asked.
  bool DamageFound();
  void HandleDamage();
  void Checkpoint();
  // Writes the publish cursors that wait; keeps those it could not.
  void WriteCursors();
  void EndWait(Clock::time_point deadline);
  bool Pending() const;
  WriterOutcome Outcome();

  JournalWriter& front_;
  const JournalWriter::Options options_;
  Db db_;
  bool open_ = false;
  Clock::time_point next_open_ = {};
  Clock::time_point next_merge_ = {};
  Clock::time_point next_checkpoint_ = {};
  Clock::time_point next_orphans_ = {};
  bool orphans_pending_ = true;
  bool committed_since_checkpoint_ = false;
  std::mutex damage_mutex_;
  std::optional<FileId> damaged_file_;  // the checker found it damaged
  std::optional<FileId> known_damaged_;  // found damaged, not yet moved aside
  std::map<int, std::string> feed_runs_;          // a feed's current run, by uid
  std::map<std::string, std::unique_ptr<Run>> runs_;
  std::int64_t committed_ = 0;
  std::chrono::milliseconds end_wait_{0};
  WriterOutcome outcome_;
  std::deque<std::int64_t> unsummarised_;  // runs found lacking summaries, oldest first
  SummaryBuilder summarising_;
  bool summarising_begun_ = false;
  bool last_alarms_read_ = false;  // told once, at the first open
  Clock::time_point next_summary_ = {};
  SummaryNews summary_news_;
  std::deque<Work> overflow_;  // the feeds' side
  std::mutex cursors_mutex_;
  std::map<std::string, Cursor> cursors_;  // by broker, not yet written
  WorkQueue<Work> queue_;
  WorkQueue<int> checker_;
};

}  // namespace ql::journal
