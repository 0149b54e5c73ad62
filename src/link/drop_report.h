#pragma once
// What the meter link received and what became of it: every byte read is
// counted, and every byte dropped is counted by why it was dropped and told
// to the drop reporter, if one is set.

#include <cstddef>
#include <cstdint>

namespace ql {

// Why collected bytes were dropped without becoming a frame.
enum class DropReason {
  kSearch,      // passed over while searching for a frame
  kBacklogCut,  // newer frames dropped because the reader fell behind
  kOverflow,    // no room: bytes that held no frame made room for new ones
};

// Told of every drop as it happens, in the manner of a log reader's
// corruption reporter.
class DropReporter {
 public:
  virtual ~DropReporter() = default;
  virtual void Dropped(std::size_t bytes, DropReason reason) = 0;
};

// What the link received and what became of it, since it was made. Every
// byte received was taken in a frame, dropped for one reason, or is still
// collected: bytesReceived == 14 * framesTaken + the three drops + Collected().
struct LinkCounters {
  std::uint64_t bytesReceived = 0;
  std::uint64_t framesTaken = 0;
  std::uint64_t bytesSkipped = 0;     // DropReason::kSearch
  std::uint64_t bytesCut = 0;         // DropReason::kBacklogCut
  std::uint64_t bytesOverflowed = 0;  // DropReason::kOverflow
};

class DropReport {
 public:
  // `reporter` (may be null) must outlive this object or be replaced first.
  void SetReporter(DropReporter* reporter) { m_reporter = reporter; }
  const LinkCounters& Counters() const { return m_counters; }

  void Received(std::size_t bytes) { m_counters.bytesReceived += bytes; }
  void FrameTaken() { m_counters.framesTaken += 1; }
  // Counts `bytes` (none is no drop) under `reason` and tells the reporter.
  void Dropped(std::size_t bytes, DropReason reason);

 private:
  DropReporter* m_reporter = nullptr;
  LinkCounters m_counters;
};

}  // namespace ql
