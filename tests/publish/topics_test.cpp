// The topics readings go to: the default made of this machine and the port
// that never breaks a topic, and a user's topic refused where a broker would
// refuse or misroute it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "publish/topics.h"

namespace ql::publish {
namespace {

// Each '+', '#', '/', space, NUL or non-ASCII byte becomes one underscore, and an empty name
// becomes "unknown". Every default made this way also passes CheckTopic.
TEST(TopicsTest, TheDefaultHoldsOnlySafeLevels) {
  struct Case {
    std::string hostname, port_name, topic;
  };
  const std::vector<Case> cases = {
      {"bench-pc", "COM2", "quintaline/bench-pc/COM2"},
      {"lab.example.org", "COM10", "quintaline/lab.example.org/COM10"},
      {"a+b#c/d", "COM1", "quintaline/a_b_c_d/COM1"},
      {"my host", "ttyUSB0", "quintaline/my_host/ttyUSB0"},
      {std::string("nul\0x", 5), "COM1", "quintaline/nul_x/COM1"},
      {"m\xfc" "nchen", "COM1", "quintaline/m_nchen/COM1"},
      {"", "", "quintaline/unknown/unknown"},
      {"pc", "/dev/ttyS1", "quintaline/pc/_dev_ttyS1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.topic);
    const std::string topic = DefaultTopic(c.hostname, c.port_name);
    EXPECT_EQ(topic, c.topic);
    EXPECT_TRUE(CheckTopic(topic).ok()) << CheckTopic(topic).reason();
  }
}

// Each refusal reason starts with "Topic ", names the problem found, and stays under 200 bytes.
TEST(TopicsTest, UsersTopicsAreCheckedWithTheProblemNamed) {
  struct Case {
    std::string topic, said;  // said empty: accepted
  };
  // "\xc2\xb5" is valid UTF-8 while a lone "\xb5" is not. The long cases are sized so the topic
  // plus "/backfill" (9 bytes) comes to 65535 bytes, the most MQTT allows, so one byte more is
  // refused.
  const std::vector<Case> cases = {
      {"lab/dmm", ""},
      {"lab", ""},
      {"lab/bench 3/dmm", ""},
      {"lab/\xc2\xb5V", ""},
      {"lab/+/dmm", "wildcard"},
      {"lab/#", "wildcard"},
      {"lab+x", "wildcard"},
      {"", "is empty"},
      {"/lab/dmm", "starts with '/'"},
      {"lab/dmm/", "ends with '/'"},
      {"lab//dmm", "empty level"},
      {"/", "starts with '/'"},
      {std::string("lab/\0dmm", 8), "NUL"},
      {"$SYS/lab", "'$'"},
      {"lab/\xb5V", "UTF-8"},
      {std::string(65535 - 9, 'a'), ""},  // with "/backfill": 65535 bytes
      {std::string(65535 - 8, 'a'), "longer than"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.topic.substr(0, 40));
    const Status status = CheckTopic(c.topic);
    if (c.said.empty()) {
      EXPECT_TRUE(status.ok()) << status.reason();
    } else {
      ASSERT_FALSE(status.ok());
      EXPECT_EQ(status.reason().rfind("Topic ", 0), 0U) << status.reason();
      EXPECT_NE(status.reason().find(c.said), std::string::npos) << status.reason();
      EXPECT_LT(status.reason().size(), 200U);
    }
  }
}

// Each sub-topic is the base, a '/', and a fixed word for that kind.
TEST(TopicsTest, SubTopicsHangFromTheBase) {
  EXPECT_EQ(TopicOf("lab/dmm", SubTopic::kReading), "lab/dmm/reading");
  EXPECT_EQ(TopicOf("lab/dmm", SubTopic::kBackfill), "lab/dmm/backfill");
  EXPECT_EQ(TopicOf("lab/dmm", SubTopic::kEvent), "lab/dmm/event");
  EXPECT_EQ(TopicOf("lab/dmm", SubTopic::kStatus), "lab/dmm/status");
}

}  // namespace
}  // namespace ql::publish
