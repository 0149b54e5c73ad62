#include "capture/capture_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "base/error_text.h"
#include "capture/capture_format.h"

namespace ql {

namespace {

// Every hand-over wakes the worker, and it has nothing timed to do.
constexpr std::chrono::hours kIdle(1);

}  // namespace

Status CaptureWriter::Create(const std::string& path, std::int64_t startUtcMicros,
                             std::unique_ptr<CaptureWriter>& out) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd.Valid()) {
    return errno == EACCES || errno == EPERM ? Status::Denied(ErrorText(path, errno))
                                             : Status::IoError(ErrorText(path, errno));
  }
  auto writer = std::make_unique<CaptureWriter>(Token{}, path, std::move(fd));
  if (!writer->WriteAll(capture::Header(startUtcMicros))) return writer->Finish();
  writer->m_queue.Start();
  out = std::move(writer);
  return Status::Ok();
}

// Capacity 1: a hand-over the worker has not taken yet is all the queue
// holds; the tick keeps gathering until it is taken.
CaptureWriter::CaptureWriter(Token, std::string path, UniqueFd fd)
    : m_path(std::move(path)),
      m_fd(std::move(fd)),
      m_queue(1, kIdle, [this](std::vector<std::string>& batch, bool last) { Job(batch, last); }) {}

// A failure was told through TakeFailure while the capture ran; at the end
// there is nobody left to tell.
CaptureWriter::~CaptureWriter() { static_cast<void>(Finish()); }

void CaptureWriter::Received(const std::uint8_t* bytes, std::size_t count) {
  if (m_finishing || m_state.load(std::memory_order_acquire) != kOk || count == 0) return;
  const auto since = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - m_start);
  const std::uint64_t at = std::max(m_lastMicros, static_cast<std::uint64_t>(since.count()));
  const std::size_t before = m_pending.size();
  for (std::size_t done = 0; done < count;) {
    const std::size_t piece = std::min(count - done, capture::kMaxReadBytes);
    Append(at, bytes + done, piece);
    done += piece;
  }
  // Counted before the hand-over: the worker may write them before Push
  // returns, and takes them off then.
  const std::size_t added = m_pending.size() - before;
  if (m_buffered.fetch_add(added, std::memory_order_acq_rel) + added > kMaxBuffered) {
    Fail(Status::IoError(m_path + ": the disk did not keep up with the line"));
    m_buffered.fetch_sub(m_pending.size(), std::memory_order_acq_rel);
    m_pending.clear();
    return;
  }
  HandOver();
}

void CaptureWriter::Append(std::uint64_t atMicros, const std::uint8_t* bytes, std::size_t count) {
  capture::AppendVarint(m_pending, atMicros - m_lastMicros);
  capture::AppendVarint(m_pending, count);
  m_pending.append(reinterpret_cast<const char*>(bytes), count);
  m_lastMicros = atMicros;
}

void CaptureWriter::HandOver() {
  // Refused while the worker still holds the last hand-over: these go with
  // the next read.
  if (!m_pending.empty() && m_queue.Push(std::move(m_pending))) m_pending.clear();
}

std::optional<Status> CaptureWriter::TakeFailure() {
  if (m_failureTaken || m_state.load(std::memory_order_acquire) != kFailed) return std::nullopt;
  m_failureTaken = true;
  return m_failure;
}

void CaptureWriter::RequestFinish() {
  if (m_finishing) return;
  m_finishing = true;
  {
    std::lock_guard<std::mutex> lock(m_leftMutex);
    m_left = std::move(m_pending);
  }
  m_pending.clear();
  m_queue.RequestStop();
}

Status CaptureWriter::Finish() {
  RequestFinish();
  m_queue.Stop();
  return m_state.load(std::memory_order_acquire) == kFailed ? m_failure : Status::Ok();
}

void CaptureWriter::Job(std::vector<std::string>& batch, bool last) {
  for (const std::string& bytes : batch) Write(bytes);
  if (!last) return;
  std::string left;
  {
    std::lock_guard<std::mutex> lock(m_leftMutex);
    left.swap(m_left);
  }
  Write(left);
  if (!m_fd.Valid()) return;
  if (m_fd.Close() != 0) Fail(Status::IoError(ErrorText(m_path, errno)));
  m_done.store(true, std::memory_order_release);
}

void CaptureWriter::Write(const std::string& bytes) {
  if (m_fd.Valid() && !bytes.empty() && !WriteAll(bytes)) {
    // The failure is recorded; close's result would add nothing to it.
    m_fd.Reset();
    m_done.store(true, std::memory_order_release);
  }
  m_buffered.fetch_sub(bytes.size(), std::memory_order_acq_rel);
}

bool CaptureWriter::WriteAll(const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(m_fd.Get(), bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      Fail(Status::IoError(n < 0 ? ErrorText(m_path, errno)
                                 : m_path + ": nothing could be written"));
      return false;
    }
  }
  return true;
}

void CaptureWriter::Fail(Status status) {
  int expected = kOk;
  if (!m_state.compare_exchange_strong(expected, kFailing, std::memory_order_acq_rel)) return;
  m_failure = std::move(status);
  m_state.store(kFailed, std::memory_order_release);
}

}  // namespace ql
