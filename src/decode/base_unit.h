#pragma once
// The quantity a list's unit measures, and the factor from the shown unit to
// it: a run that went from the mV to the V range, or from AC to DC, measured
// one quantity (V), and its values compare once each is times its factor.

#include <optional>
#include <string>
#include <string_view>

namespace ql {

struct BaseUnit {
  std::string unit;     // Latin-1 like the list's unit text: "V", "Ohm", 0xB0 'C', ...
  double factor = 1.0;  // a value in the shown unit times this is in `unit`
};

// The factor of the unit prefix `prefix` as the list shows it: k M m n and
// the micro sign (0xB5), or 'u' for it as the decoder writes it. nullopt for
// any other character.
std::optional<double> PrefixFactor(char prefix);

// The base unit of `listUnit`, the list's trimmed unit text ("mVdc", "k Hz",
// 0xB5 'F', 0xB0 'C'): the prefix becomes the factor and the coupling ("ac",
// "dc") goes. A text that is no known unit is its own base unit, with factor 1.
BaseUnit BaseUnitOf(std::string_view listUnit);

}  // namespace ql
