#pragma once
// Watches a run's readings against the limits in force: a recording sink
// after the journal's, plus a tick for what happens without a reading (a
// delay running out, a meter gone quiet). Each alarm rises once its reading
// has stayed beyond the limit for the delay, clears once the reading is back
// past the hysteresis, and stays latched until acknowledged, so a short
// excursion at night is seen in the morning. Raises, clears and
// acknowledgements go to an AlarmListener as they happen. An alarm clears
// on a reading of its own quantity back inside, or when the run ends or its
// limit is taken away; a reading of another function leaves it as it is.
//
// It runs on the tick: arithmetic on fixed arrays, no allocation once the
// run's part is known, nothing that waits.

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>

#include "limits/limit_settings.h"
#include "limits/quantities.h"
#include "link/pace_clock.h"
#include "run/journal_sink.h"

namespace ql::limits {

enum class AlarmKind { kLow, kHigh, kSilent, kLineLost };

// One alarm: a quantity's low or high limit, or the run's silence or lost line.
struct AlarmId {
  AlarmKind kind = AlarmKind::kLow;
  std::size_t quantity = 0;  // for kLow and kHigh
  bool operator==(const AlarmId&) const = default;
};

inline constexpr std::size_t kAlarmCount = 2 * kQuantityCount + 2;

// What `alarm` does when it rises: its quantity's actions, or the silent
// meter's and lost line's.
inline const AlarmActions& ActionsOf(const LimitSettings& settings, AlarmId alarm) {
  if (alarm.kind == AlarmKind::kLow || alarm.kind == AlarmKind::kHigh)
    return settings.quantities[alarm.quantity].actions;
  return settings.silence_actions;
}

enum class AlarmChange { kRaised, kCleared, kAcknowledged };

struct AlarmEvent {
  AlarmChange change = AlarmChange::kRaised;
  AlarmId alarm;
  // The reading in the quantity's unit; empty when over range, or for an
  // alarm that no reading made (silence, a lost line, the end of a run).
  std::optional<double> reading;
  bool over_range = false;
  double limit = 0.0;  // the limit crossed; seconds of silence for kSilent
  WallTime time;
};

class AlarmListener {
 public:
  virtual ~AlarmListener() = default;
  // Called on the tick, so it never waits.
  virtual void AlarmChanged(const AlarmEvent& event) = 0;
};

// What a face shows of one alarm.
struct AlarmState {
  AlarmId alarm;
  bool up = false;       // the condition holds now
  bool latched = false;  // raised and not yet acknowledged, up or not
  WallTime since;        // when it last rose
  std::optional<double> reading;  // the reading it rose with
  double limit = 0.0;
  // Shown at all: up, or latched after it cleared.
  bool Shown() const { return up || latched; }
  bool Acknowledged() const { return up && !latched; }
};

// Where `alarm` is in LimitWatch::States().
std::size_t AlarmIndex(AlarmId alarm);

class LimitWatch final : public JournalSink {
 public:
  LimitWatch(const LimitSettings& settings, const PaceClock& clock, AlarmListener& listener);

  void BeginRun(const RunInfo& info, WallTime start) override;
  void Record(const JournalSample& sample) override;
  void Event(const RunEvent& event) override;
  // Every tick of the face, with the wall clock's time: delays and silence
  // run out here when no reading comes.
  void Tick(WallTime now);
  // Whether Tick() has anything to look at: a run going on with something
  // watched. A face skips the wall clock's reading on every other tick.
  bool Ticking() const { return running_ && !paused_ && watched_; }

  // The limits changed (in a run or between runs): later readings are judged
  // by `settings`; an alarm whose limit is gone clears, and a delay under
  // way starts again.
  void SetLimits(const LimitSettings& settings, WallTime now);

  // Ends the latch of `alarm` (of every alarm): told once per latched alarm.
  void Acknowledge(AlarmId alarm, WallTime now);
  void AcknowledgeAll(WallTime now);

  // Shows `state` latched again, as a run before left it (alarm_latch.h),
  // unless its alarm is shown already; told to no listener, since its
  // raise is in the record already.
  void RestoreLatched(const AlarmState& state);

  // Every alarm, shown or not, in a fixed order: per quantity low and high,
  // then silence and the lost line.
  const std::array<AlarmState, kAlarmCount>& States() const { return states_; }
  const LimitSettings& Settings() const { return settings_; }

 private:
  struct Watch {
    bool armed = false;    // its limit is set, or its alarm switched on
    bool beyond = false;   // the last reading was beyond the limit
    PaceClock::time_point beyond_since{};
  };

  void Raise(std::size_t index, std::optional<double> reading, bool over_range, WallTime when);
  void Clear(std::size_t index, std::optional<double> reading, bool over_range, WallTime when);
  void Judge(std::size_t index, bool beyond, bool back, std::optional<double> reading,
             bool over_range, PaceClock::time_point now, WallTime when);
  void CheckDelays(PaceClock::time_point now, WallTime when);
  void CheckSilence(PaceClock::time_point now, WallTime when);
  void EndRun(WallTime when);
  void Arm();

  LimitSettings settings_;
  const PaceClock& clock_;
  AlarmListener& listener_;
  std::array<AlarmState, kAlarmCount> states_{};
  std::array<Watch, kAlarmCount> watches_{};

  // The part the last sample was of, and how its values become its quantity's.
  PartInfo part_;
  std::optional<PartScale> scale_;
  std::optional<double> last_reading_;
  bool last_over_range_ = false;

  bool watched_ = false;  // some limit set, or the meter's alarms on
  bool running_ = false;
  bool paused_ = false;
  bool line_lost_ = false;
  std::chrono::milliseconds period_{0};
  std::chrono::milliseconds silence_time_{0};
  PaceClock::time_point last_heard_{};
};

}  // namespace ql::limits
