// File names on the command line: every subcommand reads and writes a file
// under exactly the bytes it was given, UTF-8 or not; and an output that is
// another file of the same command (its journal, settings, capture, port or
// input) is refused before anything is written.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"

namespace ql::test_support {
namespace {

// Bytes that are no UTF-8: a name that a conversion to text would spoil.
constexpr char kOdd[] = "\xFF\xFE";
// What such a conversion leaves: U+FFFD.
constexpr char kReplaced[] = "\xEF\xBF\xBD";

// Names built here put bytes that are not UTF-8 between stem and extension, so any conversion of a
// path to text shows up as a changed name.
class FileNames : public CliTest {
 protected:
  // For example, `Odd("run", ".rdg")` is the folder path of `run`, then FF FE, then `.rdg`.
  std::string Odd(const std::string& stem, const std::string& extension) const {
    return PathOf(stem + kOdd + extension);
  }
  // One logged run: its settings, saved readings, capture and journal.
  CliResult Log(const Simulator& meter, const std::vector<std::string>& files) const {
    // Two samples at 500 ms keep the run short. No `--journal` is added, so without one in `files`
    // the run uses `QUINTALINE_JOURNAL` from `CliTest`.
    std::vector<std::string> args{"log", "--port", meter.Pty(), "--sampling", "500ms",
                                  "--samples", "2"};
    args.insert(args.end(), files.begin(), files.end());
    return RunCli(args);
  }
};

TEST_F(FileNames, EverySubcommandReadsAndWritesTheNameAsItsBytes) {
  Simulator meter({"--reading", "DC 1.234 V"});
  ASSERT_FALSE(meter.Pty().empty());
  const std::string run = Odd("run", ".rdg");
  const std::string journal = Odd("journal", ".sqlite3");
  // One run makes four files under odd names: settings, saved readings, capture and journal. Each
  // must then exist as a regular file under exactly those bytes.
  const CliResult log = Log(meter, {"--settings", Odd("settings", ".ini"), "--save", run, "--raw",
                                    Odd("raw", ".qlcap"), "--journal", journal});
  ASSERT_EQ(log.exitCode, 0) << log.err;
  for (const std::string& made : {Odd("settings", ".ini"), run, Odd("raw", ".qlcap"), journal})
    EXPECT_TRUE(std::filesystem::is_regular_file(made)) << made;

  struct Case {
    std::vector<std::string> args;
    std::string output;
  };
  // Each reader and writer in turn takes the odd-named files, and each must write a non-empty
  // output under its own odd name.
  for (const Case& c :
       {Case{{"export", run, "--csv", Odd("export", ".csv")}, Odd("export", ".csv")},
        Case{{"graph", run, "--png", Odd("graph", ".png")}, Odd("graph", ".png")},
        Case{{"graph", run, "--svg", Odd("graph", ".svg")}, Odd("graph", ".svg")},
        Case{{"report", run, "--pdf", Odd("report", ".pdf")}, Odd("report", ".pdf")},
        Case{{"journal", "--journal", journal, "export", "last", "--csv", Odd("runs", ".csv")},
             Odd("runs", ".csv")},
        Case{{"journal", "--journal", journal, "recover", "last", "--save", Odd("again", ".rdg")},
             Odd("again", ".rdg")},
        Case{{"history", "--journal", journal, "last", "--csv", Odd("span", ".csv")},
             Odd("span", ".csv")}}) {
    const CliResult result = RunCli(c.args);
    EXPECT_EQ(result.exitCode, 0) << c.args[0] << ": " << result.err;
    EXPECT_FALSE(ReadBytes(c.output).empty()) << c.args[0] << " " << c.args.back();
  }
  // A name holding U+FFFD would show that some command converted a path to text and wrote under
  // the spoiled name.
  for (const std::string& name : Entries())
    EXPECT_EQ(name.find(kReplaced), std::string::npos) << name;
}

TEST_F(FileNames, AnOutputThatIsAnotherFileOfTheRunIsRefusedBeforeItStarts) {
  Simulator meter({"--reading", "DC 1.234 V"});
  ASSERT_FALSE(meter.Pty().empty());
  const std::string journal = PathOf("journal.sqlite3");  // the fixture's default journal
  const std::string settings = PathOf("settings.ini");
  // A first, valid run fills the default journal and the settings file, so later refusals can be
  // shown to leave both unchanged.
  ASSERT_EQ(Log(meter, {"--settings", settings}).exitCode, 0);
  const std::string journalBefore = ReadBytes(journal);
  const std::string settingsBefore = ReadBytes(settings);
  ASSERT_FALSE(journalBefore.empty());
  // The symlink and the `sub` folder give second names for one file. `sub/../x.rdg` resolves
  // through the file system to `x.rdg`, and that only works if `sub` exists.
  std::filesystem::create_symlink(journal, PathOf("link.sqlite3"));
  std::filesystem::create_directory(PathOf("sub"));

  struct Case {
    std::vector<std::string> args;
    std::string said;
  };
  // Shared end of the refusal message. The first case checks it in full; the others check only a
  // distinctive part.
  const std::string one = " are one file, which the run would write over; nothing was recorded";
  for (const Case& c :
       {Case{{"--save", journal}, "--save " + journal + " and the run journal " + journal + one},
        Case{{"--save", journal, "--journal", journal}, "and the run journal"},
        Case{{"--save", PathOf("link.sqlite3")}, "and the run journal"},
        Case{{"--raw", journal}, "--raw " + journal + " and the run journal"},
        Case{{"--save", PathOf("x.rdg"), "--raw", PathOf("sub/../x.rdg")}, "--save " + PathOf("x.rdg") + " and --raw"},
        Case{{"--save", settings}, "and the settings file " + settings + one},
        Case{{"--raw", meter.Pty()}, "and the meter's port " + meter.Pty()},
        Case{{"--journal", settings}, "the run journal " + settings + " and the settings file"}}) {
    std::vector<std::string> args = c.args;
    // `--settings` is appended after each case's options, so every run names the same settings
    // file as the first run.
    args.insert(args.end(), {"--settings", settings});
    const CliResult result = Log(meter, args);
    // Exit 1 with the message and an empty stdout: the clash must be found before the run starts.
    EXPECT_EQ(result.exitCode, 1) << c.said << "\n" << result.err;
    EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
  }
  // After all eight refusals the journal and settings must be byte-identical to before, and
  // `x.rdg` must not exist.
  EXPECT_EQ(ReadBytes(journal), journalBefore);
  EXPECT_EQ(ReadBytes(settings), settingsBefore);
  EXPECT_FALSE(std::filesystem::exists(PathOf("x.rdg")));

  // Nor do the journal's own outputs replace it.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"export", "last", "--csv", journal},
        std::vector<std::string>{"recover", "last", "--save", PathOf("link.sqlite3")}}) {
    // The journal's own `export` and `recover` subcommands take an output too. Aimed at the
    // journal, directly or through the symlink, they must refuse.
    std::vector<std::string> words{"journal", "--journal", journal};
    words.insert(words.end(), args.begin(), args.end());
    const CliResult result = RunCli(words);
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find("is the journal itself"), std::string::npos) << result.err;
  }
  const CliResult history =
      RunCli({"history", "--journal", journal, "last", "--csv", PathOf("link.sqlite3")});
  // `history` must refuse the link to its journal in the same way, and the journal must still hold
  // its first run's bytes.
  EXPECT_EQ(history.exitCode, 1) << history.err;
  EXPECT_NE(history.err.find("is the journal itself"), std::string::npos) << history.err;
  EXPECT_EQ(ReadBytes(journal), journalBefore);
}

}  // namespace
}  // namespace ql::test_support
