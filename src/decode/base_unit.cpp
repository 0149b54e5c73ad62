#include "decode/base_unit.h"

#include <array>

#include "decode/classify.h"

namespace ql {
namespace {

struct Prefix {
  char letter;
  double factor;
};

// Classify turns the decoder's 'K' into 'k' before the list sees it.
constexpr std::array<Prefix, 6> kPrefixes = {{
    {'k', 1000.0},
    {'M', 1000000.0},
    {'m', 0.001},
    {kMicroSign, 0.000001},
    {'u', 0.000001},
    {'n', 0.000000001},
}};

struct Base {
  std::string_view text;
  bool prefixed;  // may stand after a prefix
  bool coupled;   // may carry "ac" or "dc" (voltage and current)
};

// Every base the list's units are made of. Siemens comes from the dB mode's
// conductance, dB from its level.
constexpr std::array<Base, 10> kBases = {{
    {"V", true, true},
    {"A", true, true},
    {"Ohm", true, false},
    {"F", true, false},
    {"Hz", true, false},
    {"S", true, false},
    {"%", false, false},
    {"\260C", false, false},
    {"\260F", false, false},
    {"dB", false, false},
}};

std::optional<BaseUnit> Match(std::string_view text, const Base& base) {
  if (base.coupled && (text.ends_with("ac") || text.ends_with("dc"))) text.remove_suffix(2);
  if (!text.ends_with(base.text)) return std::nullopt;
  text.remove_suffix(base.text.size());
  // The prefix stands in the unit's first place, blanks may follow it ("k Hz").
  while (text.ends_with(' ')) text.remove_suffix(1);
  if (text.empty()) return BaseUnit{std::string(base.text), 1.0};
  if (!base.prefixed || text.size() != 1) return std::nullopt;
  const std::optional<double> factor = PrefixFactor(text[0]);
  if (!factor) return std::nullopt;
  return BaseUnit{std::string(base.text), *factor};
}

}  // namespace

std::optional<double> PrefixFactor(char prefix) {
  for (const Prefix& p : kPrefixes) {
    if (p.letter == prefix) return p.factor;
  }
  return std::nullopt;
}

BaseUnit BaseUnitOf(std::string_view listUnit) {
  for (const Base& base : kBases) {
    if (std::optional<BaseUnit> found = Match(listUnit, base)) return *std::move(found);
  }
  return BaseUnit{std::string(listUnit), 1.0};
}

}  // namespace ql
