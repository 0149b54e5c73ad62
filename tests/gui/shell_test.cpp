// The program as it starts: the main frame, its menus, toolbar and status
// bar, the measuring window inside it, the About box, help and File New.

#include <sys/stat.h>

#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QMdiArea>
#include <QMessageBox>
#include <QMenu>
#include <QComboBox>
#include <QPrinter>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include "app/commands/command_ids.h"
#include "app/commands/command_table.h"
#include "app/dialogs/about_box.h"
#include "app/dialogs/com_port_dlg.h"
#include "app/dialogs/page_setup_dlg.h"
#include "app/dialogs/report_page.h"
#include "app/shell/help.h"
#include "gui_fixture.h"
#include "run/ids.h"

namespace ql::test_support {
namespace {

using ShellTest = GuiTest;

// A menu as its items' texts; "-" is a separator, "> title" a submenu.
QStringList Items(const QMenu* menu) {
  // Items turns each action into one string so whole menus can be compared as lists.
  QStringList items;
  for (const QAction* action : menu->actions()) {
    if (action->isSeparator()) {
      items << QStringLiteral("-");
    } else if (action->menu()) {
      // A submenu becomes "> " plus its title; its items are not expanded here.
      items << QStringLiteral("> ") + action->menu()->title();
    } else {
      items << action->text();
    }
  }
  return items;
}

// Submenu returns the first submenu whose title matches exactly, ampersands included, or nullptr
// when none does.
const QMenu* Submenu(const QMenu* menu, const QString& title) {
  for (const QAction* action : menu->actions()) {
    if (action->menu() && action->menu()->title() == title) return action->menu();
  }
  return nullptr;
}

TEST_F(ShellTest, StartsAt640By480CentredWithOneMaximizedMeasuringWindow) {
  Start();
  EXPECT_EQ(frame->size(), QSize(640, 480));
  const QRect desktop = frame->screen()->availableGeometry();
  // One pixel of tolerance allows for rounding when the frame is centred on an odd-sized desktop.
  EXPECT_LE(std::abs(frame->geometry().center().x() - desktop.center().x()), 1);
  EXPECT_LE(std::abs(frame->geometry().center().y() - desktop.center().y()), 1);
  // Exactly one measuring window is open at start.
  ASSERT_EQ(frame->MeasuringWindows().size(), 1);
  EXPECT_TRUE(window->isMaximized());
  EXPECT_EQ(frame->windowTitle(), QStringLiteral("Quintaline - [COM2 (/dev/ttyUSB0)]"))
      << "the maximized window's title names its port";
}

TEST_F(ShellTest, StatusBarPanesFromTheRightArePortSamplingDbAndFileName) {
  Start();
  EXPECT_EQ(Pane(pane::kMessage), QStringLiteral("For Help, press F1"));
  EXPECT_EQ(Pane(pane::kFileName), QStringLiteral("NONAME"));
  EXPECT_EQ(Pane(pane::kDbRef), QStringLiteral(" 600 Ohm"));
  EXPECT_EQ(Pane(pane::kSampling), QStringLiteral("  1 SEC"));
  EXPECT_EQ(Pane(pane::kPort), QStringLiteral("COM 2"));

  // x gives each pane's left edge within the status bar, so the checks below fix their order from
  // right to left.
  const auto x = [this](int id) { return frame->Pane(id)->geometry().x(); };
  EXPECT_GT(x(pane::kPort), x(pane::kSampling));
  EXPECT_GT(x(pane::kSampling), x(pane::kDbRef));
  EXPECT_GT(x(pane::kDbRef), x(pane::kFileName));
  EXPECT_GT(x(pane::kFileName), x(pane::kMessage));

  // Each pane must be at least as wide, in its own font, as the widest text it may have to show.
  const std::pair<int, const char*> sizing[] = {{pane::kFileName, "FILENAME.EXT"},
                                                {pane::kDbRef, "1000 Ohm"},
                                                {pane::kSampling, "250 mSEC"},
                                                {pane::kPort, "COM 1"}};
  for (const auto& [id, text] : sizing) {
    const QLabel* pane = frame->Pane(id);
    EXPECT_GE(pane->contentsRect().width(),
              QFontMetrics(pane->font()).horizontalAdvance(QString::fromLatin1(text)))
        << text;
  }
}

TEST_F(ShellTest, StoredSettingsShowInPanesAndCheckMarks) {
  // Port index 3 is shown as "COM 4", because the pane counts from 1.
  Setting(QStringLiteral("COMM/Port"), 3);
  Setting(QStringLiteral("Db/Ref"), 110);
  Setting(QStringLiteral("Sampling Time/Current"), 100);
  // The display text is stored next to the code, and the pane shows that stored text as it is.
  Setting(QStringLiteral("Sampling Time/Use display"), QStringLiteral("  5 SEC"));
  Start();
  EXPECT_EQ(Pane(pane::kPort), QStringLiteral("COM 4"));
  EXPECT_EQ(Pane(pane::kDbRef), QStringLiteral(" 110 Ohm"));
  EXPECT_EQ(Pane(pane::kSampling), QStringLiteral("  5 SEC"));
  EXPECT_TRUE(frame->Action(cmd::kSampling5s)->isChecked());
  EXPECT_FALSE(frame->Action(cmd::kSampling1s)->isChecked());
  for (int id = cmd::kDbRefFirst; id <= cmd::kDbRefLast; ++id) {
    // The dB items run 2, 4, 8, 16, 50, 75, 93, 110 Ohm and so on, so kDbRefFirst + 7 is 110 Ohm,
    // and only that item may be checked.
    EXPECT_EQ(frame->Action(id)->isChecked(), id == cmd::kDbRefFirst + 7) << id;  // 110 Ohm
  }
  // All the stored values are usable, so the message pane holds no settings complaint.
  EXPECT_FALSE(Pane(pane::kMessage).startsWith(QStringLiteral("Settings"))) << "nothing unusable";
}

TEST_F(ShellTest, SetupCommandsMoveTheirCheckMarkAndAreStored) {
  Start();
  // Index 12 of the dB list is 600 Ohm, the default reference.
  EXPECT_TRUE(frame->Action(cmd::kDbRefFirst + 12)->isChecked());  // 600 Ohm
  Trigger(cmd::kSampling2s);
  // kDbRefLast is the last item, 1000 Ohm.
  Trigger(cmd::kDbRefLast);
  EXPECT_EQ(Pane(pane::kSampling), QStringLiteral("  2 SEC"));
  EXPECT_EQ(Pane(pane::kDbRef), QStringLiteral("1000 Ohm"));
  EXPECT_TRUE(frame->Action(cmd::kSampling2s)->isChecked());
  EXPECT_FALSE(frame->Action(cmd::kSampling1s)->isChecked());
  EXPECT_TRUE(frame->Action(cmd::kDbRefLast)->isChecked());
  EXPECT_FALSE(frame->Action(cmd::kDbRefFirst + 12)->isChecked());
  QSettings stored(settingsPath, QSettings::IniFormat);
  // 2 SEC is stored as its code, 40, while the dB reference is stored in Ohm.
  EXPECT_EQ(stored.value(QStringLiteral("Sampling Time/Current")).toInt(), 40);
  EXPECT_EQ(stored.value(QStringLiteral("Db/Ref")).toInt(), 1000);
}

// A settings path that is a FIFO or a link to a device node is neither
// opened (a FIFO would block the start for ever) nor replaced by a Setup
// command: the program starts on the defaults and the node stays what it was.
TEST_F(ShellTest, SettingsPathThatIsNoRegularFileNeitherBlocksTheStartNorIsReplaced) {
  const std::string fifo = dir.filePath(QStringLiteral("fifo.ini")).toStdString();
  // The FIFO is created with mode 0600; mkfifo returns 0 on success.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const QString toNull = dir.filePath(QStringLiteral("null.ini"));
  // The second path is a symbolic link to /dev/null, a character device.
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), toNull));
  for (const QString& path : {QString::fromStdString(fifo), toNull}) {
    SCOPED_TRACE(path.toStdString());
    // The environment variable points the settings at the node before each start.
    qputenv("QUINTALINE_SETTINGS", path.toLocal8Bit());
    Start();
    EXPECT_EQ(Pane(pane::kSampling), QStringLiteral("  1 SEC")) << "the defaults";
    // A Setup command is what would write the settings back, so it is run to test that writing
    // leaves the node alone.
    Trigger(cmd::kSampling2s);
    EXPECT_EQ(Pane(pane::kSampling), QStringLiteral("  2 SEC"));
    struct stat entry {};
    ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &entry), 0);
    // The path must still not be a regular file after the command.
    EXPECT_FALSE(S_ISREG(entry.st_mode)) << "replaced by a plain file";
    // The application is torn down so the next path starts a fresh program.
    app.reset();
  }
  struct stat null {};
  ASSERT_EQ(::stat("/dev/null", &null), 0);
  // /dev/null must still be a character device, so the write did not reach the link's target.
  EXPECT_TRUE(S_ISCHR(null.st_mode));
}

TEST_F(ShellTest, FileNamedOnTheCommandLineIsNotOpened) {
  const QString path = dir.filePath(QStringLiteral("run.rdg"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The record is built from the first 62 bytes of the literal and then resized to 68 bytes, the
  // length of a saved line.
  QByteArray record(" 14:02:37       12.34 Vdc                DCV                 \n", 62);
  record.resize(68);
  file.write(record);
  file.close();
  // The second argument names the file, as if it had been given on the command line.
  Start({QStringLiteral("quintaline"), path});
  // The list stays empty, so the file named on the command line was not loaded.
  EXPECT_EQ(window->Form().ListCount(), 0);
  EXPECT_EQ(Pane(pane::kFileName), QStringLiteral("NONAME"));
  EXPECT_EQ(frame->MeasuringWindows().size(), 1);
}

TEST_F(ShellTest, MeasuringWindowMenusHaveTheirTextsAndAccelerators) {
  Start();
  const QList<QMenu*> menus = frame->Menus();
  // A measuring window brings six menus: File, Run, View, Setup, Tools and Help.
  ASSERT_EQ(menus.size(), 6);
  const std::pair<QString, QStringList> expected[] = {
      {"&File",
       {"&Open...\tCtrl+O", "&Save\tCtrl+S", "-", "&Print...\tCtrl+P", "Print Pre&view",
        "P&rint Setup...", "-", "E&xit"}},
      {"&Run", {"&Start", "Sto&p", "Pa&use"}},
      {"&View", {"&Bar", "&Line", "&Text"}},
      {"&Setup", {"> &dB", "> Sampling &Time", "-", "Com  &Port"}},
      {"&Tools", {"&Journal...", "&Export CSV...", "&Mark...\tCtrl+M", "&History...", "&Publish...", "-", "Serial &Devices...", "&Link Status...", "&Capture Raw Bytes...", "L&imits..."}},
      {"&Help", {"&Read Me", "&Using Help", "-", "&About ..."}},
  };
  for (int i = 0; i < menus.size(); ++i) {
    EXPECT_EQ(menus[i]->title(), expected[i].first);
    EXPECT_EQ(Items(menus[i]), expected[i].second) << expected[i].first.toStdString();
  }
  // The dB submenu offers fifteen references, from 2 to 1000 Ohm.
  EXPECT_EQ(
      Items(Submenu(menus[3], QStringLiteral("&dB"))),
      (QStringList{"2 Ohm", "4 Ohm", "8 Ohm", "16 Ohm", "50 Ohm", "75 Ohm", "93 Ohm", "110 Ohm",
                   "125 Ohm", "135 Ohm", "150 Ohm", "300 Ohm", "600 Ohm", "900 Ohm", "1000 Ohm"}));
  EXPECT_EQ(Items(Submenu(menus[3], QStringLiteral("Sampling &Time"))),
            (QStringList{"500 mSEC", "1 SEC", "2 SEC", "5 SEC", "10 SEC"}));

  // Shortcuts are checked on the actions themselves, including New and the help actions that are
  // not in these menu texts.
  const std::pair<int, const char*> keys[] = {
      {cmd::kFileNew, "Ctrl+N"}, {cmd::kFileOpen, "Ctrl+O"}, {cmd::kFileSave, "Ctrl+S"},
      {cmd::kPrint, "Ctrl+P"},   {frame_cmd::kHelp, "F1"},   {frame_cmd::kContextHelp, "Shift+F1"},
      {frame_cmd::kToolsMark, "Ctrl+M"}};
  for (const auto& [id, sequence] : keys) {
    EXPECT_EQ(frame->Action(id)->shortcut(), QKeySequence(QString::fromLatin1(sequence)))
        << sequence;
  }
}

TEST_F(ShellTest, EmptyFrameHasTheShortMenus) {
  App();
  // A frame built directly has no measuring window, so it shows the short menus.
  CMainFrame empty(dialogs, settingsPath.toStdString());
  const QList<QMenu*> menus = empty.Menus();
  ASSERT_EQ(menus.size(), 3);
  QStringList items = Items(menus[0]);
  // Separators are removed so only the order of the items is checked.
  items.removeAll(QStringLiteral("-"));
  EXPECT_EQ(menus[0]->title(), QStringLiteral("&File"));
  EXPECT_EQ(items, (QStringList{"&New\tCtrl+N", "&Open...\tCtrl+O", "P&rint Setup...",
                                "Recent File", "E&xit"}));
  EXPECT_EQ(menus[1]->title(), QStringLiteral("&View"));
  EXPECT_EQ(Items(menus[1]), (QStringList{"&Toolbar", "&Status Bar"}));
  EXPECT_EQ(menus[2]->title(), QStringLiteral("&Help"));
  items = Items(menus[2]);
  items.removeAll(QStringLiteral("-"));
  EXPECT_EQ(items, (QStringList{"&Index", "&Using Help", "&About..."}));
  // The toolbar starts visible, so its View item starts checked.
  EXPECT_TRUE(empty.Action(frame_cmd::kViewToolbar)->isChecked());
  // With no window there is nothing to save.
  EXPECT_FALSE(empty.Action(cmd::kFileSave)->isEnabled());
}

// Every action of a menu bar's menus, submenus included.
QList<QAction*> MenuActions(const QList<QMenu*>& menus) {
  // MenuActions walks submenus recursively, leaves out separators and the submenu entries
  // themselves, and keeps menu order.
  QList<QAction*> actions;
  for (const QMenu* menu : menus) {
    for (QAction* action : menu->actions()) {
      if (action->menu()) {
        actions << MenuActions({action->menu()});
      } else if (!action->isSeparator()) {
        actions << action;
      }
    }
  }
  return actions;
}

// Each row of the command table is an action with the row's text, shortcut,
// tip and check box, in the menus of exactly the bars the row names and on
// the toolbar iff it has a button; a row in no menu has a shortcut.
TEST_F(ShellTest, EveryRowOfTheCommandTableIsAnActionWhereItsRowSays) {
  {
    App();
    CMainFrame empty(dialogs, settingsPath.toStdString());
    QStringList shown;
    for (const QAction* action : MenuActions(empty.Menus())) shown << action->text();
    QStringList expected;
    for (const CommandRow& row : CommandTable()) {
      // Only rows flagged for the frame's menu bar belong to the empty frame's menus, in table
      // order.
      if (row.place.bars & kFrameMenuBar) expected << row.text;
    }
    EXPECT_EQ(shown, expected) << "the empty frame's menus hold its rows, in their order";
  }
  Start();
  const QList<QAction*> windowBar = MenuActions(frame->Menus());
  const QList<QAction*> toolBar = frame->ToolBar()->actions();
  int inWindowBar = 0;
  for (const CommandRow& row : CommandTable()) {
    SCOPED_TRACE(row.text.toStdString());
    QAction* action = nullptr;
    // Several actions may share a row's id, so the one whose text matches the row is kept; if more
    // than one matches, the last one wins.
    for (QAction* a : frame->Actions(row.id)) action = a->text() == row.text ? a : action;
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromLatin1(row.keys)));
    EXPECT_EQ(action->statusTip(), QString::fromLatin1(row.tip));
    EXPECT_EQ(action->isCheckable(), row.checkable);
    const bool inWindow = (row.place.bars & kWindowMenuBar) != 0;
    // The action is in the window's menus exactly when the row sets the window menu bar bit.
    EXPECT_EQ(windowBar.contains(action), inWindow);
    inWindowBar += inWindow ? 1 : 0;
    // The action is on the toolbar exactly when the row has a button.
    EXPECT_EQ(toolBar.contains(action), row.button.has_value());
    if (row.place.bars == kNoMenuBar) {
      // A row in no menu can only be reached by its keys, so its keys must not be empty.
      EXPECT_STRNE(row.keys, "");
    }
  }
  // Together with the contains checks, equal counts mean the window's menus hold no item that
  // lacks its own row.
  EXPECT_EQ(windowBar.size(), inWindowBar) << "no menu item without its row";
}

// Every handler copes with the state it may be run in: with no measuring
// window (an accelerator reaches the commands of a window's menus too) and
// with one, each dialog it opens cancelled.
TEST_F(ShellTest, EveryCommandOfTheTableRunsWithAndWithoutAWindow) {
  // The port leads nowhere, so no command can reach a real device during the pass.
  Setting(QStringLiteral("COMM/COM2"), dir.filePath(QStringLiteral("no-such-device")));
  // Print preview writes to a file in the test directory instead of opening a viewer.
  dialogs.previewPath = dir.filePath(QStringLiteral("preview.pdf"));
  {
    App();
    CMainFrame empty(dialogs, settingsPath.toStdString());
    for (const CommandRow& row : CommandTable()) {
      // Exit, New and Open are left out of the empty-frame pass, since the check below demands
      // that no measuring window appears.
      if (row.id == cmd::kExit || row.id == cmd::kFileNew || row.id == cmd::kFileOpen) continue;
      empty.OnCommand(row.id);
      EXPECT_TRUE(empty.MeasuringWindows().isEmpty()) << row.text.toStdString();
    }
  }
  Start();
  for (const CommandRow& row : CommandTable()) {
    // Exit is run last, on its own, because it closes the frame.
    if (row.id == cmd::kExit) continue;
    frame->OnCommand(row.id);
    EXPECT_TRUE(frame->isVisible()) << row.text.toStdString();
  }
  frame->OnCommand(cmd::kExit);
  // Exit closes the frame asynchronously, so the test waits for it to disappear.
  EXPECT_TRUE(WaitFor([this] { return !frame->isVisible(); }));
}

TEST_F(ShellTest, ToolbarHasOpenSaveSeparatorPrintSeparatorStartStopPause) {
  Start();
  const QList<QAction*> actions = frame->ToolBar()->actions();
  // A 0 marks the place of a separator.
  const int expected[] = {cmd::kFileOpen, cmd::kFileSave, 0, cmd::kPrint, 0, cmd::kRunStart,
                          cmd::kRunStop,  cmd::kRunPause};
  ASSERT_EQ(actions.size(), 8);
  for (int i = 0; i < 8; ++i) {
    if (expected[i] == 0) {
      EXPECT_TRUE(actions[i]->isSeparator()) << i;
      continue;
    }
    EXPECT_EQ(actions[i], frame->Action(expected[i])) << i;
    // Each button's icon must offer the 16 by 15 size the toolbar uses.
    EXPECT_TRUE(actions[i]->icon().availableSizes().contains(QSize(16, 15))) << i;
  }
  EXPECT_EQ(frame->ToolBar()->iconSize(), QSize(16, 15));
}

TEST_F(ShellTest, ToolbarAndStatusBarCanBeHidden) {
  App();
  CMainFrame empty(dialogs, settingsPath.toStdString());
  empty.show();
  // Each View command toggles its bar and the check mark of its item.
  empty.OnCommand(frame_cmd::kViewToolbar);
  empty.OnCommand(frame_cmd::kViewStatusBar);
  EXPECT_FALSE(empty.ToolBar()->isVisible());
  EXPECT_FALSE(empty.statusBar()->isVisible());
  EXPECT_FALSE(empty.Action(frame_cmd::kViewToolbar)->isChecked());
  EXPECT_FALSE(empty.Action(frame_cmd::kViewStatusBar)->isChecked());
  // A second toggle shows the toolbar again and checks its item again.
  empty.OnCommand(frame_cmd::kViewToolbar);
  EXPECT_TRUE(empty.ToolBar()->isVisible());
  EXPECT_TRUE(empty.Action(frame_cmd::kViewToolbar)->isChecked());
}

TEST_F(ShellTest, AboutBoxShowsTheVersion) {
  Start();
  Trigger(cmd::kAbout);
  // The stubbed dialogs only count About boxes, so the box's contents are checked on a real
  // instance below.
  EXPECT_EQ(dialogs.abouts, 1);

  CAboutBox box;
  EXPECT_EQ(box.windowTitle(), QStringLiteral("About..."));
  const auto* text = box.findChild<QLabel*>(QStringLiteral("versionText"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), QStringLiteral("Quintaline Version 4.0B"));
}

// A dialog's frame offers no minimise or maximise button.
bool HasDialogFrame(const QWidget& dialog) {
  // The flags are read from the widget; a dialog frame has a title and a close button but neither
  // minimize nor maximize.
  const Qt::WindowFlags flags = dialog.windowFlags();
  return flags.testFlag(Qt::CustomizeWindowHint) && flags.testFlag(Qt::WindowTitleHint) &&
         flags.testFlag(Qt::WindowCloseButtonHint) &&
         !flags.testFlag(Qt::WindowMinimizeButtonHint) &&
         !flags.testFlag(Qt::WindowMaximizeButtonHint);
}

TEST(DialogFrameTest, DialogsHaveTheFrameOfADialog) {
  App();
  // Four empty device paths are enough to build the dialog for a check of its frame.
  CComPortDlg port({"", "", "", ""});
  EXPECT_TRUE(HasDialogFrame(port));
  CAboutBox about(nullptr);
  EXPECT_TRUE(HasDialogFrame(about));
}

// The message box of the program, looked at while it is shown.
// Without a print queue the printer writes PDF; Print Setup then offers our
// own page dialog (Qt's warns on such a printer) and the choice reaches the
// printer with the report's margins.
TEST(PageSetupDlgTest, SetsPaperAndOrientationOfAPdfPrinterWithoutAWarning) {
  App();
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setPageSize(QPageSize(QPageSize::A4));
  // The handler is a lambda without captures, so it can convert to a function pointer; the list is
  // static so the lambda can reach it.
  static QStringList warnings;
  warnings.clear();
  const QtMessageHandler previous = qInstallMessageHandler(
      [](QtMsgType type, const QMessageLogContext&, const QString& text) {
        // Only warnings and worse are collected, so debug and info output does not fail the test.
        if (type != QtDebugMsg && type != QtInfoMsg) warnings << text;
      });
  CPageSetupDlg dialog(printer);
  EXPECT_EQ(dialog.PaperBox()->currentText(), QPageSize::name(QPageSize::A4));
  EXPECT_FALSE(dialog.Landscape()->isChecked());
  // Paper sizes are kept in the combo box as item data, the QPageSize id as an int.
  dialog.PaperBox()->setCurrentIndex(dialog.PaperBox()->findData(int{QPageSize::Letter}));
  dialog.Landscape()->setChecked(true);
  dialog.accept();
  // The previous handler is put back before the assertions, so later output is not caught.
  qInstallMessageHandler(previous);
  EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::Letter);
  EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
  QPrinter fitted(QPrinter::HighResolution);
  fitted.setPageLayout(printer.pageLayout());
  // A second printer with the same layout gets the report's margins from FitReportPage; equal
  // margins show the dialog already applied them.
  FitReportPage(fitted);
  EXPECT_EQ(printer.pageLayout().margins(QPageLayout::Inch),
            fitted.pageLayout().margins(QPageLayout::Inch));
  EXPECT_TRUE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMaximizeButtonHint);
}

TEST(MessageBoxTest, IsWideEnoughForItsTitleAndDetailLineAndHasADialogFrame) {
  App();
  const QString detail = QStringLiteral(
      "/home/someone/measurements/2026-12-10/a long folder name/run1.rdg: "
      "No such file or directory");
  bool seen = false;
  // A zero-delay single shot runs once the modal box's own event loop is running, so the box can
  // be inspected while it is shown.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    seen = true;
    const QFontMetrics metrics(box->font());
    EXPECT_TRUE(HasDialogFrame(*box));
    // The box must be wider than its title by at least 120 pixels.
    EXPECT_GE(box->width(), metrics.horizontalAdvance(box->windowTitle()) + 120);
    const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), detail);
    // The label must be at least as wide as the whole detail text, so the text is not wrapped.
    EXPECT_GE(label->width(), metrics.horizontalAdvance(detail)) << "one line, unbroken";
    box->accept();
  });
  QtDialogs().Message(nullptr, QStringLiteral("File Open Error!"), detail);
  // seen proves the inspection ran; without it, a box that never appeared would pass silently.
  EXPECT_TRUE(seen);
}

TEST(ComPortDlgTest, ChecksTheStoredPortAndTakesTheClickedOne) {
  App();
  CComPortDlg dialog({"/dev/ttyS0", "/dev/pts/7", "", "/dev/ttyACM0"});
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("COM PORT SET"));
  EXPECT_EQ(dialog.Radio(0)->text(), QStringLiteral("COM&1"));
  EXPECT_EQ(dialog.Radio(3)->text(), QStringLiteral("COM&4"));
  EXPECT_EQ(dialog.DeviceLabel(1)->text(), QStringLiteral("/dev/pts/7"));
  // An empty device path leaves that port's label disabled.
  EXPECT_FALSE(dialog.DeviceLabel(2)->isEnabled()) << "COM3 stands for no device";
  ASSERT_NE(dialog.findChild<QGroupBox*>(), nullptr);
  EXPECT_EQ(dialog.findChild<QGroupBox*>()->title(), QStringLiteral("COM  &PORT"));

  const auto checked = [&] {
    int n = -1;
    // checked gives the last checked radio button, or -1 when none is checked.
    for (int i = 0; i < CComPortDlg::kPorts; ++i) n = dialog.Radio(i)->isChecked() ? i : n;
    return n;
  };
  dialog.m_nSelPort = 2;
  // The check runs inside exec's event loop, after the dialog has applied m_nSelPort to the radio
  // buttons.
  QTimer::singleShot(0, &dialog, [&] {
    EXPECT_EQ(checked(), 2);
    dialog.Radio(0)->click();
    EXPECT_EQ(dialog.m_nSelPort, 0) << "a click sets the port at once";
    dialog.accept();
  });
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);

  // 7 lies outside COM1 to COM4, so no radio button may be checked.
  dialog.m_nSelPort = 7;
  QTimer::singleShot(0, &dialog, [&] {
    EXPECT_EQ(checked(), -1) << "no button for a port outside COM1 .. COM4";
    dialog.reject();
  });
  EXPECT_EQ(dialog.exec(), QDialog::Rejected);
}

TEST_F(ShellTest, HelpCommandsOpenTheHelpPageNamedAfterTheProgram) {
  Start();
  Trigger(cmd::kHelpIndex);
  Trigger(cmd::kHelpUsing);
  // F1 reaches the same help as the menu commands, which makes three URLs in all.
  QTest::keyClick(frame, Qt::Key_F1);
  ASSERT_EQ(dialogs.helpUrls.size(), 3u);
  for (const QUrl& url : dialogs.helpUrls) {
    ASSERT_TRUE(url.isLocalFile());
    EXPECT_EQ(QFileInfo(url.toLocalFile()).fileName(), QStringLiteral("Quintaline.html"));
    EXPECT_TRUE(QFile::exists(url.toLocalFile()));
  }
  // Only Using Help, the second URL, points at a section of the page.
  EXPECT_EQ(dialogs.helpUrls[1].fragment(), QStringLiteral("using-help"));
  EXPECT_TRUE(dialogs.messages.empty());
}

// The help page tells of every Tools item and every shortcut of the table.
TEST(HelpPageTest, TellsOfEveryToolAndShortcutOfTheCommandTable) {
  App();
  QFile page(HelpFilePath());
  ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << "the help page";
  const QString html = QString::fromUtf8(page.readAll());
  for (const CommandRow& row : CommandTable()) {
    SCOPED_TRACE(row.text.toStdString());
    if (QString::fromLatin1(row.place.menu) == QStringLiteral("&Tools")) {
      // The item's name, without the shortcut the menu shows after a tab.
      const QString item =
          QString(row.text).remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
      EXPECT_TRUE(html.contains(QStringLiteral("Tools&nbsp;&gt; ") + item));
    }
    // Rows without keys are skipped; every other row's keys must appear in kbd tags.
    if (*row.keys) {
      EXPECT_TRUE(html.contains(QStringLiteral("<kbd>%1</kbd>").arg(QString::fromLatin1(row.keys))));
    }
  }
}

TEST_F(ShellTest, CtrlNOpensASecondWindowWithItsOwnSettingsCopy) {
  Start();
  // Ctrl+N opens a second window, and that window becomes the active one.
  QTest::keyClick(frame, Qt::Key_N, Qt::ControlModifier);
  ASSERT_EQ(frame->MeasuringWindows().size(), 2);
  MeasuringWindow* second = frame->ActiveMeasuringWindow();
  ASSERT_NE(second, window);
  // The Setup command changes only the active window, which is the second one.
  Trigger(cmd::kSampling10s);
  EXPECT_EQ(Pane(pane::kSampling), QStringLiteral(" 10 SEC"));
  EXPECT_TRUE(frame->Action(cmd::kSampling10s)->isChecked());

  // The Setup menu's marks follow the active window.
  frame->MdiArea()->setActiveSubWindow(window);
  ASSERT_EQ(frame->ActiveMeasuringWindow(), window);
  EXPECT_TRUE(frame->Action(cmd::kSampling1s)->isChecked()) << "the first window keeps its own";
  EXPECT_FALSE(frame->Action(cmd::kSampling10s)->isChecked());
  frame->MdiArea()->setActiveSubWindow(second);
  EXPECT_TRUE(frame->Action(cmd::kSampling10s)->isChecked());
  EXPECT_FALSE(frame->Action(cmd::kSampling1s)->isChecked());
}

TEST_F(ShellTest, ClosingTheLastMeasuringWindowEndsTheProgram) {
  Start();
  // Closing the only window closes the frame, which hides it.
  window->close();
  EXPECT_TRUE(WaitFor([this] { return !frame->isVisible(); }));
}

}  // namespace
}  // namespace ql::test_support
