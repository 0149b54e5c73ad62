// The quantities limits are set on: every measuring class in exactly one,
// and a part's values turned into the quantity's unit exactly as a typed
// limit reads, whatever the range.

#include "limits/quantities.h"

#include <gtest/gtest.h>

#include <string>

#include "decode/class_letters.h"

namespace ql::limits {
namespace {

TEST(QuantitiesTest, EveryClassWithAValueIsInExactlyOneQuantity) {
  namespace cl = class_letter;
  for (char letter = cl::kFirst; letter <= cl::kLast; ++letter) {
    SCOPED_TRACE(std::string(1, letter));
    int found = 0;
    for (const Quantity& q : kQuantities) {
      for (const char c : q.classes) found += c == letter ? 1 : 0;
    }
    const bool no_value = letter == cl::kLogic || letter == cl::kSignalOut ||
                          letter == cl::kSetup || letter == cl::kSelfTest;
    EXPECT_EQ(found, no_value ? 0 : 1);
  }
  EXPECT_EQ(QuantityOfKey("dcv"), QuantityOfClass(cl::kDcMilliVolt));
  EXPECT_FALSE(QuantityOfKey("DCVX"));
  EXPECT_NE(QuantityKeyList().find("DCV, ACV, DCA"), std::string_view::npos);
}

TEST(QuantitiesTest, PartsBecomeTheirQuantityInItsUnit) {
  struct Case {
    PartInfo part;
    double value;
    const char* quantity;  // nullptr: no limits apply
    double expected;
  };
  const Case cases[] = {
      {{"DCV", "Vdc", "39.99", "V", 1.0}, 12.8, "DCV", 12.8},
      // The mV range reads exactly the limit typed in V.
      {{"mV [DC]", "mVdc", "399.9", "V", 0.001}, 12800.0, "DCV", 12.8},
      {{"DCV", "mVdc", "399.9", "V", 0.001}, 250.0, "DCV", 0.25},
      {{"20A [DC]", "Adc", "39.99", "A", 1.0}, 1.5, "DCA", 1.5},
      {{"\265A [AC]", "\265Aac", "399.9", "A", 0.000001}, 5.0, "ACA", 0.000005},
      {{"OHM", "kOhm", "3.999", "Ohm", 1000.0}, 4.7, "Ohm", 4700.0},
      {{"FREQUENCY", "k Hz", "5.000", "Hz", 1000.0}, 1.25, "Hz", 1250.0},
      {{"TEMPERATURE", "\260C", "3999", "\260C", 1.0}, 80.0, "Temp", 80.0},
      // Temperature limits are in Celsius whichever scale the meter shows.
      {{"TEMPERATURE", "\260F", "3999", "\260F", 1.0}, 212.0, "Temp", 100.0},
      {{"LOGIC", "", "", "", 1.0}, 1.0, nullptr, 0.0},
      {{"", "", "", "", 1.0}, 1.0, nullptr, 0.0},
      // A unit its quantity's limits are not written in is never compared.
      {{"DCV", "dB", "", "dB", 1.0}, 3.0, nullptr, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part.function + " " + c.part.unit);
    const std::optional<PartScale> scale = ScaleOfPart(c.part);
    if (c.quantity == nullptr) {
      EXPECT_FALSE(scale);
      continue;
    }
    ASSERT_TRUE(scale);
    EXPECT_EQ(kQuantities[scale->quantity].key, c.quantity);
    EXPECT_EQ((*scale)(c.value), c.expected);
  }
}

}  // namespace
}  // namespace ql::limits
