// Cost of one 50 ms tick of a run at 500 ms sampling, with a short list and
// with a list of 100,000 lines (about 11 hours at 500 ms), drawing into the
// meter panel and into the trend graph. Flat across the two list sizes: the
// tick never walks the whole list. And the heap a list line costs over a
// day at 500 ms, the fastest sampling.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>

#include "graph/display_form.h"
#include "reliability/long_run.h"
#include "support/view_probe.h"

namespace ql {
namespace {

void RunTicks(benchmark::State& state, int form) {
  test_support::LongRun run(form);
  // The list as a long run leaves it, recorded fast: a sample every tick.
  const std::chrono::milliseconds period = run.view->Link().Period();
  test_support::ViewProbe(*run.view).m_link.SetPeriod({});
  while (run.view->Lines().Count() < state.range(0)) run.Tick();
  test_support::ViewProbe(*run.view).m_link.SetPeriod(period);
  for (auto _ : state) run.Tick();
  state.counters["lines"] = static_cast<double>(run.view->Lines().Count());
}

void BM_TickIntoPanel(benchmark::State& state) { RunTicks(state, FORM_TEXT); }
void BM_TickIntoTrendGraph(benchmark::State& state) { RunTicks(state, FORM_LINE); }

BENCHMARK(BM_TickIntoPanel)->Arg(1)->Arg(100'000);
BENCHMARK(BM_TickIntoTrendGraph)->Arg(1)->Arg(100'000);

// 24 hours into the trend graph (1,728,000 ticks, 216,000 lines): the heap
// the run added, over its lines. The list's blocks and index grow by
// doubling, so the figure moves with where the day ends in a doubling.
void BM_DayOfSamplingHeapPerLine(benchmark::State& state) {
  for (auto _ : state) {
    test_support::LongRun run(FORM_LINE);
    const std::size_t before = test_support::HeapInUse();
    run.Ticks(24LL * test_support::LongRun::kTicksPerHour - run.ticks);
    const int lines = run.view->Lines().Count();
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["heap_bytes_per_line"] =
        static_cast<double>(test_support::HeapInUse() - before) / lines;
  }
}

BENCHMARK(BM_DayOfSamplingHeapPerLine)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace ql
