#pragma once
// The extremes of the readings a statistic box pair (peak hold, min/max)
// has taken in, in the reading's own unit. The modes show them as the panel
// shows a reading: a level rises with the magnitude, a conductance falls as
// the resistance rises, so the magnitudes are kept beside the values.

#include <cmath>
#include <cstdio>

namespace ql {

struct Extremes {
  // Far beyond any reading: the first one taken replaces them.
  static constexpr float kStart = 10000.0f;

  float max = 0.0f;
  float min = 0.0f;
  float largestMagnitude = 0.0f;
  float smallestMagnitude = 0.0f;
  char maxText[11] = {};  // the display text of max, at most 10 characters
  char minText[11] = {};

  // Nothing taken yet.
  void Clear() {
    max = -kStart;
    min = kStart;
    largestMagnitude = 0.0f;
    smallestMagnitude = kStart;
  }
  // `value` alone, its texts left as they are.
  void Restart(float value) {
    max = min = value;
    largestMagnitude = smallestMagnitude = std::fabs(value);
  }
  // Widens the extremes to take in `value`, shown as `text`; a value equal
  // to an extreme takes its text.
  void Take(float value, const char* text) {
    if (!(max > value)) {
      max = value;
      std::snprintf(maxText, sizeof maxText, "%.10s", text);
    }
    if (!(min < value)) {
      min = value;
      std::snprintf(minText, sizeof minText, "%.10s", text);
    }
    const float magnitude = std::fabs(value);
    if (magnitude > largestMagnitude) largestMagnitude = magnitude;
    if (magnitude < smallestMagnitude) smallestMagnitude = magnitude;
  }
};

}  // namespace ql
