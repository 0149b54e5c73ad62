/*
 * Shows one run of the journal as a plot, with its statistics and a threshold beside it, and keeps
 * the plot's span, scale and marks in step with the user and with a run still recording. Every
 * journal read goes onto worker_ and comes back through a queued call. Fetch reads the run and the
 * panels for visible_ into a Fetched that Take applies, and ReadStats asks for the span's figures
 * through NewestWork. Only one fetch is under way at a time: a Fetch asked meanwhile sets stale_
 * and runs after Take. moves_ counts the user's steps so that a late read does not undo them.
 */
#include "app/history/history_window.h"

#include <QCheckBox>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "app/dialogs/csv_save.h"
#include "app/dialogs/dialogs.h"
#include "app/history/history_plot.h"
#include "app/history/history_stats_panel.h"
#include "app/history/history_text.h"
#include "app/history/history_threshold_box.h"
#include "app/history/static_text_label.h"
#include "graph/history_axis.h"
#include "journal/csv_export.h"
#include "journal/marks.h"
#include "qtsupport/whole_file.h"

namespace ql {

namespace {

// How often a recording run is looked at again.
constexpr int kPollMs = 1000;
// The narrowest span shown, and how far out one may zoom past the whole run.
constexpr std::int64_t kNarrowestMs = 10;
// ZoomAbout caps the width at this many times the run's length, the length taken as at least
// kNarrowestMs. A run 2000 ms long can be zoomed out to 20000 ms.
constexpr std::int64_t kWidestRuns = 10;
// Why a view of a run recorded by an older program is slow, and the cure.
const char* const kNoSummaries =
    "This run has no summaries yet, so its samples were read one by one. \"quintaline-cli journal "
    "index\" builds them; the desktop program builds them itself for the runs it records.";

// The statistics' and the threshold's column beside the plot.
constexpr int kSideWidth = 280;
// An arrow key pans by this part of the span shown.
constexpr std::int64_t kArrowPanParts = 4;

// "2026-12-10 14:02:37.250", local time of the run.
QString LocalTime(const HistoryRun& run, std::int64_t ms) { return HistoryLocalTime(run.start_us, run.offset_s, ms); }

// One export choice: the menu text, the save dialog's filter and the file extension for a
// HistoryFormat.
struct PictureFormat {
  HistoryFormat format;
  const char* menu;
  const char* filter;
  const char* extension;
};

constexpr PictureFormat kPictureFormats[] = {
    {HistoryFormat::kPng, "&PNG picture...", "PNG Pictures (*.png)\n*.png\n\n", "png"},
    {HistoryFormat::kSvg, "&SVG picture...", "SVG Pictures (*.svg)\n*.svg\n\n", "svg"},
    {HistoryFormat::kPdf, "P&DF page...", "PDF Files (*.pdf)\n*.pdf\n\n", "pdf"},
};

// The found entry is dereferenced without a check, so each HistoryFormat passed in must have a row
// in kPictureFormats.
const PictureFormat& FormatOf(HistoryFormat format) {
  return *std::find_if(std::begin(kPictureFormats), std::end(kPictureFormats),
                       [format](const PictureFormat& f) { return f.format == format; });
}

// What the mouse and the keys do, as the window's help tells it.
const char* const kMouseHelp =
    "Drag: pan. Ctrl+drag: zoom to the band. Wheel, + and -: zoom. Arrows: pan. Home: the whole "
    "run.\nShift+drag: statistics of a span; Esc or a click: of the span shown again.";

}  // namespace

// What a fetch on the worker hands back to Take: the run, either as read or as already known; the
// span it settled on; and the panels, if they were read again.
struct HistoryWindow::Fetched {
  Status status;
  HistoryRun run;
  bool read_run = false;
  int moves = 0;  // the user's steps when the read was asked
  journal::TimeSpan span;
  std::vector<HistoryPanel> panels;
  bool panels_read = false;  // else what is drawn stands
};

// stats_ gets a push onto worker_, which is built after it; the lambda only runs when ReadStats
// asks, after construction.
HistoryWindow::HistoryWindow(Dialogs& dialogs, std::string journal_path, std::int64_t run_id,
                             QWidget* parent)
    : QWidget(parent, Qt::Window),
      dialogs_(dialogs),
      path_(std::move(journal_path)),
      stats_(this, [this](std::function<void()> job) { return worker_.Push(std::move(job)); }),
      worker_(path_) {
  run_.id = run_id;
  setObjectName(QStringLiteral("historyWindow"));
  setWindowTitle(QStringLiteral("History"));
  setAttribute(Qt::WA_DeleteOnClose);

  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  follow_ = new QCheckBox(QStringLiteral("&Follow"), this);
  follow_->setObjectName(QStringLiteral("historyFollow"));
  follow_->setToolTip(QStringLiteral("Keep the newest sample in view while the run records"));
  // Follow and Mark stay disabled until Take learns that the run is live.
  follow_->setEnabled(false);
  top->addWidget(follow_);
  autoscale_ = new QCheckBox(QStringLiteral("&Autoscale"), this);
  autoscale_->setObjectName(QStringLiteral("historyAutoscale"));
  autoscale_->setToolTip(QStringLiteral("Fit each value axis to the values shown; off keeps the range"));
  autoscale_->setChecked(true);
  top->addWidget(autoscale_);
  auto* range = new QPushButton(QStringLiteral("&Range..."), this);
  range->setObjectName(QStringLiteral("historyRange"));
  range->setToolTip(QStringLiteral("Type the value range of each panel"));
  top->addWidget(range);
  auto* fit = new QPushButton(QStringLiteral("Zoom to &fit"), this);
  fit->setObjectName(QStringLiteral("historyFit"));
  fit->setToolTip(QStringLiteral("The whole run, autoscaled"));
  top->addWidget(fit);
  auto* exports = new QToolButton(this);
  exports->setObjectName(QStringLiteral("historyExport"));
  exports->setText(QStringLiteral("&Export"));
  exports->setToolTip(QStringLiteral("Save the span shown as a picture with its statistics, or its samples as CSV"));
  exports->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(exports);
  for (const PictureFormat& format : kPictureFormats) {
    menu->addAction(QString::fromLatin1(format.menu), this, [this, f = format.format] { ExportPicture(f); });
  }
  menu->addAction(QStringLiteral("&CSV of the samples..."), this, [this] { ExportCsv(); });
  exports->setMenu(menu);
  top->addWidget(exports);
  mark_ = new QPushButton(QStringLiteral("&Mark"), this);
  mark_->setObjectName(QStringLiteral("historyMark"));
  mark_->setToolTip(QStringLiteral("Mark this moment of the run with a note; the right button on a "
                                   "mark's tick edits or deletes it"));
  mark_->setEnabled(false);
  top->addWidget(mark_);
  top->addStretch(1);
  layout->addLayout(top);
  // The hooks are given in the order of HistoryPlot::Hooks' members: zoom, pan, zoom_to, select,
  // cursor, mark_menu, resized.
  plot_ = new HistoryPlot({[this](double factor, double at_ms) { ZoomAbout(factor, at_ms); },
                           [this](std::int64_t ms) { PanBy(ms); },
                           [this](journal::TimeSpan span) { ZoomTo(span); },
                           [this](std::optional<journal::TimeSpan> span) { Choose(span); },
                           [this](const std::optional<HistoryCursor>& cursor) { ShowCursor(cursor); },
                           [this](std::int64_t id, QPoint global) { OfferMark(id, global); },
                           [this] {
                             // A read under way finishes, then the span is read again.
                             if (drawn_ || fetching_) Fetch(false);
                           }},
                          this);
  auto* middle = new QHBoxLayout;
  middle->addWidget(plot_, 1);
  // Of a fixed width: new figures must not move the plot under the mouse.
  auto* side_panel = new QWidget(this);
  side_panel->setFixedWidth(kSideWidth);
  auto* side = new QVBoxLayout(side_panel);
  side->setContentsMargins(0, 0, 0, 0);
  stats_panel_ = new HistoryStatsPanel(this);
  side->addWidget(stats_panel_);
  threshold_box_ = new HistoryThresholdBox(path_, this);
  side->addWidget(threshold_box_);
  side->addStretch(1);
  middle->addWidget(side_panel);
  layout->addLayout(middle, 1);
  auto* bottom = new QHBoxLayout;
  status_ = new StaticTextLabel(this);
  status_->setObjectName(QStringLiteral("historyStatus"));
  status_->setToolTip(QString::fromLatin1(kMouseHelp));
  bottom->addWidget(status_, 1);
  cursor_ = new QLabel(this);
  cursor_->setObjectName(QStringLiteral("historyCursor"));
  cursor_->setTextFormat(Qt::PlainText);
  cursor_->setToolTip(QString::fromLatin1(kMouseHelp));
  bottom->addWidget(cursor_);
  layout->addLayout(bottom);
  resize(1100, 520);
  // Focus given to the window goes to the plot. Keys the plot does not take pass up to this
  // window's keyPressEvent.
  setFocusProxy(plot_);

  // Only Take starts and stops this timer, according to whether the run is live.
  poll_ = new QTimer(this);
  poll_->setInterval(kPollMs);
  connect(poll_, &QTimer::timeout, this, [this] { Fetch(true); });
  connect(mark_, &QPushButton::clicked, this, &HistoryWindow::MarkNow);
  connect(follow_, &QCheckBox::toggled, this, [this](bool on) {
    if (on) Fetch(true);
  });
  connect(autoscale_, &QCheckBox::toggled, this, [this](bool on) {
    // Turning autoscale on drops the held ranges and reads again so the axes fit. Turning it off
    // holds the ranges now drawn.
    if (on) {
      held_.clear();
      Fetch(false);
    } else {
      HoldRanges();
    }
  });
  connect(range, &QPushButton::clicked, this, &HistoryWindow::AskRange);
  connect(fit, &QPushButton::clicked, this, &HistoryWindow::ZoomToFit);
  // The first fetch reads the run as well: until then only its id is known.
  Fetch(true);
}

// Stopping the worker ends its jobs, all of which capture this, before the window's members are
// destroyed.
HistoryWindow::~HistoryWindow() { worker_.Stop(); }

bool HistoryWindow::Following() const { return follow_->isChecked(); }

void HistoryWindow::Fetch(bool read_run) {
  // A fetch is under way. Another one is noted to run when it is taken, reading the run too if
  // either call asked for that.
  if (fetching_) {
    stale_ = true;
    reread_run_ = reread_run_ || read_run;
    return;
  }
  fetching_ = true;
  // Everything the job needs is copied now, because the job runs on the worker while the GUI
  // thread goes on changing these members.
  const std::int64_t run_id = run_.id;
  const HistoryRun known = run_;
  const journal::TimeSpan span = visible_;
  const bool whole = whole_;
  const bool follow = Following();
  const int columns = plot_->Columns();
  const int moves = moves_;
  const bool drawn = drawn_;
  const bool queued = worker_.Push([this, run_id, known, span, whole, follow, columns, moves, read_run,
                                    drawn] {
    auto fetched = std::make_shared<Fetched>();
    fetched->read_run = read_run;
    fetched->moves = moves;
    fetched->run = known;
    fetched->span = span;
    const auto read = [&]() -> Status {
      StatusOr<journal::JournalReader*> opened = worker_.Reader();
      if (!opened.ok()) return opened.status();
      journal::JournalReader& reader = **opened;
      bool grew = true;
      // With something already drawn, the known run is refreshed in place and reports whether it
      // changed; otherwise the run is read whole. Without read_run, the known run stands and grew
      // stays true.
      if (read_run && drawn) {
        StatusOr<bool> changed = RefreshHistoryRun(reader, fetched->run);
        if (!changed.ok()) return changed.status();
        grew = *changed;
      } else if (read_run) {
        StatusOr<HistoryRun> run = ReadHistoryRun(reader, run_id);
        if (!run.ok()) return run.status();
        fetched->run = std::move(*run);
      }
      const HistoryRun& run = fetched->run;
      // One past the newest sample's ms.
      const std::int64_t edge = run.last_ms + 1;
      journal::TimeSpan& shown = fetched->span;
      if (whole) {
        // The whole run runs from 0 to edge, but is never narrower than kNarrowestMs: a last
        // sample at 3 ms gives 0 to 10.
        shown = {0, std::max<std::int64_t>(edge, kNarrowestMs)};
      } else if (follow && run.live && shown.to_ms < edge) {
        // A view from the run's start grows with it; any other moves on.
        const std::int64_t width = shown.to_ms - shown.from_ms;
        // For example, with a view from 5000 to 8000 and the last sample at 9999, edge is 10000,
        // so the width of 3000 gives 7000 to 10000. A view from 0 gives 0 to 10000.
        shown = shown.from_ms <= 0 ? journal::TimeSpan{shown.from_ms, edge}
                                   : journal::TimeSpan{edge - width, edge};
      }
      // A poll that found the run as it was, with the view where it was,
      // keeps what is drawn.
      if (!grew && shown.from_ms == span.from_ms && shown.to_ms == span.to_ms) return Status();
      // Take redraws only when this is set.
      fetched->panels_read = true;
      // A run just started may have no sample yet: no panel.
      StatusOr<std::vector<HistoryPanel>> panels = ReadHistoryPanels(reader, run, shown, columns, false);
      if (!panels.ok()) return panels.status();
      fetched->panels = std::move(*panels);
      return Status();
    };
    fetched->status = read();
    // The Fetched is shared so the queued call on the window's thread can still take it after this
    // job's locals are gone.
    QMetaObject::invokeMethod(this, [this, fetched] { Take(*fetched); }, Qt::QueuedConnection);
  });
  // If the worker refused the job, no Take will come. fetching_ is cleared here, or every later
  // Fetch would only set stale_.
  if (!queued) fetching_ = false;
}

void HistoryWindow::Take(Fetched& fetched) {
  fetching_ = false;
  // A failed read leaves the run and the view as they were. The problem fills the status line
  // until a fetch succeeds.
  if (!fetched.status.ok()) {
    problem_ = QStringLiteral("The journal cannot be read: %1")
                   .arg(QString::fromStdString(fetched.status.reason()));
    UpdateStatus();
    return;
  }
  problem_.clear();
  if (fetched.read_run) {
    // start_us is zero only before the first run has been read, so first marks the one time a live
    // run ticks Follow by itself.
    const bool first = run_.start_us == 0;
    run_ = fetched.run;
    setWindowTitle(QStringLiteral("History - run %1").arg(run_.id));
    stats_panel_->SetRun(run_.start_us, run_.offset_s);
    follow_->setEnabled(run_.live);
    mark_->setEnabled(run_.live);
    if (first && run_.live) follow_->setChecked(true);
    // A run that is no longer live unticks Follow and stops the poll; a live run keeps the poll
    // going.
    if (!run_.live) {
      follow_->setChecked(false);
      poll_->stop();
    } else if (!poll_->isActive()) {
      poll_->start();
    }
  }
  // A step of the user's since the read was asked keeps the view where it put it.
  if (fetched.moves == moves_) {
    visible_ = fetched.span;
    whole_ = false;
  }
  plot_->SetVisible(visible_);
  if (fetched.panels_read) {
    // If any panel was read sample by sample, the no-summaries note is added to the status line.
    envelope_scanned_ = std::any_of(fetched.panels.begin(), fetched.panels.end(),
                                    [](const HistoryPanel& panel) { return panel.envelope.scanned; });
    // Held ranges are laid on before the picture is built, so with autoscale off the new panels
    // keep their scale.
    ApplyRanges(fetched.panels);
    plot_->SetPicture(HistoryPictureOf(run_, visible_, std::move(fetched.panels)));
    ReadStats();
  }
  drawn_ = true;
  UpdateStatus();
  // A Fetch asked while this one was under way runs now, once, reading the run if any of those
  // calls asked for it.
  if (stale_) {
    stale_ = false;
    Fetch(std::exchange(reread_run_, false));
  }
}

// Each user step bumps moves_ and draws the new span at once over the old panels. It then asks for
// statistics and panels, and a Take of an earlier read keeps this span.
void HistoryWindow::MoveTo(journal::TimeSpan span) {
  ++moves_;
  whole_ = false;
  visible_ = span;
  plot_->SetVisible(visible_);
  UpdateStatus();
  ReadStats();
  Fetch(false);
}

void HistoryWindow::ZoomTo(journal::TimeSpan span) {
  // A span of the user's choosing stays put.
  follow_->setChecked(false);
  // The span is made at least kNarrowestMs wide: a band from 100 to 103 becomes 100 to 110.
  MoveTo({span.from_ms, std::max(span.to_ms, span.from_ms + kNarrowestMs)});
}

void HistoryWindow::Choose(std::optional<journal::TimeSpan> span) {
  chosen_ = span;
  plot_->SetSelection(chosen_);
  ReadStats();
}

void HistoryWindow::ReadStats() {
  // With the run not read yet there are no base units, so there is nothing to ask about.
  if (run_.base_units.empty()) return;
  // The span chosen with Shift+drag if there is one, else the span shown.
  const journal::TimeSpan span = chosen_.value_or(visible_);
  const bool chosen = chosen_.has_value();
  const std::int64_t run_id = run_.id;
  // The quantity of the panel the mouse was over last; at first the run's first.
  const bool known = std::find(run_.base_units.begin(), run_.base_units.end(), stats_unit_) != run_.base_units.end();
  const std::string unit = known ? stats_unit_ : run_.base_units.front();
  // The threshold box gets the same span and unit, and reads again only when they changed.
  threshold_box_->SetSpan(run_id, unit, span);
  stats_.Ask([this, span, chosen, run_id, unit](const std::atomic<bool>& cancel) -> NewestWork::Done {
    // A newer ask has already cancelled this one, so nothing is read and no result is returned.
    if (cancel) return nullptr;
    StatusOr<journal::JournalReader*> reader = worker_.Reader();
    auto stats = std::make_shared<StatusOr<journal::SpanStats>>(
        reader.ok() ? journal::HistoryReader((*reader)->Database()).RunStats(run_id, unit, span)
                    : StatusOr<journal::SpanStats>(reader.status()));
    return [this, stats, span, chosen] {
      // Like envelope_scanned_, stats_scanned_ adds the no-summaries note to the status line.
      stats_scanned_ = stats->ok() && (*stats)->scanned;
      stats_panel_->Show(*stats, span, chosen);
      UpdateStatus();
    };
  });
}

void HistoryWindow::SetMarkQueue(std::function<bool(const journal::MarkRequest& request)> queue_own) {
  queue_own_ = std::move(queue_own);
}

void HistoryWindow::MarkNow() {
  // Only a live run takes new marks.
  if (!run_.live) return;
  // The moment the user chose Mark at, not the end of typing.
  const WallTime at = SystemWallClock().Now();
  const std::optional<QString> text = AskMarkText(dialogs_, this);
  if (!text) return;
  journal::MarkRequest request{run_.id, at, text->toStdString()};
  // The poll of the recording run draws it once written.
  if (queue_own_ && queue_own_(request)) return;
  // When no queue is set, or the queue declines, the mark is written to the journal on the worker.
  ChangeMarks(
      [request](journal::Db& db) { return journal::AddMark(db, request.run_id, request.at, request.text).status(); },
      QStringLiteral("Mark not added"));
}

void HistoryWindow::OfferMark(std::int64_t id, QPoint global) {
  // The menu deletes itself when closed. Each action carries the mark's id.
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("historyMarkMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->addAction(QStringLiteral("&Edit mark..."), this, [this, id] { EditMark(id); });
  menu->addAction(QStringLiteral("&Delete mark"), this, [this, id] { DeleteMark(id); });
  menu->popup(global);
}

void HistoryWindow::EditMark(std::int64_t id) {
  const std::optional<QString> text =
      dialogs_.AskText(this, QStringLiteral("Edit mark"), QStringLiteral("The mark's new text:"));
  if (!text) return;
  ChangeMarks([id, text = text->toStdString()](journal::Db& db) { return journal::EditMark(db, id, text); },
              QStringLiteral("Mark not changed"));
}

void HistoryWindow::DeleteMark(std::int64_t id) {
  if (!dialogs_.Confirm(this, QStringLiteral("Delete the mark?"),
                        QStringLiteral("Its note goes from the journal for good.")))
    return;
  ChangeMarks([id](journal::Db& db) { return journal::DeleteMark(db, id); },
              QStringLiteral("Mark not deleted"));
}

// Opens the journal for marking on the worker and runs change there. Back on the window's thread,
// it reports a failure and fetches the run again so the marks drawn follow. mark_changes_ counts
// the changes under way; a job the worker refuses is taken off at once.
void HistoryWindow::ChangeMarks(std::function<Status(journal::Db& db)> change, QString failure) {
  ++mark_changes_;
  const bool queued = worker_.Push([this, change = std::move(change), failure = std::move(failure)] {
    journal::Db db;
    Status status = journal::OpenJournalToMark(db, path_);
    if (status.ok()) status = change(db);
    QMetaObject::invokeMethod(
        this,
        [this, status, failure] {
          --mark_changes_;
          if (!status.ok()) dialogs_.Message(this, failure, QString::fromStdString(status.reason()));
          Fetch(true);
        },
        Qt::QueuedConnection);
  });
  if (!queued) --mark_changes_;
}

void HistoryWindow::ShowCursor(const std::optional<HistoryCursor>& cursor) {
  // The cursor text is cleared when the mouse leaves and before the first draw, because a time
  // needs the run.
  if (!cursor || !drawn_) {
    cursor_->clear();
    return;
  }
  // The panel index is used as an index into run_.base_units. Moving over another quantity's panel
  // makes it the statistics' unit, and the statistics are read again only when there is more than
  // one unit.
  if (cursor->panel && *cursor->panel < run_.base_units.size() &&
      run_.base_units[*cursor->panel] != stats_unit_) {
    stats_unit_ = run_.base_units[*cursor->panel];
    if (run_.base_units.size() > 1) ReadStats();
  }
  // The cursor's ms is rounded to a whole ms for the local time.
  const QString time = LocalTime(run_, std::llround(cursor->ms));
  cursor_->setText(cursor->value.isEmpty() ? time : QStringLiteral("%1  %2").arg(time, cursor->value));
}

void HistoryWindow::ZoomAbout(double factor, double at_ms) {
  // The widest span is kWidestRuns times the run's length, the length taken as at least
  // kNarrowestMs.
  const std::int64_t widest = std::max<std::int64_t>(run_.last_ms + 1, kNarrowestMs) * kWidestRuns;
  // For example, a width of 1000 with factor 0.5 gives 500, then held between kNarrowestMs and
  // widest.
  const std::int64_t width = std::clamp<std::int64_t>(
      std::llround(static_cast<double>(visible_.to_ms - visible_.from_ms) * factor), kNarrowestMs, widest);
  // kept is the scale actually applied after clamping, and it keeps at_ms at the same place on
  // screen. With a span of 0 to 1000, at 400 and kept 0.5, from is 400 - 400 * 0.5 = 200, giving
  // 200 to 700.
  const double kept = static_cast<double>(width) / static_cast<double>(visible_.to_ms - visible_.from_ms);
  const std::int64_t from = std::llround(at_ms - (at_ms - static_cast<double>(visible_.from_ms)) * kept);
  MoveTo({from, from + width});
}

void HistoryWindow::PanBy(std::int64_t ms) {
  // Panning away from the newest sample ends following it.
  follow_->setChecked(false);
  MoveTo({visible_.from_ms + ms, visible_.to_ms + ms});
}

void HistoryWindow::ShowWholeRun() {
  // The whole span depends on the run's newest sample, so it is worked out on the worker. Fetch
  // carries whole_ there, and Take clears it.
  ++moves_;
  whole_ = true;
  Fetch(false);
}

void HistoryWindow::ZoomToFit() {
  // If autoscale was off, ticking it fires the toggled handler, which clears the held ranges and
  // fetches. The whole-run fetch below then finds that fetch under way and runs after it.
  autoscale_->setChecked(true);
  ShowWholeRun();
}

QStringList HistoryWindow::PanelUnits() const {
  QStringList units;
  // The units are Latin-1, one for each panel drawn, in the panels' order.
  for (const HistoryPanel& panel : plot_->Picture().panels) units << QString::fromLatin1(panel.base_unit.c_str());
  return units;
}

std::vector<HistoryValueRange> HistoryWindow::PanelRanges() const {
  std::vector<HistoryValueRange> ranges;
  for (const HistoryPanel& panel : plot_->Picture().panels) ranges.push_back(panel.range);
  return ranges;
}

// With autoscale off, each panel whose base unit has a held range takes that range; the other
// panels keep the range they were read with.
void HistoryWindow::ApplyRanges(std::vector<HistoryPanel>& panels) const {
  if (autoscale_->isChecked()) return;
  for (HistoryPanel& panel : panels) {
    if (const auto held = held_.find(panel.base_unit); held != held_.end()) panel.range = held->second;
  }
}

void HistoryWindow::HoldRanges() {
  // emplace keeps a range already held for a unit, so holding again does not overwrite ranges
  // typed earlier.
  for (const HistoryPanel& panel : plot_->Picture().panels) held_.emplace(panel.base_unit, panel.range);
}

void HistoryWindow::AskRange() {
  // Asks for each panel in turn. Cancelling any dialog drops every range typed so far.
  std::map<std::string, HistoryValueRange> typed;
  for (const HistoryPanel& panel : plot_->Picture().panels) {
    const QString unit = QString::fromLatin1(panel.base_unit.c_str());
    const QString label = QStringLiteral("From and to in %1, with an SI prefix or none (e.g. 250m 1.5):").arg(unit);
    // Asks again until two values are typed, the lower one first.
    for (;;) {
      const std::optional<QString> text = dialogs_.AskText(this, QStringLiteral("Value range"), label);
      if (!text) return;
      const QStringList ends = text->simplified().split(QLatin1Char(' '));
      // "250 m 1.5" splits into three; only two words are two values.
      std::optional<double> low, high;
      if (ends.size() == 2) {
        low = ParseSiValue(ends[0].toLatin1().toStdString());
        high = ParseSiValue(ends[1].toLatin1().toStdString());
      }
      // Equal or reversed ends are refused, as well as words that do not parse.
      if (low && high && *low < *high) {
        typed[panel.base_unit] = {*low, *high};
        break;
      }
      dialogs_.Message(this, QStringLiteral("\"%1\" is not a value range.").arg(*text),
                       QStringLiteral("Type two values, the lower first, such as 250m 1.5 or -2 2."));
    }
  }
  if (typed.empty()) return;
  // The blocker keeps the toggled handler from holding ranges and re-reading. The ranges are held
  // here instead, with the typed ones over them, and laid on the picture already drawn without a
  // new read.
  const QSignalBlocker quiet(autoscale_);
  autoscale_->setChecked(false);
  HoldRanges();
  for (const auto& [unit, range] : typed) held_[unit] = range;
  HistoryPicture picture = plot_->Picture();
  ApplyRanges(picture.panels);
  plot_->SetPicture(std::move(picture));
}

void HistoryWindow::ExportPicture(HistoryFormat format) {
  // Nothing is exported before the first draw or without a run.
  if (!drawn_ || run_.id == 0) return;
  const PictureFormat& chosen = FormatOf(format);
  FileDialogOptions options;
  options.title = "Export Picture";
  options.filter = chosen.filter;
  options.defaultExtension = chosen.extension;
  options.initialPath = DatedFilePath(exportPath_, "history", chosen.extension);
  options.overwritePrompt = true;
  const std::optional<QString> file = dialogs_.SaveFile(this, options);
  if (!file) return;
  // The chosen file becomes the starting point of the next save dialog.
  exportPath_ = QFile::encodeName(*file).toStdString();
  // The picture the plot shows, at its size, with the span's statistics.
  const QSize size = plot_->size();
  const HistoryRun run = run_;
  const journal::TimeSpan span = visible_;
  // Columns come from the plot's size, because the panels are read again for a picture of that
  // size.
  const int columns = HistoryColumns(size);
  // Shared so the worker can fill it and the queued call can read it after the job has returned.
  auto panels = std::make_shared<StatusOr<std::vector<HistoryPanel>>>(Status::Ok());
  // The run and span are copies, so the picture is of the span shown when Export was chosen, even
  // if the view moves meanwhile.
  worker_.Push([this, run, span, columns, panels, format, size, file = *file] {
    StatusOr<journal::JournalReader*> reader = worker_.Reader();
    *panels = reader.ok() ? ReadHistoryPanels(**reader, run, span, columns, true)
                          : StatusOr<std::vector<HistoryPanel>>(reader.status());
    QMetaObject::invokeMethod(
        this,
        [this, run, span, panels, format, size, file] {
          if (!panels->ok()) {
            dialogs_.Message(this, QStringLiteral("The journal cannot be read."),
                             QString::fromStdString(panels->status().reason()));
            return;
          }
          // Held ranges apply here as they do in the plot.
          ApplyRanges(**panels);
          const HistoryPicture picture = HistoryPictureOf(run, span, std::move(**panels));
          if (const Status written = WriteWholeFile(file, RenderHistory(picture, format, size));
              !written.ok()) {
            dialogs_.Message(this, QStringLiteral("The picture was not saved."),
                             QString::fromStdString(written.reason()));
          }
        },
        Qt::QueuedConnection);
  });
}

void HistoryWindow::ExportCsv() {
  // Nothing is exported before the first draw or without a run.
  if (!drawn_ || run_.id == 0) return;
  const QString subject = QStringLiteral("Run %1 from %2 to %3")
                              .arg(run_.id)
                              .arg(LocalTime(run_, visible_.from_ms), LocalTime(run_, visible_.to_ms));
  const std::optional<CsvTarget> target = AskCsvTarget(dialogs_, this, subject, csvChoice_, csvPath_);
  if (!target) return;
  const std::int64_t run_id = run_.id;
  const journal::TimeSpan span = visible_;
  // The CSV text is built on the worker for the span shown when Export was chosen, and
  // WriteCsvFile writes it on the window's thread.
  worker_.Push([this, run_id, span, target = *target] {
    StatusOr<journal::JournalReader*> reader = worker_.Reader();
    auto csv = std::make_shared<StatusOr<std::string>>(
        reader.ok() ? journal::ExportRunCsv((*reader)->Database(), run_id, 0, target.choices, span)
                    : StatusOr<std::string>(reader.status()));
    QMetaObject::invokeMethod(
        this,
        [this, csv, path = target.path] {
          if (!csv->ok()) {
            dialogs_.Message(this, QString::fromLatin1(kCsvExportErrorText),
                             QString::fromStdString(csv->status().reason()));
            return;
          }
          WriteCsvFile(dialogs_, this, path, **csv);
        },
        Qt::QueuedConnection);
  });
}

void HistoryWindow::keyPressEvent(QKeyEvent* event) {
  // Both come from the span shown: 0 to 1000 gives a centre of 500 and an arrow step of 250. The
  // step is never below 1 ms.
  const double centre = static_cast<double>(visible_.from_ms + visible_.to_ms) / 2;
  const std::int64_t step = std::max<std::int64_t>(1, (visible_.to_ms - visible_.from_ms) / kArrowPanParts);
  switch (event->key()) {
    case Qt::Key_Plus:
    // Key_Equal zooms in as well: on common keyboards it is the '+' key without Shift.
    case Qt::Key_Equal:
      ZoomAbout(0.5, centre);
      break;
    case Qt::Key_Minus:
      ZoomAbout(2.0, centre);
      break;
    case Qt::Key_Left:
      PanBy(-step);
      break;
    case Qt::Key_Right:
      PanBy(step);
      break;
    case Qt::Key_Home:
      ShowWholeRun();
      break;
    case Qt::Key_Escape:
      Choose(std::nullopt);
      break;
    // Other keys go on to QWidget and are not accepted here.
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  event->accept();
}

void HistoryWindow::UpdateStatus() {
  // A problem reading the journal outranks everything else; before the first draw, only a reading
  // notice shows.
  if (!problem_.isEmpty()) {
    status_->setText(problem_);
    return;
  }
  if (!drawn_) {
    status_->setText(QStringLiteral("Reading the journal..."));
    return;
  }
  // Samples a pixel is written with three significant digits.
  QString text = QStringLiteral("%1 to %2 (%3), %4 samples a pixel")
                     .arg(LocalTime(run_, visible_.from_ms), LocalTime(run_, visible_.to_ms),
                          SpanText(visible_.to_ms - visible_.from_ms))
                     .arg(plot_->SamplesPerPixel(), 0, 'g', 3);
  // The no-summaries note is added when either the panels or the statistics were read sample by
  // sample.
  if (envelope_scanned_ || stats_scanned_) text += QLatin1Char('\n') + QString::fromLatin1(kNoSummaries);
  status_->setText(text);
}

}  // namespace ql
