#pragma once
// The time column of the list of readings, made from the one clock reading
// of a sample that its journal record carries too.

#include <string>

#include "run/journal_sink.h"

namespace ql {

// The local time of `time` (utc_us + utc_offset_s) as the C locale's "%X"
// writes it, "HH:MM:SS" in 24 hours, whatever locale the program runs in.
std::string ListTimeText(WallTime time);

}  // namespace ql
