/*
 * Implements the arithmetic of summaries. BreakTimes decides whether two neighbouring samples are
 * joined. Summary accumulates count, min, max, Welford mean and M2, and a trapezoid area one
 * sample at a time. Its figures merge either pooled, in unknown order, or appended, in number
 * order with the seam trapezoid counted. SummaryPyramid feeds each sample to every level's open
 * bucket, emits a row when a sample lands in another slot, and Close flushes the rest when a part
 * ends.
 */
#include "journal/summary.h"

#include <algorithm>
#include <cmath>

namespace ql::journal {

void BreakTimes::Add(std::int64_t ms) {
  // upper_bound keeps ms_ sorted and puts an equal time after those already there, so duplicates
  // are kept.
  ms_.insert(std::upper_bound(ms_.begin(), ms_.end(), ms), ms);
}

bool BreakTimes::Between(std::int64_t after, std::int64_t until) const {
  // This is the first break strictly after `after`, so a break at a.ms does not separate a from b,
  // but one at b.ms does.
  const auto next = std::upper_bound(ms_.begin(), ms_.end(), after);
  return next != ms_.end() && *next <= until;
}

bool Adjacent(const SummarySample& a, const SummarySample& b, const BreakTimes& breaks) {
  return b.number == a.number + 1 && b.ms > a.ms && !breaks.Between(a.ms, b.ms);
}

bool Joined(const SummarySample& a, const SummarySample& b, const BreakTimes& breaks) {
  return a.value && b.value && Adjacent(a, b, breaks);
}

namespace {

// The trapezoid between two joined neighbours, value * ms.
double Trapezoid(const SummarySample& a, const SummarySample& b) {
  return (*a.value + *b.value) / 2 * static_cast<double>(b.ms - a.ms);
}

}  // namespace

void Summary::Add(const SummarySample& sample, const BreakTimes& breaks) {
  if (Empty()) {
    // first is taken from the first sample of any kind, over-range ones included.
    first = sample;
  } else if (Joined(last, sample, breaks)) {
    area += Trapezoid(last, sample);
  }
  // last is set before the over-range return, so the next sample's Joined check sees this one even
  // without a value.
  last = sample;
  if (!sample.value) {
    ++over;
    return;
  }
  const double x = *sample.value;
  if (count == 0) {
    min = max = x;
  } else {
    min = std::min(min, x);
    max = std::max(max, x);
  }
  ++count;
  // Welford update. For values 1 then 3: the second gives delta 2, mean 2, m2 += 2 * (3 - 2) = 2,
  // so the standard deviation is sqrt(2 / 1).
  const double delta = x - mean;
  mean += delta / static_cast<double>(count);
  m2 += delta * (x - mean);
}

void Summary::Pool(const Summary& other) {
  // With no values in `other`, only its over-range count is taken; min and max stay as they are.
  if (other.count == 0) {
    over += other.over;
    return;
  }
  if (count == 0) {
    min = other.min;
    max = other.max;
    mean = other.mean;
    m2 = other.m2;
    count = other.count;
    over += other.over;
    return;
  }
  const auto n_a = static_cast<double>(count);
  const auto n_b = static_cast<double>(other.count);
  const double n = n_a + n_b;
  const double delta = other.mean - mean;
  mean += delta * n_b / n;
  m2 += other.m2 + delta * delta * n_a * n_b / n;
  min = std::min(min, other.min);
  max = std::max(max, other.max);
  count += other.count;
  over += other.over;
}

void Summary::Append(const Summary& later, const BreakTimes& breaks) {
  if (later.Empty()) return;
  if (Empty()) {
    *this = later;
    return;
  }
  // The seam pair is the only one neither area already holds.
  const double seam = Joined(last, later.first, breaks) ? Trapezoid(last, later.first) : 0.0;
  Pool(later);
  area += later.area + seam;
  last = later.last;
}

Summary Summary::Scaled(double factor) const {
  Summary scaled = *this;
  scaled.min *= factor;
  scaled.max *= factor;
  scaled.mean *= factor;
  // M2 is a sum of squared deviations, so it scales with the square of the factor.
  scaled.m2 *= factor * factor;
  scaled.area *= factor;
  if (scaled.first.value) *scaled.first.value *= factor;
  if (scaled.last.value) *scaled.last.value *= factor;
  return scaled;
}

double Summary::StandardDeviation() const {
  return count < 2 ? 0.0 : std::sqrt(m2 / static_cast<double>(count - 1));
}

void SummaryPyramid::Add(const SummarySample& sample, const BreakTimes& breaks,
                         std::vector<SummaryRow>& closed) {
  for (int level = 0; level < kSummaryLevels; ++level) {
    Open& bucket = open_[static_cast<std::size_t>(level)];
    const std::int64_t slot = SummarySlot(sample.ms, level);
    // Any change of slot closes the bucket, backwards too, so a clock set back yields a second row
    // for an earlier slot.
    if (bucket.open && bucket.slot != slot) {
      closed.push_back({level, bucket.slot, bucket.figures});
      bucket.open = false;
    }
    if (!bucket.open) {
      // A fresh Open so the new bucket's figures start empty.
      bucket = Open{true, slot, {}};
    }
    bucket.figures.Add(sample, breaks);
  }
}

void SummaryPyramid::Close(std::vector<SummaryRow>& closed) {
  for (int level = 0; level < kSummaryLevels; ++level) {
    Open& bucket = open_[static_cast<std::size_t>(level)];
    if (bucket.open) closed.push_back({level, bucket.slot, bucket.figures});
    bucket.open = false;
  }
}

}  // namespace ql::journal
