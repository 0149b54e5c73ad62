#pragma once
// Tools > History...: a run of the journal drawn whole, value against
// wall-clock time, zoomed and panned with the wheel, a drag or the keys
// (+, -, arrows, Home for the whole run). While the run records, "Follow"
// keeps its newest sample in view until the user pans away. A panel per
// base unit the run was in; each autoscaled, or held at the range shown or
// typed. The span shown exports as a PNG, SVG or PDF picture with its
// statistics, or its samples as CSV. The journal is read read-only on a
// worker, a few times the plot's width in points whatever the span; the
// plot draws what came back.

#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/dialogs/dialogs.h"
#include "base/work_queue.h"
#include "journal/history_reader.h"
#include "journal/journal_reader.h"
#include "qtsupport/history_export.h"
#include "qtsupport/history_source.h"

class QCheckBox;
class QLabel;
class QTimer;

namespace ql {

class HistoryPlot;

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

  Dialogs& dialogs_;
  const std::string path_;
  HistoryRun run_;
  journal::TimeSpan visible_;
  bool drawn_ = false;
  bool whole_ = true;    // the next read shows the whole run
  bool fetching_ = false;
  bool stale_ = false;   // the span changed while a read ran
  int moves_ = 0;        // the user's steps so far
  QString problem_;      // why nothing is drawn
  HistoryPlot* plot_ = nullptr;
  QCheckBox* follow_ = nullptr;
  QCheckBox* autoscale_ = nullptr;
  // The ranges held while autoscale is off, by base unit.
  std::map<std::string, HistoryValueRange> held_;
  std::string exportPath_;  // the last picture's, for the next dialog
  std::string csvPath_;
  CsvExportChoice csvChoice_;
  QLabel* status_ = nullptr;
  QTimer* poll_ = nullptr;
  // Touched on the worker only.
  std::unique_ptr<journal::JournalReader> reader_;
  journal::MarksVersion marks_seen_;
  // Last: it stops, and so finishes what it runs, before the rest goes.
  WorkQueue<std::function<void()>> worker_;
};

}  // namespace ql
