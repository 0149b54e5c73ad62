#pragma once
// The pieces of a history trace a painter draws as one polyline each: runs
// of samples with a value, each joined to the one before. A break (pause,
// line lost, a clock set back) or an over-range sample ends a piece, so no
// line is ever drawn across a gap.

#include <cstddef>
#include <vector>

#include "journal/history_reader.h"

namespace ql::journal {

// points[first] to points[last], both included; a piece of one point is a
// sample joined to neither side, drawn as a dot.
struct TracePiece {
  std::size_t first = 0;
  std::size_t last = 0;
};

std::vector<TracePiece> TracePieces(const std::vector<EnvelopePoint>& points);

}  // namespace ql::journal
