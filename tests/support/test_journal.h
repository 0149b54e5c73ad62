#pragma once
// A journal writer with one feed, for tests that record runs straight into
// a real journal: the sink calls of a view, and ways to wait for the writer
// (Flush) or end it (Finish) before the test looks at the file.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "journal/journal_writer.h"
#include "support/poll_until.h"

namespace ql::test_support {

class TestJournal {
 public:
  explicit TestJournal(std::string path, journal::JournalSettings settings = {},
                       bool take_unfinished = false, bool build_summaries = false)
      : writer_(journal::JournalWriter::Options{std::move(path), settings, take_unfinished,
                                                build_summaries}) {
    writer_.Start();
    feed_ = writer_.NewFeed();
  }
  ~TestJournal() {
    if (!finished_) Finish();
  }

  journal::JournalWriter& Writer() { return writer_; }
  journal::JournalFeed& Feed() { return *feed_; }
  // Another view's feed of the same writer.
  std::unique_ptr<journal::JournalFeed> NewFeed() { return writer_.NewFeed(); }

  void BeginRun(const RunInfo& info, WallTime start) { feed_->BeginRun(info, start); }
  void Record(const JournalSample& sample) { feed_->Record(sample); }
  void Event(const RunEvent& event) { feed_->Event(event); }

  // Waits until the writer has handled everything handed to it so far.
  // Returns false when it did not within the poll deadline.
  bool Flush() {
    return PollUntil([this] {
      const WorkCounters counters = writer_.Counters();
      return counters.done == counters.queued;
    });
  }
  // The failures told so far.
  const std::vector<std::string>& Reports() {
    for (std::string& report : writer_.TakeNews().reports) reports_.push_back(std::move(report));
    return reports_;
  }
  journal::WriterOutcome Finish(std::chrono::milliseconds wait = std::chrono::milliseconds(0)) {
    finished_ = true;
    feed_.reset();
    journal::WriterOutcome outcome = writer_.Finish(wait);
    Reports();
    return outcome;
  }

 private:
  journal::JournalWriter writer_;
  std::unique_ptr<journal::JournalFeed> feed_;
  std::vector<std::string> reports_;
  bool finished_ = false;
};

}  // namespace ql::test_support
