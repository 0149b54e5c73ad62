#pragma once
// Publishes every recorded sample to a broker, with the journal as its
// outbox. A sink of the recording fan-out (run/journal_sink.h): on the tick
// it only queues a wake-up for its worker (a WorkQueue), which runs the
// broker link's network loop and reads the samples committed after the
// broker's cursor on a read-only connection of its own:
//
// - samples newer than the journal's newest when the link (re)connects go
//   to <topic>/reading at once; older ones, the backlog, to
//   <topic>/backfill, oldest first, at most kBackfillPerSecond;
// - the runs this process records have their events and marks on
//   <topic>/event; the status topic carries a retained "online" while
//   connected, and "offline" from the broker's last will or a clean end;
// - the cursor (the newest sample whose predecessors the broker all
//   acknowledged; at QoS 0 handed over) is written through the process's
//   one JournalWriter, at most once a second and at the end;
// - a lost or refused link is tried again after 1 s, doubling to 60 s; its
//   failure is told once (TakeNews) until it connects again.
//
// A publisher that fails never stops the journal, the list or the tick.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/status.h"
#include "journal/journal_writer.h"
#include "publish/publish_settings.h"
#include "publish/publisher_status.h"
#include "run/journal_sink.h"

namespace ql::publish {

class PublisherEngine;

// Backlog messages sent a second at most, so that a long outage's backlog
// does not flood the broker or its subscribers.
inline constexpr int kBackfillPerSecond = 1000;

class Publisher : public JournalSink {
 public:
  struct Options {
    PublishTarget target;
    std::string broker;        // the cursor's key: the broker's URL as the settings give it
    std::string journal_path;  // the journal the samples are read from
  };

  // Reads where the broker's cursor stands (a broker new to the journal
  // starts after its newest sample) and starts the worker, which connects.
  // `writer` records into the same journal, stores the cursor and must
  // outlive the publisher.
  static StatusOr<std::unique_ptr<Publisher>> Start(Options options,
                                                    journal::JournalWriter& writer);
  ~Publisher() override;
  Publisher(const Publisher&) = delete;
  Publisher& operator=(const Publisher&) = delete;

  // The sink: each only queues a wake-up, never waits.
  void BeginRun(const RunInfo& info, WallTime start) override;
  void Record(const JournalSample& sample) override;
  void Event(const RunEvent& event) override;

  // A copy of how it stands, taken under a short lock.
  PublisherStatus Status() const;
  // Failures and recoveries to tell the user, each once, oldest first.
  std::vector<std::string> TakeNews();

  // Sends what the journal holds after the cursor for up to `limit`, then
  // a clean retained "offline", disconnects, stores the cursor and ends the
  // worker. Returns the samples the broker did not acknowledge: they stay
  // in the journal for the next recording program that publishes there.
  std::int64_t Finish(std::chrono::milliseconds limit);

 private:
  explicit Publisher(std::unique_ptr<PublisherEngine> engine);

  std::unique_ptr<PublisherEngine> engine_;
  bool finished_ = false;
};

}  // namespace ql::publish
