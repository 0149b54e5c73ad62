#include "link/frame_collector.h"

#include <algorithm>
#include <cstring>

namespace ql {

namespace {

std::uint8_t HighNibble(std::uint8_t byte) {
  return static_cast<std::uint8_t>(byte & frame::kHighNibble);
}

}  // namespace

std::span<std::uint8_t> FrameCollector::Room(std::size_t count) {
  if (count > kSize - m_count) MakeRoom();
  return {m_buf.data() + m_count, count};
}

void FrameCollector::Added(std::size_t count) {
  m_count += count;
  m_report.Received(count);
}

void FrameCollector::MakeRoom() {
  // Every read ends with a search, and a frame found is taken at once, so
  // when the collected bytes do not leave room they hold no complete frame:
  // only the newest 13 can still become the start of one.
  const std::size_t keep = std::min(m_count, kFrameSize - 1);
  Drop(m_count - keep, DropReason::kOverflow);
}

std::optional<std::size_t> FrameCollector::FindFrame() const {
  for (std::size_t i = kFrameSize - 1; i < m_count; ++i) {
    const bool acrossSeam = m_seam != 0 && i + 1 - kFrameSize < m_seam && i >= m_seam;
    if (HighNibble(m_buf[i]) == frame::kMarkerHighE &&
        HighNibble(m_buf[i - 1]) == frame::kMarkerHighD &&
        HighNibble(m_buf[i - 2]) == frame::kMarkerHighC && !acrossSeam) {
      return i;
    }
  }
  return std::nullopt;
}

bool FrameCollector::TakeFrame(std::string& frame) {
  const std::optional<std::size_t> end = FindFrame();
  if (!end) return false;
  const std::size_t begin = *end + 1 - kFrameSize;
  frame.assign(reinterpret_cast<const char*>(m_buf.data() + begin), kFrameSize);
  Drop(begin, DropReason::kSearch);
  Remove(kFrameSize);
  m_report.FrameTaken();
  // Fewer than 14 bytes can be left before a seam once a frame was taken
  // from in front of it: they could only ever join a frame across the seam.
  Drop(m_seam, DropReason::kSearch);
  CutBacklog();
  return true;
}

void FrameCollector::CutBacklog() {
  // A backlog of two frames or more means the reader fell behind.
  if (m_count / kFrameSize < 2) return;
  const std::size_t kept = kFrameSize + m_count % kFrameSize;
  m_report.Dropped(m_count - kept, DropReason::kBacklogCut);
  m_count = kept;
  m_seam = m_count;
}

void FrameCollector::Drop(std::size_t count, DropReason reason) {
  m_report.Dropped(count, reason);
  Remove(count);
}

void FrameCollector::Remove(std::size_t count) {
  std::memmove(m_buf.data(), m_buf.data() + count, m_count - count);
  m_count -= count;
  m_seam = m_seam > count ? m_seam - count : 0;
}

}  // namespace ql
