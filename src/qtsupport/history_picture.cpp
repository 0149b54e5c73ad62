/*
 * Lays out and paints the history picture: a header of title and description, then one stacked
 * panel per HistoryPanel sharing one time axis, with per-panel statistics and numbered mark notes
 * below. LayOutHistory is the one source of the panel rectangles, used alike by
 * DrawHistoryPicture, HistoryValueUnder and the export's column count. The header, statistics and
 * note lines it reserves must therefore match what the drawing writes. Times are milliseconds from
 * the run's start, which start_us and offset_s turn into local wall-clock text. The remaining
 * functions derive a value range, over-range and clock-back flags, statistics text and hover
 * readouts from the same data.
 */
#include "qtsupport/history_picture.h"

#include <QDateTime>
#include <QFont>
#include <QLineF>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

#include "graph/history_axis.h"
#include "journal/history_trace.h"
#include "journal/journal_reader.h"

namespace ql {

namespace {

// Room for the value axis (left) and around the panels.
constexpr double kLeft = 72, kRight = 12, kTop = 4;
// A time tick about every 110 pixels: an 800 px plot asks ChooseTimeStep for at most 7 ticks.
constexpr int kPixelsPerTimeTick = 110;
constexpr int kValueTicks = 6;
// A mark's tick on the time axis.
constexpr double kMarkTick = 8;
// How much of the value range pads it above and below.
constexpr double kRangePad = 0.05;

// epoch_ms here is wall-clock, not run-relative; the format narrows with the step, from a date for
// day steps down to milliseconds.
QString TickLabel(std::int64_t epoch_ms, std::int32_t offset_s, TimeField field) {
  const QDateTime time = QDateTime::fromMSecsSinceEpoch(epoch_ms, Qt::OffsetFromUTC, offset_s);
  switch (field) {
    case TimeField::kDays:
      return time.toString(QStringLiteral("yyyy-MM-dd"));
    case TimeField::kHours:
    case TimeField::kMinutes:
      return time.toString(QStringLiteral("MM-dd hh:mm"));
    case TimeField::kSeconds:
      return time.toString(QStringLiteral("hh:mm:ss"));
    case TimeField::kMilliseconds:
      return time.toString(QStringLiteral("hh:mm:ss.zzz"));
  }
  return {};
}

// Each non-empty text takes one line; the header loop in DrawHistoryPicture skips empty texts the
// same way.
int HeaderLines(const HistoryPicture& picture) {
  return (picture.title.isEmpty() ? 0 : 1) + (picture.description.isEmpty() ? 0 : 1);
}

// A picture lists at most this many marks' notes, then how many more there are.
constexpr std::size_t kNotedMarks = 8;

// The user's marks in the span shown, when the picture lists their notes.
std::vector<const HistoryMarkTick*> NotedMarks(const HistoryPicture& picture) {
  // Only user marks inside the visible span count. stable_sort keeps marks at the same ms in their
  // given order, and a mark's index here plus one is the number drawn on its tick.
  std::vector<const HistoryMarkTick*> noted;
  if (!picture.mark_notes) return noted;
  for (const HistoryMarkTick& mark : picture.marks) {
    if (mark.kind == HistoryMarkKind::kUser && mark.ms >= picture.visible.from_ms && mark.ms <= picture.visible.to_ms)
      noted.push_back(&mark);
  }
  std::stable_sort(noted.begin(), noted.end(),
                   [](const HistoryMarkTick* a, const HistoryMarkTick* b) { return a->ms < b->ms; });
  return noted;
}

// Example: 11 noted marks take 9 lines, 8 notes and one saying "and 3 more marks".
int NoteLines(const HistoryPicture& picture) {
  const std::size_t noted = NotedMarks(picture).size();
  return static_cast<int>(std::min(noted, kNotedMarks) + (noted > kNotedMarks ? 1 : 0));
}

int StatsLines(const HistoryPicture& picture) {
  return static_cast<int>(std::count_if(picture.panels.begin(), picture.panels.end(),
                                        [](const HistoryPanel& p) { return !p.stats.isEmpty(); }));
}

// Seven significant digits, in exponent form where the 'g' format chooses it.
QString Number(double value) { return QString::number(value, 'g', 7); }

// The step between a panel's value labels, `area` high.
double ValueStep(const QRectF& area, const HistoryPanel& panel, double line) {
  // The tick count comes from the panel's height, one label per two lines, clamped to 2..6: a 150
  // px panel with 15 px lines asks for 5. The step is chosen in prefixed units, so the labels are
  // round numbers after scaling.
  const SiPrefix prefix = ChooseSiPrefix(panel.range.low, panel.range.high);
  const int ticks = std::clamp(static_cast<int>(area.height() / (line * 2)), 2, kValueTicks);
  return ChooseValueStep(prefix.Scale(panel.range.high) - prefix.Scale(panel.range.low), ticks);
}

// Decimals enough to show the step: 0.25 has log10 about -0.6, floor -1, so 1 decimal; 5 or 10
// give 0. The 1e-9 keeps a step of 0.1 at 1 decimal when log10 lands just under -1.
int DecimalsOf(double step) { return std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9))); }

// The value axis of one panel: grid lines, labels at a round step, the
// prefixed unit above.
void DrawValueAxis(QPainter& painter, const QRectF& area, const HistoryPanel& panel, double line) {
  const double low = panel.range.low, high = panel.range.high;
  // Linear map from the panel's range to pixels: low at the bottom edge, high at the top.
  const auto y = [&](double v) { return area.bottom() - (v - low) * area.height() / (high - low); };
  const QPen grid(QColor(225, 225, 225), 0);
  const QPen ink(Qt::black, 0);
  const SiPrefix prefix = ChooseSiPrefix(low, high);
  const double step = ValueStep(area, panel, line);
  if (step > 0) {
    const int decimals = DecimalsOf(step);
    // Starts at the first multiple of the step at or above low in prefixed units, and each label
    // is scaled back by 10^exponent to place it. Example: range 0.0012..0.0048 with a prefix of
    // exponent -3 and step 1 labels 2, 3 and 4.
    for (double v = std::ceil(prefix.Scale(low) / step) * step; v <= prefix.Scale(high); v += step) {
      const double ty = y(v * std::pow(10.0, prefix.exponent));
      painter.setPen(grid);
      painter.drawLine(QPointF(area.left(), ty), QPointF(area.right(), ty));
      painter.setPen(ink);
      painter.drawText(QRectF(0, ty - line / 2, kLeft - 6, line), Qt::AlignRight | Qt::AlignVCenter,
                       QString::number(std::fabs(v) < step / 2 ? 0.0 : v, 'f', decimals));
    }
  }
  painter.setPen(ink);
  // The prefixed unit sits one line above the panel, in the gap LayOutHistory leaves there.
  painter.drawText(QRectF(4, area.top() - line - 2, kLeft * 2, line), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromLatin1(prefix.symbol.c_str()) + QString::fromLatin1(panel.base_unit.c_str()));
}

void DrawTrace(QPainter& painter, const QRectF& area, const HistoryPicture& picture,
               const HistoryPanel& panel) {
  const double low = panel.range.low, high = panel.range.high;
  const auto x = [&](double ms) { return HistoryX(area, picture.visible, ms); };
  const auto y = [&](double v) { return area.bottom() - (v - low) * area.height() / (high - low); };
  const journal::Envelope& envelope = panel.envelope;
  painter.setClipRect(area);
  painter.setPen(QPen(QColor(40, 80, 200), 0));
  // With points, samples are joined within each TracePiece; otherwise each column is drawn as one
  // bar from its min to its max.
  if (envelope.Points()) {
    for (const journal::TracePiece& piece : journal::TracePieces(envelope.points)) {
      QPolygonF line;
      line.reserve(static_cast<qsizetype>(piece.last - piece.first + 1));
      for (std::size_t i = piece.first; i <= piece.last; ++i) {
        const journal::EnvelopePoint& p = envelope.points[i];
        line.append(QPointF(x(static_cast<double>(p.ms)), y(*p.value)));
      }
      // A piece holding one sample would draw no line, so it shows as a small dot.
      if (line.size() > 1) painter.drawPolyline(line);
      else painter.drawEllipse(line.front(), 1.5, 1.5);
    }
  } else {
    // Each column where it was read, so a pan shows at once before the new read.
    const journal::TimeSpan read = panel.read;
    // Columns are placed by the span they were read over, not the visible span. Example: reading
    // 0..10000 ms into 100 columns puts column 3 at 350 ms.
    const double width =
        static_cast<double>(read.to_ms - read.from_ms) / static_cast<double>(envelope.columns.size());
    std::vector<QLineF> segments;
    segments.reserve(envelope.columns.size());
    for (std::size_t c = 0; c < envelope.columns.size(); ++c) {
      const journal::EnvelopeColumn& column = envelope.columns[c];
      // Columns with no samples draw nothing, leaving a gap.
      if (column.count == 0) continue;
      const double cx = x(static_cast<double>(read.from_ms) + width * (static_cast<double>(c) + 0.5));
      const double top = y(column.max);
      // A flat column still shows as a pixel.
      const double bottom = std::max(y(column.min), top + 1);
      segments.emplace_back(cx, top, cx, bottom);
    }
    painter.drawLines(segments.data(), static_cast<int>(segments.size()));
  }
  // The clip to this panel has to end so marks and text drawn later outside it still show.
  painter.setClipping(false);
}

QColor MarkColour(HistoryMarkKind kind) {
  switch (kind) {
    case HistoryMarkKind::kUser:
      return {200, 60, 0};
    case HistoryMarkKind::kEvent:
      return {120, 40, 160};
    case HistoryMarkKind::kOverRange:
      return {220, 0, 0};
    case HistoryMarkKind::kClockBack:
      return {0, 120, 120};
  }
  return Qt::black;
}

// A mark below the plot: a tick for marks and events (an event's with a
// faint line through the panels), a triangle for samples over range, a
// chevron pointing back for a clock set back.
void DrawMark(QPainter& painter, const QRectF& plot, double mx, const HistoryMarkTick& mark) {
  const QColor colour = MarkColour(mark.kind);
  // Every mark is drawn up from the bottom edge of the lowest panel, within kMarkTick of it; only
  // an event's dashed line spans the whole plot.
  const double base = plot.bottom();
  switch (mark.kind) {
    case HistoryMarkKind::kUser:
      painter.setPen(QPen(colour, 2));
      painter.drawLine(QPointF(mx, base - kMarkTick), QPointF(mx, base));
      break;
    case HistoryMarkKind::kEvent:
      // An alpha of 70 out of 255 keeps an event's line faint over the traces.
      painter.setPen(QPen(QColor(colour.red(), colour.green(), colour.blue(), 70), 0, Qt::DashLine));
      painter.drawLine(QPointF(mx, plot.top()), QPointF(mx, base));
      painter.setPen(QPen(colour, 2));
      painter.drawLine(QPointF(mx, base - kMarkTick), QPointF(mx, base));
      break;
    case HistoryMarkKind::kOverRange: {
      const double h = kMarkTick * 0.75;
      painter.setPen(Qt::NoPen);
      painter.setBrush(colour);
      // A filled triangle 6 px high, pointing up from the bottom edge.
      painter.drawPolygon(QPolygonF({QPointF(mx, base - h), QPointF(mx - h / 2, base), QPointF(mx + h / 2, base)}));
      painter.setBrush(Qt::NoBrush);
      break;
    }
    case HistoryMarkKind::kClockBack:
      painter.setPen(QPen(colour, 2));
      painter.drawPolyline(QPolygonF({QPointF(mx + kMarkTick / 2, base - kMarkTick), QPointF(mx, base - kMarkTick / 2),
                                      QPointF(mx + kMarkTick / 2, base)}));
      break;
  }
}

template <typename Visit>
void ForEachMark(const HistoryPicture& picture, Visit visit) {
  // The picture's own marks come first, then each panel's flags in panel order; drawing and
  // HistoryMarksNear both follow this order.
  for (const HistoryMarkTick& mark : picture.marks) visit(mark);
  for (const HistoryPanel& panel : picture.panels)
    for (const HistoryMarkTick& flag : panel.flags) visit(flag);
}

}  // namespace

double HistoryX(const QRectF& plot, journal::TimeSpan visible, double ms) {
  // A span under 1 ms counts as 1, so this never divides by zero. Example: visible 1000..3000 ms
  // on a plot starting at x 100 and 400 px wide puts 2000 ms at x 300.
  const double span = static_cast<double>(std::max<std::int64_t>(1, visible.to_ms - visible.from_ms));
  return plot.left() + (ms - static_cast<double>(visible.from_ms)) * plot.width() / span;
}

double HistoryMsAt(const QRectF& plot, journal::TimeSpan visible, double x) {
  const double span = static_cast<double>(std::max<std::int64_t>(1, visible.to_ms - visible.from_ms));
  // Inverse of HistoryX with the same span guard: in that example, x 300 gives 2000 ms.
  return static_cast<double>(visible.from_ms) + (x - plot.left()) * span / plot.width();
}

HistoryLayout LayOutHistory(const HistoryPicture& picture, const QRectF& rect,
                            const QFontMetricsF& metrics) {
  const double line = metrics.height();
  // The first panel starts below the kTop padding and one line for each header text.
  const double top = rect.top() + kTop + HeaderLines(picture) * line;
  // Below: the time labels, then a line of statistics a panel that has them.
  const double bottom = rect.bottom() - line - 10 - (StatsLines(picture) + NoteLines(picture)) * line;
  // With no panels the layout still makes one, so front() and back() below always have a panel.
  const std::size_t count = std::max<std::size_t>(1, picture.panels.size());
  // Above each panel: its unit.
  const double gap = line + 4;
  // Each panel gets a gap for its unit above it and an equal share of the rest, at least 1 px.
  // Example: 400 px between top and bottom, two panels, 15 px lines: the gap is 19 and each panel
  // 181 px high.
  const double height =
      std::max(1.0, (bottom - top - gap * static_cast<double>(count)) / static_cast<double>(count));
  HistoryLayout layout;
  const double left = rect.left() + kLeft;
  const double width = std::max(1.0, rect.width() - kLeft - kRight);
  for (std::size_t i = 0; i < count; ++i)
    layout.panels.emplace_back(left, top + gap + static_cast<double>(i) * (gap + height), width, height);
  // The plot runs from the first panel's top to the last panel's bottom, gaps included; time ticks
  // and marks are placed along it.
  layout.plot = QRectF(QPointF(left, layout.panels.front().top()), layout.panels.back().bottomRight());
  return layout;
}

void DrawHistoryPicture(QPainter& painter, const QRectF& rect, const HistoryPicture& picture) {
  painter.save();
  painter.fillRect(rect, Qt::white);
  // Metrics of the painter's own font and device, so this layout matches one built elsewhere from
  // the same font.
  const QFontMetricsF metrics(painter.font(), painter.device());
  const double line = metrics.height();
  const HistoryLayout layout = LayOutHistory(picture, rect, metrics);
  const QRectF& plot = layout.plot;
  const QPen grid(QColor(225, 225, 225), 0);
  const QPen ink(Qt::black, 0);

  // Title and the parts' description above the panels.
  painter.setPen(ink);
  double y = rect.top() + kTop;
  for (const QString& text : {picture.title, picture.description}) {
    if (text.isEmpty()) continue;
    painter.drawText(QRectF(rect.left() + 4, y, rect.width() - 8, line), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(text, Qt::ElideRight, rect.width() - 8));
    y += line;
  }

  // Time axis: wall-clock ticks at local multiples of a step that fits,
  // their lines through every panel, their labels below the last.
  const std::int64_t start_ms = picture.start_us / 1000;
  const journal::TimeSpan visible = picture.visible;
  const TimeStep time_step = ChooseTimeStep(visible.to_ms - visible.from_ms,
                                            std::max(1, static_cast<int>(plot.width()) / kPixelsPerTimeTick));
  // Ticks are computed in epoch ms with the zone offset, so steps fall on round local times; each
  // is turned back to run-relative ms to be placed.
  for (const std::int64_t t : TimeTicks(time_step, start_ms + visible.from_ms, start_ms + visible.to_ms,
                                        static_cast<std::int64_t>(picture.offset_s) * 1000)) {
    const double tx = HistoryX(plot, visible, static_cast<double>(t - start_ms));
    painter.setPen(grid);
    for (const QRectF& area : layout.panels) painter.drawLine(QPointF(tx, area.top()), QPointF(tx, area.bottom()));
    painter.setPen(ink);
    painter.drawLine(QPointF(tx, plot.bottom()), QPointF(tx, plot.bottom() + 4));
    // Each label is centred on its tick in a box 120 px wide, just under the tick's stub.
    painter.drawText(QRectF(tx - 60, plot.bottom() + 6, 120, line), Qt::AlignHCenter,
                     TickLabel(t, picture.offset_s, time_step.field));
  }

  // Axes and traces for every panel come first and the frames after, so the frames are drawn over
  // the traces.
  for (std::size_t i = 0; i < picture.panels.size(); ++i) {
    const QRectF& area = layout.panels[i];
    DrawValueAxis(painter, area, picture.panels[i], line);
    DrawTrace(painter, area, picture, picture.panels[i]);
  }
  painter.setPen(ink);
  for (const QRectF& area : layout.panels) painter.drawRect(area);

  // Marks whose time falls outside the plot's x range are skipped rather than clipped.
  ForEachMark(picture, [&](const HistoryMarkTick& mark) {
    const double mx = HistoryX(plot, visible, static_cast<double>(mark.ms));
    if (mx >= plot.left() && mx <= plot.right()) DrawMark(painter, plot, mx, mark);
  });

  // The statistics, a line a panel, below the time labels.
  painter.setPen(ink);
  // The statistics start one line below the time labels, which is the space LayOutHistory reserved
  // below the plot.
  y = plot.bottom() + 10 + line;
  for (const HistoryPanel& panel : picture.panels) {
    if (panel.stats.isEmpty()) continue;
    painter.drawText(QRectF(rect.left() + 4, y, rect.width() - 8, line), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(panel.stats, Qt::ElideRight, rect.width() - 8));
    y += line;
  }

  // The marks' notes, each numbered as its tick.
  const std::vector<const HistoryMarkTick*> noted = NotedMarks(picture);
  // Every noted mark gets its number above its tick, but only the first kNotedMarks also get a
  // note line.
  for (std::size_t i = 0; i < noted.size(); ++i) {
    const QString number = QString::number(i + 1);
    const double mx = HistoryX(plot, visible, static_cast<double>(noted[i]->ms));
    painter.setPen(QPen(MarkColour(HistoryMarkKind::kUser), 0));
    painter.drawText(QRectF(mx - 20, plot.bottom() - kMarkTick - line, 40, line), Qt::AlignHCenter | Qt::AlignBottom,
                     number);
    if (i >= kNotedMarks) continue;
    painter.setPen(ink);
    painter.drawText(QRectF(rect.left() + 4, y, rect.width() - 8, line), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(QStringLiteral("%1  %2").arg(number, noted[i]->text), Qt::ElideRight,
                                        rect.width() - 8));
    y += line;
  }
  // The count after the notes is the extra line NoteLines reserves.
  if (noted.size() > kNotedMarks) {
    painter.drawText(QRectF(rect.left() + 4, y, rect.width() - 8, line), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("and %1 more marks").arg(noted.size() - kNotedMarks));
  }
  painter.restore();
}

HistoryValueRange AutoRange(const journal::Envelope& envelope) {
  // The range starts from the first value seen rather than from 0, so it need not include zero.
  double low = 0, high = 0;
  bool any = false;
  const auto take = [&](double lo, double hi) {
    low = any ? std::min(low, lo) : lo;
    high = any ? std::max(high, hi) : hi;
    any = true;
  };
  for (const journal::EnvelopePoint& point : envelope.points)
    if (point.value) take(*point.value, *point.value);
  for (const journal::EnvelopeColumn& column : envelope.columns)
    if (column.count > 0) take(column.min, column.max);
  // A flat or empty range is widened before the margin: all values 5 give 4.95..5.05 and then
  // 4.945..5.055, while none or all zero give -1..1 and then -1.1..1.1.
  if (high - low <= std::fabs(high) * 1e-9) {
    const double pad = low == 0 ? 1.0 : std::fabs(low) * 0.01;
    low -= pad;
    high += pad;
  }
  // Example: values from 0 to 100 give a range of -5..105.
  const double margin = (high - low) * kRangePad;
  return {low - margin, high + margin};
}

std::vector<HistoryMarkTick> EnvelopeFlags(const journal::Envelope& envelope, journal::TimeSpan read,
                                           std::int64_t start_us, std::int32_t offset_s) {
  std::vector<HistoryMarkTick> flags;
  // Consecutive over-range samples or columns join into one flag at the run's first time, with the
  // sample count and the run's last time.
  std::int64_t run_count = 0, run_from = 0, run_to = 0;
  const auto close_run = [&] {
    if (run_count == 0) return;
    flags.push_back({0, run_from, HistoryMarkKind::kOverRange,
                     QStringLiteral("%1  over range: %2 sample(s) to %3")
                         .arg(HistoryLocalTime(start_us, offset_s, run_from))
                         .arg(run_count)
                         .arg(HistoryLocalTime(start_us, offset_s, run_to))});
    run_count = 0;
  };
  const auto take_over = [&](std::int64_t samples, std::int64_t from, std::int64_t to) {
    if (run_count == 0) run_from = from;
    run_count += samples;
    run_to = to;
  };
  if (envelope.Points()) {
    for (std::size_t i = 0; i < envelope.points.size(); ++i) {
      const journal::EnvelopePoint& point = envelope.points[i];
      // A point without a value is counted as one over-range sample.
      if (!point.value) {
        take_over(1, point.ms, point.ms);
      } else {
        close_run();
      }
      // A point earlier than the previous one gets a clock-back flag, 1500 ms back reading 1.500
      // s; it does not close an over-range run.
      if (i > 0 && point.ms < envelope.points[i - 1].ms) {
        const std::int64_t back = envelope.points[i - 1].ms - point.ms;
        flags.push_back({0, point.ms, HistoryMarkKind::kClockBack,
                         QStringLiteral("%1  clock set back by %2 s")
                             .arg(HistoryLocalTime(start_us, offset_s, point.ms))
                             .arg(static_cast<double>(back) / 1000, 0, 'f', 3)});
      }
    }
  } else {
    const double width =
        static_cast<double>(read.to_ms - read.from_ms) / static_cast<double>(envelope.columns.size());
    for (std::size_t c = 0; c < envelope.columns.size(); ++c) {
      // Column c covers read time rounded to whole ms, ending one ms before the next column
      // begins. Example: reading 0..1000 into 3 columns gives 0..332, 333..666 and 667..999.
      const std::int64_t from = read.from_ms + std::llround(width * static_cast<double>(c));
      const std::int64_t to = read.from_ms + std::llround(width * static_cast<double>(c + 1)) - 1;
      if (envelope.columns[c].over > 0) take_over(envelope.columns[c].over, from, to);
      else close_run();
    }
  }
  // Closes a run that reaches the last point or column.
  close_run();
  return flags;
}

QString HistoryLocalTime(std::int64_t start_us, std::int32_t offset_s, std::int64_t ms) {
  // start_us is epoch microseconds and ms is run-relative, so the sum is an epoch time in ms.
  return QDateTime::fromMSecsSinceEpoch(start_us / 1000 + ms, Qt::OffsetFromUTC, offset_s)
      .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

QString HistoryStatsText(const journal::SpanStats& stats, std::int64_t start_us, std::int32_t offset_s) {
  const QString unit = QString::fromLatin1(stats.base_unit.c_str());
  // The count part is always there; min to sd only when there are samples, and first, last and
  // duration only when first_ms is not negative.
  QStringList parts{QStringLiteral("%1: count %2").arg(unit).arg(stats.count)};
  if (stats.over > 0) parts << QStringLiteral("over range %1").arg(stats.over);
  if (stats.count > 0) {
    parts << QStringLiteral("min %1 %2").arg(Number(stats.min), unit)
          << QStringLiteral("max %1 %2").arg(Number(stats.max), unit)
          << QStringLiteral("mean %1 %2").arg(Number(stats.mean), unit)
          << QStringLiteral("sd %1 %2").arg(Number(stats.sd), unit);
  }
  if (stats.first_ms >= 0) {
    parts << QStringLiteral("first %1").arg(HistoryLocalTime(start_us, offset_s, stats.first_ms))
          << QStringLiteral("last %1").arg(HistoryLocalTime(start_us, offset_s, stats.last_ms))
          << QStringLiteral("duration %1")
                 .arg(QString::fromStdString(journal::DurationText(stats.DurationMs() * 1000)));
  }
  if (stats.charge_ah) parts << QStringLiteral("charge %1 A h").arg(Number(*stats.charge_ah));
  return parts.join(QStringLiteral(", "));
}

// Collects the text of each mark within reach pixels of x, in ForEachMark's order; plot must be
// the rectangle the picture was drawn with.
QStringList HistoryMarksNear(const HistoryPicture& picture, const QRectF& plot, double x, double reach) {
  QStringList texts;
  ForEachMark(picture, [&](const HistoryMarkTick& mark) {
    if (std::fabs(HistoryX(plot, picture.visible, static_cast<double>(mark.ms)) - x) <= reach)
      texts << mark.text;
  });
  return texts;
}

std::optional<HistoryValueAt> HistoryValueUnder(const HistoryPicture& picture, const QRectF& rect,
                                                const QFontMetricsF& metrics, QPointF at) {
  const HistoryLayout layout = LayOutHistory(picture, rect, metrics);
  // Stops at the shorter of the two lists, so with no panels the layout's one placeholder panel
  // gives nothing.
  for (std::size_t i = 0; i < picture.panels.size() && i < layout.panels.size(); ++i) {
    const QRectF& area = layout.panels[i];
    // A point in the unit gap above a panel, or outside all panels, gives no value.
    if (at.y() < area.top() || at.y() > area.bottom()) continue;
    const HistoryPanel& panel = picture.panels[i];
    const double low = panel.range.low, high = panel.range.high;
    // Inverse of DrawValueAxis's map: the bottom edge reads low and the top reads high.
    const double value = low + (area.bottom() - at.y()) * (high - low) / area.height();
    const SiPrefix prefix = ChooseSiPrefix(low, high);
    const double step = ValueStep(area, panel, metrics.height());
    // A digit finer than the axis's labels: about a pixel's worth.
    const int decimals = step > 0 ? DecimalsOf(step) + 1 : 3;
    return HistoryValueAt{i, value,
                          QStringLiteral("%1 %2%3")
                              .arg(prefix.Scale(value), 0, 'f', decimals)
                              .arg(QString::fromLatin1(prefix.symbol.c_str()),
                                   QString::fromLatin1(panel.base_unit.c_str()))};
  }
  return std::nullopt;
}

}  // namespace ql
