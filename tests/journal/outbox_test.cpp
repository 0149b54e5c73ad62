// The journal as a publisher's outbox: committed samples after a cursor in
// id order with their run number (which runs on across a run's parts and
// starts again with each run), the backlog counted without counting rows,
// and the cursor written through the one writer, also while another
// program holds the journal for a while.

#include "journal/outbox.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "journal/journal_reader.h"
#include "support/poll_until.h"
#include "support/sqlite_probe.h"
#include "support/temp_dir.h"
#include "support/test_journal.h"

namespace ql::journal {
namespace {

constexpr std::int64_t kStartUs = 1'800'000'000'000'000;

PartInfo Volts() { return {"DCV", "Vdc", "39.99", "V", 1.0}; }
PartInfo Millivolts() { return {"DCV", "mVdc", "399.9", "V", 0.001}; }

class OutboxTest : public test_support::TempDirTest {
 protected:
  std::string Path() const { return PathOf("journal.sqlite3"); }

  // Records a run: `parts` parts of `samples` samples each, every second,
  // the third sample of the first part over range.
  static void RecordRun(test_support::TestJournal& journal, std::int64_t start_us, int parts,
                        int samples) {
    journal.BeginRun(RunInfo{"1.0", "cli", "/dev/pts/9", "COM2", 500, 600}, {start_us, 3600});
    for (int part = 0; part < parts; ++part) {
      if (part > 0)
        journal.Event({RunEventKind::kListCleared, {start_us + part * 100'000'000, 3600}, "unit"});
      for (int i = 1; i <= samples; ++i) {
        JournalSample sample;
        sample.time = {start_us + (part * 100 + i) * 1'000'000 + 250'000, 3600};
        if (!(part == 0 && i == 3)) sample.value = 1.5 * i;
        sample.list_line = "line";
        sample.part = part == 0 ? Volts() : Millivolts();
        journal.Record(sample);
      }
    }
    journal.Event({RunEventKind::kStop, {start_us + 999'000'000, 3600}, ""});
  }
};

TEST_F(OutboxTest, SamplesComeInIdOrderNumberedThroughTheirRun) {
  {
    test_support::TestJournal journal(Path());
    RecordRun(journal, kStartUs, 2, 4);
    // Two runs waiting at once are committed in either order.
    ASSERT_TRUE(journal.Flush());
    RecordRun(journal, kStartUs + 3'600'000'000, 1, 2);
    journal.Finish();
  }
  JournalReader reader;
  ASSERT_TRUE(reader.Open(Path()).ok());
  Outbox outbox(reader.Database());
  const StatusOr<std::vector<OutboxSample>> all = outbox.SamplesAfter(0, INT64_MAX, 100);
  ASSERT_TRUE(all.ok()) << all.status().reason();
  ASSERT_EQ(all->size(), 10u);
  struct Expected {
    std::int64_t run, run_seq;
    int part_seq;
    const char* unit;
  };
  const Expected expected[] = {{1, 1, 1, "Vdc"},  {1, 2, 1, "Vdc"},  {1, 3, 1, "Vdc"},
                               {1, 4, 1, "Vdc"},  {1, 5, 2, "mVdc"}, {1, 6, 2, "mVdc"},
                               {1, 7, 2, "mVdc"}, {1, 8, 2, "mVdc"}, {2, 1, 1, "Vdc"},
                               {2, 2, 1, "Vdc"}};
  for (std::size_t i = 0; i < all->size(); ++i) {
    SCOPED_TRACE(i);
    const OutboxSample& sample = (*all)[i];
    EXPECT_EQ(sample.run_id, expected[i].run);
    EXPECT_EQ(sample.run_seq, expected[i].run_seq);
    EXPECT_EQ(sample.part_seq, expected[i].part_seq);
    EXPECT_EQ(sample.part.unit, expected[i].unit);
    if (i > 0) {
      EXPECT_GT(sample.id, (*all)[i - 1].id);
    }
  }
  // Times to the millisecond with their offset; over range has no value.
  EXPECT_EQ((*all)[1].time.utc_us, kStartUs + 2'250'000);
  EXPECT_EQ((*all)[1].time.utc_offset_s, 3600);
  EXPECT_EQ((*all)[1].value, 3.0);
  EXPECT_FALSE((*all)[2].value.has_value());
  EXPECT_EQ((*all)[5].part.factor, 0.001);

  // From any cursor: the rest, bounded above and in number; and the count.
  for (std::size_t from = 0; from <= all->size(); ++from) {
    SCOPED_TRACE(from);
    const std::int64_t cursor = from == 0 ? 0 : (*all)[from - 1].id;
    const StatusOr<std::vector<OutboxSample>> rest = outbox.SamplesAfter(cursor, INT64_MAX, 3);
    ASSERT_TRUE(rest.ok());
    ASSERT_EQ(rest->size(), std::min<std::size_t>(3, all->size() - from));
    if (!rest->empty()) {
      EXPECT_EQ(rest->front().id, (*all)[from].id);
      EXPECT_EQ(rest->front().run_seq, (*all)[from].run_seq);
    }
    const StatusOr<std::int64_t> count = outbox.CountAfter(cursor);
    ASSERT_TRUE(count.ok());
    EXPECT_EQ(*count, static_cast<std::int64_t>(all->size() - from));
  }
  const StatusOr<std::vector<OutboxSample>> bounded =
      outbox.SamplesAfter(0, (*all)[3].id, 100);
  ASSERT_TRUE(bounded.ok());
  EXPECT_EQ(bounded->size(), 4u);
  EXPECT_EQ(*outbox.NewestSampleId(), all->back().id);
  const StatusOr<std::vector<OutboxPart>> parts = outbox.PartsFrom(2);
  ASSERT_TRUE(parts.ok());
  ASSERT_EQ(parts->size(), 2u);
  EXPECT_EQ(parts->front().id, 2);
  EXPECT_EQ(parts->front().run_id, 1);
  EXPECT_EQ(parts->front().newest_id, (*all)[7].id);
  EXPECT_EQ(parts->back().newest_id, all->back().id);

  const StatusOr<std::vector<OutboxEvent>> events = outbox.EventsAfter(1, 0);
  ASSERT_TRUE(events.ok());
  ASSERT_EQ(events->size(), 2u);  // the clearing and the stop
  EXPECT_EQ(events->front().kind, "list cleared");
  EXPECT_EQ(events->front().detail, "unit");
  EXPECT_EQ(events->back().kind, "stop");
  const StatusOr<std::vector<OutboxEvent>> after = outbox.EventsAfter(1, events->front().seq);
  ASSERT_TRUE(after.ok());
  ASSERT_EQ(after->size(), 1u);
  EXPECT_EQ(after->front().kind, "stop");
  EXPECT_EQ(*outbox.RecordedRun(kStartUs, ::getpid()), 1);
  EXPECT_EQ(outbox.RecordedRun(kStartUs + 1, ::getpid()).status().code(), Status::Code::kNotFound);
}

TEST_F(OutboxTest, TheWriterStoresEachBrokersNewestCursorAlsoAfterTheJournalWasHeld) {
  test_support::TestJournal journal(Path());
  RecordRun(journal, kStartUs, 1, 2);
  ASSERT_TRUE(journal.Flush());
  std::string id;
  {
    JournalReader reader;
    ASSERT_TRUE(reader.Open(Path()).ok());
    id = *reader.JournalId();
  }
  // A cursor of another journal (one moved aside) is no cursor here.
  journal.Writer().SavePublishCursor("mqtt://other", 4, "another journal's id");
  journal.Writer().SavePublishCursor("mqtt://a", 5, id);
  journal.Writer().SavePublishCursor("mqtt://a", 7, id);
  journal.Writer().SavePublishCursor("mqtts://b:8883", 3, id);
  const auto cursorOf = [&](const std::string& broker) {
    return test_support::Rows(Path(), "SELECT sample_id FROM publish_cursors WHERE broker = '" +
                                          broker + "'");
  };
  EXPECT_TRUE(test_support::PollUntil([&] { return cursorOf("mqtt://a") == std::vector<std::string>{"7"}; }));
  EXPECT_TRUE(test_support::PollUntil([&] { return cursorOf("mqtts://b:8883") == std::vector<std::string>{"3"}; }));

  // Another program holds the journal: the cursor waits, and goes in once
  // it is free; the newest of those that came meanwhile.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(Path().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  journal.Writer().SavePublishCursor("mqtt://a", 8, id);
  journal.Writer().SavePublishCursor("mqtt://a", 9, id);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  EXPECT_TRUE(test_support::PollUntil([&] { return cursorOf("mqtt://a") == std::vector<std::string>{"9"}; }));

  // One handed over just before the end is written by the end.
  journal.Writer().SavePublishCursor("mqtt://a", 10, id);
  journal.Finish();
  EXPECT_EQ(cursorOf("mqtt://a"), std::vector<std::string>{"10"});

  JournalReader reader;
  ASSERT_TRUE(reader.Open(Path()).ok());
  Outbox outbox(reader.Database());
  EXPECT_EQ(**outbox.Cursor("mqtt://a"), 10);
  EXPECT_FALSE(outbox.Cursor("mqtt://never")->has_value());
  EXPECT_FALSE(outbox.Cursor("mqtt://other")->has_value());
}

}  // namespace
}  // namespace ql::journal
