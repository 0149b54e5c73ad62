/*
 * Prints one subcommand's help from its table entry and returns false for a name the table lacks.
 */
#include "cli/help.h"

#include <string>

#include "cli/args.h"
#include "cli/output.h"
#include "cli/subcommands.h"

namespace ql::cli {

bool PrintSubcommandHelp(std::string_view command) {
  const Subcommand* help = FindSubcommand(command);
  if (!help) return false;
  PrintLine(std::string("Usage: ") + help->usage);
  PrintLine(help->summary);
  PrintLine("");
  PrintLine("Options:");
  PrintLine(help->options);
  PrintLine("  -h, --help       show this help and exit");
  PrintLine("");
  // Only log adds statuses 3 and 4 after the common list.
  PrintLine(std::string("Exit status: ") + kExitStatusText +
            (command == "log" ? std::string("; ") + kLogJournalStatusText : std::string()) + ".");
  return true;
}

}  // namespace ql::cli
