// A run's alarms and limits in the journal: the watch's raises, clears and
// acknowledgements, and the limits in force at the start and at each change,
// stored as run events in a real journal and read back as the journal shows
// them, in the order they happened among the run's events.

#include "limits/alarm_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "journal/journal_reader.h"
#include "limits/limit_watch.h"
#include "support/fake_pace_clock.h"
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

}  // namespace
}  // namespace ql::test_support
