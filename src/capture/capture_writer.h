#pragma once
// Keeps every byte a meter link receives, with the time it was read, in a
// capture file (capture_format.h), without ever making the tick wait on the
// disk: the tick only appends to memory and hands what gathered to the
// capture's worker (work_queue.h), which writes each hand-over as it comes:
// at least once a second while bytes come.
//
// The tick's side never waits on the worker either: it hands its bytes over
// only when the worker has taken the previous hand-over, and keeps them for
// the next read when it has not. A write that fails ends the capture (later
// bytes are dropped, the run goes on); the failure is there to be taken
// once, by the face that tells the user.
//
// Threads: Received, TakeFailure and RequestFinish belong to the thread that
// owns the link; Finish and the destructor wait for the worker.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "base/unique_fd.h"
#include "base/work_queue.h"
#include "link/com_qv7300.h"

namespace ql {

class CaptureWriter final : public ByteTap {
 public:
  using Clock = std::chrono::steady_clock;
  // The most bytes kept in memory for the disk; past it the disk is taken
  // for failed (it has not kept up for hours).
  static constexpr std::size_t kMaxBuffered = 16u << 20;

  // Creates (or empties) the file at `path` and writes its header; the
  // capture's time starts now, at wall-clock `startUtcMicros`.
  static Status Create(const std::string& path, std::int64_t startUtcMicros,
                       std::unique_ptr<CaptureWriter>& out);
  // Finishes the capture first.
  ~CaptureWriter() override;
  CaptureWriter(const CaptureWriter&) = delete;
  CaptureWriter& operator=(const CaptureWriter&) = delete;

  // Takes one read's bytes with the time now. Never waits.
  void Received(const std::uint8_t* bytes, std::size_t count) override;

  // The first write failure, the first time it is asked for after it
  // happened; nullopt otherwise. Never waits.
  std::optional<Status> TakeFailure();
  // Asks the worker to write what is left and close the file, and returns
  // at once; later reads are not kept. Done() tells when it is.
  void RequestFinish();
  // True iff the file is closed (finished, or a write failed).
  bool Done() const { return m_done.load(std::memory_order_acquire); }
  // Requests the finish and waits for it. Returns the capture's outcome:
  // ok, or the first failure.
  Status Finish();

  const std::string& Path() const { return m_path; }

 private:
  struct Token {};  // only Create makes writers

 public:
  CaptureWriter(Token, std::string path, UniqueFd fd);

 private:
  void Append(std::uint64_t atMicros, const std::uint8_t* bytes, std::size_t count);
  // Hands the tick's bytes to the worker unless it still holds the last.
  void HandOver();
  // The worker's job: writes each hand-over; on the last call, what
  // RequestFinish set aside too, then closes the file.
  void Job(std::vector<std::string>& batch, bool last);
  // Writes `bytes` unless the file is closed; a failure closes it.
  void Write(const std::string& bytes);
  // Writes all of `bytes`. Returns false on a failure, which it records.
  bool WriteAll(const std::string& bytes);
  void Fail(Status status);

  const std::string m_path;
  UniqueFd m_fd;  // the worker's once it runs
  const Clock::time_point m_start = Clock::now();

  // The tick's side.
  std::string m_pending;           // records not handed over yet
  std::uint64_t m_lastMicros = 0;  // the time of the last read taken
  bool m_finishing = false;        // RequestFinish was called
  bool m_failureTaken = false;

  // Shared with the worker.
  enum : int { kOk, kFailing, kFailed };
  std::atomic<int> m_state{kOk};  // kFailed once m_failure holds the first failure
  Status m_failure;
  // Bytes in m_pending or handed over and not written yet.
  std::atomic<std::size_t> m_buffered{0};
  std::mutex m_leftMutex;  // guards m_left; held only to move it
  std::string m_left;      // what the tick held at RequestFinish
  std::atomic<bool> m_done{false};
  WorkQueue<std::string> m_queue;  // last: its worker uses all the above
};

}  // namespace ql
