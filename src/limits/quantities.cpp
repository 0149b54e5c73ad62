#include "limits/quantities.h"

#include <cmath>

#include "base/ascii_case.h"
#include "decode/classify.h"

namespace ql::limits {

namespace {

constexpr std::string_view kFahrenheit = "\260F";

constexpr std::size_t KeyListSize() {
  std::size_t size = 0;
  for (const Quantity& q : kQuantities) size += q.key.size() + 2;
  return size - 2;
}

constexpr std::array<char, KeyListSize()> MakeKeyList() {
  std::array<char, KeyListSize()> list{};
  std::size_t at = 0;
  for (const Quantity& q : kQuantities) {
    if (at != 0) {
      list[at++] = ',';
      list[at++] = ' ';
    }
    for (const char c : q.key) list[at++] = c;
  }
  return list;
}

constexpr std::array<char, KeyListSize()> kKeyList = MakeKeyList();

}  // namespace

std::optional<std::size_t> QuantityOfClass(char letter) {
  if (letter == 0) return std::nullopt;
  for (std::size_t q = 0; q < kQuantityCount; ++q) {
    for (const char c : kQuantities[q].classes) {
      if (c == letter) return q;
    }
  }
  return std::nullopt;
}

std::optional<std::size_t> QuantityOfKey(std::string_view key) {
  for (std::size_t q = 0; q < kQuantityCount; ++q) {
    if (EqualsIgnoringAsciiCase(kQuantities[q].key, key)) return q;
  }
  return std::nullopt;
}

std::string_view QuantityKeyList() { return {kKeyList.data(), kKeyList.size()}; }

std::optional<PartScale> ScaleOfPart(const PartInfo& part) {
  const std::optional<std::size_t> quantity = QuantityOfClass(ClassOfLabel(part.function));
  if (!quantity) return std::nullopt;
  PartScale scale;
  scale.quantity = *quantity;
  const std::string_view unit = kQuantities[*quantity].unit;
  if (*quantity == QuantityOfClass(class_letter::kTemperature) && part.base_unit == kFahrenheit) {
    // Temperature limits are in degrees Celsius whichever scale the meter shows.
    scale.offset = -32.0;
    scale.multiply = 5.0 * part.factor;
    scale.divide = 9.0;
    return scale;
  }
  if (!unit.empty() && part.base_unit != unit) return std::nullopt;
  // The prefixes are powers of ten: a factor below 1 is the exact reciprocal
  // of a whole number, and dividing by it rounds as the typed limit did.
  if (part.factor < 1.0 && part.factor > 0.0) {
    scale.divide = std::round(1.0 / part.factor);
  } else {
    scale.multiply = part.factor;
  }
  return scale;
}

}  // namespace ql::limits
