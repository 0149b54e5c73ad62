// The journal's writer on a real database in a temporary folder: what a run
// leaves in the tables, a damaged file moved aside, a journal that cannot be
// written told once while nothing is lost, a journal another connection
// holds locked (the spill file), several writers at once.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <latch>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "journal/journal_db.h"
#include "journal/journal_reader.h"
#include "journal/journal_writer.h"
#include "journal/run_actions.h"
#include "journal/spill_file.h"
#include "support/poll_until.h"
#include "support/sqlite_probe.h"
#include "support/temp_dir.h"
#include "support/test_journal.h"
#include "support/tmpfs_mount.h"

namespace ql::journal {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::LockHolder;
using test_support::PollUntil;
using test_support::TestJournal;

class JournalWriterTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.ok()); }

  // One number from the journal, read through a connection of its own.
  std::int64_t Query(const std::string& sql) const { return test_support::Query(path_, sql); }

  static JournalSample Sample(int i, const char* unit = "V") {
    JournalSample s;
    s.time = {1'700'000'000'000'000 + i * 500'000, 3600};
    s.value = 1.0 + i;
    s.list_line = "line " + std::to_string(i);
    s.part = PartInfo{"DC", unit, "3.999", "V", unit[0] == 'm' ? 0.001 : 1.0};
    return s;
  }
  static RunEvent At(RunEventKind kind, const char* detail = "") {
    return RunEvent{kind, {1'700'000'100'000'000, 3600}, detail};
  }
  static RunInfo Info() { return RunInfo{"1.0", "cli", "/dev/pts/3", "COM1", 500, 1.0}; }
  static WallTime Start() { return {1'700'000'000'000'000, 3600}; }

  // The stored lines of the last run, in the order of their keys.
  std::vector<std::string> StoredLines() {
    JournalReader reader;
    EXPECT_TRUE(reader.Open(path_).ok());
    std::vector<std::string> lines;
    const StatusOr<std::int64_t> run = reader.FindRun("last");
    if (!run.ok()) return lines;
    const auto parts = reader.Parts(*run);
    if (!parts.ok()) return lines;
    for (const PartSummary& part : *parts) {
      const Status read = reader.ForEachPartLine(part.id, [&](std::string_view line) {
        lines.emplace_back(line.substr(0, line.find_last_not_of(' ') + 1));
      });
      EXPECT_TRUE(read.ok()) << read.reason();
    }
    return lines;
  }

  test_support::TempDir scratch_{"ql-journal"};
  std::string dir_ = scratch_.path().string();
  std::string path_ = dir_ + "/journal.sqlite3";
};

TEST_F(JournalWriterTest, RunPartsSamplesAndEventsAreCommittedAsTheyHappen) {
  TestJournal journal(path_);
  journal.BeginRun(Info(), Start());
  journal.Event(At(RunEventKind::kStart));
  for (int i = 0; i < 3; ++i) journal.Record(Sample(i));
  ASSERT_TRUE(journal.Flush());
  // Seen by another connection while the run goes on: committed.
  EXPECT_EQ(journal.Feed().Settled(), 3);
  EXPECT_EQ(Query("SELECT count(*) FROM samples"), 3);
  EXPECT_EQ(Query("SELECT count(*) FROM runs WHERE state='recording'"), 1);
  journal.Event(At(RunEventKind::kListCleared, "range changed"));
  journal.Record(Sample(3, "mV"));
  journal.Event(At(RunEventKind::kPause));
  ASSERT_TRUE(journal.Flush());
  EXPECT_EQ(Query("SELECT count(*) FROM runs WHERE state='paused'"), 1);
  journal.Event(At(RunEventKind::kResume));
  journal.Event(At(RunEventKind::kStop));
  journal.Finish();

  EXPECT_EQ(Query("SELECT count(*) FROM parts"), 2);
  EXPECT_EQ(Query("SELECT count(*) FROM samples s JOIN parts p ON s.id >> 32 = p.id "
                  "WHERE p.seq=2 AND p.unit='mV' AND p.base_unit='V' AND p.factor=0.001"),
            1);
  EXPECT_EQ(Query("SELECT count(*) FROM runs WHERE state='finished' AND end_us IS NOT NULL"), 1);
  EXPECT_EQ(Query("SELECT count(*) FROM events"), 5);
  EXPECT_EQ(Query("SELECT count(*) FROM events WHERE kind='list cleared' AND detail='range changed'"),
            1);
  // Each event under its own key, 1 to 5 in the order they came.
  EXPECT_EQ(Query("SELECT count(*) FROM events e WHERE seq = "
                  "(SELECT count(*) FROM events f WHERE f.id <= e.id)"),
            5);
  EXPECT_EQ(Query("SELECT utc_offset_s FROM samples LIMIT 1"), 3600);
  EXPECT_TRUE(journal.Reports().empty());
}

TEST_F(JournalWriterTest, OverRangeIsStoredAsNull) {
  TestJournal journal(path_);
  journal.BeginRun(Info(), Start());
  JournalSample s = Sample(0);
  s.value.reset();
  journal.Record(s);
  journal.Finish();
  EXPECT_EQ(Query("SELECT count(*) FROM samples WHERE value IS NULL"), 1);
}

// The name of every file in `dir` whose name starts with `prefix`, less
// the -wal and -shm files beside them.
std::vector<std::string> MovedAside(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename();
    if (name.rfind(prefix, 0) == 0 && !name.ends_with("-wal") && !name.ends_with("-shm"))
      names.push_back(entry.path().string());
  }
  return names;
}

TEST_F(JournalWriterTest, DamagedFileIsMovedAsideAndANewJournalStarted) {
  std::vector<char> junk(8192);
  std::mt19937 random(12);
  for (char& c : junk) c = static_cast<char>(random());
  std::ofstream(path_, std::ios::binary).write(junk.data(), static_cast<std::streamsize>(junk.size()));

  TestJournal journal(path_);
  journal.BeginRun(Info(), Start());
  journal.Record(Sample(0));
  journal.Finish();
  EXPECT_EQ(Query("SELECT count(*) FROM samples"), 1);
  ASSERT_EQ(journal.Reports().size(), 1u);
  EXPECT_NE(journal.Reports()[0].find("moved aside"), std::string::npos);
  const auto aside = MovedAside(dir_, "journal.sqlite3.corrupt-");
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(test_support::ReadBytes(aside[0]), std::string(junk.begin(), junk.end()));
}

// Pages past the first zeroed: opening the file does not notice, a full
// read does. The writer's background check finds it, moves the file aside
// and the run goes on in a new journal.
TEST_F(JournalWriterTest, DamagePastTheFirstPageIsFoundAndTheRunGoesOnInANewJournal) {
  {
    TestJournal journal(path_);
    journal.BeginRun(Info(), Start());
    JournalSample s = Sample(0);
    s.list_line.assign(3000, 'x');
    for (int i = 0; i < 40; ++i) journal.Record(s);
    journal.Event(At(RunEventKind::kStop));
    journal.Finish();
  }
  {
    test_support::Exec(path_, "PRAGMA wal_checkpoint(TRUNCATE)");
    std::fstream file(path_, std::ios::in | std::ios::out | std::ios::binary);
    const std::string zeros(2 * 4096, '\0');
    file.seekp(4096);
    file.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
  }
  const std::string damaged = test_support::ReadBytes(path_);

  TestJournal journal(path_);
  journal.BeginRun(Info(), Start());
  for (int i = 0; i < 5; ++i) journal.Record(Sample(i));
  ASSERT_TRUE(PollUntil([&] { return !MovedAside(dir_, "journal.sqlite3.corrupt-").empty(); }));
  for (int i = 5; i < 10; ++i) journal.Record(Sample(i));
  journal.Event(At(RunEventKind::kStop));
  const journal::WriterOutcome outcome = journal.Finish(5s);
  EXPECT_EQ(outcome.spilled + outcome.lost, 0) << testing::PrintToString(journal.Reports());
  const auto aside = MovedAside(dir_, "journal.sqlite3.corrupt-");
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(test_support::ReadBytes(aside[0]), damaged);
  // Every sample of the run is in one journal or the other, and the new
  // one holds the run to its stop.
  EXPECT_EQ(Query("SELECT count(*) FROM runs WHERE state='finished'"), 1);
  EXPECT_GE(Query("SELECT count(*) FROM samples"), 5);
  EXPECT_EQ(Query("SELECT max(id & 4294967295) FROM samples"), 10);
}

// The line is kept shorter (UTF-8, no trailing blanks) and comes back as
// the list had it: the micro and degree signs, blanks inside and at the end.
TEST_F(JournalWriterTest, ListLinesComeBackByteForByte) {
  const auto padded = [](std::string text) {
    text.resize(61, ' ');
    return text;
  };
  const std::string lines[] = {
      padded(" 14:02:37        1.234 \xB5"
             "Adc          DC\xB5"
             "A"),
      padded(" 14:02:38        23.5  \xB0"
             "C              TEMP"),
      std::string(61, ' '),
      padded(" 14:02:39 " + std::string(40, 'x') + "  end"),
  };
  {
    TestJournal journal(path_);
    journal.BeginRun(Info(), Start());
    for (const std::string& line : lines) {
      ASSERT_EQ(line.size(), 61u);
      JournalSample s = Sample(0);
      s.list_line = line;
      journal.Record(s);
    }
  }
  JournalReader reader;
  ASSERT_TRUE(reader.Open(path_).ok());
  const auto parts = reader.Parts(*reader.FindRun("last"));
  ASSERT_TRUE(parts.ok());
  ASSERT_EQ(parts->size(), 1u);
  const auto read = reader.PartLines((*parts)[0].id);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(*read, std::vector<std::string>(std::begin(lines), std::end(lines)));
  // Stored as UTF-8 for the sqlite3 shell, without the blanks at the end.
  EXPECT_EQ(Query("SELECT count(*) FROM samples WHERE line LIKE '% '"), 0);
  EXPECT_EQ(Query("SELECT count(*) FROM samples WHERE instr(line, char(181)) > 0"), 1);
  EXPECT_EQ(Query("SELECT count(*) FROM samples WHERE instr(line, char(176)) > 0"), 1);
}

// A file of another program's tables is kept aside and a new journal
// started; a newer program's journal is neither used nor touched.
TEST_F(JournalWriterTest, JournalOfAnotherLayout) {
  struct Case {
    const char* name;
    const char* sql;
    bool moved_aside;
  };
  for (const Case& c :
       {Case{"foreign", "CREATE TABLE samples(id INTEGER PRIMARY KEY, part_id INTEGER)", true},
        Case{"newer", "CREATE TABLE runs(id); PRAGMA user_version=99", false}}) {
    SCOPED_TRACE(c.name);
    const std::string folder = dir_ + "/" + c.name;
    fs::create_directory(folder);
    path_ = folder + "/journal.sqlite3";
    ASSERT_EQ(test_support::Exec(path_, c.sql), "");
    const std::string before = test_support::ReadBytes(path_);

    TestJournal journal(path_);
    journal.BeginRun(Info(), Start());
    journal.Record(Sample(0));
    journal.Flush();
    EXPECT_EQ(journal.Writer().Failing(), !c.moved_aside);
    const journal::WriterOutcome outcome = journal.Finish();
    ASSERT_FALSE(journal.Reports().empty());
    EXPECT_EQ(journal.Reports()[0].find("moved aside") != std::string::npos, c.moved_aside)
        << journal.Reports()[0];
    const auto aside = MovedAside(folder, "journal.sqlite3.corrupt-");
    EXPECT_EQ(aside.size(), c.moved_aside ? 1u : 0u);
    for (const std::string& file : aside) EXPECT_TRUE(test_support::ReadBytes(file) == before);
    if (c.moved_aside) {
      EXPECT_EQ(Query("SELECT count(*) FROM samples"), 1);
    } else {
      EXPECT_TRUE(test_support::ReadBytes(path_) == before) << "the newer journal was changed";
      // Nothing lost: the sample waits in the run's spill.
      EXPECT_EQ(outcome.spilled, 1);
    }
  }
}

// Root ignores permissions: a tmpfs of its own, remounted read-only, stands
// in for a read-only folder; others use the folder's permissions.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(const std::string& dir) : dir_(dir) {
    if (geteuid() == 0) mounted_ = mount_.Mount(dir_, 4096);
  }
  bool Usable() const { return geteuid() != 0 || mounted_; }
  void SetWritable(bool writable) {
    if (mounted_ && writable) {
      mount_.MakeWritable();
    } else if (mounted_) {
      mount_.MakeReadOnly();
    } else {
      fs::permissions(dir_, writable ? fs::perms::owner_all
                                     : fs::perms::owner_read | fs::perms::owner_exec);
    }
  }

 private:
  std::string dir_;
  test_support::TmpfsMount mount_;
  bool mounted_ = false;
};

// Neither the journal nor a spill can be written: told once, the samples
// wait in memory and all of them are written once the folder can be.
TEST_F(JournalWriterTest, UnwritableFolderIsToldOnceAndLosesNothing) {
  const std::string folder = dir_ + "/ro";
  fs::create_directory(folder);
  path_ = folder + "/journal.sqlite3";
  ReadOnlyFolder guard(folder);
  if (!guard.Usable()) GTEST_SKIP() << "cannot mount a tmpfs here";
  guard.SetWritable(false);
  TestJournal journal(path_);
  journal.BeginRun(Info(), Start());
  journal.Event(At(RunEventKind::kStart));
  for (int i = 0; i < 5; ++i) journal.Record(Sample(i));
  ASSERT_TRUE(PollUntil([&] { return journal.Writer().Failing(); }));
  for (int i = 5; i < 10; ++i) journal.Record(Sample(i));
  journal.Flush();
  guard.SetWritable(true);
  journal.Event(At(RunEventKind::kStop));
  const journal::WriterOutcome outcome = journal.Finish(5s);
  EXPECT_EQ(outcome.lost, 0);
  EXPECT_EQ(Query("SELECT count(*) FROM samples"), 10);
  EXPECT_EQ(Query("SELECT count(*) FROM runs WHERE state='finished'"), 1);
  std::size_t told = 0;
  for (const std::string& report : journal.Reports())
    told += report.find("Read-only") != std::string::npos ? 1u : 0u;
  EXPECT_EQ(told, 1u) << testing::PrintToString(journal.Reports());
}

TEST_F(JournalWriterTest, FullDiskIsToldOnceAndWhatWasCommittedStays) {
  if (geteuid() != 0) GTEST_SKIP() << "a small tmpfs needs root";
  const std::string small = dir_ + "/small";
  fs::create_directory(small);
  test_support::TmpfsMount mount;
  if (!mount.Mount(small, 256)) GTEST_SKIP() << "cannot mount a tmpfs here";
  path_ = small + "/journal.sqlite3";
  TestJournal journal(path_);
  journal.BeginRun(Info(), Start());
  JournalSample s = Sample(0);
  s.list_line.assign(2000, 'x');
  for (int i = 0; i < 400; ++i) journal.Record(s);
  ASSERT_TRUE(journal.Flush());
  const std::int64_t settled = journal.Feed().Settled();
  const journal::WriterOutcome outcome = journal.Finish();
  EXPECT_EQ(journal.Reports().size(), 1u);
  EXPECT_GT(settled, 0);
  EXPECT_EQ(outcome.committed + outcome.spilled + outcome.lost, 400);
  EXPECT_GT(outcome.lost, 0);
  EXPECT_GE(Query("SELECT count(*) FROM samples"), outcome.committed);
}

// Two feeds of one writer (two measuring windows) and two writers (two
// programs) record into one journal at once.
TEST_F(JournalWriterTest, SeveralRunsIntoOneJournalKeepEverySample) {
  // The runs are of 2023: kept all the same.
  const JournalSettings keep_all{true, 0, 1 << 20};
  TestJournal first(path_, keep_all);
  TestJournal second(path_, keep_all);
  const std::unique_ptr<JournalFeed> window = first.NewFeed();
  first.BeginRun(Info(), Start());
  second.BeginRun(Info(), Start());
  window->BeginRun(Info(), Start());
  for (int i = 0; i < 200; ++i) {
    first.Record(Sample(i));
    second.Record(Sample(i));
    window->Record(Sample(i));
  }
  first.Event(At(RunEventKind::kStop));
  second.Event(At(RunEventKind::kStop));
  window->Event(At(RunEventKind::kStop));
  const journal::WriterOutcome one = first.Finish(5s);
  const journal::WriterOutcome two = second.Finish(5s);
  EXPECT_EQ(one.committed, 400);
  EXPECT_EQ(two.committed, 200);
  EXPECT_EQ(one.spilled + two.spilled + one.lost + two.lost, 0);
  EXPECT_TRUE(first.Reports().empty()) << testing::PrintToString(first.Reports());
  EXPECT_TRUE(second.Reports().empty()) << testing::PrintToString(second.Reports());
  EXPECT_EQ(Query("SELECT count(*) FROM runs WHERE state='finished'"), 3);
  EXPECT_EQ(Query("SELECT count(*) FROM samples"), 600);
}

// Several programs started together may all find the journal missing and
// make it at once. Turning the new file to WAL then needs it alone for a
// moment, and SQLite may answer "busy" there without waiting; each must get
// the journal all the same.
TEST_F(JournalWriterTest, ProgramsMakingANewJournalAtOnceAllOpenIt) {
  constexpr int kRounds = 100;
  constexpr int kOpeners = 4;
  for (int round = 0; round < kRounds; ++round) {
    const std::string path = dir_ + "/new-" + std::to_string(round) + ".sqlite3";
    std::latch start(kOpeners);
    std::array<std::string, kOpeners> errors;
    std::vector<std::thread> openers;
    for (int i = 0; i < kOpeners; ++i) {
      openers.emplace_back([&, i] {
        Db db;
        start.arrive_and_wait();
        if (const Status opened = db.Open(path); !opened.ok())
          errors[static_cast<std::size_t>(i)] = opened.reason();
      });
    }
    for (std::thread& opener : openers) opener.join();
    for (const std::string& error : errors) ASSERT_EQ(error, "") << "round " << round;
  }
}

// Another connection holds the write lock for a while: the feed's calls
// never wait, every sample is settled (spilled) at once, and once the lock
// goes all of them are in the journal, in order, once.
TEST_F(JournalWriterTest, LockedJournalSpillsAndMergesEverySampleOnceInOrder) {
  TestJournal journal(path_);
  journal.BeginRun(Info(), Start());
  for (int i = 0; i < 5; ++i) journal.Record(Sample(i));
  ASSERT_TRUE(journal.Flush());
  auto holder = std::make_unique<LockHolder>(path_);
  ASSERT_TRUE(holder->Held());
  std::chrono::steady_clock::duration longest{};
  for (int i = 5; i < 40; ++i) {
    const auto before = std::chrono::steady_clock::now();
    journal.Record(Sample(i));
    if (i == 20) journal.Event(At(RunEventKind::kListCleared, "range changed"));
    longest = std::max(longest, std::chrono::steady_clock::now() - before);
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(PollUntil([&] { return journal.Feed().Settled() == 40; }));
  EXPECT_EQ(SpillFiles(path_).size(), 1u);
  EXPECT_LT(longest, 50ms) << "a feed call waited for the journal";
  holder->Release();
  journal.Event(At(RunEventKind::kStop));
  const journal::WriterOutcome outcome = journal.Finish(5s);
  EXPECT_EQ(outcome.spilled, 0);
  EXPECT_TRUE(SpillFiles(path_).empty());
  std::vector<std::string> expected;
  for (int i = 0; i < 40; ++i) expected.push_back("line " + std::to_string(i));
  EXPECT_EQ(StoredLines(), expected);
  EXPECT_EQ(Query("SELECT count(*) FROM runs WHERE state='finished'"), 1);
  EXPECT_EQ(Query("SELECT count(*) FROM parts"), 2);
}

// The lock outlasts the program: its spill stays, and the next program that
// records merges it. A copy of the spill merged again adds nothing.
TEST_F(JournalWriterTest, SpillLeftAtTheEndIsMergedByTheNextWriterOnce) {
  {
    TestJournal journal(path_);
    journal.BeginRun(Info(), Start());
    journal.Record(Sample(0));
    ASSERT_TRUE(journal.Flush());
    LockHolder holder(path_);
    ASSERT_TRUE(holder.Held());
    for (int i = 1; i < 12; ++i) journal.Record(Sample(i));
    journal.Event(At(RunEventKind::kStop));
    const journal::WriterOutcome outcome = journal.Finish(200ms);
    EXPECT_EQ(outcome.spilled, 11);
    EXPECT_EQ(outcome.lost, 0);
    ASSERT_EQ(outcome.spills.size(), 1u);
  }
  const std::vector<std::string> spills = SpillFiles(path_);
  ASSERT_EQ(spills.size(), 1u);
  const std::string copy = test_support::ReadBytes(spills[0]);
  std::vector<std::string> expected;
  for (int i = 0; i < 12; ++i) expected.push_back("line " + std::to_string(i));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    if (round == 1) std::ofstream(spills[0], std::ios::binary) << copy;
    TestJournal next(path_);
    ASSERT_TRUE(PollUntil([&] { return SpillFiles(path_).empty(); }));
    next.Finish();
    EXPECT_EQ(StoredLines(), expected);
    EXPECT_EQ(Query("SELECT count(*) FROM runs"), 1);
    EXPECT_EQ(Query("SELECT count(*) FROM runs WHERE state='finished'"), 1);
    EXPECT_EQ(Query("SELECT count(*) FROM events"), 1);
  }
}

// A window keeps its last run known after the stop (a save may follow), but
// the run is no longer live: the user may delete it while the program goes
// on, and a save that comes after that does not bring it back.
TEST_F(JournalWriterTest, FinishedRunOfARunningProgramCanBeDeleted) {
  TestJournal journal(path_);
  journal.BeginRun(Info(), Start());
  for (int i = 0; i < 3; ++i) journal.Record(Sample(i));
  journal.Event(At(RunEventKind::kStop));
  ASSERT_TRUE(journal.Flush());
  Status deleted = Status::Busy("not tried");
  ASSERT_TRUE(PollUntil([&] {
    deleted = DeleteRun(path_, 1);
    return deleted.ok();
  })) << deleted.reason();
  journal.Event(At(RunEventKind::kSaved, "run.rdg"));
  const WriterOutcome outcome = journal.Finish(5s);
  EXPECT_EQ(outcome.spilled + outcome.lost, 0);
  EXPECT_TRUE(SpillFiles(path_).empty());
  EXPECT_TRUE(journal.Reports().empty()) << testing::PrintToString(journal.Reports());
  EXPECT_EQ(Query("SELECT count(*) FROM runs"), 0);
  EXPECT_EQ(Query("SELECT count(*) FROM events"), 0);
}

}  // namespace
}  // namespace ql::journal
