/*
 * Tests DecodeLcdFrame, which turns a raw frame built by MeterFrame into the six-character
 * display, four-character unit and three-character code of an LcdTexts. The table seeds the code
 * before decoding, because a frame without a function annunciator keeps whatever code was there. A
 * carrier-detect callback is asked only for temperature frames, where it chooses Fahrenheit over
 * Celsius. Further tests show that short frames are rejected without touching the texts, that only
 * the low nibbles of bytes 0 to 12 count, and that a missing callback means Celsius.
 */
#include "decode/lcd_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/frame_layout.h"
#include "support/frame_builder.h"

namespace ql {
namespace {

using test_support::MeterFrame;
namespace f = frame;

// Holds one frame per row. carrier is the answer that the carrier-detect callback gives, and
// codeBefore is the code text left by an earlier frame.
struct DecodeCase {
  const char* name;
  std::string frame;
  bool carrier;
  const char* codeBefore;
  const char* display;
  const char* unit;
  const char* code;
};

std::ostream& operator<<(std::ostream& os, const DecodeCase& c) { return os << c.name; }

class DecodeTable : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTable, GivesTheThreeTexts) {
  const DecodeCase& c = GetParam();
  LcdTexts texts;
  // Seeds the code, since a frame with no function annunciator leaves the code as it was (see
  // NoFunctionAnnunciatorKeepsCode).
  std::snprintf(texts.code, sizeof texts.code, "%s", c.codeBefore);
  ASSERT_TRUE(DecodeLcdFrame(
      c.frame, [&] { return c.carrier; }, texts));
  EXPECT_STREQ(texts.display, c.display);
  EXPECT_STREQ(texts.unit, c.unit);
  EXPECT_STREQ(texts.code, c.code);
}

// Worked rules from the rows. Without a point the display is padded with a trailing blank, so
// "-0129" becomes "-0129 ". A minus moves up to the first lit digit, so "-  5.0" becomes "  -5.0".
// O and L among the digits become " 40000" whatever the sign and point say. A lone L is a blank.
// Duty wins over volt, farad over DC and continuity over ohm. A frame with no annunciators is
// temperature.
INSTANTIATE_TEST_SUITE_P(
    Frames, DecodeTable,
    ::testing::Values(
        DecodeCase{"BlankDisplay", MeterFrame("     ", {f::kDc, f::kVolt}), false, "   ", "      ",
                   "   V", "DC "},
        DecodeCase{"MinusAndPointBeforeDigit3", MeterFrame("-12.34", {f::kDc, f::kVolt}), false,
                   "   ", "-12.34", "   V", "DC "},
        DecodeCase{"PointBeforeDigit2", MeterFrame(" 1.234", {f::kAc, f::kVolt}), false, "   ",
                   " 1.234", "   V", "AC "},
        DecodeCase{"PointBeforeDigit4", MeterFrame(" 567.8", {f::kDc, f::kMilli, f::kAmpere}),
                   false, "   ", " 567.8", "  mA", "DC "},
        DecodeCase{"NoPointLeavesTrailingBlank", MeterFrame("-0129", {f::kDc, f::kVolt}), false,
                   "   ", "-0129 ", "   V", "DC "},
        DecodeCase{"MinusMovesUpToFirstLitDigit", MeterFrame("-  5.0", {f::kDc, f::kVolt}), false,
                   "   ", "  -5.0", "   V", "DC "},
        DecodeCase{"MinusAloneStaysLeft", MeterFrame("-    ", {f::kDc, f::kVolt}), false, "   ",
                   "-     ", "   V", "DC "},
        DecodeCase{"OverloadWhateverSignAndPoint", MeterFrame("- O.L ", {f::kOhm, f::kMega}), false,
                   "   ", " 40000", "MOhm", "OH "},
        DecodeCase{"OverloadPlain", MeterFrame("  OL ", {f::kOhm}), false, "   ", " 40000", " Ohm",
                   "OH "},
        DecodeCase{"LetterLWithoutOIsABlank", MeterFrame(" 12L3", {f::kDc, f::kVolt}), false, "   ",
                   " 12 3 ", "   V", "DC "},
        DecodeCase{"DutyWinsOverVolt", MeterFrame(" 050.0", {f::kVolt, f::kDuty}), false, "   ",
                   " 050.0", "   %", "DU "},
        DecodeCase{"FaradWinsOverDc", MeterFrame(" 4.700", {f::kDc, f::kNano, f::kFarad}), false,
                   "   ", " 4.700", "  nF", "CA "},
        DecodeCase{"KiloOhm", MeterFrame(" 12.34", {f::kOhm, f::kKilo}), false, "   ", " 12.34",
                   "KOhm", "OH "},
        DecodeCase{"KiloHertz", MeterFrame(" 4.500", {f::kHertz, f::kKilo}), false, "   ", " 4.500",
                   "K Hz", "FR "},
        DecodeCase{"MicroAmpere", MeterFrame("  400", {f::kDc, f::kMicro, f::kAmpere}), false,
                   "   ", "  400 ", "  uA", "DC "},
        DecodeCase{"DiodeWithVolt", MeterFrame(" 0.512", {f::kDiode, f::kVolt}), false, "   ",
                   " 0.512", "   V", "DI "},
        DecodeCase{"ContinuityWinsOverOhm", MeterFrame("  12.3", {f::kOhm, f::kContinuity}), false,
                   "   ", "  12.3", " Ohm", "CO "},
        DecodeCase{"TemperatureCelsiusWithCarrierOff", MeterFrame("  23.5", {}), false, "   ",
                   "  23.5", "   C", "TE "},
        DecodeCase{"TemperatureFahrenheitWithCarrierOn", MeterFrame("  74.3", {f::kDc}), true,
                   "   ", "  74.3", "   F", "TE "},
        DecodeCase{"NoFunctionAnnunciatorKeepsCode", MeterFrame(" 12.34", {f::kVolt}), false, "BC ",
                   " 12.34", "   V", "BC "}),
    [](const ::testing::TestParamInfo<DecodeCase>& tested) { return tested.param.name; });

// A frame of 13 bytes is too short, and so is an empty one. The texts keep their defaults, blanks
// for the display and unit, and the code seeded here stays as it was.
TEST(LcdDecoder, ShortFrameIsRejectedAndTextsStay) {
  LcdTexts texts;
  std::snprintf(texts.code, sizeof texts.code, "BC ");
  const std::string frame = MeterFrame(" 12.34", {f::kDc, f::kVolt});
  EXPECT_FALSE(DecodeLcdFrame(frame.substr(0, 13), {}, texts));
  EXPECT_FALSE(DecodeLcdFrame("", {}, texts));
  EXPECT_STREQ(texts.display, "      ");
  EXPECT_STREQ(texts.unit, "    ");
  EXPECT_STREQ(texts.code, "BC ");
}

// Sets the high nibble of every byte, sets byte 13 to all ones and appends extra bytes, then
// expects the same texts as the plain frame. Only the low nibbles of bytes 0 to 12 decide the
// result, and a frame longer than the minimum is accepted.
TEST(LcdDecoder, ReadsOnlyLowNibblesOfBytes0To12) {
  std::string frame = MeterFrame("-12.34", {f::kAc, f::kMilli, f::kVolt});
  LcdTexts plain;
  ASSERT_TRUE(DecodeLcdFrame(frame, {}, plain));
  for (char& byte : frame) byte = static_cast<char>(static_cast<std::uint8_t>(byte) | 0xF0);
  frame[13] = static_cast<char>(0xFF);
  frame += "trailing bytes";
  LcdTexts noisy;
  ASSERT_TRUE(DecodeLcdFrame(frame, {}, noisy));
  EXPECT_STREQ(noisy.display, plain.display);
  EXPECT_STREQ(noisy.unit, plain.unit);
  EXPECT_STREQ(noisy.code, plain.code);
}

// The callback counts its calls. A DC volt frame never asks, and the temperature frame asks
// exactly once, where a true answer gives "   F".
TEST(LcdDecoder, AsksCarrierDetectOnlyForTemperature) {
  int asked = 0;
  auto carrier = [&asked] {
    ++asked;
    return true;
  };
  LcdTexts texts;
  ASSERT_TRUE(DecodeLcdFrame(MeterFrame(" 12.34", {f::kDc, f::kVolt}), carrier, texts));
  EXPECT_EQ(asked, 0);
  ASSERT_TRUE(DecodeLcdFrame(MeterFrame("  23.5", {}), carrier, texts));
  EXPECT_EQ(asked, 1);
  EXPECT_STREQ(texts.unit, "   F");
}

// With an empty callback there is no carrier to read, so temperature falls back to Celsius.
TEST(LcdDecoder, TemperatureWithoutCarrierReaderIsCelsius) {
  LcdTexts texts;
  ASSERT_TRUE(DecodeLcdFrame(MeterFrame("  23.5", {}), {}, texts));
  EXPECT_STREQ(texts.unit, "   C");
  EXPECT_STREQ(texts.code, "TE ");
}

}  // namespace
}  // namespace ql
