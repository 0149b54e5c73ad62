#pragma once
// The recording hookup both faces give the view, made in one place so that
// what a run is recorded with (this program's version, the face's name, the
// device and the clock) is stated once. The face then adds its sinks in
// order, the journal first: `hookup.sinks.push_back(&sink);`.

#include <functional>
#include <string>

#include "run/journal_sink.h"
#include "run/qarn_view.h"

namespace ql {

enum class Face { kGui, kCli };

// The hookup without sinks; `clock` times the runs and must outlive the
// view, `devicePath` names the open line's device.
CQarnView::RecordingHookup RecordingHookupFor(Face face, WallClock& clock,
                                              std::function<std::string()> devicePath);

}  // namespace ql
