// File Save and File Open through the view: dialogs, the files written and
// read, and what a failure leaves unchanged.

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/list_line.h"
#include "files/graph_file.h"
#include "files/reading_file.h"
#include "graph/display_form.h"
#include "run/ids.h"
#include "support/file_size_limit.h"
#include "support/frame_builder.h"
#include "support/view_probe.h"
#include "view_fixture.h"

namespace ql::test_support {
namespace {

namespace fs = std::filesystem;

class FileCommandsTest : public ViewTest {
 protected:
  // A stopped run of three lines, ready to be saved.
  void RunThreeLines() {
    Start();
    for (const char* display : {" 1.234", " 1.235", " 1.236"})
      ASSERT_GT(Record(DcVolts(display)), 0);
    // Stopping the run is what leaves Save enabled, as the cancelled-dialog test's check of
    // m_bCanSave shows.
    View().OnRunStop();
  }
};

TEST_F(FileCommandsTest, SaveWritesOneRecordPerLineAndEndsTheRunsSaving) {
  CQarnView& view = Create();
  RunThreeLines();
  host.saveAnswer = PathOf("run.rdg");
  view.OnFileSave();

  const std::string bytes = ReadBytes(PathOf("run.rdg"));
  // 204 bytes are three records of 68 bytes. Each record starts with the list line's text,
  // followed by a newline and a NUL.
  ASSERT_EQ(bytes.size(), 204u);
  EXPECT_EQ(bytes.substr(0, list_line::kLength), host.list[0]);
  EXPECT_EQ(bytes[list_line::kLength], '\n');
  EXPECT_EQ(bytes[list_line::kLength + 1], '\0');
  EXPECT_EQ(bytes.substr(2 * kRecordSize, list_line::kLength), host.list[2]);
  // After a good save, Save is off and its command disabled, while the three lines stay in the
  // view.
  EXPECT_EQ(ViewProbe(view).m_bCanSave, 0);
  EXPECT_FALSE(view.OnUpdateCommand(cmd::kFileSave).enabled);
  EXPECT_EQ(view.LineCount(), 3);
  EXPECT_STREQ(view.FileName(), "run.rdg");
  EXPECT_EQ(host.Pane(pane::kFileName), "run.rdg");

  ASSERT_EQ(host.saveDialogs.size(), 1u);
  const FileDialogOptions& options = host.saveDialogs[0];
  // The save filter offers .rdg only, with entries separated by newlines and ended by an empty
  // one. The open dialog adds All Files.
  EXPECT_EQ(options.filter, "Quintaline Files (*.rdg)\n*.rdg\n\n");
  EXPECT_EQ(options.defaultExtension, "rdg");
  EXPECT_EQ(options.initialPath, "");
  EXPECT_TRUE(options.overwritePrompt);

  // The dialog remembers the path it was last confirmed with.
  view.OnFileSave();
  EXPECT_EQ(host.saveDialogs[1].initialPath, PathOf("run.rdg"));
}

TEST_F(FileCommandsTest, CancelledDialogsChangeNothing) {
  CQarnView& view = Create();
  RunThreeLines();
  const auto panes = host.paneWrites.size();
  // Neither saveAnswer nor openAnswer is set, so both dialogs come back cancelled.
  view.OnFileSave();
  view.OnFileOpen();
  EXPECT_EQ(ViewProbe(view).m_bCanSave, 1);
  EXPECT_STREQ(view.FileName(), "NONAME");
  EXPECT_EQ(host.paneWrites.size(), panes);
  EXPECT_EQ(host.list.size(), 3u);
  EXPECT_EQ(view.DisplayForm(), FORM_TEXT);
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(FileCommandsTest, SaveThatCannotCreateTheFileReportsItAndChangesNothing) {
  CQarnView& view = Create();
  RunThreeLines();
  // The directory does not exist, so creating the file fails. The flag stays at 1, so the user can
  // try again.
  host.saveAnswer = PathOf("missing/run.rdg");
  view.OnFileSave();
  ASSERT_EQ(host.MessageTexts(), std::vector<std::string>{"File Save Error!"});
  EXPECT_FALSE(host.messages[0].detail.empty());
  EXPECT_EQ(ViewProbe(view).m_bCanSave, 1);
  EXPECT_STREQ(view.FileName(), "NONAME");
  EXPECT_EQ(host.Pane(pane::kFileName), "NONAME");
}

TEST_F(FileCommandsTest, SaveThatFailsWhileWritingKeepsTheOlderFile) {
  CQarnView& view = Create();
  RunThreeLines();
  const std::string path = PathOf("run.rdg");
  { std::ofstream(path, std::ios::binary) << "older run"; }
  host.saveAnswer = path;
  {
    // The limit makes the write fail partway through. The older file keeps its bytes, and the
    // directory still holds just that one entry.
    FileSizeLimit limit(100);  // the 204 bytes of the run do not fit
    view.OnFileSave();
  }
  ASSERT_EQ(host.MessageTexts(), std::vector<std::string>{"File Save Error!"});
  EXPECT_EQ(ReadBytes(path), "older run");
  EXPECT_EQ(ViewProbe(view).m_bCanSave, 1);
  EXPECT_EQ(view.LineCount(), 3);
  EXPECT_STREQ(view.FileName(), "NONAME");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);
}

TEST_F(FileCommandsTest, LongFileTitleIsShortenedWithoutCuttingACharacter) {
  CQarnView& view = Create();
  RunThreeLines();
  const std::string ascii(150, 'a');
  host.saveAnswer = PathOf(ascii);
  view.OnFileSave();
  // A title of 150 ASCII bytes is cut to its first 99 bytes.
  EXPECT_EQ(std::string(view.FileName()), ascii.substr(0, 99));

  std::string accented;
  for (int i = 0; i < 60; ++i) accented += "\xC3\xA9";  // U+00E9 in UTF-8
  // The first save cleared the flag, so it is set again through the probe to let the second save
  // run.
  ViewProbe(view).m_bCanSave = 1;
  host.saveAnswer = PathOf(accented);
  view.OnFileSave();
  // Each é is two bytes. Cutting at 99 bytes would split the 50th character, so the title stops at
  // 98 bytes, which is 49 whole characters.
  EXPECT_EQ(std::string(view.FileName()), accented.substr(0, 98));
}

TEST_F(FileCommandsTest, OpenedReadingFileRefillsTheListAndShowsTheLineGraph) {
  CQarnView& view = Create();
  RunThreeLines();
  const std::vector<std::string> saved = host.list;
  host.saveAnswer = PathOf("run.rdg");
  view.OnFileSave();
  Start();
  ASSERT_GT(Record(DcVolts(" 2.000")), 0);
  view.OnRunStop();

  host.openAnswer = PathOf("run.rdg");
  view.OnFileOpen();
  ASSERT_EQ(host.list.size(), 3u);
  // Opened lines keep the newline stored in their record. The last line (index 2) is selected, the
  // list is redrawn, and the view shows the line form while staying savable.
  for (std::size_t i = 0; i < saved.size(); ++i) EXPECT_EQ(host.list[i], saved[i] + "\n");
  EXPECT_EQ(host.selected, 2);
  EXPECT_TRUE(host.listRedraw);
  EXPECT_EQ(view.LineCount(), 3);
  EXPECT_EQ(view.DisplayForm(), FORM_LINE);
  EXPECT_EQ(ViewProbe(view).m_bGraphLoaded, 0);
  EXPECT_EQ(ViewProbe(view).m_bCanSave, 1);
  EXPECT_EQ(host.Pane(pane::kFileName), "run.rdg");

  ASSERT_EQ(host.openDialogs.size(), 1u);
  EXPECT_EQ(host.openDialogs[0].filter,
            "Quintaline Files (*.rdg)\n*.rdg\nAll Files (*.*)\n*.*\n\n");
  // Files are written as .rdg, so a typed name without extension means one.
  EXPECT_EQ(host.openDialogs[0].defaultExtension, "rdg");
}

TEST_F(FileCommandsTest, FileThatCannotBeOpenedIsReportedAndChangesNothing) {
  CQarnView& view = Create();
  RunThreeLines();
  // A missing file, and one too large to hold (sparse: no disk is used).
  const std::string tooLarge = PathOf("huge.rdg");
  { std::ofstream(tooLarge, std::ios::binary) << "x"; }
  // A sparse file made large with resize_file is refused with the same error as the missing one.
  fs::resize_file(tooLarge, 68ull * 10'000'001ull);
  for (const std::string& path : {PathOf("missing.rdg"), tooLarge}) {
    SCOPED_TRACE(path);
    // Messages are cleared for each path, so each one must report exactly one error and write no
    // pane.
    host.messages.clear();
    const auto panes = host.paneWrites.size();
    host.openAnswer = path;
    view.OnFileOpen();
    ASSERT_EQ(host.MessageTexts(), std::vector<std::string>{"File Open Error!"});
    EXPECT_FALSE(host.messages[0].detail.empty());
    EXPECT_EQ(host.list.size(), 3u);
    EXPECT_EQ(view.DisplayForm(), FORM_TEXT);
    EXPECT_STREQ(view.FileName(), "NONAME");
    EXPECT_EQ(host.paneWrites.size(), panes);
  }
}

TEST_F(FileCommandsTest, GraphFileIsShownAtTheNextRepaintAndSavedBackWhole) {
  CQarnView& view = Create();
  RunThreeLines();
  GraphPicture picture{};
  picture[2 + 5] = 0x01;  // band 0, column 5, row 0
  picture[1023] = 0xAB;   // carried, not shown
  ASSERT_TRUE(SaveGraphFile(PathOf("picture.rdg"), picture).ok());

  host.openAnswer = PathOf("picture.rdg");
  view.OnFileOpen();
  EXPECT_EQ(view.DisplayForm(), FORM_GRAPHFILE);
  EXPECT_EQ(ViewProbe(view).m_bGraphLoaded, 1);
  // The byte that is never drawn is still kept in the loaded buffer, so it can be saved again.
  EXPECT_EQ(ViewProbe(view).m_GraphBuf[1023], 0xAB);
  EXPECT_EQ(host.list.size(), 3u);
  EXPECT_EQ(host.Pane(pane::kFileName), "picture.rdg");

  host.canvas.Clear();
  view.OnDraw();
  // Drawing the loaded graph empties the list, so the later Save writes the picture rather than
  // lines.
  EXPECT_TRUE(host.list.empty());
  const std::vector<std::string>& ops = host.canvas.Ops();
  EXPECT_NE(std::find(ops.begin(), ops.end(), "rect 51 7 54 10 #0000FF"), ops.end());

  host.saveAnswer = PathOf("again.rdg");
  view.OnFileSave();
  // 4112 bytes are a 16-byte header followed by four characters for each of the 1024 bytes (16 + 4
  // × 1024). So 0xAB at index 1023 is written as " 171".
  EXPECT_EQ(view.LineCount(), 0);
  const std::string bytes = ReadBytes(PathOf("again.rdg"));
  ASSERT_EQ(bytes.size(), 4112u);
  EXPECT_EQ(bytes.substr(0, 16), "GRAPH*1QKDT530.0");
  EXPECT_EQ(bytes.substr(16 + 4 * 1023), " 171");
}

// Lines taken back from the journal stand in the list as a run that was
// just stopped: drawn, savable as a new file, and never while recording.
TEST_F(FileCommandsTest, RecordedLinesLoadedStandAsAStoppedRun) {
  CQarnView& view = Create();
  RunThreeLines();
  host.saveAnswer = PathOf("first.rdg");
  view.OnFileSave();
  // Save is disabled after the first save; loading lines must enable it again.
  ASSERT_FALSE(view.OnUpdateFileSave());
  const std::vector<std::string> lines = {" 10:00:00       12.34 Vdc                DCV",
                                          " 10:00:01       12.35 Vdc                DCV"};
  ReadingList loaded;
  for (const std::string& text : lines) loaded.Add(text);
  view.LoadRecordedLines(std::move(loaded));
  // Loaded lines stand in the list as given, with no trailing newline, and the file name stays
  // NONAME.
  EXPECT_EQ(host.list, lines);
  EXPECT_EQ(view.LineCount(), 2);
  EXPECT_EQ(view.DisplayForm(), FORM_LINE);
  EXPECT_EQ(host.Pane(pane::kFileName), "NONAME");
  ASSERT_TRUE(view.OnUpdateFileSave());
  host.saveAnswer = PathOf("loaded.rdg");
  view.OnFileSave();
  std::string expected;
  for (const std::string& text : lines) AppendRecord(text, expected);
  EXPECT_EQ(ReadBytes(PathOf("loaded.rdg")), expected);

  Start();
  ASSERT_GT(Record(DcVolts(" 1.234")), 0);
  const std::vector<std::string> recording = host.list;
  ReadingList refused;
  refused.Add(lines[0]);
  // While a run is recording, the loaded lines are refused and the list keeps the run's line.
  view.LoadRecordedLines(std::move(refused));
  EXPECT_EQ(host.list, recording);
}

// A file opened (or a journal part loaded) while a run is paused is shown
// on its own: the resumed run starts a list of its own, so its readings
// never join the file's lines, and Save writes the run alone.
class LinesShownWhilePausedTest : public FileCommandsTest,
                                  public ::testing::WithParamInterface<bool> {};

TEST_P(LinesShownWhilePausedTest, ResumedRunStartsAListOfItsOwn) {
  // True opens earlier.rdg. False loads the same three lines as a journal part.
  const bool fromFile = GetParam();
  CQarnView& view = Create();
  RunThreeLines();
  const std::vector<std::string> shown = host.list;
  host.saveAnswer = PathOf("earlier.rdg");
  view.OnFileSave();

  Start();
  ASSERT_GT(Record(DcVolts(" 2.000")), 0);
  view.OnRunPause();
  if (fromFile) {
    host.openAnswer = PathOf("earlier.rdg");
    view.OnFileOpen();
  } else {
    ReadingList part;
    for (const std::string& text : shown) part.Add(text);
    view.LoadRecordedLines(std::move(part));
  }
  ASSERT_EQ(host.list.size(), 3u);

  // Resuming empties the list and resets the name, the form and the reading field, because the run
  // starts a list of its own.
  view.OnRunStart();  // resume
  EXPECT_TRUE(host.list.empty());
  EXPECT_EQ(host.Pane(pane::kFileName), "NONAME");
  EXPECT_EQ(view.DisplayForm(), FORM_TEXT);
  EXPECT_EQ(host.Text(ctl::kReading), "WAIT");
  // A repaint in the text form with an empty list shows no "Data not exist" message.
  view.OnDraw();  // a repaint before the first reading
  EXPECT_TRUE(host.messages.empty());
  ASSERT_GT(Record(DcVolts(" 2.001")), 0);
  ASSERT_GT(Record(DcVolts(" 2.002")), 0);
  ASSERT_EQ(host.list.size(), 2u);
  // The reading taken before the pause (2.000) is gone, so the list starts with the first reading
  // after resuming.
  EXPECT_EQ(list_line::Text(host.list[0], list_line::kValue), " 2.001");

  view.OnRunStop();
  host.saveAnswer = PathOf("resumed.rdg");
  view.OnFileSave();
  std::string expected;
  for (const std::string& text : host.list) AppendRecord(text, expected);
  EXPECT_EQ(ReadBytes(PathOf("resumed.rdg")), expected);
}

// The suite runs both values of the bool, and the name lambda labels the two cases File and
// Journal.
INSTANTIATE_TEST_SUITE_P(FileCommands, LinesShownWhilePausedTest, ::testing::Bool(),
                         [](const auto& tested) { return tested.param ? "File" : "Journal"; });

}  // namespace
}  // namespace ql::test_support
