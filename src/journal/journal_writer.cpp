/*
 * Feeds give every run, part, sample and event its key on the caller's thread and hand the item to
 * the writer, which forwards it to its WriterThread only when the journal is enabled in the
 * settings. A feed keeps the run and part state itself. BeginRun must come first, because Record
 * and Event drop everything while no run is open. A part opens with the first sample after the run
 * begins or after a list is cleared. News from the worker is gathered under news_mutex_, and
 * TakeNews hands it out and empties it.
 */
#include "journal/journal_writer.h"

#include <sys/random.h>
#include <unistd.h>

#include <fstream>

#include "journal/stored_line.h"
#include "journal/writer_thread.h"

namespace ql::journal {

// Reads the first line of the kernel's boot id. If the file cannot be opened, getline fails and
// the empty string is returned.
std::string CurrentBootId() {
  std::ifstream in("/proc/sys/kernel/random/boot_id");
  std::string id;
  std::getline(in, id);
  return id;
}

std::string NewRunUid() {
  unsigned char bytes[16] = {};
  std::size_t got = 0;
  // getrandom may fill fewer bytes than asked for, or return -1; then nothing is counted and the
  // loop asks again until all 16 bytes are filled.
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string uid;
  // Each byte gives two hex digits, high half first, so 16 bytes make the 32 digits. For example,
  // byte 0xA3 becomes "a3".
  for (const unsigned char b : bytes) {
    uid += kHex[b >> 4];
    uid += kHex[b & 15];
  }
  return uid;
}

JournalFeed::JournalFeed(JournalWriter& writer, int id) : writer_(writer), id_(id) {}

void JournalFeed::Push(Item item) { writer_.Push(id_, std::move(item), nullptr); }

void JournalFeed::BeginRun(const RunInfo& info, WallTime start) {
  // A run of its own: the keys and counts of the run before stay with it.
  counters_ = std::make_shared<FeedCounters>();
  run_open_ = true;
  // Part numbering starts again for each run, so the first Record after this opens part 1.
  part_seq_ = 0;
  part_open_ = false;
  // The run item carries a fresh uid, the process id and the boot id beside the info and start
  // time. It is the only item sent with the counters, through which the worker can report settled
  // samples and the stored run id.
  RunItem run{NewRunUid(), info, start, static_cast<std::int64_t>(::getpid()), CurrentBootId()};
  writer_.Push(id_, std::move(run), counters_);
}

void JournalFeed::Record(const JournalSample& sample) {
  if (!run_open_) return;
  // The first sample after BeginRun or after a list clear opens the next part and restarts the
  // count. Sample keys in part 2 therefore run (2, 1), (2, 2), and so on.
  if (!part_open_) {
    part_open_ = true;
    part_samples_ = 0;
    Push(PartItem{++part_seq_, sample.part});
  }
  // Counted before queueing, so Taken minus Settled is what the writer still holds for this run.
  ++counters_->taken;
  Push(SampleItem{part_seq_, ++part_samples_, sample.time, sample.value,
                  StoredLine(sample.list_line)});
}

void JournalFeed::Event(const RunEvent& event) {
  if (!run_open_) return;
  // After a clear, the next Record opens a new part rather than continuing the old one.
  if (event.kind == RunEventKind::kListCleared) part_open_ = false;
  // Event keys come from the shared counters and start at 1, so the first event of a run gets key
  // 1.
  Push(EventItem{counters_->next_event++, event});
  // The stop event itself is still queued. After it, Record and Event are ignored until the next
  // BeginRun.
  if (event.kind == RunEventKind::kStop) run_open_ = false;
}

JournalWriter::JournalWriter(Options options)
    : options_(std::move(options)), thread_(std::make_unique<WriterThread>(*this, options_)) {}

// Destroys the worker here in the body, so it is gone before news_, options_ and the flags it
// reports into are destroyed.
JournalWriter::~JournalWriter() { thread_.reset(); }

void JournalWriter::Start() {
  // With the journal disabled, the worker is never started, and Push and SavePublishCursor drop
  // what they get. Feeds still count and key their items, but nothing is stored.
  if (options_.settings.enabled) thread_->Start();
}

std::unique_ptr<JournalFeed> JournalWriter::NewFeed() {
  // Feed ids count up from 1 in the order feeds are made.
  return std::make_unique<JournalFeed>(*this, next_feed_++);
}

void JournalWriter::Push(int feed, Item item, std::shared_ptr<FeedCounters> counters) {
  if (!options_.settings.enabled) return;
  thread_->Push(Work{feed, std::move(item), std::move(counters)});
}

void JournalWriter::SavePublishCursor(const std::string& broker, std::int64_t sample_id,
                                      const std::string& journal_id) {
  if (options_.settings.enabled) thread_->SaveCursor(broker, {sample_id, journal_id});
}

void JournalWriter::Tell(std::string report) {
  std::lock_guard lock(news_mutex_);
  // Reports and unfinished runs pile up until taken, while the last alarms and the summary news
  // keep only the newest value.
  news_.reports.push_back(std::move(report));
}

void JournalWriter::TellUnfinished(std::vector<UnfinishedRun> runs) {
  std::lock_guard lock(news_mutex_);
  news_.unfinished.insert(news_.unfinished.end(), runs.begin(), runs.end());
}

void JournalWriter::TellLastAlarms(RunAlarmEvents alarms) {
  std::lock_guard lock(news_mutex_);
  news_.last_alarms = std::move(alarms);
}

void JournalWriter::TellSummaries(const SummaryNews& news) {
  std::lock_guard lock(news_mutex_);
  news_.summaries = news;
}

WriterNews JournalWriter::TakeNews() {
  std::lock_guard lock(news_mutex_);
  // exchange returns everything gathered and leaves news_ empty, so each piece of news reaches
  // only one TakeNews call.
  return std::exchange(news_, {});
}

WorkCounters JournalWriter::Counters() const { return thread_->Counters(); }

WriterOutcome JournalWriter::Finish(std::chrono::milliseconds wait) {
  return thread_->Finish(wait);
}

}  // namespace ql::journal
