// Another program holding the journal's write lock never holds up the
// window: while it does, the event loop turns and the window ticks at their
// pace and the run's lines wait in a spill file; once it lets go, every line
// the list showed is in the journal once, in order.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <string>
#include <vector>

#include "gui_fixture.h"
#include "journal/journal_reader.h"
#include "journal/spill_file.h"
#include "pty_meter.h"
#include "run/ids.h"
#include "support/sqlite_probe.h"

namespace ql::test_support {
namespace {

// Longer than this, a turn of the event loop or a gap between two 50 ms
// ticks is a stall the user sees.
constexpr qint64 kStallMs = 100;

// The gaps between the calls of Stamp(), in milliseconds.
class Gaps {
 public:
  void Stamp() {
    if (clock_.isValid()) gaps_.push_back(clock_.elapsed());
    clock_.restart();
  }
  qint64 Longest() const {
    return gaps_.empty() ? 0 : *std::max_element(gaps_.begin(), gaps_.end());
  }
  std::size_t Count() const { return gaps_.size(); }

 private:
  QElapsedTimer clock_;
  std::vector<qint64> gaps_;
};

class JournalLockTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    ASSERT_TRUE(meter.ok());
    Setting(QStringLiteral("COMM/COM2"), QString::fromStdString(meter.SlavePath()));
    Setting(QStringLiteral("Sampling Time/Current"), 10);  // "500 mSEC": a line every 500 ms
    QObject::connect(&sender, &QTimer::timeout, [this] { meter.Send(); });
    sender.start(100);
  }

  std::vector<std::string> ListedLines() const {
    std::vector<std::string> lines;
    for (int i = 0; i < window->Form().ListCount(); ++i)
      lines.push_back(window->Form().ListText(i));
    return lines;
  }

  // The lines of the journal's last run, all its parts in order; empty
  // while there is none.
  std::vector<std::string> JournalLines() const {
    std::vector<std::string> lines;
    journal::JournalReader reader;
    if (!reader.Open(journalPath).ok()) return lines;
    const StatusOr<std::int64_t> run = reader.FindRun("last");
    if (!run.ok()) return lines;
    const StatusOr<std::vector<journal::PartSummary>> parts = reader.Parts(*run);
    if (!parts.ok()) return lines;
    for (const journal::PartSummary& part : *parts) {
      const StatusOr<std::vector<std::string>> part_lines = reader.PartLines(part.id);
      if (part_lines.ok()) lines.insert(lines.end(), part_lines->begin(), part_lines->end());
    }
    return lines;
  }

  PtyMeter meter{{"--reading", "DC 12.34 V"}};
  QTimer sender;
};

TEST_F(JournalLockTest, AnotherProgramHoldingTheWriteLockStallsNothingAndLosesNoLine) {
  Start();
  Trigger(cmd::kRunStart);
  // The run is in the journal first: what the lock keeps out is its lines.
  ASSERT_TRUE(WaitFor([this] { return !JournalLines().empty(); }));

  LockHolder other(journalPath);
  ASSERT_TRUE(other.Held()) << other.Error();
  const int linesAtLock = window->Form().ListCount();
  Gaps turns;
  Gaps ticks;
  QTimer stamper;
  QObject::connect(&stamper, &QTimer::timeout, [&turns] { turns.Stamp(); });
  stamper.setTimerType(Qt::PreciseTimer);
  stamper.start(10);
  const QMetaObject::Connection tickStamps =
      QObject::connect(window, &MeasuringWindow::ticked, [&ticks] { ticks.Stamp(); });
  QEventLoop loop;
  QTimer::singleShot(3000, &loop, &QEventLoop::quit);
  loop.exec();
  stamper.stop();
  QObject::disconnect(tickStamps);
  const bool spilled = !journal::SpillFiles(journalPath).empty();
  ASSERT_TRUE(other.Release());

  EXPECT_GE(turns.Count(), 100u);
  EXPECT_LT(turns.Longest(), kStallMs) << "the longest turn of the event loop, ms";
  EXPECT_GE(ticks.Count(), 30u);
  EXPECT_LT(ticks.Longest(), kStallMs) << "the longest gap between two ticks, ms";
  EXPECT_GE(window->Form().ListCount() - linesAtLock, 5) << "the run went on";
  EXPECT_TRUE(spilled) << "the lock did not keep the writer out";

  Trigger(cmd::kRunStop);
  const std::vector<std::string> listed = ListedLines();
  EXPECT_TRUE(WaitFor([&] { return JournalLines().size() >= listed.size(); }));
  EXPECT_EQ(JournalLines(), listed);
  EXPECT_TRUE(WaitFor([this] { return journal::SpillFiles(journalPath).empty(); }))
      << "the spill was merged and removed";
}

}  // namespace
}  // namespace ql::test_support
