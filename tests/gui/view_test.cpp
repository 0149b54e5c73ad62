// The measuring window's form and what the view draws on it: the View
// commands with the reading fields and the meter panel, "Data not exist !"
// for an empty list, printing through the menu's print path, and the form's
// layout and colours.

#include <QFile>
#include <QGroupBox>
#include <QMdiArea>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyleOptionGroupBox>

#include "app/dialogs/dialogs.h"
#include "app/measuring/meter_panel.h"
#include "app/measuring/qarn_form.h"
#include "app/measuring/reading_list_view.h"
#include "base/list_line.h"
#include "files/graph_file.h"
#include "graph/canvas.h"
#include "graph/graph_scale.h"
#include "gui_fixture.h"
#include "qtsupport/painter_canvas.h"
#include "qtsupport/render.h"
#include "run/ids.h"

namespace ql::test_support {
namespace {

// ViewTest adds helpers that write and open reading files and read the panel's drawing.
class ViewTest : public GuiTest {
 protected:
  // A reading file of `count` direct-voltage lines rising from 1.00 V.
  QString WriteReadings(int count) {
    // Each call writes the same file, and WriteOnly truncates it, so a later call replaces earlier
    // readings.
    const QString path = dir.filePath(QStringLiteral("readings.rdg"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    for (int i = 0; i < count; ++i) {
      // The buffer starts zeroed and all 68 bytes are written, so every record has a fixed length.
      // The 62 formatted characters are followed by zeros. For i = 3 the value is 1.0 + 3 × 0.25 =
      // 1.75, and the seconds wrap with i % 60.
      char line[68] = {};
      std::snprintf(line, sizeof line, " 12:00:%02d       %5.2f Vdc                %-20s\n", i % 60,
                    1.0 + i * 0.25, "DCV");
      file.write(line, sizeof line);
    }
    return path;
  }

  // Queues the file answer for the open dialog, then asserts that the list holds exactly `count`
  // lines.
  void OpenReadings(int count) {
    dialogs.fileAnswers = {WriteReadings(count)};
    Trigger(cmd::kFileOpen);
    ASSERT_EQ(window->Form().ListCount(), count);
  }

  // Reads the panel's stored picture rather than the screen, so the colour does not depend on the
  // window being painted.
  QColor PanelPixel(int x, int y) const {
    return window->Form().Panel()->Picture().pixelColor(x, y);
  }

  // The ids from kReading to kField4 are taken as one contiguous range. The helper returns false
  // at the first field that is hidden.
  bool ReadingFieldsVisible() const {
    for (int id = ctl::kReading; id <= ctl::kField4; ++id) {
      if (!Visible(id)) return false;
    }
    return true;
  }
};

TEST_F(ViewTest, ViewCommandsSwitchTheReadingFieldsAndThePanel) {
  Start();
  OpenReadings(40);
  // Pixel (45, 100) lies on the trend graph's y axis, which is black while a graph is drawn and
  // green after the panel is cleared.
  ASSERT_TRUE(WaitFor([this] { return PanelPixel(45, 100) == QColor(Qt::black); }))
      << "the opened run is drawn as a line graph at the next repaint";
  EXPECT_FALSE(ReadingFieldsVisible());

  Trigger(cmd::kViewText);
  EXPECT_TRUE(ReadingFieldsVisible());
  // Switched on with no current reading, each field shows a single space.
  for (int id = ctl::kReading; id <= ctl::kField4; ++id) EXPECT_EQ(Control(id), " ") << id;
  EXPECT_EQ(PanelPixel(45, 100), QColor(Qt::green));

  Trigger(cmd::kViewBar);
  EXPECT_FALSE(ReadingFieldsVisible());
  EXPECT_EQ(PanelPixel(45, 100), QColor(Qt::black)) << "axis";
  // The 40th reading, 10.75 on the scale of -40 .. 40, is the bar at x 76
  // from the zero line (y 71) up to y 55.
  EXPECT_EQ(PanelPixel(76, 65), QColor(Qt::black)) << "inside the newest bar";

  Trigger(cmd::kViewLine);
  EXPECT_FALSE(ReadingFieldsVisible());
  EXPECT_EQ(PanelPixel(76, 65), QColor(Qt::green)) << "the bars are gone";
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(ViewTest, OpenedGraphFileIsDrawnAndTheListEmptiedAtOnce) {
  Start();
  OpenReadings(40);
  // The spy counts the window's ticks, and five are awaited so the trend graph has been drawn
  // before it is checked.
  QSignalSpy ticks(window, &MeasuringWindow::ticked);
  ASSERT_TRUE(WaitFor([&] { return ticks.count() >= 5; }));
  ASSERT_EQ(PanelPixel(45, 100), QColor(Qt::black)) << "the readings' trend graph";

  // `{}` zeroes the picture, so only the one set byte draws.
  GraphPicture picture{};
  picture[2 + 10] = 0x01;  // one dot: band 0, column 10, row 0
  const QString path = dir.filePath(QStringLiteral("picture.rdg"));
  ASSERT_TRUE(SaveGraphFile(path.toStdString(), picture).ok());
  dialogs.fileAnswers = {path};
  // Clearing the spy makes the wait count only ticks after the graph file is opened.
  ticks.clear();
  Trigger(cmd::kFileOpen);
  ASSERT_TRUE(WaitFor([&] { return ticks.count() >= 1; }));
  EXPECT_EQ(window->Form().ListCount(), 0);
  EXPECT_EQ(PanelPixel(36 + 3 * 10 + 1, 8), QColor(Qt::blue)) << "the picture's dot";
  EXPECT_EQ(PanelPixel(45, 100), QColor(Qt::green)) << "the old graph is gone";
  EXPECT_EQ(Pane(pane::kFileName), QStringLiteral("picture.rdg"));

  Trigger(cmd::kViewLine);
  // The graph file left the list empty, so asking for the line view reports that there is no data.
  EXPECT_EQ(dialogs.CountOf(QStringLiteral("Data not exist !")), 1) << "the old list is gone";
}

// A long file name must not widen the pane, and the full path goes to its tooltip. A new window
// clears both back to NONAME and an empty tooltip.
TEST_F(ViewTest, FileNamePaneKeepsItsWidthAndShowsTheWholePathAsItsTip) {
  Start();
  const QLabel* pane = frame->Pane(pane::kFileName);
  const int width = pane->width();
  EXPECT_TRUE(pane->toolTip().isEmpty());
  const QString path = dir.filePath(QStringLiteral("a rather long reading file name.rdg"));
  ASSERT_TRUE(QFile::copy(WriteReadings(3), path));
  dialogs.fileAnswers = {path};
  Trigger(cmd::kFileOpen);
  ASSERT_EQ(window->Form().ListCount(), 3);
  EXPECT_EQ(pane->width(), width);
  EXPECT_EQ(pane->toolTip(), path);

  Trigger(cmd::kFileNew);
  MeasuringWindow* second = frame->ActiveMeasuringWindow();
  ASSERT_NE(second, window);
  EXPECT_EQ(Pane(pane::kFileName), QStringLiteral("NONAME"));
  EXPECT_TRUE(pane->toolTip().isEmpty()) << "a new window names no file";
}

TEST_F(ViewTest, DataNotExistIsShownOnceForAnEmptyList) {
  Start();
  Trigger(cmd::kViewLine);
  EXPECT_EQ(dialogs.CountOf(QStringLiteral("Data not exist !")), 1);
  // Repaints, resizes and idle ticks redraw the graph form; the message
  // stays away until the list or the form changes.
  window->Form().InvalidateView();
  frame->resize(700, 520);
  QSignalSpy ticks(window, &MeasuringWindow::ticked);
  ASSERT_TRUE(WaitFor([&] { return ticks.count() >= 10; }));
  EXPECT_EQ(dialogs.CountOf(QStringLiteral("Data not exist !")), 1);
  Trigger(cmd::kViewBar);
  EXPECT_EQ(dialogs.CountOf(QStringLiteral("Data not exist !")), 2) << "asked for again";
}

TEST_F(ViewTest, PrintGoesToThePrinterChosenInThePrintDialog) {
  Start();
  OpenReadings(40);
  Trigger(cmd::kViewText);
  dialogs.pdfPath = dir.filePath(QStringLiteral("report.pdf"));
  Trigger(cmd::kPrint);
  EXPECT_EQ(dialogs.printPages, 2) << "35 lines on the first page, 5 on the second";
  QFile pdf(dialogs.pdfPath);
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  // A PDF file starts with "%PDF-", which is enough to tell that the print went to the chosen
  // file.
  EXPECT_TRUE(pdf.read(5).startsWith("%PDF-"));
  pdf.close();

  const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
  // Skipping only here leaves the page count and PDF checks above already counted.
  if (pdftotext.isEmpty()) GTEST_SKIP() << "pdftotext is not installed";
  QProcess text;
  // The "-" argument makes pdftotext write the text to standard output, which is read below.
  text.start(pdftotext, {dialogs.pdfPath, QStringLiteral("-")});
  ASSERT_TRUE(text.waitForFinished(10000));
  const QString out = QString::fromUtf8(text.readAllStandardOutput());
  EXPECT_TRUE(out.contains(QStringLiteral("Number of Samples"))) << out.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("10.75"))) << "the 40th reading, on page 2";
  EXPECT_TRUE(out.contains(QStringLiteral("2 Page")));

  // The document is titled as the header's "Printing Filename" line.
  QProcess info;
  info.start(QStandardPaths::findExecutable(QStringLiteral("pdfinfo")), {dialogs.pdfPath});
  ASSERT_TRUE(info.waitForFinished(10000));
  const QString fields = QString::fromUtf8(info.readAllStandardOutput());
  // The title must be the bare file name: "Title:", one or more spaces, the name, then the end of
  // the line.
  EXPECT_TRUE(fields.contains(QRegularExpression(QStringLiteral("Title: +readings.rdg\n"))))
      << fields.toStdString();
}

TEST_F(ViewTest, PreviewDrawsThroughTheSamePrintPath) {
  Start();
  OpenReadings(3);
  dialogs.previewPath = dir.filePath(QStringLiteral("preview.pdf"));
  Trigger(cmd::kPrintPreview);
  EXPECT_EQ(dialogs.previews, 1);
  // Preview and page setup each raise their dialog once, and the preview file must not be empty.
  EXPECT_GT(QFileInfo(dialogs.previewPath).size(), 0);
  Trigger(cmd::kPrintSetup);
  EXPECT_EQ(dialogs.pageSetups, 1);
}

TEST_F(ViewTest, PrintAndPreviewTellWhichLinesALongListsReportCovers) {
  Start();
  // With 600 lines the report covers the first 500, and print and preview each show the notice.
  // Reopening 500 lines adds none, so the total stays 2.
  OpenReadings(600);
  Trigger(cmd::kViewText);
  const QString notice = QStringLiteral("The report covers lines 1-500 of 600.");
  Trigger(cmd::kPrint);
  EXPECT_EQ(dialogs.CountOf(notice), 1);
  EXPECT_EQ(dialogs.printPages, 12) << "the pages of 500 lines, as before";
  dialogs.previewPath = dir.filePath(QStringLiteral("preview.pdf"));
  Trigger(cmd::kPrintPreview);
  EXPECT_EQ(dialogs.CountOf(notice), 2);

  OpenReadings(500);
  Trigger(cmd::kPrint);
  EXPECT_EQ(dialogs.messages.size(), 2u) << "a report of the whole list says nothing";
}

TEST_F(ViewTest, FormFitsTheWindowAtTheStartSizeWithoutAScrollBar) {
  Start();
  ASSERT_EQ(frame->size(), QSize(640, 480));
  auto* scroll = window->findChild<QScrollArea*>(QStringLiteral("formScroll"));
  ASSERT_NE(scroll, nullptr);
  // The layout may not be done when Start returns, so the checks wait until the viewport has a
  // height.
  ASSERT_TRUE(WaitFor([&] { return scroll->viewport()->height() > 0; }));
  EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
  EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
  const QWidget* list = window->Form().Control(ctl::kList);
  // The list's bottom edge is mapped into viewport coordinates and must not pass the viewport's
  // bottom.
  EXPECT_LE(list->mapTo(scroll->viewport(), QPoint(0, list->height())).y(),
            scroll->viewport()->height())
      << "the list is seen whole";
}

TEST_F(ViewTest, FormHasThePanelAndListColoursAndRoomForThePanelDrawings) {
  Start();
  const QarnForm& form = window->Form();
  const QImage& picture = form.Panel()->Picture();
  // The panel's surface is the drawings' (0,0)-(453,172), no strip beside.
  EXPECT_EQ(picture.size(), QSize(kPanelWidth, kPanelHeight));
  EXPECT_EQ(form.Panel()->contentsRect().size(), picture.size());
  EXPECT_EQ(form.List()->palette().color(QPalette::Base), QColor(0, 255, 255));
  EXPECT_EQ(form.Control(ctl::kReading)->palette().color(QPalette::Window), QColor(0, 255, 0));
  EXPECT_EQ(form.Control(ctl::kReading)->parentWidget(), form.Panel()) << "fields lie on it";
  EXPECT_EQ(form.Control(ctl::kList)->geometry().right() + 1 <= form.width(), true);
  EXPECT_LE(form.width(), frame->MdiArea()->width()) << "the form fits across the window";
  EXPECT_EQ(Control(ctl::kTimeHeader), "Time");
  EXPECT_EQ(Control(ctl::kValueHeader), "Measured Value / Range");
  EXPECT_EQ(Control(ctl::kStatGroup), "PEAK HOLD");
  EXPECT_FALSE(form.Control(ctl::kStatGroup)->isEnabled());
  const FontDesc* listFont = form.ControlFont(ctl::kList);
  ASSERT_NE(listFont, nullptr);
  EXPECT_EQ(*listFont, kListFont);
}

// The reference texts lie inside their group's frame, below its title and
// its top line, as the dialog-unit layout means them to.
TEST_F(ViewTest, ReferenceTextsLieInsideTheirGroupFrames) {
  // For each group and reference text, the frame and title rectangles come from the style, using
  // the same option the group box paints with. The text's geometry is moved into the group's
  // coordinates, which holds because both share a parent.
  Start();
  const QarnForm& form = window->Form();
  for (const auto& [groupId, textId] :
       {std::pair{ctl::kRelGroup, ctl::kRelRefText}, std::pair{ctl::kDbGroup, ctl::kDbRefText}}) {
    auto* group = qobject_cast<QGroupBox*>(form.Control(groupId));
    ASSERT_NE(group, nullptr) << groupId;
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = group->title();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    const QRect frameRect = group->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                           QStyle::SC_GroupBoxFrame, group);
    const QRect titleRect = group->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                           QStyle::SC_GroupBoxLabel, group);
    const QRect text = form.Control(textId)->geometry().translated(-group->pos());
    EXPECT_GT(text.top(), frameRect.top()) << textId << " on the top line";
    EXPECT_GT(text.top(), titleRect.bottom()) << textId << " on the title";
    EXPECT_LE(text.bottom(), frameRect.bottom()) << textId << " below the frame";
  }
}

// Every scale text of the trend graph ends left of its y axis at x = 45 in
// the panel's default font: one list line for each scale, at each position
// of the decimal point.
TEST(PanelFontTest, EveryScaleTextEndsLeftOfTheYAxis) {
  // Every name is combined with each decimal-point position 0 to 3, where 3 means no point. The
  // line's scale texts are drawn on a white image, and each pixel is scanned for the rightmost
  // that is not white.
  App();
  const char* const names[] = {"ACV   ", "DCV   ", "mV  A ", "mV  D ", "OHM   ", "nS    ",
                               "   DIO", "CAP   ", "mA  A ", "mA  D ", "20   A", "20   D",
                               "LOG   ", "SIG   ", "TEM   ", "FR    ", "hF    "};
  constexpr int kYAxis = 45;
  for (const char* name : names) {
    for (int point = 0; point <= 3; ++point) {
      std::string line(66, ' ');
      // Positions 0 to 2 put the point at value digits 2, 3 and 4. For example point 1 uses
      // kValue.At(3).
      if (point < 3) line[list_line::kValue.At(2 + static_cast<std::size_t>(point))] = '.';
      // Every name is six characters long, so replace overwrites exactly the name field.
      line.replace(list_line::kName.first, 6, name);
      const GraphScale scale = ChooseScale(line);
      QImage image(kPanelWidth, kPanelHeight, QImage::Format_RGB32);
      image.fill(Qt::white);
      QPainter painter(&image);
      PainterCanvas canvas(painter);
      DrawScaleTexts(canvas, scale);
      painter.end();
      // Starting at -1 lets a scale that draws nothing pass as well.
      int rightmost = -1;
      for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
          if (image.pixel(x, y) != QColor(Qt::white).rgb()) rightmost = std::max(rightmost, x);
        }
      }
      EXPECT_LT(rightmost, kYAxis) << name << " point " << point << ": " << scale.topText
                                   << " / " << scale.bottomText;
    }
  }
}

// NoPanes is a PaneSink that drops text and tooltips and reports empty text, so a QarnForm can be
// built without a frame.
class NoPanes : public PaneSink {
 public:
  void SetPaneText(int, const QString&) override {}
  void SetPaneToolTip(int, const QString&) override {}
  QString PaneText(int) const override { return {}; }
};

TEST(QarnFormTest, DrawingOfAHandlerNestedInAModalDialogShowsWhenItReturns) {
  App();
  TestDialogs dialogs;
  NoPanes panes;
  QarnForm form(dialogs, panes, {});
  // The outer handler stands in for one waiting in a modal dialog. A nested handler draws and
  // returns, and after that the panel has no current canvas while the drawing stays in its
  // picture. The outer handler then takes the canvas, and a nested handler must share that canvas
  // rather than end it.
  form.Handle([&] {
    // The outer handler waits in a modal dialog; a tick draws meanwhile.
    form.Handle([&] { form.PanelCanvas()->FillRect(0, 0, 10, 10, kBlue); });
    EXPECT_EQ(form.Panel()->Current(), nullptr) << "closed when the tick returned";
    EXPECT_EQ(form.Panel()->Picture().pixelColor(5, 5), QColor(Qt::blue));
    Canvas* outer = form.PanelCanvas();
    form.Handle([&] { EXPECT_EQ(form.PanelCanvas(), outer) << "shared while the outer draws"; });
    EXPECT_EQ(form.Panel()->Current(), outer) << "still the outer handler's";
  });
  EXPECT_EQ(form.Panel()->Current(), nullptr);

  // Drawing outside any handler opens a canvas. qWaitFor runs the event loop until it is closed
  // again, for up to 1000 ms.
  form.PanelCanvas()->SetPixel(1, 1, kWhite);  // outside any handler
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.Panel()->Current() == nullptr; }, 1000));
}

TEST(ReadingListViewTest, ShowsLatin1TextWithoutTheLineFeedOfAFileLine) {
  App();
  ReadingList lines;
  ReadingListView list;
  list.SetLines(&lines);
  // The literal is split because a hex escape takes every hex digit after it. "\xB5Adc" would read
  // past B5, while split, the escape ends at byte 0xB5.
  for (const char* line : {"  \xB5"
                           "Adc",
                           " 12.34 Vdc\n"}) {
    lines.Add(line);
    list.RowAdded();
  }
  ASSERT_EQ(list.Count(), 2);
  // The display decodes Latin-1, so byte 0xB5 shows as µ. It drops a line's trailing line feed,
  // while Line() returns the stored bytes.
  EXPECT_EQ(list.DisplayText(0), QString::fromUtf8("  µAdc"));
  EXPECT_EQ(list.DisplayText(1), QStringLiteral(" 12.34 Vdc"));
  EXPECT_EQ(list.Line(1), " 12.34 Vdc\n") << "the line itself is kept as given";
}

TEST(ReadingListViewTest, SelectingScrollsJustFarEnough) {
  App();
  ReadingList lines;
  ReadingListView list;
  list.SetLines(&lines);
  list.resize(300, 160);
  list.show();
  for (int i = 0; i < 1000; ++i) {
    lines.Add("line");
    list.RowAdded();
  }
  const int rows = list.VisibleRows();
  ASSERT_GT(rows, 1);
  list.Select(999);
  EXPECT_EQ(list.Selected(), 999);
  // Selecting the last of 1000 lines scrolls so it is the bottom row. With 7 visible rows, for
  // example, the top row becomes 993.
  EXPECT_EQ(list.TopRow(), 1000 - rows) << "the newest line is the bottom row";
  list.Select(1000 - rows);
  EXPECT_EQ(list.TopRow(), 1000 - rows) << "already in sight";
  // A line above the view becomes the top row, the least scrolling that brings it into sight.
  list.Select(3);
  EXPECT_EQ(list.TopRow(), 3);
  // End selects the last line and Up the one before it.
  QTest::keyClick(&list, Qt::Key_End);
  EXPECT_EQ(list.Selected(), 999);
  QTest::keyClick(&list, Qt::Key_Up);
  EXPECT_EQ(list.Selected(), 998);
  // After the list is reset and the view cleared, there are no rows, no selection (-1) and the top
  // row is 0.
  lines.Reset();
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Selected(), -1);
  EXPECT_EQ(list.TopRow(), 0);
}

TEST(NameFiltersTest, FilterTextBecomesQtNameFilters) {
  EXPECT_EQ(NameFilters("Quintaline Files (*.rdg)\n*.rdg\nAll Files (*.*)\n*.*\n\n"),
            (QStringList{"Quintaline Files (*.rdg)", "All Files (*.*)"}));
  // Each pair of description and pattern lines gives one filter, and an empty line ends the list.
  // "Data" with "*.rdg;*.rdh" becomes "Data (*.rdg *.rdh)", while a description that already names
  // its pattern is kept as it stands.
  EXPECT_EQ(NameFilters("Data\n*.rdg;*.rdh\n\n"), QStringList{"Data (*.rdg *.rdh)"});
  EXPECT_TRUE(NameFilters("").isEmpty());
}

}  // namespace
}  // namespace ql::test_support
