#pragma once
// What the recording benchmarks time: a view on a simulated meter that
// takes a sample on every tick and hands it to the run's sinks, each tick
// timed; the median goes into the counter "median_us".

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "run/memory_profile_store.h"
#include "run/qarn_view.h"
#include "support/fake_serial_line.h"
#include "support/fixed_clock.h"
#include "support/lean_form_host.h"
#include "support/view_probe.h"

namespace ql::bench {

// The median of `us` as the counter `counter`; nothing when none was timed.
inline void SetMedianCounter(benchmark::State& state, std::vector<double>& us,
                             const char* counter = "median_us") {
  if (us.empty()) return;
  std::nth_element(us.begin(), us.begin() + static_cast<std::ptrdiff_t>(us.size() / 2), us.end());
  state.counters[counter] = us[us.size() / 2];
}

// Ticks of a view recording to `sinks` (none: the view records nothing);
// `after` runs in the timed part, right after each tick, as a face's own
// tick work does.
template <class After>
void TimeRecordingTicks(benchmark::State& state, const std::vector<JournalSink*>& sinks,
                        After after) {
  test_support::FakeSerialLine line;
  MemoryProfileStore store;
  test_support::FixedClock clock;
  test_support::LeanFormHost host;
  SystemWallClock wall;
  CQarnView view(host.Parts(), store, clock, line);
  if (!sinks.empty()) view.SetRecording({sinks, &wall, "bench", "cli", {}});
  view.OnCreate();
  view.OnRunStart();
  test_support::ViewProbe(view).m_link.SetPeriod({});  // every tick takes a sample
  const std::string frame = test_support::DcVoltFrame();
  std::vector<double> us;
  us.reserve(1 << 22);
  for (auto _ : state) {
    line.Send(frame);
    const auto begin = std::chrono::steady_clock::now();
    view.OnTimer();
    after();
    us.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count());
  }
  SetMedianCounter(state, us);
  view.OnRunStop();
  view.SetRecording({});
}

inline void TimeRecordingTicks(benchmark::State& state, const std::vector<JournalSink*>& sinks) {
  TimeRecordingTicks(state, sinks, [] {});
}

}  // namespace ql::bench
