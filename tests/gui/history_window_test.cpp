// Tools > History...: the window opens on the journal's run, Home shows the
// whole run, + halves the span about its centre, the arrows and a drag pan
// it, a Ctrl+drag zooms to its band, the wheel zooms, the reading under the
// mouse says its time and value, a mark shows its text as a tooltip, and
// Follow keeps a recording run's newest sample in view until the user pans
// away.

#include <QCheckBox>
#include <QDateTime>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QLabel>
#include <QRegularExpression>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>
#include <ostream>

#include "app/commands/command_ids.h"
#include "app/history/history_plot.h"
#include "app/history/history_stats_panel.h"
#include "app/history/history_threshold_box.h"
#include "app/history/history_window.h"
#include "graph/history_axis.h"
#include "journal/history_reader.h"
#include "journal/journal_reader.h"
#include "journal/marks.h"
#include "run/journal_sink.h"
#include "run_fixture.h"
#include "support/sqlite_probe.h"
#include "support/test_journal.h"

namespace ql::journal {

bool operator==(const TimeSpan& a, const TimeSpan& b) {
  return a.from_ms == b.from_ms && a.to_ms == b.to_ms;
}

std::ostream& operator<<(std::ostream& out, const TimeSpan& span) {
  return out << "[" << span.from_ms << ", " << span.to_ms << ")";
}

}  // namespace ql::journal

namespace ql::test_support {
namespace {

constexpr std::int64_t kStartUs = 1'765'375'357'000'000;
constexpr std::int64_t kHourMs = 3'600'000;

WallTime At(std::int64_t ms) { return {kStartUs + ms * 1000, 3600}; }

class HistoryWindowTest : public GuiTest {
 protected:
  // A finished hour of samples every 500 ms, the last a ms before the hour
  // (so the whole run is [0, 1 h)), recorded through the journal's writer.
  void RecordAnHour() {
    TestJournal journal(journalPath);
    const PartInfo volts{"DCV", "Vdc", "3.999", "V", 1.0};
    journal.BeginRun(RunInfo{"1.0", "cli", "/dev/pts/3", "COM1", 500, 1.0}, At(0));
    journal.Event({RunEventKind::kStart, At(0), ""});
    for (std::int64_t ms = 0; ms < kHourMs; ms += 500) {
      journal.Record({At(ms), 1.0 + static_cast<double>(ms % 7000) / 7000, "line", volts});
    }
    journal.Record({At(kHourMs - 1), 1.0, "line", volts});
    journal.Event({RunEventKind::kStop, At(kHourMs), ""});
    ASSERT_TRUE(journal.Flush());
    journal.Finish();
    ASSERT_TRUE(journal.Reports().empty());
    journal::Db db;
    ASSERT_TRUE(journal::OpenJournalToMark(db, journalPath).ok());
    ASSERT_TRUE(journal::AddMark(db, 1, At(kHourMs / 2), "opened the oven").ok());
  }

  // Twenty minutes of a current every 500 ms: 10 mA for the first half of
  // each minute, 20 mA for the second, with a pause just after 10 min (the
  // interval across it carries no charge). Returns the samples (ms, A).
  std::vector<std::pair<std::int64_t, double>> RecordACurrent() {
    std::vector<std::pair<std::int64_t, double>> samples;
    TestJournal journal(journalPath);
    const PartInfo milliamps{"mA [DC]", "mAdc", "39.99", "A", 0.001};
    journal.BeginRun(RunInfo{"1.0", "cli", "/dev/pts/3", "COM1", 500, 1.0}, At(0));
    journal.Event({RunEventKind::kStart, At(0), ""});
    for (std::int64_t ms = 0; ms < kPauseAtMs + kPauseAtMs; ms += 500) {
      if (ms == kPauseAtMs + 500) {
        journal.Event({RunEventKind::kPause, At(kPauseAtMs + 250), ""});
        journal.Event({RunEventKind::kResume, At(kPauseAtMs + 250), ""});
      }
      const double milli = ms % 60'000 < 30'000 ? 10 : 20;
      journal.Record({At(ms), milli, "line", milliamps});
      samples.emplace_back(ms, milli / 1000);
    }
    journal.Event({RunEventKind::kStop, At(kPauseAtMs + kPauseAtMs), ""});
    EXPECT_TRUE(journal.Flush());
    journal.Finish();
    EXPECT_TRUE(journal.Reports().empty());
    return samples;
  }
  static constexpr std::int64_t kPauseAtMs = 600'000;

  HistoryWindow* OpenHistory() {
    frame->Action(frame_cmd::kToolsHistory)->trigger();
    auto* history = frame->findChild<HistoryWindow*>();
    if (history) {
      EXPECT_TRUE(WaitFor([&] { return history->Drawn(); }));
    }
    return history;
  }

  // Waits until the window has read and drawn `span`.
  bool Shows(HistoryWindow& history, const journal::TimeSpan& span) {
    return WaitFor([&] { return history.Visible() == span; });
  }

  static QString Status(HistoryWindow& history) {
    return history.findChild<QLabel*>(QStringLiteral("historyStatus"))->text();
  }
  // The status line's "N samples a pixel"; 0 when it says none.
  double SamplesAPixel(HistoryWindow& history) {
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("([0-9.e+]+) samples a pixel")).match(Status(history));
    return match.hasMatch() ? match.captured(1).toDouble() : 0;
  }

  // The mouse moves over the plot with no button down, as a hand moves it
  // (QTest's move without a button only sets the cursor).
  void Hover(HistoryWindow& history, QPoint at) {
    QWidget* plot = history.findChild<QWidget*>(QStringLiteral("historyPlot"));
    QMouseEvent move(QEvent::MouseMove, at, plot->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(plot, &move);
  }

  // The reading under the mouse at `at` on the plot: its time (as written,
  // "yyyy-MM-dd hh:mm:ss.zzz") and the rest, the value.
  struct Reading {
    QDateTime time;
    QString value;
  };
  Reading ReadAt(HistoryWindow& history, QPoint at) {
    Hover(history, at);
    const QString text = history.findChild<QLabel*>(QStringLiteral("historyCursor"))->text();
    constexpr int kTimeLength = 23;
    return {QDateTime::fromString(text.left(kTimeLength), QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")),
            text.mid(kTimeLength).trimmed()};
  }
};

TEST_F(HistoryWindowTest, ZoomAndPanMoveTheSpanAndHomeShowsTheWholeRun) {
  RecordAnHour();
  Start();
  ASSERT_TRUE(Enabled(frame_cmd::kToolsHistory));
  HistoryWindow* history = OpenHistory();
  ASSERT_NE(history, nullptr);
  EXPECT_TRUE(history->isVisible());
  EXPECT_FALSE(history->isModal());
  EXPECT_EQ(history->RunId(), 1);
  const journal::TimeSpan whole{0, kHourMs};
  ASSERT_TRUE(Shows(*history, whole)) << history->Visible();
  // Zoomed out: thousands of samples on some hundreds of pixels.
  EXPECT_TRUE(Status(*history).contains(QStringLiteral("(1:00:00)"))) << Status(*history).toStdString();
  const double zoomed_out = SamplesAPixel(*history);
  EXPECT_GT(zoomed_out, 1);
  EXPECT_FALSE(Status(*history).contains(QStringLiteral("journal index"))) << "the writer made the summaries";
  auto* follow = history->findChild<QCheckBox*>(QStringLiteral("historyFollow"));
  ASSERT_NE(follow, nullptr);
  EXPECT_FALSE(follow->isEnabled()) << "a finished run";

  // + halves the span about its centre: a quarter of the run off each side.
  QTest::keyClick(history, Qt::Key_Plus);
  const journal::TimeSpan half{900'000, 2'700'000};
  ASSERT_TRUE(Shows(*history, half)) << history->Visible();
  QTest::keyClick(history, Qt::Key_Plus);
  const journal::TimeSpan quarter{1'350'000, 2'250'000};
  ASSERT_TRUE(Shows(*history, quarter)) << history->Visible();
  EXPECT_TRUE(Status(*history).contains(QStringLiteral("(0:15:00)"))) << Status(*history).toStdString();
  // The samples of the span zoomed to are read again, not the whole run's stretched.
  EXPECT_TRUE(WaitFor([&] { return std::abs(SamplesAPixel(*history) - zoomed_out / 4) < zoomed_out / 20; }))
      << Status(*history).toStdString();

  // The right arrow pans by a quarter of the span; - zooms out again.
  QTest::keyClick(history, Qt::Key_Right);
  ASSERT_TRUE(Shows(*history, {1'575'000, 2'475'000})) << history->Visible();
  QTest::keyClick(history, Qt::Key_Minus);
  ASSERT_TRUE(Shows(*history, {1'125'000, 2'925'000})) << history->Visible();

  // Dragging to the left moves later in time, by the span the pixels cover.
  QWidget* plot = history->findChild<QWidget*>(QStringLiteral("historyPlot"));
  ASSERT_NE(plot, nullptr);
  const journal::TimeSpan before = history->Visible();
  const QPoint from(plot->width() / 2, plot->height() / 2);
  QTest::mousePress(plot, Qt::LeftButton, {}, from);
  QTest::mouseMove(plot, from - QPoint(100, 0));
  QTest::mouseRelease(plot, Qt::LeftButton, {}, from - QPoint(100, 0));
  ASSERT_TRUE(WaitFor([&] { return history->Visible().from_ms > before.from_ms; }));
  const journal::TimeSpan dragged = history->Visible();
  EXPECT_EQ(dragged.to_ms - dragged.from_ms, before.to_ms - before.from_ms) << "a pan keeps the width";

  QTest::keyClick(history, Qt::Key_Home);
  ASSERT_TRUE(Shows(*history, whole)) << history->Visible();

  // The mark is a tick in the middle of the time axis with its text as a tooltip.
  std::vector<int> tipped;
  for (int x = 0; x < plot->width(); ++x) {
    QHelpEvent help(QEvent::ToolTip, QPoint(x, plot->height() - 30), plot->mapToGlobal(QPoint(x, 0)));
    QApplication::sendEvent(plot, &help);
    // Taken only where a mark is; elsewhere it goes on to the window, which has no tip.
    if (help.isAccepted()) {
      EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("opened the oven")));
      tipped.push_back(x);
    }
  }
  ASSERT_FALSE(tipped.empty()) << "no tooltip anywhere";
  EXPECT_LE(tipped.back() - tipped.front(), 10) << "only near the mark";
  EXPECT_NEAR((tipped.front() + tipped.back()) / 2, plot->width() / 2, plot->width() / 10);
}

// A window made wider or narrower reads its span again for its new width:
// one column a pixel, never the first read's columns stretched with gaps
// between them.
TEST_F(HistoryWindowTest, AResizedWindowReadsAColumnForEveryPixel) {
  RecordAnHour();
  Start();
  HistoryWindow* history = OpenHistory();
  ASSERT_NE(history, nullptr);
  auto* plot = history->findChild<HistoryPlot*>(QStringLiteral("historyPlot"));
  ASSERT_NE(plot, nullptr);
  const auto columns_read = [&] {
    const HistoryPicture& picture = plot->Picture();
    return picture.panels.empty() ? std::size_t{0} : picture.panels.front().envelope.columns.size();
  };
  for (const int width : {1500, 700}) {
    history->resize(width, history->height());
    EXPECT_TRUE(WaitFor([&] { return columns_read() == static_cast<std::size_t>(plot->Columns()); }))
        << "at " << width << " px: " << columns_read() << " columns read for " << plot->Columns();
  }
}

TEST_F(HistoryWindowTest, CtrlDragZoomsToTheBandTheCursorReadsAndTheWheelZooms) {
  RecordAnHour();
  Start();
  HistoryWindow* history = OpenHistory();
  ASSERT_NE(history, nullptr);
  ASSERT_TRUE(Shows(*history, {0, kHourMs})) << history->Visible();
  auto* plot = history->findChild<HistoryPlot*>(QStringLiteral("historyPlot"));
  ASSERT_NE(plot, nullptr);
  plot->grab();  // the picture the user reads off, drawn
  const int y = plot->height() / 2;

  // Time in the run's local time, 300 px apart by the pixels' share of the hour;
  // the value at mid-height lies mid-way in the values drawn (1 V to 2 V).
  const Reading left = ReadAt(*history, {200, y});
  const Reading right = ReadAt(*history, {500, y});
  ASSERT_TRUE(left.time.isValid()) << left.value.toStdString();
  // The run's start as its local clock read it (an hour east of UTC).
  const QString format = QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz");
  const QDateTime local_start = QDateTime::fromString(
      QDateTime::fromMSecsSinceEpoch(kStartUs / 1000, Qt::OffsetFromUTC, 3600).toString(format), format);
  EXPECT_GT(local_start.msecsTo(left.time), 0);
  EXPECT_LT(local_start.msecsTo(right.time), kHourMs);
  const double ms_per_pixel = static_cast<double>(kHourMs) / plot->Columns();
  EXPECT_NEAR(static_cast<double>(left.time.msecsTo(right.time)), 300 * ms_per_pixel, 2);
  ASSERT_TRUE(left.value.endsWith(QStringLiteral(" V"))) << left.value.toStdString();
  EXPECT_NEAR(left.value.chopped(2).toDouble(), 1.5, 0.2) << left.value.toStdString();
  // Outside the plotting area there is nothing to read.
  Hover(*history, {2, 2});
  EXPECT_TRUE(history->findChild<QLabel*>(QStringLiteral("historyCursor"))->text().isEmpty());

  // Ctrl+drag from one reading to the other shows just that span.
  QTest::mousePress(plot, Qt::LeftButton, Qt::ControlModifier, {200, y});
  QTest::mouseMove(plot, {500, y});
  QTest::mouseRelease(plot, Qt::LeftButton, Qt::ControlModifier, {500, y});
  ASSERT_TRUE(WaitFor([&] { return history->Visible().to_ms - history->Visible().from_ms < kHourMs / 2; }))
      << history->Visible();
  const journal::TimeSpan band = history->Visible();
  EXPECT_NEAR(static_cast<double>(band.from_ms), static_cast<double>(local_start.msecsTo(left.time)), 1);
  EXPECT_NEAR(static_cast<double>(band.to_ms), static_cast<double>(local_start.msecsTo(right.time)), 2);

  // A wheel notch towards the user zooms in about the mouse by 1.25.
  const QPointF centre(plot->width() / 2.0, y);
  QWheelEvent wheel(centre, plot->mapToGlobal(centre), {}, {0, 120}, Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(plot, &wheel);
  ASSERT_TRUE(WaitFor([&] { return history->Visible().to_ms - history->Visible().from_ms < band.to_ms - band.from_ms; }));
  EXPECT_NEAR(static_cast<double>(history->Visible().to_ms - history->Visible().from_ms),
              static_cast<double>(band.to_ms - band.from_ms) / 1.25, 1);
}

// The statistics panel's figures: "Name: value", the value with its prefix and unit.
std::map<QString, QString> PanelLines(const QString& text) {
  std::map<QString, QString> lines;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    const qsizetype colon = line.indexOf(QStringLiteral(": "));
    if (colon > 0) lines[line.left(colon)] = line.mid(colon + 2);
  }
  return lines;
}

// "1.234567 mA h" in the base unit: 0.001234567.
double BaseValue(const QString& shown) {
  const QStringList words = shown.split(QLatin1Char(' '));
  const QString unit = words.value(1);
  const QString prefix = unit.size() > 1 && unit != QStringLiteral("A") ? unit.left(1) : QString();
  return ParseSiValue((words.value(0) + prefix).toStdString()).value_or(-1e300);
}

// The figures of the samples in `span`, straight from them, in long double.
struct DirectStats {
  std::int64_t count = 0;
  long double min = 0, max = 0, mean = 0, sd = 0, charge_ah = 0;
  std::int64_t first_ms = -1, last_ms = -1;
};
DirectStats Direct(const std::vector<std::pair<std::int64_t, double>>& samples, journal::TimeSpan span,
                   std::int64_t break_ms) {
  DirectStats d;
  std::vector<long double> values;
  const std::pair<std::int64_t, double>* before = nullptr;
  for (const auto& s : samples) {
    if (s.first < span.from_ms || s.first >= span.to_ms) continue;
    if (before && !(before->first < break_ms && s.first >= break_ms))
      d.charge_ah += (static_cast<long double>(before->second) + s.second) / 2 *
                     static_cast<long double>(s.first - before->first) / 3'600'000;
    before = &s;
    if (d.first_ms < 0) d.first_ms = s.first;
    d.last_ms = s.first;
    values.push_back(s.second);
  }
  d.count = static_cast<std::int64_t>(values.size());
  if (values.empty()) return d;
  d.min = *std::min_element(values.begin(), values.end());
  d.max = *std::max_element(values.begin(), values.end());
  for (const long double v : values) d.mean += v / static_cast<long double>(values.size());
  for (const long double v : values) d.sd += (v - d.mean) * (v - d.mean);
  d.sd = std::sqrt(d.sd / static_cast<long double>(values.size() - 1));
  return d;
}

void ExpectPanel(const QString& text, const DirectStats& d) {
  const std::map<QString, QString> lines = PanelLines(text);
  ASSERT_EQ(lines.count(QStringLiteral("Count")), 1U) << text.toStdString();
  EXPECT_EQ(lines.at(QStringLiteral("Count")).toLongLong(), d.count) << text.toStdString();
  const auto near = [&](const char* name, long double expected) {
    const double shown = BaseValue(lines.count(QLatin1String(name)) ? lines.at(QLatin1String(name)) : QString());
    EXPECT_NEAR(shown, static_cast<double>(expected), std::fabs(static_cast<double>(expected)) * 1e-6)
        << name << " in\n" << text.toStdString();
  };
  near("Min", d.min);
  near("Max", d.max);
  near("Mean", d.mean);
  near("SD", d.sd);
  near("Charge", d.charge_ah);
  // The first and last sample's times in the run's local time (an hour east of UTC).
  const auto local = [](std::int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(kStartUs / 1000 + ms, Qt::OffsetFromUTC, 3600)
        .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
  };
  EXPECT_EQ(lines.at(QStringLiteral("First")), local(d.first_ms));
  EXPECT_EQ(lines.at(QStringLiteral("Last")), local(d.last_ms));
  EXPECT_TRUE(lines.count(QStringLiteral("Duration")));
}

TEST_F(HistoryWindowTest, StatisticsOfTheSpanShownAndOfAShiftDraggedSpanAreExact) {
  const auto samples = RecordACurrent();
  Start();
  HistoryWindow* history = OpenHistory();
  ASSERT_NE(history, nullptr);
  const journal::TimeSpan whole{0, samples.back().first + 1};
  ASSERT_TRUE(Shows(*history, whole)) << history->Visible();
  auto* panel = history->findChild<HistoryStatsPanel*>(QStringLiteral("historyStats"));
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(WaitFor([&] { return !history->Reading() && panel->Text().contains(QStringLiteral("Count")); }))
      << panel->Text().toStdString();
  EXPECT_TRUE(panel->Text().startsWith(QStringLiteral("Span shown:")));
  ExpectPanel(panel->Text(), Direct(samples, whole, kPauseAtMs + 250));
  // 20 mA for half the time, 10 mA for the rest: the mean and the charge are round.
  EXPECT_EQ(PanelLines(panel->Text()).at(QStringLiteral("Mean")), QStringLiteral("15 mA"));
  EXPECT_TRUE(panel->Text().contains(QStringLiteral("First: 2025-12-10 15:02:37.000")))
      << panel->Text().toStdString();

  // Shift+drag chooses a span, shaded; the panel gives its figures.
  QWidget* plot = history->findChild<QWidget*>(QStringLiteral("historyPlot"));
  const int y = plot->height() / 2;
  QTest::mousePress(plot, Qt::LeftButton, Qt::ShiftModifier, {150, y});
  QTest::mouseMove(plot, {433, y});
  QTest::mouseRelease(plot, Qt::LeftButton, Qt::ShiftModifier, {433, y});
  ASSERT_TRUE(history->Chosen().has_value());
  EXPECT_EQ(history->Visible(), whole) << "a Shift+drag neither pans nor zooms";
  const journal::TimeSpan chosen = *history->Chosen();
  EXPECT_GT(chosen.from_ms, 0);
  EXPECT_LT(chosen.to_ms, whole.to_ms);
  ASSERT_TRUE(WaitFor([&] { return !history->Reading() && panel->Text().startsWith(QStringLiteral("Span chosen:")); }));
  ExpectPanel(panel->Text(), Direct(samples, chosen, kPauseAtMs + 250));

  // Esc gives back the span shown.
  QTest::keyClick(history, Qt::Key_Escape);
  EXPECT_FALSE(history->Chosen().has_value());
  ASSERT_TRUE(WaitFor([&] { return !history->Reading() && panel->Text().startsWith(QStringLiteral("Span shown:")); }));

  // A span beyond the run's end holds no sample, and says so; a click clears it.
  QTest::keyClick(history, Qt::Key_Minus);
  ASSERT_TRUE(WaitFor([&] { return history->Visible().to_ms > whole.to_ms; }));
  QTest::mousePress(plot, Qt::LeftButton, Qt::ShiftModifier, {plot->width() - 60, y});
  QTest::mouseMove(plot, {plot->width() - 20, y});
  QTest::mouseRelease(plot, Qt::LeftButton, Qt::ShiftModifier, {plot->width() - 20, y});
  ASSERT_TRUE(WaitFor([&] { return !history->Reading() && panel->Text().contains(QStringLiteral("No sample in this span.")); }))
      << panel->Text().toStdString();
  QTest::mouseClick(plot, Qt::LeftButton, {}, {300, y});
  EXPECT_FALSE(history->Chosen().has_value());
}

TEST_F(HistoryWindowTest, TimeAboveAndBelowAThresholdTheUserTypes) {
  const auto samples = RecordACurrent();
  Start();
  HistoryWindow* history = OpenHistory();
  ASSERT_NE(history, nullptr);
  ASSERT_TRUE(Shows(*history, {0, samples.back().first + 1})) << history->Visible();
  auto* field = history->findChild<QLineEdit*>(QStringLiteral("historyThreshold"));
  auto* box = history->findChild<HistoryThresholdBox*>(QStringLiteral("historyThresholdBox"));
  ASSERT_NE(field, nullptr);
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->Result().isEmpty());

  // 15 mA lies half-way between 10 and 20: each step crosses it a quarter
  // second after the sample before. Above: 19 whole minutes of 30 s and
  // 29.75 s of the last; below: the rest but the interval across the pause.
  field->setFocus();
  QTest::keyClicks(field, QStringLiteral("15m"));
  QTest::keyClick(field, Qt::Key_Return);
  ASSERT_TRUE(WaitFor([&] { return !box->Busy() && box->Result().contains(QStringLiteral("Above")); }))
      << box->Result().toStdString();
  EXPECT_TRUE(box->Result().contains(QStringLiteral("Above: 10 min 0 s (50.0 %)  Below: 9 min 59 s (50.0 %)")))
      << box->Result().toStdString();
  EXPECT_TRUE(box->Result().contains(QStringLiteral("15 mA"))) << box->Result().toStdString();
  auto* progress = history->findChild<QProgressBar*>(QStringLiteral("historyThresholdProgress"));
  ASSERT_NE(progress, nullptr);
  EXPECT_FALSE(progress->isVisible()) << "no read under way";

  // Below every value: all of it above; a new span is read again.
  field->clear();
  QTest::keyClicks(field, QStringLiteral("5 m"));
  QTest::keyClick(field, Qt::Key_Return);
  ASSERT_TRUE(WaitFor([&] { return !box->Busy() && box->Result().contains(QStringLiteral("(100.0 %)  Below: 0.000 s")); }))
      << box->Result().toStdString();
  // Half the run about its middle: 10 min less the interval across the pause.
  const QString whole = box->Result();
  QTest::keyClick(history, Qt::Key_Plus);
  ASSERT_TRUE(WaitFor([&] { return !box->Busy() && box->Result() != whole; })) << whole.toStdString();
  EXPECT_TRUE(box->Result().contains(QStringLiteral("Above: 9 min 59 s (100.0 %)"))) << box->Result().toStdString();

  field->clear();
  QTest::keyClicks(field, QStringLiteral("lots"));
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(box->Result(), QStringLiteral("Not a value: lots"));
}

// A run recorded without summaries (by an older program): the status line
// says its samples were read one by one and how to build them.
TEST_F(HistoryWindowTest, TheStatusLineSaysWhenSummariesAreMissingAndHowToBuildThem) {
  RecordAnHour();
  ASSERT_EQ(Exec(journalPath, "DELETE FROM summaries; PRAGMA wal_checkpoint(TRUNCATE)"), "");
  Start();
  HistoryWindow* history = OpenHistory();
  ASSERT_NE(history, nullptr);
  ASSERT_TRUE(Shows(*history, {0, kHourMs}));
  ASSERT_TRUE(WaitFor([&] { return !history->Reading() && Status(*history).contains(QStringLiteral("no summaries")); }))
      << Status(*history).toStdString();
  EXPECT_TRUE(Status(*history).contains(QStringLiteral("samples were read one by one")));
  EXPECT_TRUE(Status(*history).contains(QStringLiteral("\"quintaline-cli journal index\" builds them")));
  // The figures are the same, only slower.
  auto* panel = history->findChild<HistoryStatsPanel*>(QStringLiteral("historyStats"));
  ASSERT_TRUE(WaitFor([&] { return panel->Text().contains(QStringLiteral("Count: 7201")); })) << panel->Text().toStdString();
}

// The run's marks as the journal holds them now.
std::vector<journal::Mark> MarksOf(const std::string& path, std::int64_t run) {
  journal::JournalReader reader;
  if (!reader.Open(path).ok()) return {};
  StatusOr<std::vector<journal::Mark>> marks = reader.Marks(run);
  return marks.ok() ? *marks : std::vector<journal::Mark>{};
}

// The x positions on `plot` where a tooltip tells `text`.
std::vector<int> TippedAt(QWidget* plot, const QString& text) {
  std::vector<int> at;
  for (int x = 0; x < plot->width(); ++x) {
    QHelpEvent help(QEvent::ToolTip, QPoint(x, plot->height() - 30), plot->mapToGlobal(QPoint(x, 0)));
    QApplication::sendEvent(plot, &help);
    if (help.isAccepted() && QToolTip::text().contains(text)) at.push_back(x);
  }
  return at;
}

// The right button on the plot at `x`: the menu it offers, if any.
QMenu* RightClick(QWidget* plot, int x) {
  const QPoint at(x, plot->height() / 2);
  QMouseEvent press(QEvent::MouseButtonPress, at, plot->mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                    Qt::NoModifier);
  QApplication::sendEvent(plot, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, plot->mapToGlobal(at), Qt::RightButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(plot, &release);
  const auto menus = plot->window()->findChildren<QMenu*>(QStringLiteral("historyMarkMenu"));
  for (QMenu* menu : menus)
    if (menu->isVisible()) return menu;
  return nullptr;
}

TEST_F(HistoryWindowTest, AMarksTickOffersToEditAndDeleteIt) {
  RecordAnHour();
  {
    // An event's words are UTF-8 in the journal, as the tooltip shows them.
    journal::Db db;
    ASSERT_TRUE(journal::OpenJournalToMark(db, journalPath).ok());
    ASSERT_TRUE(journal::AddLateEvent(db, 1, {RunEventKind::kAlarmRaised, At(kHourMs / 4),
                                              "Temp above 85 \u00b0C, reading 86 \u00b0C"})
                    .ok());
  }
  Start();
  HistoryWindow* history = OpenHistory();
  ASSERT_NE(history, nullptr);
  ASSERT_TRUE(Shows(*history, {0, kHourMs}));
  auto* mark_button = history->findChild<QPushButton*>(QStringLiteral("historyMark"));
  ASSERT_NE(mark_button, nullptr);
  EXPECT_FALSE(mark_button->isEnabled()) << "a finished run is not marked now";
  QWidget* plot = history->findChild<QWidget*>(QStringLiteral("historyPlot"));
  const std::vector<int> tick = TippedAt(plot, QStringLiteral("opened the oven"));
  ASSERT_FALSE(tick.empty());
  const int x = (tick.front() + tick.back()) / 2;
  EXPECT_FALSE(TippedAt(plot, QStringLiteral("alarm raised: Temp above 85 \u00b0C, reading 86 \u00b0C")).empty());

  // Away from a tick the right button offers nothing.
  EXPECT_EQ(RightClick(plot, x - 40), nullptr);

  QMenu* menu = RightClick(plot, x);
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->actions().size(), 2);
  EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("&Edit mark..."));
  EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("&Delete mark"));
  dialogs.textAnswers.push_back(QStringLiteral("closed the oven"));
  menu->actions()[0]->trigger();
  menu->close();
  ASSERT_TRUE(WaitFor([&] {
    const auto marks = MarksOf(journalPath, 1);
    return marks.size() == 1 && marks.front().text == "closed the oven" && marks.front().edited_us;
  }));
  ASSERT_TRUE(WaitFor([&] { return !history->Marking() && !TippedAt(plot, QStringLiteral("closed the oven")).empty(); }));
  EXPECT_TRUE(TippedAt(plot, QStringLiteral("opened the oven")).empty());

  // Deleted once the user says yes to the question.
  menu = RightClick(plot, x);
  ASSERT_NE(menu, nullptr);
  dialogs.confirmAnswer = false;
  menu->actions()[1]->trigger();
  menu->close();
  ASSERT_EQ(dialogs.questions.size(), 1U);
  EXPECT_EQ(dialogs.questions.back().text, QStringLiteral("Delete the mark?"));
  EXPECT_FALSE(history->Marking());
  EXPECT_EQ(MarksOf(journalPath, 1).size(), 1U);
  menu = RightClick(plot, x);
  ASSERT_NE(menu, nullptr);
  dialogs.confirmAnswer = true;
  menu->actions()[1]->trigger();
  menu->close();
  ASSERT_TRUE(WaitFor([&] { return MarksOf(journalPath, 1).empty(); }));
  ASSERT_TRUE(WaitFor([&] { return !history->Marking() && TippedAt(plot, QStringLiteral("oven")).empty(); }));
}

class HistoryFollowTest : public RunTest {
 protected:
  // Starts a run and opens its history window, drawn.
  HistoryWindow* OpenWhileRecording() {
    Start();
    Trigger(cmd::kRunStart);
    EXPECT_TRUE(WaitFor([this] { return window->JournalRunId() != 0; }));
    Trigger(frame_cmd::kToolsHistory);
    auto* history = frame->findChild<HistoryWindow*>();
    if (history) {
      EXPECT_TRUE(WaitFor([&] { return history->Drawn(); }))
          << history->findChild<QLabel*>(QStringLiteral("historyStatus"))->text().toStdString();
    }
    return history;
  }
};

TEST_F(HistoryFollowTest, MarkMarksTheRunThatRecordsAsToolsMarkDoes) {
  const auto status = [](HistoryWindow& history) {
    return history.findChild<QLabel*>(QStringLiteral("historyStatus"))->text();
  };
  HistoryWindow* history = OpenWhileRecording();
  ASSERT_NE(history, nullptr);
  auto* mark_button = history->findChild<QPushButton*>(QStringLiteral("historyMark"));
  ASSERT_NE(mark_button, nullptr);
  ASSERT_TRUE(WaitFor([&] { return mark_button->isEnabled(); }));
  ASSERT_TRUE(WaitFor([&] { return Lines() >= 2; }, 10'000));

  dialogs.textAnswers.push_back(QStringLiteral("kettle on"));
  const std::int64_t before_us = SystemWallClock().Now().utc_us;
  QTest::mouseClick(mark_button, Qt::LeftButton);
  ASSERT_EQ(dialogs.textQuestions.size(), 1U);
  EXPECT_EQ(dialogs.textQuestions.back().text, QStringLiteral("Mark"));
  const std::int64_t run = window->JournalRunId();
  ASSERT_TRUE(WaitFor([&] { return MarksOf(journalPath, run).size() == 1; }));
  const journal::Mark mark = MarksOf(journalPath, run).front();
  EXPECT_EQ(mark.text, "kettle on");
  EXPECT_GE(mark.time.utc_us, before_us - 1000);
  // Written through the program's queue, which tells of it as Tools > Mark... does.
  ASSERT_TRUE(WaitFor([&] { return frame->PaneText(0).contains(QStringLiteral("Mark added to run")); }));
  // Opened as the run began, the window shows the run from its start and
  // grows with it (not a slice as wide as the run was at the first read,
  // before any sample was in the journal): the mark is a tick in it with
  // its text as a tooltip.
  ASSERT_TRUE(WaitFor([&] { return history->Visible().to_ms > 3000; }, 10'000)) << history->Visible();
  EXPECT_LE(history->Visible().from_ms, 0);
  QWidget* plot = history->findChild<QWidget*>(QStringLiteral("historyPlot"));
  ASSERT_TRUE(WaitFor([&] { return !TippedAt(plot, QStringLiteral("kettle on")).empty(); }, 10'000))
      << history->Visible() << " " << status(*history).toStdString();
  Trigger(cmd::kRunStop);
}

TEST_F(HistoryFollowTest, FollowKeepsTheNewestSampleInViewUntilThePanAway) {
  HistoryWindow* history = OpenWhileRecording();
  ASSERT_NE(history, nullptr);
  EXPECT_EQ(history->RunId(), window->JournalRunId()) << "the front window's run";
  ASSERT_TRUE(WaitFor([&] { return history->Following(); }));

  // The run so far; as it grows, the span moves on with its newest sample.
  QTest::keyClick(history, Qt::Key_Home);
  ASSERT_TRUE(WaitFor([&] { return history->Visible().to_ms > 1000; }, 10'000));
  const journal::TimeSpan first = history->Visible();
  ASSERT_TRUE(WaitFor([&] { return history->Visible().to_ms >= first.to_ms + 1000; }, 10'000))
      << history->Visible();
  EXPECT_TRUE(history->Following());

  // Panned away, the span stays where the user put it while the run goes on.
  QTest::keyClick(history, Qt::Key_Left);
  EXPECT_FALSE(history->Following());
  const journal::TimeSpan panned = history->Visible();
  const int lines = Lines();
  ASSERT_TRUE(WaitFor([&] { return Lines() >= lines + 3; }, 10'000));
  QTest::qWait(1200);  // a poll of the run's state
  EXPECT_EQ(history->Visible(), panned);
  Trigger(cmd::kRunStop);
}

}  // namespace
}  // namespace ql::test_support
