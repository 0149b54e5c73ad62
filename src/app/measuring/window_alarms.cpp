#include "app/measuring/window_alarms.h"

#include <QApplication>
#include <QDateTime>

#include <algorithm>

#include "limits/alarm_text.h"
#include "limits/quantities.h"
#include "link/pace_clock.h"
#include "qtsupport/text_edge.h"

namespace ql {

namespace {

using limits::AlarmKind;
using limits::AlarmState;

bool OfMeter(const AlarmState& state) {
  return state.alarm.kind == AlarmKind::kSilent || state.alarm.kind == AlarmKind::kLineLost;
}

// The local time of `time` as the clock that took it told it, with its
// date when that is not today's.
QString LocalText(WallTime time) {
  const QDateTime local =
      QDateTime::fromMSecsSinceEpoch(time.utc_us / 1000, Qt::UTC).addSecs(time.utc_offset_s);
  const QDate today = QDateTime::currentDateTime().date();
  return local.toString(local.date() == today ? QStringLiteral("HH:mm:ss")
                                              : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

}  // namespace

WindowAlarms::WindowAlarms(const limits::LimitSettings& settings, JournalSink* record,
                           QObject* parent)
    : QObject(parent),
      record_(record ? std::make_unique<limits::AlarmRecord>(settings, *record) : nullptr),
      watch_(settings, SteadyClock(), *this),
      sound_([] { QApplication::beep(); }) {
  beeper_.setInterval(kBeepEveryMs);
  connect(&beeper_, &QTimer::timeout, this, [this] {
    if (SoundWanted()) {
      sound_();
    } else {
      beeper_.stop();
    }
  });
}

WindowAlarms::~WindowAlarms() = default;

void WindowAlarms::AddSinks(std::vector<JournalSink*>& sinks) {
  if (record_) sinks.push_back(record_.get());
  sinks.push_back(&shown_);
  sinks.push_back(&watch_);
}

void WindowAlarms::Tick(WallTime now) { watch_.Tick(now); }

void WindowAlarms::SetLimits(const limits::LimitSettings& settings, WallTime now) {
  watch_.SetLimits(settings, now);
  if (record_) record_->SetLimits(settings, now);
  ++alarmChanges_;
  if (!SoundWanted()) beeper_.stop();
}

void WindowAlarms::AcknowledgeAll(WallTime now) { watch_.AcknowledgeAll(now); }

void WindowAlarms::ShownQuantity::Record(const JournalSample& sample) {
  const std::optional<limits::PartScale> scale = limits::ScaleOfPart(sample.part);
  const std::optional<std::size_t> now =
      scale ? std::optional<std::size_t>(scale->quantity) : std::nullopt;
  if (now == quantity) return;
  quantity = now;
  ++changes;
}

void WindowAlarms::AlarmChanged(const limits::AlarmEvent& event) {
  // Into the run's record first, as every change is; then what it does.
  if (record_) record_->AlarmChanged(event);
  ++alarmChanges_;
  if (event.change != limits::AlarmChange::kRaised) {
    if (!SoundWanted()) beeper_.stop();
    return;
  }
  const limits::AlarmActions& actions = limits::ActionsOf(watch_.Settings(), event.alarm);
  if (actions.sound) {
    sound_();
    if (!beeper_.isActive()) beeper_.start();
  }
  if (actions.stop) emit stopAsked(FromLatin1(limits::AlarmEventDetail(event)));
}

bool WindowAlarms::SoundWanted() const {
  const limits::LimitSettings& settings = watch_.Settings();
  return std::any_of(States().begin(), States().end(), [&](const AlarmState& s) {
    return s.latched && limits::ActionsOf(settings, s.alarm).sound;
  });
}

WindowAlarms::Mark WindowAlarms::PanelMark() const {
  // The alarm whose condition holds first, else one that came back unacknowledged.
  std::optional<Mark> back;
  for (const AlarmState& state : States()) {
    if (!state.Shown()) continue;
    QString text;
    if (OfMeter(state)) {
      text = QStringLiteral("SILENT");
    } else if (state.alarm.quantity == shown_.quantity) {
      text = state.alarm.kind == AlarmKind::kLow ? QStringLiteral("LOW") : QStringLiteral("HIGH");
    } else {
      continue;
    }
    if (state.up) return {text, true};
    if (!back) back = Mark{text, false};
  }
  return back.value_or(Mark{});
}

QString WindowAlarms::StatusText() const {
  // The newest of the alarms that hold now, else of those that came back.
  const AlarmState* first = nullptr;
  int shown = 0;
  for (const AlarmState& state : States()) {
    if (!state.Shown()) continue;
    ++shown;
    if (!first || (state.up && !first->up) ||
        (state.up == first->up && state.since.utc_us > first->since.utc_us)) {
      first = &state;
    }
  }
  if (!first) return {};
  QString text = FromLatin1(limits::AlarmName(*first));
  text += first->up ? QStringLiteral(" since ") + LocalText(first->since)
                    : QStringLiteral(" at ") + LocalText(first->since) + QStringLiteral(", back");
  if (shown > 1) text += QStringLiteral(" +%1 more").arg(shown - 1);
  return text;
}

bool WindowAlarms::AnyLatched() const {
  return std::any_of(States().begin(), States().end(),
                     [](const AlarmState& s) { return s.latched; });
}

bool WindowAlarms::AnyUp() const {
  return std::any_of(States().begin(), States().end(), [](const AlarmState& s) { return s.up; });
}

}  // namespace ql
