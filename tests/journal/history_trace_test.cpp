/*
 * Checks that TracePieces splits envelope points into pieces, each given by its first and last
 * index, with a piece ending at every point not joined to the one before and at every over-range
 * point.
 */
#include "journal/history_trace.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace ql::journal {
namespace {

using Pieces = std::vector<std::pair<std::size_t, std::size_t>>;

Pieces PiecesOf(const std::vector<EnvelopePoint>& points) {
  Pieces pieces;
  // Each piece becomes a (first, last) pair so that EXPECT_EQ can compare and print it.
  for (const TracePiece& piece : TracePieces(points)) pieces.emplace_back(piece.first, piece.last);
  return pieces;
}

// A point at `ms` with a value (or over range) and its join to the one before.
EnvelopePoint P(std::optional<double> value, bool joined) { return {0, value, joined}; }

TEST(HistoryTrace, PiecesEndAtEveryBreakAndOverRangeSample) {
  struct Row {
    const char* what;
    std::vector<EnvelopePoint> points;
    Pieces pieces;
  };
  // An empty value marks an over-range sample.
  const std::optional<double> over;
  // In "over range between", index 1 has no value, so pieces are {0,0} and {2,3}, though index 2
  // is joined.
  const Row rows[] = {
      {"none", {}, {}},
      {"one line", {P(1, false), P(2, true), P(3, true)}, {{0, 2}}},
      {"a gap", {P(1, false), P(2, true), P(3, false), P(4, true)}, {{0, 1}, {2, 3}}},
      {"over range between", {P(1, false), P(over, true), P(3, true), P(4, true)}, {{0, 0}, {2, 3}}},
      {"a lone sample between gaps", {P(1, false), P(2, false), P(3, false)}, {{0, 0}, {1, 1}, {2, 2}}},
      {"over range first", {P(over, false), P(2, true)}, {{1, 1}}},
  };
  // row.what names a failing row.
  for (const Row& row : rows) EXPECT_EQ(PiecesOf(row.points), row.pieces) << row.what;
}

}  // namespace
}  // namespace ql::journal
