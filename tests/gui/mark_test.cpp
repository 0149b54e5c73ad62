// Tools > Mark... during a run against a simulated meter: enabled while the
// run records or is paused, the text asked in a small dialog, the mark
// stored in the window's run of the program's journal off the GUI thread,
// and the status bar saying so. Cancelled, nothing is stored.

#include <QAction>

#include <chrono>
#include <string>
#include <vector>

#include "app/commands/command_ids.h"
#include "app/shell/main_frame.h"
#include "journal/journal_reader.h"
#include "run/ids.h"
#include "run_fixture.h"

namespace ql::test_support {
namespace {

class MarkGuiTest : public RunTest {
 protected:
  std::vector<journal::Mark> StoredMarks() {
    journal::JournalReader reader;
    if (const Status opened = reader.Open(journalPath); !opened.ok()) {
      ADD_FAILURE() << opened.reason();
      return {};
    }
    StatusOr<std::vector<journal::Mark>> marks = reader.Marks(window->JournalRunId());
    EXPECT_TRUE(marks.ok()) << marks.status().reason();
    return marks.ok() ? std::move(*marks) : std::vector<journal::Mark>{};
  }
};

TEST_F(MarkGuiTest, ToolsMarkDuringARunStoresTheMarkAndSaysSo) {
  Start();
  EXPECT_FALSE(Enabled(frame_cmd::kToolsMark)) << "no run";
  EXPECT_EQ(frame->Action(frame_cmd::kToolsMark)->shortcut(),
            QKeySequence(QStringLiteral("Ctrl+M")));

  Trigger(cmd::kRunStart);
  EXPECT_TRUE(Enabled(frame_cmd::kToolsMark)) << "recording";
  ASSERT_TRUE(WaitFor([this] { return window->JournalRunId() != 0; })) << "the run is stored";
  const std::int64_t run = window->JournalRunId();

  const auto before = std::chrono::system_clock::now();
  dialogs.textAnswers.push_back(QStringLiteral("opened the oven \u00b0C"));
  Trigger(frame_cmd::kToolsMark);
  ASSERT_EQ(dialogs.textQuestions.size(), 1u);
  EXPECT_EQ(dialogs.textQuestions[0].text, QStringLiteral("Mark"));
  const QString added = QStringLiteral("Mark added to run %1.").arg(run);
  ASSERT_TRUE(WaitFor([&] { return Pane(pane::kMessage) == added; }))
      << Pane(pane::kMessage).toStdString();

  std::vector<journal::Mark> marks = StoredMarks();
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].text,
            "opened the oven \xC2\xB0"
            "C");
  const std::int64_t beforeUs =
      std::chrono::duration_cast<std::chrono::microseconds>(before.time_since_epoch()).count();
  EXPECT_GE(marks[0].time.utc_us, beforeUs);
  EXPECT_LE(marks[0].time.utc_us, marks[0].created_us);

  // Paused, it still marks; cancelled, it stores nothing.
  Trigger(cmd::kRunPause);
  EXPECT_TRUE(Enabled(frame_cmd::kToolsMark)) << "paused";
  Trigger(frame_cmd::kToolsMark);  // no answer: Cancel
  dialogs.textAnswers.push_back(QStringLiteral("changed the load"));
  Trigger(frame_cmd::kToolsMark);
  ASSERT_TRUE(WaitFor([&] { return StoredMarks().size() == 2; }));
  EXPECT_EQ(StoredMarks()[1].text, "changed the load");

  // The run goes on recording afterwards.
  Trigger(cmd::kRunStart);
  const int lines = Lines();
  ASSERT_TRUE(WaitFor([&] { return Lines() > lines; }));
  Trigger(cmd::kRunStop);
  EXPECT_FALSE(Enabled(frame_cmd::kToolsMark)) << "stopped";
  EXPECT_TRUE(dialogs.messages.empty());
}

}  // namespace
}  // namespace ql::test_support
