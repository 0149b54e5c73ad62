/*
 * Parses and prints the texts of limit values. Numbers carry an optional SI prefix, hysteresis is
 * a percent or an amount, durations carry a unit, and commands are words with quotes and
 * backslashes. SplitNumber is the shared first step for the number parsers. Each printer writes a
 * form its parser reads back: SiText for ParseSiValue, HysteresisText for ParseHysteresis,
 * DurationText for ParseDuration and CommandText for ParseCommandText.
 */
#include "limits/limit_text.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>

#include "base/blanks.h"
#include "decode/base_unit.h"

namespace ql::limits {

namespace {

constexpr std::string_view kMicroUtf8 = "\xC2\xB5";

struct Split {
  double number = 0.0;
  std::string_view rest;  // what follows the number, blanks skipped
};

// The number at the start of `text` (a sign, digits, a point, an exponent)
// and what follows it; nullopt when `text` does not start with one.
std::optional<Split> SplitNumber(std::string_view text) {
  text = TrimBlanks(text);
  bool negative = false;
  // The sign is taken here because std::from_chars accepts no leading '+'.
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // from_chars alone would take "inf" and "nan".
  if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text.front())) ||
                        text.front() == '.')) {
    return std::nullopt;
  }
  Split split;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), split.number,
                                         std::chars_format::general);
  if (ec != std::errc() || !std::isfinite(split.number)) return std::nullopt;
  if (negative) split.number = -split.number;
  // `rest` has blanks trimmed on both sides, so "2 s" and "2s " both leave "s".
  split.rest = TrimBlanks(text.substr(static_cast<std::size_t>(end - text.data())));
  return split;
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

double Hysteresis::Band(double limit) const {
  // A percent band scales with the limit's size: 1% of 12.8 (or of -12.8) is 0.128.
  return percent ? std::fabs(limit) * amount / 100.0 : amount;
}

StatusOr<double> ParseSiValue(std::string_view text) {
  const auto bad = [&] {
    return Status::Invalid(Quoted(text) +
                           " is not a number with an optional SI prefix (11.5, 250m, 4.7k)");
  };
  const std::optional<Split> split = SplitNumber(text);
  if (!split) return bad();
  if (split->rest.empty()) return split->number;
  std::optional<double> factor;
  // kMicroUtf8 as a prefix is read as 'u'; any other prefix must be one character that
  // PrefixFactor knows.
  if (split->rest == kMicroUtf8) {
    factor = PrefixFactor('u');
  } else if (split->rest.size() == 1) {
    factor = PrefixFactor(split->rest.front());
  }
  if (!factor) return bad();
  // A prefix below 1 divides by its whole reciprocal: "250m" is exactly 0.25.
  return *factor < 1.0 ? split->number / std::round(1.0 / *factor) : split->number * *factor;
}

StatusOr<Hysteresis> ParseHysteresis(std::string_view text) {
  const std::string_view trimmed = TrimBlanks(text);
  Hysteresis hysteresis;
  // Only a trailing '%' makes a percent. The number before it must stand alone, and the percent
  // flag keeps Hysteresis's default.
  if (trimmed.ends_with('%')) {
    const std::optional<Split> split = SplitNumber(trimmed.substr(0, trimmed.size() - 1));
    if (!split || !split->rest.empty()) {
      return Status::Invalid(Quoted(text) + " is not a percentage (1%, 0.5%)");
    }
    hysteresis.amount = split->number;
  } else {
    StatusOr<double> amount = ParseSiValue(trimmed);
    if (!amount.ok()) {
      return Status::Invalid(Quoted(text) + " is neither a percentage (1%) nor an amount (50m)");
    }
    hysteresis.amount = *amount;
    hysteresis.percent = false;
  }
  // Zero is allowed in both forms.
  if (hysteresis.amount < 0.0) return Status::Invalid(Quoted(text) + " is negative");
  return hysteresis;
}

StatusOr<std::chrono::milliseconds> ParseDuration(std::string_view text) {
  const auto bad = [&] {
    return Status::Invalid(Quoted(text) + " is not a time (2s, 500ms, 1.5min, 1h)");
  };
  const std::optional<Split> split = SplitNumber(text);
  if (!split) return bad();
  double ms_per_unit = 0.0;
  if (split->rest == "ms") {
    ms_per_unit = 1.0;
  } else if (split->rest == "s") {
    ms_per_unit = 1000.0;
  } else if (split->rest == "min") {
    ms_per_unit = 60'000.0;
  } else if (split->rest == "h") {
    ms_per_unit = 3'600'000.0;
  } else if (split->rest.empty() && split->number == 0.0) {
    return std::chrono::milliseconds(0);
  } else if (split->rest.empty()) {
    return Status::Invalid(Quoted(text) + " needs a unit (2s, 500ms, 1.5min, 1h)");
  } else {
    return bad();
  }
  if (split->number < 0.0) return Status::Invalid(Quoted(text) + " is negative");
  // Rounds to whole milliseconds: "1.5min" is 90000 ms, and "0.4ms" becomes 0.
  const double ms = std::round(split->number * ms_per_unit);
  // A week is more than any silence or delay means; it also keeps the count
  // far from overflowing.
  if (ms > 7.0 * 24 * 3'600'000.0) return Status::Invalid(Quoted(text) + " is longer than a week");
  return std::chrono::milliseconds(static_cast<long long>(ms));
}

std::string SiText(double value) {
  struct Prefix {
    double scale;  // the reciprocal's whole number where the prefix is below 1
    bool divides;
    const char* letter;
  };
  static constexpr std::array<Prefix, 6> kPrefixes = {{
      {1e6, true, "M"},
      {1e3, true, "k"},
      {1.0, true, ""},
      {1e3, false, "m"},
      {1e6, false, "u"},
      {1e9, false, "n"},
  }};
  const double size = std::fabs(value);
  // Takes the first prefix, from M down to n, that shows the size as at least 1. For 0.25: M gives
  // 2.5e-7, k gives 2.5e-4, none gives 0.25, and m gives 250, so the text is "250m". Sizes below
  // 1n still end on n, and 0 keeps no prefix.
  const Prefix* chosen = &kPrefixes[2];
  if (size != 0.0) {
    for (const Prefix& p : kPrefixes) {
      const double shown = p.divides ? size / p.scale : size * p.scale;
      if (shown >= 1.0) {
        chosen = &p;
        break;
      }
      chosen = &p;
    }
  }
  // Prefixes below 1 multiply by a whole scale rather than divide by a fraction, so 0.25 * 1000
  // gives exactly 250.
  const double shown = chosen->divides ? value / chosen->scale : value * chosen->scale;
  std::array<char, 32> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), shown,
                                    std::chars_format::general, 15);
  return std::string(text.data(), result.ptr) + chosen->letter;
}

std::string HysteresisText(const Hysteresis& hysteresis) {
  // An amount goes through SiText, 0.05 giving "50m"; a percent is printed as it is, 1 giving
  // "1%".
  if (!hysteresis.percent) return SiText(hysteresis.amount);
  std::array<char, 32> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), hysteresis.amount,
                                    std::chars_format::general, 15);
  return std::string(text.data(), result.ptr) + "%";
}

std::string DurationText(std::chrono::milliseconds time) {
  const long long ms = time.count();
  if (ms == 0) return "0";
  // Whole seconds print as seconds and the rest in milliseconds: 2000 gives "2s", 1500 gives
  // "1500ms", 90000 gives "90s".
  if (ms % 1000 != 0) return std::to_string(ms) + "ms";
  return std::to_string(ms / 1000) + "s";
}

StatusOr<std::vector<std::string>> ParseCommandText(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A backslash takes the next character literally, even a blank, quote or backslash, and puts
    // it in the word.
    if (c == '\\') {
      if (i + 1 == text.size())
        return Status::Invalid(Quoted(text) + " ends with a backslash that escapes nothing");
      word += text[++i];
      in_word = true;
    } else if (c == '"') {
      quoted = !quoted;
      in_word = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (in_word) words.push_back(std::move(word));
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (quoted) return Status::Invalid(Quoted(text) + " has a double quote that is never closed");
  if (in_word) words.push_back(std::move(word));
  return words;
}

std::string CommandText(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) {
    if (!text.empty()) text += ' ';
    // An empty word is written as "" so that it survives the round trip.
    if (word.empty()) text += "\"\"";
    for (const char c : word) {
      if (c == ' ' || c == '\t' || c == '"' || c == '\\') text += '\\';
      text += c;
    }
  }
  return text;
}

}  // namespace ql::limits
