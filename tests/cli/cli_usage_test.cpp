// The tool's own face: --help, --version and the usage errors of every
// subcommand (exit status 2, a reason and the synopsis on stderr, nothing
// on stdout).

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "support/scoped_environment.h"

namespace ql::test_support {
namespace {

// `--version` must print exactly one stdout line: the program name, a space, the
// `QUINTALINE_VERSION` the test build defines, then a line feed. Only the exit code and stdout are
// checked.
TEST(CliUsage, VersionPrintsTheProjectVersion) {
  const CliResult result = RunCli({"--version"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, std::string("quintaline-cli ") + QUINTALINE_VERSION + "\n");
}

// Each word must appear somewhere in the help text: the nine subcommands, the `--reading` option
// and the `QUINTALINE_SETTINGS` variable. Only presence is checked, not order or place.
TEST(CliUsage, HelpShowsEverySubcommand) {
  const CliResult result = RunCli({"--help"});
  EXPECT_EQ(result.exitCode, 0);
  for (const char* word : {"simulate", "monitor", "log", "graph", "report", "export", "journal",
                           "mark",
                           "ports", "--reading",
                           "QUINTALINE_SETTINGS"}) {
    // The word is streamed into the failure message, so a missing one is named in the test log.
    EXPECT_NE(result.out.find(word), std::string::npos) << word;
  }
}

// Both help spellings of each subcommand must exit 0, begin stdout with that subcommand's own
// synopsis and leave stderr empty.
TEST(CliUsage, EverySubcommandAnswersHelpWithItsUsage) {
  for (const char* command :
       {"simulate", "monitor", "log", "graph", "report", "export", "journal", "mark", "ports"}) {
    for (const char* flag : {"--help", "-h"}) {
      const CliResult result = RunCli({command, flag});
      EXPECT_EQ(result.exitCode, 0) << command << " " << flag << ": " << result.err;
      // `rfind` with a start of 0 can only match at position 0, so this is a starts-with check:
      // the synopsis must be the very first text, not merely present.
      EXPECT_EQ(result.out.rfind(std::string("Usage: quintaline-cli ") + command, 0), 0u)
          << result.out;
      // These three parts may sit anywhere in the help text; only their presence is required.
      for (const char* part : {"Options:", "--help", "Exit status:"}) {
        EXPECT_NE(result.out.find(part), std::string::npos) << command << ": " << part;
      }
      EXPECT_TRUE(result.err.empty()) << result.err;
    }
  }
}

// Help that does not reach its reader is no success.
TEST(CliUsage, HelpAndVersionFailOnAStdoutThatCannotBeWritten) {
  // Each command is run through the shell twice. Once stdout is `/dev/full`, where every write
  // fails for lack of space; once stdout is closed by `>&-`, so there is no descriptor to write
  // to. Stderr is sent to `/dev/null`, keeping the error text out of the test log.
  for (const char* words : {"--help", "--version", "log --help", "journal -h"}) {
    for (const char* stdout_ : {">/dev/full", ">&-"}) {
      const std::string command =
          std::string(QUINTALINE_CLI) + " " + words + " " + stdout_ + " 2>/dev/null";
      // `std::system` returns a raw wait status. `WIFEXITED` rules out death by a signal before
      // `WEXITSTATUS` is read. The expected code is 1, the failure code, not the usage code 2.
      const int status = std::system(command.c_str());
      ASSERT_TRUE(WIFEXITED(status)) << command;
      EXPECT_EQ(WEXITSTATUS(status), 1) << command;
    }
  }
}

// The default settings file and journal need an absolute folder: without
// HOME, or with a relative XDG folder, the command says so and makes no
// file anywhere (the current folder is where a relative one would land).
TEST(CliUsage, NoHomeOrARelativeXdgFolderIsSaid) {
  // The test moves into an empty folder of its own. A file made under a relative HOME or XDG
  // folder would then land there and be caught by the check at the end.
  TempDir here;
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(here.path());
  struct Case {
    const char* home;
    const char* config;
    const char* data;
    std::vector<std::string> args;
    std::string said;
  };
  // Journal cases run `journal list` and settings cases run `log`. A null member is expected to
  // leave the variable absent, as the "is not set" messages show.
  for (const Case& c :
       {Case{nullptr, nullptr, nullptr, {"journal", "list"},
             "no place for the journal: HOME is not set, nor is XDG_DATA_HOME; set "
             "QUINTALINE_JOURNAL to its path or give --journal PATH"},
        Case{"/tmp", nullptr, "data", {"journal", "list"},
             "XDG_DATA_HOME is \"data\", which is no absolute path"},
        Case{nullptr, nullptr, nullptr, {"log", "--port", "/dev/null", "--sampling", "1s"},
             "no place for the settings file: HOME is not set, nor is XDG_CONFIG_HOME; set "
             "QUINTALINE_SETTINGS to its path or give --settings PATH"},
        Case{"home", nullptr, nullptr, {"ports", "/dev/null"},
             "HOME is \"home\", which is no absolute path"},
        Case{"/tmp", "config", nullptr, {"log", "--port", "/dev/null", "--sampling", "1s"},
             "XDG_CONFIG_HOME is \"config\", which is no absolute path"}}) {
    // Both `QUINTALINE` variables are cleared as well, so the command has to derive its default
    // places from HOME and the XDG folders. This test uses no fixture that would set the journal.
    const ScopedEnvironment environment{{"HOME", c.home},
                                        {"XDG_CONFIG_HOME", c.config},
                                        {"XDG_DATA_HOME", c.data},
                                        {"QUINTALINE_SETTINGS", nullptr},
                                        {"QUINTALINE_JOURNAL", nullptr}};
    const CliResult result = RunCli(c.args);
    // Exit 1, not 2: the arguments are well formed, and it is the environment that leaves no place
    // for the file.
    EXPECT_EQ(result.exitCode, 1) << c.said;
    EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
  }
  // After all five cases the folder must still hold no entry at all.
  EXPECT_TRUE(EntriesOf(here.path()).empty());
  // The old working folder is restored last, so tests run later in the same process see the folder
  // they started in.
  std::filesystem::current_path(before);
}

// An empty output name is a usage error for every option that takes one.
TEST(CliUsage, EmptyOutputNameIsAUsageError) {
  // Both ways of giving an empty value are covered: a separate empty argument, as in `--png ""`,
  // and the joined form `--svg=`.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"graph", "run.rdg", "--png", ""},
        std::vector<std::string>{"graph", "run.rdg", "--svg="},
        std::vector<std::string>{"report", "run.rdg", "--pdf", ""},
        std::vector<std::string>{"export", "run.rdg", "--csv", ""},
        std::vector<std::string>{"log", "--port", "/dev/null", "--save", ""},
        std::vector<std::string>{"log", "--port", "/dev/null", "--raw", ""},
        std::vector<std::string>{"simulate", "--pty", "--replay", ""}}) {
    const CliResult result = RunCli(args);
    // Exit 2 is the usage-error code; streaming the subcommand name shows which case failed.
    EXPECT_EQ(result.exitCode, 2) << args[0] << ": " << result.err;
    EXPECT_NE(result.err.find(" needs a file name"), std::string::npos) << result.err;
  }
}

// A count or a time above the limit is refused with the limit itself.
TEST(CliUsage, OutOfRangeCountsNameTheRealLimit) {
  // Each case pairs the arguments with the range text that the error message must quote.
  struct Case {
    std::vector<std::string> args;
    const char* limit;
  };
  // 2147483647 is the largest 32-bit signed int, so it still parses as a number yet lies above
  // every quoted range. The simulate case instead gives 0 frames, below its range, and the message
  // must still quote the range.
  for (const Case& c : {Case{{"log", "--port", "/dev/null", "--samples", "2147483647"},
                             "from 1 to 1000000000"},
                        Case{{"log", "--port", "/dev/null", "--seconds", "2147483647"},
                             "from 0.001 to 1000000000"},
                        Case{{"monitor", "--port", "/dev/null", "--samples", "2147483647"},
                             "from 1 to 1000000000"},
                        Case{{"simulate", "--pty", "--frames", "0", "--reading", "DC 1 V"},
                             "from 1 to 1000000000000"}}) {
    const CliResult result = RunCli(c.args);
    EXPECT_EQ(result.exitCode, 2) << c.args[0];
    EXPECT_NE(result.err.find(c.limit), std::string::npos) << result.err;
  }
}

// One parameter of the usage-error suite: the test's name and the arguments that follow the
// program name.
struct UsageCase {
  const char* name;
  std::vector<std::string> args;
};

// Lets googletest print a parameter by its name in failure output instead of as raw bytes.
std::ostream& operator<<(std::ostream& os, const UsageCase& c) { return os << c.name; }

class CliUsageError : public ::testing::TestWithParam<UsageCase> {};

// Every usage error must meet three rules: exit status 2, an empty stdout and the program name
// somewhere in stderr. The reason text itself is not checked here.
TEST_P(CliUsageError, ExitsTwoWithTheReasonOnStderr) {
  const CliResult result = RunCli(GetParam().args);
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_TRUE(result.out.empty()) << result.out;
  EXPECT_NE(result.err.find("quintaline-cli"), std::string::npos) << result.err;
}

// The last argument names each instance after `UsageCase::name`. Those names must stay unique and
// consist only of letters and digits, as googletest requires of test names.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliUsageError,
    ::testing::Values(
        UsageCase{"NoSubcommand", {}}, UsageCase{"UnknownSubcommand", {"frobnicate"}},
        UsageCase{"SimulateWithoutOutput", {"simulate", "--reading", "DC 1.000 V"}},
        UsageCase{"SimulateBothOutputs",
                  {"simulate", "--pty", "--device", "/dev/null", "--reading", "DC 1.000 V"}},
        UsageCase{"SimulateUnreadableReading", {"simulate", "--pty", "--reading", "DC 12345 V"}},
        UsageCase{"SimulateRateZero", {"simulate", "--pty", "--reading", "DC 1 V", "--rate", "0"}},
        UsageCase{"ReplayWithASequence",
                  {"simulate", "--pty", "--replay", "run.qlcap", "--reading", "DC 1 V"}},
        UsageCase{"ReplayWithoutOutput", {"simulate", "--replay", "run.qlcap"}},
        UsageCase{"ReplaySpeedZero", {"simulate", "--pty", "--replay", "run.qlcap", "--speed", "0"}},
        UsageCase{"ReplayRateOfASequence",
                  {"simulate", "--pty", "--replay", "run.qlcap", "--rate", "4"}},
        UsageCase{"MonitorWithoutPort", {"monitor", "--samples", "1"}},
        UsageCase{"MonitorBadSampling", {"monitor", "--port", "/dev/null", "--sampling", "3s"}},
        UsageCase{"MonitorZeroSamples", {"monitor", "--port", "/dev/null", "--samples", "0"}},
        UsageCase{"LogPortWithoutValue", {"log", "--port"}},
        UsageCase{"LogDbReferenceNotInTheMenu", {"log", "--port", "/dev/null", "--db-ref", "601"}},
        UsageCase{"LogUnknownMode", {"log", "--port", "/dev/null", "--modes", "rel,xx"}},
        UsageCase{"LogOptionTwice",
                  {"log", "--port", "/dev/null", "--samples", "1", "--samples=2"}},
        UsageCase{"LogNegativeSeconds", {"log", "--port", "/dev/null", "--seconds", "-1"}},
        UsageCase{"GraphWithoutOutput", {"graph", "run.rdg"}},
        UsageCase{"GraphTwoOutputs", {"graph", "run.rdg", "--ops", "--png", "x.png"}},
        UsageCase{"GraphBadForm", {"graph", "run.rdg", "--form", "pie", "--ops"}},
        UsageCase{"GraphTwoFiles", {"graph", "a.rdg", "b.rdg", "--ops"}},
        UsageCase{"ReportBadForm", {"report", "run.rdg", "--form", "chart", "--ops"}},
        UsageCase{"ReportBadPaper", {"report", "run.rdg", "--pdf", "r.pdf", "--paper", "a5"}},
        UsageCase{"ExportWithoutCsv", {"export", "run.rdg"}},
        UsageCase{"ExportUnknownOption", {"export", "run.rdg", "--csv", "o.csv", "--tsv"}}),
    [](const ::testing::TestParamInfo<UsageCase>& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace ql::test_support
