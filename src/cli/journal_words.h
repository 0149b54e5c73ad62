#pragma once
// What the subcommands over the journal (journal, history, mark) share of
// their words: which journal (--journal PATH, else the default one) and how
// a run is named (its id or "last").

#include <string>

#include "cli/args.h"

namespace ql::cli {

// "" when `word` names a run, else what is wrong with it.
std::string RunWordProblem(const std::string& word);

// The journal a subcommand works on; `exit` is kExitOk, or the exit status
// after the reason was said on stderr.
struct JournalPath {
  std::string path;
  int exit = kExitOk;
};
JournalPath ChooseJournalPath(const Args& args, const std::string& command, const char* usage);

}  // namespace ql::cli
