// Sample times read from a journal are range-checked before any arithmetic:
// the helpers give no time where int64 cannot hold one, and a journal whose
// start and milliseconds make such a time is reported as damaged by the
// run list and the CSV export rather than computed (the sanitizer builds
// catch any overflow). Extreme times and offsets still format.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "journal/csv_export.h"
#include "journal/journal_reader.h"
#include "journal/schema.h"
#include "journal/stored_line.h"
#include "support/sqlite_probe.h"
#include "support/temp_dir.h"

namespace ql::journal {
namespace {

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int32_t kMinOffset = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMaxOffset = std::numeric_limits<std::int32_t>::max();

TEST(StoredTimeTest, FloorDivRoundsDownAcrossTheWholeRange) {
  struct Case {
    std::int64_t a, floor;
  };
  const Case cases[] = {
      {kMax, 9'223'372'036'854'775},
      {kMin, -9'223'372'036'854'776},
      {-1, -1},
      {-1000, -1},
      {-1001, -2},
      {999, 0},
      {1000, 1},
      {0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(FloorDiv<1000>(c.a), c.floor) << c.a;
  EXPECT_EQ(FloorDiv<1'000'000>(kMin), -9'223'372'036'855);
}

TEST(StoredTimeTest, SampleTimeOnlyWhereInt64HoldsIt) {
  struct Case {
    std::int64_t start_us, ms;
    std::optional<std::int64_t> utc_us;
  };
  const Case cases[] = {
      {0, 0, 0},
      {1'765'375'357'999'999, 1, 1'765'375'358'000'000},  // the start's millisecond counts
      {-1, 0, -1000},
      {-1'234'567, 2, -1'233'000},
      {0, -5, -5000},
      {kMax, 0, 9'223'372'036'854'775'000},
      {kMax, 1, std::nullopt},  // one millisecond past the last one
      {kMin, 1, -9'223'372'036'854'775'000},
      {kMin, 0, std::nullopt},  // the first millisecond starts below int64
      {0, kMax / 1000, 9'223'372'036'854'775'000},
      {0, kMax / 1000 + 1, std::nullopt},
      {0, kMin / 1000, -9'223'372'036'854'775'000},
      {0, kMin / 1000 - 1, std::nullopt},
      {0, kMax, std::nullopt},
      {0, kMin, std::nullopt},
      {kMax, kMax, std::nullopt},
      {kMin, kMin, std::nullopt},
      {kMax, -9'223'372'036'854'775, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SampleUtcUs(c.start_us, c.ms), c.utc_us) << c.start_us << " " << c.ms;
}

// What the writer stores comes back as the sample's millisecond; a time
// that could not come back is not stored.
TEST(StoredTimeTest, MsSinceStartComesBackThroughSampleUtcUs) {
  struct Case {
    std::int64_t utc_us, start_us;
    std::optional<std::int64_t> ms;
  };
  const Case cases[] = {
      {1'765'375'358'250'400, 1'765'375'357'999'999, 251},
      {-1, 0, -1},
      {0, -1, 1},
      {kMax, kMin, 18'446'744'073'709'551},
      {kMin + 808, kMax, -18'446'744'073'709'550},
      {kMin + 807, 0, std::nullopt},
      {kMin, kMin, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<std::int64_t> ms = MsSinceStart(c.utc_us, c.start_us);
    EXPECT_EQ(ms, c.ms) << c.utc_us << " " << c.start_us;
    if (ms) {
      EXPECT_EQ(SampleUtcUs(c.start_us, *ms), FloorDiv<1000>(c.utc_us) * 1000);
    }
  }
}

TEST(StoredTimeTest, IsoTimeOfExtremeTimesAndOffsets) {
  struct Case {
    std::int64_t utc_us;
    std::int32_t offset_s;
    const char* text;
  };
  const Case cases[] = {
      {1'765'375'357'250'000, 3600, "2025-12-10T15:02:37.250+01:00"},
      {-1, 0, "1969-12-31T23:59:59.999+00:00"},
      {-1'234'567, -12'600, "1969-12-31T20:29:58.765-03:30"},
      {kMax, 0, "294247-01-10T04:00:54.775+00:00"},
      {kMin, 0, "-290308-12-21T19:59:05.224+00:00"},
      {kMax, kMaxOffset, "294315-01-29T07:15:01.775+596523:14"},
      {kMin, kMinOffset, "-290376-12-03T16:44:57.224-596523:14"},
  };
  for (const Case& c : cases) EXPECT_EQ(IsoTime(c.utc_us, c.offset_s), c.text) << c.utc_us;
}

// The start as the desktop program shows it: to the second, whatever the
// year's width.
TEST(StoredTimeTest, LocalDateTimeTextStopsAtTheSecond) {
  EXPECT_EQ(LocalDateTimeText(1'765'375'357'250'000, 3600), "2025-12-10 15:02:37");
  EXPECT_EQ(LocalDateTimeText(kMax, 0), "294247-01-10 04:00:54");
  EXPECT_EQ(LocalDateTimeText(kMin, 0), "-290308-12-21 19:59:05");
}

// Journals of one unfinished run, started at `start_us`, with one sample
// `ms` after it at `offset_s`: the run list and the export take its time
// from these alone.
class DamagedTimeTest : public ::testing::Test {
 protected:
  struct Case {
    std::int64_t start_us, ms;
    std::int32_t offset_s;
  };

  // A new journal file holding `c`.
  std::string Make(const Case& c) {
    const std::string path = dir_.PathOf("journal" + std::to_string(++made_) + ".sqlite3");
    const std::string sql =
        std::string(kSchema) + "PRAGMA user_version=" + std::to_string(kSchemaVersion) +
        ";"
        "INSERT INTO runs(id, uid, start_us, start_offset_s, program_version, face,"
        " device_path, port_name, sampling_ms, db_reference, state, pid, boot_id,"
        " heartbeat_us) VALUES(1, 'u', " +
        std::to_string(c.start_us) +
        ", 0, '', '', '', '', 500, 600, 'finished', 0, '', 0);"
        "INSERT INTO parts(id, run_id, seq, function, unit, range, base_unit, factor)"
        " VALUES(1, 1, 1, 'DC', 'V', '4V', 'V', 1);"
        "INSERT INTO samples(id, ms, utc_offset_s, value, line) VALUES(4294967297, " +
        std::to_string(c.ms) + ", " + std::to_string(c.offset_s) + ", 1.5, 'x');";
    EXPECT_EQ(test_support::Exec(path, sql), "");
    return path;
  }

  void SetUp() override { ASSERT_TRUE(dir_.ok()); }

  const test_support::TempDir dir_{"ql-stored-time"};
  int made_ = 0;
};

TEST_F(DamagedTimeTest, OutOfRangeSampleTimeIsDamageInRunsAndExport) {
  const Case cases[] = {
      {kMax, 1, 0},
      {kMin, 0, 0},
      {kMin + 807, 0, -3600},
      {0, kMax, 3600},
      {1000, kMax / 1000, kMinOffset},
      {kMax, kMax, kMaxOffset},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start_us) + " " + std::to_string(c.ms));
    JournalReader reader;
    ASSERT_TRUE(reader.Open(Make(c)).ok());
    const StatusOr<std::vector<RunSummary>> runs = reader.Runs();
    ASSERT_FALSE(runs.ok());
    EXPECT_EQ(runs.status().reason(), "run 1 is damaged: a sample's time is out of range");
    const StatusOr<std::string> csv = ExportRunCsv(reader.Database(), 1, 0, {});
    ASSERT_FALSE(csv.ok());
    EXPECT_EQ(csv.status().reason(), "run 1 is damaged: a sample's time is out of range");
  }
}

// Times at the edges of what int64 holds, with the widest offsets, still
// list and export: the export's time is IsoTime's, however long the year.
TEST_F(DamagedTimeTest, SampleTimesAtTheEdgesListAndExport) {
  const Case cases[] = {
      {1'765'375'357'999'000, 250, 3600},
      {-1'234'567, 0, -12'600},
      {kMax, 0, kMaxOffset},
      {kMax, 0, kMinOffset},
      {kMin, 1, kMinOffset},
      {kMin, 1, kMaxOffset},
      {0, kMax / 1000, 0},
      {kMin + 808, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start_us) + " " + std::to_string(c.ms) + " " +
                 std::to_string(c.offset_s));
    JournalReader reader;
    ASSERT_TRUE(reader.Open(Make(c)).ok());
    const std::int64_t utc_us = *SampleUtcUs(c.start_us, c.ms);
    const StatusOr<std::vector<RunSummary>> runs = reader.Runs();
    ASSERT_TRUE(runs.ok()) << runs.status().reason();
    ASSERT_EQ(runs->size(), 1u);
    EXPECT_EQ(runs->front().last_us, utc_us);
    const StatusOr<std::string> csv = ExportRunCsv(reader.Database(), 1, 0, {});
    ASSERT_TRUE(csv.ok()) << csv.status().reason();
    const std::size_t row = csv->find('\n') + 1;
    EXPECT_EQ(csv->substr(row, csv->find(',', row) - row), IsoTime(utc_us, c.offset_s));
  }
}

}  // namespace
}  // namespace ql::journal
