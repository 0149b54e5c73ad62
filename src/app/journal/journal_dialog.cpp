/*
 * Lists the journal's runs and their parts in a tree and lets the user load, export or delete the
 * chosen one, doing every journal read and change on a private WorkQueue worker. Each action reads
 * the current row through Chosen, which reads the values ShowRuns stored in item data roles, and
 * hands a work/done pair to OffThread. The work runs on the worker with copied inputs only, and
 * done runs later on the GUI thread. pending_ counts work not yet back: while it is above zero,
 * Load, Export and Delete stay disabled and their slots return early, and settled is emitted when
 * it drops to zero. Refresh runs on each show and after each delete, so the tree follows the file.
 */
#include "app/journal/journal_dialog.h"

#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <memory>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "app/dialogs/csv_save.h"
#include "app/dialogs/dialog_frame.h"
#include "base/list_line.h"
#include "journal/csv_export.h"
#include "journal/journal_reader.h"
#include "journal/run_actions.h"
#include "journal/run_state.h"
#include "qtsupport/text_edge.h"

namespace ql {

namespace {

// Room made at once for the lines of a part: a week at 500 ms, and more
// grows as it must.
constexpr std::int64_t kMaxListLines = 2'000'000;

// Reads and deletes asked of the worker at most at once.
constexpr std::size_t kQueuedWork = 64;

// The message box of a journal that could not be read or changed.
constexpr char kJournalErrorText[] = "Journal Error!";

// Tree columns in header order; kColumns is their count, so it must stay last for setColumnCount.
enum Column {
  kRunColumn,
  kStartColumn,
  kDurationColumn,
  kSamplesColumn,
  kFunctionColumn,
  kUnitColumn,
  kRangeColumn,
  kStateColumn,
  kColumns
};

// Data roles stored on column 0 of each row and read back by Chosen; a row that sets none, such as
// a pending-only run, reads as run 0 and so enables no journal action.
enum Role {
  kRunRole = Qt::UserRole,
  kPartSeqRole,
  kPartRole,
  kSamplesRole,
  kLiveRole,
};

// The path is held as local 8-bit bytes; decodeName turns it back into displayable text.
QString PathText(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

// "2026-12-10 14:02:37", local time of the run.
QString StartText(const journal::RunSummary& run) {
  return QString::fromStdString(journal::LocalDateTimeText(run.start_us, run.start_offset_s));
}

}  // namespace

JournalDialog::JournalDialog(Dialogs& dialogs, std::string path, Target target, QWidget* parent)
    : QDialog(parent),
      dialogs_(dialogs),
      path_(std::move(path)),
      target_(std::move(target)),
      worker_(kQueuedWork, std::chrono::hours(1),
              [](std::vector<std::function<void()>>& batch, bool) {
                // The worker runs each work of a batch in turn on its own thread; the flag it
                // passes is not used.
                for (const auto& work : batch) work();
              }) {
  // Started here so work pushed by Refresh, which showEvent calls, has a thread to run on.
  worker_.Start();
  UseDialogFrame(*this);
  setObjectName(QStringLiteral("journalDialog"));
  setWindowTitle(QStringLiteral("Journal"));
  auto* layout = new QVBoxLayout(this);
  runs_ = new QTreeWidget(this);
  runs_->setObjectName(QStringLiteral("journalRuns"));
  runs_->setColumnCount(kColumns);
  runs_->setHeaderLabels({QStringLiteral("Run"), QStringLiteral("Start"),
                          QStringLiteral("Duration"), QStringLiteral("Samples"),
                          QStringLiteral("Function"), QStringLiteral("Unit"),
                          QStringLiteral("Range"), QStringLiteral("State")});
  runs_->setRootIsDecorated(true);
  runs_->setSelectionMode(QAbstractItemView::SingleSelection);
  runs_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  layout->addWidget(runs_, 1);
  summary_ = new QLabel(this);
  summary_->setObjectName(QStringLiteral("journalSummary"));
  summary_->setTextFormat(Qt::PlainText);
  layout->addWidget(summary_);

  auto* buttons = new QHBoxLayout;
  load_ = new QPushButton(QStringLiteral("&Load into list"), this);
  export_ = new QPushButton(QStringLiteral("&Export CSV..."), this);
  delete_ = new QPushButton(QStringLiteral("&Delete"), this);
  history_ = new QPushButton(QStringLiteral("&History..."), this);
  auto* close = new QPushButton(QStringLiteral("&Close"), this);
  // The four action buttons are kept from becoming the default button, so Enter does not start a
  // load or a delete; Close sits after the stretch on the right.
  for (QPushButton* button : {load_, export_, delete_, history_}) {
    button->setAutoDefault(false);
    buttons->addWidget(button);
  }
  buttons->addStretch(1);
  buttons->addWidget(close);
  layout->addLayout(buttons);
  resize(720, 400);

  // Each change of the current row re-enables the buttons for it; OffThread also calls
  // UpdateButtons as pending_ changes.
  connect(runs_, &QTreeWidget::currentItemChanged, this, &JournalDialog::UpdateButtons);
  connect(load_, &QPushButton::clicked, this, &JournalDialog::LoadChosen);
  connect(export_, &QPushButton::clicked, this, &JournalDialog::ExportChosen);
  connect(delete_, &QPushButton::clicked, this, &JournalDialog::DeleteChosen);
  // History is not gated on pending_: it reads nothing from the journal here and only hands the
  // run id to target_.history.
  connect(history_, &QPushButton::clicked, this, [this] {
    const Choice chosen = Chosen();
    if (chosen.run != 0 && target_.history) target_.history(chosen.run);
  });
  connect(close, &QPushButton::clicked, this, &QDialog::close);
}

void JournalDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Each show rereads the journal, so reopening the dialog shows runs recorded while it was
  // hidden.
  Refresh();
}

JournalDialog::Choice JournalDialog::Chosen() const {
  const QTreeWidgetItem* item = runs_->currentItem();
  // No current row gives a default Choice with run 0, which disables every action.
  if (!item) return {};
  return {item->data(0, kRunRole).toLongLong(), item->data(0, kPartSeqRole).toInt(),
          item->data(0, kPartRole).toLongLong(), item->data(0, kSamplesRole).toLongLong(),
          item->data(0, kLiveRole).toBool()};
}

// A part is named as its row shows it: its function and when it began.
QString JournalDialog::ExportSubject(const Choice& chosen) const {
  // partSeq 0 marks a run row, exported whole; otherwise a current item exists, because Chosen
  // returned a nonzero partSeq from it.
  if (chosen.partSeq == 0) return QStringLiteral("Run %1, all its parts").arg(chosen.run);
  const QTreeWidgetItem* row = runs_->currentItem();
  const QString readings =
      QStringLiteral("Run %1, the %2 readings").arg(chosen.run).arg(row->text(kFunctionColumn));
  const QString start = row->text(kStartColumn);
  // Start is empty for a part with no timed sample (first_ms below 0), and the subject then ends
  // after the readings.
  return start.isEmpty() ? readings : readings + QStringLiteral(" from ") + start;
}

template <class Result>
void JournalDialog::OffThread(std::function<Result()> work, std::function<void(Result&)> done) {
  // The work is counted and the buttons disabled before the push, so no second action can start
  // while this one is queued.
  ++pending_;
  UpdateButtons();
  const bool queued = worker_.Push([this, work = std::move(work), done = std::move(done)] {
    // The result is built on the worker and held by a shared_ptr, so the queued call carries it
    // without copying it.
    auto result = std::make_shared<Result>(work());
    // invokeMethod with this as context queues the call onto the dialog's thread; Qt drops the
    // call if the dialog is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, result, done] {
          // Decremented before done, so a done that starts new work, such as DeleteChosen's
          // Refresh, raises pending_ again and settled waits for that work too.
          --pending_;
          done(*result);
          UpdateButtons();
          if (pending_ == 0) emit settled();
        },
        Qt::QueuedConnection);
  });
  // Work the worker refuses never runs, so the count is given back at once and the buttons
  // re-enabled; done is then never called.
  if (!queued) {
    --pending_;
    UpdateButtons();
  }
}

void JournalDialog::Refresh() {
  // Copied so the worker lambda reads no member of the dialog.
  const std::string path = path_;
  OffThread<StatusOr<std::vector<journal::RunSummary>>>(
      [path]() -> StatusOr<std::vector<journal::RunSummary>> {
        std::error_code ec;
        // A journal file that does not exist yet gives an empty list, shown as "No run is kept
        // yet", not an error; an error from exists is taken the same way.
        if (!std::filesystem::exists(path, ec)) return std::vector<journal::RunSummary>();
        journal::JournalReader reader;
        if (const Status opened = reader.Open(path); !opened.ok()) return opened;
        return reader.Runs();
      },
      [this](StatusOr<std::vector<journal::RunSummary>>& runs) { ShowRuns(runs); });
}

void JournalDialog::ShowRuns(const StatusOr<std::vector<journal::RunSummary>>& read) {
  // Taken before clear so the same run or part can be made current again among the new rows.
  const Choice before = Chosen();
  runs_->clear();
  // A failed read leaves the tree empty, and only the summary says why.
  if (!read.ok()) {
    summary_->setText(QStringLiteral("The journal cannot be read: %1")
                          .arg(QString::fromStdString(read.status().reason())));
    return;
  }
  const std::vector<journal::RunSummary>& runs = *read;
  if (runs.empty()) {
    summary_->setText(QStringLiteral("No run is kept yet in %1").arg(PathText(path_)));
    return;
  }
  for (const journal::RunSummary& run : runs) {
    auto* item = new QTreeWidgetItem(runs_);
    // Such a row gets no data roles, so choosing it enables nothing.
    if (run.id == 0) {
      // Only a spill file holds it yet: the next recording program merges it.
      item->setText(kRunColumn, QStringLiteral("-"));
      item->setText(kSamplesColumn, QString::number(run.pending));
      item->setText(kStateColumn, QStringLiteral("pending"));
      continue;
    }
    item->setText(kRunColumn, QString::number(run.id));
    item->setText(kStartColumn, StartText(run));
    item->setText(kDurationColumn,
                  QString::fromStdString(journal::DurationText(run.last_us - run.start_us)));
    item->setText(kSamplesColumn, QString::number(run.samples));
    // A negative pending means there is nothing to report; otherwise state X with 12 pending shows
    // "X, 12 pending".
    item->setText(kStateColumn,
                  run.pending < 0 ? QString::fromStdString(run.state)
                                  : QStringLiteral("%1, %2 pending")
                                        .arg(QString::fromStdString(run.state))
                                        .arg(run.pending));
    // A run still being recorded is marked live on all its rows, which keeps Delete disabled for
    // it.
    const bool live = journal::run_state::WasRecording(run.state);
    std::int64_t lastPart = 0;
    std::int64_t lastSamples = 0;
    for (const journal::PartSummary& part : run.part_list) {
      auto* child = new QTreeWidgetItem(item);
      child->setText(kRunColumn, QStringLiteral("part %1").arg(part.seq));
      if (part.first_ms >= 0) {
        // Part times are milliseconds from the run start: first_ms 1500 on a run starting at S is
        // shown as S + 1,500,000 µs, in the run's own offset.
        child->setText(kStartColumn, QString::fromStdString(journal::LocalDateTimeText(
                                         run.start_us + part.first_ms * 1000, run.start_offset_s)));
        child->setText(kDurationColumn, QString::fromStdString(journal::DurationText(
                                            (part.last_ms - part.first_ms) * 1000)));
      }
      child->setText(kSamplesColumn, QString::number(part.samples));
      child->setText(kFunctionColumn, FromLatin1(part.function));
      child->setText(kUnitColumn, FromLatin1(part.unit));
      child->setText(kRangeColumn, FromLatin1(part.range));
      child->setData(0, kRunRole, QVariant::fromValue<qlonglong>(run.id));
      child->setData(0, kPartSeqRole, part.seq);
      child->setData(0, kPartRole, QVariant::fromValue<qlonglong>(part.id));
      child->setData(0, kSamplesRole, QVariant::fromValue<qlonglong>(part.samples));
      child->setData(0, kLiveRole, live);
      lastPart = part.id;
      lastSamples = part.samples;
      // The chosen part is restored by run id and part sequence, since every tree item is new.
      if (run.id == before.run && part.seq == before.partSeq) runs_->setCurrentItem(child);
    }
    // A run of one part shows what it measured on its own row.
    if (run.part_list.size() == 1) {
      // With exactly one part, child(0) exists and its function, unit and range are copied up;
      // otherwise the row gives the part count, "0 parts" included.
      for (int column : {kFunctionColumn, kUnitColumn, kRangeColumn})
        item->setText(column, item->child(0)->text(column));
    } else {
      item->setText(kFunctionColumn, QStringLiteral("%1 parts").arg(run.part_list.size()));
    }
    item->setData(0, kRunRole, QVariant::fromValue<qlonglong>(run.id));
    item->setData(0, kPartSeqRole, 0);
    // A run row loads its last part: for parts 1, 2 and 3 it holds part 3's id and samples, while
    // kPartSeqRole 0 makes Export take the whole run.
    item->setData(0, kPartRole, QVariant::fromValue<qlonglong>(lastPart));
    item->setData(0, kSamplesRole, QVariant::fromValue<qlonglong>(lastSamples));
    item->setData(0, kLiveRole, live);
    if (run.id == before.run && before.partSeq == 0) runs_->setCurrentItem(item);
  }
  // Rows that arrive while the tree has the focus would have the first one
  // chosen by the tree itself: nothing chosen stays so.
  if (before.run == 0) runs_->setCurrentItem(nullptr);
  // The count takes in every run row, pending-only ones included: one run gives "1 run in" and the
  // path.
  summary_->setText(QStringLiteral("%1 %2 in %3")
                        .arg(runs.size())
                        .arg(runs.size() == 1 ? QStringLiteral("run") : QStringLiteral("runs"))
                        .arg(PathText(path_)));
}

void JournalDialog::UpdateButtons() {
  const Choice chosen = Chosen();
  const bool idle = pending_ == 0;
  // Load needs an idle worker, a chosen row whose part has samples and a window that allows its
  // list to be replaced; canLoad is asked each time because it changes while the dialog stays
  // open.
  load_->setEnabled(idle && chosen.run != 0 && chosen.samples > 0 && target_.canLoad &&
                    target_.canLoad());
  export_->setEnabled(idle && chosen.run != 0);
  delete_->setEnabled(idle && chosen.run != 0 && !chosen.live);
  // Unlike the others, History ignores pending_, as its handler does.
  history_->setEnabled(chosen.run != 0 && target_.history != nullptr);
}

void JournalDialog::LoadChosen() {
  const Choice chosen = Chosen();
  // The guards are checked again here because canLoad and pending_ may have changed since the
  // buttons were last updated.
  if (pending_ > 0 || chosen.part == 0 || !target_.canLoad || !target_.canLoad()) return;
  const std::string path = path_;
  OffThread<StatusOr<ReadingList>>(
      [path, chosen]() -> StatusOr<ReadingList> {
        journal::JournalReader reader;
        ReadingList lines;
        // The capacity is the part's sample count capped at kMaxListLines: 5,000,000 samples
        // reserve 2,000,000 lines, and the cap keeps the cast to int in range.
        lines.Reserve(static_cast<int>(std::min<std::int64_t>(chosen.samples, kMaxListLines)),
                      list_line::kLength);
        Status read = reader.Open(path);
        if (read.ok())
          read = reader.ForEachPartLine(chosen.part,
                                        [&lines](std::string_view line) { lines.Add(line); });
        // After a failed open or read the partly filled list is dropped and only the status comes
        // back.
        if (!read.ok()) return read;
        return lines;
      },
      [this, run = chosen.run](StatusOr<ReadingList>& lines) {
        // An error goes to a message box, and the list in the window is left as it was.
        if (!lines.ok()) {
          dialogs_.Message(this, QString::fromLatin1(kJournalErrorText),
                           QString::fromStdString(lines.status().reason()));
          return;
        }
        // The run may have started meanwhile.
        if (target_.canLoad && target_.canLoad()) target_.load(std::move(*lines), run);
      });
}

void JournalDialog::ExportChosen() {
  const Choice chosen = Chosen();
  // Checked again because the slot can run after the state has changed.
  if (pending_ > 0 || chosen.run == 0) return;
  const std::optional<CsvTarget> target =
      AskCsvTarget(dialogs_, this, ExportSubject(chosen), csvChoice_, csvPath_);
  if (!target) return;
  const std::string path = path_;
  // Copied out of target so the worker lambda holds its own value.
  const CsvChoices choices = target->choices;
  OffThread<StatusOr<std::string>>(
      [path, chosen, choices]() -> StatusOr<std::string> {
        journal::JournalReader reader;
        if (const Status opened = reader.Open(path); !opened.ok()) return opened;
        // partSeq 0 exports the whole run, another partSeq only that part.
        return journal::ExportRunCsv(reader.Database(), chosen.run, chosen.partSeq, choices);
      },
      [this, file = target->path](StatusOr<std::string>& csv) {
        if (!csv.ok()) {
          dialogs_.Message(this, QString::fromLatin1(kJournalErrorText),
                           QString::fromStdString(csv.status().reason()));
          return;
        }
        // The file is written on the GUI thread, after the CSV text was built on the worker.
        WriteCsvFile(dialogs_, this, file, *csv);
      });
}

void JournalDialog::DeleteChosen() {
  const Choice chosen = Chosen();
  // A live run is refused here as in UpdateButtons; the user confirms before any work is queued.
  if (pending_ > 0 || chosen.run == 0 || chosen.live) return;
  if (!dialogs_.Confirm(this, QStringLiteral("Delete run %1?").arg(chosen.run),
                        QStringLiteral("The run is removed from the journal with all its parts "
                                       "and samples; this cannot be undone.")))
    return;
  const std::string path = path_;
  OffThread<Status>([path, chosen] { return journal::DeleteRun(path, chosen.run); },
                    [this](Status& deleted) {
                      if (!deleted.ok()) {
                        dialogs_.Message(this, QString::fromLatin1(kJournalErrorText),
                                         QString::fromStdString(deleted.reason()));
                      }
                      // Refresh follows even a failed delete, so the tree shows what the file now
                      // holds.
                      Refresh();
                    });
}

}  // namespace ql
