#pragma once
// The settings store: named integer and string values in sections, written
// the moment they change. The desktop and command-line faces keep it in an
// INI file; tests keep it in memory.

#include <string>
#include <string_view>

#include "base/status.h"

namespace ql {

class ProfileStore {
 public:
  virtual ~ProfileStore() = default;

  // The stored value, or `fallback` when there is none or it is not a number.
  virtual int GetInt(std::string_view section, std::string_view key, int fallback) = 0;
  virtual std::string GetString(std::string_view section, std::string_view key,
                                std::string_view fallback) = 0;
  // Ok once the value is stored; else why it could not be.
  virtual Status WriteInt(std::string_view section, std::string_view key, int value) = 0;
  virtual Status WriteString(std::string_view section, std::string_view key,
                             std::string_view value) = 0;
};

}  // namespace ql
