#pragma once
// The publisher's worker side (publisher.h): everything but the sink's
// pushes and the status snapshot runs on its WorkQueue's thread.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/work_queue.h"
#include "journal/journal_reader.h"
#include "journal/journal_writer.h"
#include "journal/outbox.h"
#include "publish/mqtt_link.h"
#include "publish/publisher.h"
#include "publish/topics.h"

namespace ql::publish {

// What the sink hands the worker: a run this process began, or (empty)
// word that something new was recorded.
struct RunBegun {
  RunInfo info;
  std::int64_t start_us = 0;
};
using Wake = std::optional<RunBegun>;

class PublisherEngine {
 public:
  PublisherEngine(Publisher::Options options, journal::JournalWriter& writer,
                  std::int64_t cursor, bool cursor_new, std::int64_t start_edge,
                  std::string journal_id);
  ~PublisherEngine();

  void Start();
  void Push(Wake wake);
  PublisherStatus Snapshot() const;
  std::vector<std::string> TakeNews();
  std::int64_t Finish(std::chrono::milliseconds limit);

 private:
  using Clock = std::chrono::steady_clock;

  // A run this process records: its id once committed, how far its
  // events and marks went out.
  struct OwnRun {
    RunBegun begun;
    std::int64_t id = 0;
    std::int64_t event_seq = 0;
    std::int64_t mark_id = 0;
    bool stopped = false;  // its stop event went out: no sample comes after it
    Clock::time_point stopped_at{};
  };

  void Job(std::vector<Wake>& batch, bool last);
  void Step(Clock::time_point now);
  bool OpenJournal(Clock::time_point now);
  void CloseJournal(Clock::time_point now);
  // Sets where the backlog ends and live sending begins, once the link is
  // up and the journal open.
  void BeginSending();
  void Connect(Clock::time_point now);
  void AfterPump(Clock::time_point now);
  void OnConnected();
  // Takes `why` by value: it may live in the link this drops.
  void LinkFailed(Clock::time_point now, std::string why, bool refused);
  // Sends the new samples of this process's runs, part by part: two views
  // record into parts of their own, each growing below the other's ids.
  void SendLive(Clock::time_point now);
  // Finds the ids of this process's runs once they are committed.
  void FindOwnRuns();
  OwnRun* OwnRunOf(std::int64_t run_id);
  void SendBackfill(Clock::time_point now);
  // Returns false once the link failed.
  bool SendSample(const journal::OutboxSample& sample, SubTopic sub);
  void SendRunNews(Clock::time_point now);
  void SendDiscovery();
  // Queues a message that moves no cursor; false once the link failed.
  bool SendOther(const std::string& topic, const std::string& payload, bool retain);
  void Acknowledged(int id);
  // Moves the cursor over the acknowledged samples that nothing unsent
  // comes before.
  void AdvanceCursor();
  void SaveCursor(Clock::time_point now, bool now_or_never);
  void Refresh(Clock::time_point now);
  // Returns true iff every sample the journal holds went out and came back.
  bool AllAcknowledged();
  void Drain(Clock::time_point deadline);
  void Fail(const std::string& what, const Status& failure);
  void Tell(std::string news);

  const Publisher::Options options_;
  const std::string broker_;  // host:port
  journal::JournalWriter& writer_;

  std::optional<journal::JournalReader> reader_;  // open while outbox_ reads on it
  std::unique_ptr<journal::Outbox> outbox_;
  // The id of the journal the cursor is of: the one Start read, then the
  // one the worker reads; another in its place starts over there.
  std::string journal_id_;
  Clock::time_point next_open_{};
  std::string open_error_;  // why the journal did not open at the last try

  std::unique_ptr<MqttLink> link_;
  bool connected_ = false;
  bool sending_ = false;  // BeginSending was done for this link
  Clock::time_point next_attempt_{};
  Clock::time_point connect_deadline_{};
  std::chrono::seconds backoff_;
  bool failure_told_ = false;

  std::int64_t cursor_;        // the broker has every sample up to it
  std::int64_t saved_cursor_;  // last handed to the writer
  Clock::time_point next_save_{};
  // The newest sample when this program started; -1 once the link failed
  // or came up: the first link sends later samples live.
  std::int64_t start_edge_;
  std::int64_t edge_ = 0;           // the newest sample when the link came up
  std::int64_t backfill_pos_ = 0;   // the last backlog sample sent
  // The last sample sent live of each part of this process's runs from
  // the first part not yet wholly sent on; the cursor stays below the
  // newest of each part still growing.
  std::map<std::int64_t, std::int64_t> live_sent_;
  std::int64_t live_floor_ = 0;
  std::int64_t live_limit_ = 0;
  bool live_behind_ = false;  // a part has samples not yet sent live
  double backfill_tokens_ = 0;
  Clock::time_point backfill_time_{};
  Clock::time_point next_live_poll_{};
  Clock::time_point expect_until_{};  // a sample was recorded: look often
  std::map<std::int64_t, bool> pending_;  // sample id sent: acknowledged?
  std::map<int, std::int64_t> in_flight_;  // message id: its sample id, 0 for none
  std::int64_t sent_ = 0;

  std::vector<OwnRun> own_runs_;  // a stopped one for a while, then no more
  std::set<std::int64_t> growing_runs_;  // own runs with samples still to send live
  Clock::time_point next_marks_{};
  std::string discovery_unit_;  // the base unit the config last announced
  std::string last_error_;
  std::string why_not_;
  LinkState state_ = LinkState::kConnecting;
  std::int64_t backlog_ = 0;
  Clock::time_point next_count_{};

  std::chrono::milliseconds finish_limit_{0};
  bool drained_ = false;
  std::int64_t unsent_ = 0;

  mutable std::mutex mutex_;  // guards what the face reads
  PublisherStatus status_;
  std::vector<std::string> news_;

  WorkQueue<Wake> queue_;
};

}  // namespace ql::publish
