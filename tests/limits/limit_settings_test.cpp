// The limits as the user writes them: section "Limits" one key per field,
// and the command line's bounds. Every bad entry is named with its key and
// left out, never read as a different limit.

#include "limits/limit_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/memory_profile_store.h"

namespace ql::limits {
namespace {

using std::chrono::milliseconds;

// Index of a quantity key. Dereferencing assumes the key is known.
std::size_t Q(std::string_view key) { return *QuantityOfKey(key); }

TEST(LimitSettingsTest, ReadsOneKeyPerFieldWithTheDefaultsBeside) {
  MemoryProfileStore store;
  const ReadLimits none = ReadLimitSettings(store);
  EXPECT_TRUE(none.problems.empty());
  EXPECT_FALSE(none.settings.AnyLimit());
  // In Hysteresis the flag marks a percentage: "2%" reads as {2.0, true} and "50" as {50.0,
  // false}. The default is 1%.
  EXPECT_EQ(none.settings.quantities[Q("DCV")].hysteresis, (Hysteresis{1.0, true}));
  EXPECT_EQ(none.settings.quantities[Q("DCV")].delay, milliseconds(0));
  // 10 s, or five sampling periods when that is longer.
  EXPECT_EQ(SilenceTime(none.settings, milliseconds(500)), milliseconds(10'000));
  EXPECT_EQ(SilenceTime(none.settings, milliseconds(5000)), milliseconds(25'000));

  store.Set("Limits", "DCVLow", "11.5");
  store.Set("Limits", "DCVHigh", "12.8");
  store.Set("Limits", "DCVHysteresis", "2%");
  store.Set("Limits", "DCVDelay", "2s");
  store.Set("Limits", "OhmHigh", "4.7k");
  store.Set("Limits", "OhmHysteresis", "50");
  store.Set("Limits", "CapLow", "250n");
  store.Set("Limits", "Silence", "30s");
  store.Set("Limits", "LineAlarm", "0");
  // The same key under a different section is not read as a limit.
  store.Set("Publish", "DCVLow", "1");
  const ReadLimits read = ReadLimitSettings(store);
  EXPECT_TRUE(read.problems.empty());
  const QuantityLimits& dcv = read.settings.quantities[Q("DCV")];
  EXPECT_EQ(dcv.low, 11.5);
  EXPECT_EQ(dcv.high, 12.8);
  EXPECT_EQ(dcv.hysteresis, (Hysteresis{2.0, true}));
  EXPECT_EQ(dcv.delay, milliseconds(2000));
  const QuantityLimits& ohm = read.settings.quantities[Q("Ohm")];
  // An unwritten side stays empty instead of defaulting to a value.
  EXPECT_FALSE(ohm.low);
  EXPECT_EQ(ohm.high, 4700.0);
  EXPECT_EQ(ohm.hysteresis, (Hysteresis{50.0, false}));
  EXPECT_EQ(read.settings.quantities[Q("Cap")].low, 250e-9);
  EXPECT_FALSE(read.settings.quantities[Q("ACV")].Any());
  // A written Silence of 30 s is used even with a 5000 ms period, where five periods would be 25
  // s.
  EXPECT_EQ(SilenceTime(read.settings, milliseconds(5000)), milliseconds(30'000));
  EXPECT_TRUE(read.settings.silence_alarm);
  EXPECT_FALSE(read.settings.line_alarm);
}

TEST(LimitSettingsTest, ValuesTakeOneSiPrefixAndTimesAUnit) {
  struct ValueCase {
    const char* text;
    double value;
  };
  // Each value takes at most one prefix letter. Two spellings of the 1e-6 prefix are accepted, and
  // surrounding spaces and a leading '+' are allowed.
  for (const ValueCase& c : {ValueCase{"11.5", 11.5}, ValueCase{"250m", 0.25},
                             ValueCase{"4.7k", 4700.0}, ValueCase{"2u", 2e-6},
                             ValueCase{"2\xC2\xB5", 2e-6}, ValueCase{"1.5M", 1.5e6},
                             ValueCase{"100n", 100e-9}, ValueCase{"-3", -3.0},
                             ValueCase{" +1e-3 ", 0.001}, ValueCase{".5", 0.5}}) {
    SCOPED_TRACE(c.text);
    const StatusOr<double> value = ParseSiValue(c.text);
    ASSERT_TRUE(value.ok()) << value.status().reason();
    EXPECT_EQ(*value, c.value);
  }
  // The rejects include a unit after the number, a doubled prefix, a bare prefix, infinity, NaN
  // and a comma decimal. Every message mentions the SI prefix.
  for (const char* bad : {"", "abc", "12x", "12 mV", "inf", "nan", "1kk", "k", "--1", "1,5"}) {
    SCOPED_TRACE(bad);
    const StatusOr<double> value = ParseSiValue(bad);
    ASSERT_FALSE(value.ok());
    EXPECT_NE(value.status().reason().find("SI prefix"), std::string::npos);
  }

  struct TimeCase {
    const char* text;
    long long ms;
  };
  for (const TimeCase& c : {TimeCase{"2s", 2000}, TimeCase{"500ms", 500},
                            TimeCase{"1.5 s", 1500}, TimeCase{"2min", 120'000},
                            TimeCase{"1h", 3'600'000}, TimeCase{"0", 0}}) {
    SCOPED_TRACE(c.text);
    const StatusOr<milliseconds> time = ParseDuration(c.text);
    ASSERT_TRUE(time.ok()) << time.status().reason();
    EXPECT_EQ(time->count(), c.ms);
  }
  // A time needs a unit unless it is 0. Negative times, unknown units and 200h are all rejected.
  for (const char* bad : {"2", "-1s", "2 sec", "s", "200h"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseDuration(bad).ok());
  }
}

TEST(LimitSettingsTest, ABadEntryIsNamedAndLeftOut) {
  struct Case {
    const char* key;
    const char* text;
    const char* says;  // in the message, beside the key
  };
  const Case cases[] = {
      {"DCVLow", "12x", "\"12x\" is not a number with an optional SI prefix"},
      {"DCVHigh", "12.8V", "\"12.8V\" is not a number"},
      {"DCVHysteresis", "-1%", "\"-1%\" is negative"},
      {"DCVHysteresis", "1 percent", "neither a percentage (1%) nor an amount"},
      {"DCVDelay", "2", "\"2\" needs a unit"},
      {"DCVDelay", "soon", "is not a time"},
      {"Silence", "0", "SilenceAlarm=0"},
      {"SilenceAlarm", "yes", "must be 0 (off) or 1 (on)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.text);
    // A fresh store per case, with a valid low and high set first, so the comparison shows only
    // the bad key was dropped.
    MemoryProfileStore store;
    store.Set("Limits", "DCVLow", "11");
    store.Set("Limits", "DCVHigh", "13");
    store.Set("Limits", c.key, c.text);
    const ReadLimits read = ReadLimitSettings(store);
    ASSERT_EQ(read.problems.size(), 1U);
    const std::string& message = read.problems[0].reason();
    // The message names the section and key, followed by ':'.
    EXPECT_NE(message.find(std::string("[Limits] ") + c.key + ":"), std::string::npos) << message;
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
    // The rest stands; the bad field is as if unwritten.
    LimitSettings expected;
    expected.quantities[Q("DCV")].low = 11.0;
    expected.quantities[Q("DCV")].high = 13.0;
    // Only when the bad key is one of the limits does that limit disappear; bad hysteresis, delay
    // or silence entries leave the DCV band intact.
    if (std::string(c.key) == "DCVLow") expected.quantities[Q("DCV")].low.reset();
    if (std::string(c.key) == "DCVHigh") expected.quantities[Q("DCV")].high.reset();
    EXPECT_EQ(read.settings, expected);
  }

  // A low limit at or above the high one leaves no band: both go.
  MemoryProfileStore crossed;
  crossed.Set("Limits", "ACVLow", "240");
  crossed.Set("Limits", "ACVHigh", "230");
  const ReadLimits read = ReadLimitSettings(crossed);
  // One problem for the pair, and neither limit is kept.
  ASSERT_EQ(read.problems.size(), 1U);
  EXPECT_EQ(read.problems[0].reason(),
            "[Limits] ACVLow 240 is not below ACVHigh 230; both ignored");
  EXPECT_FALSE(read.settings.AnyLimit());
}

TEST(LimitSettingsTest, CommandLineBoundsAreTheSameLimits) {
  struct Case {
    const char* text;
    const char* quantity;
    LimitSide side;
    double value;
  };
  // Keys match regardless of case ("ohm" gives Ohm), spaces around the sign are allowed, and
  // values take SI prefixes and a minus sign.
  for (const Case& c : {Case{"DCV<11.5", "DCV", LimitSide::kLow, 11.5},
                        Case{"DCV>12.8", "DCV", LimitSide::kHigh, 12.8},
                        Case{"ohm>4.7k", "Ohm", LimitSide::kHigh, 4700.0},
                        Case{"Temp < -5", "Temp", LimitSide::kLow, -5.0}}) {
    SCOPED_TRACE(c.text);
    const StatusOr<LimitBound> bound = ParseLimitBound(c.text);
    ASSERT_TRUE(bound.ok()) << bound.status().reason();
    EXPECT_EQ(kQuantities[bound->quantity].key, c.quantity);
    EXPECT_EQ(bound->side, c.side);
    EXPECT_EQ(bound->value, c.value);
  }
  struct Bad {
    const char* text;
    const char* says;
  };
  for (const Bad& c : {Bad{"DCV=11.5", "not of the form DCV<11.5"},
                       Bad{"Volts<3", "\"Volts\" is no function with limits (DCV, ACV"},
                       Bad{"DCV<", "is not a number"}, Bad{"DCV<3x", "\"3x\" is not a number"}}) {
    SCOPED_TRACE(c.text);
    const StatusOr<LimitBound> bound = ParseLimitBound(c.text);
    ASSERT_FALSE(bound.ok());
    EXPECT_NE(bound.status().reason().find(c.says), std::string::npos) << bound.status().reason();
  }

  LimitSettings settings;
  // Each bound sets one side of the quantity's limits.
  ASSERT_TRUE(SetLimitBound(settings, *ParseLimitBound("DCV<11.5")).ok());
  ASSERT_TRUE(SetLimitBound(settings, *ParseLimitBound("DCV>12.8")).ok());
  // A low of 13 above the high of 12.8 is refused, and the low of 11.5 already set stays.
  const Status crossed = SetLimitBound(settings, *ParseLimitBound("DCV<13"));
  EXPECT_EQ(crossed.reason(), "limits DCV<13 and DCV>12.8 leave no reading without an alarm");
  EXPECT_EQ(settings.quantities[Q("DCV")].low, 11.5);
}

TEST(LimitSettingsTest, WrittenTextsReadBackAsTheSameValues) {
  struct Case {
    double value;
    const char* text;
  };
  // SiText picks a prefix no larger than M and no smaller than n: 2.5e9 gives "2500M" and 3e-12
  // gives "0.003n". Each text parses back to the exact value.
  for (const Case& c : {Case{11.5, "11.5"}, Case{0.25, "250m"}, Case{4700.0, "4.7k"},
                        Case{5e-6, "5u"}, Case{1.5e6, "1.5M"}, Case{100e-9, "100n"},
                        Case{-3.0, "-3"}, Case{0.0, "0"}, Case{12.3456789, "12.3456789"},
                        Case{-0.0125, "-12.5m"}, Case{2.5e9, "2500M"}, Case{3e-12, "0.003n"}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SiText(c.value), c.text);
    EXPECT_EQ(*ParseSiValue(SiText(c.value)), c.value);
  }
  EXPECT_EQ(HysteresisText({1.0, true}), "1%");
  EXPECT_EQ(HysteresisText({0.05, false}), "50m");
  // Whole seconds are written in s and anything else in ms; zero is a bare "0", which
  // ParseDuration accepts without a unit.
  EXPECT_EQ(DurationText(milliseconds(2000)), "2s");
  EXPECT_EQ(DurationText(milliseconds(1500)), "1500ms");
  EXPECT_EQ(DurationText(milliseconds(0)), "0");

  LimitSettings settings;
  settings.quantities[Q("DCV")].low = 11.5;
  settings.quantities[Q("DCV")].high = 12.8;
  settings.quantities[Q("DCV")].delay = milliseconds(2000);
  settings.quantities[Q("Ohm")].high = 4700.0;
  settings.quantities[Q("Ohm")].hysteresis = {50.0, false};
  settings.quantities[Q("DCA")].low = 2e-6;
  settings.silence = milliseconds(30'000);
  settings.line_alarm = false;
  MemoryProfileStore store;
  ASSERT_TRUE(WriteLimitSettings(store, settings).ok());
  ReadLimits read = ReadLimitSettings(store);
  EXPECT_TRUE(read.problems.empty());
  EXPECT_EQ(read.settings, settings);
  EXPECT_EQ(store.Get("Limits", "DCVHigh"), "12.8");
  EXPECT_EQ(store.Get("Limits", "DCALow"), "2u");
  // Only the keys in use are written.
  for (const std::string& write : store.Writes()) {
    EXPECT_EQ(write.find("ACV"), std::string::npos) << write;
  }
  // Only quantities with a limit appear, each with its hysteresis and delay including defaults,
  // followed by Silence and LineAlarm.
  EXPECT_EQ(InForceText(settings, milliseconds(500)),
            "DCVLow=11.5 DCVHigh=12.8 DCVHysteresis=1% DCVDelay=2s "
            "DCALow=2u DCAHysteresis=1% DCADelay=0 "
            "OhmHigh=4.7k OhmHysteresis=50 OhmDelay=0 Silence=30s LineAlarm=0");

  // A limit taken away is gone from the file, not left behind.
  settings.quantities[Q("DCV")] = {};
  settings.silence.reset();
  ASSERT_TRUE(WriteLimitSettings(store, settings).ok());
  read = ReadLimitSettings(store);
  EXPECT_EQ(read.settings, settings);
  EXPECT_EQ(store.Get("Limits", "DCVDelay"), "");
  // Empty settings produce empty text.
  EXPECT_EQ(InForceText(LimitSettings{}, milliseconds(500)), "");
}

TEST(LimitSettingsTest, AnAlarmCommandIsAnArgumentListInOneValue) {
  using Words = std::vector<std::string>;
  struct Case {
    const char* text;
    Words words;
  };
  // Words split on runs of spaces. Double quotes group words, a backslash escapes the next
  // character, "" yields an empty word, and shell characters such as $, ; and * are kept as plain
  // text.
  for (const Case& c : {Case{"notify-send low", {"notify-send", "low"}},
                        Case{"  a   b  ", {"a", "b"}},
                        Case{"notify-send \"battery low\"", {"notify-send", "battery low"}},
                        Case{"notify-send battery\\ low", {"notify-send", "battery low"}},
                        Case{"say \"\" x", {"say", "", "x"}},
                        Case{"echo $HOME;rm *|x", {"echo", "$HOME;rm", "*|x"}},
                        Case{"echo \\\"q\\\\", {"echo", "\"q\\"}},
                        Case{"", {}}}) {
    SCOPED_TRACE(c.text);
    const StatusOr<Words> words = ParseCommandText(c.text);
    ASSERT_TRUE(words.ok()) << words.status().reason();
    EXPECT_EQ(*words, c.words);
    // Written back, the words read as they were, and the value never starts
    // with a quote (which the settings file would take as its own).
    const std::string written = CommandText(c.words);
    EXPECT_EQ(*ParseCommandText(written), c.words);
    EXPECT_TRUE(written.empty() || written.front() != '"') << written;
  }
  // Both failures quote the whole value and name the reason.
  EXPECT_EQ(ParseCommandText("say \"low").status().reason(),
            "\"say \"low\" has a double quote that is never closed");
  EXPECT_EQ(ParseCommandText("say low\\").status().reason(),
            "\"say low\\\" ends with a backslash that escapes nothing");
}

TEST(LimitSettingsTest, ActionsAreKeysOfTheirOwnPerQuantityAndForSilence) {
  MemoryProfileStore store;
  store.Set("Limits", "DCVLow", "11.5");
  // Each action is its own key per quantity. Sound and Stop take 0 or 1, and Command is an
  // argument list in one value.
  store.Set("Limits", "DCVSound", "1");
  store.Set("Limits", "DCVCommand", "notify-send \"battery low\"");
  store.Set("Limits", "SilenceStop", "1");
  store.Set("Limits", "OhmStop", "yes");
  store.Set("Limits", "ACVCommand", "say \"low");
  ReadLimits read = ReadLimitSettings(store);
  const AlarmActions& dcv = read.settings.quantities[Q("DCV")].actions;
  EXPECT_TRUE(dcv.sound);
  EXPECT_FALSE(dcv.stop);
  EXPECT_EQ(dcv.command, (std::vector<std::string>{"notify-send", "battery low"}));
  // In AlarmActions the first field is sound, the second stop and the third the command:
  // SilenceStop=1 gives {false, true, {}}, and {true, ...} writes SilenceSound=1.
  EXPECT_EQ(read.settings.silence_actions, (AlarmActions{false, true, {}}));
  // Problems come in order ACV then Ohm, and each bad action key is ignored while the rest of the
  // settings stand.
  ASSERT_EQ(read.problems.size(), 2U);
  EXPECT_EQ(read.problems[0].reason(),
            "[Limits] ACVCommand: \"say \"low\" has a double quote that is never closed; ignored");
  EXPECT_EQ(read.problems[1].reason(),
            "[Limits] OhmStop: \"yes\" must be 0 (off) or 1 (on); ignored");
  EXPECT_FALSE(read.settings.quantities[Q("Ohm")].actions.Any());

  read.settings.quantities[Q("DCV")].actions.command = {"/opt/x y/run", "a\"b"};
  read.settings.silence_actions = {true, false, {"beep"}};
  MemoryProfileStore copy;
  ASSERT_TRUE(WriteLimitSettings(copy, read.settings).ok());
  EXPECT_EQ(ReadLimitSettings(copy).settings, read.settings);
  // On writing, a space and a double quote inside a word are escaped with a backslash rather than
  // quoted, so the value starts with no quote.
  EXPECT_EQ(copy.Get("Limits", "DCVCommand"), "/opt/x\\ y/run a\\\"b");
  EXPECT_EQ(copy.Get("Limits", "SilenceSound"), "1");
}

}  // namespace
}  // namespace ql::limits
