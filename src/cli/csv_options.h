#pragma once
// The CSV options every subcommand that writes CSV takes: --bom (the UTF-8
// byte order mark first) and --locale (the locale's decimal separator and
// ';' between fields).

#include "cli/args.h"
#include "files/csv_text.h"

namespace ql::cli {

// Declares --bom and --locale on `args`, before Parse.
void DeclareCsvOptions(Args& args);
// The choices `args` (parsed) ask for.
CsvChoices CsvOptionChoices(const Args& args);

}  // namespace ql::cli
