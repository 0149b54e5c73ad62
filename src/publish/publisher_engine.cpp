#include "publish/publisher_engine.h"

#include <unistd.h>

#include <algorithm>
#include <limits>

#include "journal/schema.h"
#include "publish/messages.h"
#include "publish/topics.h"

namespace ql::publish {

namespace {

// The worker's wake-up when nothing comes: how soon acknowledgements are
// read and the next backlog slice goes.
constexpr std::chrono::milliseconds kIdle{10};
// Wake-ups queued at most; one more while it is full changes nothing.
constexpr std::size_t kQueueCapacity = 1024;
constexpr std::chrono::seconds kFirstBackoff{1};
constexpr std::chrono::seconds kLastBackoff{60};
// A broker that takes longer to answer a connection is given up on.
constexpr std::chrono::seconds kConnectLimit{10};
// The journal's writer makes the file within milliseconds of its start.
constexpr std::chrono::milliseconds kOpenRetry{100};
constexpr std::chrono::seconds kCursorPeriod{1};
constexpr std::chrono::seconds kCountPeriod{1};
constexpr std::chrono::seconds kMarksPeriod{1};
// A run's events after its stop (the save) are looked for this long; then
// the run is no longer followed.
constexpr std::chrono::seconds kStoppedRunFollowed{10};
// After a sample is recorded its commit is looked for this often, for
// this long; else the journal is looked at once a second (a spill merged).
constexpr std::chrono::milliseconds kLivePoll{50};
constexpr std::chrono::seconds kLiveExpect{2};
constexpr std::chrono::seconds kQuietPoll{1};
// Samples read from the journal at once.
constexpr std::size_t kReadSlice = 256;
// Samples sent and not yet acknowledged at most: a slow broker holds the
// backlog back rather than the memory growing.
constexpr std::size_t kMaxPending = 4096;
// The backlog's bucket holds a tenth of a second's messages.
constexpr double kBackfillBurst = kBackfillPerSecond / 10.0;

constexpr std::int64_t kNoLimit = std::numeric_limits<std::int64_t>::max();

}  // namespace

PublisherEngine::PublisherEngine(Publisher::Options options, journal::JournalWriter& writer,
                                 std::int64_t cursor, bool cursor_new, std::int64_t start_edge,
                                 std::string journal_id)
    : options_(std::move(options)),
      broker_(options_.target.host + ":" + std::to_string(options_.target.port)),
      writer_(writer),
      journal_id_(std::move(journal_id)),
      backoff_(kFirstBackoff),
      cursor_(cursor),
      saved_cursor_(cursor_new ? -1 : cursor),
      start_edge_(start_edge),
      queue_(kQueueCapacity, kIdle, [this](std::vector<Wake>& batch, bool last) { Job(batch, last); }) {
  status_.state = LinkState::kConnecting;
  status_.broker = broker_;
  status_.cursor = cursor_;
}

PublisherEngine::~PublisherEngine() { queue_.Stop(); }

void PublisherEngine::Start() { queue_.Start(); }

void PublisherEngine::Push(Wake wake) {
  // A full queue already holds a wake-up: nothing is lost but a run's
  // events, and the samples are read from the journal whatever comes.
  (void)queue_.Push(std::move(wake));
}

PublisherStatus PublisherEngine::Snapshot() const {
  std::lock_guard lock(mutex_);
  return status_;
}

std::vector<std::string> PublisherEngine::TakeNews() {
  std::lock_guard lock(mutex_);
  return std::exchange(news_, {});
}

std::int64_t PublisherEngine::Finish(std::chrono::milliseconds limit) {
  finish_limit_ = limit;
  queue_.Stop();
  return unsent_;
}

void PublisherEngine::Tell(std::string news) {
  std::lock_guard lock(mutex_);
  news_.push_back(std::move(news));
}

void PublisherEngine::Fail(const std::string& what, const Status& failure) {
  last_error_ = what + ": " + failure.reason();
}

void PublisherEngine::Job(std::vector<Wake>& batch, bool last) {
  const Clock::time_point now = Clock::now();
  for (Wake& wake : batch) {
    if (wake) own_runs_.push_back({std::move(*wake)});
    expect_until_ = now + kLiveExpect;
  }
  if (last) {
    // Wake-ups that came during the end bring the job back once more.
    if (!drained_) Drain(now + finish_limit_);
    drained_ = true;
    return;
  }
  Step(now);
}

void PublisherEngine::Step(Clock::time_point now) {
  // A damaged journal is moved aside only once every connection to it is
  // closed: ours goes until the writer has done so.
  if (outbox_ && writer_.WantsJournalAlone()) CloseJournal(now);
  const bool readable = OpenJournal(now);
  if (!link_ && readable && now >= next_attempt_) Connect(now);
  if (link_) {
    link_->Pump(std::chrono::milliseconds(0));
    AfterPump(now);
  }
  if (connected_ && readable) {
    if (!sending_) BeginSending();
    SendBackfill(now);
    SendLive(now);
    SendRunNews(now);
    AdvanceCursor();
    if (link_) {
      link_->Pump(std::chrono::milliseconds(0));
      AfterPump(now);
    }
  }
  if (readable) SaveCursor(now, false);
  Refresh(now);
}

void PublisherEngine::CloseJournal(Clock::time_point now) {
  outbox_.reset();
  reader_.reset();  // its lock too: closing the connection keeps that
  next_open_ = now + kOpenRetry;
}

bool PublisherEngine::OpenJournal(Clock::time_point now) {
  if (outbox_) return true;
  if (now < next_open_ || writer_.WantsJournalAlone()) return false;
  next_open_ = now + kOpenRetry;
  // The journal's writer makes and migrates the file on its own thread.
  reader_.emplace();
  if (const Status opened = reader_->Open(options_.journal_path); !opened.ok()) {
    reader_.reset();
    Fail("cannot read the journal " + options_.journal_path, opened);
    open_error_ = last_error_;
    return false;
  }
  StatusOr<std::string> id = reader_->JournalId();
  if (!id.ok()) {
    reader_.reset();
    Fail("cannot read the journal's id", id.status());
    open_error_ = last_error_;
    return false;
  }
  // Not there yet while the writer made it: no failure to keep showing.
  if (last_error_ == open_error_) last_error_.clear();
  outbox_ = std::make_unique<journal::Outbox>(reader_->Database());
  if (!journal_id_.empty() && *id != journal_id_) {
    // A new journal in the old one's place (the old one was damaged): its
    // samples are all after this broker's cursor there, or none.
    const StatusOr<std::optional<std::int64_t>> stored = outbox_->Cursor(options_.broker);
    cursor_ = stored.ok() && stored->has_value() ? **stored : 0;
    saved_cursor_ = -1;
    pending_.clear();
    for (auto& [message, sample] : in_flight_) sample = 0;  // the old journal's
    sending_ = false;
    start_edge_ = -1;
    for (OwnRun& run : own_runs_) {
      run.id = 0;  // stored again there, under an id of the new journal
      run.mark_id = 0;
    }
  }
  journal_id_ = *id;
  return true;
}

void PublisherEngine::Connect(Clock::time_point now) {
  link_ = std::make_unique<MqttLink>();
  state_ = LinkState::kConnecting;
  connect_deadline_ = now + kConnectLimit;
  const MqttLink::Will will{TopicOf(options_.target.topic, SubTopic::kStatus),
                            std::string(kOffline)};
  if (!link_->Begin(options_.target, options_.target.client_id, will).ok())
    LinkFailed(now, link_->Why(), false);
}

void PublisherEngine::AfterPump(Clock::time_point now) {
  for (const int id : link_->TakeAcknowledged()) Acknowledged(id);
  switch (link_->CurrentState()) {
    case MqttLink::State::kConnecting:
      if (now >= connect_deadline_) LinkFailed(now, "the broker did not answer", false);
      break;
    case MqttLink::State::kConnected:
      if (!connected_) OnConnected();
      break;
    case MqttLink::State::kRefused:
      LinkFailed(now, link_->Why(), true);
      break;
    case MqttLink::State::kClosed:
      LinkFailed(now, link_->Why(), false);
      break;
  }
}

void PublisherEngine::OnConnected() {
  connected_ = true;
  state_ = LinkState::kConnected;
  why_not_.clear();
  backoff_ = kFirstBackoff;
  if (failure_told_) Tell("publishing to " + broker_ + " again");
  failure_told_ = false;
  sending_ = false;
  discovery_unit_.clear();
  if (!SendOther(TopicOf(options_.target.topic, SubTopic::kStatus), std::string(kOnline), true))
    return;
  SendDiscovery();
}

void PublisherEngine::BeginSending() {
  sending_ = true;
  // The backlog: what the journal held when this program started or, after
  // a failed attempt, what it holds now. What comes later is live.
  if (start_edge_ < 0) {
    const StatusOr<std::int64_t> newest = outbox_->NewestSampleId();
    if (!newest.ok()) Fail("cannot read the journal", newest.status());
    edge_ = std::max(newest.ok() ? *newest : cursor_, cursor_);
  } else {
    edge_ = std::max(start_edge_, cursor_);
  }
  start_edge_ = -1;
  backfill_pos_ = cursor_;
  live_sent_.clear();
  live_floor_ = 0;
  live_limit_ = kNoLimit;
  live_behind_ = false;
  next_live_poll_ = {};
  backfill_tokens_ = kBackfillBurst;
  backfill_time_ = Clock::now();
}

void PublisherEngine::LinkFailed(Clock::time_point now, std::string why, bool refused) {
  link_.reset();
  connected_ = false;
  pending_.clear();
  in_flight_.clear();
  state_ = refused ? LinkState::kRefused : LinkState::kWaiting;
  start_edge_ = -1;
  why_not_ = std::move(why);
  last_error_ = why_not_;
  if (!failure_told_) {
    Tell("publishing to " + broker_ + ": " + why_not_ +
         "; trying again after a pause, the readings wait in the journal");
    failure_told_ = true;
  }
  next_attempt_ = now + backoff_;
  backoff_ = std::min(backoff_ * 2, kLastBackoff);
}

bool PublisherEngine::SendSample(const journal::OutboxSample& sample, SubTopic sub) {
  const Origin origin{journal_id_, sample.run_id};
  const Reading reading{sample.time, sample.value, sample.part, sample.part_seq, sample.run_seq};
  const StatusOr<int> id = link_->Publish(TopicOf(options_.target.topic, sub),
                                          ReadingMessage(origin, reading), options_.target.qos,
                                          false);
  if (!id.ok()) return false;
  pending_[sample.id] = false;
  in_flight_[*id] = sample.id;
  if (options_.target.discovery && sub == SubTopic::kReading &&
      sample.part.base_unit != discovery_unit_) {
    discovery_unit_ = sample.part.base_unit;
    SendDiscovery();
  }
  return true;
}

bool PublisherEngine::SendOther(const std::string& topic, const std::string& payload,
                                bool retain) {
  const StatusOr<int> id = link_->Publish(topic, payload, options_.target.qos, retain);
  if (!id.ok()) return false;
  in_flight_[*id] = 0;
  return true;
}

void PublisherEngine::SendBackfill(Clock::time_point now) {
  if (!link_ || backfill_pos_ >= edge_) return;
  const double elapsed = std::chrono::duration<double>(now - backfill_time_).count();
  backfill_time_ = now;
  backfill_tokens_ = std::min(kBackfillBurst, backfill_tokens_ + elapsed * kBackfillPerSecond);
  const std::size_t room = kMaxPending > pending_.size() ? kMaxPending - pending_.size() : 0;
  const std::size_t wanted =
      std::min({static_cast<std::size_t>(backfill_tokens_), kReadSlice, room});
  if (wanted == 0) return;
  StatusOr<std::vector<journal::OutboxSample>> samples =
      outbox_->SamplesAfter(backfill_pos_, edge_, wanted);
  if (!samples.ok()) {
    Fail("cannot read the journal", samples.status());
    return;
  }
  if (samples->empty()) {
    backfill_pos_ = edge_;
    return;
  }
  for (const journal::OutboxSample& sample : *samples) {
    if (!SendSample(sample, SubTopic::kBackfill)) return;
    backfill_pos_ = sample.id;
    backfill_tokens_ -= 1;
  }
  if (samples->size() < wanted) backfill_pos_ = edge_;
}

PublisherEngine::OwnRun* PublisherEngine::OwnRunOf(std::int64_t run_id) {
  for (OwnRun& run : own_runs_)
    if (run.id == run_id) return &run;
  return nullptr;
}

void PublisherEngine::FindOwnRuns() {
  for (OwnRun& run : own_runs_) {
    if (run.id != 0) continue;
    const StatusOr<std::int64_t> id = outbox_->RecordedRun(run.begun.start_us, ::getpid());
    if (id.ok()) run.id = *id;  // else not committed yet
  }
}

void PublisherEngine::SendLive(Clock::time_point now) {
  if (!link_ || now < next_live_poll_) return;
  if (own_runs_.empty()) {
    live_limit_ = kNoLimit;
    live_behind_ = false;
    return;
  }
  FindOwnRuns();
  StatusOr<std::vector<journal::OutboxPart>> parts = outbox_->PartsFrom(live_floor_);
  if (!parts.ok()) {
    Fail("cannot read the journal", parts.status());
    next_live_poll_ = now + kQuietPoll;
    return;
  }
  std::int64_t limit = kNoLimit;
  std::optional<std::int64_t> floor;
  bool behind = false;
  growing_runs_.clear();
  for (const journal::OutboxPart& part : *parts) {
    const OwnRun* run = OwnRunOf(part.run_id);
    if (!run) continue;
    // A part the link found with samples: those up to the backlog's edge
    // are the backfill's.
    const std::int64_t first = journal::KeysOfPart(part.id).after;
    std::int64_t& sent =
        live_sent_.try_emplace(part.id, std::max(first, std::min(part.newest_id, edge_)))
            .first->second;
    const std::size_t room = kMaxPending > pending_.size() ? kMaxPending - pending_.size() : 0;
    if (part.newest_id > sent && link_ && room > 0) {
      StatusOr<std::vector<journal::OutboxSample>> samples =
          outbox_->SamplesAfter(sent, part.newest_id, std::min(kReadSlice, room));
      if (!samples.ok()) {
        Fail("cannot read the journal", samples.status());
        behind = true;
        break;
      }
      for (const journal::OutboxSample& sample : *samples) {
        if (!SendSample(sample, SubTopic::kReading)) break;
        sent = sample.id;
      }
    }
    behind = behind || sent < part.newest_id;
    if (run->stopped && sent >= part.newest_id) continue;
    growing_runs_.insert(run->id);
    limit = std::min(limit, sent);
    if (!floor) floor = part.id;
  }
  live_limit_ = limit;
  if (floor) {
    live_floor_ = *floor;
  } else if (!parts->empty()) {
    live_floor_ = parts->back().id + 1;
  }
  live_behind_ = behind;
  if (behind) {
    next_live_poll_ = now;  // more to read at once
  } else {
    next_live_poll_ = now + (now < expect_until_ ? kLivePoll : kQuietPoll);
  }
}

void PublisherEngine::SendRunNews(Clock::time_point now) {
  const bool marks_due = now >= next_marks_;
  if (marks_due) {
    next_marks_ = now + kMarksPeriod;
    std::erase_if(own_runs_, [&](const OwnRun& run) {
      return run.stopped && now - run.stopped_at > kStoppedRunFollowed &&
             !growing_runs_.contains(run.id);
    });
  }
  FindOwnRuns();
  for (OwnRun& run : own_runs_) {
    if (!link_) return;
    if (run.id == 0) continue;
    const Origin origin{journal_id_, run.id};
    StatusOr<std::vector<journal::OutboxEvent>> events = outbox_->EventsAfter(run.id, run.event_seq);
    if (!events.ok()) {
      Fail("cannot read the run's events", events.status());
      continue;
    }
    for (const journal::OutboxEvent& event : *events) {
      if (!SendOther(TopicOf(options_.target.topic, SubTopic::kEvent),
                     EventMessage(origin, event.kind, event.time, event.detail), false))
        return;
      run.event_seq = event.seq;
      if (!run.stopped && event.kind == RunEventName(RunEventKind::kStop)) {
        run.stopped = true;
        run.stopped_at = now;
      }
    }
    if (!marks_due) continue;
    StatusOr<std::vector<journal::Mark>> marks = outbox_->MarksAfter(run.id, run.mark_id);
    if (!marks.ok()) {
      Fail("cannot read the run's marks", marks.status());
      continue;
    }
    for (const journal::Mark& mark : *marks) {
      if (!SendOther(TopicOf(options_.target.topic, SubTopic::kEvent),
                     MarkMessage(origin, mark.time, mark.text), false))
        return;
      run.mark_id = mark.id;
    }
  }
}

void PublisherEngine::SendDiscovery() {
  if (!options_.target.discovery || own_runs_.empty() || discovery_unit_.empty() || !link_) return;
  const RunInfo& info = own_runs_.back().begun.info;
  const SensorFacts sensor{journal_id_,      info.port_name,   options_.target.topic,
                           discovery_unit_,  info.sampling_ms, info.program_version};
  (void)SendOther(DiscoveryTopic(sensor), DiscoveryMessage(sensor), true);
}

void PublisherEngine::Acknowledged(int id) {
  const auto it = in_flight_.find(id);
  if (it == in_flight_.end()) return;
  const std::int64_t sample = it->second;
  in_flight_.erase(it);
  ++sent_;
  if (sample == 0) return;
  pending_[sample] = true;
  AdvanceCursor();
}

void PublisherEngine::AdvanceCursor() {
  // Live samples are past the backlog: the cursor passes them only when
  // every backlog sample before them is acknowledged; nor does it pass
  // the newest sample sent of a part that may still grow.
  const std::int64_t limit =
      std::min(backfill_pos_ < edge_ ? backfill_pos_ : kNoLimit, live_limit_);
  while (!pending_.empty() && pending_.begin()->second && pending_.begin()->first <= limit) {
    cursor_ = std::max(cursor_, pending_.begin()->first);
    pending_.erase(pending_.begin());
  }
}

void PublisherEngine::SaveCursor(Clock::time_point now, bool now_or_never) {
  if (cursor_ == saved_cursor_ || (!now_or_never && now < next_save_)) return;
  if (journal_id_.empty()) return;  // the journal was never read: nothing moved
  writer_.SavePublishCursor(options_.broker, cursor_, journal_id_);
  saved_cursor_ = cursor_;
  next_save_ = now + kCursorPeriod;
}

void PublisherEngine::Refresh(Clock::time_point now) {
  if (outbox_ && now >= next_count_) {
    next_count_ = now + kCountPeriod;
    const StatusOr<std::int64_t> backlog = outbox_->CountAfter(cursor_);
    if (backlog.ok()) backlog_ = *backlog;
  }
  std::lock_guard lock(mutex_);
  status_.state = state_;
  status_.why_not = connected_ ? std::string() : why_not_;
  status_.cursor = cursor_;
  status_.backlog = backlog_;
  status_.sent = sent_;
  status_.last_error = last_error_;
}

bool PublisherEngine::AllAcknowledged() {
  return connected_ && backfill_pos_ >= edge_ && !live_behind_ && in_flight_.empty();
}

void PublisherEngine::Drain(Clock::time_point deadline) {
  Clock::time_point now = Clock::now();
  // One more attempt at the end, whatever the pause; the marks once more.
  const bool readable = OpenJournal(next_open_);
  if (readable && !link_ && now < deadline) Connect(now);
  next_marks_ = {};
  while (readable && link_ && now < deadline) {
    link_->Pump(std::chrono::milliseconds(10));
    now = Clock::now();
    AfterPump(now);
    if (!connected_) continue;
    if (!sending_) BeginSending();
    expect_until_ = now + kLiveExpect;
    SendBackfill(now);
    SendRunNews(now);
    next_live_poll_ = {};
    SendLive(now);
    AdvanceCursor();
    if (AllAcknowledged()) break;
  }
  if (connected_ && link_ && SendOther(TopicOf(options_.target.topic, SubTopic::kStatus),
                                       std::string(kOffline), true)) {
    while (link_ && connected_ && !in_flight_.empty() && Clock::now() < deadline) {
      link_->Pump(std::chrono::milliseconds(10));
      AfterPump(Clock::now());
    }
    if (link_) link_->Disconnect();
  }
  link_.reset();
  connected_ = false;
  state_ = LinkState::kOff;
  why_not_ = "finished";
  SaveCursor(Clock::now(), true);
  next_count_ = {};
  backlog_ = 0;
  Refresh(Clock::now());
  unsent_ = backlog_;
}

}  // namespace ql::publish
