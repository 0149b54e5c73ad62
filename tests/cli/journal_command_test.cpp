// quintaline-cli journal on a real journal in a scratch folder: one line a
// run with its state, a run's parts and list lines, a run whose writer died
// shown as unfinished.

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <regex>

#include "cli/cli_fixture.h"
#include "support/python_csv.h"
#include "support/test_journal.h"

namespace ql::test_support {
namespace {

// A list line in the list's columns: time, prefix, value, unit, label.
std::string ListLine(int i, const char* unit) {
  char line[80];
  // Sample i shows at seconds 3i and reads i.250 with the unit left-aligned in four columns;
  // snprintf truncates to the 80-byte buffer.
  std::snprintf(line, sizeof line, " 14:02:3%d  DC  %d.250%-4s                 DC VOLTAGE          ",
                i, i, unit);
  return line;
}

JournalSample Sample(int i, const char* unit) {
  JournalSample s;
  // Sample i lies 250 ms + i * 500 ms after the run's start, so samples 0, 1 and 2 are at 0.25,
  // 0.75 and 1.25 s, the seconds the CSV test expects.
  s.time = {1'765'375'357'250'000 + i * 500'000, 3600};
  s.value = i + 0.25;
  s.part.function = "DC";
  s.part.unit = unit;
  s.part.range = "4V";
  s.part.base_unit = "V";
  // The factor follows the unit's first letter: mV gives 0.001, so sample 2's 2.25 mV is a base
  // value of 0.00225 V.
  s.part.factor = unit[0] == 'm' ? 0.001 : 1.0;
  s.list_line = ListLine(i, unit);
  return s;
}

void RecordRun(TestJournal& journal, bool stop) {
  journal.BeginRun(RunInfo{"1.0", "cli", "/dev/pts/9", "COM1", 500, 1.0},
                   {1'765'375'357'000'000, 3600});
  journal.Event({RunEventKind::kStart, {1'765'375'357'000'000, 3600}, ""});
  journal.Record(Sample(0, "V"));
  journal.Record(Sample(1, "V"));
  // The list is cleared at +1 s between samples 1 and 2, and the mV sample after it forms the
  // run's second part.
  journal.Event({RunEventKind::kListCleared, {1'765'375'358'000'000, 3600}, "range changed"});
  journal.Record(Sample(2, "mV"));
  // With the stop at +10 s the list shows the run as 0:00:10; without it the run stays unfinished.
  if (stop) journal.Event({RunEventKind::kStop, {1'765'375'367'000'000, 3600}, ""});
}

// A run whose writer ended: without a stop, it was left unfinished.
void WriteRun(const std::string& path, bool stop) {
  TestJournal journal(path);
  RecordRun(journal, stop);
  // All three samples must be committed when the writer finishes.
  EXPECT_EQ(journal.Finish().committed, 3);
}

using JournalCommandTest = TempDirTest;

TEST_F(JournalCommandTest, ListsRunsNewestFirstWithTheirState) {
  const std::string db = PathOf("journal.sqlite3");
  WriteRun(db, true);
  // A writer killed while it records leaves its run unfinished.
  const pid_t child = fork();
  if (child == 0) {
    TestJournal journal(db);
    RecordRun(journal, false);
    if (!journal.Flush()) _exit(1);
    kill(getpid(), SIGKILL);
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child could not record its run";

  const CliResult result = RunCli({"journal", "--journal", db, "list"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const auto lines = Lines(result.out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(std::regex_match(
      lines[0], std::regex("2  2025-12-10T15:02:37\\.000\\+01:00  0:00:01  3 samples  2 parts  "
                           "unfinished")))
      << lines[0];
  // Newest first: run 2 is listed above run 1, and the finished run shows 0:00:10 against the
  // unfinished one's 0:00:01.
  EXPECT_EQ(lines[1], "1  2025-12-10T15:02:37.000+01:00  0:00:10  3 samples  2 parts  finished");
}

TEST_F(JournalCommandTest, ShowsEachPartWithItsListLines) {
  const std::string db = PathOf("journal.sqlite3");
  WriteRun(db, true);
  const CliResult result = RunCli({"journal", "--journal", db, "show", "last"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // Then what happened in the run, besides its start and stop.
  EXPECT_EQ(result.out, "#1: DC V 4V, 2 samples\n" + ListLine(0, "V") + "\n" +
                            ListLine(1, "V") + "\n#2: DC mV 4V, 1 samples\n" +
                            ListLine(2, "mV") +
                            "\nevent  2025-12-10T15:02:38.000+01:00  list cleared: range changed\n");
}

TEST_F(JournalCommandTest, RecoverWritesAPartAsAReadingFileThatGraphAndReportOpen) {
  const std::string db = PathOf("journal.sqlite3");
  WriteRun(db, false);  // left unfinished, as after a crash
  struct Case {
    std::vector<std::string> part;
    std::vector<std::string> lines;
  };
  // With no --part the last part (mV) is recovered; --part 1 gives the two V lines.
  for (const Case& c : {Case{{}, {ListLine(2, "mV")}},
                        Case{{"--part", "1"}, {ListLine(0, "V"), ListLine(1, "V")}}}) {
    const std::string file = PathOf("recovered.qrn");
    std::vector<std::string> args{"journal", "--journal", db, "recover", "last", "--save", file};
    args.insert(args.end(), c.part.begin(), c.part.end());
    const CliResult result = RunCli(args);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The expected file is written by the same reading-file writer, so the two compare byte for
    // byte.
    WriteReadingFile(PathOf("expected.qrn"), c.lines);
    EXPECT_EQ(ReadBytes(file), ReadBytes(PathOf("expected.qrn")));
    EXPECT_EQ(RunCli({"graph", file, "--ops"}).exitCode, 0);
    EXPECT_EQ(RunCli({"report", file, "--ops"}).exitCode, 0);
  }
  // A part that is not there, or no file named, leaves an existing file alone.
  const std::string kept = PathOf("kept.qrn");
  WriteReadingFile(kept, {"old line"});
  const std::string before = ReadBytes(kept);
  // A part that does not exist fails with exit 1 and a missing --save is a usage error with exit
  // 2; neither touches the existing file.
  EXPECT_EQ(RunCli({"journal", "--journal", db, "recover", "last", "--part", "3", "--save", kept})
                .exitCode,
            1);
  EXPECT_EQ(RunCli({"journal", "--journal", db, "recover", "last"}).exitCode, 2);
  EXPECT_EQ(ReadBytes(kept), before);
}

TEST_F(JournalCommandTest, DeleteRemovesTheRunWithEverythingItHolds) {
  const std::string db = PathOf("journal.sqlite3");
  WriteRun(db, true);
  // Two identical runs get the ids 1 and 2.
  WriteRun(db, true);
  ASSERT_EQ(RunCli({"journal", "--journal", db, "delete", "1"}).exitCode, 0);
  const CliResult list = RunCli({"journal", "--journal", db, "list"});
  ASSERT_EQ(Lines(list.out).size(), 1u);
  // rfind with position 0 tests that the only line left starts with run 2's id.
  EXPECT_EQ(Lines(list.out)[0].rfind("2  ", 0), 0u);
  // Its parts and samples went with it: the other run still shows its own.
  const CliResult show = RunCli({"journal", "--journal", db, "show", "last"});
  // Six lines: two part headers, three list lines and the list-cleared event.
  EXPECT_EQ(Lines(show.out).size(), 6u) << show.out;
  // Deleting run 1 a second time fails because it is gone.
  EXPECT_EQ(RunCli({"journal", "--journal", db, "delete", "1"}).exitCode, 1);
}

TEST_F(JournalCommandTest, BadRunsAndFilesAreErrors) {
  const std::string db = PathOf("journal.sqlite3");
  WriteRun(db, true);
  struct Case {
    std::vector<std::string> words;  // after journal --journal JOURNAL
    int exit_code;
    std::string said;
  };
  // A RUN must be a positive whole number with nothing around it: "x1", " 1" and "0" are all
  // refused with exit 2.
  for (const Case& c :
       {Case{{"show", "7"}, 1, "no run 7 in the journal"},
        Case{{"show", "x1"}, 2, "RUN is a run's id (a whole number) or last, not \"x1\""},
        Case{{"show", " 1"}, 2, "RUN is a run's id (a whole number) or last, not \" 1\""},
        Case{{"show", "0"}, 2, "not \"0\""},
        Case{{"show"}, 2, "show needs RUN: a run's id or last"},
        Case{{"delete"}, 2, "delete needs RUN"},
        Case{{"show", "1", "2"}, 2, "show takes one RUN: unexpected 2"},
        Case{{"list", "extra"}, 2, "list takes nothing more: unexpected extra"},
        Case{{"frobnicate"}, 2, "unknown journal command frobnicate"},
        Case{{}, 2, "a journal command is needed"}}) {
    std::vector<std::string> args{"journal", "--journal", db};
    args.insert(args.end(), c.words.begin(), c.words.end());
    const CliResult result = RunCli(args);
    EXPECT_EQ(result.exitCode, c.exit_code) << c.said;
    EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
  }
  // A journal file that does not exist fails with exit 1 and an error naming it.
  const CliResult missing = RunCli({"journal", "--journal", PathOf("none.sqlite3"), "list"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("none.sqlite3"), std::string::npos) << missing.err;
}

TEST_F(JournalCommandTest, ExportsCsvThatACsvReaderTakesInBothNumberStyles) {
  const std::string db = PathOf("journal.sqlite3");
  WriteRun(db, true);
  struct Case {
    std::vector<std::string> extra;
    const char* delimiter;
    bool bom;
    std::string rows;
  };
  const std::string header = "time|seconds|value|over|unit|function|part|base_value|base_unit\n";
  // Seconds count from the run's start, a quarter of a second before the
  // first sample; a value in mV is a thousandth of one in V.
  const std::string part1 = "2025-12-10T15:02:37.250+01:00|0.25|0.25|no|V|DC|1|0.25|V\n"
                            "2025-12-10T15:02:37.750+01:00|0.75|1.25|no|V|DC|1|1.25|V\n";
  // Both cases run under a decimal-comma locale: without --locale numbers still use '.' and ','
  // separates fields; with --locale, ';' separates and numbers use ','; --part 2 keeps only the mV
  // row.
  for (const Case& c :
       {Case{{},
             ",",
             false,
             header + part1 + "2025-12-10T15:02:38.250+01:00|1.25|2.25|no|mV|DC|2|0.00225|V\n"},
        Case{{"--locale", "--bom", "--part", "2"},
             ";",
             true,
             header + "2025-12-10T15:02:38.250+01:00|1,25|2,25|no|mV|DC|2|0,00225|V\n"}}) {
    const std::string csv = PathOf("run.csv");
    std::vector<std::string> args{"journal", "--journal", db, "export", "last", "--csv", csv};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    // A locale that writes numbers with a decimal comma.
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    const CliResult result = RunCli(args);
    unsetenv("LC_ALL");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The UTF-8 byte order mark EF BB BF must lead the file exactly when --bom was given.
    EXPECT_EQ(ReadBytes(csv).rfind("\xEF\xBB\xBF", 0) == 0, c.bom);
    EXPECT_EQ(ReadCsvWithPython(csv, c.delimiter, c.bom), c.rows);
  }
}

}  // namespace
}  // namespace ql::test_support
