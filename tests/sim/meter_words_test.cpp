/*
 * Tests turning worded meter readings such as "DC 12.34 V" into frames with FrameFor, and into
 * MeterReading fields with ParseMeterReading. Frames are compared as strings from HexBytes,
 * fourteen bytes each in both frame tests. Each rejected text must give an invalid Status with its
 * exact reason, and FrameFor must then return no frame.
 */
#include "sim/meter_words.h"

#include <gtest/gtest.h>

#include <string>

#include "support/frame_builder.h"

namespace ql {
namespace {

using test_support::HexBytes;

TEST(MeterWords, FrameCarriesHighNibbles1ToEAndTheLitBits) {
  const std::optional<std::string> frame = FrameFor("DC 12.34 V");
  ASSERT_TRUE(frame.has_value());
  // The example of docs/frame.md: DC, digits 1 2 3 4, point before digit 3, volt.
  EXPECT_EQ(HexBytes(*frame), "14 20 35 45 5B 69 7F 82 97 A0 B0 C0 D4 E0");
}

TEST(MeterWords, OverloadLightsOAndLOnly) {
  const std::optional<std::string> frame = FrameFor("OHM OL kOhm");
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(HexBytes(*frame), "10 20 30 47 5D 66 78 80 90 A2 B0 C4 D0 E0");
}

// Lowercase "dc" and extra spaces are accepted; -0.512 gives 512 counts, 3 decimals and 4 shown
// digits counting the leading zero, with the milli prefix.
TEST(MeterWords, ParsesDigitsPointAndSign) {
  MeterReading reading;
  ASSERT_TRUE(ParseMeterReading("  dc   -0.512   mV ", reading).ok());
  EXPECT_EQ(reading.function, MeterFunction::kDc);
  EXPECT_TRUE(reading.negative);
  EXPECT_EQ(reading.counts, 512);
  EXPECT_EQ(reading.decimals, 3);
  EXPECT_EQ(reading.shownDigits, 4);
  EXPECT_EQ(reading.prefix, UnitPrefix::kMilli);
  EXPECT_EQ(reading.unit, MeterUnit::kVolt);
}

// One rejected text and the reason the parser must give for it.
struct BadWords {
  const char* words;
  const char* reason;
};

class MeterWordsErrors : public ::testing::TestWithParam<BadWords> {};

TEST_P(MeterWordsErrors, SayWhatCannotBeShown) {
  MeterReading reading;
  const Status status = ParseMeterReading(GetParam().words, reading);
  EXPECT_EQ(status.code(), Status::Code::kInvalid);
  EXPECT_EQ(status.reason(), GetParam().reason);
  // FrameFor refuses the same text the parser rejects.
  EXPECT_FALSE(FrameFor(GetParam().words).has_value());
}

// Rows cover empty text, an unknown function, five digits with or without a point, a repeated or
// badly placed point, a missing unit or number, a unit of another function and a word after the
// unit.
INSTANTIATE_TEST_SUITE_P(
    Words, MeterWordsErrors,
    ::testing::Values(
        BadWords{"", "empty reading"},
        BadWords{
            "VOLT 1 V",
            "unknown function \"VOLT\" (use DC, AC, OHM, CONT, DIODE, FREQ, CAP, DUTY or TEMP)"},
        BadWords{"DC 12.345 V", "\"12.345\" has more than four digits"},
        BadWords{"DC 12345 V", "\"12345\" has more than four digits"},
        BadWords{"DC 1.2.3 V", "\"1.2.3\" is not a number"},
        BadWords{"DC .5 V", "\".5\" needs a digit before the point"},
        BadWords{"DC 5. V", "\"5.\" needs a digit after the point"},
        BadWords{"DC 12.34", "\"DC 12.34\" needs a unit"},
        BadWords{"DC", "\"DC\" needs a number or OL"},
        BadWords{"DC 12.34 kV", "unit \"kV\" does not fit DC (use V, mV, uV, nV, A, mA, uA or nA)"},
        BadWords{"OHM 1.000 mOhm", "unit \"mOhm\" does not fit OHM (use Ohm, kOhm or MOhm)"},
        BadWords{"TEMP 23.5 K", "unit \"K\" does not fit TEMP (use C or F)"},
        BadWords{"FREQ 1.000 Hz Hz", "unexpected \"Hz\" after the unit"}));

}  // namespace
}  // namespace ql
