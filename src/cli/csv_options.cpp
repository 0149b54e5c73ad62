/*
 * Declares and reads --bom and --locale for the subcommands that write CSV.
 */
#include "cli/csv_options.h"

#include "qtsupport/numeric_locale.h"

namespace ql::cli {

void DeclareCsvOptions(Args& args) {
  args.Flag("--bom");
  args.Flag("--locale");
}

CsvChoices CsvOptionChoices(const Args& args) {
  CsvChoices choices;
  // --locale sets all the locale choices first, so the bom field set next survives.
  if (args.Has("--locale")) choices = UserLocaleCsvChoices(false);
  choices.bom = args.Has("--bom");
  return choices;
}

}  // namespace ql::cli
