// The history window's picture of a run whose dial went from V to A: a
// panel per base unit, the run's events, an over-range sample and a clock
// set back as marks on the time axis; autoscale, a typed range and Zoom to
// fit; and the span shown exported as PNG, SVG, PDF and CSV files.

#include <QCheckBox>
#include <QFile>
#include <QHelpEvent>
#include <QImageReader>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSvgRenderer>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/commands/command_ids.h"
#include "app/history/history_window.h"
#include "gui_fixture.h"
#include "journal/marks.h"
#include "run/journal_sink.h"
#include "support/test_journal.h"

namespace ql::test_support {
namespace {

constexpr std::int64_t kStartUs = 1'765'375'357'000'000;
constexpr std::int64_t kMinuteMs = 60'000;

WallTime At(std::int64_t ms) { return {kStartUs + ms * 1000, 3600}; }

class HistoryPictureTest : public GuiTest {
 protected:
  // Ten minutes in V (an over-range sample at 3 min, a pause from 4 to 5
  // min, the clock set back 5 s at 6:40), the list cleared as the dial
  // turns, ten minutes in mA, a mark at 15 min.
  void RecordVoltsThenAmps() {
    TestJournal journal(journalPath);
    const PartInfo volts{"DCV", "Vdc", "3.999", "V", 1.0};
    const PartInfo amps{"DCA", "mAdc", "39.99", "A", 0.001};
    journal.BeginRun(RunInfo{"1.0", "cli", "/dev/pts/3", "COM1", 1000, 1.0}, At(0));
    journal.Event({RunEventKind::kStart, At(0), ""});
    const auto record = [&](std::int64_t ms, std::optional<double> value, const PartInfo& part) {
      journal.Record({At(ms), value, "line", part});
      times.push_back(ms);
    };
    for (std::int64_t ms = 0; ms <= 400'000; ms += 1000) {
      if (ms > 4 * kMinuteMs && ms < 5 * kMinuteMs) continue;
      if (ms == 5 * kMinuteMs) journal.Event({RunEventKind::kResume, At(ms), ""});
      record(ms, ms == 3 * kMinuteMs ? std::nullopt : std::optional(1.0 + static_cast<double>(ms % 7000) / 7000),
             volts);
      if (ms == 4 * kMinuteMs) journal.Event({RunEventKind::kPause, At(ms), ""});
    }
    for (std::int64_t ms = 395'000; ms < 10 * kMinuteMs; ms += 1000) record(ms, 1.5, volts);
    journal.Event({RunEventKind::kListCleared, At(10 * kMinuteMs), "dial turned"});
    for (std::int64_t ms = 10 * kMinuteMs; ms < 20 * kMinuteMs; ms += 1000)
      record(ms, 12.0 + static_cast<double>(ms % 5000) / 5000, amps);
    journal.Event({RunEventKind::kStop, At(20 * kMinuteMs), ""});
    ASSERT_TRUE(journal.Flush());
    journal.Finish();
    ASSERT_TRUE(journal.Reports().empty());
    journal::Db db;
    ASSERT_TRUE(journal::OpenJournalToMark(db, journalPath).ok());
    ASSERT_TRUE(journal::AddMark(db, 1, At(15 * kMinuteMs), "load on").ok());
  }

  HistoryWindow* OpenHistory() {
    Start();
    Trigger(frame_cmd::kToolsHistory);
    auto* history = frame->findChild<HistoryWindow*>();
    if (history) {
      EXPECT_TRUE(WaitFor([&] { return history->Drawn() && !history->PanelUnits().isEmpty(); }));
    }
    return history;
  }

  // The tooltips along the time axis, left to right.
  static QStringList Tooltips(QWidget& plot) {
    QStringList texts;
    for (int x = 0; x < plot.width(); ++x) {
      QHelpEvent help(QEvent::ToolTip, QPoint(x, plot.height() - 30), plot.mapToGlobal(QPoint(x, 0)));
      QApplication::sendEvent(&plot, &help);
      if (help.isAccepted() && !texts.contains(QToolTip::text())) texts << QToolTip::text();
    }
    return texts;
  }

  static void Export(HistoryWindow& history, const QString& entry) {
    auto* button = history.findChild<QToolButton*>(QStringLiteral("historyExport"));
    ASSERT_NE(button, nullptr);
    const QList<QAction*> actions = button->menu()->actions();
    const auto found = std::find_if(actions.begin(), actions.end(),
                                    [&](QAction* a) { return a->text() == entry; });
    ASSERT_NE(found, actions.end()) << entry.toStdString();
    (*found)->trigger();
  }

  QString PathOf(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

  std::vector<std::int64_t> times;  // every sample's, as recorded
};

TEST_F(HistoryPictureTest, VoltsThenAmpsShowTwoPanelsWithTheRunsEventsOnTheTimeAxis) {
  RecordVoltsThenAmps();
  HistoryWindow* history = OpenHistory();
  ASSERT_NE(history, nullptr);
  EXPECT_EQ(history->PanelUnits(), QStringList({QStringLiteral("V"), QStringLiteral("A")}));
  // Each axis holds its own quantity: volts near 1 to 2, amps near 12 mA.
  const std::vector<HistoryValueRange> ranges = history->PanelRanges();
  ASSERT_EQ(ranges.size(), 2U);
  EXPECT_LT(ranges[0].low, 1.0);
  EXPECT_GT(ranges[0].high, 1.9);
  EXPECT_LT(ranges[0].high, 2.2);
  EXPECT_GT(ranges[1].low, 0.011);
  EXPECT_LT(ranges[1].high, 0.014);

  QWidget* plot = history->findChild<QWidget*>(QStringLiteral("historyPlot"));
  ASSERT_NE(plot, nullptr);
  const QStringList tips = Tooltips(*plot);
  const QString all = tips.join(QLatin1Char('|'));
  for (const char* text : {"pause", "resume", "list cleared: dial turned", "over range: 1 sample",
                           "clock set back by 5.000 s", "load on"}) {
    EXPECT_TRUE(all.contains(QString::fromLatin1(text))) << text << " not in " << all.toStdString();
  }
  EXPECT_FALSE(all.contains(QStringLiteral("start"))) << "the run's ends are no marks";
  // In time order along the axis.
  const auto at = [&](const char* text) {
    return std::find_if(tips.begin(), tips.end(), [&](const QString& t) { return t.contains(QString::fromLatin1(text)); }) -
           tips.begin();
  };
  EXPECT_LT(at("over range"), at("pause"));
  EXPECT_LT(at("resume"), at("clock set back"));
  EXPECT_LT(at("list cleared"), at("load on"));
}

TEST_F(HistoryPictureTest, AutoscaleOffHoldsTheRangeARangeIsTypedAndZoomToFitUndoesBoth) {
  RecordVoltsThenAmps();
  HistoryWindow* history = OpenHistory();
  ASSERT_NE(history, nullptr);
  auto* autoscale = history->findChild<QCheckBox*>(QStringLiteral("historyAutoscale"));
  ASSERT_NE(autoscale, nullptr);
  EXPECT_TRUE(autoscale->isChecked());
  const std::vector<HistoryValueRange> whole = history->PanelRanges();

  // Zoomed into the flat 1.5 V stretch, autoscale narrows the V axis; held, it stays.
  autoscale->setChecked(false);
  history->ZoomAbout(0.05, 8.5 * kMinuteMs);
  ASSERT_TRUE(WaitFor([&] { return history->PanelRanges().size() == 2 && history->Visible().to_ms < 10 * kMinuteMs; }));
  QTest::qWait(200);
  EXPECT_DOUBLE_EQ(history->PanelRanges()[0].low, whole[0].low);
  EXPECT_DOUBLE_EQ(history->PanelRanges()[0].high, whole[0].high);
  autoscale->setChecked(true);
  ASSERT_TRUE(WaitFor([&] { return history->PanelRanges()[0].high < 1.6; }));

  // Typed: an answer that is no range is told and asked again.
  dialogs.textAnswers = {QStringLiteral("abc"), QStringLiteral("250m 1.75"), QStringLiteral("-5m 20m")};
  history->findChild<QPushButton*>(QStringLiteral("historyRange"))->click();
  EXPECT_EQ(dialogs.messages.size(), 1U);
  ASSERT_EQ(dialogs.textQuestions.size(), 3U);
  EXPECT_TRUE(dialogs.textQuestions[2].detail.contains(QStringLiteral(" A,"))) << "asked per panel";
  EXPECT_FALSE(autoscale->isChecked());
  std::vector<HistoryValueRange> typed = history->PanelRanges();
  ASSERT_EQ(typed.size(), 2U);
  EXPECT_DOUBLE_EQ(typed[0].low, 0.25);
  EXPECT_DOUBLE_EQ(typed[0].high, 1.75);
  EXPECT_DOUBLE_EQ(typed[1].low, -0.005);
  EXPECT_DOUBLE_EQ(typed[1].high, 0.02);
  // A pan keeps the typed range.
  QTest::keyClick(history, Qt::Key_Left);
  QTest::qWait(300);
  typed = history->PanelRanges();
  EXPECT_DOUBLE_EQ(typed[0].low, 0.25);
  EXPECT_DOUBLE_EQ(typed[1].high, 0.02);

  history->findChild<QPushButton*>(QStringLiteral("historyFit"))->click();
  EXPECT_TRUE(autoscale->isChecked());
  // The whole run: to just after its newest sample.
  ASSERT_TRUE(WaitFor([&] { return history->Visible().from_ms == 0 && history->Visible().to_ms == times.back() + 1; }))
      << history->Visible().from_ms << " " << history->Visible().to_ms;
  ASSERT_TRUE(WaitFor([&] { return history->PanelRanges()[0].low == whole[0].low; }));
  EXPECT_DOUBLE_EQ(history->PanelRanges()[1].high, whole[1].high);
}

TEST_F(HistoryPictureTest, TheSpanShownExportsAsPictureFilesOfItsSizeAndAsCsvOfItsSamples) {
  RecordVoltsThenAmps();
  HistoryWindow* history = OpenHistory();
  ASSERT_NE(history, nullptr);
  QWidget* plot = history->findChild<QWidget*>(QStringLiteral("historyPlot"));
  const QSize size = plot->size();

  const QString png = PathOf("span.png"), svg = PathOf("span.svg"), pdf = PathOf("span.pdf");
  dialogs.fileAnswers = {png, svg, pdf};
  Export(*history, QStringLiteral("&PNG picture..."));
  Export(*history, QStringLiteral("&SVG picture..."));
  Export(*history, QStringLiteral("P&DF page..."));
  ASSERT_TRUE(WaitFor([&] { return QFile::exists(png) && QFile::exists(svg) && QFile::exists(pdf); }));
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(dialogs.fileDialogs.at(0).defaultExtension, "png");

  QImageReader reader(png);
  EXPECT_EQ(reader.format(), QByteArray("png"));
  const QImage image = reader.read();
  EXPECT_EQ(image.size(), size) << reader.errorString().toStdString();
  QSvgRenderer renderer(svg);
  EXPECT_TRUE(renderer.isValid());
  EXPECT_EQ(renderer.viewBox().size(), size);
  // Given in mm, the size comes back to within a pixel.
  EXPECT_NEAR(renderer.defaultSize().width(), size.width(), 1);
  EXPECT_NEAR(renderer.defaultSize().height(), size.height(), 1);
  // A page one point a pixel: at 72 dpi it is the picture's size again.
  QProcess pdftoppm;
  pdftoppm.start(QStringLiteral("pdftoppm"),
                 {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf,
                  PathOf("page")});
  ASSERT_TRUE(pdftoppm.waitForFinished(20'000));
  ASSERT_EQ(pdftoppm.exitCode(), 0) << pdftoppm.readAllStandardError().toStdString();
  const QImage page(PathOf("page.png"));
  EXPECT_NEAR(page.width(), size.width(), 1);
  EXPECT_NEAR(page.height(), size.height(), 1);

  // The CSV holds the samples of the span shown, and those only.
  history->ZoomAbout(0.25, 10 * kMinuteMs);
  const journal::TimeSpan span = history->Visible();
  const QString csv = PathOf("span.csv");
  dialogs.csvAnswer = CsvExportChoice{};
  dialogs.fileAnswers = {csv};
  Export(*history, QStringLiteral("&CSV of the samples..."));
  ASSERT_TRUE(WaitFor([&] { return QFile::exists(csv); }));
  QFile file(csv);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_TRUE(lines.front().startsWith("time,seconds,value"));
  const auto expected = std::count_if(times.begin(), times.end(),
                                      [&](std::int64_t ms) { return ms >= span.from_ms && ms < span.to_ms; });
  EXPECT_EQ(lines.size() - 1, expected);
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const double seconds = lines[i].split(',').at(1).toDouble();
    EXPECT_GE(seconds * 1000, static_cast<double>(span.from_ms) - 0.5) << lines[i].toStdString();
    EXPECT_LT(seconds * 1000, static_cast<double>(span.to_ms)) << lines[i].toStdString();
  }
}

}  // namespace
}  // namespace ql::test_support
