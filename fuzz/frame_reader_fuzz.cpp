// The frame reader fed arbitrary bytes in arbitrary chunks over many ticks,
// with any sampling period (zero and negative included), any time left in
// the first period, a capped driver queue, bursts far larger than every buffer,
// silent ticks, the line lost, the device back, and the port closed and
// opened again.
//
// Input: four bytes of setup, then one step per header byte:
//   0x00        a tick with nothing new on the line
//   0xFF        close the port and open it again, as a new run does
//   0xFE        the line is lost (hang-up); later steps still tick
//   0xFD        the device is back: a second of reopen tries
//   otherwise   the next (h & 0x3F) bytes arrive, repeated 64 times when
//               bit 6 is set, as a burst; then one tick
//
// After every tick the properties the sampling cycle relies on are checked.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "link/com_qv7300.h"
#include "support/fake_pace_clock.h"
#include "support/fake_serial_line.h"

namespace {

using ql::CComQV7300;
namespace frame = ql::frame;

constexpr std::size_t kSetupBytes = 4;
constexpr int kMaxTriesPerCall = 3;
// The most bytes a frame taken can leave behind: a frame's worth and a part.
constexpr std::size_t kMostLeftAfterFrame = 2 * CComQV7300::kFrameSize - 1;

bool HasEndMarks(const std::string& frame) {
  auto high = [&](std::size_t i) {
    return static_cast<std::uint8_t>(static_cast<std::uint8_t>(frame[i]) & frame::kHighNibble);
  };
  return frame.size() == CComQV7300::kFrameSize && high(11) == frame::kMarkerHighC &&
         high(12) == frame::kMarkerHighD && high(13) == frame::kMarkerHighE;
}

// One tick of the sampling cycle as the view runs it, and the checks.
void Tick(ql::test_support::FakeSerialLine& line, ql::test_support::FakePaceClock& clock,
          CComQV7300& link) {
  clock.Tick();
  const auto left = link.TimeLeft();
  const auto period = ql::FramePacer::Duration(link.Period());
  const bool dueBefore = link.SampleDue();
  const int queuedBefore = line.queuedCalls;
  const std::size_t readBefore = line.bytesRead;
  const bool lostBefore = link.LineLost();

  const int result = link.ReadFrame();

  FUZZ_CHECK(result == ql::RX_READY || result == ql::RX_WAIT);
  FUZZ_CHECK(link.Collected() <= CComQV7300::kCollectSize);
  FUZZ_CHECK(line.queuedCalls - queuedBefore <= kMaxTriesPerCall);
  FUZZ_CHECK(line.bytesRead - readBefore <= kMaxTriesPerCall * CComQV7300::kReadSize);
  FUZZ_CHECK(link.MissedPeriods() >= 0 && link.MissedPeriods() <= CComQV7300::kMissedCap);
  FUZZ_CHECK(link.LastFrame().empty() || HasEndMarks(link.LastFrame()));
  if (lostBefore) FUZZ_CHECK(line.bytesRead == readBefore);
  if (line.lost) FUZZ_CHECK(link.LineLost());
  const ql::LinkCounters& c = link.Counters();
  FUZZ_CHECK(c.bytesReceived == CComQV7300::kFrameSize * c.framesTaken + c.bytesSkipped +
                                    c.bytesCut + c.bytesOverflowed + link.Collected());

  if (left <= left.zero()) {
    // A period ends on every call that finds it run out, frame or not; the
    // next ends a period after it, or after now when that is past too.
    FUZZ_CHECK(result == ql::RX_READY);
    FUZZ_CHECK(link.TimeLeft() == left + period || link.TimeLeft() == period);
    FUZZ_CHECK(link.TimeLeft() <= period);
  } else {
    // Inside a period nothing becomes due and its end stays where it was.
    FUZZ_CHECK(link.TimeLeft() == left);
    FUZZ_CHECK(link.SampleDue() == dueBefore);
    // The reader only returns READY mid-period after taking a frame.
    if (result == ql::RX_READY) FUZZ_CHECK(link.Collected() <= kMostLeftAfterFrame);
  }
  // The view clears the flag once it has recorded the sample.
  if (result == ql::RX_READY) link.TakeSample();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kSetupBytes) return 0;
  ql::test_support::FakeSerialLine line;
  line.carrier = (data[3] & 1) != 0;
  line.queueCap = data[2] == 0 ? 0 : static_cast<std::size_t>(data[2]) * 8;
  ql::test_support::FakePaceClock clock;
  CComQV7300 link{line, clock};
  FUZZ_CHECK(link.Open(1) == 1);
  // The first period runs for data[1] ticks, the later ones for data[0].
  link.SetPeriod(static_cast<std::int8_t>(data[1]) * ql::test_support::kTick);
  link.RestartPeriod();
  link.SetPeriod(static_cast<std::int8_t>(data[0]) * ql::test_support::kTick);

  std::size_t at = kSetupBytes;
  while (at < size) {
    const std::uint8_t header = data[at++];
    if (header == 0xFF) {
      link.Close();
      line.lost = false;
      FUZZ_CHECK(link.Open(1) == 1);
      FUZZ_CHECK(!link.LineLost());
      link.EndPeriodNow();
      continue;
    }
    if (header == 0xFE) {
      line.lost = true;
      continue;
    }
    if (header == 0xFD) {
      const bool wasLost = link.LineLost();
      line.lost = false;
      bool back = false;
      for (int i = 0; i < CComQV7300::kReopenTicks && !back; ++i) back = link.TryReopen();
      FUZZ_CHECK(back == wasLost);
      FUZZ_CHECK(!link.LineLost());
      FUZZ_CHECK(link.Collected() == 0 || !wasLost);
      FUZZ_CHECK(link.LastFrame().empty() || !wasLost);
      continue;
    }
    if (header != 0) {
      const std::size_t length = std::min<std::size_t>(header & 0x3F, size - at);
      const std::string chunk(reinterpret_cast<const char*>(data + at), length);
      at += length;
      const int repeats = (header & 0x40) != 0 ? 64 : 1;
      for (int i = 0; i < repeats; ++i) line.Send(chunk);
    }
    Tick(line, clock, link);
  }
  return 0;
}
