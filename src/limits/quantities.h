#pragma once
// The quantities a limit can be set on, made of the decoder's function
// classes: limits follow the quantity, not the range or the class, so a run
// that goes from the mV to the V range, or from mA to 20 A, keeps them.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "decode/class_letters.h"
#include "run/journal_sink.h"

namespace ql::limits {

struct Quantity {
  std::string_view key;   // starts its settings' keys and the command line's bounds: "DCV"
  std::string_view name;  // as a dialog lists it
  std::string_view unit;  // the base unit limits are written in, Latin-1; empty: as shown
  std::array<char, 3> classes;  // the decoder's classes that measure it; 0 pads
};

namespace cl = class_letter;

// Every class that shows a measured value is in exactly one quantity; logic,
// signal out, setup and self test show none and have no limits.
inline constexpr std::array<Quantity, 15> kQuantities = {{
    {"DCV", "DC voltage", "V", {cl::kDcVolt, cl::kDcMilliVolt, 0}},
    {"ACV", "AC voltage", "V", {cl::kAcVolt, cl::kAcMilliVolt, 0}},
    {"DCA", "DC current", "A", {cl::kDcMilliAmp, cl::kDc20Amp, cl::kDcMicroAmp}},
    {"ACA", "AC current", "A", {cl::kAcMilliAmp, cl::kAc20Amp, cl::kAcMicroAmp}},
    {"Ohm", "Resistance", "Ohm", {cl::kOhm, 0, 0}},
    {"Cap", "Capacitance", "F", {cl::kCapacitance, 0, 0}},
    {"Hz", "Frequency", "Hz", {cl::kFrequency, 0, 0}},
    {"Temp", "Temperature", "\260C", {cl::kTemperature, 0, 0}},
    {"Diode", "Diode", "V", {cl::kDiode, 0, 0}},
    {"Siemens", "Conductance", "S", {cl::kNanoSiemens, 0, 0}},
    {"Duty", "Duty cycle", "%", {cl::kDuty, 0, 0}},
    {"hFE", "Transistor gain", "", {cl::kHfe, 0, 0}},
    {"Humidity", "Humidity / aux", "", {cl::kHumidity, 0, 0}},
    {"Pressure", "Pressure / aux", "", {cl::kPressure, 0, 0}},
    {"AuxA", "Aux current", "", {cl::kAuxCurrent, 0, 0}},
}};

inline constexpr std::size_t kQuantityCount = kQuantities.size();

// The quantity class `letter` measures; nullopt for none.
std::optional<std::size_t> QuantityOfClass(char letter);

// The quantity whose key is `key`, letters in any case; nullopt for none.
std::optional<std::size_t> QuantityOfKey(std::string_view key);

// The keys one after another, for a message: "DCV, ACV, ...".
std::string_view QuantityKeyList();

// How a part's values become values of its quantity in the quantity's unit:
// (value + offset) * multiply / divide. Dividing by 1000 where the part's
// factor is 0.001 keeps 12800 mV exactly 12.8 V, as the limit was typed.
struct PartScale {
  std::size_t quantity = 0;
  double offset = 0.0;
  double multiply = 1.0;
  double divide = 1.0;
  double operator()(double value) const { return (value + offset) * multiply / divide; }
};

// The scale of `part`, or nullopt when its function has no quantity or its
// base unit is not one its quantity's limits can be written in.
std::optional<PartScale> ScaleOfPart(const PartInfo& part);

}  // namespace ql::limits
