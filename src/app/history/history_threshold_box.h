#pragma once
// The history window's threshold: the user types a value in the base unit
// (an SI prefix allowed: "11.5", "250m"); the box says how long the span
// spent above and below it, exact from the samples. Read on a worker of
// its own (a long span takes a while and must not hold up the plot's
// reads) with a progress bar; a new span or threshold cancels the read
// under way.

#include <QGroupBox>

#include <cstdint>
#include <optional>
#include <string>

#include "app/history/newest_work.h"
#include "app/history/history_worker.h"
#include "journal/history_reader.h"

class QLabel;
class QLineEdit;
class QProgressBar;

namespace ql {

class HistoryThresholdBox : public QGroupBox {
  Q_OBJECT

 public:
  HistoryThresholdBox(std::string journal_path, QWidget* parent);
  ~HistoryThresholdBox() override;

  // The run's parts in `base_unit` (Latin-1) over `span`: read again when
  // any of it changed.
  void SetSpan(std::int64_t run_id, const std::string& base_unit, journal::TimeSpan span);
  // What the box says now, as the user reads it.
  QString Result() const;
  bool Busy() const { return work_.Busy(); }

 private:
  void Read();

  std::int64_t run_id_ = 0;
  std::string base_unit_;
  std::optional<journal::TimeSpan> span_;
  QLineEdit* threshold_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* result_ = nullptr;
  NewestWork work_;
  // Last: it stops, and so finishes what it runs, before the rest goes.
  HistoryWorker worker_;
};

}  // namespace ql
