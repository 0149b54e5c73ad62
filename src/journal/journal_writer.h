#pragma once
// The journal's one writer in a process. Every recording view hands its
// samples and events to a JournalFeed (a JournalSink) without waiting; one
// worker thread owns every write of the runs the process records (marks,
// notes added from anywhere, have their own way: marks.h):
//
// - it commits what came, in order, in batches; a commit that cannot happen
//   now (another program holds the lock, for any time) puts the items in
//   the run's spill file instead and tries again until it can, merging the
//   spill by key so that nothing is stored twice;
// - what can be neither committed nor spilled (a full disk) stays in memory
//   and is tried again; the failure is told once while it lasts;
// - it opens the journal (migrating an older layout, moving a damaged one
//   aside), removes old runs, merges the spills of programs that ended and
//   finds the runs they left unfinished, all off the caller's thread;
// - it holds the owner lock of each run it records (journal_lock.h).
//
// A sample is "settled" once it is committed or spilled: it outlives this
// process. Faces show a sample as kept only then.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/work_queue.h"
#include "journal/journal_item.h"
#include "journal/last_alarms.h"
#include "journal/retention.h"
#include "journal/run_actions.h"
#include "run/journal_sink.h"

namespace ql::journal {

class WriterThread;

// What one view's runs have come to, shared between the view's thread and
// the writer's.
struct FeedCounters {
  std::atomic<std::int64_t> taken{0};    // samples handed over
  std::atomic<std::int64_t> settled{0};  // committed or spilled
  std::atomic<std::int64_t> next_event{1};  // the run's next event key
  std::atomic<std::int64_t> run_id{0};      // the run's id in the journal, once stored
};

// How the building of the summaries older runs lack goes
// (Options::build_summaries): the newest word only.
struct SummaryNews {
  std::int64_t run_id = 0;           // the run being summarised
  std::int64_t done = 0, total = 0;  // its samples
  bool finished = false;             // every run found lacking them has them now
  int runs = 0;                      // runs summarised so far
};

// What the writer has to tell a face, each thing once.
struct WriterNews {
  std::vector<std::string> reports;      // failures, and their ends
  std::vector<UnfinishedRun> unfinished;  // runs that ended programs left behind
  std::optional<SummaryNews> summaries;
  // The last run's alarm raises and acknowledgements (Options::
  // read_last_alarms), told once after the first open.
  std::optional<RunAlarmEvents> last_alarms;
};

// How a writer's work ended.
struct WriterOutcome {
  std::int64_t committed = 0;  // samples stored in the journal
  std::int64_t spilled = 0;    // samples left in spill files for the next recording program
  std::int64_t lost = 0;       // samples neither stored nor spilled
  std::vector<std::string> spills;  // the spill files left
};

class JournalWriter;

// One view's sink: assigns every item its key on the caller's thread and
// queues it for the writer.
class JournalFeed : public JournalSink {
 public:
  JournalFeed(JournalWriter& writer, int id);
  void BeginRun(const RunInfo& info, WallTime start) override;
  void Record(const JournalSample& sample) override;
  void Event(const RunEvent& event) override;

  std::int64_t Taken() const { return counters_->taken.load(); }
  std::int64_t Settled() const { return counters_->settled.load(); }
  // The journal's id of the feed's last run; 0 until it is stored.
  std::int64_t RunId() const { return counters_->run_id.load(); }

 private:
  void Push(Item item);

  JournalWriter& writer_;
  const int id_;
  std::shared_ptr<FeedCounters> counters_ = std::make_shared<FeedCounters>();
  bool run_open_ = false;
  int part_seq_ = 0;
  std::int64_t part_samples_ = 0;
  bool part_open_ = false;
  PartInfo part_;
};

class JournalWriter {
 public:
  struct Options {
    std::string path;
    JournalSettings settings;
    // Take note of the runs that ended programs left behind (the desktop
    // program's notice); they are then stored as "unfinished".
    bool take_unfinished = false;
    // Summarise the runs that lack summaries (recorded before them, or by
    // a program that died), between commits, a slice at a time.
    bool build_summaries = false;
    // Read the alarms the last run raised and acknowledged, once, so that
    // one it left latched is shown again (the desktop program's).
    bool read_last_alarms = false;
  };
  explicit JournalWriter(Options options);
  ~JournalWriter();
  JournalWriter(const JournalWriter&) = delete;
  JournalWriter& operator=(const JournalWriter&) = delete;

  // Starts the worker, which opens the journal; never waits for it.
  void Start();
  // A sink for one view; it must not outlive the writer.
  std::unique_ptr<JournalFeed> NewFeed();

  WriterNews TakeNews();
  // Items queued, handed to the worker and done, and spilled so far.
  WorkCounters Counters() const;
  // Returns true iff the last attempt to commit or spill failed.
  bool Failing() const { return failing_.load(); }
  // Returns true iff some of what was handed over is not in the journal
  // yet (it waits in a spill file or in memory): ending now would wait.
  bool HeldBack() const { return held_back_.load(); }
  // Returns true iff the writer waits for every other connection to the
  // journal to close, to move the damaged file aside: a reader of this
  // process lets go and stays away while it is so.
  bool WantsJournalAlone() const { return alone_wanted_.load(); }
  const std::string& Path() const { return options_.path; }

  // Stores in publish_cursors that `broker` has every sample up to
  // `sample_id` of the journal whose id is `journal_id`, on the writer's
  // thread; never waits. Of a broker's cursors only the newest waits to be
  // written; one that cannot be written now is tried again, and the last
  // is written before Finish ends. One for another journal (the one a
  // damaged journal's successor replaced) is dropped: its ids mean other
  // samples here.
  void SavePublishCursor(const std::string& broker, std::int64_t sample_id,
                         const std::string& journal_id);

  // Commits or spills what is queued and ends the worker. While the
  // journal is locked it keeps trying for `wait` (and says so through
  // TakeNews), then leaves the spills for the next recording program.
  WriterOutcome Finish(std::chrono::milliseconds wait);

 private:
  friend class JournalFeed;
  friend class WriterThread;
  void Push(int feed, Item item, std::shared_ptr<FeedCounters> counters);
  void Tell(std::string report);
  void TellUnfinished(std::vector<UnfinishedRun> runs);
  void TellLastAlarms(RunAlarmEvents alarms);
  void TellSummaries(const SummaryNews& news);

  const Options options_;
  int next_feed_ = 1;
  std::atomic<bool> failing_{false};
  std::atomic<bool> held_back_{false};
  std::atomic<bool> alone_wanted_{false};
  std::mutex news_mutex_;
  WriterNews news_;
  std::unique_ptr<WriterThread> thread_;
};

// A new run's uid: 32 random hex digits.
std::string NewRunUid();
// The boot's identity (from /proc), empty when unknown.
std::string CurrentBootId();

}  // namespace ql::journal
