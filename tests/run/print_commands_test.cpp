// Printing through the view: the page count it gives the job and what each
// page ends with.

#include "graph/display_form.h"
#include "graph/recording_canvas.h"
#include "run/ids.h"
#include "support/frame_builder.h"
#include "support/view_probe.h"
#include "view_fixture.h"

namespace ql::test_support {
namespace {

using PrintCommandsTest = ViewTest;

// Stopping the run leaves the page count unchanged, and FORM_NONE gives one page even with 36
// lines.
TEST_F(PrintCommandsTest, PageCountFollowsTheFormAndTheListAsItIs) {
  CQarnView& view = Create();
  Start();
  ASSERT_GT(Record(DcVolts(" 1.234")), 0);
  EXPECT_EQ(view.OnPreparePrinting(), 1) << "a first run, before any stop";
  for (int i = 1; i < 36; ++i) ASSERT_GT(Record(DcVolts(" 1.234")), 0);
  EXPECT_EQ(view.OnPreparePrinting(), 2);  // 35 lines, then 1
  view.OnRunStop();
  EXPECT_EQ(view.OnPreparePrinting(), 2);
  view.OnViewLine();
  EXPECT_EQ(view.OnPreparePrinting(), 2);  // the graph, then 36 lines
  view.SetDisplayForm(FORM_NONE);
  EXPECT_EQ(view.OnPreparePrinting(), 1);

  // A later run counts its own lines, not the run before.
  view.SetDisplayForm(FORM_TEXT);
  Start();
  ASSERT_GT(Record(DcVolts(" 1.234")), 0);
  EXPECT_EQ(view.OnPreparePrinting(), 1);
}

TEST_F(PrintCommandsTest, CoverageIsToldOnlyForAListLongerThanTheReport) {
  CQarnView& view = Create();
  view.OnSamplingCommand(cmd::kSampling500ms);
  Start();
  // In this setup the report holds 500 lines: a list of exactly 500 gets no coverage text, and the
  // 501st line makes it say which lines are covered.
  for (int i = 0; i < 500; ++i) ASSERT_GT(Record(DcVolts(" 1.234")), 0);
  EXPECT_EQ(view.ReportCoverage(), "");
  ASSERT_GT(Record(DcVolts(" 1.234")), 0);
  EXPECT_EQ(view.ReportCoverage(), "The report covers lines 1-500 of 501.");
}

TEST_F(PrintCommandsTest, PageOfAnEmptyListSaysSoAndCarriesNoNumber) {
  CQarnView& view = Create();
  RecordingCanvas page;
  // OnPrint on an empty list shows a message through the host and draws no page number.
  view.OnPrint(page, 1);
  EXPECT_EQ(host.MessageTexts(), std::vector<std::string>{"Data not exist !"});
  for (const std::string& op : page.Ops()) EXPECT_EQ(op.find("Page"), std::string::npos) << op;
}

// Records each page number it is asked to print, then prints it as the base class does.
class NumberingView : public CQarnView {
 public:
  using CQarnView::CQarnView;
  void PrintPageNumber(Canvas& canvas, int page) override {
    numbered.push_back(page);
    CQarnView::PrintPageNumber(canvas, page);
  }
  std::vector<int> numbered;
};

TEST_F(PrintCommandsTest, EveryPageEndsWithItsNumberAndTakesTheLineCount) {
  NumberingView numbering(host, store, clock, line);
  numbering.SetPaceClock(paceClock);
  numbering.OnCreate();
  numbering.OnRunStart();
  line.Send(DcVolts(" 1.234"));
  // The tick lets OnTimer take the sent frame, so the run holds one line.
  paceClock.Tick();
  numbering.OnTimer();
  numbering.OnRunStop();
  // The count is forced to 99 so that the check after printing shows OnPrint sets it again from
  // the one recorded line.
  ViewProbe(numbering).m_nLineCount = 99;

  RecordingCanvas page;
  numbering.OnPrint(page, 1);
  ASSERT_FALSE(page.Ops().empty());
  // The number is the page's last drawing op.
  EXPECT_EQ(page.Ops().back(), "text 5900 -15500 \"1 Page\"");
  EXPECT_EQ(numbering.numbered, std::vector<int>{1});
  EXPECT_EQ(numbering.LineCount(), 1);
}

}  // namespace
}  // namespace ql::test_support
