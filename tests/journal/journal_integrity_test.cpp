// The journal's rules between processes, on real files and real processes:
// a damaged journal moved aside by one program only and never while
// another has it open; a run live exactly while the process recording it
// lives; ids never reused; a writer whose run was deleted under it; spill
// files of dead processes merged as far as they are sound, and never while
// their owner lives.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "journal/journal_db.h"
#include "journal/journal_reader.h"
#include "journal/journal_writer.h"
#include "journal/retention.h"
#include "journal/run_actions.h"
#include "journal/schema.h"
#include "journal/spill_file.h"
#include "journal/stored_line.h"
#include "support/poll_until.h"
#include "support/sqlite_probe.h"
#include "support/temp_dir.h"
#include "support/test_journal.h"

namespace ql::journal {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::PollUntil;
using test_support::ReadBytes;
using test_support::TestJournal;
using test_support::WriteBytes;
using Strings = std::vector<std::string>;

// Writes all of `bytes` to `fd`; false when it could not.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A forked process running `body(child)`, whose result is its exit code.
// It ends through _exit: nothing of the test runner (gtest's teardown, the
// parent's objects) runs in it. It tells the parent lines; the parent lets
// it go on with Go(). Killed and reaped when the object goes, should the
// test stop early.
class Child {
 public:
  template <class Body>
  explicit Child(Body body) {
    int up[2];
    int down[2];
    if (::pipe(up) != 0) return;
    if (::pipe(down) != 0) {
      ::close(up[0]);
      ::close(up[1]);
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(up[0]);
      ::close(down[1]);
      up_ = up[1];
      down_ = down[0];
      ::_exit(body(*this));
    }
    ::close(up[1]);
    ::close(down[0]);
    up_ = up[0];
    down_ = down[1];
  }
  ~Child() {
    Kill();
    ::close(up_);
    ::close(down_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool Started() const { return pid_ > 0; }

  // In the child: one line to the parent.
  void Tell(const std::string& line) const { static_cast<void>(WriteAll(up_, line + "\n")); }
  // In the child: waits for Go(); a child the parent forgot ends in a minute.
  void AwaitGo() const {
    pollfd wait{down_, POLLIN, 0};
    if (::poll(&wait, 1, 60'000) <= 0) return;
    char go = 0;
    const ssize_t n = ::read(down_, &go, 1);
    static_cast<void>(n);  // EOF or a byte: either way go on
  }

  // In the parent.
  void Go() const { static_cast<void>(WriteAll(down_, "g")); }
  // The child's next line; "" when none comes within `wait`.
  std::string Heard(std::chrono::milliseconds wait = 20s) const {
    std::string line;
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return "";
      pollfd ready{up_, POLLIN, 0};
      if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
      char c = 0;
      if (::read(up_, &c, 1) != 1 || c == '\n') return line;
      line += c;
    }
  }
  // Waits for the child's end: its exit code, or -1 when a signal ended it.
  int Exit() {
    if (pid_ <= 0) return -1;
    int status = 0;
    const pid_t ended = ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int up_ = -1;
  int down_ = -1;
};

// A child's body: a process that owns the spill at `spill`, holding
// `items`, until it is killed. It tells "written" once they are in the file.
auto SpillOwner(const std::string& spill, const std::vector<Item>& items) {
  return [spill, items](const Child& self) {
    SpillFile file;
    const bool written = SpillFile::Create(spill, file).ok() && file.Append(items).ok();
    self.Tell(written ? "written" : "failed");
    self.AwaitGo();  // killed here
    return 1;
  };
}

// A child's body: another program reading the journal at `path`, which
// keeps it open until it is killed. It tells "open" once it has it open.
auto OpenReader(const std::string& path) {
  return [path](const Child& self) {
    JournalReader journal;
    self.Tell(journal.Open(path).ok() ? "open" : "failed");
    self.AwaitGo();
    return 0;
  };
}

// One pipe that lets every child waiting on it go with a single write, so
// that they start as nearly together as the scheduler allows.
class Gate {
 public:
  Gate() {
    if (::pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
  }
  ~Gate() {
    for (const int fd : fds_) ::close(fd);
  }
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;

  // In a child.
  void Wait() const {
    char go = 0;
    const ssize_t n = ::read(fds_[0], &go, 1);
    static_cast<void>(n);  // a byte, or the parent gone: either way go on
  }
  // In the parent: lets `children` children go.
  void Open(int children) const {
    static_cast<void>(WriteAll(fds_[1], std::string(static_cast<std::size_t>(children), 'g')));
  }

 private:
  int fds_[2];
};

// The names in `folder` that begin with `prefix`, sorted.
Strings NamesStartingWith(const std::string& folder, const std::string& prefix) {
  Strings names;
  for (const std::string& name : test_support::EntriesOf(folder))
    if (name.starts_with(prefix)) names.push_back(name);
  return names;
}

// Returns true iff one of `reports` holds `words`.
bool Told(const Strings& reports, const std::string& words) {
  return std::any_of(reports.begin(), reports.end(), [&](const std::string& report) {
    return report.find(words) != std::string::npos;
  });
}

// The damaged journals moved aside in `folder`, without the -wal and -shm
// files that went with them.
Strings MovedJournals(const std::string& folder) {
  Strings names = NamesStartingWith(folder, "journal.sqlite3.corrupt-");
  std::erase_if(names, [](const std::string& name) {
    return name.ends_with("-wal") || name.ends_with("-shm");
  });
  return names;
}

std::int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Samples of a part whose part is not in the journal.
constexpr char kOrphanSamples[] =
    "SELECT count(*) FROM samples WHERE (id >> 32) NOT IN (SELECT id FROM parts)";

class JournalIntegrityTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.ok()); }

  // Keeps every run: the runs here start in 2023, and the default would
  // remove them whenever a writer opens the journal.
  static JournalSettings KeepAll() { return JournalSettings{true, 0, 1024}; }

  static RunInfo Info() { return RunInfo{"1.0", "cli", "/dev/pts/3", "COM1", 500, 1.0}; }
  static WallTime Start() { return {1'700'000'000'000'000, 3600}; }
  static RunEvent At(RunEventKind kind) {
    return RunEvent{kind, {1'700'000'100'000'000, 3600}, ""};
  }
  static JournalSample Sample(int i, const std::string& line) {
    JournalSample s;
    s.time = {1'700'000'000'000'000 + i * 500'000, 3600};
    s.value = 1.0 + i;
    s.list_line = line;
    s.part = PartInfo{"DC", "V", "3.999", "V", 1.0};
    return s;
  }
  // Sample(i, line) as the writer's feed hands it over, sample i + 1 of
  // the run's first part.
  static SampleItem SampleOf(int i, const std::string& line) {
    const JournalSample s = Sample(i, line);
    return SampleItem{1, i + 1, s.time, s.value, StoredLine(s.list_line)};
  }
  // A spill's items for run `uid`: the run, its first part, and samples
  // "line 0" to "line <samples - 1>".
  static std::vector<Item> SpillItems(const std::string& uid, int samples) {
    std::vector<Item> items{RunItem{uid, Info(), Start(), 1, "boot"},
                            PartItem{1, Sample(0, "").part}};
    for (int i = 0; i < samples; ++i) items.push_back(SampleOf(i, "line " + std::to_string(i)));
    return items;
  }

  // One number from the journal at `path`, read through a connection of
  // its own.
  static std::int64_t Query(const std::string& path, const std::string& sql) {
    return test_support::Query(path, sql);
  }
  std::int64_t Query(const std::string& sql) const { return Query(path_, sql); }

  // Records a stopped run of `parts` parts of `samples` samples each, lines
  // "<label> <part>/<sample>", with a writer of its own. Returns its id.
  static std::int64_t RecordRun(const std::string& path, const std::string& label, int parts,
                                int samples) {
    {
      TestJournal journal(path, KeepAll());
      journal.BeginRun(Info(), Start());
      journal.Event(At(RunEventKind::kStart));
      for (int p = 0; p < parts; ++p) {
        if (p > 0) journal.Event(At(RunEventKind::kListCleared));
        for (int i = 0; i < samples; ++i)
          journal.Record(Sample(i, label + " " + std::to_string(p) + "/" + std::to_string(i)));
      }
      journal.Event(At(RunEventKind::kStop));
      EXPECT_EQ(journal.Finish().committed, parts * samples);
      EXPECT_EQ(journal.Reports(), Strings{});
    }
    return Query(path, "SELECT max(id) FROM runs");
  }

  // A journal at `path` holding a run, with nothing in a -wal beside it.
  // Returns its bytes with the first page overwritten with junk; the file
  // itself stays sound.
  static std::string DamagedCopyOf(const std::string& path) {
    RecordRun(path, "old", 1, 20);
    EXPECT_EQ(test_support::Exec(path, "PRAGMA wal_checkpoint(TRUNCATE)"), "");
    const auto page = static_cast<std::size_t>(Query(path, "PRAGMA page_size"));
    EXPECT_FALSE(fs::exists(path + "-wal"));
    std::string bytes = ReadBytes(path);
    EXPECT_GT(bytes.size(), page);
    std::mt19937 random(7);
    for (std::size_t i = 0; i < page && i < bytes.size(); ++i)
      bytes[i] = static_cast<char>(random());
    return bytes;
  }

  // The state a reader gives run `id`; "absent" when it lists no such run.
  std::string StateOf(std::int64_t id) {
    JournalReader reader;
    const Status opened = reader.Open(path_);
    if (!opened.ok()) return "unreadable: " + opened.reason();
    const auto runs = reader.Runs();
    if (!runs.ok()) return "unreadable: " + runs.status().reason();
    for (const RunSummary& run : *runs)
      if (run.id == id) return run.state;
    return "absent";
  }

  // Run `id` is live to every program but its recorder: shown recording,
  // not deleted, not taken as unfinished, not removed as old.
  void ExpectLive(std::int64_t id, std::int64_t samples) {
    const std::string run = std::to_string(id);
    EXPECT_EQ(StateOf(id), "recording");
    EXPECT_EQ(DeleteRun(path_, id).code(), Status::Code::kBusy);
    Db db;
    ASSERT_TRUE(db.Open(path_).ok());
    std::vector<UnfinishedRun> taken;
    ASSERT_TRUE(TakeUnfinishedRuns(db, taken).ok());
    for (const UnfinishedRun& left : taken) EXPECT_NE(left.id, id) << "a live run was taken";
    const StatusOr<int> pruned = ApplyRetention(db, JournalSettings{true, 1, 1024}, NowUs());
    EXPECT_TRUE(pruned.ok()) << pruned.status().reason();
    EXPECT_EQ(Query("SELECT count(*) FROM runs WHERE state='recording' AND id=" + run), 1);
    EXPECT_EQ(Query("SELECT count(*) FROM samples WHERE id >> 32 IN"
                    " (SELECT id FROM parts WHERE run_id=" +
                    run + ")"),
              samples);
  }

  // The trimmed lines of part `part_id`.
  Strings LinesOfPart(std::int64_t part_id) {
    JournalReader reader;
    EXPECT_TRUE(reader.Open(path_).ok());
    Strings lines;
    const Status read = reader.ForEachPartLine(part_id, [&](std::string_view line) {
      lines.emplace_back(line.substr(0, line.find_last_not_of(' ') + 1));
    });
    EXPECT_TRUE(read.ok()) << read.reason();
    return lines;
  }

  test_support::TempDir scratch_{"ql-integrity"};
  std::string dir_ = scratch_.path().string();
  std::string path_ = dir_ + "/journal.sqlite3";
};

// Exit codes of an opener child.
constexpr int kOpenedAtOnce = 0;
constexpr int kOpenedAfterBusy = 2;

// Two programs find the journal damaged at the same moment. Exactly one
// moves it aside, once, under a name of its own; both end with the new
// journal; the damaged bytes are all kept.
TEST_F(JournalIntegrityTest, ProgramsOpeningADamagedJournalAtOnceMoveItAsideOnce) {
  fs::create_directory(dir_ + "/template");
  const std::string damaged = DamagedCopyOf(dir_ + "/template/journal.sqlite3");
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string folder = dir_ + "/round-" + std::to_string(round);
    fs::create_directory(folder);
    const std::string path = folder + "/journal.sqlite3";
    WriteBytes(path, damaged);

    // Each tells where it moved the journal ("" when it did not) or why it
    // failed.
    Gate gate;
    const auto opener = [&](const Child& self) {
      gate.Wait();
      Db db;
      Status opened = db.Open(path);
      int how = kOpenedAtOnce;
      if (opened.code() == Status::Code::kBusy) {
        std::this_thread::sleep_for(200ms);
        opened = db.Open(path);
        how = kOpenedAfterBusy;
      }
      if (!opened.ok()) {
        self.Tell("cannot open: " + opened.reason());
        return 1;
      }
      Statement runs(db.Handle(), "SELECT count(*) FROM runs");
      const bool read = runs.Ok() && sqlite3_step(runs.Get()) == SQLITE_ROW;
      if (db.Layout() != kSchemaVersion || !read || sqlite3_column_int64(runs.Get(), 0) != 0) {
        self.Tell("not a new journal: layout " + std::to_string(db.Layout()));
        return 1;
      }
      self.Tell(db.MovedAside());
      return how;
    };
    Child first(opener);
    Child second(opener);
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(second.Started());
    gate.Open(2);
    const std::string told[] = {first.Heard(), second.Heard()};
    const int ended[] = {first.Exit(), second.Exit()};
    for (int i = 0; i < 2; ++i) {
      EXPECT_TRUE(ended[i] == kOpenedAtOnce || ended[i] == kOpenedAfterBusy)
          << "opener " << i << " ended " << ended[i] << ": " << told[i];
    }

    const Strings aside = MovedJournals(folder);
    ASSERT_EQ(aside.size(), 1u) << "moved aside more than once, or not at all";
    EXPECT_TRUE(ReadBytes(folder + "/" + aside[0]) == damaged) << "the damaged bytes changed";
    // One opener moved it, the other found the new journal.
    Strings moved = {told[0], told[1]};
    std::sort(moved.begin(), moved.end());
    EXPECT_EQ(moved, Strings({"", folder + "/" + aside[0]}));
    // Nothing else went or came, but the new journal's own -wal and -shm.
    Strings entries = test_support::EntriesOf(folder);
    std::erase_if(entries, [](const std::string& name) {
      return name == "journal.sqlite3-wal" || name == "journal.sqlite3-shm";
    });
    EXPECT_EQ(entries, Strings({"journal.sqlite3", aside[0], "journal.sqlite3.lock"}));
    JournalReader reader;
    ASSERT_TRUE(reader.Open(path).ok());
    const auto runs = reader.Runs();
    ASSERT_TRUE(runs.ok()) << runs.status().reason();
    EXPECT_TRUE(runs->empty());
  }
}

// A program reads the journal when it turns out damaged: a writer must not
// move the file from under it. Once the reader is gone, it may.
TEST_F(JournalIntegrityTest, AJournalAnotherProgramHasOpenIsNotMovedAside) {
  const std::string damaged = DamagedCopyOf(path_);
  Child reader([&](const Child& self) {
    JournalReader journal;
    const Status opened = journal.Open(path_);
    const auto runs = journal.Runs();
    self.Tell(opened.ok() && runs.ok() ? "runs " + std::to_string(runs->size()) : "failed");
    self.AwaitGo();
    return 0;
  });
  ASSERT_EQ(reader.Heard(), "runs 1");
  WriteBytes(path_, damaged);
  {
    Db writer;
    const Status opened = writer.Open(path_);
    EXPECT_EQ(opened.code(), Status::Code::kBusy) << opened.reason();
    EXPECT_EQ(writer.MovedAside(), "");
  }
  EXPECT_TRUE(ReadBytes(path_) == damaged) << "the damaged journal was changed";
  EXPECT_EQ(MovedJournals(dir_), Strings{});

  reader.Kill();
  Db writer;
  const Status opened = writer.Open(path_);
  ASSERT_TRUE(opened.ok()) << opened.reason();
  ASSERT_NE(writer.MovedAside(), "");
  EXPECT_TRUE(ReadBytes(writer.MovedAside()) == damaged);
  EXPECT_EQ(MovedJournals(dir_), Strings{fs::path(writer.MovedAside()).filename().string()});
}

// The same found by a recording writer's background check (damage past
// the first page, which opening does not see): it moves nothing while the
// reader lives, records on, and moves the journal aside once it is gone.
TEST_F(JournalIntegrityTest, AWriterFindingDamageLeavesAJournalAnotherProgramHasOpen) {
  {
    TestJournal journal(path_, KeepAll());
    journal.BeginRun(Info(), Start());
    for (int i = 0; i < 40; ++i) journal.Record(Sample(i, std::string(3000, 'x')));
    journal.Event(At(RunEventKind::kStop));
    journal.Finish();
  }
  EXPECT_EQ(test_support::Exec(path_, "PRAGMA wal_checkpoint(TRUNCATE)"), "");
  std::string bytes = ReadBytes(path_);
  const auto page = static_cast<std::size_t>(Query("PRAGMA page_size"));
  ASSERT_GT(bytes.size(), 3 * page);
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(page),
            bytes.begin() + static_cast<std::ptrdiff_t>(3 * page), '\0');
  WriteBytes(path_, bytes);
  Child reader(OpenReader(path_));
  ASSERT_EQ(reader.Heard(), "open");

  TestJournal journal(path_, KeepAll());
  journal.BeginRun(Info(), Start());
  for (int i = 0; i < 5; ++i) journal.Record(Sample(i, "line " + std::to_string(i)));
  const auto refused = [&] { return Told(journal.Reports(), "still have it open"); };
  ASSERT_TRUE(PollUntil(refused, 10s, 10ms)) << testing::PrintToString(journal.Reports());
  EXPECT_EQ(MovedJournals(dir_), Strings{});
  EXPECT_TRUE(fs::exists(path_));

  reader.Kill();
  EXPECT_TRUE(PollUntil([&] { return !MovedJournals(dir_).empty(); }, 15s, 10ms));
  for (int i = 5; i < 10; ++i) journal.Record(Sample(i, "line " + std::to_string(i)));
  journal.Event(At(RunEventKind::kStop));
  const WriterOutcome outcome = journal.Finish(5s);
  EXPECT_EQ(outcome.lost, 0);
  EXPECT_EQ(outcome.spilled, 0);
  EXPECT_EQ(MovedJournals(dir_).size(), 1u);
  EXPECT_EQ(Query("SELECT count(*) FROM runs WHERE state='finished'"), 1);
  EXPECT_EQ(Query("SELECT max(id & 4294967295) FROM samples"), 10);
}

// A recording program whose opening was refused keeps its Db for the next
// try. The refusal must leave nothing held: otherwise the journal, free
// once the reader is gone, still cannot be moved aside by anyone else.
TEST_F(JournalIntegrityTest, ARefusedOpenerDoesNotKeepOthersFromMovingTheJournalAside) {
  const std::string damaged = DamagedCopyOf(path_);
  Child reader(OpenReader(path_));
  ASSERT_EQ(reader.Heard(), "open");
  WriteBytes(path_, damaged);
  Db refused;
  ASSERT_EQ(refused.Open(path_).code(), Status::Code::kBusy);
  reader.Kill();

  Db next;
  const Status opened = next.Open(path_);
  EXPECT_TRUE(opened.ok()) << opened.reason();
  EXPECT_EQ(MovedJournals(dir_).size(), 1u);
}

// The kernel knows who records a run: while the recording process lives,
// no other program takes the run for left behind, deletes it or removes it
// as old; the moment it dies, the run is unfinished and may go.
TEST_F(JournalIntegrityTest, ARunIsLiveExactlyWhileTheProcessRecordingItLives) {
  const std::int64_t old_run = RecordRun(path_, "old", 1, 3);
  Child recorder([&](const Child& self) {
    TestJournal journal(path_, KeepAll());
    journal.BeginRun(Info(), Start());
    journal.Event(At(RunEventKind::kStart));
    for (int i = 0; i < 5; ++i) journal.Record(Sample(i, "live " + std::to_string(i)));
    const bool flushed = journal.Flush() && journal.Feed().Settled() == 5;
    self.Tell(flushed ? "recording" : "not committed");
    self.AwaitGo();  // killed here
    return 1;
  });
  ASSERT_EQ(recorder.Heard(), "recording");
  const std::int64_t live = Query("SELECT max(id) FROM runs");
  ASSERT_GT(live, old_run);
  // Retention never removes the newest run: a newer one leaves the live
  // run to the rule under test.
  const std::int64_t newer = RecordRun(path_, "newer", 1, 3);
  ASSERT_GT(newer, live);

  ExpectLive(live, 5);
  EXPECT_EQ(Query("SELECT count(*) FROM runs WHERE id=" + std::to_string(old_run)), 0)
      << "retention removed nothing at all";
  EXPECT_EQ(Query("SELECT count(*) FROM runs WHERE id=" + std::to_string(newer)), 1);

  recorder.Kill();
  // At once: no heartbeat to wait out.
  EXPECT_EQ(StateOf(live), "unfinished");
  {
    Db db;
    ASSERT_TRUE(db.Open(path_).ok());
    std::vector<UnfinishedRun> taken;
    ASSERT_TRUE(TakeUnfinishedRuns(db, taken).ok());
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].id, live);
    EXPECT_EQ(taken[0].samples, 5);
  }
  const Status deleted = DeleteRun(path_, live);
  EXPECT_TRUE(deleted.ok()) << deleted.reason();
  EXPECT_EQ(StateOf(live), "absent");
  EXPECT_EQ(Query(kOrphanSamples), 0);
  EXPECT_EQ(Query("SELECT count(*) FROM samples"), 3);
}

// The lock is the open file's, not the process's: a reader in the very
// process that records still sees the run as live.
TEST_F(JournalIntegrityTest, ARunThisProcessRecordsIsLiveToItsOwnReaders) {
  const std::int64_t old_run = RecordRun(path_, "old", 1, 3);
  TestJournal journal(path_, KeepAll());
  journal.BeginRun(Info(), Start());
  journal.Event(At(RunEventKind::kStart));
  for (int i = 0; i < 5; ++i) journal.Record(Sample(i, "live " + std::to_string(i)));
  ASSERT_TRUE(journal.Flush());
  const std::int64_t live = Query("SELECT max(id) FROM runs");
  ASSERT_GT(live, old_run);
  ASSERT_GT(RecordRun(path_, "newer", 1, 3), live);

  ExpectLive(live, 5);
  EXPECT_EQ(Query("SELECT count(*) FROM runs WHERE id=" + std::to_string(old_run)), 0)
      << "retention removed nothing at all";
  journal.Finish();
}

// A deleted run's ids stay unused: a new run and its parts get ids above
// every earlier one, so nothing that named the deleted run or its parts (a
// writer, a spill) can land in another run's rows.
TEST_F(JournalIntegrityTest, RunAndPartIdsAreNeverReused) {
  const std::int64_t first = RecordRun(path_, "first", 2, 10);
  const std::int64_t deleted = RecordRun(path_, "deleted", 2, 10);
  ASSERT_GT(deleted, first);
  const std::int64_t top_part = Query("SELECT max(id) FROM parts");
  const Status removed = DeleteRun(path_, deleted);
  ASSERT_TRUE(removed.ok()) << removed.reason();

  const std::int64_t again = RecordRun(path_, "again", 2, 3);
  EXPECT_GT(again, deleted);
  JournalReader reader;
  ASSERT_TRUE(reader.Open(path_).ok());
  const auto parts = reader.Parts(again);
  ASSERT_TRUE(parts.ok());
  ASSERT_EQ(parts->size(), 2u);
  for (const PartSummary& part : *parts) {
    SCOPED_TRACE(part.seq);
    EXPECT_GT(part.id, top_part);
    const std::string p = std::to_string(part.seq - 1);
    EXPECT_EQ(LinesOfPart(part.id),
              Strings({"again " + p + "/0", "again " + p + "/1", "again " + p + "/2"}));
  }
  EXPECT_EQ(Query(kOrphanSamples), 0);
  EXPECT_EQ(Query("SELECT count(*) FROM samples"), 2 * 10 + 2 * 3);
}

// Someone deletes the run's row with the sqlite3 shell while it is being
// recorded, with or without foreign keys (which take its parts and their
// samples along). The writer says so, stores nothing more under ids that
// are gone, and keeps the rest in its spill.
TEST_F(JournalIntegrityTest, AWriterWhoseRunIsDeletedUnderItSpillsTheRest) {
  struct Case {
    const char* name;
    const char* pragma;
    std::int64_t samples_left;  // of the five committed before the delete
  };
  for (const Case& c : {Case{"cascading", "PRAGMA foreign_keys=ON;", 0}, Case{"plain", "", 5}}) {
    SCOPED_TRACE(c.name);
    const std::string folder = dir_ + "/" + c.name;
    fs::create_directory(folder);
    const std::string path = folder + "/journal.sqlite3";
    TestJournal journal(path, KeepAll());
    journal.BeginRun(Info(), Start());
    journal.Event(At(RunEventKind::kStart));
    for (int i = 0; i < 5; ++i) journal.Record(Sample(i, "kept " + std::to_string(i)));
    ASSERT_TRUE(journal.Flush());
    ASSERT_EQ(Query(path, "SELECT count(*) FROM samples"), 5);
    const std::int64_t run = Query(path, "SELECT max(id) FROM runs");
    const std::string del =
        c.pragma + std::string("DELETE FROM runs WHERE id=") + std::to_string(run);
    EXPECT_EQ(test_support::Exec(path, del), "") << del;

    for (int i = 5; i < 10; ++i) journal.Record(Sample(i, "after " + std::to_string(i)));
    ASSERT_TRUE(journal.Flush());
    journal.Event(At(RunEventKind::kStop));
    const WriterOutcome outcome = journal.Finish();

    EXPECT_EQ(outcome.spilled, 5);
    EXPECT_EQ(outcome.lost, 0);
    ASSERT_EQ(outcome.spills.size(), 1u);
    SpillSummary spill;
    ASSERT_TRUE(SummariseSpill(outcome.spills[0], spill).ok());
    EXPECT_EQ(spill.samples, 5);
    EXPECT_TRUE(Told(journal.Reports(), "deleted")) << testing::PrintToString(journal.Reports());
    EXPECT_EQ(Query(path, kOrphanSamples), 0);
    EXPECT_EQ(Query(path, "SELECT count(*) FROM samples"), c.samples_left);
    EXPECT_EQ(Query(path, "SELECT count(*) FROM runs"), 0) << "the deleted run came back";
  }
}

// A process died while its spill was being written, its last record half
// there. The next writer stores what is sound, each sample once (the spill
// repeats samples committed before), and keeps the file aside.
TEST_F(JournalIntegrityTest, ASpillCutShortByADeadProcessIsMergedAsFarAsItIsSound) {
  {
    TestJournal journal(path_, KeepAll());
    journal.BeginRun(Info(), Start());
    for (int i = 0; i < 4; ++i) journal.Record(Sample(i, "line " + std::to_string(i)));
    ASSERT_EQ(journal.Finish().committed, 4);
  }
  std::string uid;
  {
    JournalReader reader;
    ASSERT_TRUE(reader.Open(path_).ok());
    const auto runs = reader.Runs();
    ASSERT_TRUE(runs.ok());
    ASSERT_EQ(runs->size(), 1u);
    uid = runs->front().uid;
  }
  const std::vector<Item> items = SpillItems(uid, 10);
  const std::string spill = SpillPath(path_, uid);
  Child writer(SpillOwner(spill, items));
  ASSERT_EQ(writer.Heard(), "written");
  writer.Kill();
  const std::uintmax_t size = fs::file_size(spill);
  const std::uintmax_t last_record = 8 + EncodeItem(items.back()).size();
  fs::resize_file(spill, size - last_record / 2);
  const std::string cut = ReadBytes(spill);

  TestJournal next(path_, KeepAll());
  ASSERT_TRUE(PollUntil([&] { return SpillFiles(path_).empty(); }));
  next.Finish();

  const std::string name = fs::path(spill).filename().string();
  const Strings aside = NamesStartingWith(dir_, name + ".damaged-");
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_TRUE(ReadBytes(dir_ + "/" + aside[0]) == cut) << "the damaged spill was changed";
  EXPECT_EQ(NamesStartingWith(dir_, name), aside);
  EXPECT_TRUE(Told(next.Reports(), aside[0])) << testing::PrintToString(next.Reports());
  EXPECT_EQ(Query("SELECT count(*) FROM runs"), 1);
  const std::int64_t part = Query("SELECT id FROM parts");
  Strings expected;
  for (int i = 0; i < 9; ++i) expected.push_back("line " + std::to_string(i));
  EXPECT_EQ(LinesOfPart(part), expected);
}

// Another process still appends to its spill: the writers of this one
// neither merge nor touch it. Once its owner is dead, the writer's retry
// or the next writer merges it.
TEST_F(JournalIntegrityTest, ASpillWhoseOwnerLivesIsLeftAloneUntilItDies) {
  struct Case {
    const char* name;
    bool same_writer;  // the writer that found it held merges it on a retry
  };
  for (const Case& c : {Case{"retry", true}, Case{"next writer", false}}) {
    SCOPED_TRACE(c.name);
    const std::string folder = dir_ + "/" + c.name;
    fs::create_directory(folder);
    const std::string path = folder + "/journal.sqlite3";
    const std::string uid = NewRunUid();
    const std::vector<Item> items = SpillItems(uid, 3);
    const std::string spill = SpillPath(path, uid);
    Child owner(SpillOwner(spill, items));
    ASSERT_EQ(owner.Heard(), "written");
    const std::string held = ReadBytes(spill);
    const std::string of_uid =
        "SELECT count(*) FROM samples s JOIN parts p ON s.id >> 32 = p.id"
        " JOIN runs r ON r.id = p.run_id WHERE r.uid='" +
        uid + "'";

    auto writer = std::make_unique<TestJournal>(path, KeepAll());
    writer->BeginRun(Info(), Start());
    writer->Record(Sample(0, "mine"));
    // Handled: the journal opened and the spills beside it looked at.
    ASSERT_TRUE(writer->Flush());
    ASSERT_EQ(Query(path, "SELECT count(*) FROM samples"), 1);
    EXPECT_TRUE(ReadBytes(spill) == held) << "a live owner's spill was changed";
    EXPECT_EQ(SpillFiles(path), Strings{spill});
    EXPECT_EQ(Query(path, of_uid), 0);
    if (!c.same_writer) {
      writer->Finish();
      writer.reset();
      EXPECT_TRUE(ReadBytes(spill) == held) << "a live owner's spill was changed";
    }

    owner.Kill();
    if (!c.same_writer) writer = std::make_unique<TestJournal>(path, KeepAll());
    EXPECT_TRUE(PollUntil([&] { return SpillFiles(path).empty(); }, 10s, 10ms));
    writer->Finish();
    EXPECT_EQ(Query(path, of_uid), 3);
    EXPECT_EQ(NamesStartingWith(folder, fs::path(spill).filename().string()), Strings{});
    EXPECT_EQ(writer->Reports(), Strings{});
  }
}

}  // namespace
}  // namespace ql::journal
