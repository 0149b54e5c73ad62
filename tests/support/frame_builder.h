#pragma once
// Display frames made by hand for the tests: the 14 bytes the meter sends
// for a display text and a set of annunciators, or bit by bit, laid out as
// base/frame_layout.h says. The tests do not borrow the simulator's encoder,
// so an encoder fault cannot hide a decoder fault.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/frame_layout.h"

namespace ql::test_support {

// Every byte carries the high nibble its position gives it as the meter sends
// it (0x1 .. 0xE, so bytes 11 to 13 hold the end-of-frame marker C, D, E) and
// a dark low nibble.
inline std::string BlankFrame() {
  std::string frame(frame::kFrameSize, '\0');
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<char>((i + 1) << 4);
  return frame;
}

// Sets the bits of `bit.mask` in byte `bit.byte`.
inline void Light(std::string& frame, frame::Bit bit) {
  frame[bit.byte] = static_cast<char>(static_cast<std::uint8_t>(frame[bit.byte]) | bit.mask);
}

// Lights segment code `code` (frame::kDigitCodes, kLetterO ...) on digit
// `digit` (1 = leftmost).
inline void SetSegments(std::string& frame, int digit, std::uint8_t code) {
  const std::size_t first = frame::DigitFirstByte(digit);
  Light(frame, {first, static_cast<std::uint8_t>((code >> 4) & frame::kFirstByteSegments)});
  Light(frame, {first + 1, static_cast<std::uint8_t>(code & frame::kLowNibble)});
}

// The frame whose display reads `display`, written as the decoder writes it:
// a sign ('-' or a blank), then four digits ('0' .. '9', 'O', 'L' or a blank
// for a dark digit) with at most one '.' between them, e.g. " 1.234",
// "-12.34", " 0123", "- O.L ". The annunciators `lit` are on.
inline std::string MeterFrame(std::string_view display, std::initializer_list<frame::Bit> lit) {
  std::string frame = BlankFrame();
  if (!display.empty() && display[0] == '-') Light(frame, frame::kMinus);
  constexpr std::array<frame::Bit, 3> kPointBefore = {
      frame::kPointBeforeDigit2, frame::kPointBeforeDigit3, frame::kPointBeforeDigit4};
  int digit = 1;
  for (char c : display.substr(display.empty() ? 0 : 1)) {
    if (c == '.') {
      if (digit >= 2 && digit <= frame::kDigitCount) {
        Light(frame, kPointBefore[static_cast<std::size_t>(digit - 2)]);
      }
      continue;
    }
    if (digit > frame::kDigitCount) break;
    if (c >= '0' && c <= '9') {
      SetSegments(frame, digit, frame::kDigitCodes[static_cast<std::size_t>(c - '0')]);
    }
    if (c == 'O') SetSegments(frame, digit, frame::kLetterO);
    if (c == 'L') SetSegments(frame, digit, frame::kLetterL);
    ++digit;
  }
  for (frame::Bit bit : lit) Light(frame, bit);
  return frame;
}

// The overload display: "OL" on digits 2 and 3, with the annunciators `lit` on.
inline std::string OverloadFrame(std::initializer_list<frame::Bit> lit) {
  return MeterFrame("  OL ", lit);
}

// Common readings.
inline std::string DcVolts(std::string_view display) {
  return MeterFrame(display, {frame::kDc, frame::kVolt});
}
inline std::string AcVolts(std::string_view display) {
  return MeterFrame(display, {frame::kAc, frame::kVolt});
}

// `bytes` as two-digit hex numbers between blanks ("14 20 35 ... E0"), as
// docs/frame.md and the simulator's --hex write a frame.
inline std::string HexBytes(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (!text.empty()) text += ' ';
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

}  // namespace ql::test_support
