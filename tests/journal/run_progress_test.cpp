// JournalReader::Progress, the question a history view asks of its run once
// a second: on journals of several runs it agrees with the full listing
// (state, start, each part's base unit and newest sample), and it reads the
// marks again exactly when one was added, edited or deleted.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "journal/journal_reader.h"
#include "journal/marks.h"
#include "support/poll_until.h"
#include "support/temp_dir.h"
#include "support/test_journal.h"

namespace ql::journal {
namespace {

using test_support::PollUntil;
using test_support::TestJournal;

// Checks that a reader's per-run progress query agrees with its full run listing and that it hands
// back marks only when they changed. The journals come from a finished run and a live one written
// through TestJournal, and from an old-layout fixture; JournalReader reads them back. Progress
// takes a run id, where 0 means the newest run, and the last MarksVersion the caller saw. Marks
// are changed through a separate Db opened for marking, so the reader must notice changes made
// outside its own handle.
constexpr std::int64_t kStartUs = 1'765'000'000'000'000;
const PartInfo kVolts{"DCV", "Vdc", "3.999", "V", 1.0};
const PartInfo kMillivolts{"DCV", "mVdc", "399.9", "V", 0.001};
const PartInfo kMilliamps{"DCA", "mAdc", "399.9", "A", 0.001};

// Records one sample `ms` milliseconds after kStartUs, with offset 3600 s and value 1.5; ms 500,
// for example, gives utc_us kStartUs + 500'000.
void Sample(TestJournal& journal, std::int64_t ms, const PartInfo& part) {
  journal.Record({{kStartUs + ms * 1000, 3600}, 1.5, "line", part});
}

class RunProgressTest : public test_support::TempDirTest {
 protected:
  // Every run the listing shows, asked again one at a time.
  void ExpectProgressAgreesWithRuns(JournalReader& reader) {
    const StatusOr<std::vector<RunSummary>> runs = reader.Runs();
    ASSERT_TRUE(runs.ok()) << runs.status().reason();
    ASSERT_GE(runs->size(), 2u);
    for (const RunSummary& run : *runs) {
      SCOPED_TRACE("run " + std::to_string(run.id));
      // An empty MarksVersion is passed; this check compares only the run and part fields, not the
      // marks.
      const StatusOr<RunProgress> progress = reader.Progress(run.id, MarksVersion{});
      ASSERT_TRUE(progress.ok()) << progress.status().reason();
      EXPECT_EQ(progress->id, run.id);
      EXPECT_EQ(progress->start_us, run.start_us);
      EXPECT_EQ(progress->start_offset_s, run.start_offset_s);
      EXPECT_EQ(progress->state, run.state);
      // Parts are compared by index, so Progress must list them in the same order as the listing.
      ASSERT_EQ(progress->parts.size(), run.part_list.size());
      for (std::size_t i = 0; i < run.part_list.size(); ++i) {
        EXPECT_EQ(progress->parts[i].id, run.part_list[i].id);
        EXPECT_EQ(progress->parts[i].base_unit, run.part_list[i].base_unit);
        EXPECT_EQ(progress->parts[i].function, run.part_list[i].function);
        EXPECT_EQ(progress->parts[i].unit, run.part_list[i].unit);
        EXPECT_EQ(progress->parts[i].range, run.part_list[i].range);
        EXPECT_EQ(progress->parts[i].last_ms, run.part_list[i].last_ms);
      }
    }
    // The listing puts the newest run first, so run id 0 must give the id of runs->front().
    const StatusOr<RunProgress> newest = reader.Progress(0, MarksVersion{});
    ASSERT_TRUE(newest.ok());
    EXPECT_EQ(newest->id, runs->front().id);
    // One past the newest id names no run, and that must be reported as kNotFound.
    EXPECT_EQ(reader.Progress(runs->front().id + 1, MarksVersion{}).status().code(),
              Status::Code::kNotFound);
  }

  const std::string path_ = PathOf("journal.sqlite3");
};

TEST_F(RunProgressTest, AgreesWithTheListingOnFinishedLiveAndEmptyRuns) {
  {
    // Two quantities, the first over two ranges, and a part with no sample.
    TestJournal journal(path_);
    journal.BeginRun(RunInfo{"1.0", "cli", "/dev/pts/3", "COM1", 500, 1.0}, {kStartUs, 3600});
    // Ten volt samples at 0, 500, …, 4500 ms, then one in mV with the same base unit and one in
    // mA, so the run ends up with three parts.
    for (std::int64_t ms = 0; ms < 5000; ms += 500) Sample(journal, ms, kVolts);
    Sample(journal, 5500, kMillivolts);
    Sample(journal, 6000, kMilliamps);
    journal.Event({RunEventKind::kStop, {kStartUs + 7'000'000, 3600}, ""});
  }
  TestJournal live(path_);
  live.BeginRun(RunInfo{"1.0", "gui", "/dev/pts/4", "COM1", 500, 1.0}, {kStartUs + 3'600'000'000, 0});
  live.Event({RunEventKind::kStart, {kStartUs + 3'600'000'000, 0}, ""});
  ASSERT_TRUE(live.Flush());
  // The run id shows in the feed only once the writer has stored the run, which is why it is
  // polled rather than read once.
  ASSERT_TRUE(PollUntil([&] { return live.Feed().RunId() != 0; }));

  JournalReader reader;
  ASSERT_TRUE(reader.Open(path_).ok());
  // The live run, stored before its first sample: no part yet.
  ExpectProgressAgreesWithRuns(reader);
  for (std::int64_t ms = 3'600'000; ms < 3'610'000; ms += 500) Sample(live, ms, kVolts);
  ASSERT_TRUE(live.Flush());
  ExpectProgressAgreesWithRuns(reader);
  const StatusOr<RunProgress> growing = reader.Progress(0, MarksVersion{});
  ASSERT_TRUE(growing.ok());
  // No stop event has been recorded for this run and its writer is still open, so it is still
  // recording.
  EXPECT_EQ(growing->state, "recording");
  ASSERT_EQ(growing->parts.size(), 1u);
  // The last sample is at 3'609'500 ms after kStartUs and the run began 3'600'000 ms after it, so
  // last_ms counts from the run's start: 9500.
  EXPECT_EQ(growing->parts[0].last_ms, 9500);
}

TEST_F(RunProgressTest, AgreesWithTheListingOnAnOldLayout) {
  // Layout 1 stored no base unit: both follow it from the part's unit.
  const std::string copy = PathOf("layout1.sqlite3");
  // The fixture is copied so that the reader opens a scratch file and the checked-in one is left
  // as it is.
  std::filesystem::copy_file(std::string(QL_JOURNAL_FIXTURES) + "/layout1.sqlite3", copy);
  JournalReader reader;
  ASSERT_TRUE(reader.Open(copy).ok());
  ExpectProgressAgreesWithRuns(reader);
  const StatusOr<RunProgress> first = reader.Progress(1, MarksVersion{});
  ASSERT_TRUE(first.ok());
  // On a first call with an empty MarksVersion the marks come back even when run 1 has none, as an
  // empty list and not as null.
  ASSERT_TRUE(first->marks);
  EXPECT_TRUE(first->marks->empty());
}

TEST_F(RunProgressTest, ReadsTheMarksAgainExactlyWhenTheyChanged) {
  std::int64_t run = 0;
  {
    TestJournal journal(path_);
    journal.BeginRun(RunInfo{"1.0", "cli", "/dev/pts/3", "COM1", 500, 1.0}, {kStartUs, 3600});
    Sample(journal, 0, kVolts);
    ASSERT_TRUE(journal.Flush());
    ASSERT_TRUE(PollUntil([&] { return journal.Feed().RunId() != 0; }));
    run = journal.Feed().RunId();
  }
  Db db;
  ASSERT_TRUE(OpenJournalToMark(db, path_).ok());
  const StatusOr<std::int64_t> first = AddMark(db, run, {kStartUs, 3600}, "first");
  const StatusOr<std::int64_t> second = AddMark(db, run, {kStartUs + 1000, 3600}, "second");
  ASSERT_TRUE(first.ok() && second.ok());

  JournalReader reader;
  ASSERT_TRUE(reader.Open(path_).ok());
  // Starts empty, so the first call reads the marks; after that it holds the version carried by
  // the last answer.
  MarksVersion known;
  // Each change, then the texts the run's marks have after it.
  struct Step {
    const char* change;
    std::function<Status()> make;
    std::vector<std::string> texts;
  };
  // Covers an edit, an add, and deletion of the newest mark and of an older one; each must count
  // as a change.
  const std::vector<Step> steps = {
      {"first look", [] { return Status(); }, {"first", "second"}},
      {"an edit", [&] { return EditMark(db, *first, "edited"); }, {"edited", "second"}},
      {"the newest deleted", [&] { return DeleteMark(db, *second); }, {"edited"}},
      {"one added in its place",
       [&] { return AddMark(db, run, {kStartUs + 2000, 3600}, "third").status(); },
       {"edited", "third"}},
      {"an older one deleted", [&] { return DeleteMark(db, *first); }, {"third"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.change);
    ASSERT_TRUE(step.make().ok());
    const StatusOr<RunProgress> changed = reader.Progress(run, known);
    ASSERT_TRUE(changed.ok()) << changed.status().reason();
    ASSERT_TRUE(changed->marks);
    std::vector<std::string> texts;
    for (const Mark& mark : *changed->marks) texts.push_back(mark.text);
    EXPECT_EQ(texts, step.texts);
    // Keeping the version from this answer means the next call reads the marks only if something
    // changed after it.
    known = changed->marks_version;
    // Asked again with nothing changed: the marks are not read.
    const StatusOr<RunProgress> same = reader.Progress(run, known);
    ASSERT_TRUE(same.ok());
    // With nothing changed, marks is null rather than an empty list, which is how a caller tells
    // "unchanged" from "none left".
    EXPECT_FALSE(same->marks);
  }
}

}  // namespace
}  // namespace ql::journal
