#pragma once
// Collects the bytes read from the meter's line and takes the 14-byte
// display frames out of them, oldest first. Each collector has its own
// buffer, so two links reading two meters never mix their bytes.
//
// When new bytes do not fit behind the ones already collected, those hold no
// complete frame (every read ends with a search that takes one), so all but
// the newest 13 of them are dropped first: bytes that never form a frame can
// neither overflow the buffer nor keep a later frame from being found.
//
// The backlog cut drops bytes from the middle of the stream, so the bytes
// kept before the cut and those read after it are not contiguous: a frame
// whose bytes would lie on both sides is a mix of two displays and is never
// taken; the search passes over it.
//
// Every byte added and every byte dropped is counted in the drop report.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "base/frame_layout.h"
#include "link/drop_report.h"

namespace ql {

class FrameCollector {
 public:
  static constexpr std::size_t kFrameSize = frame::kFrameSize;
  static constexpr std::size_t kSize = 4000;  // the collection buffer

  // `report` must outlive this object.
  explicit FrameCollector(DropReport& report) : m_report(report) {}
  FrameCollector(const FrameCollector&) = delete;
  FrameCollector& operator=(const FrameCollector&) = delete;

  // Where the next `count` bytes (at most kSize - 13) go; makes room first
  // if they do not fit. Call Added with the number actually written.
  std::span<std::uint8_t> Room(std::size_t count);
  void Added(std::size_t count);

  // Takes the oldest complete frame into `frame`. Returns false, leaving
  // `frame` alone, when there is none.
  bool TakeFrame(std::string& frame);
  // Drops every collected byte: what follows is not contiguous with it.
  void Clear() { Drop(m_count, DropReason::kSearch); }
  // Number of bytes collected and not yet taken as (or dropped with) a frame.
  std::size_t Count() const { return m_count; }

 private:
  // Drops all collected bytes but the newest 13. REQUIRES: no complete frame
  // collected.
  void MakeRoom();
  // Returns the position of the last byte of the oldest complete frame.
  std::optional<std::size_t> FindFrame() const;
  // Keeps the oldest frame's worth of a backlog of two frames or more (and
  // the partial bytes behind it) and drops the newer ones.
  void CutBacklog();
  // Drops the oldest `count` collected bytes, counted under `reason`.
  void Drop(std::size_t count, DropReason reason);
  // Removes the oldest `count` collected bytes.
  void Remove(std::size_t count);

  DropReport& m_report;
  std::array<std::uint8_t, kSize> m_buf{};
  std::size_t m_count = 0;
  // Position in m_buf where the bytes read after a backlog cut begin; 0 when
  // the collected bytes are one unbroken piece of the stream.
  std::size_t m_seam = 0;
};

}  // namespace ql
