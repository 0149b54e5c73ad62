/*
 * Keeps settings as text in a map keyed by section and key, so GetInt parses stored text as it
 * would a file's. WriteInt and WriteString also log each write in order, while Set stores without
 * logging.
 */
#include "run/memory_profile_store.h"

#include <charconv>

namespace ql {

void MemoryProfileStore::Set(std::string_view section, std::string_view key,
                             std::string_view value) {
  // A later value for the same section and key replaces the earlier one; both are compared
  // exactly, case included.
  values_[{std::string(section), std::string(key)}] = std::string(value);
}

const std::string* MemoryProfileStore::Find(std::string_view section, std::string_view key) const {
  const auto it = values_.find({std::string(section), std::string(key)});
  return it == values_.end() ? nullptr : &it->second;
}

std::string MemoryProfileStore::Get(std::string_view section, std::string_view key) const {
  const std::string* text = Find(section, key);
  return text != nullptr ? *text : std::string();
}

int MemoryProfileStore::GetInt(std::string_view section, std::string_view key, int fallback) {
  const std::string* text = Find(section, key);
  if (text == nullptr) return fallback;
  int value = 0;
  // The whole text must parse, with no blanks or plus sign and no overflow: "12" gives 12, while
  // "12x" or "" give the fallback.
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  return error == std::errc() && end == text->data() + text->size() ? value : fallback;
}

std::string MemoryProfileStore::GetString(std::string_view section, std::string_view key,
                                          std::string_view fallback) {
  const std::string* text = Find(section, key);
  return text != nullptr ? *text : std::string(fallback);
}

Status MemoryProfileStore::WriteInt(std::string_view section, std::string_view key, int value) {
  // The int is stored as its decimal text, so the log holds it as an INI file would.
  return WriteString(section, key, std::to_string(value));
}

Status MemoryProfileStore::WriteString(std::string_view section, std::string_view key,
                                       std::string_view value) {
  Set(section, key, value);
  writes_.push_back(std::string(section) + "/" + std::string(key) + "=" + std::string(value));
  return Status::Ok();
}

}  // namespace ql
