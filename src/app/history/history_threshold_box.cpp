/*
 * A line edit, and a new span from SetSpan, both lead to Read. Read parses the typed value with
 * its SI prefix and asks NewestWork for a job on the box's own HistoryWorker. That job sums the
 * time above and below the value with RunThresholdTimes. It reports progress through queued calls
 * and returns a closure that writes the result into the label. An empty text, no span or no unit
 * cancels the job under way and blanks the result.
 */
#include "app/history/history_threshold_box.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QVBoxLayout>

#include <chrono>
#include <utility>

#include "app/history/history_text.h"
#include "app/history/static_text_label.h"
#include "graph/history_axis.h"
#include "journal/threshold_times.h"

namespace ql {

namespace {

// The progress bar runs from 0 to this, so each step is a thousandth of the work.
constexpr int kProgressSteps = 1000;

}  // namespace

// NewestWork gets a way to push onto worker_, which is built after it in member order; the lambda
// only reaches worker_ when a job is asked, by which time it exists.
HistoryThresholdBox::HistoryThresholdBox(std::string journal_path, QWidget* parent)
    : QGroupBox(QStringLiteral("Threshold"), parent),
      work_(this, [this](std::function<void()> job) { return worker_.Push(std::move(job)); }),
      worker_(std::move(journal_path)) {
  setObjectName(QStringLiteral("historyThresholdBox"));
  auto* layout = new QVBoxLayout(this);
  threshold_ = new QLineEdit(this);
  threshold_->setObjectName(QStringLiteral("historyThreshold"));
  threshold_->setPlaceholderText(QStringLiteral("e.g. 11.5 or 250m"));
  threshold_->setToolTip(QStringLiteral("A value in the base unit, with an SI prefix if you like; "
                                        "Enter reads the time above and below it"));
  layout->addWidget(threshold_);
  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("historyThresholdProgress"));
  progress_->setRange(0, kProgressSteps);
  progress_->hide();
  layout->addWidget(progress_);
  result_ = new StaticTextLabel(this);
  result_->setWordWrap(true);
  result_->setObjectName(QStringLiteral("historyThresholdResult"));
  layout->addWidget(result_);
  connect(threshold_, &QLineEdit::editingFinished, this, [this] { Read(); });
}

// Cancel comes first so no result is waited on. Stop then lets a job still running finish before
// the members it uses are destroyed.
HistoryThresholdBox::~HistoryThresholdBox() {
  work_.Cancel();
  worker_.Stop();
}

QString HistoryThresholdBox::Result() const { return result_->text(); }

void HistoryThresholdBox::SetSpan(std::int64_t run_id, const std::string& base_unit,
                                  journal::TimeSpan span) {
  // When the run, unit and span are all unchanged, the call returns early, so a poll handing the
  // same figures does not restart a long read.
  if (run_id == run_id_ && base_unit == base_unit_ && span_ && span_->from_ms == span.from_ms &&
      span_->to_ms == span.to_ms)
    return;
  run_id_ = run_id;
  base_unit_ = base_unit;
  span_ = span;
  Read();
}

void HistoryThresholdBox::Read() {
  const QString text = threshold_->text().trimmed();
  // Every way out without a read also cancels the job under way and hides the bar, so a stale
  // result never lands over the new text.
  if (text.isEmpty() || !span_ || base_unit_.empty()) {
    work_.Cancel();
    progress_->hide();
    // Unlike clear(), an unchanged text does not lay the window out again:
    // every poll of a followed run comes here.
    result_->setText(QString());
    return;
  }
  // ParseSiValue is handed Latin-1 text. Text it cannot parse is echoed back, and nothing is read.
  const std::optional<double> threshold = ParseSiValue(text.toLatin1().toStdString());
  if (!threshold) {
    work_.Cancel();
    progress_->hide();
    result_->setText(QStringLiteral("Not a value: %1").arg(text));
    return;
  }
  // The bar is reset before the job is asked, because the job's first report may come some time
  // later.
  progress_->setValue(0);
  progress_->show();
  // The job gets copies, not the members: it runs on the worker while the GUI thread may change
  // run_id_, base_unit_ and span_.
  const std::int64_t run_id = run_id_;
  const std::string unit = base_unit_;
  const journal::TimeSpan span = *span_;
  const double value = *threshold;
  work_.Ask([this, run_id, unit, span, value](const std::atomic<bool>& cancel) -> NewestWork::Done {
    StatusOr<journal::JournalReader*> reader = worker_.Reader();
    const auto told = [this](std::int64_t done, std::int64_t total) {
      // A total of zero or less shows no progress instead of dividing by it. For example, 300 done
      // of 1200 gives step 250.
      const int step = total > 0 ? static_cast<int>(done * kProgressSteps / total) : 0;
      // The count is told on the worker, so the bar is set through a queued call on the box's
      // thread.
      QMetaObject::invokeMethod(this, [this, step] { progress_->setValue(step); }, Qt::QueuedConnection);
    };
    // A reader that could not be opened becomes the status of the times, so the result closure
    // handles both failures the same way.
    StatusOr<journal::ThresholdTimes> times =
        reader.ok() ? journal::RunThresholdTimes((*reader)->Database(), run_id, unit, span, value, told, &cancel)
                    : StatusOr<journal::ThresholdTimes>(reader.status());
    return [this, times = std::move(times), unit, value] {
      progress_->hide();
      if (!times.ok()) {
        result_->setText(QStringLiteral("Not read: %1").arg(QString::fromStdString(times.status().reason())));
        return;
      }
      const journal::ThresholdTimes& t = *times;
      // AboveShare times 100 is written as a percent with one decimal. The below percent is 100
      // minus it, or 0 when above and below add up to nothing.
      const double share = t.AboveShare() * 100;
      QString said = QStringLiteral("Threshold %1\nAbove: %2 (%3 %)  Below: %4 (%5 %)")
                         .arg(SiValueText(value, unit), DurationWords(t.above_ms))
                         .arg(share, 0, 'f', 1)
                         .arg(DurationWords(t.below_ms))
                         .arg(t.above_ms + t.below_ms > 0 ? 100 - share : 0.0, 0, 'f', 1);
      // Over-range time is written only when there is some, with the note that it was counted as
      // above.
      if (t.over_ms > 0)
        said += QStringLiteral("\nOver range, counted as above: %1").arg(DurationWords(t.over_ms));
      result_->setText(said);
    };
  });
}

}  // namespace ql
