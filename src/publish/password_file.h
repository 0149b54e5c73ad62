#pragma once
// The broker password lives in a file of its own, never in the settings or
// a URL. Like ssh with a private key, a file others may read is refused.

#include <string>

#include "base/status.h"

namespace ql::publish {

// The password in the regular file `path` without its trailing line end.
// Refused, each with what to do: a file missing or unreadable, a folder, a
// file group or others may use at all (the bits named, "chmod 600"), an
// empty one. `key` names the setting the path came from.
StatusOr<std::string> ReadPasswordFile(const std::string& key, const std::string& path);

}  // namespace ql::publish
