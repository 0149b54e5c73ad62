// The publisher and the connection probe against a real broker (mosquitto
// on 127.0.0.1 at a free port) with a real journal in a temporary folder:
// the probe's answers, and a publisher that finds the broker down keeping
// its samples as backlog (told once, counted, handed back by Finish) until
// a later one sends them on backfill and moves the cursor past them.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <map>
#include <regex>
#include <thread>
#include <optional>
#include <string>
#include <vector>

#include "journal/journal_reader.h"
#include "journal/outbox.h"
#include "publish/connection_probe.h"
#include "publish/publisher.h"
#include "support/mqtt_broker.h"
#include "support/poll_until.h"
#include "support/sqlite_probe.h"
#include "support/temp_dir.h"
#include "support/test_journal.h"

namespace ql::publish {
namespace {

using namespace std::chrono_literals;
using test_support::MqttBroker;

// Holds what the three broker tests share: a target aimed at the loopback address with one client
// id and base topic, the journal's path inside the temporary folder, and a way to record a run of
// samples into a journal.
class PublisherBrokerTest : public test_support::TempDirTest {
 protected:
  // The base topic "lab/one" is where the sub-topics hang, which is why the subscribers below
  // listen on "lab/one/#". User, password and TLS fields are left empty here; the probe test sets
  // them case by case.
  PublishTarget Target(int port) {
    PublishTarget target;
    target.host = "127.0.0.1";
    target.port = port;
    target.client_id = "publisher-test";
    target.topic = "lab/one";
    return target;
  }
  // The same path goes to the TestJournal and to Publisher::Start, so both work on one file.
  std::string Journal() const { return PathOf("journal.sqlite3"); }

  // Begins a run, then records `samples` samples with values 0, 0.5, 1.0 and so on; for 30 samples
  // the last value is 14.5. Nothing is flushed here, so callers flush before they expect the
  // publisher to see the rows.
  static void Record(test_support::TestJournal& journal, int samples) {
    journal.BeginRun(RunInfo{"1.0", "cli", "/dev/pts/9", "COM2", 500, 600},
                     SystemWallClock().Now());
    for (int i = 0; i < samples; ++i) {
      JournalSample sample;
      sample.time = SystemWallClock().Now();
      sample.value = i * 0.5;
      sample.list_line = "line";
      sample.part = {"DCV", "Vdc", "39.99", "V", 1.0};
      journal.Record(sample);
    }
  }
};

TEST_F(PublisherBrokerTest, TheProbeTellsAcceptedRefusedAndUnreachable) {
  const std::string passwords = PathOf("passwords");
  // The guarded broker takes only the user "meter" with the password "right", so the second case's
  // "wrong" must be refused.
  ASSERT_TRUE(test_support::MakeBrokerPasswords(passwords, "meter", "right"));
  MqttBroker guarded(PathOf("guarded"), {passwords, std::nullopt, 0});
  ASSERT_TRUE(guarded.Start()) << guarded.Log();
  // MakeTestCa may return nothing; the assertion comes before `ca->ca_file` is read in the case
  // table.
  const std::optional<test_support::TestCa> ca = test_support::MakeTestCa(PathOf(""));
  ASSERT_TRUE(ca);
  // This broker has no password file but serves TLS with a certificate from the test CA, so only a
  // client that trusts that CA gets through.
  MqttBroker tls(PathOf("tls"), {"", ca, 0});
  ASSERT_TRUE(tls.Start()) << tls.Log();

  // `says` is a piece the reason must contain. For an empty `says`, find returns 0, so that check
  // passes whatever the reason is.
  struct Case {
    const char* name;
    int port;
    const char* password;
    bool use_tls;
    std::string ca_file;
    Status::Code code;
    const char* says;
  };
  // "nobody listening" takes a free port with no broker on it, so the connect fails as an I/O
  // error. The last case leaves ca_file empty, so the test CA's certificate is checked only
  // against the system's CAs and the handshake fails.
  const Case cases[] = {
      {"right password", guarded.Port(), "right", false, "", Status::Code::kOk, ""},
      {"wrong password", guarded.Port(), "wrong", false, "", Status::Code::kDenied, "refused"},
      {"nobody listening", test_support::FreePort(), "right", false, "", Status::Code::kIoError,
       "cannot connect"},
      {"TLS with the test CA", tls.Port(), "", true, ca->ca_file, Status::Code::kOk, ""},
      {"TLS trusting only the system's CAs", tls.Port(), "", true, "", Status::Code::kIoError, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PublishTarget target = Target(c.port);
    // The TLS broker has no password file, so TLS cases log in with no user, while the plain cases
    // log in as "meter".
    target.user = c.use_tls ? "" : "meter";
    target.password = c.password;
    target.tls = c.use_tls;
    target.ca_file = c.ca_file;
    const Status probed = ProbeBroker(target, 5s);
    EXPECT_EQ(probed.code(), c.code) << probed.reason();
    EXPECT_NE(probed.reason().find(c.says), std::string::npos) << probed.reason();
    // Every failure must name the host and port it tried, so a person can tell which broker was
    // meant.
    if (!probed.ok()) {
      EXPECT_NE(probed.reason().find("127.0.0.1:" + std::to_string(c.port)), std::string::npos);
    }
  }
}

TEST_F(PublisherBrokerTest, ABacklogWaitsInTheJournalUntilALaterPublisherSendsItOnBackfill) {
  // The broker object is made but not started, so its port has nobody listening until the Start
  // call further down.
  MqttBroker broker(PathOf("broker"), {});
  test_support::TestJournal journal(Journal());
  // Polls until FileIdOf on the journal's path differs from a default FileId, before any publisher
  // is started on that file.
  ASSERT_TRUE(test_support::PollUntil([&] { return journal::FileIdOf(Journal()) != journal::FileId{}; }));
  // This URL is the key of the publisher's row in publish_cursors, and the query below selects
  // that row by it.
  const std::string url = "mqtt://127.0.0.1:" + std::to_string(broker.Port());
  {
    // This publisher lives only inside the block, so it is gone before the broker starts and the
    // later publisher begins from the journal alone.
    StatusOr<std::unique_ptr<Publisher>> down = Publisher::Start({Target(broker.Port()), url, Journal()}, journal.Writer());
    ASSERT_TRUE(down.ok()) << down.status().reason();
    // The samples go only to the journal, not to the publisher, so its backlog can count them only
    // after the Flush that follows.
    Record(journal, 30);
    ASSERT_TRUE(journal.Flush());
    ASSERT_TRUE(test_support::PollUntil([&] { return (*down)->Status().backlog == 30; }, 5s));
    const PublisherStatus status = (*down)->Status();
    EXPECT_EQ(status.state, LinkState::kWaiting);
    EXPECT_EQ(status.broker, "127.0.0.1:" + std::to_string(broker.Port()));
    EXPECT_NE(status.why_not.find("cannot connect"), std::string::npos) << status.why_not;
    EXPECT_EQ(status.sent, 0);
    // Finish gives back the number still unsent, here all 30, since no connection was ever made.
    EXPECT_EQ((*down)->Finish(200ms), 30);
    // Thirty unsent samples yield one item of news, not one per sample.
    EXPECT_EQ((*down)->TakeNews().size(), 1u);
  }
  ASSERT_TRUE(broker.Start()) << broker.Log();
  test_support::Subscriber subscriber(PathOf("heard.txt"), broker.Port(), "lab/one/#", "backlog");
  // Publishes a hello every 200 ms until the subscriber hears one. That proves its subscription is
  // live before anything is published that it must not miss.
  ASSERT_TRUE(test_support::PollUntil([&] {
    test_support::PublishOne(broker.Port(), "lab/one/hello", "1");
    return !subscriber.Heard().empty();
  }, 10s, 200ms));
  // The second publisher has the same URL, so it finds the cursor the first one left and sends the
  // 30 rows past it as backfill.
  StatusOr<std::unique_ptr<Publisher>> up = Publisher::Start({Target(broker.Port()), url, Journal()}, journal.Writer());
  ASSERT_TRUE(up.ok()) << up.status().reason();
  EXPECT_EQ((*up)->Finish(10s), 0);
  EXPECT_TRUE((*up)->TakeNews().empty());
  const PublisherStatus status = (*up)->Status();
  EXPECT_EQ(status.backlog, 0);
  EXPECT_EQ(status.sent, 30 + 2);  // the samples, "online" and "offline"
  journal.Finish();
  // The expression is 1 only when the cursor's sample_id equals the highest sample id. That means
  // the cursor has moved past all 30 rows.
  EXPECT_EQ(test_support::Query(Journal(), "SELECT sample_id = (SELECT max(id) FROM samples)"
                                           " FROM publish_cursors WHERE broker = '" + url + "'"),
            1);
  std::vector<std::string> backfill;
  EXPECT_TRUE(test_support::PollUntil([&] {
    backfill.clear();
    for (const auto& message : subscriber.Heard())
      if (message.topic == "lab/one/backfill") backfill.push_back(message.payload);
    return backfill.size() >= 30;
  }, 10s, 50ms));
  ASSERT_EQ(backfill.size(), 30u);
  // Backfill must come in journal order: message i (counting from 0) must carry "seq":i+1, so the
  // first says "seq":1} and the last "seq":30}.
  for (std::size_t i = 0; i < backfill.size(); ++i)
    EXPECT_NE(backfill[i].find("\"seq\":" + std::to_string(i + 1) + "}"), std::string::npos) << backfill[i];
}

TEST_F(PublisherBrokerTest, TwoViewsRecordingAtOnceHaveEverySampleSentLive) {
  MqttBroker broker(PathOf("broker"), {});
  ASSERT_TRUE(broker.Start()) << broker.Log();
  test_support::Subscriber subscriber(PathOf("heard.txt"), broker.Port(), "lab/one/#", "views");
  ASSERT_TRUE(test_support::PollUntil([&] {
    test_support::PublishOne(broker.Port(), "lab/one/hello", "1");
    return !subscriber.Heard().empty();
  }, 10s, 200ms));
  test_support::TestJournal journal(Journal());
  const std::string url = "mqtt://127.0.0.1:" + std::to_string(broker.Port());
  StatusOr<std::unique_ptr<Publisher>> publisher =
      Publisher::Start({Target(broker.Port()), url, Journal()}, journal.Writer());
  ASSERT_TRUE(publisher.ok()) << publisher.status().reason();
  // Each view's feed and the publisher, as the view's fan-out calls them.
  std::unique_ptr<journal::JournalFeed> feeds[] = {journal.NewFeed(), journal.NewFeed()};
  const WallTime start = SystemWallClock().Now();
  for (int view = 0; view < 2; ++view) {
    const RunInfo info{"1.0", "gui", "/dev/pts/9", "COM" + std::to_string(view + 1), 500, 600};
    // Each view's run begins 1000 µs after the one before, so the two runs have distinct start
    // times.
    const WallTime begun{start.utc_us + view * 1000, 0};
    feeds[view]->BeginRun(info, begun);
    (*publisher)->BeginRun(info, begun);
    const RunEvent started{RunEventKind::kStart, begun, ""};
    feeds[view]->Event(started);
    (*publisher)->Event(started);
  }
  // The second view's part is made after the first's: its samples have
  // the higher ids, and the first view's keep coming below them.
  constexpr int kSamples = 12;
  // Twelve rounds, each recording one sample to both views and to the publisher, flushing after
  // each sample: 24 samples in all. The 60 ms pause lets rows from both views interleave in the
  // journal over time.
  for (int i = 1; i <= kSamples; ++i) {
    for (auto& feed : feeds) {
      JournalSample sample;
      sample.time = SystemWallClock().Now();
      sample.value = i;
      sample.list_line = "line";
      sample.part = {"DCV", "Vdc", "39.99", "V", 1.0};
      feed->Record(sample);
      (*publisher)->Record(sample);
      ASSERT_TRUE(journal.Flush());
    }
    std::this_thread::sleep_for(60ms);
  }
  for (auto& feed : feeds) {
    const RunEvent stop{RunEventKind::kStop, SystemWallClock().Now(), ""};
    feed->Event(stop);
    (*publisher)->Event(stop);
  }
  ASSERT_TRUE(journal.Flush());
  // Zero unsent means every sample from both views went out live, with none left behind the
  // cursor.
  EXPECT_EQ((*publisher)->Finish(10s), 0);
  EXPECT_EQ((*publisher)->Status().backlog, 0);

  std::map<std::pair<long long, long long>, int> heard;  // (run, seq) heard on reading
  const auto missing = [&] {
    heard.clear();
    // Takes the run and seq numbers from each reading. It relies on "run", "part" and "seq"
    // standing next to each other in that order.
    const std::regex numbers("\"run\":([0-9]+),\"part\":[0-9]+,\"seq\":([0-9]+)");
    for (const auto& message : subscriber.Heard()) {
      std::smatch match;
      if (message.topic == "lab/one/reading" && std::regex_search(message.payload, match, numbers))
        ++heard[{std::stoll(match[1]), std::stoll(match[2])}];
    }
    int count = 0;
    // Counts the (run, seq) pairs of runs 1 and 2, seq 1 to 12, that were never heard. If only run
    // 2's seq 12 was missing, the count is 1.
    for (long long run = 1; run <= 2; ++run)
      for (long long seq = 1; seq <= kSamples; ++seq) count += heard.count({run, seq}) ? 0 : 1;
    return count;
  };
  EXPECT_TRUE(test_support::PollUntil([&] { return missing() == 0; }, 10s, 50ms))
      << missing() << " missing\n" << test_support::ReadBytes(PathOf("heard.txt"));
  // Both feeds are released before journal.Finish, so the query below reads the journal once the
  // views are done with it.
  feeds[0].reset();
  feeds[1].reset();
  journal.Finish();
  EXPECT_EQ(test_support::Query(Journal(), "SELECT sample_id = (SELECT max(id) FROM samples)"
                                           " FROM publish_cursors WHERE broker = '" + url + "'"),
            1);
}

// The publisher reads on a connection of its own; a damaged journal is
// moved aside only while nobody has it open. The publisher lets go while
// the writer fails, the run goes on in a new journal, and its samples
// there go out.
TEST_F(PublisherBrokerTest, ADamagedJournalIsStillMovedAsideAndTheNewOnesSamplesGoOut) {
  {
    // Forty samples, each with a 3000-byte list line, make the first journal span many 4096-byte
    // blocks, so the damage below lands inside table data.
    test_support::TestJournal journal(Journal());
    journal.BeginRun(RunInfo{"1.0", "cli", "/dev/pts/9", "COM2", 500, 600}, SystemWallClock().Now());
    JournalSample sample;
    sample.time = SystemWallClock().Now();
    sample.list_line.assign(3000, 'x');
    sample.part = {"DCV", "Vdc", "39.99", "V", 1.0};
    for (int i = 0; i < 40; ++i) journal.Record(sample);
    journal.Event({RunEventKind::kStop, SystemWallClock().Now(), ""});
    journal.Finish();
  }
  {
    // TRUNCATE folds the write-ahead log into the main file and empties the log, so the bytes
    // overwritten next are the ones the next open reads.
    test_support::Exec(Journal(), "PRAGMA wal_checkpoint(TRUNCATE)");
    std::fstream file(Journal(), std::ios::in | std::ios::out | std::ios::binary);
    // Overwrites 8192 bytes starting at byte 4096, leaving the first 4096 bytes, which hold the
    // SQLite header, as they were.
    const std::string zeros(2 * 4096, '\0');
    file.seekp(4096);
    file.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
  }
  MqttBroker broker(PathOf("broker"), {});
  ASSERT_TRUE(broker.Start()) << broker.Log();
  test_support::Subscriber subscriber(PathOf("heard.txt"), broker.Port(), "lab/one/#", "damage");
  ASSERT_TRUE(test_support::PollUntil([&] {
    test_support::PublishOne(broker.Port(), "lab/one/hello", "1");
    return !subscriber.Heard().empty();
  }, 10s, 200ms));

  test_support::TestJournal journal(Journal());
  const std::string url = "mqtt://127.0.0.1:" + std::to_string(broker.Port());
  StatusOr<std::unique_ptr<Publisher>> publisher =
      Publisher::Start({Target(broker.Port()), url, Journal()}, journal.Writer());
  ASSERT_TRUE(publisher.ok()) << publisher.status().reason();
  const WallTime start = SystemWallClock().Now();
  const RunInfo info{"1.0", "cli", "/dev/pts/9", "COM2", 500, 600};
  journal.BeginRun(info, start);
  (*publisher)->BeginRun(info, start);
  // Each sample goes both to the journal and to the publisher, the way a live run feeds them, with
  // a 50 ms pause between samples.
  const auto record = [&] {
    JournalSample sample;
    sample.time = SystemWallClock().Now();
    sample.value = 1.0;
    sample.list_line = "line";
    sample.part = {"DCV", "Vdc", "39.99", "V", 1.0};
    journal.Record(sample);
    (*publisher)->Record(sample);
    std::this_thread::sleep_for(50ms);
  };
  // True once any file in the temporary folder has a name starting with
  // "journal.sqlite3.corrupt-".
  const auto moved_aside = [&] {
    for (const auto& entry : std::filesystem::directory_iterator(PathOf("")))
      if (entry.path().filename().string().starts_with("journal.sqlite3.corrupt-")) return true;
    return false;
  };
  // Keeps recording, polling every 1 ms for up to 15 s, until the damaged file has been moved
  // aside. On failure it prints the journal's reports.
  ASSERT_TRUE(test_support::PollUntil([&] {
    record();
    return moved_aside();
  }, 15s, 1ms)) << testing::PrintToString(journal.Reports());
  // Five more samples after the move go into the new journal, which is why at least 5 rows are
  // expected below.
  for (int i = 0; i < 5; ++i) record();
  const RunEvent stop{RunEventKind::kStop, SystemWallClock().Now(), ""};
  journal.Event(stop);
  (*publisher)->Event(stop);
  ASSERT_TRUE(journal.Flush());
  EXPECT_EQ((*publisher)->Finish(10s), 0);
  const journal::WriterOutcome outcome = journal.Finish(5s);
  // Nothing was spilled or lost while the journal was being replaced.
  EXPECT_EQ(outcome.spilled + outcome.lost, 0);

  // Every sample the new journal holds was heard.
  const std::int64_t kept = test_support::Query(Journal(), "SELECT count(*) FROM samples");
  ASSERT_GE(kept, 5);
  // Gathers the distinct seq values from every message except the readiness hellos.
  std::set<std::string> heard;
  EXPECT_TRUE(test_support::PollUntil([&] {
    heard.clear();
    const std::regex seq("\"seq\":([0-9]+)");
    for (const auto& message : subscriber.Heard()) {
      std::smatch match;
      if (message.topic != "lab/one/hello" && std::regex_search(message.payload, match, seq))
        heard.insert(match[1]);
    }
    // Every row in the new journal must be matched by a heard seq.
    return static_cast<std::int64_t>(heard.size()) >= kept;
  }, 10s, 50ms)) << heard.size() << " of " << kept << ": "
                  << testing::PrintToString(heard) << " journal "
                  << testing::PrintToString(test_support::Rows(Journal(), "SELECT id FROM samples"))
                  << testing::PrintToString(journal.Reports());
}

}  // namespace
}  // namespace ql::publish
