#include "app/shell/main_frame.h"

#include <QAction>
#include <QCloseEvent>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QSysInfo>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <utility>

#include "app/commands/command_table.h"
#include "app/commands/toolbar_icons.h"
#include "app/devices/raw_capture.h"
#include "app/dialogs/dialogs.h"
#include "app/dialogs/report_page.h"
#include "app/measuring/measuring_window.h"
#include "app/measuring/window_alarms.h"
#include "app/shell/help.h"
#include "app/shell/journal_notice.h"
#include "app/shell/program_publisher.h"
#include "base/latin1.h"
#include "limits/alarm_latch.h"
#include "qtsupport/settings_store.h"
#include "run/ids.h"

namespace ql {
namespace {

constexpr int kIdleRefreshMs = 1000;
// How long closing the program waits for a journal another program holds.
constexpr std::chrono::seconds kJournalEndWait{3};
// How long closing the program gives the broker to take what is unsent;
// the rest stays in the journal for the next program that records.
constexpr std::chrono::milliseconds kPublishEndWait{1000};
constexpr const char* kIdlePrompt = "For Help, press F1";

// A pane's text that changes a few times a second would lay the status bar
// out again each time and be measured anew, which shapes the text, lays out
// the bar and repaints it with the frame behind it. The pane's size follows
// the shape of its text only, every digit counted at the widest digit's
// width: a new second or count keeps the size, and a widget of a fixed size
// takes a new text without a layout.
QString DigitShape(const QString& text) {
  QString shape = text;
  for (QChar& c : shape) {
    if (c.isDigit()) c = QLatin1Char('0');
  }
  return shape;
}

void FitPane(QLabel& pane, QString& shape) {
  QString now = DigitShape(pane.text());
  if (now == shape) return;
  shape = std::move(now);
  const QFontMetrics metrics = pane.fontMetrics();
  QChar widest = QLatin1Char('0');
  for (char digit = '1'; digit <= '9'; ++digit) {
    if (metrics.horizontalAdvance(QLatin1Char(digit)) > metrics.horizontalAdvance(widest)) {
      widest = QLatin1Char(digit);
    }
  }
  QString widestText = shape;
  widestText.replace(QLatin1Char('0'), widest);
  pane.setMinimumSize(0, 0);
  pane.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  const QSize hint = pane.sizeHint();
  const int frame = hint.width() - metrics.horizontalAdvance(pane.text());
  pane.setFixedSize(metrics.horizontalAdvance(widestText) + frame, hint.height());
}

}  // namespace

CMainFrame::CMainFrame(Dialogs& dialogs, std::string settingsPath)
    : dialogs_(dialogs), settingsPath_(std::move(settingsPath)) {
  setObjectName(QStringLiteral("mainFrame"));
  setWindowIcon(AppIcon());
  BuildCentre();
  BuildActions();
  BuildMenus();
  BuildToolBar();
  BuildStatusBar();
  ShowMenus();
  connect(mdi_, &QMdiArea::subWindowActivated, this, [this] {
    ShowMenus();
    RefreshCommandStates();
  });

  // 640 x 480, centred on the desktop.
  resize(640, 480);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    setGeometry(
        QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->availableGeometry()));
  }
  SettingsStore store(settingsPath_);
  // Read once for every window; the first tells what it left out.
  const limits::ReadLimits limits = limits::ReadLimitSettings(store);
  limits_ = limits.settings;
  for (const Status& problem : limits.problems) limitsProblems_.push_back(problem.reason());
  // Opened, old runs removed and unfinished ones found on the writer's own
  // thread; what it finds comes back through ShowJournalNews().
  if (const journal::JournalSettings settings = journal::ReadJournalSettings(store);
      settings.enabled) {
    if (const StatusOr<std::string> path = journal::DefaultJournalPath(); path.ok()) {
      journal_ = std::make_unique<journal::JournalWriter>(
          journal::JournalWriter::Options{*path, settings, true, true, true});
      journal_->Start();
      marks_ = std::make_unique<journal::MarkQueue>(*path);
      publisher_ = std::make_unique<ProgramPublisher>(*journal_, *path);
    } else {
      SetPaneText(pane::kMessage, QFile::decodeName(QByteArray::fromStdString(path.status().reason())));
    }
  }
  // Between commands and ticks, states can change through other windows.
  connect(&idleTimer_, &QTimer::timeout, this, &CMainFrame::RefreshCommandStates);
  idleTimer_.start(kIdleRefreshMs);
#ifndef QT_NO_SESSIONMANAGER
  // A logout or shutdown does not wait for an answer.
  connect(qApp, &QGuiApplication::commitDataRequest, this, &CMainFrame::QuitWithoutAsking);
#endif
  setWindowTitle(QStringLiteral("Quintaline"));
  RefreshCommandStates();
}

CMainFrame::~CMainFrame() {
  // The measuring windows go first, while the frame they write their panes
  // to is still whole; what they signal on the way must not reach it.
  disconnect(mdi_, nullptr, this, nullptr);
  for (MeasuringWindow* window : MeasuringWindows()) {
    disconnect(window, nullptr, this, nullptr);
    delete window;
  }
  // The publisher stores its cursor through the journal's writer, so it
  // ends first.
  if (publisher_) {
    const std::int64_t unsent = publisher_->Finish(kPublishEndWait);
    if (unsent > 0) {
      qWarning("publish: %lld samples not yet taken by the broker stay in the journal for the "
               "next program that records",
               static_cast<long long>(unsent));
    }
    publisher_.reset();
  }
  // Their runs' last items are still on their way: a journal another
  // program holds gets a few seconds, then they wait in spill files.
  if (journal_) {
    if (journal_->HeldBack() && !journal_->Failing()) {
      const QString waiting =
          QStringLiteral("The journal is held by another program; waiting up to %1 s for it")
              .arg(kJournalEndWait.count());
      SetPaneText(pane::kMessage, waiting);
      statusBar()->repaint();
      qWarning("%s", qPrintable(waiting));
    }
    const journal::WriterOutcome outcome = journal_->Finish(kJournalEndWait);
    for (const std::string& report : journal_->TakeNews().reports) qWarning("%s", report.c_str());
    if (outcome.spilled > 0)
      qWarning("journal: %lld samples wait in spill files for the next recording program",
               static_cast<long long>(outcome.spilled));
  }
}

MeasuringWindow* CMainFrame::NewMeasuringWindow() {
  auto* window = new MeasuringWindow(*this, dialogs_, settingsPath_);
  if (!window->Create()) {
    delete window;
    return nullptr;
  }
  mdi_->addSubWindow(window);
  connect(window, &MeasuringWindow::ticked, this, [this, window] { OnWindowTicked(window); });
  connect(window, &MeasuringWindow::runStarted, crashNotice_, &QWidget::hide);
  connect(window, &MeasuringWindow::alarmsChanged, this,
          [this] { ShowAlarmState(ActiveMeasuringWindow()); });
  connect(window, &QObject::destroyed, this, &CMainFrame::ShowMenus, Qt::QueuedConnection);
  window->OnInitialUpdate();
  ShowLatchedRun();
  // A further window opens beside the others, every one of them in sight.
  if (const QList<MeasuringWindow*> windows = MeasuringWindows(); windows.size() > 1) {
    for (MeasuringWindow* each : windows) each->showNormal();
    mdi_->tileSubWindows();
    mdi_->setActiveSubWindow(window);
  }
  ShowMenus();
  RefreshCommandStates();
  return window;
}

QList<MeasuringWindow*> CMainFrame::MeasuringWindows() const {
  QList<MeasuringWindow*> windows;
  for (QMdiSubWindow* sub : mdi_->subWindowList()) {
    if (auto* window = qobject_cast<MeasuringWindow*>(sub)) windows << window;
  }
  return windows;
}

MeasuringWindow* CMainFrame::ActiveMeasuringWindow() const {
  if (auto* window = qobject_cast<MeasuringWindow*>(mdi_->currentSubWindow())) return window;
  const QList<MeasuringWindow*> windows = MeasuringWindows();
  return windows.isEmpty() ? nullptr : windows.back();
}

QList<QAction*> CMainFrame::Actions(int id) const {
  QList<QAction*> actions;
  for (const Command& c : commands_) {
    if (c.row->id == id) actions << c.action;
  }
  return actions;
}

QAction* CMainFrame::Action(int id) const {
  for (const Command& c : commands_) {
    if (c.row->id == id) return c.action;
  }
  return nullptr;
}

QList<QMenu*> CMainFrame::Menus() const { return windowMenusShown_ ? windowMenus_ : frameMenus_; }

void CMainFrame::ShowMenus() {
  const bool window = !MeasuringWindows().isEmpty();
  if (window == windowMenusShown_ && !menuBar()->actions().isEmpty()) return;
  windowMenusShown_ = window;
  menuBar()->clear();
  for (QMenu* menu : Menus()) menuBar()->addMenu(menu);
}

void CMainFrame::OnCommand(int id) {
  if (const CommandRow* row = FindCommand(id)) row->run(*this, id);
  RefreshCommandStates();
}

CMainFrame::StatesRead CMainFrame::StatesReadNow() const {
  MeasuringWindow* window = ActiveMeasuringWindow();
  return {window, window ? window->StateVersion() : 0, ToolBarShown(), StatusBarShown(),
          Capturing()};
}

void CMainFrame::RefreshCommandStates() {
  statesRead_ = StatesReadNow();
  // Compared with the action itself: a checkable action toggles itself when
  // triggered, whatever its rule says next.
  for (const Command& c : commands_) {
    const CommandState state = c.row->state(*this, c.row->id);
    if (state.enabled != c.action->isEnabled()) c.action->setEnabled(state.enabled);
    if (state.checked != c.action->isChecked()) c.action->setChecked(state.checked);
  }
  ShowMeterState(ActiveMeasuringWindow());
  ShowRunPane(ActiveMeasuringWindow());
  ShowAlarmState(ActiveMeasuringWindow());
  ShowJournalState();
}

CommandWindow* CMainFrame::FrontWindow() { return ActiveMeasuringWindow(); }

CommandWindow* CMainFrame::NewWindow() { return NewMeasuringWindow(); }

void CMainFrame::Exit() { close(); }

bool CMainFrame::MayQuit() {
  if (quitting_) return true;
  const QList<MeasuringWindow*> windows = MeasuringWindows();
  const bool running =
      std::any_of(windows.begin(), windows.end(), [](const auto* w) { return w->Running(); });
  return !running || dialogs_.Confirm(this, QStringLiteral("Stop the run and quit?"),
                                      QStringLiteral("The run stops as Run > Stop stops it."));
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  if (!MayQuit()) {
    event->ignore();
    return;
  }
  for (MeasuringWindow* window : MeasuringWindows()) window->StopRun();
  QMainWindow::closeEvent(event);
}

void CMainFrame::QuitWithoutAsking() {
  quitting_ = true;
  close();
}

bool CMainFrame::WindowMayClose(QWidget& window) {
  const QList<MeasuringWindow*> windows = MeasuringWindows();
  const bool last = std::all_of(windows.begin(), windows.end(),
                                [&](const QWidget* w) { return w == &window; });
  return !last || MayQuit();
}

void CMainFrame::WindowClosed(QWidget& window) {
  const QList<MeasuringWindow*> windows = MeasuringWindows();
  const bool last = std::all_of(windows.begin(), windows.end(),
                                [&](const QWidget* w) { return w == &window; });
  if (last) QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void CMainFrame::About() { dialogs_.About(this); }

void CMainFrame::PrintSetup() { dialogs_.PageSetup(this, Printer()); }

void CMainFrame::ToggleToolBar() { toolBar_->setVisible(toolBar_->isHidden()); }

bool CMainFrame::ToolBarShown() const { return !toolBar_->isHidden(); }

void CMainFrame::ToggleStatusBar() { statusBar()->setVisible(statusBar()->isHidden()); }

bool CMainFrame::StatusBarShown() const { return !statusBar()->isHidden(); }

void CMainFrame::ShowMeterState(MeasuringWindow* window) {
  const MeterState state = window ? window->View().MeterStateNow() : MeterState::kHeard;
  const QString text = QString::fromLatin1(MeterStateText(state));
  if (meterIndicator_->text() != text) meterIndicator_->setText(text);
  meterIndicator_->setVisible(!text.isEmpty());
}

void CMainFrame::ShowRunPane(MeasuringWindow* window) {
  const QString text = window ? window->RunText() : QString();
  if (runPane_->text() != text) {
    runPane_->setText(text);
    FitPane(*runPane_, runPaneShape_);
  }
  runPane_->setVisible(!text.isEmpty());
}

void CMainFrame::ShowAlarmState(MeasuringWindow* window) {
  const AlarmsShown now{window, window ? window->Alarms().Version() : -1};
  if (now == alarmsShown_) return;
  alarmsShown_ = now;
  const QString text = window ? window->Alarms().StatusText() : QString();
  if (alarmPane_->text() != text) {
    alarmPane_->setText(text);
    // Whole in its tip when a narrow frame cuts the pane.
    alarmPane_->setToolTip(text);
  }
  // Red while one holds now, quieter once all came back.
  const bool up = window && window->Alarms().AnyUp();
  QPalette palette = alarmPane_->palette();
  palette.setColor(QPalette::WindowText, up ? QColor(Qt::red) : QColor(Qt::darkYellow));
  alarmPane_->setPalette(palette);
  alarmPane_->setVisible(!text.isEmpty());
  acknowledge_->setVisible(window && window->Alarms().AnyLatched());
}

std::vector<std::string> CMainFrame::TakeLimitsProblems() { return std::exchange(limitsProblems_, {}); }

void CMainFrame::ShowJournalState() {
  ShowJournalNews();
  ShowPublisherNews();
  const bool failing = journal_ && journal_->Failing();
  if (failing == journalIndicator_->isHidden()) journalIndicator_->setVisible(failing);
}

void CMainFrame::ShowJournalNews() {
  if (marks_) {
    for (const journal::MarkResult& result : marks_->TakeResults()) {
      const QString reason = QFile::decodeName(QByteArray::fromStdString(result.status.reason()));
      if (result.late_event) {
        // Only a failure is news: the alarm's latch is gone from sight already.
        if (!result.status.ok()) {
          SetPaneText(pane::kMessage,
                      QStringLiteral("The acknowledgement of run %1's alarm was not stored: %2")
                          .arg(result.run_id)
                          .arg(reason));
        }
        continue;
      }
      SetPaneText(
          pane::kMessage,
          result.status.ok()
              ? QStringLiteral("Mark added to run %1.").arg(result.run_id)
              : QStringLiteral("Mark not added to run %1: %2").arg(result.run_id).arg(reason));
    }
  }
  if (!journal_) return;
  const journal::WriterNews news = journal_->TakeNews();
  for (const std::string& report : news.reports) {
    const QString problem = QFile::decodeName(QByteArray::fromStdString(report));
    SetPaneText(pane::kMessage, problem);
    journalIndicator_->setToolTip(problem);
  }
  if (!news.unfinished.empty()) {
    crashNoticeText_->setText(UnfinishedRunsNotice(news.unfinished));
    crashNotice_->show();
  }
  if (news.summaries) SetPaneText(pane::kMessage, SummaryNewsText(*news.summaries));
  if (news.last_alarms && news.last_alarms->run_id != 0) {
    std::vector<limits::RecordedEvent> recorded;
    for (const journal::StoredEvent& event : news.last_alarms->events) {
      std::string detail;
      AppendUtf8AsLatin1(detail, event.detail);
      recorded.push_back({event.kind, {event.utc_us, event.offset_s}, std::move(detail)});
    }
    if (std::vector<limits::AlarmState> states = limits::UnacknowledgedAlarms(recorded);
        !states.empty()) {
      latchedRun_ = LatchedRun{news.last_alarms->run_id, std::move(states)};
      ShowLatchedRun();
    }
  }
}

void CMainFrame::ShowLatchedRun() {
  MeasuringWindow* window = ActiveMeasuringWindow();
  if (!latchedRun_ || !window) return;
  window->RestoreAlarms(latchedRun_->run, latchedRun_->states);
  latchedRun_.reset();
}

bool CMainFrame::StoreLateEvent(std::int64_t run, const RunEvent& event) {
  return marks_ && marks_->Add({run, event.time, event.detail, event.kind});
}

JournalSink* CMainFrame::RunPublisher() { return publisher_.get(); }

publish::PublishPlace CMainFrame::PublishPlaceOf(const std::string& portName) {
  return {QSysInfo::machineHostName().toStdString(), portName};
}

void CMainFrame::NewRunStarting(const std::string& portName) {
  SettingsStore store(settingsPath_);
  const publish::PublishSettings settings = publish::ReadPublishSettings(store);
  if (!publisher_) {
    if (!settings.url.empty() && !publishingWithoutJournalTold_) {
      publishingWithoutJournalTold_ = true;
      SetPaneText(pane::kMessage,
                  QStringLiteral("Not publishing: the run journal is off (section [Journal]), and "
                                 "what it records is what is published."));
    }
    return;
  }
  // The runs going on keep the publisher they started with.
  for (const MeasuringWindow* window : MeasuringWindows()) {
    if (window->Running()) return;
  }
  if (const std::optional<std::string> failure =
          publisher_->Renew(settings, PublishPlaceOf(portName))) {
    SetPaneText(pane::kMessage, QStringLiteral("Not publishing: ") + QString::fromStdString(*failure));
  }
}

void CMainFrame::ShowPublisherNews() {
  if (!publisher_) return;
  for (const std::string& news : publisher_->TakeNews()) {
    QString text = QString::fromStdString(news);
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    SetPaneText(pane::kMessage, text);
  }
}

QString CMainFrame::CrashNoticeText() const {
  return crashNotice_->isHidden() ? QString() : crashNoticeText_->text();
}

void CMainFrame::OnWindowTicked(MeasuringWindow* window) {
  // A capture ends with its run, before the states are shown.
  if (RawCapture* capture = CaptureOf(*window)) {
    const bool capturing = capture->Active();
    const std::string path = capture->Path();
    if (const std::optional<Status> failure = capture->AfterTick(window->Running())) {
      CaptureFailed(*window, *failure);
    } else if (capturing && !capture->Active()) {
      CaptureEnded(path);
    }
  }
  if (window != ActiveMeasuringWindow()) return;
  // Walking every command's rule 20 times a second costs more than all
  // else the tick shows; the rules read nothing the tick left unchanged.
  if (StatesReadNow() != statesRead_) {
    RefreshCommandStates();
    return;
  }
  ShowRunPane(window);
  ShowAlarmState(window);
  ShowJournalState();
}

void CMainFrame::SetPaneText(int paneId, const QString& text) {
  // The message pane falls back to its idle prompt when a message ends.
  const QString shown = paneId == 0 && text.isEmpty() ? QString::fromLatin1(kIdlePrompt) : text;
  if (QLabel* pane = Pane(paneId); pane && pane->text() != shown) pane->setText(shown);
}

QString CMainFrame::PaneText(int paneId) const {
  const QLabel* pane = Pane(paneId);
  return pane ? pane->text() : QString();
}

void CMainFrame::SetPaneToolTip(int paneId, const QString& tip) {
  if (QLabel* pane = Pane(paneId)) pane->setToolTip(tip);
}

QLabel* CMainFrame::Pane(int paneId) const {
  const auto it = panes_.find(paneId);
  return it == panes_.end() ? nullptr : it->second;
}

QPrinter& CMainFrame::Printer() {
  if (!printer_) {
    printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    FitReportPage(*printer_);
  }
  return *printer_;
}

void CMainFrame::OpenHelp(const QString& topic) {
  const QString path = HelpFilePath();
  if (path.isEmpty()) {
    dialogs_.Message(this, QStringLiteral("Help is not available"),
                     QStringLiteral("%1 was not found next to the program.")
                         .arg(QString::fromLatin1(kHelpFileName)));
    return;
  }
  if (!dialogs_.OpenHelp(HelpUrl(path, topic))) {
    dialogs_.Message(this, QStringLiteral("Help is not available"),
                     QStringLiteral("No viewer could open %1.").arg(path));
  }
}

}  // namespace ql
