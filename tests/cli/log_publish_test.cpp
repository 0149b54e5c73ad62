// quintaline-cli log publishing to a real broker (mosquitto on 127.0.0.1 at
// a free port), the simulated meter on a pseudo-terminal, a real journal,
// and a subscriber that hears what the broker passes on. What is checked
// is what the subscriber heard: every sample of every run, by its number
// in the run (duplicates are allowed at QoS 1 and counted, none missing).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_fixture.h"
#include "support/mqtt_broker.h"
#include "support/sqlite_probe.h"

namespace ql::test_support {
namespace {

using namespace std::chrono_literals;

constexpr const char kTopic[] = "lab/bench";

// A sample as heard: its run and number in the run, and on which topic.
struct HeardSample {
  long long run = 0;
  long long seq = 0;
  std::string sub;  // "reading" or "backfill"
};

long long NumberField(const std::string& json, const std::string& key) {
  const std::regex field("\"" + key + "\":(-?[0-9]+)");
  std::smatch match;
  return std::regex_search(json, match, field) ? std::stoll(match[1]) : -1;
}

std::vector<HeardSample> Samples(const std::vector<HeardMessage>& heard) {
  std::vector<HeardSample> samples;
  for (const HeardMessage& message : heard) {
    const std::string prefix = std::string(kTopic) + "/";
    if (!message.topic.starts_with(prefix)) continue;
    const std::string sub = message.topic.substr(prefix.size());
    if (sub != "reading" && sub != "backfill") continue;
    samples.push_back({NumberField(message.payload, "run"), NumberField(message.payload, "seq"), sub});
  }
  return samples;
}

std::vector<std::string> Payloads(const std::vector<HeardMessage>& heard, const std::string& sub) {
  std::vector<std::string> payloads;
  for (const HeardMessage& message : heard)
    if (message.topic == std::string(kTopic) + "/" + sub) payloads.push_back(message.payload);
  return payloads;
}

// How many times each line of `text` holds `part`.
int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

class LogPublish : public JournalCliTest {
 protected:
  std::string Dir(const std::string& name) { return PathOf(name); }

  // The samples of run `run` the journal holds.
  long long SamplesOf(long long run) {
    return Query(Journal(),
                 "SELECT count(*) FROM samples s JOIN parts p ON p.id = s.id >> 32 WHERE p.run_id = " +
                     std::to_string(run));
  }

  // Waits until the subscriber heard every sample of the journal's runs
  // `runs`, then checks none is missing; returns how many came twice.
  int ExpectEverySample(const Subscriber& subscriber, const std::vector<long long>& runs,
                        std::chrono::seconds deadline = 20s) {
    std::map<long long, long long> expected;
    for (long long run : runs) expected[run] = SamplesOf(run);
    std::map<std::pair<long long, long long>, int> seen;
    const auto missing = [&] {
      seen.clear();
      for (const HeardSample& sample : Samples(subscriber.Heard())) ++seen[{sample.run, sample.seq}];
      int count = 0;
      for (auto [run, samples] : expected)
        for (long long seq = 1; seq <= samples; ++seq) count += seen.count({run, seq}) ? 0 : 1;
      return count;
    };
    PollUntil([&] { return missing() == 0; }, deadline, 50ms);
    EXPECT_EQ(missing(), 0) << ReadBytes(PathOf("heard.txt"));
    int duplicates = 0;
    for (const auto& [key, count] : seen) duplicates += count - 1;
    for (auto [run, samples] : expected) EXPECT_GT(samples, 0) << "run " << run;
    return duplicates;
  }

  // A subscriber to everything under the topic, ready once it heard a
  // message of its own.
  std::unique_ptr<Subscriber> Listen(int port, const std::string& id,
                                     std::vector<std::string> extra = {}) {
    auto subscriber =
        std::make_unique<Subscriber>(PathOf("heard.txt"), port, std::string(kTopic) + "/#", id, extra);
    const bool ready = PollUntil(
        [&] {
          PublishOne(port, std::string(kTopic) + "/hello", "1", extra);
          return !Payloads(subscriber->Heard(), "hello").empty();
        },
        10s, 200ms);
    EXPECT_TRUE(ready) << "the subscriber heard nothing";
    return subscriber;
  }

  std::vector<std::string> PublishArgs(const Simulator& meter, const std::string& url,
                                       std::vector<std::string> more) {
    std::vector<std::string> args = LogArgs(meter, Journal());
    args.insert(args.end(), {"--publish", url, "--topic", kTopic});
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  // Reads `log`'s list lines until `count` were printed.
  static bool Printed(CliProcess& log, int count) {
    for (int i = 0; i < count; ++i)
      if (log.ReadLine(10s).empty()) return false;
    return true;
  }

  void WriteSettings(const std::string& publish_section) {
    std::ofstream(PathOf("settings.ini")) << "[Publish]\n" << publish_section;
  }
};

std::string Url(int port, bool tls = false) {
  return std::string(tls ? "mqtts" : "mqtt") + "://127.0.0.1:" + std::to_string(port);
}

// At both levels of service: at QoS 0 a sample counts as sent once it is
// handed over, so on a local broker nothing is missing either.
class LogPublishQos : public LogPublish, public ::testing::WithParamInterface<const char*> {};

TEST_P(LogPublishQos, EverySampleGoesLiveWithItsFieldsAndTheRunsEventsMarksAndStatus) {
  MqttBroker broker(Dir("broker"), {});
  ASSERT_TRUE(broker.Start()) << broker.Log();
  const auto subscriber = Listen(broker.Port(), std::string("fields-") + GetParam());
  Simulator meter({"--reading", "DC 12.34 V"});
  CliProcess log(PublishArgs(meter, Url(broker.Port()), {"--samples", "6", "--qos", GetParam()}));
  ASSERT_TRUE(Printed(log, 2));
  const CliResult mark = RunCli({"mark", "--journal", Journal(), "changed the load"});
  ASSERT_EQ(mark.exitCode, 0) << mark.err;
  const CliResult ended = log.Finish(0, 30s);
  ASSERT_EQ(ended.exitCode, 0) << ended.err;
  EXPECT_EQ(ended.err, "");
  EXPECT_EQ(ExpectEverySample(*subscriber, {1}), 0);

  const std::vector<HeardMessage> heard = subscriber->Heard();
  for (const HeardSample& sample : Samples(heard)) EXPECT_EQ(sample.sub, "reading") << sample.seq;
  const std::vector<std::string> readings = Payloads(heard, "reading");
  ASSERT_FALSE(readings.empty());
  const std::vector<std::string> ids = Rows(Journal(), "SELECT id FROM journal_info");
  ASSERT_EQ(ids.size(), 1u);
  const std::string& journal_id = ids.front();
  EXPECT_TRUE(std::regex_match(
      readings.front(),
      std::regex("\\{\"time\":\"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}\\.[0-9]{3}[+-][0-9]{2}:[0-9]{2}\","
                 "\"value\":12\\.34,\"unit\":\"Vdc\",\"base_value\":12\\.34,\"base_unit\":\"V\","
                 "\"over\":false,\"function\":\"DCV\",\"range\":\"39\\.99\",\"journal\":\"" +
                 journal_id + "\",\"run\":1,\"part\":1,\"seq\":1\\}")))
      << readings.front();
  const std::vector<std::string> events = Payloads(heard, "event");
  ASSERT_GE(events.size(), 3u);
  EXPECT_NE(events.front().find("\"kind\":\"start\""), std::string::npos) << events.front();
  EXPECT_EQ(std::count_if(events.begin(), events.end(),
                          [](const std::string& event) {
                            return event.find("\"kind\":\"mark\"") != std::string::npos &&
                                   event.find("\"text\":\"changed the load\"") != std::string::npos;
                          }),
            1);
  EXPECT_EQ(std::count_if(events.begin(), events.end(),
                          [](const std::string& event) {
                            return event.find("\"kind\":\"stop\"") != std::string::npos;
                          }),
            1);
  EXPECT_EQ(Payloads(heard, "status"), (std::vector<std::string>{"online", "offline"}));
  // The broker has everything: its cursor is the last sample.
  EXPECT_EQ(Query(Journal(), "SELECT sample_id = (SELECT max(id) FROM samples) FROM publish_cursors"
                             " WHERE broker = '" + Url(broker.Port()) + "'"),
            1);
}

INSTANTIATE_TEST_SUITE_P(Levels, LogPublishQos, ::testing::Values("1", "0"));

TEST_F(LogPublish, DiscoveryLeavesARetainedSensorConfigWithAvailabilityOnTheStatusTopic) {
  MqttBroker broker(Dir("broker"), {});
  ASSERT_TRUE(broker.Start()) << broker.Log();
  WriteSettings("Discovery=1\n");
  Simulator meter({"--reading", "DC 12.34 V"});
  const CliResult log = RunCli(PublishArgs(meter, Url(broker.Port()), {"--samples", "2"}), 30s);
  ASSERT_EQ(log.exitCode, 0) << log.err;
  // Retained: a subscriber that comes later still gets it.
  Subscriber later(PathOf("config.txt"), broker.Port(), "homeassistant/#", "later");
  std::vector<HeardMessage> configs;
  ASSERT_TRUE(PollUntil([&] { return !(configs = later.Heard()).empty(); }, 10s, 20ms));
  ASSERT_EQ(configs.size(), 1u);
  EXPECT_TRUE(configs[0].topic.starts_with("homeassistant/sensor/")) << configs[0].topic;
  EXPECT_TRUE(configs[0].topic.ends_with("/config")) << configs[0].topic;
  EXPECT_NE(configs[0].payload.find(std::string("\"") + kTopic + "/status\""), std::string::npos)
      << configs[0].payload;
  EXPECT_NE(configs[0].payload.find("\"device_class\":\"voltage\""), std::string::npos)
      << configs[0].payload;
}

TEST_F(LogPublish, AnAlarmAndItsCommandArriveAsEventsWithTheirWords) {
  MqttBroker broker(Dir("broker"), {});
  ASSERT_TRUE(broker.Start()) << broker.Log();
  const auto subscriber = Listen(broker.Port(), "alarms");
  Simulator meter({"--reading", "DC 12.93 V"});
  // The output is UTF-8 in the journal and reaches the broker as it is.
  const CliResult log = RunCli(
      PublishArgs(meter, Url(broker.Port()),
                  {"--limit", "DCV>12.8", "--stop-on-alarm", "--on-alarm", "--", "echo", "5 \xC2\xB5" "A"}),
      30s);
  ASSERT_EQ(log.exitCode, 4) << log.err;
  const auto detail_of = [&](const std::string& kind) {
    std::vector<std::string> details;
    for (const std::string& event : Payloads(subscriber->Heard(), "event")) {
      std::smatch match;
      if (std::regex_search(event, match, std::regex("\"kind\":\"" + kind + "\",.*\"detail\":\"([^\"]*)\"")))
        details.push_back(match[1]);
    }
    return details;
  };
  // The run's last events too, though it ended at once.
  EXPECT_TRUE(PollUntil([&] { return !detail_of("stop").empty(); }, 10s, 50ms))
      << ReadBytes(PathOf("heard.txt"));
  EXPECT_EQ(detail_of("alarm raised"), (std::vector<std::string>{"DCV above 12.8 V, reading 12.93 V"}));
  EXPECT_EQ(detail_of("alarm command"),
            (std::vector<std::string>{"DCV above 12.8 V: exit status 0: 5 \xC2\xB5" "A"}));
}

TEST_F(LogPublish, SamplesOfABrokerOutageArriveOnBackfillOnceItIsBack) {
  MqttBroker broker(Dir("broker"), {});
  ASSERT_TRUE(broker.Start()) << broker.Log();
  const auto subscriber = Listen(broker.Port(), "durable-outage");
  Simulator meter({"--reading", "DC 12.34 V"});
  CliProcess log(PublishArgs(meter, Url(broker.Port()), {"--seconds", "14", "--stats"}));
  ASSERT_TRUE(Printed(log, 3));
  broker.Stop();
  std::this_thread::sleep_for(5s);
  ASSERT_TRUE(broker.Start()) << broker.Log();
  const CliResult ended = log.Finish(0, 30s);
  EXPECT_EQ(ended.exitCode, 0) << ended.err;
  EXPECT_EQ(CountOf(ended.err, "trying again"), 1) << ended.err;
  EXPECT_EQ(CountOf(ended.err, "publishing to 127.0.0.1:" + std::to_string(broker.Port()) + " again"), 1)
      << ended.err;
  EXPECT_EQ(CountOf(ended.err, "were not published"), 0) << ended.err;
  // The state line said so while it lasted, and when it was over.
  const std::string broker_word = " broker=127.0.0.1:" + std::to_string(broker.Port()) + " ";
  EXPECT_GE(CountOf(ended.out, "stats publish=waiting" + broker_word), 1) << ended.out;
  EXPECT_GE(CountOf(ended.out, "stats publish=connected" + broker_word), 1) << ended.out;

  const int duplicates = ExpectEverySample(*subscriber, {1});
  RecordProperty("duplicates", duplicates);
  std::set<long long> backfilled;
  for (const HeardSample& sample : Samples(subscriber->Heard()))
    if (sample.sub == "backfill") backfilled.insert(sample.seq);
  // Five seconds at two samples a second were recorded while it was away.
  EXPECT_GE(backfilled.size(), 5u);
}

TEST_F(LogPublish, ARecorderStartedAgainSendsWhatAKilledOneLeftWhileTheBrokerWasDown) {
  MqttBroker broker(Dir("broker"), {});
  ASSERT_TRUE(broker.Start()) << broker.Log();
  const auto subscriber = Listen(broker.Port(), "durable-killed");
  {
    Simulator meter({"--reading", "DC 12.34 V"});
    CliProcess log(PublishArgs(meter, Url(broker.Port()), {}));
    ASSERT_TRUE(Printed(log, 2));
    broker.Stop();
    ASSERT_TRUE(Printed(log, 5));
    log.Finish(SIGKILL, 5s);
  }
  ASSERT_TRUE(broker.Start()) << broker.Log();
  Simulator meter({"--reading", "DC 1.5 V"});
  const CliResult again = RunCli(PublishArgs(meter, Url(broker.Port()), {"--samples", "3"}), 30s);
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(again.err, "");
  const int duplicates = ExpectEverySample(*subscriber, {1, 2});
  RecordProperty("duplicates", duplicates);
}

TEST_F(LogPublish, ABrokerNeverReachedLeavesTheRunAsWithoutPublishingAndSaysSoOnce) {
  Simulator meter({"--reading", "DC 12.34 V"});
  const CliResult log = RunCli(PublishArgs(meter, Url(FreePort()), {"--samples", "4"}), 30s);
  EXPECT_EQ(log.exitCode, 0) << log.err;
  EXPECT_EQ(Lines(log.out).size(), 4u) << log.out;
  EXPECT_EQ(SamplesOf(1), 4);
  EXPECT_EQ(CountOf(log.err, "cannot connect"), 1) << log.err;
  EXPECT_EQ(CountOf(log.err, "4 samples were not published"), 1) << log.err;
}

TEST_F(LogPublish, BadPublishingOptionsRecordNothing) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    const char* said;
  };
  const Case cases[] = {
      {{"--publish", "http://127.0.0.1:1883"}, 1, "the scheme must be mqtt:// or mqtts://"},
      {{"--publish", "mqtt://meter:secret@127.0.0.1"}, 1, "put the user in User"},
      {{"--publish", "mqtt://127.0.0.1:99999"}, 1, "port must be a number"},
      {{"--publish", "mqtt://127.0.0.1", "--topic", "lab/+/bench"}, 1, "+"},
      {{"--publish", "mqtt://127.0.0.1", "--topic", "lab//bench"}, 1, "empty level"},
      {{"--publish", "mqtt://127.0.0.1", "--qos", "2"}, 1, "Qos \"2\" must be 0 or 1"},
      {{"--topic", "lab/bench"}, 2, "--topic and --qos need --publish URL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::vector<std::string> args{"log", "--port", PathOf("no-such-port"), "--settings",
                                  PathOf("settings.ini"), "--journal", Journal()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CliResult log = RunCli(args);
    EXPECT_EQ(log.exitCode, c.exit_code) << log.err;
    EXPECT_EQ(log.out, "");
    EXPECT_NE(log.err.find(c.said), std::string::npos) << log.err;
    // Not even the journal was begun.
    EXPECT_FALSE(std::filesystem::exists(Journal()));
  }
}

TEST_F(LogPublish, AKilledLoggerLeavesItsLastWillOffline) {
  MqttBroker broker(Dir("broker"), {});
  ASSERT_TRUE(broker.Start()) << broker.Log();
  const auto subscriber = Listen(broker.Port(), "will");
  Simulator meter({"--reading", "DC 12.34 V"});
  CliProcess log(PublishArgs(meter, Url(broker.Port()), {}));
  ASSERT_TRUE(PollUntil([&] { return !Payloads(subscriber->Heard(), "status").empty(); }, 10s, 20ms));
  log.Finish(SIGKILL, 5s);
  EXPECT_TRUE(PollUntil(
      [&] { return Payloads(subscriber->Heard(), "status") == std::vector<std::string>{"online", "offline"}; },
      10s, 20ms))
      << ReadBytes(PathOf("heard.txt"));
}

TEST_F(LogPublish, PasswordFileProblemsAreToldAndAWrongPasswordIsRefusedOnceWithPauses) {
  const std::string passwords = PathOf("broker-passwords");
  ASSERT_TRUE(MakeBrokerPasswords(passwords, "meter", "right"));
  MqttBroker broker(Dir("broker"), {passwords, std::nullopt, 0});
  ASSERT_TRUE(broker.Start()) << broker.Log();

  struct Case {
    const char* name;
    const char* content;  // nullptr: no file
    mode_t mode;
    int exit_code;
    const char* told;  // what stderr says
  };
  const Case cases[] = {
      {"missing", nullptr, 0600, 1, "PasswordFile"},
      {"readable by others", "right\n", 0644, 1, "chmod 600"},
      {"wrong password", "wrong\n", 0600, 0, "refused the login"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = PathOf(std::string("password-") + c.name);
    if (c.content) {
      WriteBytes(file, c.content);
      ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    }
    WriteSettings("User=meter\nPasswordFile=" + file + "\n");
    Simulator meter({"--reading", "DC 12.34 V"});
    const auto attempts_before = CountOf(broker.Log(), "not authorised");
    const CliResult log = RunCli(PublishArgs(meter, Url(broker.Port()), {"--seconds", "4"}), 30s);
    EXPECT_EQ(log.exitCode, c.exit_code) << log.err;
    EXPECT_EQ(CountOf(log.err, c.told), 1) << log.err;
    if (c.exit_code != 0) {
      EXPECT_EQ(log.out, "");  // refused before the run
      continue;
    }
    EXPECT_GE(Lines(log.out).size(), 6u);
    // Tried again after 1 s and 2 s (and once more at the end), never in
    // a tight loop.
    const int attempts = CountOf(broker.Log(), "not authorised") - attempts_before;
    EXPECT_GE(attempts, 2) << broker.Log();
    EXPECT_LE(attempts, 5) << broker.Log();
  }
}

TEST_F(LogPublish, TlsWithTheTestCaCarriesEverySample) {
  const std::optional<TestCa> ca = MakeTestCa(PathOf(""));
  ASSERT_TRUE(ca);
  MqttBroker broker(Dir("broker"), {"", ca, 0});
  ASSERT_TRUE(broker.Start()) << broker.Log();
  const auto subscriber = Listen(broker.Port(), "tls", {"--cafile", ca->ca_file});
  WriteSettings("CaFile=" + ca->ca_file + "\n");
  Simulator meter({"--reading", "DC 12.34 V"});
  const CliResult log = RunCli(PublishArgs(meter, Url(broker.Port(), true), {"--samples", "4"}), 30s);
  ASSERT_EQ(log.exitCode, 0) << log.err;
  EXPECT_EQ(log.err, "");
  EXPECT_EQ(ExpectEverySample(*subscriber, {1}), 0);
}

TEST_F(LogPublish, EverySampleCrossesABridgeThatIsDownForAWhile) {
  MqttBroker central(Dir("central"), {});
  ASSERT_TRUE(central.Start()) << central.Log();
  MqttBroker local(Dir("local"), {"", std::nullopt, central.Port()});
  ASSERT_TRUE(local.Start()) << local.Log();
  const auto subscriber = Listen(central.Port(), "durable-bridge");
  // The bridge carries the subscriber's hello only once it is up.
  ASSERT_TRUE(PollUntil(
      [&] {
        PublishOne(local.Port(), std::string(kTopic) + "/bridged", "1");
        return !Payloads(subscriber->Heard(), "bridged").empty();
      },
      10s, 200ms));
  Simulator meter({"--reading", "DC 12.34 V"});
  CliProcess log(PublishArgs(meter, Url(local.Port()), {"--seconds", "12"}));
  ASSERT_TRUE(Printed(log, 3));
  central.Stop();
  std::this_thread::sleep_for(5s);
  ASSERT_TRUE(central.Start()) << central.Log();
  const CliResult ended = log.Finish(0, 30s);
  EXPECT_EQ(ended.exitCode, 0) << ended.err;
  EXPECT_EQ(ended.err, "");  // the local broker never went away
  const int duplicates = ExpectEverySample(*subscriber, {1}, 30s);
  RecordProperty("duplicates", duplicates);
}

}  // namespace
}  // namespace ql::test_support
