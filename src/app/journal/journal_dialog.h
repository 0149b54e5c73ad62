#pragma once
// Tools > Journal...: the runs the journal keeps, newest first, each with
// its start, duration, samples, parts (function, unit and range) and state;
// and for the chosen run or part "Load into list", "Export CSV..." and
// "Delete". A run's row stands for its last part when loading and for all
// its parts when exporting; "History..." opens the chosen run's history
// window. The dialog is not modal: the measuring window
// goes on meanwhile, and says through Target whether and where a part may
// be loaded. Every read and change of the journal runs on the dialog's own
// worker; the results come back to the GUI thread, which never waits.

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>

#include "app/dialogs/dialogs.h"
#include "base/work_queue.h"
#include "journal/journal_reader.h"
#include "run/reading_list.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace ql {

class JournalDialog : public QDialog {
  Q_OBJECT
 public:
  struct Target {
    std::function<bool()> canLoad;          // the list may be replaced now
    // Shows the lines of run `run` in the list.
    std::function<void(ReadingList, std::int64_t run)> load;
    // Opens the history window of run `run`.
    std::function<void(std::int64_t run)> history;
  };

  // `dialogs` must outlive the dialog.
  JournalDialog(Dialogs& dialogs, std::string path, Target target, QWidget* parent);

  // Reads the journal again, off the GUI thread; the chosen run stays
  // chosen while it is there.
  void Refresh();
  // Returns true iff work asked of the worker has not come back yet.
  bool Busy() const { return pending_ > 0; }
  // Enables the buttons for what is chosen and what the window allows.
  void UpdateButtons();

  QTreeWidget* Runs() const { return runs_; }
  QPushButton* LoadButton() const { return load_; }
  QPushButton* ExportButton() const { return export_; }
  QPushButton* DeleteButton() const { return delete_; }
  QPushButton* HistoryButton() const { return history_; }
  // The line under the list that says what went wrong reading the journal,
  // or how many runs it holds.
  QLabel* Summary() const { return summary_; }

 signals:
  // All work asked of the worker has come back and is shown.
  void settled();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  struct Choice {
    std::int64_t run = 0;
    int partSeq = 0;        // 0: the whole run
    std::int64_t part = 0;  // the part loaded: the chosen one, or the run's last
    std::int64_t samples = 0;
    bool live = false;  // recorded by a running program
  };
  Choice Chosen() const;
  // What the CSV dialog says it exports.
  QString ExportSubject(const Choice& chosen) const;
  // Runs `work` on the worker, then `done` with its result on the GUI
  // thread (unless the dialog is gone by then).
  template <class Result>
  void OffThread(std::function<Result()> work, std::function<void(Result&)> done);
  void ShowRuns(const StatusOr<std::vector<journal::RunSummary>>& runs);
  void LoadChosen();
  void ExportChosen();
  void DeleteChosen();
  void Fill(QTreeWidgetItem* runItem, std::int64_t runId);

  Dialogs& dialogs_;
  const std::string path_;
  Target target_;
  QTreeWidget* runs_ = nullptr;
  QLabel* summary_ = nullptr;
  QPushButton* load_ = nullptr;
  QPushButton* export_ = nullptr;
  QPushButton* delete_ = nullptr;
  QPushButton* history_ = nullptr;
  CsvExportChoice csvChoice_;
  std::string csvPath_;
  int pending_ = 0;
  // Last: it stops, and so finishes what it runs, before the rest goes.
  WorkQueue<std::function<void()>> worker_;
};

}  // namespace ql
