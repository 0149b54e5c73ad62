// The drawing a history window asks of QPainter, through the picture it
// shares with its exports (qtsupport/history_picture.h): a 1600 x 600
// picture of a day on a date-time axis, zoomed out (the envelope: the
// minimum and maximum of each pixel column) as a zoom or pan step redraws
// it, and following a live run (the newest 5000 samples as a polyline)
// redrawn per new sample. Each case reports the median and the 99th
// percentile of one redraw, the figures the window's budget is set in.

#include <benchmark/benchmark.h>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qtsupport/history_export.h"
#include "qtsupport/history_picture.h"

#include "support/offscreen_app.h"

namespace {

QGuiApplication& App() { return ql::bench::OffscreenApp<QGuiApplication>(); }

constexpr int kWidth = 1600;
constexpr int kHeight = 600;
constexpr int kSamples = 5000;
constexpr double kDay = 86400.0;
constexpr double kStart = 1'780'000'000.0;  // seconds since the epoch

// A 12 V supply with ripple, noise and now and then a spike.
class Signal {
 public:
  double At(double seconds) {
    seed_ = seed_ * 1664525u + 1013904223u;
    const double noise = ((seed_ >> 8) & 0xffffu) / 65535.0 - 0.5;
    const double spike = seed_ % 9973u == 0 ? 1.5 : 0.0;
    return 12.0 + 0.5 * std::sin(seconds / 3000.0) + 0.05 * noise + spike;
  }

 private:
  std::uint32_t seed_ = 1;
};

constexpr std::int64_t kStartUs = static_cast<std::int64_t>(kStart) * 1'000'000;
constexpr std::int64_t kDayMs = static_cast<std::int64_t>(kDay) * 1000;
constexpr std::int64_t kSampleMs = kDayMs / kSamples;

// The window's picture of a day of a 12 V supply: zoomed out, the envelope
// of a column a pixel; following, the newest 5000 samples as points.
struct BenchPicture {
  ql::HistoryPicture picture;
  Signal signal;
  bool antialiased = false;

  explicit BenchPicture(bool points) {
    picture.run_id = 1;
    picture.start_us = kStartUs;
    picture.title = QStringLiteral("Run 1, 2026-05-28 20:26:40");
    picture.description = QStringLiteral("DCV 40.00 V");
    picture.visible = {0, kDayMs};
    ql::HistoryPanel& panel = picture.panels.emplace_back();
    panel.base_unit = std::string("V");
    panel.read = picture.visible;
    if (points) {
      for (int i = 0; i < kSamples; ++i) Append();
    } else {
      const int columns = ql::HistoryColumns(QSize(kWidth, kHeight));
      for (int c = 0; c < columns; ++c) {
        const double offset = kDay * (c + 0.5) / columns;
        ql::journal::EnvelopeColumn column{30, 0, 1e300, -1e300, 0, false};
        for (int k = 0; k < 30; ++k) {
          const double v = signal.At(offset + k) - 0.2;
          column.min = std::min(column.min, v);
          column.max = std::max(column.max, v);
        }
        panel.envelope.columns.push_back(column);
      }
    }
    panel.range = ql::AutoRange(panel.envelope);
    picture.marks.push_back({1, kDayMs / 2, ql::HistoryMarkKind::kUser, QStringLiteral("opened the oven")});
  }

  // The newest sample; the view follows it and the oldest leaves it.
  void Append() {
    std::vector<ql::journal::EnvelopePoint>& points = picture.panels.front().envelope.points;
    const std::int64_t ms = points.empty() ? 0 : points.back().ms + kSampleMs;
    points.push_back({ms, signal.At(static_cast<double>(ms) / 1000), !points.empty()});
    if (points.size() > static_cast<std::size_t>(kSamples)) points.erase(points.begin());
    if (ms >= picture.visible.to_ms) picture.visible = {ms + 1 - kDayMs, ms + 1};
  }

  void Draw(QImage& image) const {
    QPainter painter(&image);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(12);
    painter.setFont(font);
    painter.setRenderHint(QPainter::Antialiasing, antialiased);
    ql::DrawHistoryPicture(painter, QRectF(image.rect()), picture);
  }
};

// Times each iteration and reports the median and 99th percentile of them.
template <typename Step>
void TimeRedraws(benchmark::State& state, Step step) {
  std::vector<double> ms;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    step();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
    state.SetIterationTime(took.count());
    ms.push_back(took.count() * 1e3);
  }
  std::sort(ms.begin(), ms.end());
  const auto at = [&](double q) {
    return ms[std::min(ms.size() - 1,
                       static_cast<std::size_t>(q * static_cast<double>(ms.size())))];
  };
  state.counters["median_ms"] = at(0.5);
  state.counters["p99_ms"] = at(0.99);
}

void BM_RedrawHistory(benchmark::State& state) {
  App();
  BenchPicture picture(false);
  picture.antialiased = state.range(0) != 0;
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  TimeRedraws(state, [&] { picture.Draw(image); });
}
BENCHMARK(BM_RedrawHistory)
    ->ArgName("antialiased")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_FollowNewSample(benchmark::State& state) {
  App();
  BenchPicture picture(true);
  picture.antialiased = state.range(0) != 0;
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  TimeRedraws(state, [&] {
    picture.Append();
    picture.Draw(image);
  });
}
BENCHMARK(BM_FollowNewSample)
    ->ArgName("antialiased")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
