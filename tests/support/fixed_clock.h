#pragma once
// A wall clock that tells whatever time the test sets: by default 14:02:37
// local time, an hour east of UTC.

#include "run/journal_sink.h"

namespace ql::test_support {

class FixedClock : public WallClock {
 public:
  WallTime time{1'765'371'757'000'000, 3600};  // 2025-12-10 13:02:37 UTC
  WallTime Now() override { return time; }
};

}  // namespace ql::test_support
