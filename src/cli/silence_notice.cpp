/*
 * Turns the meter-silent and heard-again run events into stderr lines naming the device; every
 * other event kind prints nothing.
 */
#include "cli/silence_notice.h"

#include "cli/output.h"

namespace ql::cli {

void SilenceNotice::Event(const RunEvent& event) {
  if (event.kind == RunEventKind::kMeterSilent) {
    PrintError("no frames heard on " + m_device + ": is the meter on and its PC output enabled?");
  } else if (event.kind == RunEventKind::kMeterHeardAgain) {
    PrintError("frames heard again on " + m_device);
  }
}

}  // namespace ql::cli
