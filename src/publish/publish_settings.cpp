/*
 * Reads and writes the "Publish" section of a profile store, and checks its raw strings into a
 * PublishTarget a publisher can connect to. Reading and writing walk the same key table through
 * member pointers, so both see the same keys in the same order. ParsePublishTarget splits the Url
 * into host, port and TLS, and fills an empty Topic or ClientId from the machine's hostname and
 * the meter's port. It reads the password from its file and turns Qos and Discovery into numbers,
 * returning at the first check that fails with a Status that names the key.
 */
#include "publish/publish_settings.h"

#include <unistd.h>

#include <string_view>
#include <utility>

#include "base/ascii_case.h"
#include "base/utf8.h"
#include "publish/password_file.h"
#include "publish/topics.h"

namespace ql::publish {

namespace {

constexpr const char kSection[] = "Publish";

// Each key of the section and the field it fills, in the order written.
constexpr std::pair<const char*, std::string PublishSettings::*> kKeys[] = {
    {"Url", &PublishSettings::url},
    {"Topic", &PublishSettings::topic},
    {"User", &PublishSettings::user},
    {"PasswordFile", &PublishSettings::password_file},
    {"ClientId", &PublishSettings::client_id},
    {"Qos", &PublishSettings::qos},
    {"CaFile", &PublishSettings::ca_file},
    {"Discovery", &PublishSettings::discovery},
};

// ParseUrl's result; port stays 0 only until ParseUrl sets it from the text or the scheme's
// default.
struct Endpoint {
  std::string host;
  int port = 0;
  bool tls = false;
};

StatusOr<int> ParsePort(std::string_view text, const std::string& url) {
  const auto bad = [&] {
    return Status::Invalid("Url " + url + ": the port must be a number from 1 to 65535");
  };
  // At most five digits keeps the sum below 100000, so the int cannot overflow; "65536" and "0"
  // pass this test and fail the range check below.
  if (text.empty() || text.size() > 5) return bad();
  int port = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return bad();
    port = port * 10 + (c - '0');
  }
  if (port < 1 || port > 65535) return bad();
  return port;
}

// mqtt://host[:port][/] or mqtts://...; a host may be [IPv6].
StatusOr<Endpoint> ParseUrl(const std::string& url) {
  // The scheme ends at the first "://"; everything after it is host and port.
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string::npos) {
    return Status::Invalid("Url " + url + " is not of the form mqtt://host:port or mqtts://host:port");
  }
  Endpoint endpoint;
  const std::string_view scheme = std::string_view(url).substr(0, scheme_end);
  if (EqualsIgnoringAsciiCase(scheme, "mqtts")) {
    endpoint.tls = true;
  } else if (!EqualsIgnoringAsciiCase(scheme, "mqtt")) {
    return Status::Invalid("Url " + url + ": the scheme must be mqtt:// or mqtts://, not " +
                           std::string(scheme) + "://");
  }
  std::string_view rest = std::string_view(url).substr(scheme_end + 3);
  if (const std::size_t slash = rest.find('/'); slash != std::string_view::npos) {
    if (slash + 1 != rest.size()) {
      return Status::Invalid("Url " + url + " has a path; the topic goes in Topic");
    }
    rest = rest.substr(0, slash);
  }
  // Checked before the host is split, so "user:pw@h" never reaches the colon search below.
  if (rest.find('@') != std::string_view::npos) {
    // Shown without its text: it may hold a password.
    return Status::Denied(
        "Url holds a user name or password (user:password@host), which a settings file must "
        "not: put the user in User and the password in a file named by PasswordFile");
  }
  std::optional<std::string_view> port_text;  // set when a ':' follows the host
  // A bracketed host keeps its colons: "[::1]:1884" gives host "::1" and port text "1884", "[::1]"
  // gives no port, and "[::1]:" gives an empty port text that ParsePort refuses.
  if (!rest.empty() && rest.front() == '[') {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) {
      return Status::Invalid("Url " + url + ": an IPv6 address lacks its closing ']'");
    }
    endpoint.host = std::string(rest.substr(1, close - 1));
    const std::string_view after = rest.substr(close + 1);
    if (!after.empty() && after.front() != ':') {
      return Status::Invalid("Url " + url + ": only \":port\" may follow the host");
    }
    if (!after.empty()) port_text = after.substr(1);
  } else {
    // Without brackets the host ends at the first colon, so "h:1:2" leaves "1:2" as the port text,
    // which ParsePort refuses.
    const std::size_t colon = rest.find(':');
    endpoint.host = std::string(rest.substr(0, colon));
    if (colon != std::string_view::npos) port_text = rest.substr(colon + 1);
  }
  if (endpoint.host.empty()) return Status::Invalid("Url " + url + " names no host");
  if (!port_text) {
    endpoint.port = endpoint.tls ? kMqttsPort : kMqttPort;
  } else {
    StatusOr<int> port = ParsePort(*port_text, url);
    if (!port.ok()) return port.status();
    endpoint.port = *port;
  }
  return endpoint;
}

// "0" or "1": a key that is a switch or a level of two.
StatusOr<int> ZeroOrOne(const char* key, const std::string& text, const char* meaning) {
  // Only the exact texts count, so " 1" or "01" is refused.
  if (text == "0") return 0;
  if (text == "1") return 1;
  return Status::Invalid(std::string(key) + " \"" + text + "\" must be 0 or 1 (" + meaning + ")");
}

// UTF-8 without control characters: what a broker shows in its log.
bool IsClientIdText(std::string_view text) {
  for (const char c : text) {
    // Bytes from 0x80 up pass here and are judged by IsUtf8 as part of a sequence.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  return IsUtf8(text);
}

// access() answers for the process's real user and group; a missing file counts as unreadable.
bool Readable(const std::string& path) { return ::access(path.c_str(), R_OK) == 0; }

}  // namespace

PublishSettings ReadPublishSettings(ProfileStore& store) {
  PublishSettings s;
  // Each field's own value is the fallback, so a missing Qos stays "1" and a missing Discovery
  // stays "0".
  for (const auto& [key, member] : kKeys) s.*member = store.GetString(kSection, key, s.*member);
  return s;
}

Status WritePublishSettings(ProfileStore& store, const PublishSettings& settings) {
  for (const auto& [key, member] : kKeys) {
    // Keys before the failing one stay written.
    if (Status written = store.WriteString(kSection, key, settings.*member); !written.ok()) {
      return written;
    }
  }
  return Status::Ok();
}

StatusOr<std::optional<PublishTarget>> ParsePublishTarget(const PublishSettings& settings,
                                                          const PublishPlace& place) {
  // An empty Url ends the check before any other key is looked at, so a bad Qos is not reported
  // while publishing is off.
  if (settings.url.empty()) return std::optional<PublishTarget>();
  StatusOr<Endpoint> endpoint = ParseUrl(settings.url);
  if (!endpoint.ok()) return endpoint.status();
  PublishTarget target;
  target.host = endpoint->host;
  target.port = endpoint->port;
  target.tls = endpoint->tls;

  // A default topic goes through CheckTopic just like a written one.
  target.topic = settings.topic.empty() ? DefaultTopic(place.hostname, place.port_name)
                                        : settings.topic;
  if (Status topic = CheckTopic(target.topic); !topic.ok()) return topic;

  target.user = settings.user;
  // A User without a PasswordFile is allowed and logs in with an empty password; the reverse is
  // refused.
  if (!settings.password_file.empty()) {
    if (settings.user.empty()) {
      return Status::Invalid("PasswordFile is set but User is empty: the broker needs both");
    }
    StatusOr<std::string> password = ReadPasswordFile("PasswordFile", settings.password_file);
    if (!password.ok()) return password.status();
    target.password = std::move(*password);
  }

  // Stable for one meter on one machine, so a restarted logger takes its
  // broker session back; distinct per port, so two meters never take each
  // other's.
  target.client_id = settings.client_id.empty()
                         ? "quintaline-" + SafeLevel(place.hostname) + "-" +
                               SafeLevel(place.port_name)
                         : settings.client_id;
  // The size is checked before the characters; the message shows the client id as given.
  if (target.client_id.size() > 65535 || !IsClientIdText(target.client_id)) {
    return Status::Invalid("ClientId \"" + target.client_id +
                           "\" must be printable text of at most 65535 bytes");
  }

  StatusOr<int> qos = ZeroOrOne("Qos", settings.qos, "0: at most once, 1: at least once");
  if (!qos.ok()) return qos.status();
  target.qos = *qos;

  if (!settings.ca_file.empty()) {
    if (!target.tls) {
      return Status::Invalid("CaFile is set but Url " + settings.url +
                             " is mqtt://, without TLS: use mqtts://");
    }
    if (!Readable(settings.ca_file)) {
      return Status::NotFound("CaFile " + settings.ca_file + " cannot be read");
    }
    target.ca_file = settings.ca_file;
  }

  StatusOr<int> discovery = ZeroOrOne("Discovery", settings.discovery, "1 announces the sensor");
  if (!discovery.ok()) return discovery.status();
  target.discovery = *discovery == 1;
  return std::optional<PublishTarget>(std::move(target));
}

}  // namespace ql::publish
