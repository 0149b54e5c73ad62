#pragma once
// The settings store of the desktop program and the command-line tool: an
// INI file kept as people edit it (IniText). Every write goes to the file at
// once, all or nothing, so a setting survives a crash right after it
// changed, and a write that did not reach the file (read-only file or
// folder) says why. Only a regular file (or a link to one) is read or
// written: anything else at the path (a device, a FIFO) gives the defaults,
// one warning, and is never opened, so it can neither block nor be replaced.
//
// Where the file lives: SettingsPath(). Paths are bytes, as the file system
// takes them: a name that is no UTF-8 is used as it is.

#include <string>

#include "files/ini_text.h"
#include "link/device_map.h"
#include "run/profile_store.h"

namespace ql {

// The settings file: `cliOverride` when not empty (the --settings option),
// else the environment variable QUINTALINE_SETTINGS when set and not empty,
// else Quintaline/Quintaline.ini in the user's configuration folder
// ($XDG_CONFIG_HOME, by default ~/.config); a failure when that folder is
// unknown (UserFolderPath).
StatusOr<std::string> SettingsPath(const std::string& cliOverride = {});

class SettingsStore : public ProfileStore {
 public:
  explicit SettingsStore(std::string path);
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // A value that is missing or not a whole number in the range of int reads
  // as `fallback`.
  int GetInt(std::string_view section, std::string_view key, int fallback) override;
  // Strings are Latin-1 in the core and UTF-8 in the file.
  std::string GetString(std::string_view section, std::string_view key,
                        std::string_view fallback) override;
  Status WriteInt(std::string_view section, std::string_view key, int value) override;
  Status WriteString(std::string_view section, std::string_view key,
                     std::string_view value) override;

  // Device paths are bytes in the file, written and read as they are (a
  // device name need not be UTF-8, nor Latin-1).
  std::string GetBytes(std::string_view section, std::string_view key);
  Status WriteBytes(std::string_view section, std::string_view key, std::string_view bytes);

  const std::string& Path() const { return path_; }

 private:
  // Reads the file into text_; false when the path is there but is no
  // regular file.
  bool Load();
  // Stores `text` (UTF-8, or bytes as they are) under `key`.
  Status WriteText(std::string_view section, std::string_view key, const std::string& text);

  std::string path_;
  IniText text_;
  bool usable_ = true;
};

// The device map of the desktop program: the path stored under "COMM" with
// the port name as key (for example COM1=/dev/ttyUSB0; the TELNET name
// "\\.\TELNET" has the key TELNET, since INI keys cannot hold a
// backslash), else DefaultDevicePath(name). `store` must outlive the map.
DeviceMap StoreDeviceMap(SettingsStore& store);

}  // namespace ql
