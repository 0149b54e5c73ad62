/*
 * Splits envelope points into polylines: a point without a value closes the current piece, and
 * only a joined point with a value extends it.
 */
#include "journal/history_trace.h"

namespace ql::journal {

std::vector<TracePiece> TracePieces(const std::vector<EnvelopePoint>& points) {
  std::vector<TracePiece> pieces;
  bool open = false;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (!points[i].value) {
      open = false;
      continue;
    }
    if (open && points[i].joined) {
      pieces.back().last = i;
    } else {
      pieces.push_back({i, i});
      open = true;
    }
  }
  return pieces;
}

}  // namespace ql::journal
