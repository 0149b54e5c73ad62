#pragma once
// Whether the meter of a running run can be heard: a pulled cable stays
// "No meter" until the run ends, and a line that is open but quiet (meter
// asleep, switched off, PC output not enabled) is "meter silent" by the rule
// of link/meter_silence.h. The face shows it in a status-bar indicator of its
// own, apart from the message pane that hover tips overwrite.

namespace ql {

enum class MeterState {
  kHeard,   // nothing to tell: idle, or frames arriving
  kNoMeter, // the line was lost during this run
  kSilent,  // recording, and the meter silent (link/meter_silence.h)
};

// The indicator's text for `state`; empty for kHeard.
constexpr const char* MeterStateText(MeterState state) {
  switch (state) {
    case MeterState::kNoMeter:
      return "No meter";
    case MeterState::kSilent:
      return "meter silent";
    case MeterState::kHeard:
      break;
  }
  return "";
}

}  // namespace ql
