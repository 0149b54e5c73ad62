// Publishing's cost: a recording tick of the view with the journal alone,
// with a publisher connected to a local broker, and with the broker down
// while 1 M samples wait as backlog ("median_us" each); and the backfill of
// a 1 M-sample backlog into a local broker: messages a second and the
// worker's CPU time a message, over a stretch of it ("per_second",
// "cpu_us_per_message"), and what the whole backlog would take.
//
// The broker is Debian's mosquitto, started here on 127.0.0.1 at a free
// port; the journals are on /dev/shm.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "journal/journal_db.h"
#include "journal/journal_writer.h"
#include "publish/publisher.h"
#include "support/mqtt_broker.h"
#include "support/recording_ticks.h"
#include "support/test_journal.h"

namespace ql::publish {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kBacklog = 1'000'000;

std::string Folder(const std::string& name) {
  const std::string path = "/dev/shm/ql-bench-" + std::to_string(getpid()) + "-" + name;
  fs::remove_all(path);
  fs::create_directories(path);
  return path;
}

void Must(const Status& status) {
  if (!status.ok()) std::abort();
}

JournalSample Sample(std::int64_t i) {
  JournalSample s;
  s.time = {1'765'375'357'000'000 + i * 500'000, 3600};
  s.value = 12.34;
  s.list_line = " 14:02:37        12.34  Vdc          DCV";
  s.part = PartInfo{"DCV", "Vdc", "39.99", "V", 1.0};
  return s;
}

// A journal at `path` with one finished run of `count` samples, and the
// cursor of `broker` before its first: all of it is backlog.
void JournalWithBacklog(const std::string& path, std::int64_t count, const std::string& broker) {
  {
    test_support::TestJournal journal(path);
    journal.BeginRun(RunInfo{"bench", "cli", "/dev/null", "COM1", 500, 1.0}, Sample(0).time);
    journal.Record(Sample(0));
    journal.Event({RunEventKind::kStop, {}, ""});
    if (journal.Finish().committed != 1) std::abort();
  }
  journal::Db db;
  Must(db.Open(path));
  Must(db.Exec("BEGIN IMMEDIATE"));
  journal::Statement insert(db.Handle(),
                            "INSERT INTO samples(id, ms, utc_offset_s, value, line)"
                            " SELECT id + ?1, ms + 500 * ?1, utc_offset_s, value, line FROM samples"
                            " WHERE id = (SELECT min(id) FROM samples)");
  for (std::int64_t i = 1; i < count; ++i) {
    sqlite3_bind_int64(insert.Get(), 1, i);
    if (sqlite3_step(insert.Get()) != SQLITE_DONE) std::abort();
    sqlite3_reset(insert.Get());
  }
  journal::Statement cursor(db.Handle(),
                            "INSERT INTO publish_cursors(broker, sample_id, updated_us) VALUES(?, 0, 0)");
  journal::BindText(cursor.Get(), 1, broker);
  if (sqlite3_step(cursor.Get()) != SQLITE_DONE) std::abort();
  Must(db.Exec("COMMIT"));
  Must(db.Exec("PRAGMA wal_checkpoint(TRUNCATE)"));
}

PublishTarget Target(int port) {
  PublishTarget target;
  target.host = "127.0.0.1";
  target.port = port;
  target.client_id = "bench-" + std::to_string(getpid());
  target.topic = "bench/meter";
  return target;
}

std::string Url(int port) { return "mqtt://127.0.0.1:" + std::to_string(port); }

enum class Publishing { kOff, kBrokerUp, kBrokerDownWithBacklog };

void RecordingTicks(benchmark::State& state, Publishing publishing) {
  const std::string folder = Folder("tick");
  const std::string path = folder + "/journal.sqlite3";
  std::optional<test_support::MqttBroker> broker;
  int port = test_support::FreePort();
  if (publishing == Publishing::kBrokerUp) {
    broker.emplace(folder + "/broker", test_support::MqttBroker::Options{});
    if (!broker->Start()) {
      state.SkipWithError("mosquitto did not start");
      return;
    }
    port = broker->Port();
  }
  if (publishing == Publishing::kBrokerDownWithBacklog) JournalWithBacklog(path, kBacklog, Url(port));

  test_support::TestJournal journal(path);
  std::unique_ptr<Publisher> publisher;
  if (publishing != Publishing::kOff) {
    StatusOr<std::unique_ptr<Publisher>> started =
        Publisher::Start({Target(port), Url(port), path}, journal.Writer());
    if (!started.ok()) {
      state.SkipWithError(started.status().reason().c_str());
      return;
    }
    publisher = std::move(*started);
  }
  std::vector<JournalSink*> sinks{&journal.Feed()};
  if (publisher) sinks.push_back(publisher.get());
  bench::TimeRecordingTicks(state, sinks);
  if (publisher) {
    state.counters["backlog"] = static_cast<double>(publisher->Status().backlog);
    (void)publisher->Finish(std::chrono::seconds(1));
  }
  journal.Finish();
  fs::remove_all(folder);
}

void BM_TickJournalOnly(benchmark::State& state) { RecordingTicks(state, Publishing::kOff); }
void BM_TickPublishing(benchmark::State& state) { RecordingTicks(state, Publishing::kBrokerUp); }
void BM_TickBrokerDownBacklog1M(benchmark::State& state) {
  RecordingTicks(state, Publishing::kBrokerDownWithBacklog);
}
BENCHMARK(BM_TickJournalOnly);
BENCHMARK(BM_TickPublishing);
BENCHMARK(BM_TickBrokerDownBacklog1M);

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The backlog goes at its bounded rate: a stretch of it is measured, and
// the whole backlog's time follows from the rate.
void BM_Backfill1M(benchmark::State& state) {
  const std::string folder = Folder("backfill");
  const std::string path = folder + "/journal.sqlite3";
  test_support::MqttBroker broker(folder + "/broker", {});
  if (!broker.Start()) {
    state.SkipWithError("mosquitto did not start");
    return;
  }
  JournalWithBacklog(path, kBacklog, Url(broker.Port()));
  journal::JournalWriter writer({path, {}, false, false});
  writer.Start();
  for (auto _ : state) {
    StatusOr<std::unique_ptr<Publisher>> publisher =
        Publisher::Start({Target(broker.Port()), Url(broker.Port()), path}, writer);
    if (!publisher.ok()) {
      state.SkipWithError(publisher.status().reason().c_str());
      break;
    }
    // Connected and going.
    while ((*publisher)->Status().sent < 100) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::int64_t sent_before = (*publisher)->Status().sent;
    const double cpu_before = CpuSeconds();
    const auto begin = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(state.range(0)));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const double sent = static_cast<double>((*publisher)->Status().sent - sent_before);
    const double cpu = CpuSeconds() - cpu_before;
    state.counters["per_second"] = sent / seconds;
    state.counters["cpu_us_per_message"] = sent > 0 ? cpu / sent * 1e6 : 0;
    state.counters["backlog_1M_minutes"] = sent > 0 ? kBacklog / (sent / seconds) / 60 : 0;
    (void)(*publisher)->Finish(std::chrono::seconds(0));
  }
  writer.Finish(std::chrono::seconds(1));
  fs::remove_all(folder);
}
BENCHMARK(BM_Backfill1M)->Arg(15)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace ql::publish
