#pragma once
// The user's settings as a run uses them: reads and writes go to the store
// it wraps, and the first write that fails (a read-only file, a link into a
// folder that cannot be made) is said on stderr, once; the run goes on
// with the value it chose.

#include <string>
#include <string_view>

#include "run/profile_store.h"

namespace ql::cli {

class ReportingStore : public ProfileStore {
 public:
  // `store` must outlive this one; `command` names the subcommand in the
  // message.
  ReportingStore(ProfileStore& store, std::string command)
      : store_(store), command_(std::move(command)) {}

  int GetInt(std::string_view section, std::string_view key, int fallback) override {
    return store_.GetInt(section, key, fallback);
  }
  std::string GetString(std::string_view section, std::string_view key,
                        std::string_view fallback) override {
    return store_.GetString(section, key, fallback);
  }
  Status WriteInt(std::string_view section, std::string_view key, int value) override {
    return Said(store_.WriteInt(section, key, value));
  }
  Status WriteString(std::string_view section, std::string_view key,
                     std::string_view value) override {
    return Said(store_.WriteString(section, key, value));
  }

 private:
  Status Said(Status status);

  ProfileStore& store_;
  std::string command_;
  bool said_ = false;
};

}  // namespace ql::cli
