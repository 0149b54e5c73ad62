// The history window on a long run (support/long_run.h: 10 M samples, 58
// days at 500 ms, recorded through the journal's writer), offscreen, as a
// user meets it: opened on the whole run until its plot has drawn the
// envelope ("open_ms"); zoom and pan steps until the plot has drawn the new
// span (median and 99th percentile); following a live run, from the
// window's poll to the plot drawn with the new sample; and the memory the
// window takes while open and zoomed through spans from the whole run to a
// minute ("rss_growth_mb"). Every step is timed to the end of the plot's
// last paint it caused.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/dialogs/dialogs.h"
#include "app/history/history_window.h"
#include "support/long_run.h"
#include "support/offscreen_app.h"
#include "support/test_journal.h"

namespace ql {
namespace {

using Clock = std::chrono::steady_clock;

QApplication& App() { return ql::bench::OffscreenApp<QApplication>(); }
// The window asks nothing of the user in these runs.
ql::QtDialogs& NoDialogs() {
  static ql::QtDialogs dialogs;
  return dialogs;
}

// A step is over when the plot has not painted for this long.
constexpr auto kQuiet = std::chrono::milliseconds(60);
constexpr auto kGiveUp = std::chrono::seconds(10);

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Times the paints of a window's plot and the window's poll timer.
class Watch : public QObject {
 public:
  explicit Watch(HistoryWindow& window) : window_(window) {
    qApp->installEventFilter(this);
  }
  ~Watch() override { qApp->removeEventFilter(this); }

  std::int64_t Paints() const { return paints_; }
  Clock::time_point LastPaintEnd() const { return last_paint_end_; }
  Clock::time_point LastPoll() const { return last_poll_; }
  // How long each paint took, in ms.
  std::vector<double>& PaintMs() { return paint_ms_; }

  // Runs the event loop until the plot has painted at least `paints` times
  // more and then stayed still; returns when its last paint ended.
  Clock::time_point Settle(std::int64_t paints = 1) {
    const std::int64_t wanted = paints_ + paints;
    const Clock::time_point deadline = Clock::now() + kGiveUp;
    while (Clock::now() < deadline) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      if (paints_ >= wanted && Clock::now() - last_paint_end_ >= kQuiet) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return last_paint_end_;
  }

 protected:
  bool eventFilter(QObject* target, QEvent* event) override {
    if (event->type() == QEvent::Timer && target->parent() == &window_ &&
        qobject_cast<QTimer*>(target) != nullptr) {
      last_poll_ = Clock::now();
    }
    if (event->type() != QEvent::Paint || target->objectName() != QStringLiteral("historyPlot"))
      return false;
    const Clock::time_point begin = Clock::now();
    target->event(event);
    last_paint_end_ = Clock::now();
    paint_ms_.push_back(Ms(last_paint_end_ - begin));
    ++paints_;
    return true;
  }

 private:
  HistoryWindow& window_;
  std::int64_t paints_ = 0;
  Clock::time_point last_paint_end_{};
  Clock::time_point last_poll_{};
  std::vector<double> paint_ms_;
};

// A window shown on run `run_id` and drawn, its paints watched.
struct ShownWindow {
  HistoryWindow window;
  Watch watch{window};
  ShownWindow(const std::string& path, std::int64_t run_id) : window(NoDialogs(), path, run_id, nullptr) {
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    while (!window.Drawn()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    watch.Settle();
  }
};

void SetFigures(benchmark::State& state, const char* name, std::vector<double> ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  state.counters[std::string(name) + "_median_ms"] = ms[ms.size() / 2];
  state.counters[std::string(name) + "_p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  state.counters[std::string(name) + "_max_ms"] = ms.back();
}

double RssMb() {
  long pages = 0, resident = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

const std::string& LongRunPath() {
  static const std::string path = [] {
    bool made_now = false;
    return bench::CachedLongRun(bench::LongRunSamples(), made_now);
  }();
  return path;
}

// Opened until the whole run is drawn; each time a new window, as the menu
// command makes one.
void BM_OpenWholeRun(benchmark::State& state) {
  App();
  const std::string& path = LongRunPath();
  std::vector<double> ms;
  for (auto _ : state) {
    const Clock::time_point begin = Clock::now();
    auto window = std::make_unique<HistoryWindow>(NoDialogs(), path, 1, nullptr);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    Watch watch(*window);
    window->show();
    const Clock::time_point deadline = begin + kGiveUp;
    while (!window->Drawn() && Clock::now() < deadline)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    // The paint that shows what came back is the last one.
    ms.push_back(Ms(watch.Settle(0) - begin));
    if (!window->Drawn()) state.SkipWithError("never drawn");
  }
  SetFigures(state, "open", ms);
  state.counters["samples"] = static_cast<double>(bench::LongRunSamples());
}
BENCHMARK(BM_OpenWholeRun)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

// Zoomed in by halves about the run's middle from the whole run to a
// minute and out again, then panned by a tenth of the span at a day, an
// hour and a minute; the RSS growth from before the window to after.
void BM_ZoomAndPan(benchmark::State& state) {
  App();
  const std::string& path = LongRunPath();
  std::vector<double> zoom_ms, pan_ms;
  double growth = 0;
  double paints_per_step = 0;
  for (auto _ : state) {
    const double rss_before = RssMb();
    double rss_peak = rss_before;
    ShownWindow shown(path, 1);
    HistoryWindow& window = shown.window;
    Watch& watch = shown.watch;
    const auto step = [&](std::vector<double>& into, const auto& move) {
      const Clock::time_point begin = Clock::now();
      move();
      into.push_back(Ms(watch.Settle() - begin));
      rss_peak = std::max(rss_peak, RssMb());
    };
    const double middle = static_cast<double>(window.Visible().to_ms) / 2;
    const auto width = [&] { return window.Visible().to_ms - window.Visible().from_ms; };
    while (width() > 60'000) step(zoom_ms, [&] { window.ZoomAbout(0.5, middle); });
    for (const std::int64_t span : {60'000LL, 3'600'000LL, 86'400'000LL}) {
      while (width() < span) step(zoom_ms, [&] { window.ZoomAbout(2.0, middle); });
      for (int i = 0; i < 10; ++i) step(pan_ms, [&] { window.PanBy(width() / 10); });
      for (int i = 0; i < 10; ++i) step(pan_ms, [&] { window.PanBy(-width() / 10); });
    }
    step(zoom_ms, [&] { window.ShowWholeRun(); });
    growth = rss_peak - rss_before;
    paints_per_step = static_cast<double>(watch.PaintMs().size()) /
                      static_cast<double>(zoom_ms.size() + pan_ms.size() + 1);
  }
  SetFigures(state, "zoom", zoom_ms);
  SetFigures(state, "pan", pan_ms);
  state.counters["rss_growth_mb"] = growth;
  state.counters["paints_per_step"] = paints_per_step;
}
BENCHMARK(BM_ZoomAndPan)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// A run recorded live (a sample every 500 ms, after a day of them), the
// window following it: from each poll of the window to the end of the
// paint that shows the new samples ("follow"), and that paint alone
// ("follow_paint").
void BM_FollowLiveRun(benchmark::State& state) {
  App();
  const std::string path = "/dev/shm/ql-bench-" + std::to_string(getpid()) + "-live.sqlite3";
  bench::RemoveJournal(path);
  std::vector<double> ms, paint_ms;
  {
    test_support::TestJournal journal(path);
    const PartInfo part{"DCV", "Vdc", "39.99", "V", 1.0};
    const std::int64_t start_us = bench::kLongRunStartUs;
    journal.BeginRun(RunInfo{"bench", "gui", "/dev/null", "COM1", 500, 1.0}, {start_us, 3600});
    std::int64_t n = 0;
    const auto record = [&] {
      journal.Record({{start_us + n * 500'000, 3600}, 12.0 + static_cast<double>(n % 1000) / 1000,
                      "line", part});
      ++n;
    };
    while (n < 172'800) record();
    if (!journal.Flush()) std::abort();
    ShownWindow shown(path, 0);
    HistoryWindow& window = shown.window;
    Watch& watch = shown.watch;
    if (!window.Following()) state.SkipWithError("not following");
    watch.PaintMs().clear();
    for (auto _ : state) {
      // Two samples a poll, as a run at 500 ms brings them.
      record();
      record();
      if (!journal.Flush()) std::abort();
      const Clock::time_point polled_before = watch.LastPoll();
      const Clock::time_point deadline = Clock::now() + kGiveUp;
      while (watch.LastPoll() == polled_before && Clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      const Clock::time_point end = watch.Settle();
      ms.push_back(Ms(end - watch.LastPoll()));
    }
    journal.Event({RunEventKind::kStop, {start_us + n * 500'000, 3600}, ""});
    paint_ms = watch.PaintMs();
  }
  bench::RemoveJournal(path);
  SetFigures(state, "follow", ms);
  SetFigures(state, "follow_paint", paint_ms);
}
BENCHMARK(BM_FollowLiveRun)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

}  // namespace
}  // namespace ql
