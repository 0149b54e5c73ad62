/*
 * Checks the RUN word and picks the journal path, given or default, that the journal subcommands
 * share.
 */
#include "cli/journal_words.h"

#include <limits>

#include "cli/commands.h"
#include "cli/output.h"
#include "journal/journal_db.h"

namespace ql::cli {

std::string RunWordProblem(const std::string& word) {
  // Any whole number from 1 up passes here; whether such a run exists is not checked.
  if (word == "last" || ParseInteger(word, 1, std::numeric_limits<long long>::max())) return {};
  return "RUN is a run's id (a whole number) or last, not \"" + word + "\"";
}

JournalPath ChooseJournalPath(const Args& args, const std::string& command, const char* usage) {
  std::string path;
  if (const auto named = args.Get("--journal")) {
    path = *named;
  } else if (StatusOr<std::string> fallback = journal::DefaultJournalPath(); fallback.ok()) {
    path = *fallback;
  } else {
    PrintError("quintaline-cli " + command + ": " + fallback.status().reason() +
               " or give --journal PATH");
    // The path is left empty; callers must look at exit first.
    return {{}, kExitFailed};
  }
  // A given path and the default one alike are checked, and a bad one is a usage error.
  if (const Status usable = journal::CheckJournalPath(path); !usable.ok())
    return {{}, UsageError(command, "--journal: " + usable.reason(), usage)};
  return {path, kExitOk};
}

}  // namespace ql::cli
