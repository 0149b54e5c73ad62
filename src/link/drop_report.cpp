/*
 * Adds each nonzero drop to the counter for its reason, then passes the same bytes and reason to
 * the reporter, if one is set.
 */
#include "link/drop_report.h"

namespace ql {

void DropReport::Dropped(std::size_t bytes, DropReason reason) {
  if (bytes == 0) return;
  switch (reason) {
    case DropReason::kSearch:
      m_counters.bytesSkipped += bytes;
      break;
    case DropReason::kBacklogCut:
      m_counters.bytesCut += bytes;
      break;
    case DropReason::kOverflow:
      m_counters.bytesOverflowed += bytes;
      break;
  }
  if (m_reporter != nullptr) m_reporter->Dropped(bytes, reason);
}

}  // namespace ql
