/*
 * Parses a subcommand's words against the options declared on an Args, then answers lookups by
 * name from what Parse stored. It also holds the strict number parsers and turns the sampling and
 * dB reference tables into command-line names and Setup commands. The declarations (Flag, Value,
 * Repeated, AllowTrailing) must come before Parse; Has, Get, All, Positionals and Trailing only
 * read what Parse left.
 */
#include "cli/args.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <cmath>
#include <string>
#include <utility>

#include "run/ids.h"
#include "run/settings_tables.h"

namespace ql::cli {

// Walks the words once and stops at the first error. A Repeated option is handled before the
// given-twice test, so it never trips it. A value may be the next word even when that word starts
// with "--": "--save --raw" stores "--raw" as the value of --save.
bool Args::Parse(const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    // Only with AllowTrailing does a lone "--" end parsing. Without it, "--" goes on as an option
    // named "--" and fails as unknown unless it was declared.
    if (word == "--" && trailing_allowed_) {
      trailing_given_ = true;
      trailing_.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      return true;
    }
    // A word shorter than two characters, or not starting with "--", is positional, so "-" and
    // "-h" land in positionals.
    if (word.size() < 2 || word.compare(0, 2, "--") != 0) {
      positionals_.push_back(word);
      continue;
    }
    std::string name = word;
    std::optional<std::string> value;
    // Only the first '=' splits: "--topic=a=b" gives name "--topic" and value "a=b". "--save="
    // gives an empty value, which EmptyFileName reports later.
    if (const auto eq = word.find('='); eq != std::string::npos) {
      name = word.substr(0, eq);
      value = word.substr(eq + 1);
    }
    if (repeated_.count(name) != 0) {
      if (!value) {
        if (i + 1 >= args.size()) {
          error_ = name + " needs a value";
          return false;
        }
        value = args[++i];
      }
      lists_[name].push_back(*value);
      continue;
    }
    // given_ holds flags and valued options alike, so a second use of either is refused. An
    // undeclared name never gets here twice, because it fails below the first time.
    if (given_.count(name) != 0) {
      error_ = name + " given more than once";
      return false;
    }
    if (flags_.count(name) != 0) {
      if (value) {
        error_ = name + " takes no value";
        return false;
      }
      // A flag is kept with an empty value, so Has finds it and Get returns an empty text.
      given_[name] = "";
    } else if (values_.count(name) != 0) {
      if (!value) {
        if (i + 1 >= args.size()) {
          error_ = name + " needs a value";
          return false;
        }
        value = args[++i];
      }
      given_[name] = *value;
    } else {
      error_ = "unknown option " + name;
      return false;
    }
  }
  return true;
}

std::optional<std::string> Args::Get(std::string_view name) const {
  const auto it = given_.find(std::string(name));
  if (it == given_.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> Args::All(std::string_view name) const {
  const auto it = lists_.find(std::string(name));
  if (it == lists_.end()) return {};
  return it->second;
}

std::string EmptyFileName(const Args& args, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    if (const auto value = args.Get(name); value && value->empty()) {
      return std::string(name) + " needs a file name";
    }
  }
  return {};
}

// from_chars takes no leading '+' or space, so "+5" and " 5" fail. Text left over ("5x") also
// fails, and so does a value beyond long long, which from_chars reports as an error.
std::optional<long long> ParseInteger(std::string_view text, long long min, long long max) {
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  if (value < min || value > max) return std::nullopt;
  return value;
}

// chars_format::fixed takes no exponent: in "1e3" only "1" is read, the end check fails, and the
// result is nullopt. isfinite turns away "inf" and "nan".
std::optional<double> ParseNumber(std::string_view text, double min, double max) {
  double value = 0;
  const auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  if (!std::isfinite(value) || value < min || value > max) return std::nullopt;
  return value;
}

namespace {

// A choice's nominal time as the command line names it: its code in
// milliseconds, whole seconds from 1 s on.
std::string SamplingName(const ql::SamplingChoice& choice) {
  // Below a second the name is in milliseconds, from a second on in whole seconds: 500 gives
  // "500ms" and 2000 gives "2s".
  const auto ms = SamplingPeriod(choice.code).count();
  return ms < 1000 ? std::to_string(ms) + "ms" : std::to_string(ms / 1000) + "s";
}

}  // namespace

// Needs an exact, case-sensitive match with a generated name, so "1S" and "1000ms" are refused.
std::optional<SamplingChoice> ParseSampling(std::string_view text) {
  for (const ql::SamplingChoice& core : kSamplingChoices) {
    if (std::string name = SamplingName(core); text == name)
      return SamplingChoice{std::move(name), core.command, core.code};
  }
  return std::nullopt;
}

// Joins the names with '|', with no separator before the first.
std::string SamplingNames() {
  std::string names;
  for (const ql::SamplingChoice& core : kSamplingChoices)
    names += (names.empty() ? "" : "|") + SamplingName(core);
  return names;
}

// The command is kDbRefFirst plus the index that FindDbChoice returns for `ohms`.
std::optional<int> DbReferenceCommand(long long ohms) {
  const std::optional<std::size_t> choice = FindDbChoice(ohms);
  if (!choice) return std::nullopt;
  return cmd::kDbRefFirst + static_cast<int>(*choice);
}

// Joins the impedances with single spaces, in table order.
std::string DbReferenceOhms() {
  std::string ohms;
  for (const DbChoice& choice : kDbChoices)
    ohms += (ohms.empty() ? "" : " ") + std::to_string(choice.ohms);
  return ohms;
}

}  // namespace ql::cli
