#pragma once
// Where a user's own files live: $XDG_CONFIG_HOME or ~/.config for settings,
// $XDG_DATA_HOME or ~/.local/share for data. A folder that is not an
// absolute path is refused, never used: it would put a file at the root of
// the file system or wherever the program happened to start.

#include <cstdlib>
#include <string>

#include "base/status.h"

namespace ql {

enum class UserFolder { kConfig, kData };

inline StatusOr<std::string> UserFolderPath(UserFolder folder) {
  const bool config = folder == UserFolder::kConfig;
  const char* variable = config ? "XDG_CONFIG_HOME" : "XDG_DATA_HOME";
  if (const char* named = std::getenv(variable); named && *named) {
    if (*named != '/') {
      return Status::Invalid(std::string(variable) + " is \"" + named +
                             "\", which is no absolute path");
    }
    return std::string(named);
  }
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    return Status::Invalid(std::string("HOME is not set, nor is ") + variable);
  }
  if (*home != '/') {
    return Status::Invalid(std::string("HOME is \"") + home + "\", which is no absolute path");
  }
  return std::string(home) + (config ? "/.config" : "/.local/share");
}

}  // namespace ql
