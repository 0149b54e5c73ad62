/*
 * Tests Classify, which turns the three texts of a decoded meter frame (display, unit, code) into
 * a Reading and rewrites the unit and code texts in place. A table covers each function, and
 * separate tests feed frames through DecodeLcdFrame into one LcdTexts, because the code text that
 * Classify leaves behind decides the class of a frame that has no function annunciator.
 * ListOverRange and RangeText are checked against the full scale of each range, and ClassOfLabel
 * against the padded labels that Classify hands out.
 */
#include "decode/classify.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/blanks.h"
#include "decode/lcd_decoder.h"
#include "support/frame_builder.h"

namespace ql {
namespace {

// snprintf cuts each input to its field's size and always ends it with a NUL, so a text that is
// too long is truncated rather than overflowing into the next field.
LcdTexts Texts(const char* display, const char* unit, const char* code) {
  LcdTexts texts;
  std::snprintf(texts.display, sizeof texts.display, "%s", display);
  std::snprintf(texts.unit, sizeof texts.unit, "%s", unit);
  std::snprintf(texts.code, sizeof texts.code, "%s", code);
  return texts;
}

// Holds one reading per row. The inputs are what the decoder writes, and the outputs are the
// class, the label padded to 20 characters, the unit text as Classify rewrites it, the value, the
// scaled value and the decimals. name also becomes the gtest test name, so it must stay a plain
// identifier.
struct ClassifyCase {
  const char* name;
  const char* display;
  const char* unitIn;
  const char* codeIn;
  char classLetter;
  const char* label;
  const char* unitOut;
  float value;
  double scaled;
  int decimals;
};

// Lets gtest print a failing row by its name instead of by its bytes.
std::ostream& operator<<(std::ostream& os, const ClassifyCase& c) { return os << c.name; }

class ClassifyTable : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(ClassifyTable, GivesClassUnitValueAndRange) {
  const ClassifyCase& c = GetParam();
  LcdTexts texts = Texts(c.display, c.unitIn, c.codeIn);
  // texts is not const: Classify rewrites texts.unit (" V" with "AC " becomes " Vac") and puts the
  // class letter into texts.code.
  const Reading reading = Classify(texts);
  EXPECT_EQ(reading.classLetter, c.classLetter);
  EXPECT_STREQ(reading.label, c.label);
  EXPECT_STREQ(texts.unit, c.unitOut);
  // Every row has a class, so the first character of the code always turns into that class letter;
  // "DC " with volts, for instance, becomes "BC ".
  EXPECT_EQ(texts.code[0], c.classLetter);
  EXPECT_EQ(reading.value, c.value);
  EXPECT_DOUBLE_EQ(reading.scaled, c.scaled);
  // The factor is derived as scaled over value. For AcMilliVolt that is 0.001234 / 1.234 = 0.001.
  // Logic is skipped because its scaled value is 0 while its value is ±1, and a zero value would
  // give no ratio. The tolerance is relative because the value is a float, and 1.234f is not
  // exactly 1.234.
  if (c.classLetter != 'M' && c.value != 0.0f) {
    const double factor = c.scaled / static_cast<double>(c.value);
    EXPECT_NEAR(reading.factor, factor, factor * 1e-6);
  }
  EXPECT_EQ(reading.decimals, c.decimals);
  // The journal keeps the label trimmed; it leads back to the class.
  if (c.classLetter != 0) {
    EXPECT_EQ(ClassOfLabel(TrimBlanks(reading.label)), c.classLetter);
  }
}

// Worked examples from the rows: " 120.0" in mA gives 0.12 with one decimal. nA has no current
// class, so it falls to 'D' with the label "mV [DC]", and its unit is left as "  nA". The overload
// display " 40000" in MOhm scales to 4e10. Logic reads L as -1 and H as +1 with a scaled value of
// 0. A blank display reads as 0 with no decimals. The micro sign is Latin-1 \xB5 and the degree
// sign is \xB0.
INSTANTIATE_TEST_SUITE_P(
    Readings, ClassifyTable,
    ::testing::Values(ClassifyCase{"AcMilliVolt", " 1.234", "  mV", "AC ", 'A',
                                   "ACV                 ", "mVac", 1.234f, 0.001234, 3},
                      ClassifyCase{"AcVolt", "-12.34", "   V", "AC ", 'A', "ACV                 ",
                                   " Vac", -12.34f, -12.34, 2},
                      ClassifyCase{"DcVolt", " 123.4", "   V", "DC ", 'B', "DCV                 ",
                                   " Vdc", 123.4f, 123.4, 1},
                      ClassifyCase{"DcAmpere", " 5.000", "   A", "DC ", 'L', "20A [DC]            ",
                                   " Adc", 5.0f, 5.0, 3},
                      ClassifyCase{"AcAmpere", " 1.500", "   A", "AC ", 'K', "20A [AC]            ",
                                   " Aac", 1.5f, 1.5, 3},
                      ClassifyCase{"DcMilliAmpere", " 120.0", "  mA", "DC ", 'J',
                                   "mA [DC]             ", "mAdc", 120.0f, 0.12, 1},
                      ClassifyCase{"AcMilliAmpere", " 12.00", "  mA", "AC ", 'I',
                                   "mA [AC]             ", "mAac", 12.0f, 0.012, 2},
                      ClassifyCase{"DcMicroAmpere", "  400 ", "  uA", "DC ", 'W',
                                   "\xB5"
                                   "A [DC]             ",
                                   "uAdc", 400.0f, 0.0004, 0},
                      ClassifyCase{"AcMicroAmpere", " 200.0", "  uA", "AC ", 'X',
                                   "\xB5"
                                   "A [AC]             ",
                                   "uAac", 200.0f, 0.0002, 1},
                      ClassifyCase{"DcNanoAmpereHasNoCurrentClass", " 12.00", "  nA", "DC ", 'D',
                                   "mV [DC]             ", "  nA", 12.0f, 12e-9, 2},
                      ClassifyCase{"AcWithoutUnitStaysAcv", " 12.00", "    ", "AC ", 'A',
                                   "ACV                 ", "    ", 12.0f, 12.0, 2},
                      ClassifyCase{"CapacitanceNano", " 4.700", "  nF", "CA ", 'H',
                                   "CAPACITANCE         ", "  nF", 4.7f, 4.7e-9, 3},
                      ClassifyCase{"KiloOhm", " 12.34", "KOhm", "OH ", 'E', "OHM                 ",
                                   "kOhm", 12.34f, 12340.0, 2},
                      ClassifyCase{"MegaOhm", " 2.000", "MOhm", "OH ", 'E', "OHM                 ",
                                   "MOhm", 2.0f, 2000000.0, 3},
                      ClassifyCase{"Continuity", "  12.3", " Ohm", "CO ", 'E',
                                   "OHM                 ", " Ohm", 12.3f, 12.3, 1},
                      ClassifyCase{"Diode", " 0.512", "   V", "DI ", 'G', "DIODE               ",
                                   "   V", 0.512f, 0.512, 3},
                      ClassifyCase{"TemperatureCelsius", "  23.5", "   C", "TE ", 'O',
                                   "TEMPERATURE         ",
                                   "  \xB0"
                                   "C",
                                   23.5f, 23.5, 1},
                      ClassifyCase{"TemperatureFahrenheit", "  74.3", "   F", "TE ", 'O',
                                   "TEMPERATURE         ",
                                   "  \xB0"
                                   "F",
                                   74.3f, 74.3, 1},
                      ClassifyCase{"KiloHertz", " 4.500", "K Hz", "FR ", 'U',
                                   "FREQUENCY           ", "k Hz", 4.5f, 4500.0, 3},
                      ClassifyCase{"Duty", "  50.0", "   %", "DU ", 'Y', "DUTY                ",
                                   "   %", 50.0f, 50.0, 1},
                      ClassifyCase{"Overload", " 40000", "MOhm", "OH ", 'E', "OHM                 ",
                                   "MOhm", 40000.0f, 4e10, 0},
                      ClassifyCase{"BlankDisplayIsZero", "      ", "   V", "DC ", 'B',
                                   "DCV                 ", " Vdc", 0.0f, 0.0, 0},
                      ClassifyCase{"LogicLow", "  L   ", "    ", "LO ", 'M', "LOGIC               ",
                                   "    ", -1.0f, 0.0, 0},
                      ClassifyCase{"LogicHigh", "  H   ", "    ", "LO ", 'M',
                                   "LOGIC               ", "    ", 1.0f, 0.0, 0},
                      ClassifyCase{"SignalOut", " 1.000", "    ", "FG ", 'N',
                                   "SIGNAL OUT          ", "    ", 1.0f, 1.0, 3},
                      ClassifyCase{"Hfe", "  120 ", "    ", "HF ", 'V', "hFE                 ",
                                   "    ", 120.0f, 120.0, 0}),
    [](const ::testing::TestParamInfo<ClassifyCase>& tested) { return tested.param.name; });

// With a blank code and no earlier class, Classify names no class and leaves the code text
// untouched.
TEST(Classify, BlankCodeAfterRunStartHasNoClass) {
  LcdTexts texts = Texts(" 12.34", "   V", "   ");
  const Reading reading = Classify(texts);
  EXPECT_EQ(reading.classLetter, 0);
  EXPECT_STREQ(texts.code, "   ");
}

// The first frame leaves "BC " behind. The second frame has no function annunciator, so the
// decoder keeps "BC " and Classify stays in class B. The unit "  mA" is not rewritten to fit DCV.
TEST(Classify, FrameWithoutFunctionKeepsClassOfFrameBefore) {
  using test_support::MeterFrame;
  LcdTexts texts;
  ASSERT_TRUE(DecodeLcdFrame(MeterFrame(" 12.34", {frame::kDc, frame::kVolt}), {}, texts));
  EXPECT_EQ(Classify(texts).classLetter, 'B');
  EXPECT_STREQ(texts.code, "BC ");

  // Only the milli-ampere annunciators: no function annunciator at all.
  ASSERT_TRUE(DecodeLcdFrame(MeterFrame(" 12.34", {frame::kMilli, frame::kAmpere}), {}, texts));
  const Reading next = Classify(texts);
  EXPECT_EQ(next.classLetter, 'B');
  EXPECT_STREQ(next.label, "DCV                 ");
  EXPECT_STREQ(texts.unit, "  mA");
}

// Unlike class B, which stamps its letter into the code, class D leaves the decoder's code text as
// it stands.
TEST(Classify, DcClassesAreDerivedAgainFromTheNextUnit) {
  using test_support::MeterFrame;
  LcdTexts texts;
  // Class D keeps the code "DC", so the next frame's unit picks the class.
  ASSERT_TRUE(
      DecodeLcdFrame(MeterFrame(" 12.00", {frame::kDc, frame::kNano, frame::kAmpere}), {}, texts));
  EXPECT_EQ(Classify(texts).classLetter, 'D');
  ASSERT_TRUE(DecodeLcdFrame(MeterFrame(" 12.00", {frame::kMilli, frame::kAmpere}), {}, texts));
  // " mA" with "DC " yields 'J', and the unit is rewritten to "mAdc", just as in the DcMilliAmpere
  // row of the table.
  EXPECT_EQ(Classify(texts).classLetter, 'J');
  EXPECT_STREQ(texts.unit, "mAdc");
}

// Overload depends on where O and L stand among the digits, not on the decimal point. "  OL " and
// "  O.L " count as overload, but " O.L  ", shifted one place left, does not. overRange follows
// overload in every case.
TEST(Classify, OverloadNamesNoRangeWhateverThePointSays) {
  using test_support::MeterFrame;
  struct Case {
    const char* display;
    bool overload;
  };
  for (const Case& c : {Case{"  OL ", true}, Case{"  O.L ", true}, Case{" O.L  ", false},
                        Case{" 1.234", false}}) {
    SCOPED_TRACE(c.display);
    LcdTexts texts;
    ASSERT_TRUE(DecodeLcdFrame(MeterFrame(c.display, {frame::kDc, frame::kVolt}), {}, texts));
    const Reading reading = Classify(texts);
    EXPECT_EQ(reading.overload, c.overload);
    EXPECT_EQ(reading.overRange, c.overload);
  }
}

// One row for ListOverRange: the display text as the list holds it, the class, the number of
// decimals, and whether the reading is over its range.
struct OverCase {
  const char* display;
  char classLetter;
  int decimals;
  bool over;
};

std::ostream& operator<<(std::ostream& os, const OverCase& c) {
  return os << '"' << c.display << "\" class " << c.classLetter << " decimals " << c.decimals;
}

class OverRangeTable : public ::testing::TestWithParam<OverCase> {};

TEST_P(OverRangeTable, ComparesAgainstTheLimitOfTheRange) {
  const OverCase& c = GetParam();
  // ListOverRange works from the display text, not from a Reading, so each row needs only the
  // text, the class and the decimals.
  EXPECT_EQ(ListOverRange(c.display, c.classLetter, c.decimals), c.over);
}

// The rows show the rules. Class B with 0 decimals is over at " 3999 " but not at 3998, and a
// negative -3999 is not over. Frequency 'U' has a full scale of 5000 or 5.000 and is also over at
// 40000. Logic 'M' and signal out 'N' are never over, and a blank display is never over.
INSTANTIATE_TEST_SUITE_P(
    Limits, OverRangeTable,
    ::testing::Values(
        OverCase{" 3999 ", 'B', 0, true}, OverCase{" 3998 ", 'B', 0, false},
        OverCase{"-3999 ", 'B', 0, false},
        // The single-precision value against double limits: these
        // two displays at a limit are over, 399.9 is not.
        OverCase{" 39.99", 'B', 2, true}, OverCase{" 3.999", 'A', 3, true},
        OverCase{" 399.9", 'E', 1, false}, OverCase{" 39.98", 'B', 2, false},
        OverCase{" 40000", 'E', 0, true}, OverCase{" 40000", 'M', 0, false},
        OverCase{" 40000", 'N', 0, false}, OverCase{" 4.500", 'U', 3, false},
        OverCase{" 5.000", 'U', 3, true}, OverCase{" 4999 ", 'U', 0, false},
        OverCase{" 5000 ", 'U', 0, true}, OverCase{" 499.9", 'U', 1, false},
        OverCase{" 40000", 'U', 0, true}, OverCase{"      ", 'B', 0, false}));

// The match is exact. The Latin-1 micro sign \265 names 'W', but an ASCII 'u' does not. Lower
// case, a trailing blank, an empty text or a unit text such as "Vdc" all give 0, so a label must
// be trimmed before it is looked up.
TEST(ClassOfLabelTest, OnlyALabelAsTheReadingCarriesItNamesAClass) {
  EXPECT_EQ(ClassOfLabel("\265A [DC]"), 'W');
  EXPECT_EQ(ClassOfLabel("A [CURRENT] / AUX"), 'R');
  for (const char* other : {"uA [DC]", "dcv", "DCV ", "", "Vdc"}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(ClassOfLabel(other), 0);
  }
}

// The decimals move the point within 3999 ('B' with 1 decimal gives "399.9"), and frequency uses
// 5000 instead. Logic, signal out and decimals outside 0 to 3 give an empty text.
TEST(RangeTextTest, FullScaleOfTheRangeTheListTestsAgainst) {
  struct Case {
    char classLetter;
    int decimals;
    const char* text;
  };
  for (const Case& c :
       {Case{'B', 0, "3999"}, Case{'B', 1, "399.9"}, Case{'D', 2, "39.99"}, Case{'E', 3, "3.999"},
        // hFE counts like the others; only frequency has its own.
        Case{'V', 0, "3999"}, Case{'U', 0, "5000"}, Case{'U', 1, "500.0"}, Case{'U', 2, "50.00"},
        Case{'U', 3, "5.000"},
        // No range: logic, signal out, and decimals no range has.
        Case{'M', 0, ""}, Case{'N', 2, ""}, Case{'B', 4, ""}, Case{'B', -1, ""}}) {
    // Tags a failure with the class and the decimals, for example "B 1".
    SCOPED_TRACE(std::string(1, c.classLetter) + " " + std::to_string(c.decimals));
    EXPECT_EQ(RangeText(c.classLetter, c.decimals), c.text);
  }
}

}  // namespace
}  // namespace ql
