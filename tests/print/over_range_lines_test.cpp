// Over-range lines (" OVER ") on the screen's trend graph and in the printed
// graph report alike: no value is drawn for them, they pick no scale and the
// report's extremes leave them out.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "graph/display_form.h"
#include "graph/recording_canvas.h"
#include "graph/trend_graph.h"
#include "print/report.h"
#include "support/reading_lines.h"

namespace ql {
namespace {

using Ops = std::vector<std::string>;
using test_support::ReadingLine;

// The operations after the last one that starts with `marker`.
Ops After(const Ops& ops, const std::string& marker) {
  auto last = std::find_if(ops.rbegin(), ops.rend(),
                           [&](const std::string& op) { return op.rfind(marker, 0) == 0; });
  return last == ops.rend() ? Ops{} : Ops(last.base(), ops.end());
}

bool Has(const Ops& ops, const std::string& op) {
  return std::find(ops.begin(), ops.end(), op) != ops.end();
}

struct OverCase {
  const char* name;
  std::vector<std::string> values;  // value fields of DCV lines, oldest first
  std::string screenTop;            // the screen's top scale text
  Ops screenLine;                   // the plot of the line form
  int screenBars;                   // bars of the bar form
  std::string paperTop;             // the report's top scale text
  Ops paperLine;                    // the report's plot of the line form
  int paperBars;                    // bars of the report's bar form (19 strokes each)
  std::string max, min;             // the report's extremes
};

std::ostream& operator<<(std::ostream& os, const OverCase& c) { return os << c.name; }

class OverRangeLines : public ::testing::TestWithParam<OverCase> {
 protected:
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const std::string& value : GetParam().values) {
      lines.push_back(ReadingLine(value, " Vdc", "DCV"));
    }
    return lines;
  }
  Ops Screen(int form) const {
    const std::vector<std::string> lines = Lines();
    VectorLineSource list(lines);
    RecordingCanvas canvas;
    GraphValues values{};
    char label[10] = {};
    DrawTrendGraph(canvas, list, form, values, label);
    return canvas.Ops();
  }
  Ops Paper(int form) const {
    const std::vector<std::string> lines = Lines();
    VectorLineSource list(lines);
    RecordingCanvas canvas;
    ReportContext context;
    context.displayForm = form;
    GraphValues values{};
    PrintReportPage(canvas, 1, list, context, values);
    return canvas.Ops();
  }
};

long Count(const Ops& ops, const std::string& prefix) {
  return std::count_if(ops.begin(), ops.end(),
                       [&](const std::string& op) { return op.rfind(prefix, 0) == 0; });
}

TEST_P(OverRangeLines, AreNoValueOnTheGraphOrInTheReport) {
  const OverCase& c = GetParam();
  const Ops screenLine = Screen(FORM_LINE);
  const bool point = c.screenTop.find('.') != std::string::npos;
  EXPECT_TRUE(Has(screenLine, (point ? "text 7 2 \"" : "text 12 2 \"") + c.screenTop + "\""));
  EXPECT_EQ(After(screenLine, "vtext"), c.screenLine);
  EXPECT_EQ(Count(After(Screen(FORM_BAR), "vtext"), "pixel"), c.screenBars);

  const Ops paperLine = Paper(FORM_LINE);
  EXPECT_TRUE(Has(paperLine, (point ? "text 1100 -5100 \"" : "text 1200 -5100 \"") + c.paperTop + "\""));
  EXPECT_EQ(After(paperLine, "text 5400 -13500"), c.paperLine);
  EXPECT_EQ(Count(After(Paper(FORM_BAR), "text 5400 -13500"), "pixel"), 19L * c.paperBars);
  EXPECT_TRUE(Has(paperLine, "text 1800 -3000 \"Value of Maximum   : " + c.max + "\""));
  EXPECT_TRUE(Has(paperLine, "text 1800 -3500 \"Value of Minimum   : " + c.min + "\""));
}

// DCV with the point in column 16: -4 .. 4. On screen y = 135 -
// trunc((v + 4) * 129 / 8), x = 45 + 4 i / 5; on paper y = -13000 +
// (v + 4) * 1000, x = 1800 + 19 i.
INSTANTIATE_TEST_SUITE_P(
    Lists, OverRangeLines,
    ::testing::Values(
        OverCase{"amid values: the line breaks",
                 {" 2.000", " OVER ", " 1.000", " OVER ", " OVER ", " 3.000"},
                 "4.000",
                 {"moveto 45 39", "lineto 45 39", "moveto 46 55", "lineto 46 55", "moveto 49 23",
                  "lineto 49 23"},
                 3,
                 "4.000",
                 {"moveto 1800 -7000", "lineto 1800 -7000", "moveto 1838 -8000",
                  "lineto 1838 -8000", "moveto 1895 -6000", "lineto 1895 -6000"},
                 3,
                 "3.000000",
                 "1.000000"},
        OverCase{"the extremes leave them out",
                 {" 1.000", " OVER ", " OVER ", " 2.000"},
                 "4.000",
                 {"moveto 45 55", "lineto 45 55", "moveto 47 39", "lineto 47 39"},
                 2,
                 "4.000",
                 {"moveto 1800 -8000", "lineto 1800 -8000", "moveto 1857 -7000",
                  "lineto 1857 -7000"},
                 2,
                 "2.000000",
                 "1.000000"},
        OverCase{"second: a line in range picks the scale",
                 {" 12.34", " OVER ", " 20.00"},
                 "40.00",
                 {"moveto 45 51", "lineto 45 51", "moveto 46 39", "lineto 46 39"},
                 2,
                 "40.00",
                 {"moveto 1800 -7766", "lineto 1800 -7766", "moveto 1838 -7000",
                  "lineto 1838 -7000"},
                 2,
                 "20.000000",
                 "12.340000"},
        OverCase{"all over: nothing is drawn",
                 {" OVER ", " OVER "},
                 "4000",
                 {},
                 0,
                 "4000",
                 {},
                 0,
                 "0.000000",
                 "0.000000"}));

}  // namespace
}  // namespace ql
