#pragma once
// The history window's statistics: count, minimum, maximum, mean, standard
// deviation, first and last time, duration and, for a current, the charge
// of the span shown or of the span chosen with Shift+drag. The window reads
// them on its worker; the panel only writes them out.

#include <QGroupBox>

#include <cstdint>

#include "base/status.h"
#include "journal/history_reader.h"

class QLabel;

namespace ql {

class HistoryStatsPanel : public QGroupBox {
  Q_OBJECT

 public:
  explicit HistoryStatsPanel(QWidget* parent);

  // The run whose local time the first and last times are in.
  void SetRun(std::int64_t start_us, std::int32_t offset_s);
  // The figures of `span`; `chosen`: a span the user chose, not the one shown.
  void Show(const StatusOr<journal::SpanStats>& stats, journal::TimeSpan span, bool chosen);
  // What the panel says now, as the user reads it.
  QString Text() const;

 private:
  QLabel* text_ = nullptr;
  std::int64_t start_us_ = 0;
  std::int32_t offset_s_ = 0;
};

}  // namespace ql
