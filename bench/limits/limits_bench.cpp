// What the limits add to a recording tick, with 8 limits set: the watch's
// own share (a sample handed to it and its tick, "median_us"), and a whole
// recording tick of the view without and with the watch among its sinks
// ("median_us" each; the difference is the added cost). The readings swing
// across the DC limits so that alarms rise and clear along the way.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "limits/limit_watch.h"
#include "run/memory_profile_store.h"
#include "support/recording_ticks.h"

namespace ql::limits {
namespace {

using Clock = std::chrono::steady_clock;

LimitSettings EightLimits() {
  MemoryProfileStore store;
  for (const auto& [key, value] :
       {std::pair{"DCVLow", "11.5"}, std::pair{"DCVHigh", "12.8"}, std::pair{"DCVDelay", "100ms"},
        std::pair{"ACVLow", "207"}, std::pair{"ACVHigh", "253"}, std::pair{"DCALow", "1m"},
        std::pair{"DCAHigh", "2"}, std::pair{"OhmHigh", "4.7k"}, std::pair{"TempHigh", "85"},
        std::pair{"DCVHysteresis", "50m"}}) {
    store.Set("Limits", key, value);
  }
  return ReadLimitSettings(store).settings;
}

class Quiet : public AlarmListener {
 public:
  void AlarmChanged(const AlarmEvent& event) override { benchmark::DoNotOptimize(&event); }
};

class NullSink : public JournalSink {
 public:
  void BeginRun(const RunInfo&, WallTime) override {}
  void Record(const JournalSample& sample) override { benchmark::DoNotOptimize(&sample); }
  void Event(const RunEvent&) override {}
};

void BM_WatchAlone(benchmark::State& state) {
  Quiet quiet;
  LimitWatch watch(EightLimits(), SteadyClock(), quiet);
  RunInfo info;
  info.sampling_ms = 500;
  watch.BeginRun(info, {});
  JournalSample sample;
  sample.list_line = " 14:02:37        12.34  Vdc          DCV";
  sample.part = PartInfo{"DCV", "Vdc", "39.99", "V", 1.0};
  std::vector<double> us;
  us.reserve(1 << 22);
  std::int64_t i = 0;
  for (auto _ : state) {
    // 11.0 .. 13.5 V and back: across both limits and their hysteresis.
    sample.value = 11.0 + 0.01 * static_cast<double>(i % 250);
    sample.time.utc_us = i * 50'000;
    const auto begin = Clock::now();
    watch.Record(sample);
    watch.Tick(sample.time);
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
    ++i;
  }
  bench::SetMedianCounter(state, us);
}

void ViewTicks(benchmark::State& state, bool watched) {
  SystemWallClock wall;
  NullSink sink;
  Quiet quiet;
  LimitWatch watch(EightLimits(), SteadyClock(), quiet);
  std::vector<JournalSink*> sinks{&sink};
  if (watched) sinks.push_back(&watch);
  bench::TimeRecordingTicks(state, sinks, [&] {
    if (watched) watch.Tick(wall.Now());
  });
}

void BM_ViewTickWithoutLimits(benchmark::State& state) { ViewTicks(state, false); }
void BM_ViewTickWithEightLimits(benchmark::State& state) { ViewTicks(state, true); }

BENCHMARK(BM_WatchAlone);
BENCHMARK(BM_ViewTickWithoutLimits);
BENCHMARK(BM_ViewTickWithEightLimits);

}  // namespace
}  // namespace ql::limits
