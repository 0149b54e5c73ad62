// The drawing a history window asks of QPainter: a 1600 x 600 picture of a
// day on a date-time axis (ticks every two hours, with their labels), the
// envelope of the span (the minimum and maximum of each pixel column: 1600
// vertical segments) and the newest 5000 samples as a polyline, drawn onto
// a QImage. Once as a zoom or pan step redraws it, and once per new sample
// as following a live run does. Each case reports the median and the 99th
// percentile of one redraw, the figures the window's budget is set in.

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QPen>
#include <QPolygonF>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/offscreen_app.h"

namespace {

QGuiApplication& App() { return ql::bench::OffscreenApp<QGuiApplication>(); }

constexpr int kWidth = 1600;
constexpr int kHeight = 600;
constexpr int kSamples = 5000;
constexpr double kDay = 86400.0;
constexpr double kStart = 1'780'000'000.0;  // seconds since the epoch
constexpr double kTickStep = 7200.0;        // about ten ticks across a day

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

// A pixel column of the envelope, placed by its time from the span's start,
// so that the envelope moves with the span when the view follows.
struct Column {
  double offset, low, high;
};

struct HistoryPicture {
  std::vector<Column> envelope;  // one per pixel column
  std::vector<double> times, values;
  double from = kStart, to = kStart + kDay;
  bool antialiased = false;

  HistoryPicture() {
    Signal signal;
    for (int i = 0; i < kSamples; ++i) Append(kStart + kDay * i / kSamples, signal);
    for (int c = 0; c < kWidth; ++c) {
      const double offset = kDay * (c + 0.5) / kWidth;
      Column column{offset, 1e300, -1e300};
      for (int k = 0; k < 30; ++k) {
        const double v = signal.At(offset + k) - 0.2;
        column.low = std::min(column.low, v);
        column.high = std::max(column.high, v);
      }
      envelope.push_back(column);
    }
  }

  // The newest sample; the view follows it.
  void Append(double t, Signal& signal) {
    times.push_back(t);
    values.push_back(signal.At(t - kStart));
    if (t > to) {
      from += t - to;
      to = t;
    }
  }

  void Draw(QImage& image) const {
    QPainter painter(&image);
    painter.fillRect(image.rect(), Qt::white);
    const QRectF area(70, 10, kWidth - 80, kHeight - 50);
    double low = 1e300, high = -1e300;
    for (const Column& c : envelope) {
      low = std::min(low, c.low);
      high = std::max(high, c.high);
    }
    const double xScale = area.width() / (to - from);
    const double yScale = area.height() / (high - low);
    const auto x = [&](double t) { return area.left() + (t - from) * xScale; };
    const auto y = [&](double v) { return area.bottom() - (v - low) * yScale; };

    const QPen grid(QColor(220, 220, 220), 0);
    const QPen ink(Qt::black, 0);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(12);
    painter.setFont(font);
    for (double t = std::ceil(from / kTickStep) * kTickStep; t <= to; t += kTickStep) {
      const double tx = x(t);
      painter.setPen(grid);
      painter.drawLine(QPointF(tx, area.top()), QPointF(tx, area.bottom()));
      painter.setPen(ink);
      painter.drawLine(QPointF(tx, area.bottom()), QPointF(tx, area.bottom() + 4));
      const QString label = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(t), Qt::UTC)
                                .toString(QStringLiteral("dd.MM. hh:mm"));
      painter.drawText(QRectF(tx - 50, area.bottom() + 6, 100, 16), Qt::AlignHCenter, label);
    }
    for (int i = 0; i <= 6; ++i) {
      const double v = low + (high - low) * i / 6;
      painter.setPen(grid);
      painter.drawLine(QPointF(area.left(), y(v)), QPointF(area.right(), y(v)));
      painter.setPen(ink);
      painter.drawText(QRectF(0, y(v) - 8, 64, 16), Qt::AlignRight | Qt::AlignVCenter,
                       QString::number(v, 'f', 3));
    }
    painter.drawRect(area);

    painter.setClipRect(area);
    painter.setRenderHint(QPainter::Antialiasing, antialiased);
    std::vector<QLineF> segments;
    segments.reserve(envelope.size());
    for (const Column& c : envelope) {
      segments.emplace_back(x(from + c.offset), y(c.low), x(from + c.offset), y(c.high));
    }
    painter.setPen(QPen(QColor(120, 160, 255), 0));
    painter.drawLines(segments.data(), static_cast<int>(segments.size()));
    QPolygonF line;
    line.reserve(kSamples);
    for (std::size_t i = times.size() - kSamples; i < times.size(); ++i) {
      line.append(QPointF(x(times[i]), y(values[i])));
    }
    painter.setPen(QPen(Qt::darkBlue, 0));
    painter.drawPolyline(line);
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
  HistoryPicture picture;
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
  HistoryPicture picture;
  picture.antialiased = state.range(0) != 0;
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  Signal signal;
  TimeRedraws(state, [&] {
    picture.Append(picture.times.back() + kDay / kSamples, signal);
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
