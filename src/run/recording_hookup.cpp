/*
 * Fills in the recording hookup a face hands the view: its clock, the program's version, the
 * face's name and device, no sinks yet.
 */
#include "run/recording_hookup.h"

#include <utility>

namespace ql {

CQarnView::RecordingHookup RecordingHookupFor(Face face, WallClock& clock,
                                              std::function<std::string()> devicePath) {
  CQarnView::RecordingHookup hookup;
  hookup.clock = &clock;
  hookup.programVersion = QUINTALINE_VERSION;
  // Face has only kGui and kCli, so anything but kGui is "cli".
  hookup.face = face == Face::kGui ? "gui" : "cli";
  hookup.devicePath = std::move(devicePath);
  return hookup;
}

}  // namespace ql
