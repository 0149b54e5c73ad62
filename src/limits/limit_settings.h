#pragma once
// The limits in force: per quantity an optional low and high limit with its
// hysteresis and delay, and the silence and lost-line alarms. Section
// "Limits" of the settings file, one key per field ("DCVLow=11.5",
// "DCVHigh=12.8", "DCVHysteresis=1%", "DCVDelay=2s", "Silence=10s"), or the
// command line's bounds ("DCV<11.5", "DCV>12.8"). What an alarm does beside
// being shown and recorded is chosen per quantity ("DCVSound=1",
// "DCVStop=1", "DCVCommand=notify-send \"battery low\"") and once for the
// silent meter and the lost line ("SilenceSound", "SilenceStop",
// "SilenceCommand").

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "limits/limit_text.h"
#include "limits/quantities.h"
#include "run/profile_store.h"

namespace ql::limits {

inline constexpr std::string_view kLimitsSection = "Limits";
// The keys of the silence and lost-line alarms' own fields.
inline constexpr char kSilenceKey[] = "Silence";
inline constexpr char kSilenceAlarmKey[] = "SilenceAlarm";
inline constexpr char kLineAlarmKey[] = "LineAlarm";

// What an alarm does when it rises, beside being shown and recorded.
struct AlarmActions {
  bool sound = false;  // a beep, repeating until the alarm is acknowledged
  bool stop = false;   // recording stops
  std::vector<std::string> command;  // run in the background; empty: none
  bool Any() const { return sound || stop || !command.empty(); }
  bool operator==(const AlarmActions&) const = default;
};

struct QuantityLimits {
  std::optional<double> low;   // in the quantity's unit
  std::optional<double> high;
  Hysteresis hysteresis;       // 1 % by default
  std::chrono::milliseconds delay{0};  // how long a reading stays outside before the alarm
  AlarmActions actions;
  bool Any() const { return low.has_value() || high.has_value(); }
  bool operator==(const QuantityLimits&) const = default;
};

struct LimitSettings {
  std::array<QuantityLimits, kQuantityCount> quantities{};
  // No reading for this long is an alarm; nullopt: 10 s or five sampling
  // periods, whichever is longer.
  std::optional<std::chrono::milliseconds> silence;
  bool silence_alarm = true;  // "SilenceAlarm": 0 turns it off
  bool line_alarm = true;     // "LineAlarm": 0 turns the lost-line alarm off
  AlarmActions silence_actions;  // the silent meter's and the lost line's
  bool AnyLimit() const;
  bool operator==(const LimitSettings&) const = default;
};

inline constexpr std::chrono::milliseconds kSilenceFloor{10'000};
inline constexpr int kSilencePeriods = 5;

// The silence time of `settings` for a run sampled every `period`.
std::chrono::milliseconds SilenceTime(const LimitSettings& settings,
                                      std::chrono::milliseconds period);

struct ReadLimits {
  LimitSettings settings;
  // One per bad entry, naming its key and what is wrong; the entry is left
  // out of `settings` (a bad hysteresis or delay leaves its default).
  std::vector<Status> problems;
};

ReadLimits ReadLimitSettings(ProfileStore& store);

// Stores `settings` in section "Limits" as ReadLimitSettings reads them
// back; the first write that fails says why.
Status WriteLimitSettings(ProfileStore& store, const LimitSettings& settings);

// The limits in force on one line, in the settings' own words, for the
// record of a run sampled every `period`: "DCVLow=11.5 DCVHigh=12.8
// DCVHysteresis=1% DCVDelay=2s Silence=10s LineAlarm=1"; empty when nothing
// is watched.
std::string InForceText(const LimitSettings& settings, std::chrono::milliseconds period);

// The fields of a quantity, each a key of its own: "DCV" + "Low".
enum class LimitField { kLow, kHigh, kHysteresis, kDelay, kSound, kStop, kCommand };
std::string LimitKey(std::size_t quantity, LimitField field);
// The silent meter's and lost line's action keys: "SilenceSound".
std::string SilenceActionKey(LimitField field);

enum class LimitSide { kLow, kHigh };

// One bound of the command line: "DCV<11.5" is a low limit (an alarm below
// it), "DCV>12.8" a high one.
struct LimitBound {
  std::size_t quantity = 0;
  LimitSide side = LimitSide::kLow;
  double value = 0.0;
};

StatusOr<LimitBound> ParseLimitBound(std::string_view text);

// Sets `bound` in `settings`; refused when it leaves the quantity's low
// limit at or above its high one.
Status SetLimitBound(LimitSettings& settings, const LimitBound& bound);

}  // namespace ql::limits
