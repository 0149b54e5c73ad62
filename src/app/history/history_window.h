#pragma once
// Tools > History...: a run of the journal drawn whole, value against
// wall-clock time, zoomed and panned with the wheel, a drag or the keys
// (+, -, arrows, Home for the whole run), or zoomed to a band dragged with
// Ctrl. While the run records, "Follow" keeps its newest sample in view
// until the user pans away (a view from the run's start grows with it). A
// panel per base unit the run was in; each autoscaled, or held at the range
// shown or typed. The journal is read read-only on a worker, a few times
// the plot's width in points whatever the span; the plot draws what came
// back. Beside it, the statistics of the span shown or of one chosen with
// Shift+drag (Esc or a click clears it), of the quantity of the panel the
// mouse was over last, read on the worker too, and the time above and below
// a threshold; under it, the time and value under the mouse. "Mark" marks
// the moment of a run that records; the right button on a mark's tick
// edits or deletes it. The span shown exports as a PNG, SVG or PDF picture
// with its statistics, or its samples as CSV.

#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/dialogs/dialogs.h"
#include "app/history/history_worker.h"
#include "app/history/newest_work.h"
#include "journal/history_reader.h"
#include "journal/journal_reader.h"
#include "journal/mark_queue.h"
#include "qtsupport/history_export.h"
#include "qtsupport/history_source.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;

namespace ql {

class HistoryPlot;
class HistoryStatsPanel;
class HistoryThresholdBox;
struct HistoryCursor;

class HistoryWindow : public QWidget {
  Q_OBJECT

 public:
  // `run_id` 0: the journal's newest run.
  HistoryWindow(Dialogs& dialogs, std::string journal_path, std::int64_t run_id, QWidget* parent);
  ~HistoryWindow() override;

  std::int64_t RunId() const { return run_.id; }
  // The span shown, ms from the run's start.
  journal::TimeSpan Visible() const { return visible_; }
  bool Following() const;
  // True once the run and an envelope of the span shown have been read.
  bool Drawn() const { return drawn_; }
  // The base units of the panels shown, top to bottom.
  QStringList PanelUnits() const;
  // The value ranges of the panels shown, in their base units.
  std::vector<HistoryValueRange> PanelRanges() const;

  // The user's steps, as the keys and the mouse take them.
  void ZoomAbout(double factor, double at_ms);
  void PanBy(std::int64_t ms);
  void ShowWholeRun();
  // "Zoom to fit": the whole run, autoscaled.
  void ZoomToFit();
  // "Range...": a range typed for each panel; autoscale goes off.
  void AskRange();
  void ExportPicture(HistoryFormat format);
  void ExportCsv();
  // Shows `span` (a band dragged with Ctrl).
  void ZoomTo(journal::TimeSpan span);
  // The span the statistics are of (Shift+drag); none: the span shown.
  void Choose(std::optional<journal::TimeSpan> span);
  std::optional<journal::TimeSpan> Chosen() const { return chosen_; }
  // Marks of a run this program records go through `queue_own` (as Tools >
  // Mark... does), which returns false for another program's run; the
  // window writes those itself, and all marks when it has none.
  void SetMarkQueue(std::function<bool(const journal::MarkRequest& request)> queue_own);
  // Marks this moment of the run, which records, with a text the user types.
  void MarkNow();
  // Offers to edit or delete mark `id` in a menu at `global`.
  void OfferMark(std::int64_t id, QPoint global);
  // A new text, asked of the user, for mark `id`; its end, once the user
  // says yes.
  void EditMark(std::int64_t id);
  void DeleteMark(std::int64_t id);
  // True while a change of the marks is being written.
  bool Marking() const { return mark_changes_ > 0; }
  // True while the statistics of the newest span are being read.
  bool Reading() const { return stats_.Busy(); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  struct Fetched;
  // Reads the envelope of the span shown (with the run's state first when
  // `read_run`) on the worker; one read at a time, the newest span wins.
  void Fetch(bool read_run);
  void Take(Fetched& fetched);
  // The user moved the view to `span`.
  void MoveTo(journal::TimeSpan span);
  void UpdateStatus();
  // The panels as the value axes show them: autoscaled, or held.
  void ApplyRanges(std::vector<HistoryPanel>& panels) const;
  void HoldRanges();
  void ShowCursor(const std::optional<HistoryCursor>& cursor);
  // Reads the statistics and the threshold's times of the chosen span, or
  // of the one shown.
  void ReadStats();
  // Writes a change of the marks on the worker in a short transaction of
  // its own, then reads the marks again; says `failure` and why if it fails.
  void ChangeMarks(std::function<Status(journal::Db& db)> change, QString failure);

  Dialogs& dialogs_;
  const std::string path_;
  HistoryRun run_;
  journal::TimeSpan visible_;
  bool drawn_ = false;
  bool whole_ = true;    // the next read shows the whole run
  bool fetching_ = false;
  bool stale_ = false;   // the span changed while a read ran
  bool reread_run_ = false;  // the run's state and marks, too
  // What was read last came from the samples for want of summaries.
  bool envelope_scanned_ = false;
  bool stats_scanned_ = false;
  int mark_changes_ = 0;     // written on the worker now
  int moves_ = 0;        // the user's steps so far
  QString problem_;      // why nothing is drawn
  std::optional<journal::TimeSpan> chosen_;
  HistoryPlot* plot_ = nullptr;
  QCheckBox* follow_ = nullptr;
  QCheckBox* autoscale_ = nullptr;
  // The ranges held while autoscale is off, by base unit.
  std::map<std::string, HistoryValueRange> held_;
  std::string exportPath_;  // the last picture's, for the next dialog
  std::string csvPath_;
  CsvExportChoice csvChoice_;
  QPushButton* mark_ = nullptr;
  std::function<bool(const journal::MarkRequest& request)> queue_own_;
  QLabel* status_ = nullptr;
  QLabel* cursor_ = nullptr;
  HistoryStatsPanel* stats_panel_ = nullptr;
  HistoryThresholdBox* threshold_box_ = nullptr;
  QTimer* poll_ = nullptr;
  NewestWork stats_;
  // The quantity the statistics are of: the panel the mouse was over last.
  std::string stats_unit_;
  // Last: it stops, and so finishes what it runs, before the rest goes.
  HistoryWorker worker_;
};

}  // namespace ql
