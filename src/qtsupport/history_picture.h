#pragma once
// The history's picture without a widget: what to draw (a run, the span
// shown, a panel per base unit with its envelope and value range, the
// marks and events on the time axis, statistics for an export) and one
// function that draws it on any QPainter. The history window, its PNG, SVG
// and PDF exports and `quintaline-cli history` all draw through it, so the
// picture is the same on every device.
//
// Panels are stacked and share the time axis below the last; each has its
// own value axis in its base unit with the SI prefix its range needs. The
// envelope is one batch of min-max segments (a segment a pixel column), the
// samples polylines when zoomed in, never one across a gap.

#include <QFontMetricsF>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "journal/history_reader.h"

class QPainter;

namespace ql {

enum class HistoryMarkKind {
  kUser,       // a mark the user set
  kEvent,      // pause, resume, list cleared, line lost, meter silent, journal error ...
  kOverRange,  // over-range samples
  kClockBack,  // the clock was set back: a gap, never a line drawn backwards
};

struct HistoryMarkTick {
  std::int64_t id = 0;  // the journal's, for the user's marks
  std::int64_t ms = 0;  // from the run's start
  HistoryMarkKind kind = HistoryMarkKind::kUser;
  QString text;         // the tooltip's
};

struct HistoryValueRange {
  double low = 0, high = 1;  // in the base unit; low < high
};

struct HistoryPanel {
  std::string base_unit;            // Latin-1
  journal::TimeSpan read{0, 1};     // the span the envelope was read for
  journal::Envelope envelope;
  HistoryValueRange range;          // what the value axis shows
  std::vector<HistoryMarkTick> flags;  // over range and clock set back, found in the envelope
  QString stats;                    // the span's statistics as one line; empty: none drawn
};

struct HistoryPicture {
  std::int64_t run_id = 0;
  std::int64_t start_us = 0;
  std::int32_t offset_s = 0;
  QString title;        // "Run 3, 2026-12-10 14:02:37"
  QString description;  // the parts' settings in the order met: "DCV 3.999 Vdc, DCA 39.99 mAdc"
  journal::TimeSpan visible{0, 1};
  std::vector<HistoryPanel> panels;
  std::vector<HistoryMarkTick> marks;  // the user's marks and the run's events
  // A file has no tooltips: the user's marks in the span shown are numbered
  // on the time axis and their texts listed below the picture.
  bool mark_notes = false;
};

// Where the parts of a picture drawn in `rect` lie.
struct HistoryLayout {
  QRectF plot;                 // all panels together: the time axis's extent
  std::vector<QRectF> panels;  // one per panel, top to bottom
};

HistoryLayout LayOutHistory(const HistoryPicture& picture, const QRectF& rect,
                            const QFontMetricsF& metrics);

// Draws `picture` in `rect` on `painter`, white behind it, with the
// painter's font.
void DrawHistoryPicture(QPainter& painter, const QRectF& rect, const HistoryPicture& picture);

// The x of `ms` in `plot` for the span `visible`, and back.
double HistoryX(const QRectF& plot, journal::TimeSpan visible, double ms);
double HistoryMsAt(const QRectF& plot, journal::TimeSpan visible, double x);

// The range of the envelope's values, padded a little; a flat or empty one
// gets room around it.
HistoryValueRange AutoRange(const journal::Envelope& envelope);

// The over-range samples and the clock set back that `envelope`, read for
// `read`, holds, as marks (neighbours of one kind as one).
std::vector<HistoryMarkTick> EnvelopeFlags(const journal::Envelope& envelope, journal::TimeSpan read,
                                           std::int64_t start_us, std::int32_t offset_s);

// "2026-12-10 14:02:37.250": `ms` from the run's start in its local time.
QString HistoryLocalTime(std::int64_t start_us, std::int32_t offset_s, std::int64_t ms);

// The statistics of a span as one line: count, min, max, mean, sd, first
// and last time, duration and, for a current, the charge.
QString HistoryStatsText(const journal::SpanStats& stats, std::int64_t start_us,
                         std::int32_t offset_s);

// The value at `at`, a point of the picture drawn in `rect`, in the panel
// it lies in, as the panel's axis writes it (its prefix, a digit finer).
struct HistoryValueAt {
  std::size_t panel = 0;
  double value = 0;  // in the base unit
  QString text;      // "12.345 mV"
};
std::optional<HistoryValueAt> HistoryValueUnder(const HistoryPicture& picture, const QRectF& rect,
                                                const QFontMetricsF& metrics, QPointF at);

// The marks of `picture` within `reach` pixels of `x` in `plot`.
QStringList HistoryMarksNear(const HistoryPicture& picture, const QRectF& plot, double x,
                             double reach);

}  // namespace ql
