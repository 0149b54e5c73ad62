/*
 * Reads, writes and summarises the "Limits" section. ReadLimitSettings builds each key with
 * LimitKey or SilenceActionKey and parses it through ReadEntry. A blank entry leaves the default,
 * and a bad one leaves the default and adds one Status to the problems. WriteLimitSettings writes
 * the same keys in texts that these parsers read back, and only where the stored text differs.
 * InForceText gives a one-line summary for the journal. ParseLimitBound and SetLimitBound handle
 * the command line's bounds, refusing a low limit at or above the high one.
 */
#include "limits/limit_settings.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>

#include "base/blanks.h"

namespace ql::limits {

namespace {

constexpr std::array<std::pair<LimitField, std::string_view>, 7> kFieldNames = {{
    {LimitField::kLow, "Low"},
    {LimitField::kHigh, "High"},
    {LimitField::kHysteresis, "Hysteresis"},
    {LimitField::kDelay, "Delay"},
    {LimitField::kSound, "Sound"},
    {LimitField::kStop, "Stop"},
    {LimitField::kCommand, "Command"},
}};

// Appends the field's name to the prefix, "DCV" with kLow giving "DCVLow"; a field not in
// kFieldNames leaves the prefix alone.
std::string FieldKey(std::string prefix, LimitField field) {
  for (const auto& [f, name] : kFieldNames) {
    if (f == field) prefix += name;
  }
  return prefix;
}


// For example "[Limits] DCVLow: <reason>; ignored".
Status Bad(std::string_view key, const Status& why) {
  return Status::Invalid("[" + std::string(kLimitsSection) + "] " + std::string(key) + ": " +
                         why.reason() + "; ignored");
}

// Each problem of an entry is kept in `problems`; the value when it reads.
template <class T, class Parse>
std::optional<T> ReadEntry(ProfileStore& store, const std::string& key, Parse parse,
                           std::vector<Status>& problems) {
  // A missing key and one holding only blanks both read as unset and are no problem; only text
  // that fails `parse` is reported.
  const std::string text = store.GetString(kLimitsSection, key, "");
  if (TrimBlanks(text).empty()) return std::nullopt;
  StatusOr<T> value = parse(text);
  if (!value.ok()) {
    problems.push_back(Bad(key, value.status()));
    return std::nullopt;
  }
  return *value;
}

std::optional<bool> ReadSwitch(ProfileStore& store, std::string_view key,
                               std::vector<Status>& problems) {
  return ReadEntry<bool>(
      store, std::string(key),
      [](const std::string& text) -> StatusOr<bool> {
        const std::string_view t = TrimBlanks(text);
        // Only a trimmed "1" or "0" counts; "on", "yes" or "2" is a problem, and the field keeps
        // its default.
        if (t == "1") return true;
        if (t == "0") return false;
        return Status::Invalid("\"" + text + "\" must be 0 (off) or 1 (on)");
      },
      problems);
}

AlarmActions ReadActions(ProfileStore& store, const std::function<std::string(LimitField)>& key,
                         std::vector<Status>& problems) {
  AlarmActions actions;
  if (auto on = ReadSwitch(store, key(LimitField::kSound), problems)) actions.sound = *on;
  if (auto on = ReadSwitch(store, key(LimitField::kStop), problems)) actions.stop = *on;
  if (auto words = ReadEntry<std::vector<std::string>>(store, key(LimitField::kCommand),
                                                       ParseCommandText, problems)) {
    actions.command = std::move(*words);
  }
  return actions;
}

// The action fields' texts as ReadActions reads them back; empty when off.
std::array<std::pair<LimitField, std::string>, 3> ActionTexts(const AlarmActions& actions) {
  // An empty text for an unset action empties its key when written. When read back, an empty entry
  // is unset, so the action keeps its default of off.
  return {{{LimitField::kSound, actions.sound ? "1" : ""},
           {LimitField::kStop, actions.stop ? "1" : ""},
           {LimitField::kCommand, CommandText(actions.command)}}};
}

}  // namespace

bool LimitSettings::AnyLimit() const {
  return std::any_of(quantities.begin(), quantities.end(),
                     [](const QuantityLimits& q) { return q.Any(); });
}

std::chrono::milliseconds SilenceTime(const LimitSettings& settings,
                                      std::chrono::milliseconds period) {
  // An explicit silence wins. Otherwise it is five periods but at least 10 s: period 1000 ms gives
  // max(10 s, 5 s) = 10 s, and 4000 ms gives 20 s.
  if (settings.silence) return *settings.silence;
  return std::max(kSilenceFloor, kSilencePeriods * period);
}

std::string LimitKey(std::size_t quantity, LimitField field) {
  return FieldKey(std::string(kQuantities[quantity].key), field);
}

std::string SilenceActionKey(LimitField field) { return FieldKey(std::string(kSilenceKey), field); }

ReadLimits ReadLimitSettings(ProfileStore& store) {
  ReadLimits read;
  std::vector<Status>& problems = read.problems;
  for (std::size_t q = 0; q < kQuantityCount; ++q) {
    QuantityLimits& limits = read.settings.quantities[q];
    const std::string low_key = LimitKey(q, LimitField::kLow);
    const std::string high_key = LimitKey(q, LimitField::kHigh);
    // A bad low or high is reported on its own and left unset before the pair is compared.
    limits.low = ReadEntry<double>(store, low_key, ParseSiValue, problems);
    limits.high = ReadEntry<double>(store, high_key, ParseSiValue, problems);
    // Example: DCVLow=12.8 with DCVHigh=11.5 leaves no reading without an alarm. One problem names
    // both, and both are dropped rather than keeping either side.
    if (limits.low && limits.high && *limits.low >= *limits.high) {
      std::string why = "[" + std::string(kLimitsSection) + "] ";
      why += low_key + " " + SiText(*limits.low);
      why += " is not below " + high_key + " " + SiText(*limits.high) + "; both ignored";
      problems.push_back(Status::Invalid(std::move(why)));
      limits.low.reset();
      limits.high.reset();
    }
    if (auto h = ReadEntry<Hysteresis>(store, LimitKey(q, LimitField::kHysteresis),
                                       ParseHysteresis, problems)) {
      limits.hysteresis = *h;
    }
    if (auto d = ReadEntry<std::chrono::milliseconds>(store, LimitKey(q, LimitField::kDelay),
                                                      ParseDuration, problems)) {
      limits.delay = *d;
    }
    limits.actions =
        ReadActions(store, [q](LimitField field) { return LimitKey(q, field); }, problems);
  }
  read.settings.silence = ReadEntry<std::chrono::milliseconds>(
      store, std::string(kSilenceKey),
      [](const std::string& text) -> StatusOr<std::chrono::milliseconds> {
        StatusOr<std::chrono::milliseconds> time = ParseDuration(text);
        // ParseDuration accepts a bare "0", which as a silence time would fire on every tick, so
        // it is refused here with a pointer to SilenceAlarm.
        if (time.ok() && time->count() == 0) {
          return Status::Invalid("0 would be an alarm at every tick; set SilenceAlarm=0 to turn "
                                 "it off");
        }
        return time;
      },
      problems);
  // Unset switches keep LimitSettings' default of on.
  if (auto on = ReadSwitch(store, kSilenceAlarmKey, problems)) read.settings.silence_alarm = *on;
  if (auto on = ReadSwitch(store, kLineAlarmKey, problems)) read.settings.line_alarm = *on;
  read.settings.silence_actions = ReadActions(store, SilenceActionKey, problems);
  return read;
}

StatusOr<LimitBound> ParseLimitBound(std::string_view text) {
  // The first '<' or '>' splits key from value: "DCV<11.5" gives quantity DCV, low side, 11.5.
  // Blanks around the key are trimmed, and ParseSiValue trims the value.
  const std::size_t at = text.find_first_of("<>");
  if (at == std::string_view::npos) {
    return Status::Invalid("limit \"" + std::string(text) +
                           "\" is not of the form DCV<11.5 (an alarm below) or DCV>12.8 (above)");
  }
  const std::string_view key = TrimBlanks(text.substr(0, at));
  const std::optional<std::size_t> quantity = QuantityOfKey(key);
  if (!quantity) {
    return Status::Invalid("limit \"" + std::string(text) + "\": \"" + std::string(key) +
                           "\" is no function with limits (" + std::string(QuantityKeyList()) +
                           ")");
  }
  StatusOr<double> value = ParseSiValue(text.substr(at + 1));
  if (!value.ok()) {
    return Status::Invalid("limit \"" + std::string(text) + "\": " + value.status().reason());
  }
  return LimitBound{*quantity, text[at] == '<' ? LimitSide::kLow : LimitSide::kHigh, *value};
}

Status SetLimitBound(LimitSettings& settings, const LimitBound& bound) {
  QuantityLimits& limits = settings.quantities[bound.quantity];
  // The other side is taken from the current settings, so the pair is checked before anything
  // changes, and a refused bound leaves `settings` untouched.
  const std::optional<double> low = bound.side == LimitSide::kLow ? bound.value : limits.low;
  const std::optional<double> high = bound.side == LimitSide::kHigh ? bound.value : limits.high;
  if (low && high && *low >= *high) {
    const std::string key(kQuantities[bound.quantity].key);
    return Status::Invalid("limits " + key + "<" + SiText(*low) + " and " + key + ">" +
                           SiText(*high) + " leave no reading without an alarm");
  }
  limits.low = low;
  limits.high = high;
  return Status::Ok();
}


Status WriteLimitSettings(ProfileStore& store, const LimitSettings& settings) {
  // Only what changes is written, and an unset field as empty, so that the
  // file holds the keys in use and a limit taken away is gone.
  const auto write = [&](const std::string& key, const std::string& text) {
    // Comparing with the stored text avoids writing keys that did not change.
    if (store.GetString(kLimitsSection, key, "") == text) return Status::Ok();
    return store.WriteString(kLimitsSection, key, text);
  };
  const QuantityLimits defaults;
  for (std::size_t q = 0; q < kQuantityCount; ++q) {
    const QuantityLimits& limits = settings.quantities[q];
    // Hysteresis and delay are written for a quantity with a limit, or when they differ from the
    // defaults; otherwise the key is emptied.
    const bool shown_hysteresis = limits.Any() || limits.hysteresis != defaults.hysteresis;
    const bool shown_delay = limits.Any() || limits.delay != defaults.delay;
    const std::pair<LimitField, std::string> fields[] = {
        {LimitField::kLow, limits.low ? SiText(*limits.low) : ""},
        {LimitField::kHigh, limits.high ? SiText(*limits.high) : ""},
        {LimitField::kHysteresis, shown_hysteresis ? HysteresisText(limits.hysteresis) : ""},
        {LimitField::kDelay, shown_delay ? DurationText(limits.delay) : ""},
    };
    for (const auto& [field, text] : fields) {
      // The first failed write returns at once; the keys written before it stay written.
      if (Status s = write(LimitKey(q, field), text); !s.ok()) return s;
    }
    for (const auto& [field, text] : ActionTexts(limits.actions)) {
      if (Status s = write(LimitKey(q, field), text); !s.ok()) return s;
    }
  }
  for (const auto& [field, text] : ActionTexts(settings.silence_actions)) {
    if (Status s = write(SilenceActionKey(field), text); !s.ok()) return s;
  }
  // The switches are written as empty when on, their default, and "0" when off; ReadSwitch reads
  // empty as unset, so both read back the same.
  const std::pair<std::string_view, std::string> others[] = {
      {kSilenceKey, settings.silence ? DurationText(*settings.silence) : ""},
      {kSilenceAlarmKey, settings.silence_alarm ? "" : "0"},
      {kLineAlarmKey, settings.line_alarm ? "" : "0"},
  };
  for (const auto& [key, text] : others) {
    if (Status s = write(std::string(key), text); !s.ok()) return s;
  }
  return Status::Ok();
}

std::string InForceText(const LimitSettings& settings, std::chrono::milliseconds period) {
  std::string text;
  const auto add = [&](const std::string& key, const std::string& value) {
    if (!text.empty()) text += ' ';
    text += key;
    text += '=';
    text += value;
  };
  for (std::size_t q = 0; q < kQuantityCount; ++q) {
    const QuantityLimits& limits = settings.quantities[q];
    // Hysteresis and delay are shown only for quantities with a limit, but always for those, so
    // the record tells how the limit was applied.
    if (!limits.Any()) continue;
    if (limits.low) add(LimitKey(q, LimitField::kLow), SiText(*limits.low));
    if (limits.high) add(LimitKey(q, LimitField::kHigh), SiText(*limits.high));
    add(LimitKey(q, LimitField::kHysteresis), HysteresisText(limits.hysteresis));
    add(LimitKey(q, LimitField::kDelay), DurationText(limits.delay));
  }
  // Silence and LineAlarm join the line only when a limit or an explicit silence exists. The
  // silence shows the time actually used for this period, or "off". With neither, `text` is still
  // empty.
  if (!settings.AnyLimit() && !settings.silence) return text;
  add(std::string(kSilenceKey),
      settings.silence_alarm ? DurationText(SilenceTime(settings, period)) : "off");
  add(std::string(kLineAlarmKey), settings.line_alarm ? "1" : "0");
  return text;
}

}  // namespace ql::limits
