/*
 * Keeps the settings file's INI text in memory and writes it back whole. SettingsPath chooses the
 * file: the command-line override, then QUINTALINE_SETTINGS, then the user's config folder. The
 * constructor loads it; a path that exists but is not a readable regular file makes the store
 * unusable, so reads give fallbacks and every write fails. Each write reloads the file before
 * setting its one key, makes the folder, and replaces the file atomically. Strings are Latin-1 in
 * the program and UTF-8 in the file, while bytes pass through unchanged.
 */
#include "qtsupport/settings_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <QtGlobal>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/user_folders.h"
#include "files/atomic_file.h"
#include "files/file_reader.h"
#include "qtsupport/text_edge.h"

namespace ql {

namespace {

// The folder a write to `path` lands in: through a symbolic link, the
// folder of the file it points to, which need not exist yet.
std::filesystem::path FolderWritten(const std::string& path) {
  std::filesystem::path target(path);
  std::error_code ec;
  // Only one level of link is followed, and on any error the path is used as given.
  if (std::filesystem::is_symlink(target, ec)) {
    const std::filesystem::path linked = std::filesystem::read_symlink(target, ec);
    // A relative target is taken from the link's folder: a link /a/s.ini pointing to ../b/s.ini
    // gives the folder /a/../b.
    if (!ec) target = linked.is_absolute() ? linked : target.parent_path() / linked;
  }
  return target.parent_path();
}

}  // namespace

StatusOr<std::string> SettingsPath(const std::string& cliOverride) {
  if (!cliOverride.empty()) return cliOverride;
  // A set but empty variable counts as unset.
  if (const char* named = std::getenv("QUINTALINE_SETTINGS"); named && *named) return std::string(named);
  StatusOr<std::string> config = UserFolderPath(UserFolder::kConfig);
  if (!config.ok()) {
    return Status::Invalid("no place for the settings file: " + config.status().reason() +
                           "; set QUINTALINE_SETTINGS to its path");
  }
  return *config + "/Quintaline/Quintaline.ini";
}

SettingsStore::SettingsStore(std::string path) : path_(std::move(path)) {
  // A file that does not exist yet still counts as usable.
  usable_ = Load();
  if (!usable_) {
    qCritical("settings file %s is not a readable regular file: the defaults are used and "
              "nothing is saved",
              path_.c_str());
  }
}

bool SettingsStore::Load() {
  const std::string& name = path_;
  struct stat entry {};
  // stat follows symbolic links, so a link to a regular file loads that file, while one whose
  // target is missing counts as not made yet.
  if (::stat(name.c_str(), &entry) != 0) {
    text_ = IniText();
    return true;  // not made yet: the first write makes it
  }
  // A folder, a device or any other non-regular entry makes the store unusable.
  if (!S_ISREG(entry.st_mode)) return false;
  // Unreadable, wholly or in part: a write would lose what is in it.
  FileReader file;
  if (!file.Open(name).ok()) return false;
  std::string text;
  std::array<char, 4096> block{};
  // Reading stops at the first short block; a file whose size is a multiple of 4096 ends with one
  // read of zero bytes.
  for (std::size_t got = block.size(); got == block.size();) {
    if (!file.Read(block.data(), block.size(), got).ok()) return false;
    text.append(block.data(), got);
  }
  text_ = IniText(text);
  return true;
}

int SettingsStore::GetInt(std::string_view section, std::string_view key, int fallback) {
  const auto value = text_.Get(section, key);
  if (!value) return fallback;
  bool ok = false;
  // Surrounding space is trimmed: " 42 " gives 42, while "4x" or an empty value gives the
  // fallback.
  const int number = QString::fromStdString(*value).trimmed().toInt(&ok);
  return ok ? number : fallback;
}

std::string SettingsStore::GetString(std::string_view section, std::string_view key,
                                     std::string_view fallback) {
  const auto value = text_.Get(section, key);
  if (!value) return std::string(fallback);
  return ToLatin1(QString::fromUtf8(value->data(), static_cast<qsizetype>(value->size())));
}

Status SettingsStore::WriteInt(std::string_view section, std::string_view key, int value) {
  return WriteText(section, key, std::to_string(value));
}

Status SettingsStore::WriteString(std::string_view section, std::string_view key,
                                  std::string_view value) {
  return WriteText(section, key, FromLatin1(value).toUtf8().toStdString());
}

std::string SettingsStore::GetBytes(std::string_view section, std::string_view key) {
  return text_.Get(section, key).value_or(std::string());
}

Status SettingsStore::WriteBytes(std::string_view section, std::string_view key,
                                 std::string_view bytes) {
  return WriteText(section, key, std::string(bytes));
}

Status SettingsStore::WriteText(std::string_view section, std::string_view key,
                                const std::string& text) {
  // Read again first: what was edited by hand meanwhile stays.
  if (!usable_ || !Load()) {
    return Status::Invalid(path_ + " is not a readable regular file: settings are not saved");
  }
  text_.Set(section, key, text);
  // The first write makes the folder; through a link, the folder the link
  // leads to.
  if (const std::filesystem::path folder = FolderWritten(path_); !folder.empty()) {
    std::error_code ec;
    // A failure to make the folder is ignored here; the atomic write then reports it.
    std::filesystem::create_directories(folder, ec);
  }
  return WriteFileAtomically(path_, text_.Text());
}

DeviceMap StoreDeviceMap(SettingsStore& store) {
  return [&store](const std::string& portName) {
    // The key is the name after the last slash or backslash; with neither, npos + 1 wraps to 0 and
    // the whole name is the key.
    const std::string key = portName.substr(portName.find_last_of("\\/") + 1);
    // A name ending in a separator gives an empty key and skips the lookup; the store is captured
    // by reference, so it must outlive the returned map.
    std::string path = key.empty() ? std::string() : store.GetBytes("COMM", key);
    // An empty stored value falls back to the default device path as well.
    return path.empty() ? DefaultDevicePath(portName) : path;
  };
}

}  // namespace ql
