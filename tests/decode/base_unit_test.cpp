#include "decode/base_unit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

#include "decode/classify.h"
#include "decode/lcd_decoder.h"

namespace ql {
namespace {

struct UnitCase {
  const char* listUnit;  // Latin-1, trimmed, as the list writes it
  const char* base;
  double factor;
};

std::ostream& operator<<(std::ostream& os, const UnitCase& c) {
  return os << '"' << c.listUnit << '"';
}

class BaseUnitTable : public ::testing::TestWithParam<UnitCase> {};

TEST_P(BaseUnitTable, GivesBaseUnitAndFactor) {
  const UnitCase& c = GetParam();
  const BaseUnit base = BaseUnitOf(c.listUnit);
  EXPECT_EQ(base.unit, c.base);
  EXPECT_DOUBLE_EQ(base.factor, c.factor);
}

// Latin-1 in octal: \265 is the micro sign, \260 the degree sign.
constexpr UnitCase kUnits[] = {
    // Voltage and current carry their coupling, which the base unit drops.
    {"Vac", "V", 1.0},
    {"Vdc", "V", 1.0},
    {"mVac", "V", 0.001},
    {"mVdc", "V", 0.001},
    {"\265Vac", "V", 1e-6},
    {"\265Vdc", "V", 1e-6},
    {"nVdc", "V", 1e-9},
    {"Aac", "A", 1.0},
    {"Adc", "A", 1.0},
    {"mAac", "A", 0.001},
    {"mAdc", "A", 0.001},
    {"\265Aac", "A", 1e-6},
    {"\265Adc", "A", 1e-6},
    // Without a coupling: the diode's volts, nanoamperes (no current class)
    // and frames without function annunciators.
    {"V", "V", 1.0},
    {"mV", "V", 0.001},
    {"nA", "A", 1e-9},
    {"mA", "A", 0.001},
    // The decoder's own 'u', should a text come before the micro sign.
    {"uAdc", "A", 1e-6},
    {"Ohm", "Ohm", 1.0},
    {"kOhm", "Ohm", 1000.0},
    {"MOhm", "Ohm", 1e6},
    {"nF", "F", 1e-9},
    {"\265F", "F", 1e-6},
    {"mF", "F", 0.001},
    {"F", "F", 1.0},
    {"Hz", "Hz", 1.0},
    {"k Hz", "Hz", 1000.0},
    {"M Hz", "Hz", 1e6},
    {"nS", "S", 1e-9},
    {"dB", "dB", 1.0},
    {"%", "%", 1.0},
    {"\260C", "\260C", 1.0},
    {"\260F", "\260F", 1.0},
    // Logic, signal out and hFE have no unit.
    {"", "", 1.0},
    // Texts that are no known unit are their own base unit.
    {"KOhm", "KOhm", 1.0},
    {"m%", "m%", 1.0},
    {"k\260C", "k\260C", 1.0},
    {"\260Fdc", "\260Fdc", 1.0},
    {"Ohmdc", "Ohmdc", 1.0},
    {"mmV", "mmV", 1.0},
    {"xV", "xV", 1.0},
    {"dc", "dc", 1.0},
    {"kV x", "kV x", 1.0},
};

INSTANTIATE_TEST_SUITE_P(ListUnits, BaseUnitTable, ::testing::ValuesIn(kUnits));

// The list's unit as the sampling cycle makes it: decoded, classified,
// trimmed, the micro sign for 'u'.
std::string ListUnit(const LcdTexts& texts) {
  std::string unit(texts.unit, strnlen(texts.unit, sizeof texts.unit));
  unit.erase(0, unit.find_first_not_of(' '));
  unit.erase(unit.find_last_not_of(' ') + 1);
  std::replace(unit.begin(), unit.end(), 'u', kMicroSign);
  return unit;
}

// Every unit the decoder makes reaches the list as a known base unit, with
// the reading's own factor: a sample's value times its part's factor is its
// scaled value.
TEST(BaseUnitOf, ListUnitsOfTheDecoderAgreeWithClassify) {
  struct DecoderUnit {
    const char* unit;
    const char* code;
    const char* base;
  };
  const DecoderUnit units[] = {
      {"   V", "AC ", "V"},     {"  mV", "DC ", "V"},   {"  uV", "AC ", "V"},
      {"  nV", "DC ", "V"},     {"   A", "DC ", "A"},   {"  mA", "AC ", "A"},
      {"  uA", "DC ", "A"},     {"  nA", "DC ", "A"},   {" Ohm", "OH ", "Ohm"},
      {"KOhm", "OH ", "Ohm"},   {"MOhm", "OH ", "Ohm"}, {" Ohm", "CO ", "Ohm"},
      {"   V", "DI ", "V"},     {"  nF", "CA ", "F"},   {"  uF", "CA ", "F"},
      {"  mF", "CA ", "F"},     {"  Hz", "FR ", "Hz"},  {"K Hz", "FR ", "Hz"},
      {"M Hz", "FR ", "Hz"},    {"   %", "DU ", "%"},   {"   C", "TE ", "\260C"},
      {"   F", "TE ", "\260F"}, {"    ", "HF ", ""}};
  for (const DecoderUnit& u : units) {
    LcdTexts texts;
    std::snprintf(texts.display, sizeof texts.display, "%s", " 1.234");
    std::snprintf(texts.unit, sizeof texts.unit, "%s", u.unit);
    std::snprintf(texts.code, sizeof texts.code, "%s", u.code);
    const Reading reading = Classify(texts);
    const std::string listUnit = ListUnit(texts);
    const BaseUnit base = BaseUnitOf(listUnit);
    EXPECT_EQ(base.unit, u.base) << '"' << u.unit << "\" as \"" << listUnit << '"';
    EXPECT_EQ(base.factor, reading.factor) << '"' << u.unit << "\" as \"" << listUnit << '"';
  }
}

}  // namespace
}  // namespace ql
