// Section "Publish" of the settings checked into the target a publisher
// connects to: every bad entry refused with the key it came from and why,
// and the password read only from a file its owner alone may use.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "publish/publish_settings.h"
#include "run/memory_profile_store.h"
#include "support/temp_dir.h"

namespace ql::publish {
namespace {

const PublishPlace kPlace{"bench-pc", "COM2"};

PublishSettings WithUrl(const std::string& url) {
  PublishSettings settings;
  settings.url = url;
  return settings;
}

TEST(PublishSettingsTest, ReadsSectionPublishWithItsDefaults) {
  MemoryProfileStore store;
  PublishSettings none = ReadPublishSettings(store);
  EXPECT_EQ(none.url, "");
  EXPECT_EQ(none.qos, "1");
  EXPECT_EQ(none.discovery, "0");

  store.Set("Publish", "Url", "mqtts://broker.lan");
  store.Set("Publish", "Topic", "lab/dmm");
  store.Set("Publish", "User", "logger");
  store.Set("Publish", "PasswordFile", "/etc/ql/pw");
  store.Set("Publish", "ClientId", "bench-1");
  store.Set("Publish", "Qos", "0");
  store.Set("Publish", "CaFile", "/etc/ql/ca.pem");
  store.Set("Publish", "Discovery", "1");
  store.Set("Journal", "Url", "mqtt://elsewhere");
  const PublishSettings s = ReadPublishSettings(store);
  EXPECT_EQ(s.url, "mqtts://broker.lan");
  EXPECT_EQ(s.topic, "lab/dmm");
  EXPECT_EQ(s.user, "logger");
  EXPECT_EQ(s.password_file, "/etc/ql/pw");
  EXPECT_EQ(s.client_id, "bench-1");
  EXPECT_EQ(s.qos, "0");
  EXPECT_EQ(s.ca_file, "/etc/ql/ca.pem");
  EXPECT_EQ(s.discovery, "1");
}

TEST(PublishSettingsTest, AnEmptyUrlTurnsPublishingOffWhateverElseIsSet) {
  PublishSettings settings;
  settings.qos = "7";
  settings.topic = "#";
  StatusOr<std::optional<PublishTarget>> target = ParsePublishTarget(settings, kPlace);
  ASSERT_TRUE(target.ok()) << target.status().reason();
  EXPECT_FALSE(target->has_value());
}

TEST(PublishSettingsTest, UrlsGiveHostPortAndTls) {
  struct Case {
    std::string url, host;
    int port;
    bool tls;
  };
  const std::vector<Case> cases = {
      {"mqtt://broker.lan", "broker.lan", 1883, false},
      {"mqtts://broker.lan", "broker.lan", 8883, true},
      {"MQTT://broker.lan:1884/", "broker.lan", 1884, false},
      {"mqtts://10.0.0.5:65535", "10.0.0.5", 65535, true},
      {"mqtt://[::1]:1", "::1", 1, false},
      {"mqtts://[fe80::2]", "fe80::2", 8883, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    StatusOr<std::optional<PublishTarget>> target = ParsePublishTarget(WithUrl(c.url), kPlace);
    ASSERT_TRUE(target.ok()) << target.status().reason();
    ASSERT_TRUE(target->has_value());
    const PublishTarget& t = **target;
    EXPECT_EQ(t.host, c.host);
    EXPECT_EQ(t.port, c.port);
    EXPECT_EQ(t.tls, c.tls);
    EXPECT_EQ(t.qos, 1);
    EXPECT_FALSE(t.discovery);
    EXPECT_EQ(t.topic, "quintaline/bench-pc/COM2");
    EXPECT_EQ(t.client_id, "quintaline-bench-pc-COM2");
  }
}

// Each bad entry: the key at fault and a part of the reason.
TEST(PublishSettingsTest, BadEntriesAreRefusedNamingTheKeyAndWhy) {
  struct Case {
    std::string name;
    PublishSettings settings;
    std::vector<std::string> said;
  };
  const auto with = [](const std::string& url, auto change) {
    PublishSettings s = WithUrl(url);
    change(s);
    return s;
  };
  const std::vector<Case> cases = {
      {"credentials", WithUrl("mqtt://me:secret@broker"), {"Url", "User", "PasswordFile"}},
      {"user only", WithUrl("mqtt://me@broker:1883"), {"Url", "User", "PasswordFile"}},
      {"scheme", WithUrl("http://broker"), {"Url", "mqtt://", "http://"}},
      {"tcp scheme", WithUrl("tcp://broker:1883"), {"Url", "scheme"}},
      {"no scheme", WithUrl("broker:1883"), {"Url", "mqtt://host:port"}},
      {"port zero", WithUrl("mqtt://broker:0"), {"Url", "1 to 65535"}},
      {"port too big", WithUrl("mqtt://broker:65536"), {"Url", "1 to 65535"}},
      {"port text", WithUrl("mqtt://broker:mqtt"), {"Url", "1 to 65535"}},
      {"port empty", WithUrl("mqtt://broker:"), {"Url", "1 to 65535"}},
      {"port negative", WithUrl("mqtt://broker:-1"), {"Url", "1 to 65535"}},
      {"ipv6 port empty", WithUrl("mqtt://[::1]:"), {"Url", "1 to 65535"}},
      {"ipv6 unclosed", WithUrl("mqtt://[::1:1883"), {"Url", "']'"}},
      {"no host", WithUrl("mqtt://:1883"), {"Url", "no host"}},
      {"path", WithUrl("mqtt://broker/lab/dmm"), {"Url", "Topic"}},
      {"qos 2", with("mqtt://b", [](PublishSettings& s) { s.qos = "2"; }), {"Qos", "\"2\"", "0 or 1"}},
      {"qos text", with("mqtt://b", [](PublishSettings& s) { s.qos = "one"; }), {"Qos", "0 or 1"}},
      {"qos empty", with("mqtt://b", [](PublishSettings& s) { s.qos = ""; }), {"Qos", "0 or 1"}},
      {"discovery", with("mqtt://b", [](PublishSettings& s) { s.discovery = "yes"; }),
       {"Discovery", "0 or 1"}},
      {"topic wildcard", with("mqtt://b", [](PublishSettings& s) { s.topic = "lab/+"; }),
       {"Topic", "wildcard"}},
      {"password without user",
       with("mqtt://b", [](PublishSettings& s) { s.password_file = "/nonexistent"; }),
       {"PasswordFile", "User"}},
      {"ca without tls", with("mqtt://b", [](PublishSettings& s) { s.ca_file = "/etc/hostname"; }),
       {"CaFile", "mqtts://"}},
      {"ca missing", with("mqtts://b", [](PublishSettings& s) { s.ca_file = "/nonexistent/ca.pem"; }),
       {"CaFile", "/nonexistent/ca.pem", "cannot be read"}},
      {"client id control", with("mqtt://b", [](PublishSettings& s) { s.client_id = "a\nb"; }),
       {"ClientId"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StatusOr<std::optional<PublishTarget>> target = ParsePublishTarget(c.settings, kPlace);
    ASSERT_FALSE(target.ok());
    for (const std::string& part : c.said) {
      EXPECT_NE(target.status().reason().find(part), std::string::npos)
          << target.status().reason() << " lacks " << part;
    }
  }
}

TEST(PublishSettingsTest, ARefusedUrlNeverRepeatsThePasswordInIt) {
  StatusOr<std::optional<PublishTarget>> target =
      ParsePublishTarget(WithUrl("mqtt://me:hunter2@broker"), kPlace);
  ASSERT_FALSE(target.ok());
  EXPECT_EQ(target.status().reason().find("hunter2"), std::string::npos);
}

TEST(PublishSettingsTest, GivenValuesOverrideTheDefaults) {
  PublishSettings s = WithUrl("mqtts://broker");
  s.topic = "lab/bench 3/dmm";
  s.client_id = "bench-3";
  s.qos = "0";
  s.discovery = "1";
  s.ca_file = "/etc/hostname";  // any readable file
  StatusOr<std::optional<PublishTarget>> target = ParsePublishTarget(s, kPlace);
  ASSERT_TRUE(target.ok()) << target.status().reason();
  const PublishTarget& t = **target;
  EXPECT_EQ(t.topic, "lab/bench 3/dmm");
  EXPECT_EQ(t.client_id, "bench-3");
  EXPECT_EQ(t.qos, 0);
  EXPECT_TRUE(t.discovery);
  EXPECT_EQ(t.ca_file, "/etc/hostname");
  EXPECT_EQ(t.user, "");
  EXPECT_EQ(t.password, "");
}

class PasswordFileTest : public test_support::TempDirTest {
 protected:
  StatusOr<std::optional<PublishTarget>> ParseWith(const std::string& path) {
    PublishSettings s = WithUrl("mqtt://broker");
    s.user = "logger";
    s.password_file = path;
    return ParsePublishTarget(s, kPlace);
  }

  std::string Written(const std::string& name, const std::string& bytes, mode_t mode) {
    const std::string path = PathOf(name);
    test_support::WriteBytes(path, bytes);
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    return path;
  }
};

TEST_F(PasswordFileTest, TheOwnersFileGivesThePasswordWithoutItsLineEnd) {
  struct Case {
    std::string bytes, password;
    mode_t mode;
  };
  const std::vector<Case> cases = {
      {"s3cret\n", "s3cret", 0600},
      {"s3cret", "s3cret", 0400},
      {"s3cret\r\n", "s3cret", 0600},
      {" with spaces \n", " with spaces ", 0700},
      {"two\nlines\n", "two\nlines", 0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    StatusOr<std::optional<PublishTarget>> target = ParseWith(Written("pw", c.bytes, c.mode));
    ASSERT_TRUE(target.ok()) << target.status().reason();
    EXPECT_EQ((*target)->user, "logger");
    EXPECT_EQ((*target)->password, c.password);
  }
}

TEST_F(PasswordFileTest, FilesOthersMayUseAreRefusedSayingWhoAndHowToMend) {
  struct Case {
    mode_t mode;
    std::vector<std::string> said;
  };
  const std::vector<Case> cases = {
      {0640, {"0640", "group may read", "chmod 600"}},
      {0604, {"0604", "others may read", "chmod 600"}},
      {0660, {"0660", "group may read and write"}},
      {0602, {"0602", "others may write"}},
      {0610, {"0610", "group may execute"}},
      {0644, {"0644", "group may read, others may read"}},
      {0777, {"0777", "group may read and write and execute, others may read and write and execute"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::string path = Written("pw", "s3cret\n", c.mode);
    StatusOr<std::optional<PublishTarget>> target = ParseWith(path);
    ASSERT_FALSE(target.ok());
    const std::string& reason = target.status().reason();
    EXPECT_NE(reason.find("PasswordFile " + path), std::string::npos) << reason;
    EXPECT_EQ(reason.find("s3cret"), std::string::npos) << reason;
    for (const std::string& part : c.said) {
      EXPECT_NE(reason.find(part), std::string::npos) << reason << " lacks " << part;
    }
  }
}

TEST_F(PasswordFileTest, MissingEmptyFolderAndUnreadableFilesAreRefused) {
  ASSERT_EQ(::mkdir(PathOf("folder").c_str(), 0700), 0);
  struct Case {
    std::string path, said;
  };
  std::vector<Case> cases = {
      {PathOf("missing"), "no such file"},
      {Written("empty", "", 0600), "is empty"},
      {Written("newline", "\n", 0600), "is empty"},
      {PathOf("folder"), "is a folder"},
  };
  // The superuser reads any file: no mode makes one unreadable to it.
  if (::geteuid() != 0) cases.push_back({Written("locked", "s3cret\n", 0000), "Permission denied"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    StatusOr<std::optional<PublishTarget>> target = ParseWith(c.path);
    ASSERT_FALSE(target.ok());
    const std::string& reason = target.status().reason();
    EXPECT_NE(reason.find("PasswordFile " + c.path), std::string::npos) << reason;
    EXPECT_NE(reason.find(c.said), std::string::npos) << reason;
  }
}

}  // namespace
}  // namespace ql::publish
