// quintaline-cli history --png, --svg and --pdf: the history window's
// picture of a span written without a display, at the size asked; the
// sizes and outputs it refuses; and a picture of a run another process is
// recording, drawn without waiting for the recorder.

#include <QImage>
#include <QImageReader>
#include <QSvgRenderer>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "support/scoped_environment.h"
#include "support/test_journal.h"

namespace ql::test_support {
namespace {

using namespace std::chrono_literals;

// The same start as the history tests, but with offset 0 in this file's run.
constexpr std::int64_t kStartUs = 1'765'375'357'000'000;

// The size of the picture in `path`, as Qt's readers see it.
QSize PngSize(const std::string& path) {
  QImageReader reader(QString::fromStdString(path));
  // Anything Qt does not read as a PNG gives an empty size, so the comparison with the expected
  // size fails.
  if (reader.format() != "png") return {};
  return reader.read().size();
}

QSize SvgSize(const std::string& path) {
  QSvgRenderer renderer(QString::fromStdString(path));
  // The size compared is the SVG's viewBox, its own coordinate size.
  return renderer.isValid() ? renderer.viewBox().size() : QSize();
}

// The PDF's page turned into a PNG at 72 dpi: a point a pixel.
QSize PdfSize(const std::string& path, const std::string& prefix) {
  // -singlefile makes pdftoppm write prefix.png without a page number, which the next line opens;
  // paths are single-quoted so the scratch path may hold spaces, and a failed command gives an
  // empty size.
  const std::string command = "pdftoppm -r 72 -png -singlefile '" + path + "' '" + prefix + "'";
  if (std::system(command.c_str()) != 0) return {};
  return QImage(QString::fromStdString(prefix + ".png")).size();
}

class HistoryPictureCommand : public JournalCliTest {
 protected:
  // Ten minutes in V, then ten in A, a sample a second.
  void RecordVoltsThenAmps() {
    TestJournal journal(Journal());
    // One sample a second (period 1000 ms) with offset 0.
    journal.BeginRun(RunInfo{"1.0", "cli", "/dev/pts/9", "COM1", 1000, 600}, {kStartUs, 0});
    journal.Event({RunEventKind::kStart, {kStartUs, 0}, ""});
    const PartInfo volts{"DC", "V", "4V", "V", 1.0};
    const PartInfo amps{"DC", "mA", "400mA", "A", 0.001};
    for (int i = 0; i < 1200; ++i) {
      // Sample i is at i seconds; the first 600 read 1.00 to 1.09 V, the rest 120 to 126 in mA
      // with factor 0.001.
      journal.Record({{kStartUs + i * 1'000'000LL, 0}, i < 600 ? 1.0 + i % 10 * 0.01 : 120.0 + i % 7,
                      "line", i < 600 ? volts : amps});
    }
    // The stop is at +1200 s, one second after the last sample.
    journal.Event({RunEventKind::kStop, {kStartUs + 1'200'000'000LL, 0}, ""});
    ASSERT_TRUE(journal.Flush());
    journal.Finish();
  }

  CliResult History(std::vector<std::string> more) {
    // "last" selects the newest run, the only one here.
    std::vector<std::string> args{"history", "--journal", Journal(), "last"};
    args.insert(args.end(), more.begin(), more.end());
    return RunCli(args);
  }
};

TEST_F(HistoryPictureCommand, EachFormatIsAValidFileOfTheSizeAsked) {
  RecordVoltsThenAmps();
  // No display, and a platform inherited that cannot start here.
  const ScopedEnvironment environment({{"DISPLAY", nullptr}, {"QT_QPA_PLATFORM", "xcb"}});
  struct Case {
    std::vector<std::string> size;
    QSize expected;
  };
  // With no size the picture is 1200 x 600; giving only --width keeps the default height.
  const std::vector<Case> cases{
      {{}, QSize(1200, 600)},
      {{"--width", "640", "--height", "480"}, QSize(640, 480)},
      {{"--width", "300"}, QSize(300, 600)},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case has its own numbered stem, so files from an earlier case cannot satisfy a later
    // check.
    const std::string stem = PathOf("span" + std::to_string(++n));
    for (const char* format : {"--png", "--svg", "--pdf"}) {
      // format + 2 skips the leading "--", so the file gets the extension png, svg or pdf.
      std::vector<std::string> args{"--from", "+5m", format, stem + "." + (format + 2)};
      args.insert(args.end(), c.size.begin(), c.size.end());
      const CliResult result = History(args);
      EXPECT_EQ(result.exitCode, 0) << format << "\n" << result.err;
      EXPECT_EQ(result.out, "");
    }
    EXPECT_EQ(PngSize(stem + ".png"), c.expected);
    EXPECT_EQ(SvgSize(stem + ".svg"), c.expected);
    const QSize page = PdfSize(stem + ".pdf", stem + "-page");
    // The PDF page is measured in points and may round, so one pixel either way is allowed.
    EXPECT_NEAR(page.width(), c.expected.width(), 1) << stem;
    EXPECT_NEAR(page.height(), c.expected.height(), 1) << stem;
  }
}

TEST_F(HistoryPictureCommand, Refusals) {
  RecordVoltsThenAmps();
  struct Case {
    std::vector<std::string> args;
    int exit;
    const char* says;
  };
  const std::string out = PathOf("x.png");
  const std::vector<Case> cases{
      {{"--png", out, "--svg", PathOf("x.svg")}, 2, "give one of --stats, --csv OUT, --png OUT"},
      {{"--png", out, "--stats"}, 2, "give one of"},
      {{"--png", ""}, 2, "--png needs a file name"},
      {{"--pdf", Journal()}, 1, "is the journal itself"},
      {{"--png", out, "--width", "199"}, 2, "--width \"199\" is not a size: a whole number of pixels from 200 to 16000"},
      {{"--png", out, "--height", "16001"}, 2, "--height \"16001\" is not a size"},
      {{"--png", out, "--width", "12.5"}, 2, "--width \"12.5\" is not a size"},
      {{"--png", out, "--width", "-640"}, 2, "is not a size"},
      {{"--png", out, "--height", "99999999999"}, 2, "is not a size"},
      {{"--stats", "--width", "640"}, 2, "--width goes with --png, --svg or --pdf"},
      {{"--svg", PathOf("no/such/folder/x.svg")}, 1, "no/such/folder"},
  };
  for (const Case& c : cases) {
    const CliResult result = History(c.args);
    EXPECT_EQ(result.exitCode, c.exit) << c.args.back() << "\n" << result.err;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
  }
  // No refused request left x.png behind, not even those refused only for their size.
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(HistoryPictureCommand, APictureOfARunAnotherProcessRecordsDoesNotWaitForIt) {
  Simulator meter({"--reading", "DC 1.234 V"});
  ASSERT_FALSE(meter.Pty().empty());
  CliProcess log(LogArgs(meter, Journal()));
  // Waits for four lines of the logger's output, up to 10 s each, so the run holds samples before
  // history reads it.
  for (int i = 0; i < 4; ++i) ASSERT_FALSE(log.ReadLine(10s).empty()) << "no sample " << i;

  const std::string png = PathOf("live.png");
  const auto begin = std::chrono::steady_clock::now();
  // RunCli allows 10 s, but the check below demands the picture in under 5 s while the logger
  // keeps recording.
  const CliResult result = RunCli({"history", "--journal", Journal(), "last", "--png", png}, 10s);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(PngSize(png), QSize(1200, 600));
  // The recorder went on and ends as it would have.
  EXPECT_FALSE(log.ReadLine(10s).empty());
  const CliResult ended = log.Finish(SIGINT, 15s);
  EXPECT_EQ(ended.exitCode, 0) << ended.err;
}

}  // namespace
}  // namespace ql::test_support
