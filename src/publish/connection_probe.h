#pragma once
// "Does this broker take us?": a connection made and closed at once, for a
// settings dialog's "Try" button. It waits, so it belongs off the tick.

#include <chrono>

#include "base/status.h"
#include "publish/publish_settings.h"

namespace ql::publish {

// Connects to `target`'s broker with its login and TLS, waits up to `limit`
// for the broker's answer and disconnects. Ok when the broker accepted;
// else Denied for a refused login, Busy when it did not answer in time, an
// IoError for a connection that failed; each reason says which broker.
Status ProbeBroker(const PublishTarget& target, std::chrono::milliseconds limit);

}  // namespace ql::publish
