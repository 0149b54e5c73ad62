#include "publish/publisher.h"

#include "journal/journal_reader.h"
#include "journal/outbox.h"
#include "publish/publisher_engine.h"

namespace ql::publish {

StatusOr<std::unique_ptr<Publisher>> Publisher::Start(Options options,
                                                      journal::JournalWriter& writer) {
  if (options.journal_path.empty()) {
    return Status::Invalid("publishing needs the run journal: its samples are what is sent");
  }
  // Where this broker stands. A journal not made yet holds nothing older
  // than this program's runs: all of it goes out.
  std::int64_t cursor = 0;
  bool cursor_new = true;
  std::int64_t newest = 0;
  std::string journal_id;  // empty: no journal could be read
  journal::JournalReader reader;
  if (journal::FileIdOf(options.journal_path) != journal::FileId{} &&
      reader.Open(options.journal_path).ok()) {
    journal::Outbox outbox(reader.Database());
    const StatusOr<std::int64_t> newest_now = outbox.NewestSampleId();
    const StatusOr<std::optional<std::int64_t>> stored = outbox.Cursor(options.broker);
    const StatusOr<std::string> id = reader.JournalId();
    // A journal that cannot be read (damaged: its writer moves it aside and
    // starts a new one) is as one not made yet.
    if (newest_now.ok() && stored.ok() && id.ok()) {
      journal_id = *id;
      newest = *newest_now;
      cursor_new = !stored->has_value();
      // A broker new to this journal gets what is recorded from now on,
      // not the journal's whole past.
      cursor = cursor_new ? newest : **stored;
    }
  }
  auto engine = std::make_unique<PublisherEngine>(std::move(options), writer, cursor, cursor_new,
                                                  newest, std::move(journal_id));
  engine->Start();
  return std::unique_ptr<Publisher>(new Publisher(std::move(engine)));
}

Publisher::Publisher(std::unique_ptr<PublisherEngine> engine) : engine_(std::move(engine)) {}

Publisher::~Publisher() {
  if (!finished_) (void)Finish(std::chrono::milliseconds(0));
}

void Publisher::BeginRun(const RunInfo& info, WallTime start) {
  engine_->Push(RunBegun{info, start.utc_us});
}

void Publisher::Record(const JournalSample&) { engine_->Push(std::nullopt); }

void Publisher::Event(const RunEvent&) { engine_->Push(std::nullopt); }

PublisherStatus Publisher::Status() const { return engine_->Snapshot(); }

std::vector<std::string> Publisher::TakeNews() { return engine_->TakeNews(); }

std::int64_t Publisher::Finish(std::chrono::milliseconds limit) {
  if (finished_) return Status().backlog;
  finished_ = true;
  return engine_->Finish(limit);
}

}  // namespace ql::publish
