/*
 * Judges each journal sample against the limits of the quantity its part measures, and on Tick
 * times what happens when no sample comes. Record turns a part's value into the quantity's unit
 * through its PartScale; Judge then times how long the reading stays beyond a limit and raises
 * once the quantity's delay has passed, and CheckDelays does the same on Tick. states_ holds what
 * faces and listeners see, and watches_ holds the arming and timing; both are indexed alike.
 * Raise, Clear and Acknowledge each tell the listener. Record and Tick judge nothing until
 * BeginRun.
 */
#include "limits/limit_watch.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace ql::limits {

namespace {

// The silence and lost-line alarms follow the two alarms per quantity, which gives the 2 *
// kQuantityCount + 2 slots of kAlarmCount.
constexpr std::size_t kSilenceIndex = 2 * kQuantityCount;
constexpr std::size_t kLineIndex = kSilenceIndex + 1;

// Quantity q's low alarm is at 2q and its high alarm at 2q + 1; quantity 2, for example, uses
// slots 4 and 5.
constexpr std::size_t LowIndex(std::size_t quantity) { return 2 * quantity; }
constexpr std::size_t HighIndex(std::size_t quantity) { return 2 * quantity + 1; }

// Record looks a part's scale up again only when one of these fields differs from the last part's.
bool SamePart(const PartInfo& a, const PartInfo& b) {
  return a.function == b.function && a.unit == b.unit && a.base_unit == b.base_unit &&
         a.factor == b.factor;
}

// The kSilent alarm reports its limit in seconds: 1500 ms gives 1.5.
double Seconds(std::chrono::milliseconds time) { return static_cast<double>(time.count()) / 1000.0; }

}  // namespace

LimitWatch::LimitWatch(const LimitSettings& settings, const PaceClock& clock,
                       AlarmListener& listener)
    : settings_(settings), clock_(clock), listener_(listener) {
  // Each slot's AlarmId is fixed once here, so AlarmIndex(states_[i].alarm) == i for every slot;
  // the silence and line alarms carry quantity 0.
  for (std::size_t q = 0; q < kQuantityCount; ++q) {
    states_[LowIndex(q)].alarm = {AlarmKind::kLow, q};
    states_[HighIndex(q)].alarm = {AlarmKind::kHigh, q};
  }
  states_[kSilenceIndex].alarm = {AlarmKind::kSilent, 0};
  states_[kLineIndex].alarm = {AlarmKind::kLineLost, 0};
  Arm();
}

// Derives the arming and watched_ from settings_ alone and leaves states_ untouched, so an alarm
// that is up stays up after its watch is disarmed until SetLimits clears it.
void LimitWatch::Arm() {
  for (std::size_t q = 0; q < kQuantityCount; ++q) {
    const QuantityLimits& limits = settings_.quantities[q];
    watches_[LowIndex(q)].armed = limits.low.has_value();
    watches_[HighIndex(q)].armed = limits.high.has_value();
  }
  // The meter and its line are watched whenever anything is.
  const bool watched = settings_.AnyLimit() || settings_.silence.has_value();
  // The silence and line alarms need their own switch and, in addition, some limit or a silence
  // setting.
  watches_[kSilenceIndex].armed = watched && settings_.silence_alarm;
  watches_[kLineIndex].armed = watched && settings_.line_alarm;
  silence_time_ = SilenceTime(settings_, period_);
  watched_ = std::any_of(watches_.begin(), watches_.end(), [](const Watch& w) { return w.armed; });
}

void LimitWatch::SetLimits(const LimitSettings& settings, WallTime now) {
  settings_ = settings;
  // Resetting beyond before rearming restarts every delay under way.
  for (std::size_t i = 0; i < kAlarmCount; ++i) watches_[i].beyond = false;
  Arm();
  for (std::size_t i = 0; i < kAlarmCount; ++i) {
    // Only alarms that are up are cleared; an alarm that is latched but already cleared keeps its
    // latch.
    if (states_[i].up && !watches_[i].armed) Clear(i, std::nullopt, false, now);
  }
}

std::size_t AlarmIndex(AlarmId alarm) {
  switch (alarm.kind) {
    case AlarmKind::kLow:
      return LowIndex(alarm.quantity);
    case AlarmKind::kHigh:
      return HighIndex(alarm.quantity);
    case AlarmKind::kSilent:
      return kSilenceIndex;
    case AlarmKind::kLineLost:
      return kLineIndex;
  }
  // Reached only for a kind outside the enum's four values.
  return kLineIndex;
}

void LimitWatch::BeginRun(const RunInfo& info, WallTime start) {
  // Ending the earlier run first clears its alarms before the new run's state is set.
  if (running_) EndRun(start);
  running_ = true;
  paused_ = false;
  line_lost_ = false;
  period_ = std::chrono::milliseconds(info.sampling_ms);
  silence_time_ = SilenceTime(settings_, period_);
  // The silence clock starts at the run's start, so a run that never reads still raises silence
  // once silence_time_ has passed.
  last_heard_ = clock_.Now();
  last_reading_.reset();
  last_over_range_ = false;
}

void LimitWatch::Raise(std::size_t index, std::optional<double> reading, bool over_range,
                       WallTime when) {
  AlarmState& state = states_[index];
  // The limit is read when the alarm rises and kept in state.limit. Later clears and
  // acknowledgements therefore report that same limit, even after the settings change.
  const QuantityLimits& limits = settings_.quantities[state.alarm.quantity];
  switch (state.alarm.kind) {
    case AlarmKind::kLow:
      state.limit = limits.low.value_or(0.0);
      break;
    case AlarmKind::kHigh:
      state.limit = limits.high.value_or(0.0);
      break;
    case AlarmKind::kSilent:
      state.limit = Seconds(silence_time_);
      break;
    case AlarmKind::kLineLost:
      state.limit = 0.0;
      break;
  }
  state.up = true;
  // Rising sets the latch again, even on an alarm that was acknowledged earlier.
  state.latched = true;
  state.since = when;
  state.reading = reading;
  listener_.AlarmChanged({AlarmChange::kRaised, state.alarm, reading, over_range, state.limit, when});
}

void LimitWatch::Clear(std::size_t index, std::optional<double> reading, bool over_range,
                       WallTime when) {
  AlarmState& state = states_[index];
  // latched is left as it was, so a cleared alarm that was never acknowledged is still shown.
  state.up = false;
  watches_[index].beyond = false;
  listener_.AlarmChanged({AlarmChange::kCleared, state.alarm, reading, over_range, state.limit, when});
}

void LimitWatch::Judge(std::size_t index, bool beyond, bool back, std::optional<double> reading,
                       bool over_range, PaceClock::time_point now, WallTime when) {
  Watch& watch = watches_[index];
  if (states_[index].up) {
    // Inside the hysteresis an alarm stays as it is: no chatter.
    if (back) Clear(index, reading, over_range, when);
    return;
  }
  if (!beyond) {
    watch.beyond = false;
    return;
  }
  // The delay runs from the first reading beyond the limit; later readings beyond keep that start.
  // With a zero delay, the first reading beyond raises the alarm at once, since 0 >= 0.
  if (!watch.beyond) {
    watch.beyond = true;
    watch.beyond_since = now;
  }
  // Delays are timed on the PaceClock, not on WallTime, so a change of the wall clock neither
  // shortens nor stretches them.
  if (now - watch.beyond_since >= settings_.quantities[states_[index].alarm.quantity].delay) {
    Raise(index, reading, over_range, when);
  }
}

void LimitWatch::Record(const JournalSample& sample) {
  const PaceClock::time_point now = clock_.Now();
  // Every sample counts as heard, even outside a run or of a part with no scale; CheckSilence
  // measures from this time.
  last_heard_ = now;
  if (!running_) return;
  if (!SamePart(sample.part, part_)) {
    const std::optional<PartScale> scale = ScaleOfPart(sample.part);
    // Another quantity's reading is no reading of this one staying outside.
    if (scale_ && (!scale || scale->quantity != scale_->quantity)) {
      watches_[LowIndex(scale_->quantity)].beyond = false;
      watches_[HighIndex(scale_->quantity)].beyond = false;
    }
    part_ = sample.part;
    scale_ = scale;
  }
  // A sample without a value is over range. The reading stays empty then, and also when the part
  // has no scale.
  const bool over_range = !sample.value.has_value();
  std::optional<double> reading;
  if (scale_ && sample.value) reading = (*scale_)(*sample.value);
  // Any sample, scaled or not, ends the silence alarm.
  if (states_[kSilenceIndex].up) Clear(kSilenceIndex, reading, over_range, sample.time);
  // A part with no quantity leaves last_reading_ and every limit alone.
  if (!scale_) return;
  last_reading_ = reading;
  last_over_range_ = over_range;

  const std::size_t q = scale_->quantity;
  const QuantityLimits& limits = settings_.quantities[q];
  // Over range is above every limit: beyond a high one, back from a low one.
  if (limits.low) {
    const double low = *limits.low;
    // With low 2.0 and a band of 0.1, a reading of 1.9 is beyond, 2.05 is neither and 2.1 is back.
    const bool beyond = reading && *reading < low;
    const bool back = !reading || *reading >= low + limits.hysteresis.Band(low);
    Judge(LowIndex(q), beyond, back, reading, over_range, now, sample.time);
  }
  if (limits.high) {
    const double high = *limits.high;
    // With high 10.0 and a band of 0.1, a reading of 10.2 or over range is beyond, 9.95 is neither
    // and 9.9 is back.
    const bool beyond = !reading || *reading > high;
    const bool back = reading && *reading <= high - limits.hysteresis.Band(high);
    Judge(HighIndex(q), beyond, back, reading, over_range, now, sample.time);
  }
}

void LimitWatch::CheckDelays(PaceClock::time_point now, WallTime when) {
  // Only the current part's quantity can have a delay running, because Record reset beyond for the
  // previous quantity when the part changed. The alarm rises with the last recorded reading.
  if (!scale_) return;
  const std::size_t q = scale_->quantity;
  for (const std::size_t index : {LowIndex(q), HighIndex(q)}) {
    const Watch& watch = watches_[index];
    if (watch.beyond && !states_[index].up &&
        now - watch.beyond_since >= settings_.quantities[q].delay) {
      Raise(index, last_reading_, last_over_range_, when);
    }
  }
}

void LimitWatch::CheckSilence(PaceClock::time_point now, WallTime when) {
  // A lost line is its own alarm; the silence it brings is not another.
  if (!watches_[kSilenceIndex].armed || line_lost_ || states_[kSilenceIndex].up) return;
  // The comparison is strict: a gap of exactly silence_time_ is not yet silence.
  if (now - last_heard_ > silence_time_) {
    Raise(kSilenceIndex, std::nullopt, false, when);
  }
}

void LimitWatch::Tick(WallTime now) {
  // A paused run times nothing: silence and delays are both skipped.
  if (!running_ || paused_) return;
  const PaceClock::time_point t = clock_.Now();
  CheckDelays(t, now);
  CheckSilence(t, now);
}

void LimitWatch::EndRun(WallTime when) {
  running_ = false;
  for (std::size_t i = 0; i < kAlarmCount; ++i) {
    watches_[i].beyond = false;
    // Latches survive, so an alarm from the run is still shown after it ends.
    if (states_[i].up) Clear(i, std::nullopt, false, when);
  }
}

void LimitWatch::Event(const RunEvent& event) {
  switch (event.kind) {
    case RunEventKind::kPause:
      paused_ = true;
      // A delay counts a reading staying outside, and a paused run reads none.
      for (Watch& watch : watches_) watch.beyond = false;
      break;
    case RunEventKind::kResume:
      paused_ = false;
      // Restarting the silence clock keeps the time spent paused from counting as silence.
      last_heard_ = clock_.Now();
      break;
    case RunEventKind::kStop:
      EndRun(event.time);
      break;
    case RunEventKind::kLineLost:
      // The flag is set even outside a run or with the alarm disarmed, so CheckSilence stays quiet
      // while the line is down.
      line_lost_ = true;
      if (running_ && watches_[kLineIndex].armed && !states_[kLineIndex].up) {
        Raise(kLineIndex, std::nullopt, false, event.time);
      }
      break;
    case RunEventKind::kLineBack:
      line_lost_ = false;
      last_heard_ = clock_.Now();
      if (states_[kLineIndex].up) Clear(kLineIndex, std::nullopt, false, event.time);
      break;
    case RunEventKind::kSamplingChanged: {
      long long ms = 0;
      const std::string& d = event.detail;
      // Only the detail's leading digits are read as milliseconds; a detail with no leading number
      // leaves the period and the silence time as they were.
      if (std::from_chars(d.data(), d.data() + d.size(), ms).ec == std::errc()) {
        period_ = std::chrono::milliseconds(ms);
        silence_time_ = SilenceTime(settings_, period_);
      }
      break;
    }
    default:
      // The view's own silence events use its shorter rule; this one times
      // the readings themselves.
      break;
  }
}

void LimitWatch::Acknowledge(AlarmId alarm, WallTime now) {
  AlarmState& state = states_[AlarmIndex(alarm)];
  // Only a latched alarm is told, so repeated acknowledgements are silent. An alarm that is still
  // up stays up and becomes Acknowledged().
  if (!state.latched) return;
  state.latched = false;
  listener_.AlarmChanged(
      {AlarmChange::kAcknowledged, state.alarm, state.reading, false, state.limit, now});
}

void LimitWatch::RestoreLatched(const AlarmState& state) {
  AlarmState& mine = states_[AlarmIndex(state.alarm)];
  // An alarm already shown is not overwritten by the saved one.
  if (mine.Shown()) return;
  mine = state;
  // Restored as not up, because whether the condition holds now is not known until a reading
  // comes.
  mine.up = false;
  mine.latched = true;
}

void LimitWatch::AcknowledgeAll(WallTime now) {
  for (const AlarmState& state : states_) Acknowledge(state.alarm, now);
}

}  // namespace ql::limits
