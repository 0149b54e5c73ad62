#pragma once
// Where readings are published: the settings of section "Publish" as the
// user wrote them, and the checked target a publisher connects to.

#include <optional>
#include <string>

#include "base/status.h"
#include "run/profile_store.h"

namespace ql::publish {

// Section "Publish" as written; nothing checked yet.
struct PublishSettings {
  std::string url;            // "Url": mqtt://host[:port] or mqtts://...; empty: off
  std::string topic;          // "Topic": empty for the default
  std::string user;           // "User"
  std::string password_file;  // "PasswordFile": a file holding only the password
  std::string client_id;      // "ClientId": empty for the default
  std::string qos = "1";      // "Qos": 0 or 1
  std::string ca_file;        // "CaFile": empty for the system's CA store
  std::string discovery = "0";  // "Discovery": 1 announces the sensor to home automation
  bool operator==(const PublishSettings&) const = default;
};

PublishSettings ReadPublishSettings(ProfileStore& store);
// Stores every key of `settings`, as written, in section "Publish"; the
// first write that fails says why.
Status WritePublishSettings(ProfileStore& store, const PublishSettings& settings);

// What a default depends on: this machine and the meter's port.
struct PublishPlace {
  std::string hostname;
  std::string port_name;  // as the user knows it, e.g. COM2
  bool operator==(const PublishPlace&) const = default;
};

struct PublishTarget {
  std::string host;  // a name or an address; IPv6 without its brackets
  int port = 0;
  bool tls = false;
  std::string user;      // empty: no login
  std::string password;  // from PasswordFile; empty without one
  std::string client_id;
  int qos = 1;
  std::string ca_file;  // empty: the system's CA store
  bool discovery = false;
  std::string topic;  // the base every sub-topic hangs from
};

inline constexpr int kMqttPort = 1883;
inline constexpr int kMqttsPort = 8883;

// The settings checked: nullopt when Url is empty (publishing is off), else
// the target, or a Status that names the key at fault and why.
StatusOr<std::optional<PublishTarget>> ParsePublishTarget(const PublishSettings& settings,
                                                          const PublishPlace& place);

}  // namespace ql::publish
