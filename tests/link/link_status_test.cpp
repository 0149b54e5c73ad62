// The link's health as shown to a user: counters after real drops, the age
// of the last frame on a steady clock, the meter silent by the one rule, and
// modem inputs present or absent.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "link/com_qv7300.h"
#include "link/link_status.h"
#include "support/fake_serial_line.h"
#include "support/frame_builder.h"

namespace ql {
namespace {

using test_support::BlankFrame;
using test_support::FakeSerialLine;
using namespace std::chrono_literals;

class LinkStatusTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(link.Open(1), 1); }

  FakeSerialLine line;
  CComQV7300 link{line};
  FrameAge age;
  FrameAge::Clock::time_point t0{};
};

TEST_F(LinkStatusTest, NothingHeardYetShowsZerosNoFrameAndTheModemInputs) {
  line.carrier = true;
  line.cts = true;
  EXPECT_EQ(LinkStatusLine(ReadLinkStatus(link, age, t0)),
            "received=0 frames=0 skipped=0 cut=0 overflowed=0 last-frame=none silent=no cd=on "
            "dsr=off cts=on");
}

TEST_F(LinkStatusTest, CountersAndFrameAgeFollowTheStream) {
  line.hasModemLines = false;  // a pseudo-terminal
  line.Send("\x01\x02\x03" + BlankFrame() + BlankFrame() + BlankFrame());
  link.EndPeriodNow();
  link.ReadFrame();  // takes one frame, skips 3 bytes, cuts the newer backlog
  const LinkStatus status = ReadLinkStatus(link, age, t0 + 1s);
  EXPECT_EQ(status.counters.bytesReceived, 45u);
  EXPECT_EQ(status.counters.framesTaken, 1u);
  EXPECT_EQ(status.counters.bytesSkipped, 3u);
  EXPECT_EQ(status.counters.bytesCut, 14u);

  // The age counts from the tick that saw the frame, not from a later look.
  link.ReadFrame();
  EXPECT_EQ(ReadLinkStatus(link, age, t0 + 1500ms).secondsSinceFrame, 0.0);
  const std::string later = LinkStatusLine(ReadLinkStatus(link, age, t0 + 3700ms));
  EXPECT_EQ(later,
            "received=45 frames=2 skipped=3 cut=14 overflowed=0 last-frame=2.2s silent=no "
            "cd=n/a dsr=n/a cts=n/a");
}

// Silent by the rule the faces tell it by: from the first look while no
// frame ever came, from the last frame after that, later for a slow sampling.
TEST_F(LinkStatusTest, MeterSilentFollowsTheOneRule) {
  link.SetPeriod(500ms);  // 5 s allowed
  EXPECT_EQ(ReadLinkStatus(link, age, t0).meterSilent, false);
  EXPECT_EQ(ReadLinkStatus(link, age, t0 + 5s).meterSilent, false);
  EXPECT_EQ(ReadLinkStatus(link, age, t0 + 5001ms).meterSilent, true);

  line.Send(BlankFrame());
  link.EndPeriodNow();
  link.ReadFrame();
  EXPECT_EQ(ReadLinkStatus(link, age, t0 + 6s).meterSilent, false);
  link.SetPeriod(10s);  // 20 s allowed
  EXPECT_EQ(ReadLinkStatus(link, age, t0 + 6s + 20s).meterSilent, false);
  EXPECT_EQ(ReadLinkStatus(link, age, t0 + 6s + 20001ms).meterSilent, true);
  EXPECT_NE(LinkStatusLine(ReadLinkStatus(link, age, t0 + 30s)).find(" silent=yes "),
            std::string::npos);
}

TEST_F(LinkStatusTest, ClosedLineHasNoModemInputsAndNoSilence) {
  link.Close();
  const LinkStatus status = ReadLinkStatus(link, age, t0 + 60s);
  EXPECT_FALSE(status.modem.has_value());
  EXPECT_FALSE(status.meterSilent.has_value());
  EXPECT_NE(LinkStatusLine(status).find(" silent=n/a "), std::string::npos);
}

}  // namespace
}  // namespace ql
