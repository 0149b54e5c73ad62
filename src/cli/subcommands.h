#pragma once
// The subcommands of quintaline-cli, one row each: the dispatch, the usage
// lines of --help and each subcommand's own --help read this table.

#include <span>
#include <string_view>

#include "cli/commands.h"

namespace ql::cli {

struct Subcommand {
  std::string_view name;
  int (*run)(const Words& words);
  const char* usage;
  const char* summary;
  const char* options;  // the lines of its own --help, under "Options:"
};

// In the order --help lists them.
std::span<const Subcommand> Subcommands();
// The subcommand named `name`, or null.
const Subcommand* FindSubcommand(std::string_view name);

}  // namespace ql::cli
