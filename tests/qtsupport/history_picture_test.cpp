// The history picture's marks found in an envelope (over-range samples,
// neighbours as one; a clock set back), its automatic value range, and
// that every panel of a picture lands in the rectangle it is drawn in.

#include "qtsupport/history_picture.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <optional>
#include <vector>

namespace ql {
namespace {

constexpr std::int64_t kStartUs = 1'765'375'357'000'000;

TEST(HistoryPicture, OverRangeColumnsNextToEachOtherAreOneMark) {
  journal::Envelope envelope;
  for (const std::int64_t over : {0, 2, 3, 0, 1, 0}) envelope.columns.push_back({5, over, 1, 2, 1.5, false});
  // Six columns of 100 ms each.
  const std::vector<HistoryMarkTick> flags = EnvelopeFlags(envelope, {1000, 1600}, kStartUs, 0);
  ASSERT_EQ(flags.size(), 2U);
  EXPECT_EQ(flags[0].kind, HistoryMarkKind::kOverRange);
  EXPECT_EQ(flags[0].ms, 1100);
  EXPECT_TRUE(flags[0].text.contains(QStringLiteral("over range: 5 sample(s)"))) << flags[0].text.toStdString();
  EXPECT_TRUE(flags[0].text.endsWith(QStringLiteral("14:02:38.299"))) << "to the end of the last column";
  EXPECT_EQ(flags[1].ms, 1400);
  EXPECT_TRUE(flags[1].text.contains(QStringLiteral("over range: 1 sample(s)")));
}

TEST(HistoryPicture, PointsGiveOverRangeRunsAndAClockSetBack) {
  journal::Envelope envelope;
  const std::vector<journal::EnvelopePoint> points{
      {0, 1.0, false},          {500, std::nullopt, false}, {1000, std::nullopt, false},
      {1500, 1.0, false},       {2000, 1.0, true},          {1200, 1.0, false},  // the clock went back 800 ms
      {1700, std::nullopt, false},
  };
  envelope.points = points;
  const std::vector<HistoryMarkTick> flags = EnvelopeFlags(envelope, {0, 2500}, kStartUs, 0);
  ASSERT_EQ(flags.size(), 3U);
  EXPECT_EQ(flags[0].kind, HistoryMarkKind::kOverRange);
  EXPECT_EQ(flags[0].ms, 500);
  EXPECT_TRUE(flags[0].text.contains(QStringLiteral("2 sample(s)")));
  EXPECT_EQ(flags[1].kind, HistoryMarkKind::kClockBack);
  EXPECT_EQ(flags[1].ms, 1200);
  EXPECT_TRUE(flags[1].text.endsWith(QStringLiteral("clock set back by 0.800 s"))) << flags[1].text.toStdString();
  EXPECT_EQ(flags[2].kind, HistoryMarkKind::kOverRange);
  EXPECT_EQ(flags[2].ms, 1700);
}

TEST(HistoryPicture, AutoRangeHoldsTheValuesWithRoomAround) {
  struct Row {
    std::vector<journal::EnvelopeColumn> columns;
    double low_at_most, high_at_least;
  };
  const std::vector<Row> rows{
      {{{3, 0, 1.0, 2.0, 1.5, false}, {0, 4, 0, 0, 0, false}, {2, 0, -0.5, 0.5, 0, false}}, -0.5, 2.0},
      {{{3, 0, 12.0, 12.0, 12.0, false}}, 11.9, 12.1},  // flat: a percent each way
      {{{1, 0, 0.0, 0.0, 0.0, false}}, -1.0, 1.0},      // flat at zero
      {{{0, 2, 0, 0, 0, false}}, -1.0, 1.0},           // over range only
  };
  for (const Row& row : rows) {
    journal::Envelope envelope;
    envelope.columns = row.columns;
    const HistoryValueRange range = AutoRange(envelope);
    EXPECT_LT(range.low, row.low_at_most);
    EXPECT_GT(range.high, row.high_at_least);
    EXPECT_LT(range.high - range.low, (row.high_at_least - row.low_at_most) * 1.5);
  }
}

TEST(HistoryPicture, PanelsStackInsideTheRectangleAndShareTheTimeAxis) {
  HistoryPicture picture;
  picture.title = QStringLiteral("Run 1");
  picture.description = QStringLiteral("DCV 3.999 Vdc, DCA 39.99 mAdc");
  picture.panels.resize(3);
  picture.panels[1].stats = QStringLiteral("A: count 0");
  const QRectF rect(10, 20, 800, 500);
  QImage image(820, 540, QImage::Format_RGB32);
  QPainter painter(&image);
  const HistoryLayout layout = LayOutHistory(picture, rect, QFontMetricsF(painter.font(), &image));
  ASSERT_EQ(layout.panels.size(), 3U);
  for (std::size_t i = 0; i < layout.panels.size(); ++i) {
    const QRectF& panel = layout.panels[i];
    EXPECT_TRUE(rect.contains(panel)) << i;
    EXPECT_EQ(panel.left(), layout.plot.left());
    EXPECT_EQ(panel.width(), layout.plot.width());
    if (i > 0) {
      EXPECT_GT(panel.top(), layout.panels[i - 1].bottom()) << "apart, each with room for its unit";
    }
  }
  EXPECT_EQ(layout.plot.bottom(), layout.panels.back().bottom());
  // Below: the time labels and the statistics line.
  EXPECT_LT(layout.plot.bottom(), rect.bottom() - 2 * QFontMetricsF(painter.font(), &image).height());
}

// A file has no tooltips: the user's marks in the span shown get a line of
// their own below the picture (at most eight and a line saying how many
// more); events and marks outside the span take none.
TEST(HistoryPicture, AFileListsTheNotesOfTheMarksInTheSpanShown) {
  struct Row {
    std::vector<std::int64_t> user_marks_ms;
    int lines;
  };
  const std::vector<Row> rows{{{}, 0}, {{500}, 1}, {{500, 900, 5000, -1}, 2}, {std::vector<std::int64_t>(12, 100), 9}};
  QImage image(820, 540, QImage::Format_RGB32);
  QPainter painter(&image);
  const QFontMetricsF metrics(painter.font(), &image);
  const QRectF rect(0, 0, 800, 500);
  for (const Row& row : rows) {
    HistoryPicture picture;
    picture.visible = {0, 1000};
    picture.panels.resize(1);
    picture.marks.push_back({0, 600, HistoryMarkKind::kEvent, QStringLiteral("paused")});
    for (const std::int64_t ms : row.user_marks_ms)
      picture.marks.push_back({1, ms, HistoryMarkKind::kUser, QStringLiteral("door opened")});
    const double screen = LayOutHistory(picture, rect, metrics).plot.bottom();
    picture.mark_notes = true;
    const double file = LayOutHistory(picture, rect, metrics).plot.bottom();
    EXPECT_DOUBLE_EQ(screen - file, row.lines * metrics.height()) << row.user_marks_ms.size() << " marks";
    DrawHistoryPicture(painter, rect, picture);
  }
}

}  // namespace
}  // namespace ql
