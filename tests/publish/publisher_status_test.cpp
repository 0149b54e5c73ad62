// The publisher's state line: what a script splits and a person reads.

#include "publish/publisher_status.h"

#include <gtest/gtest.h>

namespace ql::publish {
namespace {

// The fields after the state are broker, why_not, cursor, backlog, sent and error. The broker is
// left out when it is empty, and why and error appear only when they are non-empty. Inside their
// quotes, a quote mark or a backslash gets a backslash in front.
TEST(PublisherStatusLine, SaysTheStateAndWhyNotOnlyWhenThereIsAReason) {
  struct Case {
    PublisherStatus status;
    const char* line;
  };
  const Case cases[] = {
      {{LinkState::kConnected, "127.0.0.1:1883", "", 120, 0, 118, ""},
       "publish=connected broker=127.0.0.1:1883 cursor=120 backlog=0 sent=118"},
      {{LinkState::kOff, "", "", 0, 0, 0, ""}, "publish=off cursor=0 backlog=0 sent=0"},
      {{LinkState::kRefused, "b:8883", "the broker refused the login: not \"authorised\"", 7, 40,
        0, "x\\y"},
       "publish=refused broker=b:8883 cursor=7 backlog=40 sent=0 why=\"the broker refused the "
       "login: not \\\"authorised\\\"\" error=\"x\\\\y\""},
      {{LinkState::kWaiting, "h:1", "cannot connect", 0, 3, 0, ""},
       "publish=waiting broker=h:1 cursor=0 backlog=3 sent=0 why=\"cannot connect\""},
  };
  for (const Case& c : cases) EXPECT_EQ(PublisherStatusLine(c.status), c.line);
}

}  // namespace
}  // namespace ql::publish
