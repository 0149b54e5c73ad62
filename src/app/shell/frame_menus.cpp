// The main frame's actions, menus and toolbar, made from the command table;
// its status bar; and its centre: the crash notice above the measuring
// windows.

#include <QAction>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QPushButton>
#include <QMenuBar>
#include <QPalette>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <map>
#include <utility>

#include "app/commands/command_table.h"
#include "app/commands/toolbar_icons.h"
#include "app/measuring/measuring_window.h"
#include "app/shell/main_frame.h"
#include "run/ids.h"

namespace ql {
namespace {

struct PaneLayout {
  int id;
  const char* sizingText;
};

// Left to right after the message pane.
constexpr std::array<PaneLayout, 4> kPanes{{{pane::kFileName, "FILENAME.EXT"},
                                            {pane::kDbRef, "1000 Ohm"},
                                            {pane::kSampling, "250 mSEC"},
                                            {pane::kPort, "COM 1"}}};

}  // namespace

// Stacks the crash notice above the measuring windows' area in one column with no margins or
// spacing; the notice starts hidden, so the area fills the whole centre until ShowJournalNews
// shows the notice with text.
void CMainFrame::BuildCentre() {
  auto* centre = new QWidget(this);
  auto* layout = new QVBoxLayout(centre);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  // Words wrapped to the frame's width, so that it reads whole at any size.
  crashNotice_ = new QFrame(centre);
  crashNotice_->setObjectName(QStringLiteral("crashNotice"));
  crashNotice_->setFrameStyle(QFrame::Box | QFrame::Plain);
  // Light yellow with black text; setAutoFillBackground is what makes the frame paint its Window
  // colour, since a QFrame otherwise leaves its background unpainted.
  QPalette yellow = crashNotice_->palette();
  yellow.setColor(QPalette::Window, QColor(255, 255, 192));
  yellow.setColor(QPalette::WindowText, Qt::black);
  crashNotice_->setPalette(yellow);
  crashNotice_->setAutoFillBackground(true);
  auto* row = new QHBoxLayout(crashNotice_);
  crashNoticeText_ = new QLabel(crashNotice_);
  // Plain text, so the run numbers and dates in the notice are never read as markup.
  crashNoticeText_->setTextFormat(Qt::PlainText);
  crashNoticeText_->setWordWrap(true);
  // Stretch 1 gives the text all spare width, while the button keeps its own size and stays at the
  // top when the text wraps to several lines.
  row->addWidget(crashNoticeText_, 1);
  auto* dismiss = new QPushButton(QStringLiteral("&Dismiss"), crashNotice_);
  dismiss->setObjectName(QStringLiteral("crashNoticeDismiss"));
  // Dismiss only hides the frame, so a later notice can show it again with new text;
  // NewMeasuringWindow also hides it when a run starts.
  connect(dismiss, &QPushButton::clicked, crashNotice_, &QWidget::hide);
  row->addWidget(dismiss, 0, Qt::AlignTop);
  crashNotice_->hide();
  layout->addWidget(crashNotice_);

  mdi_ = new QMdiArea(centre);
  mdi_->setBackground(QColor(128, 128, 128));
  // Stretch 1 gives the measuring area all the height the notice leaves.
  layout->addWidget(mdi_, 1);
  setCentralWidget(centre);
}

// Makes one action per command-table row, in table order; commands_ keeps each row paired with its
// action, and the menus, the toolbar and RefreshCommandStates all work from that list, so this
// must run before BuildMenus and BuildToolBar.
void CMainFrame::BuildActions() {
  for (const CommandRow& row : CommandTable()) {
    auto* action = new QAction(row.text, this);
    action->setIconVisibleInMenu(false);
    // A row whose keys string is empty gets no shortcut.
    if (*row.keys) action->setShortcut(QKeySequence(QString::fromLatin1(row.keys)));
    action->setStatusTip(QString::fromLatin1(row.tip));
    action->setCheckable(row.checkable);
    const int id = row.id;
    // The id is captured by value, so each action reports its own row's id to OnCommand.
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    addAction(action);  // accelerators work whichever menus are shown
    commands_.push_back({&row, action});
  }
}

// Builds the menus for every row whose bars include `bar`. Top menus are ordered by the first row
// that names them, and a submenu is created under its menu the first time a row names it. For
// example, rows placed in File, File > Recent, then File again give one File menu, with Recent
// added at the second row.
QList<QMenu*> CMainFrame::BuildMenuBar(unsigned bar) {
  QList<QMenu*> menus;
  std::map<std::pair<QString, QString>, QMenu*> made;  // by menu and submenu title
  for (const Command& c : commands_) {
    const MenuPlace& place = c.row->place;
    if ((place.bars & bar) == 0) continue;
    const QString title = QString::fromLatin1(place.menu);
    // The reference into the map inserts a null entry on first sight, so each title gets its menu
    // exactly once. Only top menus go into the returned list; submenus hang under them.
    QMenu*& top = made[{title, {}}];
    if (!top) menus << (top = new QMenu(title, this));
    QMenu* into = top;
    if (*place.submenu) {
      const QString subtitle = QString::fromLatin1(place.submenu);
      QMenu*& sub = made[{title, subtitle}];
      if (!sub) sub = top->addMenu(subtitle);
      into = sub;
    }
    // The separator goes into whichever menu the action joins, submenu or top.
    if (place.separatorBefore) into->addSeparator();
    into->addAction(c.action);
  }
  return menus;
}

// Both sets are built once and reuse the same actions; ShowMenus swaps them on the menu bar,
// showing the window set while any measuring window is open.
void CMainFrame::BuildMenus() {
  frameMenus_ = BuildMenuBar(kFrameMenuBar);
  windowMenus_ = BuildMenuBar(kWindowMenuBar);
}

// The toolbar holds the same actions as the menus, so one enable or check shows in both; rows with
// no button are skipped.
void CMainFrame::BuildToolBar() {
  toolBar_ = new QToolBar(QStringLiteral("Toolbar"), this);
  toolBar_->setObjectName(QStringLiteral("toolBar"));
  toolBar_->setMovable(false);
  toolBar_->setFloatable(false);
  toolBar_->setIconSize(QSize(kToolbarImageWidth, kToolbarImageHeight));
  // Right-clicking the toolbar offers no menu, so the bar is shown or hidden only through
  // ToggleToolBar.
  toolBar_->setContextMenuPolicy(Qt::PreventContextMenu);
  for (const Command& c : commands_) {
    const std::optional<ToolButton>& button = c.row->button;
    if (!button) continue;
    if (button->separatorBefore) toolBar_->addSeparator();
    // The icon is set only here; setIconVisibleInMenu(false) in BuildActions keeps it out of the
    // menus.
    c.action->setIcon(ToolbarIcon(button->image));
    c.action->setToolTip(QString::fromLatin1(button->tip));
    toolBar_->addAction(c.action);
  }
  addToolBar(Qt::TopToolBarArea, toolBar_);
}

// A red indicator left of the panes, hidden while there is nothing to tell.
QLabel* CMainFrame::MakeIndicator(const char* name) {
  // Permanent widgets sit in the order they are added, so indicators made before the fixed panes
  // stay to their left.
  auto* indicator = new QLabel(statusBar());
  indicator->setObjectName(QString::fromLatin1(name));
  indicator->setTextFormat(Qt::PlainText);
  QPalette red = indicator->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  indicator->setPalette(red);
  QFont bold = indicator->font();
  bold.setBold(true);
  indicator->setFont(bold);
  indicator->hide();
  statusBar()->addPermanentWidget(indicator);
  return indicator;
}

// The order of the add calls fixes the layout. The message, alarm and Acknowledge widgets are
// ordinary widgets, on the left. The run pane, the two indicators and the four fixed panes are
// permanent widgets, on the right in that order.
void CMainFrame::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  auto* message = new QLabel(bar);
  message->setObjectName(QStringLiteral("pane0"));
  // It takes the room the other panes leave, down to none on a narrow frame.
  message->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  bar->addWidget(message, 1);
  panes_[0] = message;
  // An empty text makes SetPaneText show the idle prompt.
  SetPaneText(0, {});
  runPane_ = new QLabel(bar);
  runPane_->setObjectName(QStringLiteral("runPane"));
  runPane_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  runPane_->setTextFormat(Qt::PlainText);
  // Opaque: its new texts repaint the pane alone, not the bar behind it.
  runPane_->setAutoFillBackground(true);
  // Stays hidden until ShowRunPane has text for it.
  runPane_->hide();
  bar->addPermanentWidget(runPane_);
  alarmPane_ = new QLabel(bar);
  alarmPane_->setObjectName(QStringLiteral("alarmPane"));
  alarmPane_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  alarmPane_->setTextFormat(Qt::PlainText);
  alarmPane_->hide();
  // Left, after the message: on a narrow frame the alarm takes the
  // message's room, not the panes'.
  bar->addWidget(alarmPane_);
  // A flat button, no taller than the panes: the bar keeps its height.
  acknowledge_ = new QToolButton(bar);
  acknowledge_->setText(QStringLiteral("Acknowledge"));
  acknowledge_->setAutoRaise(true);
  acknowledge_->setMaximumHeight(runPane_->sizeHint().height());
  acknowledge_->setObjectName(QStringLiteral("acknowledgeAlarms"));
  acknowledge_->setToolTip(QStringLiteral("End the alarms' latch (Esc in the measuring window)"));
  // Clicking leaves keyboard focus where it was, such as in the measuring window, where Esc also
  // acknowledges.
  acknowledge_->setFocusPolicy(Qt::NoFocus);
  acknowledge_->hide();
  // Acts on whichever measuring window is active at the click, and does nothing when there is
  // none.
  connect(acknowledge_, &QToolButton::clicked, this, [this] {
    if (MeasuringWindow* window = ActiveMeasuringWindow()) window->AcknowledgeAlarms();
  });
  bar->addWidget(acknowledge_);
  meterIndicator_ = MakeIndicator("meterIndicator");
  journalIndicator_ = MakeIndicator("journalIndicator");
  // Its text never changes; ShowJournalState only shows or hides it, and ShowJournalNews sets its
  // tooltip.
  journalIndicator_->setText(QStringLiteral("Journal error"));
  for (const PaneLayout& p : kPanes) {
    auto* pane = new QLabel(bar);
    pane->setObjectName(QStringLiteral("pane%1").arg(p.id));
    pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pane->setTextFormat(Qt::PlainText);
    const QFontMetrics metrics(pane->font());
    // The width is measured once from the sizing text, plus 8 pixels. For example, if "COM 1"
    // measures 40 pixels, the port pane is 48 pixels wide whatever it later shows.
    pane->setFixedWidth(metrics.horizontalAdvance(QString::fromLatin1(p.sizingText)) + 8);
    bar->addPermanentWidget(pane);
    panes_[p.id] = pane;
  }
}

}  // namespace ql
