#pragma once
// Keeping a damaged file under a new name beside the old one, never over
// another file: "<path><tag>-<UTC time>", "-2", "-3"... where it is taken.

#include <string>

#include "base/status.h"

namespace ql::journal {

// Renames `from` to `to` unless `to` exists. Returns 0 or the errno.
int RenameNoReplace(const std::string& from, const std::string& to);

// Renames `path` to the first free "<path><tag><UTC time>[-N]"; the new name
// is in `aside`.
Status MoveAsideTo(const std::string& path, const std::string& tag, std::string& aside);

}  // namespace ql::journal
