#pragma once
// The desktop program's publisher: one for the program, as its journal
// writer is, since it sends what the journal holds. Every measuring window
// hands it its runs as a recording sink after the journal's feed; it
// forwards them to the publisher started from section [Publish], or drops
// them while publishing is off. The publisher is started, or replaced when
// the settings changed, as a new run is about to start.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "journal/journal_writer.h"
#include "publish/publish_settings.h"
#include "publish/publisher.h"
#include "publish/publisher_status.h"
#include "run/journal_sink.h"

namespace ql {

class ProgramPublisher : public JournalSink {
 public:
  // `writer` records into the journal at `journalPath` and must outlive
  // this.
  ProgramPublisher(journal::JournalWriter& writer, std::string journalPath);
  ~ProgramPublisher() override;
  ProgramPublisher(const ProgramPublisher&) = delete;
  ProgramPublisher& operator=(const ProgramPublisher&) = delete;

  // Before a new run: a publisher for `settings` at `place` unless the one
  // running is for them already. The one replaced ends at once; what it did
  // not send stays in the journal for the next. Returns why there is none
  // although Url is set, once for each reason.
  std::optional<std::string> Renew(const publish::PublishSettings& settings,
                                   const publish::PublishPlace& place);

  void BeginRun(const RunInfo& info, WallTime start) override;
  void Record(const JournalSample& sample) override;
  void Event(const RunEvent& event) override;

  // The publisher's state; off, with why when it could not start, when
  // there is none.
  publish::PublisherStatus Status() const;
  // What the publisher has to tell, each once.
  std::vector<std::string> TakeNews();
  // Ends the publisher, giving it up to `limit` to send what it holds;
  // returns the samples left in the journal unsent.
  std::int64_t Finish(std::chrono::milliseconds limit);

 private:
  journal::JournalWriter& writer_;
  const std::string journalPath_;
  // What the last Renew was asked for, and why it gave no publisher.
  std::optional<publish::PublishSettings> settings_;
  std::optional<publish::PublishPlace> place_;
  std::string failure_;
  std::unique_ptr<publish::Publisher> publisher_;
};

}  // namespace ql
