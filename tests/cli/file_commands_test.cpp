// graph, report and export on data files written byte by byte: the order of
// the draws, the pictures and the PDF, the page count, the CSV rows and
// quoting, and files that cannot be read.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "cli/cli_fixture.h"
#include "support/python_csv.h"
#include "support/reading_lines.h"

namespace ql::test_support {
namespace {

// Counts lines equal to `line` as a whole. A line that only contains it does not count.
long Count(const std::vector<std::string>& lines, const std::string& line) {
  return std::count(lines.begin(), lines.end(), line);
}

// Each test starts from a three-line reading file, with values 1, 2 and 3 V one second apart.
// `SetUp` calls `TempDirTest::SetUp` directly rather than `CliTest::SetUp`, so
// `QUINTALINE_JOURNAL` is not set by this fixture.
class FileCommands : public CliTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    WriteReadingFile(PathOf("run.rdg"), {ReadingLine("  1.00", " Vdc", "DCV", "10:00:00"),
                                         ReadingLine("  2.00", " Vdc", "DCV", "10:00:01"),
                                         ReadingLine("  3.00", " Vdc", "DCV", "10:00:02")});
  }
};

// Every draw begins with this fill of the whole panel, so counting it counts how many times the
// panel was painted.
constexpr char kPanelFill[] = "rect 0 0 453 172 #00FF00";

// Drawing needs no display: an inherited platform that cannot start (xcb
// over ssh, no X server) must not abort graph or report.
TEST_F(FileCommands, PicturesAreDrawnOffscreenWhateverPlatformIsInherited) {
  // `QT_QPA_PLATFORM` and `DISPLAY` are saved first so they can be put back after the two runs; an
  // empty saved value is treated as unset. Forcing `xcb` with no `DISPLAY` gives the child a
  // platform that cannot start.
  const std::string saved = std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "";
  const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  unsetenv("DISPLAY");
  const CliResult graph = RunCli({"graph", PathOf("run.rdg"), "--png", PathOf("run.png")});
  const CliResult report = RunCli({"report", PathOf("run.rdg"), "--pdf", PathOf("run.pdf")});
  // Both variables are restored before any expectation, so a failing check cannot leave the
  // changed environment to later tests.
  if (saved.empty()) unsetenv("QT_QPA_PLATFORM"); else setenv("QT_QPA_PLATFORM", saved.c_str(), 1);
  if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
  EXPECT_EQ(graph.exitCode, 0) << graph.err;
  EXPECT_EQ(report.exitCode, 0) << report.err;
  EXPECT_FALSE(ReadBytes(PathOf("run.png")).empty());
  EXPECT_FALSE(ReadBytes(PathOf("run.pdf")).empty());
}

// The symlink gives the input a second name. The refusal must see through it in both directions:
// output via the link onto the real file, and input via the link with output to the real path.
TEST_F(FileCommands, OutputThatIsTheInputIsRefusedAndTheRunKept) {
  const std::string before = ReadBytes(PathOf("run.rdg"));
  std::filesystem::create_symlink(PathOf("run.rdg"), PathOf("link.rdg"));
  const std::vector<std::vector<std::string>> cases{
      {"export", PathOf("run.rdg"), "--csv", PathOf("run.rdg")},
      {"export", PathOf("run.rdg"), "--csv", PathOf("link.rdg")},
      {"graph", PathOf("run.rdg"), "--png", PathOf("run.rdg")},
      {"report", PathOf("link.rdg"), "--pdf", PathOf("run.rdg")}};
  for (const auto& args : cases) {
    const CliResult result = RunCli(args);
    EXPECT_EQ(result.exitCode, 1) << args[0] << " " << args[3];
    EXPECT_NE(result.err.find("it is the input file"), std::string::npos) << result.err;
    // The input is compared byte for byte after each case, so even a partial write before the
    // refusal would fail the test.
    EXPECT_EQ(ReadBytes(PathOf("run.rdg")), before);
  }
}

// `graph --ops` writes its operations to stdout. With stdout on `/dev/full` every write fails, and
// the command must report that with exit 1 rather than exit 0.
TEST_F(FileCommands, StdoutThatCannotBeWrittenExitsOne) {
  const std::string command =
      std::string(QUINTALINE_CLI) + " graph " + PathOf("run.rdg") + " --ops >/dev/full 2>/dev/null";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

// The line form must paint the panel twice: the repaint after opening the file and one more. The
// axis label and the `moveto` each appear once per paint.
TEST_F(FileCommands, GraphOpensRepaintsThenDrawsTheFormThenRepaints) {
  const CliResult plain = RunCli({"graph", PathOf("run.rdg"), "--ops"});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  const std::vector<std::string> ops = Lines(plain.out);
  ASSERT_FALSE(ops.empty());
  EXPECT_EQ(ops.front(), kPanelFill);
  EXPECT_EQ(Count(ops, kPanelFill), 2);  // the repaint after Open, and one more
  EXPECT_EQ(Count(ops, "text 185 152 \"100 Samples / Div\""), 2);
  EXPECT_EQ(Count(ops, "moveto 45 5"), 2);

  // The bar form must paint three times, because its View command redraws as well.
  const CliResult bar = RunCli({"graph", PathOf("run.rdg"), "--form", "bar", "--ops"});
  ASSERT_EQ(bar.exitCode, 0) << bar.err;
  const std::vector<std::string> barOps = Lines(bar.out);
  EXPECT_EQ(Count(barOps, kPanelFill), 3);  // the View command draws too
  // Bars start with their blue foot pixel; the line form draws none.
  EXPECT_EQ(std::count_if(barOps.begin(), barOps.end(),
                          [](const std::string& op) { return op.rfind("pixel ", 0) == 0; }),
            2 * 3);
  // The line form must produce no `pixel` op at all; the bar form must produce exactly six.
  EXPECT_EQ(std::count_if(ops.begin(), ops.end(),
                          [](const std::string& op) { return op.rfind("pixel ", 0) == 0; }),
            0);
}

// The PNG must be 454 by 173 pixels, read straight from the file header.
TEST_F(FileCommands, GraphPngIsThePanelWithItsAxes) {
  const CliResult result = RunCli({"graph", PathOf("run.rdg"), "--png", PathOf("g.png")});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::string png = ReadBytes(PathOf("g.png"));
  ASSERT_GT(png.size(), 24u);
  // The signature's first byte is not a letter, so bytes 1 to 3 are compared against `PNG`.
  EXPECT_EQ(png.substr(1, 3), "PNG");
  // Width and height from the IHDR chunk, big-endian.
  auto number = [&](std::size_t at) {
    // Joins four bytes into one unsigned big-endian number. Each byte is cast to unsigned char
    // first, so a byte of 0x80 or more does not sign-extend into the higher bits.
    return (static_cast<unsigned char>(png[at]) << 24) |
           (static_cast<unsigned char>(png[at + 1]) << 16) |
           (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
  };
  // The 8-byte signature, the 4-byte chunk length and the 4-byte chunk type put the IHDR width at
  // offset 16 and its height at 20.
  EXPECT_EQ(number(16), 454);
  EXPECT_EQ(number(20), 173);
}

TEST_F(FileCommands, GraphSvgIsWritten) {
  const CliResult result = RunCli({"graph", PathOf("run.rdg"), "--svg", PathOf("g.svg")});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::string svg = ReadBytes(PathOf("g.svg"));
  // Only the presence of an `<svg` tag and the axis label is checked, not the layout.
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find("100 Samples / Div"), std::string::npos);
}

TEST_F(FileCommands, ReportOpsListsPagesAndTheirOperations) {
  // Opened as a reading file the view shows the line form: graph page, then
  // one page of lines.
  const CliResult graph = RunCli({"report", PathOf("run.rdg"), "--ops"});
  ASSERT_EQ(graph.exitCode, 0) << graph.err;
  const std::vector<std::string> lines = Lines(graph.out);
  ASSERT_FALSE(lines.empty());
  // The ops output starts with a `pages N` line, and each page is introduced by its own `page k`
  // line.
  EXPECT_EQ(lines.front(), "pages 2");
  EXPECT_EQ(Count(lines, "page 1"), 1);
  EXPECT_EQ(Count(lines, "page 2"), 1);
  EXPECT_EQ(Count(lines, "text 5900 -15500 \"2 Page\""), 1);
  // The maximum of the three readings 1, 2 and 3 is 3, printed with six decimals.
  EXPECT_EQ(Count(lines, "text 1800 -3000 \"Value of Maximum   : 3.000000\""), 1);

  const CliResult text = RunCli({"report", PathOf("run.rdg"), "--form", "text", "--ops"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  // In the text form the same three readings fit on a single page.
  EXPECT_EQ(Lines(text.out).front(), "pages 1");
}

TEST_F(FileCommands, ReportOfALongerFileSaysWhichLinesItCovers) {
  WriteReadingFile(PathOf("long.rdg"), ReadingLines(600, "  1.00", " Vdc", "DCV"));
  const CliResult report = RunCli({"report", PathOf("long.rdg"), "--ops"});
  ASSERT_EQ(report.exitCode, 0) << report.err;
  EXPECT_EQ(report.err, "The report covers lines 1-500 of 600.\n");
  EXPECT_EQ(Lines(report.out).front(), "pages 13");

  EXPECT_EQ(RunCli({"report", PathOf("run.rdg"), "--ops"}).err, "");
}

TEST_F(FileCommands, ReportPdfHasTheJobsPages) {
  const CliResult result = RunCli({"report", PathOf("run.rdg"), "--pdf", PathOf("r.pdf")});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::string pdf = ReadBytes(PathOf("r.pdf"));
  EXPECT_EQ(pdf.rfind("%PDF", 0), 0u);
  // Each `/Type /Page` counts once, except where the 12 characters there spell `/Type /Pages`,
  // which is the page tree rather than a page. A report with two pages thus yields 2, however many
  // tree objects match the shorter text.
  std::size_t pages = 0;
  for (std::size_t at = pdf.find("/Type /Page"); at != std::string::npos;
       at = pdf.find("/Type /Page", at + 1)) {
    if (pdf.compare(at, 12, "/Type /Pages") != 0) ++pages;
  }
  EXPECT_EQ(pages, 2u);
}

TEST_F(FileCommands, ExportWritesQuotedUtf8Csv) {
  // The first reading is an overflow whose unit and function contain the Latin-1 byte B5. The
  // second has a function with quotes and a comma.
  WriteReadingFile(PathOf("odd.rdg"),
                   {ReadingLine(" OVER ",
                                "\xB5"
                                "Adc",
                                "\xB5"
                                "A [DC]",
                                "10:00:00"),
                    ReadingLine("-0.512", "   V", "say \"hi\", twice", "10:00:01")});
  const CliResult result = RunCli({"export", PathOf("odd.rdg"), "--csv", PathOf("out.csv")});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // Rows end in CR LF. The overflow leaves the value empty and sets `over` to `yes`. Byte B5 comes
  // out as the UTF-8 pair C2 B5, and the padded unit `   V` is trimmed to `V`. The field with a
  // comma is wrapped in quotes, with each inner quote doubled.
  EXPECT_EQ(ReadBytes(PathOf("out.csv")),
            "time,seconds,value,over,unit,function\r\n"
            "10:00:00,0,,yes,\xC2\xB5"
            "Adc,\xC2\xB5"
            "A [DC]\r\n"
            "10:00:01,1,-0.512,no,V,\"say \"\"hi\"\", twice\"\r\n");
}

// The number styles a spreadsheet reads in either kind of locale, and the
// seconds of a run that goes past midnight; a time that is none leaves its
// seconds empty.
TEST_F(FileCommands, ExportNumberStylesAndSecondsPastMidnight) {
  // Seconds run from the first reading. 23:59:58 gives 0. 00:00:01 gives 3: two seconds to
  // midnight plus one. 00:01:00 gives 62. The time `later` is none, so its seconds stay empty.
  WriteReadingFile(PathOf("night.rdg"), {ReadingLine(" 1.500", " Vdc", "DCV", "23:59:58"),
                                       ReadingLine("-0.250", " Vdc", "DCV", "00:00:01"),
                                       ReadingLine(" 12.34", " Vdc", "DCV", "later"),
                                       ReadingLine("  1234", " Vdc", "DCV", "00:01:00")});
  struct Case {
    std::vector<std::string> options;
    const char* locale;  // LC_ALL of the program
    const char* delimiter;
    bool bom;
    const char* rows;
  };
  // The expected text joins fields with `|` and ends lines in `\n`, whatever delimiter and line
  // end the file used.
  const char* const header = "time|seconds|value|over|unit|function\n";
  // Without `--locale` the file must use commas and decimal points even under a German locale.
  // With `--locale` it uses semicolons, plus decimal commas in the German locale. A value without
  // a fraction, like 1234, reads the same in every style.
  for (const Case& c : {Case{{},
                             "de_DE.UTF-8",
                             ",",
                             false,
                             "23:59:58|0|1.500|no|Vdc|DCV\n00:00:01|3|-0.250|no|Vdc|DCV\n"
                             "later||12.34|no|Vdc|DCV\n00:01:00|62|1234|no|Vdc|DCV\n"},
                        Case{{"--locale", "--bom"},
                             "de_DE.UTF-8",
                             ";",
                             true,
                             "23:59:58|0|1,500|no|Vdc|DCV\n00:00:01|3|-0,250|no|Vdc|DCV\n"
                             "later||12,34|no|Vdc|DCV\n00:01:00|62|1234|no|Vdc|DCV\n"},
                        Case{{"--locale"},
                             "C",
                             ";",
                             false,
                             "23:59:58|0|1.500|no|Vdc|DCV\n00:00:01|3|-0.250|no|Vdc|DCV\n"
                             "later||12.34|no|Vdc|DCV\n00:01:00|62|1234|no|Vdc|DCV\n"}}) {
    SCOPED_TRACE(std::string(c.locale) + (c.options.empty() ? "" : " " + c.options[0]));
    std::vector<std::string> args{"export", PathOf("night.rdg"), "--csv", PathOf("night.csv")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    // `LC_ALL` is set only for the one run and unset right after it, before any assertion can end
    // the loop.
    setenv("LC_ALL", c.locale, 1);
    const CliResult result = RunCli(args);
    unsetenv("LC_ALL");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // EF BB BF is the UTF-8 byte order mark. It must open the file exactly when `--bom` was given.
    EXPECT_EQ(ReadBytes(PathOf("night.csv")).rfind("\xEF\xBB\xBF", 0) == 0, c.bom);
    // The delimiter and the mark are passed so the file is parsed as a spreadsheet-style CSV
    // reader would parse it.
    EXPECT_EQ(ReadCsvWithPython(PathOf("night.csv"), c.delimiter, c.bom),
              header + std::string(c.rows));
  }
}

// One unreadable-input case. `OUT` likewise stands for an output path, which must never be
// created.
struct UnreadableCase {
  const char* name;
  std::vector<std::string> args;  // "FILE" stands for the unreadable path
};

std::ostream& operator<<(std::ostream& os, const UnreadableCase& c) { return os << c.name; }

class FileCommandsUnreadable : public CliTest,
                               public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(FileCommandsUnreadable, SaysSoAndExitsOneWithoutOutput) {
  // The placeholders are swapped for real paths here. `missing.rdg` is never created, so every
  // command meets a file that cannot be opened.
  std::vector<std::string> args = GetParam().args;
  for (std::string& word : args) {
    if (word == "FILE") word = PathOf("missing.rdg");
    if (word == "OUT") word = PathOf("out");
  }
  const CliResult result = RunCli(args);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "");
  const std::vector<std::string> lines = Lines(result.err);
  // Exactly two stderr lines are allowed: the fixed open error, then a line naming the path.
  ASSERT_EQ(lines.size(), 2u) << result.err;
  EXPECT_EQ(lines[0], "File Open Error!");
  EXPECT_NE(lines[1].find("missing.rdg"), std::string::npos) << lines[1];
  // No output file may be left behind, not even an empty one.
  EXPECT_FALSE(std::filesystem::exists(PathOf("out")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileCommandsUnreadable,
    ::testing::Values(UnreadableCase{"GraphOps", {"graph", "FILE", "--ops"}},
                      UnreadableCase{"GraphPng", {"graph", "FILE", "--png", "OUT"}},
                      UnreadableCase{"ReportPdf", {"report", "FILE", "--pdf", "OUT"}},
                      UnreadableCase{"Export", {"export", "FILE", "--csv", "OUT"}}),
    [](const ::testing::TestParamInfo<UnreadableCase>& tested) {
      return std::string(tested.param.name);
    });

// A graph file whose picture has one dot: band 0, column 1, row 0.
void WriteGraphFile(const std::string& path) {
  // The header string is followed by 1024 four-character fields. Only the field at index 3 is 1;
  // all the others are 0.
  std::string file = "GRAPH*1QKDT530.0";
  for (int k = 0; k < 1024; ++k) file += k == 3 ? "   1" : "   0";
  std::ofstream(path, std::ios::binary) << file;
}

TEST_F(FileCommands, GraphFileShowsItsPictureThenLineFindsNoData) {
  WriteGraphFile(PathOf("pic.rdg"));
  const CliResult picture = RunCli({"graph", PathOf("pic.rdg"), "--ops"});
  ASSERT_EQ(picture.exitCode, 0) << picture.err;
  // The picture is shown twice, once for each panel paint. Each paint is the fill followed by one
  // blue rectangle for the single dot.
  EXPECT_EQ(Lines(picture.out), (std::vector<std::string>{kPanelFill, "rect 39 7 42 10 #0000FF",
                                                          kPanelFill, "rect 39 7 42 10 #0000FF"}));

  // Showing the picture emptied the list, so the line form has nothing.
  const CliResult line = RunCli({"graph", PathOf("pic.rdg"), "--form", "line", "--ops"});
  // The picture run left no readings in the list, so the line form fails with exit 1 and the
  // message once on stderr.
  EXPECT_EQ(line.exitCode, 1);
  EXPECT_EQ(line.err, "Data not exist !\n");

  const CliResult report = RunCli({"report", PathOf("pic.rdg"), "--ops"});
  EXPECT_EQ(report.exitCode, 1);
  // The report still prints one blank page (no text op follows the page line) but exits 1.
  EXPECT_EQ(report.out.rfind("pages 1\npage 1\n", 0), 0u) << report.out;
  EXPECT_EQ(report.out.find("text "), std::string::npos) << report.out;  // a blank page
  EXPECT_EQ(report.err, "Data not exist !\n");

  const CliResult csv = RunCli({"export", PathOf("pic.rdg"), "--csv", PathOf("out.csv")});
  EXPECT_EQ(csv.exitCode, 1);
  // The export fails without creating the CSV file.
  EXPECT_FALSE(std::filesystem::exists(PathOf("out.csv")));
}

TEST_F(FileCommands, EmptyListAbandonsTheDrawAndWritesNoPicture) {
  // An empty list means a file with no records at all. The drawing stops before any PNG exists.
  WriteReadingFile(PathOf("empty.rdg"), {});
  const CliResult result = RunCli({"graph", PathOf("empty.rdg"), "--png", PathOf("g.png")});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "Data not exist !\n");  // shown once, not again on the repaint
  EXPECT_FALSE(std::filesystem::exists(PathOf("g.png")));
}

// Nothing to read, from an empty file or a FIFO nobody writes to, is one
// failure for the three file commands, and none of them waits on the FIFO.
TEST_F(FileCommands, NoReadingsIsDataNotExistForEveryFileCommand) {
  WriteReadingFile(PathOf("empty.rdg"), {});
  // Opening a FIFO for reading blocks until a writer opens it. The test never writes to this one,
  // so a command that opened it plainly would hang until `RunCli` gives up.
  ASSERT_EQ(::mkfifo(PathOf("fifo.rdg").c_str(), 0600), 0);
  for (const std::string& input : {PathOf("empty.rdg"), PathOf("fifo.rdg")}) {
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"export", input, "--csv", PathOf("out")},
          std::vector<std::string>{"graph", input, "--png", PathOf("out")},
          std::vector<std::string>{"report", input, "--pdf", PathOf("out")},
          std::vector<std::string>{"report", input, "--form", "line", "--pdf", PathOf("out")}}) {
      SCOPED_TRACE(command.front() + " " + input);
      const CliResult result = RunCli(command);
      // `timedOut` false proves the command did not wait on the FIFO.
      EXPECT_FALSE(result.timedOut);
      EXPECT_EQ(result.exitCode, 1);
      // The message must appear exactly once, not again on a repaint or a second attempt.
      EXPECT_EQ(result.err, "Data not exist !\n") << "told once";
      EXPECT_FALSE(std::filesystem::exists(PathOf("out")));
    }
  }
}

}  // namespace
}  // namespace ql::test_support
