// Marks on a real journal: added into a run while its writer records it
// (nothing of the run's own rows is lost or taken), edited, deleted, listed
// by the reader, gone with their run; the newest live run found by its
// owner lock; the desktop program's queue.

#include "journal/marks.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "journal/journal_reader.h"
#include "journal/mark_queue.h"
#include "journal/run_actions.h"
#include "support/poll_until.h"
#include "support/sqlite_probe.h"
#include "support/temp_dir.h"
#include "support/test_journal.h"

namespace ql::journal {
namespace {

using test_support::PollUntil;
using test_support::TestJournal;

// Every sample, event and mark time in these tests is an offset in microseconds from this base, so
// their order can be read by adding offsets.
constexpr std::int64_t kStartUs = 1'765'000'000'000'000;

// Only the time and the value change between samples; the UTC offset of 3600 s, the line text and
// the part's description are the same for all, so a test's samples differ only by when they were
// taken and what they read.
JournalSample SampleAt(std::int64_t utc_us, double value) {
  return {{utc_us, 3600}, value, "DCV  1.000 Vdc", {"DCV", "Vdc", "3.999", "V", 1.0}};
}

class MarksTest : public test_support::TempDirTest {
 protected:
  // Starts a run in `journal` with one sample and waits until it is stored.
  std::int64_t StoredRun(TestJournal& journal, std::int64_t start_us) {
    // The run begins, gets its start event and one sample half a second later; RunId stays 0 until
    // the writer has stored the run, so polling for a nonzero id is what lets the caller mark the
    // run at once.
    journal.BeginRun(RunInfo{"1.0", "cli", "/dev/pts/3", "COM1", 500, 1.0}, {start_us, 3600});
    journal.Event({RunEventKind::kStart, {start_us, 3600}, ""});
    journal.Record(SampleAt(start_us + 500'000, 1.0));
    EXPECT_TRUE(journal.Flush());
    EXPECT_TRUE(PollUntil([&] { return journal.Feed().RunId() != 0; }));
    return journal.Feed().RunId();
  }

  // The ASSERT ends only this helper on failure, not the calling test, which then goes on with an
  // unopened Db.
  void OpenToMark(Db& db) {
    const Status opened = OpenJournalToMark(db, path_);
    ASSERT_TRUE(opened.ok()) << opened.reason();
  }

  const std::string path_ = PathOf("journal.sqlite3");
};

TEST_F(MarksTest, AMarkIntoALiveRunLeavesEveryRowOfItsWriter) {
  TestJournal live(path_);
  // The second run starts 10 s later and is stopped and finished, so it is newer but not live;
  // NewestLiveRun must still return the first.
  const std::int64_t run = StoredRun(live, kStartUs);
  {
    // A finished run made after it: not live, so not the newest live one.
    TestJournal ended(path_);
    StoredRun(ended, kStartUs + 10'000'000);
    ended.Event({RunEventKind::kStop, {kStartUs + 20'000'000, 3600}, ""});
    ended.Finish();
  }
  Db db;
  OpenToMark(db);
  const StatusOr<std::int64_t> newest = NewestLiveRun(db);
  ASSERT_TRUE(newest.ok()) << newest.status().reason();
  EXPECT_EQ(*newest, run);

  // Marks go in out of time order: the first at +0.7 s, the second at +0.6 s, with the writer
  // adding events and a sample between them.
  const StatusOr<std::int64_t> first =
      AddMark(db, run, {kStartUs + 700'000, 3600}, "opened the oven");
  ASSERT_TRUE(first.ok()) << first.status().reason();
  // The writer goes on: its next events and samples keep their own keys.
  live.Event({RunEventKind::kPause, {kStartUs + 800'000, 3600}, ""});
  live.Event({RunEventKind::kResume, {kStartUs + 900'000, 3600}, ""});
  live.Record(SampleAt(kStartUs + 1'000'000, 2.0));
  const StatusOr<std::int64_t> second =
      AddMark(db, run, {kStartUs + 600'000, 3600}, "changed the load");
  ASSERT_TRUE(second.ok()) << second.status().reason();
  // Ids follow the order of adding, not the marks' times.
  EXPECT_GT(*second, *first);
  live.Event({RunEventKind::kStop, {kStartUs + 2'000'000, 3600}, ""});
  live.Finish();
  EXPECT_TRUE(live.Reports().empty());

  const std::string id = std::to_string(run);
  // Event numbers stay 1 to 4 without a gap, so neither mark took an event number from the writer.
  EXPECT_EQ(test_support::Rows(path_,
                               "SELECT seq, kind FROM events WHERE run_id=" + id + " ORDER BY seq"),
            (std::vector<std::string>{"1|start", "2|pause", "3|resume", "4|stop"}));
  // A sample's key holds its part's id in the upper 32 bits; the two samples are the one from
  // StoredRun and the one at +1 s.
  EXPECT_EQ(test_support::Query(path_,
                                "SELECT count(*) FROM samples s JOIN parts p"
                                " ON s.id >> 32 = p.id WHERE p.run_id=" +
                                    id),
            2);

  JournalReader reader;
  ASSERT_TRUE(reader.Open(path_).ok());
  const StatusOr<std::vector<Mark>> marks = reader.Marks(run);
  ASSERT_TRUE(marks.ok()) << marks.status().reason();
  // Listed by time: [0] is the +0.6 s mark added second, [1] the +0.7 s one added first, never
  // edited, so it has no edited time.
  ASSERT_EQ(marks->size(), 2u);
  // In time order, whatever order they were added in.
  EXPECT_EQ((*marks)[0].text, "changed the load");
  EXPECT_EQ((*marks)[0].time.utc_us, kStartUs + 600'000);
  EXPECT_EQ((*marks)[0].time.utc_offset_s, 3600);
  EXPECT_EQ((*marks)[1].id, *first);
  EXPECT_FALSE((*marks)[1].edited_us);
  EXPECT_GT((*marks)[1].created_us, 0);
}

TEST_F(MarksTest, EditedDeletedAndGoneWithTheirRun) {
  std::int64_t run = 0;
  {
    TestJournal journal(path_);
    run = StoredRun(journal, kStartUs);
    // The run is stopped but its journal is dropped without Finish.
    journal.Event({RunEventKind::kStop, {kStartUs + 1'000'000, 3600}, ""});
  }
  Db db;
  OpenToMark(db);
  // A run that has ended still takes marks.
  const StatusOr<std::int64_t> kept = AddMark(db, run, {kStartUs, 0}, "before");
  const StatusOr<std::int64_t> dropped = AddMark(db, run, {kStartUs, 0}, "typo");
  ASSERT_TRUE(kept.ok() && dropped.ok());

  // Non-ASCII UTF-8 text must come back byte for byte.
  ASSERT_TRUE(EditMark(db, *kept, "after \xC3\xA9").ok());
  ASSERT_TRUE(DeleteMark(db, *dropped).ok());
  StatusOr<std::vector<Mark>> marks = RunMarks(db, run);
  ASSERT_TRUE(marks.ok());
  ASSERT_EQ(marks->size(), 1u);
  EXPECT_EQ((*marks)[0].text, "after \xC3\xA9");
  ASSERT_TRUE((*marks)[0].edited_us);
  // Greater or equal, because an edit may land within the same clock reading as the creation.
  EXPECT_GE(*(*marks)[0].edited_us, (*marks)[0].created_us);

  // Deleting the run leaves no marks at all, so marks go with their run.
  ASSERT_TRUE(DeleteRun(db, run, std::chrono::milliseconds(1000)).ok());
  EXPECT_EQ(test_support::Query(path_, "SELECT count(*) FROM marks"), 0);
}

TEST_F(MarksTest, Refusals) {
  std::int64_t run = 0;
  {
    TestJournal journal(path_);
    run = StoredRun(journal, kStartUs);
    journal.Event({RunEventKind::kStop, {kStartUs + 1'000'000, 3600}, ""});
  }
  Db db;
  OpenToMark(db);
  const StatusOr<std::int64_t> mark = AddMark(db, run, {kStartUs, 0}, "kept");
  ASSERT_TRUE(mark.ok());
  struct Case {
    const char* name;
    Status status;
    Status::Code code;
  };
  // The initializer runs each call in turn against the file; NewestLiveRun finds nothing because
  // the only run is stopped, run + 1 and mark + 1 name no rows, and text of only a space and a tab
  // counts as blank.
  const Case cases[] = {
      {"no live run", NewestLiveRun(db).status(), Status::Code::kNotFound},
      {"no such run", AddMark(db, run + 1, {kStartUs, 0}, "x").status(), Status::Code::kNotFound},
      {"blank text", AddMark(db, run, {kStartUs, 0}, " \t").status(), Status::Code::kInvalid},
      {"edit to blank", EditMark(db, *mark, ""), Status::Code::kInvalid},
      {"edit no such mark", EditMark(db, *mark + 1, "x"), Status::Code::kNotFound},
      {"delete no such mark", DeleteMark(db, *mark + 1), Status::Code::kNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.status.code(), c.code) << c.status.reason();
  }
  // None of them changed the mark there is.
  EXPECT_EQ(test_support::Rows(path_, "SELECT id, text FROM marks"),
            (std::vector<std::string>{std::to_string(*mark) + "|kept"}));
  Db none;
  // Opening a missing file to mark fails with kNotFound and must not create it.
  EXPECT_EQ(OpenJournalToMark(none, PathOf("missing.sqlite3")).code(), Status::Code::kNotFound);
  EXPECT_FALSE(std::filesystem::exists(PathOf("missing.sqlite3")));
}

TEST_F(MarksTest, WaitsOutAnotherProgramsWriteTransaction) {
  std::int64_t run = 0;
  {
    TestJournal journal(path_);
    run = StoredRun(journal, kStartUs);
  }
  Db db;
  OpenToMark(db);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path_.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  // The other connection holds the write lock for about 300 ms; AddMark has to wait for the COMMIT
  // rather than fail as busy.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  std::thread release([other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  });
  const StatusOr<std::int64_t> mark = AddMark(db, run, {kStartUs, 0}, "late");
  // Joined before the close, so the thread's COMMIT has finished on the other connection before
  // sqlite3_close releases it.
  release.join();
  sqlite3_close(other);
  EXPECT_TRUE(mark.ok()) << mark.status().reason();
}

TEST_F(MarksTest, TheQueueWritesOffTheCallersThreadAndTellsEach) {
  TestJournal live(path_);
  const std::int64_t run = StoredRun(live, kStartUs);
  MarkQueue queue(path_);
  // Add only queues the mark; it is written off the caller's thread, and TakeResults returns what
  // has finished since the last call, so results are gathered until both are in.
  ASSERT_TRUE(queue.Add({run, {kStartUs + 100, 0}, "from the window"}));
  ASSERT_TRUE(queue.Add({run + 5, {kStartUs + 200, 0}, "nowhere"}));
  std::vector<MarkResult> results;
  ASSERT_TRUE(PollUntil([&] {
    for (MarkResult& result : queue.TakeResults()) results.push_back(std::move(result));
    return results.size() == 2;
  }));
  // The results are checked by index in the order the marks were added; run + 5 names no run, so
  // it fails with kNotFound and gets no mark id.
  EXPECT_TRUE(results[0].status.ok()) << results[0].status.reason();
  EXPECT_EQ(results[0].run_id, run);
  EXPECT_GT(results[0].mark_id, 0);
  EXPECT_EQ(results[1].status.code(), Status::Code::kNotFound);
  EXPECT_EQ(results[1].mark_id, 0);
  // Only the mark for the live run reached the table.
  EXPECT_EQ(test_support::Rows(path_, "SELECT run_id, text FROM marks"),
            (std::vector<std::string>{std::to_string(run) + "|from the window"}));
}

TEST_F(MarksTest, ALateEventGoesAfterAFinishedRunsOwnEvents) {
  std::int64_t run = 0;
  {
    TestJournal journal(path_);
    run = StoredRun(journal, kStartUs);
    journal.Event({RunEventKind::kStop, {kStartUs + 1'000'000, 3600}, ""});
    journal.Finish();
  }
  MarkQueue queue(path_);
  // A mark given an event kind is written as an event of the run instead of a mark, even after the
  // run has finished.
  ASSERT_TRUE(queue.Add({run, {kStartUs + 9'000'000, 3600}, "DCV below 11.5 V, reading 11 V",
                         RunEventKind::kAlarmAcknowledged}));
  ASSERT_TRUE(queue.Add({run + 5, {kStartUs + 9'000'000, 3600}, "x", RunEventKind::kAlarmAcknowledged}));
  std::vector<MarkResult> results;
  ASSERT_TRUE(PollUntil([&] {
    for (MarkResult& result : queue.TakeResults()) results.push_back(std::move(result));
    return results.size() == 2;
  }));
  EXPECT_TRUE(results[0].status.ok()) << results[0].status.reason();
  EXPECT_EQ(results[1].status.code(), Status::Code::kNotFound);
  JournalReader reader;
  ASSERT_TRUE(reader.Open(path_).ok());
  const auto events = reader.Events(run);
  ASSERT_TRUE(events.ok());
  std::vector<std::string> kinds;
  for (const StoredEvent& event : *events) kinds.push_back(event.kind + ": " + event.detail);
  // The acknowledged alarm comes after the run's own stop event, with the mark's text as its
  // detail; start and stop have empty details.
  EXPECT_EQ(kinds, (std::vector<std::string>{"start: ", "stop: ",
                                             "alarm acknowledged: DCV below 11.5 V, reading 11 V"}));
  // Neither request left a row in marks.
  EXPECT_TRUE(test_support::Rows(path_, "SELECT 1 FROM marks").empty());
}

}  // namespace
}  // namespace ql::journal
