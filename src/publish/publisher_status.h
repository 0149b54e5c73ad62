#pragma once
// What a publisher tells a face about itself: a plain snapshot, copied out
// under the publisher's lock and shown as it is (the link-status window,
// `log --stats`).

#include <cstdint>
#include <string>

namespace ql::publish {

enum class LinkState {
  kOff,         // not publishing
  kConnecting,  // a connection is being made
  kConnected,   // the broker accepted us
  kWaiting,     // the last attempt failed; the next comes after a pause
  kRefused,     // the broker refused the login; tried again after a pause
};

// The state's word as PublisherStatusLine shows it: off, connecting,
// connected, waiting, refused.
const char* LinkStateName(LinkState state);

struct PublisherStatus {
  LinkState state = LinkState::kOff;
  std::string broker;        // host:port
  std::string why_not;       // why not connected; empty when connected
  std::int64_t cursor = 0;   // the newest sample the broker acknowledged; 0: none
  std::int64_t backlog = 0;  // samples recorded after the cursor
  std::int64_t sent = 0;     // messages the broker acknowledged this session
  std::string last_error;    // the newest failure, kept after it passed
};

// publish=connected broker=127.0.0.1:1883 cursor=120 backlog=0 sent=118,
// then why="..." when not connected and error="..." once one happened.
std::string PublisherStatusLine(const PublisherStatus& status);

}  // namespace ql::publish
