/*
 * Holds at most one publish::Publisher and stands in for it as a journal sink. Renew starts or
 * replaces it from the settings and place; BeginRun, Record and Event forward to it, or drop their
 * data while there is none; Finish ends it. The settings, place and failure of the last Renew are
 * kept so that needless restarts are skipped and a repeated failure is reported only once.
 */
#include "app/shell/program_publisher.h"

#include <utility>

namespace ql {

ProgramPublisher::ProgramPublisher(journal::JournalWriter& writer, std::string journalPath)
    : writer_(writer), journalPath_(std::move(journalPath)) {}

// A zero limit ends the publisher at once, and the unsent count is dropped.
ProgramPublisher::~ProgramPublisher() { (void)Finish(std::chrono::milliseconds(0)); }

std::optional<std::string> ProgramPublisher::Renew(const publish::PublishSettings& settings,
                                                   const publish::PublishPlace& place) {
  const bool same = settings_ == settings && place_ == place;
  // For the same request, a running publisher or an empty Url leaves nothing to do; the same
  // request whose publisher failed to start falls through and is tried again.
  if (same && (publisher_ || settings.url.empty())) return std::nullopt;
  settings_ = settings;
  place_ = place;
  (void)Finish(std::chrono::milliseconds(0));
  const StatusOr<std::optional<publish::PublishTarget>> target =
      publish::ParsePublishTarget(settings, place);
  std::string failure;
  if (!target.ok()) {
    failure = target.status().reason();
  } else if (target->has_value()) {
    StatusOr<std::unique_ptr<publish::Publisher>> started = publish::Publisher::Start(
        {std::move(**target), settings.url, journalPath_}, writer_);
    if (started.ok()) {
      publisher_ = std::move(*started);
    } else {
      failure = started.status().reason();
    }
  }
  // The same failure again, as at the last run, is not news.
  const bool told = same && failure == failure_;
  failure_ = std::move(failure);
  if (failure_.empty() || told) return std::nullopt;
  return failure_;
}

void ProgramPublisher::BeginRun(const RunInfo& info, WallTime start) {
  if (publisher_) publisher_->BeginRun(info, start);
}

void ProgramPublisher::Record(const JournalSample& sample) {
  if (publisher_) publisher_->Record(sample);
}

void ProgramPublisher::Event(const RunEvent& event) {
  if (publisher_) publisher_->Event(event);
}

publish::PublisherStatus ProgramPublisher::Status() const {
  if (publisher_) return publisher_->Status();
  publish::PublisherStatus off;
  // With no publisher the status reads as off, and its reason is the last failure, which is empty
  // when publishing is simply off.
  off.why_not = failure_;
  return off;
}

std::vector<std::string> ProgramPublisher::TakeNews() {
  return publisher_ ? publisher_->TakeNews() : std::vector<std::string>();
}

std::int64_t ProgramPublisher::Finish(std::chrono::milliseconds limit) {
  if (!publisher_) return 0;
  const std::int64_t unsent = publisher_->Finish(limit);
  publisher_.reset();
  return unsent;
}

}  // namespace ql
