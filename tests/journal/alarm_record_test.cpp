// A run's alarms and limits in the journal: the watch's raises, clears and
// acknowledgements, and the limits in force at the start and at each change,
// stored as run events in a real journal and read back as the journal shows
// them, in the order they happened among the run's events.

#include "limits/alarm_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/latin1.h"
#include "journal/journal_reader.h"
#include "journal/journal_writer.h"
#include "limits/alarm_latch.h"
#include "limits/limit_watch.h"
#include "support/fake_pace_clock.h"
#include "support/poll_until.h"
#include "support/temp_dir.h"
#include "support/test_journal.h"

namespace ql::test_support {
namespace {

using limits::LimitSettings;
using std::chrono::milliseconds;

constexpr milliseconds kPeriod{500};
const PartInfo kVolts{"DCV", "Vdc", "39.99", "V", 1.0};
const PartInfo kCelsius{"TEMPERATURE", "\260C", "3999", "\260C", 1.0};

LimitSettings Bounds(const std::vector<std::string>& bounds) {
  LimitSettings settings;
  for (const std::string& text : bounds) {
    const auto bound = limits::ParseLimitBound(text);
    EXPECT_TRUE(bound.ok()) << text;
    EXPECT_TRUE(limits::SetLimitBound(settings, *bound).ok()) << text;
  }
  return settings;
}

// The view's fan-out in a face's order: the journal's feed, the watch, the
// record of its alarms.
class AlarmRecordTest : public TempDirTest {
 protected:
  void SetUp() override {
    journal_ = std::make_unique<TestJournal>(PathOf("journal.sqlite3"));
  }
  WallTime Now() const {
    return {std::chrono::duration_cast<std::chrono::microseconds>(clock_.Now().time_since_epoch())
                    .count() +
                1'700'000'000'000'000,
            0};
  }
  void Start(const LimitSettings& settings) {
    record_ = std::make_unique<limits::AlarmRecord>(settings, journal_->Feed());
    watch_ = std::make_unique<limits::LimitWatch>(settings, clock_, *record_);
    sinks_ = {&journal_->Feed(), watch_.get(), record_.get()};
    RunInfo info;
    info.sampling_ms = kPeriod.count();
    for (JournalSink* sink : sinks_) sink->BeginRun(info, Now());
    Event(RunEventKind::kStart);
  }
  void Sample(double value, const PartInfo& part = kVolts) {
    clock_.Advance(kPeriod);
    JournalSample sample{Now(), value, "line", part};
    for (JournalSink* sink : sinks_) sink->Record(sample);
    watch_->Tick(Now());
  }
  void Event(RunEventKind kind, std::string detail = {}) {
    for (JournalSink* sink : sinks_) sink->Event({kind, Now(), detail});
  }
  void SetLimits(const LimitSettings& settings) {
    watch_->SetLimits(settings, Now());
    record_->SetLimits(settings, Now());
  }
  // "kind: detail" of each event of the only run, in order.
  std::vector<std::string> StoredEvents() {
    journal_->Finish();
    EXPECT_TRUE(journal_->Reports().empty());
    journal::JournalReader reader;
    EXPECT_TRUE(reader.Open(PathOf("journal.sqlite3")).ok());
    const auto runs = reader.Runs();
    EXPECT_TRUE(runs.ok() && runs->size() == 1u);
    if (!runs.ok() || runs->empty()) return {};
    const auto events = reader.Events(runs->front().id);
    EXPECT_TRUE(events.ok());
    std::vector<std::string> texts;
    for (const journal::StoredEvent& e : *events) texts.push_back(e.kind + ": " + e.detail);
    return texts;
  }

  // The alarms of the last run still latched, as a program starting again
  // learns them from its journal writer.
  std::vector<limits::AlarmState> LatchedInRecord() {
    journal_->Finish();
    journal::JournalWriter::Options options{PathOf("journal.sqlite3"), {}};
    options.read_last_alarms = true;
    journal::JournalWriter next(options);
    next.Start();
    std::optional<journal::RunAlarmEvents> last;
    EXPECT_TRUE(PollUntil([&] {
      last = next.TakeNews().last_alarms;
      return last.has_value();
    }));
    if (!last) return {};
    EXPECT_NE(last->run_id, 0);
    std::vector<limits::RecordedEvent> recorded;
    for (const journal::StoredEvent& e : last->events) {
      std::string detail;
      AppendUtf8AsLatin1(detail, e.detail);
      recorded.push_back({e.kind, {e.utc_us, e.offset_s}, detail});
    }
    return limits::UnacknowledgedAlarms(recorded);
  }

  FakePaceClock clock_;
  std::unique_ptr<TestJournal> journal_;
  std::unique_ptr<limits::AlarmRecord> record_;
  std::unique_ptr<limits::LimitWatch> watch_;
  std::vector<JournalSink*> sinks_;
};

TEST_F(AlarmRecordTest, RaiseClearAndAcknowledgeAreStoredWithTheLimitsInForce) {
  Start(Bounds({"DCV<11.5", "DCV>12.8"}));
  Sample(12.0);
  Sample(12.93);
  Sample(12.5);
  watch_->AcknowledgeAll(Now());
  SetLimits(Bounds({"DCV>13"}));
  Event(RunEventKind::kStop);
  EXPECT_EQ(StoredEvents(),
            (std::vector<std::string>{
                "start: ",
                "limits in force: DCVLow=11.5 DCVHigh=12.8 DCVHysteresis=1% DCVDelay=0 "
                "Silence=10s LineAlarm=1",
                "alarm raised: DCV above 12.8 V, reading 12.93 V",
                "alarm cleared: DCV above 12.8 V, reading 12.5 V",
                "alarm acknowledged: DCV above 12.8 V, reading 12.93 V",
                "limits in force: DCVHigh=13 DCVHysteresis=1% DCVDelay=0 Silence=10s LineAlarm=1",
                "stop: ",
            }));
}

TEST_F(AlarmRecordTest, WordsOfOtherUnitsAndTheDefaultSilenceFollowTheSampling) {
  // A degree sign is Latin-1 in the core and UTF-8 in the journal; the
  // default silence time grows with a slow sampling period.
  Start(Bounds({"Temp>80"}));
  Event(RunEventKind::kSamplingChanged, "5000");
  Sample(85.0, kCelsius);
  Event(RunEventKind::kStop);
  EXPECT_EQ(StoredEvents(),
            (std::vector<std::string>{
                "start: ",
                "limits in force: TempHigh=80 TempHysteresis=1% TempDelay=0 Silence=10s "
                "LineAlarm=1",
                "sampling changed: 5000",
                "limits in force: TempHigh=80 TempHysteresis=1% TempDelay=0 Silence=25s "
                "LineAlarm=1",
                "alarm raised: Temp above 80 \xC2\xB0" "C, reading 85 \xC2\xB0" "C",
                "stop: ",
            }));
}

TEST_F(AlarmRecordTest, ARunWithNothingWatchedStoresNoLimits) {
  Start(LimitSettings{});
  Sample(12.0);
  Event(RunEventKind::kStop);
  EXPECT_EQ(StoredEvents(), (std::vector<std::string>{"start: ", "stop: "}));
}

TEST_F(AlarmRecordTest, AnAlarmNeverAcknowledgedIsLatchedAgainFromTheRecord) {
  const std::size_t dcv = *limits::QuantityOfKey("DCV");
  const std::size_t temp = *limits::QuantityOfKey("Temp");
  Start(Bounds({"DCV<11.5", "DCV>12.8", "Temp>85"}));
  Sample(11.0);  // low rises
  const WallTime lowSince = Now();
  Sample(12.0);  // and clears: still latched
  Sample(12.9);  // high rises
  watch_->Acknowledge({limits::AlarmKind::kHigh, dcv}, Now());
  Sample(86.0, kCelsius);  // a degree sign, Latin-1 again after the journal's UTF-8
  Sample(12.0);
  Event(RunEventKind::kStop);

  const std::vector<limits::AlarmState> latched = LatchedInRecord();
  ASSERT_EQ(latched.size(), 2U);
  EXPECT_EQ(latched[0].alarm, (limits::AlarmId{limits::AlarmKind::kLow, dcv}));
  EXPECT_EQ(latched[0].since.utc_us, lowSince.utc_us);
  EXPECT_EQ(latched[0].reading, 11.0);
  EXPECT_EQ(latched[0].limit, 11.5);
  EXPECT_EQ(latched[1].alarm, (limits::AlarmId{limits::AlarmKind::kHigh, temp}));
  for (const limits::AlarmState& state : latched) {
    EXPECT_TRUE(state.latched);
    EXPECT_FALSE(state.up);
  }

  // A watch of the next start shows them as a run left them, and an
  // acknowledgement of one is told like any other.
  struct Heard : limits::AlarmListener {
    void AlarmChanged(const limits::AlarmEvent& event) override { events.push_back(event); }
    std::vector<limits::AlarmEvent> events;
  } heard;
  limits::LimitWatch next(Bounds({"DCV<11.5"}), clock_, heard);
  for (const limits::AlarmState& state : latched) next.RestoreLatched(state);
  EXPECT_TRUE(heard.events.empty());
  EXPECT_TRUE(next.States()[limits::AlarmIndex(latched[0].alarm)].Shown());
  next.Acknowledge(latched[0].alarm, Now());
  ASSERT_EQ(heard.events.size(), 1U);
  EXPECT_EQ(heard.events[0].change, limits::AlarmChange::kAcknowledged);
  EXPECT_FALSE(next.States()[limits::AlarmIndex(latched[0].alarm)].Shown());
}

}  // namespace
}  // namespace ql::test_support
