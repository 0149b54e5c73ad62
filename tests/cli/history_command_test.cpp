// quintaline-cli history on a journal written by the journal's own writer:
// the statistics of a whole run and of a span inside it against a direct
// computation, the span's samples as CSV, the refusals, and journal index
// giving a run recorded without summaries the same figures, without the
// note that the samples were read.

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "support/sqlite_probe.h"
#include "support/test_journal.h"

namespace ql::test_support {
namespace {

constexpr std::int64_t kStartUs = 1'765'375'357'000'000;  // 2025-12-10T14:02:37Z
// The run's clock offset in seconds; every time the CLI prints for this run is expected with
// "+01:00", as the format in ExpectFigures shows.
constexpr std::int32_t kOffsetS = 3600;
// Sample period: sample i lies i * 500 ms after the start, so kSamples samples span (6000 - 1) *
// 0.5 = 2999.5 s.
constexpr std::int64_t kPeriodMs = 500;
// More than the unsummarised samples a query reads without a note.
constexpr int kSamples = 6000;

// A ramp in mA: sample i reads i * 0.5 + (i % 7) mA, at i * 500 ms.
double RampMa(int i) { return i * 0.5 + i % 7; }

// Builds sample i at kStartUs + i * 500 ms in microseconds; kPeriodMs is int64, so the product
// stays 64-bit even for i up to 2 * kSamples.
JournalSample RampSample(int i, const PartInfo& part, double value) {
  JournalSample s;
  s.time = {kStartUs + i * kPeriodMs * 1000, kOffsetS};
  s.value = value;
  s.part = part;
  // Each list line carries its index, so every CSV row of the run differs and a shifted span
  // cannot match by chance.
  s.list_line = " ramp " + std::to_string(i);
  return s;
}

// Fields are function, unit, range, base unit and factor; the factor 0.001 turns the mA values
// into the base unit A, as Expected does by hand.
PartInfo Milliamps() { return {"DC", "mA", "400mA", "A", 0.001}; }

// A finished run of the ramp; with `volts`, a second part of kSamples more
// samples in V after it, 1.5 V each.
void RecordRamp(const std::string& path, bool volts = false) {
  TestJournal journal(path);
  journal.BeginRun(RunInfo{"1.0", "cli", "/dev/pts/9", "COM1", kPeriodMs, 600},
                   {kStartUs, kOffsetS});
  journal.Event({RunEventKind::kStart, {kStartUs, kOffsetS}, ""});
  for (int i = 0; i < kSamples; ++i) journal.Record(RampSample(i, Milliamps(), RampMa(i)));
  if (volts) {
    // The list-cleared event sits at +3000 s, one period after the last mA sample, where the V
    // samples start.
    journal.Event({RunEventKind::kListCleared,
                   {kStartUs + kSamples * kPeriodMs * 1000, kOffsetS},
                   "function changed"});
    const PartInfo part{"DC", "V", "4V", "V", 1.0};
    // V samples continue the indices 6000 to 11999, so their times follow on; a constant 1.5 with
    // factor 1.0 gives sd 0 V and min = max.
    for (int i = kSamples; i < 2 * kSamples; ++i) journal.Record(RampSample(i, part, 1.5));
  }
  // The stop time is 2 * kSamples periods after the start whether or not the V part is recorded,
  // so it always lies after the last sample.
  const std::int64_t end_us = kStartUs + 2 * kSamples * kPeriodMs * 1000;
  journal.Event({RunEventKind::kStop, {end_us, kOffsetS}, ""});
  ASSERT_TRUE(journal.Flush());
  journal.Finish();
}

// The figures of samples [first, last) of the ramp, computed here.
std::map<std::string, double> Expected(int first, int last) {
  // min and max start at ±1e300 so the first sample replaces both.
  double sum = 0, min = 1e300, max = -1e300, charge_as = 0;
  for (int i = first; i < last; ++i) {
    const double a = RampMa(i) * 0.001;
    sum += a;
    min = std::min(min, a);
    max = std::max(max, a);
    // Charge by the trapezoid rule: each pair of neighbouring samples adds their mean current
    // times 0.5 s, and the last sample of the span has no pair; the A·s total is divided by 3600
    // for A h.
    if (i + 1 < last) charge_as += (a + RampMa(i + 1) * 0.001) / 2 * (kPeriodMs / 1000.0);
  }
  const double n = last - first;
  const double mean = sum / n;
  double m2 = 0;
  // A second pass over the samples, after the mean is known, gives the sample variance with n - 1
  // in the divisor.
  for (int i = first; i < last; ++i) m2 += std::pow(RampMa(i) * 0.001 - mean, 2);
  // Duration runs from the first to the last sample, not one period past it: for [0, 6000) that is
  // 5999 * 0.5 = 2999.5 s.
  return {{"count", n},
          {"min", min},
          {"max", max},
          {"mean", mean},
          {"sd", std::sqrt(m2 / (n - 1))},
          {"duration", (last - 1 - first) * kPeriodMs / 1000.0},
          {"charge", charge_as / 3600}};
}

bool Has(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// "name: value unit" lines as name -> line.
std::map<std::string, std::string> Figures(const std::string& out) {
  // Lines without ": " are skipped, and a name seen twice keeps its last value, so output with
  // several blocks must be cut to one block first.
  std::map<std::string, std::string> figures;
  for (const std::string& line : Lines(out)) {
    const auto colon = line.find(": ");
    if (colon != std::string::npos) figures[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return figures;
}

// Checks that each figure Expected computes is present, ends with its unit and matches to a
// relative 1e-9, then checks the first and last times.
void ExpectFigures(const std::string& out, int first, int last) {
  const std::map<std::string, std::string> figures = Figures(out);
  const std::map<std::string, const char*> units{
      {"count", ""}, {"min", " A"},      {"max", " A"},     {"mean", " A"},
      {"sd", " A"},  {"duration", " s"}, {"charge", " A h"}};
  for (const auto& [name, value] : Expected(first, last)) {
    ASSERT_EQ(figures.count(name), 1u) << name << " missing from\n" << out;
    const std::string& text = figures.at(name);
    // ends_with("") is always true, so for count, whose unit is empty, the second test demands
    // that the text hold no space at all, meaning no unit.
    EXPECT_TRUE(text.ends_with(units.at(name)) &&
                (*units.at(name) || text.find(' ') == std::string::npos))
        << name << ": " << text;
    // std::stod reads the leading number and stops at the unit; the tolerance scales with the
    // value, so a value of 0, such as the whole run's min, must be printed exactly.
    EXPECT_NEAR(std::stod(text), value, std::abs(value) * 1e-9) << name << ": " << text;
  }
  // Times as the run's clock showed them, to the millisecond.
  char first_time[40], last_time[40];
  for (auto [i, into] : {std::pair{first, first_time}, {last - 1, last_time}}) {
    // Seconds of the day on the run's clock: the start's 14:02:37 plus the one-hour offset plus
    // the whole seconds of i * 500 ms. For i = 2469 that is 1234 s, with 500 left as the
    // milliseconds, giving 15:23:11.500.
    const std::int64_t s = 14 * 3600 + 2 * 60 + 37 + 3600 + i * kPeriodMs / 1000;
    std::snprintf(into, 40, "2025-12-10T%02lld:%02lld:%02lld.%03lld+01:00",
                  static_cast<long long>(s / 3600), static_cast<long long>(s / 60 % 60),
                  static_cast<long long>(s % 60), static_cast<long long>(i * kPeriodMs % 1000));
  }
  // A missing figure compares as "" so the failure shows the expected time next to the output.
  EXPECT_EQ(figures.count("first") ? figures.at("first") : "", first_time) << out;
  EXPECT_EQ(figures.count("last") ? figures.at("last") : "", last_time) << out;
}

class HistoryCommand : public CliTest {
 protected:
  std::string Journal() const { return PathOf("journal.sqlite3"); }
  // Asks for the statistics of run 1 and appends any extra options after --stats.
  CliResult Stats(std::vector<std::string> more = {}) {
    std::vector<std::string> args{"history", "--journal", Journal(), "1", "--stats"};
    args.insert(args.end(), more.begin(), more.end());
    return RunCli(args);
  }
};

TEST_F(HistoryCommand, StatsOfTheWholeRunAndOfSpansInsideIt) {
  RecordRamp(Journal());
  const CliResult whole = Stats();
  ASSERT_EQ(whole.exitCode, 0) << whole.err;
  EXPECT_EQ(whole.err, "");
  ExpectFigures(whole.out, 0, kSamples);
  // Figures come in a fixed order starting with count, and min is exactly "0 A" because sample 0
  // reads 0 mA.
  EXPECT_TRUE(whole.out.starts_with("count: 6000\nmin: 0 A\n")) << whole.out;

  // Both forms of T, starting and ending inside summary buckets: [+1234.5 s, +2430 s)
  // is samples 2469 up to, not including, 4860.
  const CliResult offsets = Stats({"--from", "+1234.5s", "--to", "+40.5m"});
  ASSERT_EQ(offsets.exitCode, 0) << offsets.err;
  ExpectFigures(offsets.out, 2469, 4860);
  // The same span as offsets in absolute form, one end in the run's offset and one in UTC (2430 s
  // after the start); the output must match byte for byte.
  const CliResult iso =
      Stats({"--from", "2025-12-10T15:23:11.500+01:00", "--to", "2025-12-10T14:43:07Z"});
  ASSERT_EQ(iso.exitCode, 0) << iso.err;
  EXPECT_EQ(iso.out, offsets.out);
  // Local time without an offset: the children's TZ is set here.
  setenv("TZ", "UTC+5", 1);
  const CliResult local = Stats({"--from", "2025-12-10T09:23:11.5", "--to", "+1h"});
  unsetenv("TZ");
  ASSERT_EQ(local.exitCode, 0) << local.err;
  ExpectFigures(local.out, 2469, kSamples);  // +1h is after the last sample
  // Only one end given: the other is the run's.
  const CliResult tail = Stats({"--from", "+49m"});
  ASSERT_EQ(tail.exitCode, 0) << tail.err;
  ExpectFigures(tail.out, 5880, kSamples);
  // Beyond the last sample: nothing.
  const CliResult after = Stats({"--from", "+2d"});
  ASSERT_EQ(after.exitCode, 0) << after.err;
  // An empty span prints only the count and no other figure.
  EXPECT_EQ(after.out, "count: 0\n");
}

TEST_F(HistoryCommand, ARunInTwoBaseUnitsHasABlockForEach) {
  RecordRamp(Journal(), true);
  const CliResult result = Stats();
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // The V block starts after a newline, so the A block is everything before it and can be checked
  // on its own.
  const std::string::size_type volts = result.out.find("\nbase unit: V\n");
  ASSERT_TRUE(result.out.starts_with("base unit: A\n")) << result.out;
  ASSERT_NE(volts, std::string::npos) << result.out;
  ExpectFigures(result.out.substr(0, volts), 0, kSamples);
  // The V block has no charge line; its first time is +3000 s, 50 minutes after the A block's
  // first sample, and its duration is again 2999.5 s.
  EXPECT_EQ(result.out.substr(volts + 1),
            "base unit: V\ncount: 6000\nmin: 1.5 V\nmax: 1.5 V\nmean: 1.5 V\nsd: 0 V\n"
            "first: 2025-12-10T15:52:37.000+01:00\nlast: 2025-12-10T16:42:36.500+01:00\n"
            "duration: 2999.5 s\n");
}

TEST_F(HistoryCommand, CsvOfASpanAsJournalExportWritesIt) {
  RecordRamp(Journal());
  const std::string span = PathOf("span.csv"), whole = PathOf("whole.csv");
  // The whole run's export from journal export is the reference the span's rows must match.
  ASSERT_EQ(RunCli({"journal", "--journal", Journal(), "export", "1", "--csv", whole}).exitCode, 0);
  // +100 s / 0.5 = sample 200 and +200 s = sample 400, which is excluded, so the span is samples
  // 200 to 399.
  const CliResult result = RunCli(
      {"history", "--journal", Journal(), "1", "--from", "+100s", "--to", "+200s", "--csv", span});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::vector<std::string> all = Lines(ReadBytes(whole));
  const std::vector<std::string> rows = Lines(ReadBytes(span));
  // The header, then samples 200 to 399 exactly as the whole run's export has them.
  ASSERT_EQ(rows.size(), 201u);
  EXPECT_EQ(rows[0], all[0]);
  // Row 0 of the whole export is the header, so sample k is all[k + 1]: samples 200..399 are
  // all[201] up to all[400].
  EXPECT_EQ(std::vector<std::string>(rows.begin() + 1, rows.end()),
            std::vector<std::string>(all.begin() + 201, all.begin() + 401));
}

TEST_F(HistoryCommand, Refusals) {
  RecordRamp(Journal());
  struct Case {
    std::vector<std::string> args;
    int exit;
    const char* says;
  };
  const std::string j = Journal();
  // Malformed options and usage errors exit 2; well-formed requests that fail (no such run,
  // writing over the journal, a missing folder) exit 1; an empty span (from equal to to) is
  // refused too.
  const std::vector<Case> cases{
      {{"1", "--stats", "--from", "yesterday"}, 2, "--from \"yesterday\" is not a time"},
      {{"1", "--stats", "--to", "+2x"}, 2, "--to \"+2x\" is not a time"},
      {{"1", "--stats", "--from", "2025-02-30T10:00:00"}, 2, "is not a time"},
      {{"1", "--stats", "--from", "2025-12-10T25:00:00Z"}, 2, "is not a time"},
      {{"1", "--stats", "--from", "+2h", "--to", "+1h"}, 2, "--from is not before --to"},
      {{"1", "--stats", "--from", "+1h", "--to", "+1h"}, 2, "--from is not before --to"},
      {{"9", "--stats"}, 1, "no run 9"},
      {{"first", "--stats"}, 2, "RUN is a run's id (a whole number) or last"},
      {{"--stats"}, 2, "RUN is needed"},
      {{"1"}, 2, "give one of --stats, --csv OUT, --png OUT, --svg OUT and --pdf OUT"},
      {{"1", "--stats", "--csv", PathOf("x.csv")}, 2, "give one of --stats, --csv OUT"},
      {{"1", "--csv"}, 2, "--csv"},
      {{"1", "--csv", ""}, 2, "--csv needs a file name"},
      {{"1", "--csv", j}, 1, "is the journal itself"},
      {{"1", "--csv", PathOf("no/such/folder/x.csv")}, 1, "no/such/folder"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"history", "--journal", j};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CliResult result = RunCli(args);
    // The last argument names the case when one fails.
    EXPECT_EQ(result.exitCode, c.exit) << args.back() << "\n" << result.err;
    EXPECT_TRUE(Has(result.err, c.says)) << result.err;
    EXPECT_EQ(result.out, "");
  }
  // A journal file that does not exist fails with 1, and the message, prefixed with the program
  // and command, names the file.
  const CliResult none =
      RunCli({"history", "--journal", PathOf("none.sqlite3"), "last", "--stats"});
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_TRUE(none.err.starts_with("quintaline-cli history: ")) << none.err;
  EXPECT_TRUE(Has(none.err, "none.sqlite3")) << none.err;
}

TEST_F(HistoryCommand, IndexGivesARunWithoutSummariesTheSameFiguresWithoutTheNote) {
  RecordRamp(Journal());
  const CliResult summarised = Stats();
  ASSERT_EQ(summarised.exitCode, 0) << summarised.err;
  // As an older program left it.
  Exec(Journal(), "DELETE FROM summaries");

  const CliResult scanned = Stats();
  ASSERT_EQ(scanned.exitCode, 0) << scanned.err;
  // Figures read from the samples must equal those from the summaries byte for byte; only stderr
  // differs, by the note.
  EXPECT_EQ(scanned.out, summarised.out);
  EXPECT_EQ(scanned.err,
            "quintaline-cli history: no summaries for run 1: read the samples; "
            "`quintaline-cli journal index 1` builds them\n");
  // History reads only: reading the samples must not build summaries on the way.
  EXPECT_EQ(Query(Journal(), "SELECT count(*) FROM summaries"), 0);  // read only

  // "last" resolves to run 1, the only run.
  const CliResult index = RunCli({"journal", "--journal", Journal(), "index", "last"});
  ASSERT_EQ(index.exitCode, 0) << index.err;
  EXPECT_TRUE(Has(index.err, "indexing run 1: 6000 of 6000 samples\n")) << index.err;
  EXPECT_TRUE(index.err.ends_with("run 1 indexed\n")) << index.err;
  EXPECT_GT(Query(Journal(), "SELECT count(*) FROM summaries"), 0);

  // Once indexed the same figures come back from the summaries with no note.
  const CliResult indexed = Stats();
  ASSERT_EQ(indexed.exitCode, 0) << indexed.err;
  EXPECT_EQ(indexed.out, summarised.out);
  EXPECT_EQ(indexed.err, "");
  // Indexing every run again, run 1 already indexed, still succeeds.
  EXPECT_EQ(RunCli({"journal", "--journal", Journal(), "index", "--all"}).exitCode, 0);
}

TEST_F(HistoryCommand, IndexRefusesARunBeingRecorded) {
  RecordRamp(Journal());
  // A second writer opens run 2 and is not finished while the test runs, so run 2 counts as being
  // recorded.
  TestJournal live(Journal());
  live.BeginRun(RunInfo{"1.0", "cli", "/dev/pts/9", "COM1", kPeriodMs, 600}, {kStartUs, kOffsetS});
  live.Record(RampSample(0, Milliamps(), 1));
  ASSERT_TRUE(live.Flush());

  const CliResult named = RunCli({"journal", "--journal", Journal(), "index", "2"});
  EXPECT_EQ(named.exitCode, 1);
  EXPECT_TRUE(Has(named.err, "cannot index run 2: run 2 is being recorded")) << named.err;
  // Among every run it is passed over.
  const CliResult all = RunCli({"journal", "--journal", Journal(), "index", "--all"});
  EXPECT_EQ(all.exitCode, 0) << all.err;
  EXPECT_TRUE(Has(all.err, "run 1 indexed")) << all.err;
  EXPECT_TRUE(Has(all.err, "run 2 is being recorded; its writer summarises it: passed over"))
      << all.err;
  // Naming a run together with --all is a usage error, exit 2.
  const CliResult usage = RunCli({"journal", "--journal", Journal(), "index", "1", "--all"});
  EXPECT_EQ(usage.exitCode, 2);
}

}  // namespace
}  // namespace ql::test_support
