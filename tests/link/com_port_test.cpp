// The port half of the meter link: which device is opened, the order in
// which the line is set up and released, and what a failure leaves behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "link/com_qv7300.h"
#include "link/device_map.h"
#include "link/posix_serial_line.h"
#include "support/fake_serial_line.h"

namespace ql {
namespace {

using test_support::FakeSerialLine;
using Calls = std::vector<std::string>;

// One call of the link's message function, copied into strings because a string_view need not stay
// valid after the callback returns.
struct Message {
  std::string text;
  std::string detail;
};

// Each test gets a fresh fake line, a link built over it and an empty record of messages; `line`
// is declared before `link`, so it is built before and destroyed after the link made over it.
class ComPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    link.SetMessageFn([this](std::string_view text, std::string_view detail) {
      messages.push_back({std::string(text), std::string(detail)});
    });
  }

  FakeSerialLine line;
  CComQV7300 link{line};
  std::vector<Message> messages;
};

// A successful Open returns 1 and drives the line in a fixed order: open the device, purge it, set
// 2400 baud with 8 data bits, then raise DTR strictly before RTS.
TEST_F(ComPortTest, OpenPurgesSetsFormatThenRaisesDtrBeforeRts) {
  EXPECT_EQ(link.Open(1), 1);
  EXPECT_EQ(line.calls, (Calls{"open COM1", "purge", "format 2400 8 0 0", "dtr 1", "rts 1"}));
  EXPECT_TRUE(link.Connected());
  EXPECT_TRUE(link.LastOpenStatus().ok());
  EXPECT_TRUE(messages.empty());
}

struct DeviceCase {
  int port;
  const char* device;
};

class DeviceNameTest : public ComPortTest, public ::testing::WithParamInterface<DeviceCase> {};

TEST_P(DeviceNameTest, PortNumberChoosesDevice) {
  EXPECT_EQ(link.Open(GetParam().port), 1);
  EXPECT_EQ(link.DeviceName(), GetParam().device);
  EXPECT_EQ(line.openedName, GetParam().device);
}

// Ports 1 to 4 and 0 name COMn directly, a negative port falls back to COM0, and every port from 5
// up, even 256, opens the TELNET device.
INSTANTIATE_TEST_SUITE_P(
    ComPort, DeviceNameTest,
    ::testing::Values(DeviceCase{1, "COM1"}, DeviceCase{4, "COM4"}, DeviceCase{0, "COM0"},
                      DeviceCase{5, "\\\\.\\TELNET"}, DeviceCase{255, "\\\\.\\TELNET"},
                      DeviceCase{256, "\\\\.\\TELNET"}, DeviceCase{-3, "COM0"}),
    [](const auto& tested) {
      // Test names may hold only letters, digits and underscores, so -3 is named "minus3".
      const int port = tested.param.port;
      return (port < 0 ? "minus" : "") + std::to_string(port < 0 ? -port : port);
    });

struct FailureCase {
  const char* name;
  Status status;
  bool dialoutHint;
};

class OpenFailureTest : public ComPortTest, public ::testing::WithParamInterface<FailureCase> {};

// A failed open makes no call after "open COM2", sends exactly one message whose detail holds the
// status reason, and adds the dialout hint only where the case asks for it.
TEST_P(OpenFailureTest, ShowsMessageAndLeavesLineAlone) {
  line.openStatus = GetParam().status;
  EXPECT_EQ(link.Open(2), 0);
  EXPECT_EQ(line.calls, (Calls{"open COM2"}));
  EXPECT_FALSE(link.Connected());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "Failed to Open ComPort");
  EXPECT_NE(messages[0].detail.find(GetParam().status.reason()), std::string::npos);
  EXPECT_EQ(messages[0].detail.find("dialout") != std::string::npos, GetParam().dialoutHint);
  EXPECT_EQ(link.LastOpenStatus().code(), GetParam().status.code());
  link.Close();
  // Close after a failed open finds nothing to release, so the call list is unchanged.
  EXPECT_EQ(line.calls, (Calls{"open COM2"}));  // nothing to release
}

// Only the permission failure expects the dialout hint; a missing or busy device does not.
INSTANTIATE_TEST_SUITE_P(
    ComPort, OpenFailureTest,
    ::testing::Values(
        FailureCase{"absent", Status::NotFound("/dev/ttyUSB0: No such file or directory"), false},
        FailureCase{"busy", Status::Busy("/dev/ttyUSB0: already in use by another program"), false},
        FailureCase{"denied", Status::Denied("/dev/ttyUSB0: Permission denied"), true}),
    [](const auto& tested) { return std::string(tested.param.name); });

// A refused format is found only after the whole setup ran, so the line is closed again; the
// caller learns of it from the return value and status, not from a message.
TEST_F(ComPortTest, RefusedFormatClosesLineWithoutMessage) {
  line.formatAccepted = false;
  EXPECT_EQ(link.Open(1), 0);
  EXPECT_EQ(line.calls,
            (Calls{"open COM1", "purge", "format 2400 8 0 0", "dtr 1", "rts 1", "close"}));
  EXPECT_FALSE(link.Connected());
  EXPECT_FALSE(line.IsOpen());
  EXPECT_FALSE(link.LastOpenStatus().ok());
  EXPECT_TRUE(messages.empty());
}

// Release lowers DTR, purges and closes, but never lowers RTS; a second Close adds no calls.
TEST_F(ComPortTest, CloseLowersDtrAndLeavesRtsRaised) {
  ASSERT_EQ(link.Open(1), 1);
  line.ClearCalls();
  link.Close();
  EXPECT_EQ(line.calls, (Calls{"dtr 0", "purge", "close"}));
  EXPECT_EQ(line.dtr, false);
  EXPECT_EQ(line.rts, true);
  EXPECT_FALSE(link.Connected());
  link.Close();
  EXPECT_EQ(line.calls.size(), 3u);  // a closed link leaves the line alone
}

// Destroying an open link releases the line the same way Close does.
TEST_F(ComPortTest, DestructionClosesTheLine) {
  FakeSerialLine other;
  {
    CComQV7300 scoped{other};
    ASSERT_EQ(scoped.Open(3), 1);
  }
  EXPECT_FALSE(other.IsOpen());
  EXPECT_EQ(other.dtr, false);
  EXPECT_EQ(other.rts, true);
}

TEST_F(ComPortTest, LineWithoutModemLinesStillOpens) {
  line.hasModemLines = false;
  EXPECT_EQ(link.Open(1), 1);
  EXPECT_TRUE(link.Connected());
  link.Close();
  EXPECT_FALSE(line.IsOpen());
}

// A closed link reports no carrier even while the fake line has one.
TEST_F(ComPortTest, CarrierDetectAsksOnlyAnOpenLine) {
  line.carrier = true;
  EXPECT_FALSE(link.CarrierDetect());
  ASSERT_EQ(link.Open(1), 1);
  EXPECT_TRUE(link.CarrierDetect());
  line.carrier = false;
  EXPECT_FALSE(link.CarrierDetect());
}

TEST_F(ComPortTest, LostLineReadsNothingUntilReopened) {
  ASSERT_EQ(link.Open(1), 1);
  // One hour of time left keeps the whole test in a single period.
  link.SetTimeLeft(std::chrono::hours(1));
  line.lost = true;
  EXPECT_EQ(link.ReadFrame(), RX_WAIT);
  EXPECT_TRUE(link.LineLost());
  // Once the link has seen the line lost, later reads do not ask the line how many bytes are
  // queued.
  EXPECT_EQ(line.queuedCalls, 1);  // not asked again once lost
  EXPECT_EQ(link.ReadFrame(), RX_WAIT);
  EXPECT_EQ(line.queuedCalls, 1);

  link.Close();
  line.lost = false;
  ASSERT_EQ(link.Open(1), 1);
  EXPECT_FALSE(link.LineLost());
  // Fourteen bytes with high nibbles 0x1 to 0xE in order make one whole frame, the same bytes
  // TaggedFrame(1) builds.
  line.Send(std::string("\x11\x21\x31\x41\x51\x61\x71\x81\x91\xA1\xB1\xC1\xD1\xE1"));
  EXPECT_EQ(link.ReadFrame(), RX_READY);
  EXPECT_EQ(link.LastFrame().size(), 14u);
}

// A frame whose low nibbles all carry `tag`, so frames can be told apart.
std::string TaggedFrame(char tag) {
  // Tag 2 gives 0x12, 0x22, and so on up to 0xE2: fourteen bytes, one per high nibble.
  std::string frame;
  for (int high = 0x1; high <= 0xE; ++high) frame.push_back(static_cast<char>((high << 4) | tag));
  return frame;
}

class LineBackTest : public ComPortTest {
 protected:
  void SetUp() override {
    ComPortTest::SetUp();
    ASSERT_EQ(link.Open(1), 1);
    link.SetTimeLeft(std::chrono::hours(1));  // one long period: RX_READY means a frame was taken
  }
  // Loses the line at the next read.
  void Unplug() {
    // A single read is enough for the link to notice the loss; the calls are cleared so a test
    // sees only what follows.
    line.lost = true;
    link.ReadFrame();
    ASSERT_TRUE(link.LineLost());
    line.ClearCalls();
  }
  // Calls TryReopen until it says the line is back, at most `calls` times.
  // Returns the number of calls made.
  int TryUntilBack(int calls) {
    for (int i = 1; i <= calls; ++i) {
      if (link.TryReopen()) return i;
    }
    // Returning one more than the limit makes a check such as ASSERT_LE(..., 100) fail when the
    // line never came back.
    return calls + 1;
  }
};

TEST_F(LineBackTest, DeadLineIsClosedAtOnceThenTriedQuietlyOnceEveryTwentyTicks) {
  Unplug();
  line.openStatus = Status::NotFound("/dev/serial/by-id/meter: No such file or directory");
  // The first try after a loss only releases the dead line and does not reopen it.
  EXPECT_FALSE(link.TryReopen());
  EXPECT_EQ(line.calls, (Calls{"dtr 0", "purge", "close"}));
  line.ClearCalls();
  for (int tick = 2; tick <= 100; ++tick) EXPECT_FALSE(link.TryReopen()) << tick;
  // Ticks 20, 40, 60, 80 and 100 tried; nobody is told of a failed try.
  EXPECT_EQ(line.calls, Calls(5, "reopen COM1"));
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(link.LineLost());
  EXPECT_FALSE(link.Connected());

  line.openStatus = Status::Ok();
  line.ClearCalls();
  // The count runs on from call 100, so the next attempt falls 20 calls later, on call 120, and
  // succeeds.
  EXPECT_EQ(TryUntilBack(100), 20);
  // A successful reopen repeats the full setup sequence of Open.
  EXPECT_EQ(line.calls, (Calls{"reopen COM1", "purge", "format 2400 8 0 0", "dtr 1", "rts 1"}));
  EXPECT_FALSE(link.LineLost());
  EXPECT_TRUE(link.Connected());
  EXPECT_FALSE(link.TryReopen());  // a line that is not lost is left alone
  EXPECT_EQ(line.calls.size(), 5u);
}

TEST_F(LineBackTest, LineBackJoinsNoBytesAcrossTheGapAndRepeatsNoOldFrame) {
  const std::string before = TaggedFrame(1);
  line.Send(before);
  ASSERT_EQ(link.ReadFrame(), RX_READY);
  ASSERT_EQ(link.LastFrame(), before);
  // Half a frame arrives, then the adapter is pulled.
  const std::string cut = TaggedFrame(2);
  line.Send(cut.substr(0, 7));
  ASSERT_EQ(link.ReadFrame(), RX_WAIT);
  Unplug();

  ASSERT_LE(TryUntilBack(100), 100);
  EXPECT_TRUE(link.LastFrame().empty());
  EXPECT_FALSE(link.SampleDue());
  EXPECT_EQ(link.Collected(), 0u);
  // The other half comes first on the new line: alone it is no frame.
  const std::string after = TaggedFrame(3);
  line.Send(cut.substr(7) + after);
  ASSERT_EQ(link.ReadFrame(), RX_READY);
  EXPECT_EQ(link.LastFrame(), after);
  const LinkCounters& c = link.Counters();
  EXPECT_EQ(c.framesTaken, 2u);
  // Seven bytes of the cut frame were dropped at the loss and seven more skipped at the start of
  // the new line, 14 in all.
  EXPECT_EQ(c.bytesSkipped, 14u);  // both halves of the cut frame
  // Every received byte is accounted for exactly once: taken in a frame, skipped, cut, overflowed,
  // or still being collected.
  EXPECT_EQ(c.bytesReceived, 14 * c.framesTaken + c.bytesSkipped + c.bytesCut +
                                 c.bytesOverflowed + link.Collected());
}

// The 15 failed tries before Close and Open do not count afterwards: after the second loss, 19
// tries make no reopen attempt and the 20th does.
TEST_F(LineBackTest, NewOpenStartsTheReopenWaitAfresh) {
  Unplug();
  line.openStatus = Status::NotFound("gone");
  for (int i = 0; i < 15; ++i) link.TryReopen();
  link.Close();
  line.openStatus = Status::Ok();
  line.lost = false;
  ASSERT_EQ(link.Open(1), 1);
  Unplug();
  line.openStatus = Status::NotFound("gone");
  line.ClearCalls();
  for (int i = 0; i < 19; ++i) link.TryReopen();
  EXPECT_EQ(std::count(line.calls.begin(), line.calls.end(), "reopen COM1"), 0);
  link.TryReopen();
  EXPECT_EQ(std::count(line.calls.begin(), line.calls.end(), "reopen COM1"), 1);
}

TEST(ComPortDeviceTest, PortZeroHasNoDevice) {
  // Runs the real POSIX line over the default device paths, where port 0 names no device and the
  // open fails as not found, with COM0 named in the message.
  PosixSerialLine line{[](const std::string& name) { return DefaultDevicePath(name); }};
  CComQV7300 link{line};
  std::vector<std::string> details;
  link.SetMessageFn([&](std::string_view text, std::string_view detail) {
    EXPECT_EQ(text, "Failed to Open ComPort");
    details.emplace_back(detail);
  });
  EXPECT_EQ(link.Open(0), 0);
  EXPECT_FALSE(link.Connected());
  EXPECT_EQ(link.LastOpenStatus().code(), Status::Code::kNotFound);
  ASSERT_EQ(details.size(), 1u);
  EXPECT_NE(details[0].find("COM0"), std::string::npos);
}

}  // namespace
}  // namespace ql
