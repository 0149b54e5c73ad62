/*
 * Writes a span's figures as lines of text on one word-wrapped label, which Text hands back. Show
 * builds the lines from a read StatusOr<SpanStats> and the span it was read for, and replaces
 * everything the label said before. SetRun should come first, or the first and last times are
 * written against a start and offset of zero. Until the first Show, the label holds a reading
 * notice.
 */
#include "app/history/history_stats_panel.h"

#include <QStringList>
#include <QVBoxLayout>

#include "app/history/history_text.h"
#include "app/history/static_text_label.h"
#include "qtsupport/history_picture.h"

namespace ql {

HistoryStatsPanel::HistoryStatsPanel(QWidget* parent)
    : QGroupBox(QStringLiteral("Statistics"), parent) {
  setObjectName(QStringLiteral("historyStats"));
  auto* layout = new QVBoxLayout(this);
  text_ = new StaticTextLabel(this);
  text_->setWordWrap(true);
  text_->setObjectName(QStringLiteral("historyStatsText"));
  text_->setText(QStringLiteral("Reading the journal..."));
  text_->setToolTip(QStringLiteral("Shift+drag on the plot to choose a span; Esc or a click shows the "
                                   "span shown again"));
  layout->addWidget(text_);
  // The stretch below the label keeps the text at the top of the box when the side column is
  // taller than the text.
  layout->addStretch(1);
}

void HistoryStatsPanel::SetRun(std::int64_t start_us, std::int32_t offset_s) {
  start_us_ = start_us;
  offset_s_ = offset_s;
}

QString HistoryStatsPanel::Text() const { return text_->text(); }

void HistoryStatsPanel::Show(const StatusOr<journal::SpanStats>& stats, journal::TimeSpan span,
                             bool chosen) {
  // The heading and both ends of the span come first in every case, so a failed or empty read
  // still says which span it was for.
  QStringList lines;
  lines << (chosen ? QStringLiteral("Span chosen:") : QStringLiteral("Span shown:"));
  lines << QStringLiteral("  %1").arg(HistoryLocalTime(start_us_, offset_s_, span.from_ms));
  lines << QStringLiteral("  %1").arg(HistoryLocalTime(start_us_, offset_s_, span.to_ms));
  if (!stats.ok()) {
    lines << QStringLiteral("Not read: %1").arg(QString::fromStdString(stats.status().reason()));
    text_->setText(lines.join(QLatin1Char('\n')));
    return;
  }
  const journal::SpanStats& s = *stats;
  // Over-range samples count toward there being something to say. A span holding only over-range
  // samples gets count, over range, first, last and duration, but no minimum, maximum, mean or SD.
  if (s.count + s.over == 0) {
    lines << QStringLiteral("No sample in this span.");
    text_->setText(lines.join(QLatin1Char('\n')));
    return;
  }
  const auto value = [&](double v) { return SiValueText(v, s.base_unit); };
  lines << QStringLiteral("Count: %1").arg(s.count);
  if (s.over > 0) lines << QStringLiteral("Over range: %1").arg(s.over);
  // These four are written only when count is above zero.
  if (s.count > 0) {
    lines << QStringLiteral("Min: %1").arg(value(s.min)) << QStringLiteral("Max: %1").arg(value(s.max))
          << QStringLiteral("Mean: %1").arg(value(s.mean)) << QStringLiteral("SD: %1").arg(value(s.sd));
  }
  lines << QStringLiteral("First: %1").arg(HistoryLocalTime(start_us_, offset_s_, s.first_ms))
        << QStringLiteral("Last: %1").arg(HistoryLocalTime(start_us_, offset_s_, s.last_ms))
        << QStringLiteral("Duration: %1").arg(SpanText(s.DurationMs()));
  // Charge is written only when SpanStats holds one, always in ampere hours whatever the base
  // unit.
  if (s.charge_ah) lines << QStringLiteral("Charge: %1").arg(SiValueText(*s.charge_ah, "A h"));
  text_->setText(lines.join(QLatin1Char('\n')));
}

}  // namespace ql
