#pragma once
// The command line of one subcommand: the options it declares (a flag, or an
// option with a value given as "--name VALUE" or "--name=VALUE") and its
// positional arguments. An option declared Repeated may be given any number
// of times. Where AllowTrailing() was asked, a lone "--" ends the options:
// every word after it is one command line of its own (Trailing()). Anything undeclared, another option given twice or a value missing is a usage error, which the subcommand reports with exit
// status 2.

#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ql::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
// log: the run went well, but the journal did not get every sample.
inline constexpr int kExitJournalMissed = 3;
// The statuses as --help tells them.
inline constexpr const char* kExitStatusText =
    "0 done, 1 failed (the reason is on stderr), 2 usage error";
// log --stop-on-alarm: an alarm rose and ended the run, which was saved.
inline constexpr int kExitStoppedByAlarm = 4;
inline constexpr const char* kLogJournalStatusText =
    "3 the run went well but the journal missed samples, 4 an alarm ended the run "
    "(--stop-on-alarm)";

class Args {
 public:
  // Declares an option before Parse.
  void Flag(std::string name) { flags_.insert(std::move(name)); }
  void Value(std::string name) { values_.insert(std::move(name)); }
  void Repeated(std::string name) { repeated_.insert(std::move(name)); }
  void AllowTrailing() { trailing_allowed_ = true; }

  // Parses `args` (the words after the subcommand). Returns true iff they
  // fit the declarations; Error() says why not.
  bool Parse(const std::vector<std::string>& args);

  bool Has(std::string_view name) const { return given_.count(std::string(name)) != 0; }
  std::optional<std::string> Get(std::string_view name) const;
  // The values of a Repeated option in the order given.
  std::vector<std::string> All(std::string_view name) const;
  const std::vector<std::string>& Positionals() const { return positionals_; }
  // A lone "--" was given, and the words after it, as they were.
  bool HasTrailing() const { return trailing_given_; }
  const std::vector<std::string>& Trailing() const { return trailing_; }
  const std::string& Error() const { return error_; }

 private:
  std::set<std::string> flags_;
  std::set<std::string> values_;
  std::set<std::string> repeated_;
  std::map<std::string, std::string> given_;
  std::map<std::string, std::vector<std::string>> lists_;
  std::vector<std::string> positionals_;
  bool trailing_allowed_ = false;
  bool trailing_given_ = false;
  std::vector<std::string> trailing_;
  std::string error_;
};

// The most samples, frames or parts a count option takes.
inline constexpr long long kMaxCount = 1'000'000'000;

// "--NAME needs a file name" for the first of `names` given with an empty
// value, else an empty text.
std::string EmptyFileName(const Args& args, std::initializer_list<std::string_view> names);

// Parses the whole of `text` as a decimal integer in [min, max].
std::optional<long long> ParseInteger(std::string_view text, long long min, long long max);
// Parses the whole of `text` as a finite decimal number in [min, max].
std::optional<double> ParseNumber(std::string_view text, double min, double max);

// One of the core's sampling choices, named on the command line by its
// nominal time: "500ms", "1s", "2s", "5s", "10s".
struct SamplingChoice {
  std::string name;
  int command;  // the Setup command that chooses it
  int code;     // the stored sampling code, in units of 50 ms
};
std::optional<SamplingChoice> ParseSampling(std::string_view text);
// The names, in the table's order: "500ms|1s|2s|5s|10s".
std::string SamplingNames();
// The dB reference command for `ohms`, if the table has it.
std::optional<int> DbReferenceCommand(long long ohms);
// The table's impedances: "2 4 8 ... 1000".
std::string DbReferenceOhms();

}  // namespace ql::cli
