// The view's recording sinks: each is told of every sample and event, in
// the order the hookup lists them, and a face's hookup carries the facts a
// run is recorded with.

#include <string>
#include <utility>
#include <vector>

#include "run/ids.h"
#include "run/recording_hookup.h"
#include "support/frame_builder.h"
#include "support/memory_journal_sink.h"
#include "view_fixture.h"

namespace ql::test_support {
namespace {

// Writes what it is told into a log it shares with the other sinks, as
// "name:what".
class LoggingSink : public JournalSink {
 public:
  LoggingSink(std::string name, std::vector<std::string>& log)
      : name_(std::move(name)), log_(log) {}
  void BeginRun(const RunInfo& info, WallTime) override { Write("begin " + info.face); }
  void Record(const JournalSample& sample) override { Write("sample " + sample.list_line); }
  void Event(const RunEvent& event) override {
    Write(std::string("event ") + RunEventName(event.kind));
  }

 private:
  void Write(const std::string& what) { log_.push_back(name_ + ":" + what); }
  std::string name_;
  std::vector<std::string>& log_;
};

class RecordingSinksTest : public ViewTest {};

TEST_F(RecordingSinksTest, EverySinkGetsEverySampleAndEventInTheHookupsOrder) {
  CQarnView& view = Create();
  std::vector<std::string> log;
  LoggingSink journal("journal", log);
  LoggingSink next("next", log);
  view.SetRecording({{&journal, &next}, &clock, "9.9", "test", {}});
  Start();
  ASSERT_GT(Record(DcVolts(" 1.234")), 0);
  ASSERT_GT(Record(DcVolts(" 12.34")), 0);  // another range: a new part
  view.OnCommand(cmd::kRunPause);
  view.OnCommand(cmd::kRunStop);

  // Each call reaches the journal, then the next sink, before the view goes on.
  ASSERT_EQ(log.size() % 2, 0u);
  std::vector<std::string> told;
  for (std::size_t i = 0; i < log.size(); i += 2) {
    ASSERT_EQ(log[i].rfind("journal:", 0), 0u) << log[i];
    EXPECT_EQ(log[i + 1], "next:" + log[i].substr(8)) << i;
    told.push_back(log[i].substr(8));
  }
  ASSERT_EQ(told.size(), 7u);
  ASSERT_EQ(host.list.size(), 1u);
  EXPECT_EQ(told[0], "begin test");
  EXPECT_EQ(told[1], "event start");
  EXPECT_EQ(told[2].rfind("sample ", 0), 0u);
  EXPECT_NE(told[2].find(" 1.234"), std::string::npos) << told[2];
  EXPECT_EQ(told[3], "event list cleared");
  EXPECT_EQ(told[4], "sample " + host.list[0]);
  EXPECT_EQ(told[5], "event pause");
  EXPECT_EQ(told[6], "event stop");
}

TEST_F(RecordingSinksTest, NoSinksRecordNothingAndTheListGoesOn) {
  CQarnView& view = Create();
  MemoryJournalSink removed;
  view.SetRecording({{&removed}, &clock, "9.9", "test", {}});
  view.SetRecording({});
  Start();
  ASSERT_GT(Record(DcVolts(" 1.234")), 0);
  view.OnCommand(cmd::kRunStop);
  EXPECT_TRUE(removed.runs.empty());
  EXPECT_TRUE(removed.samples.empty());
  EXPECT_TRUE(removed.events.empty());
  EXPECT_EQ(host.list.size(), 1u);
}

TEST_F(RecordingSinksTest, AFacesHookupNamesTheFaceVersionAndDevice) {
  struct Case {
    Face face;
    const char* name;
  };
  for (const Case& c : {Case{Face::kGui, "gui"}, Case{Face::kCli, "cli"}}) {
    SCOPED_TRACE(c.name);
    CQarnView& view = Create();
    MemoryJournalSink sink;
    CQarnView::RecordingHookup hookup =
        RecordingHookupFor(c.face, clock, [] { return std::string("/dev/ttyUSB7"); });
    EXPECT_TRUE(hookup.sinks.empty());
    hookup.sinks.push_back(&sink);
    view.SetRecording(std::move(hookup));
    Start();
    view.OnCommand(cmd::kRunStop);
    ASSERT_EQ(sink.runs.size(), 1u);
    EXPECT_EQ(sink.runs[0].info.face, c.name);
    EXPECT_EQ(sink.runs[0].info.program_version, QUINTALINE_VERSION);
    EXPECT_EQ(sink.runs[0].info.device_path, "/dev/ttyUSB7");
    view.SetRecording({});  // the sink goes before the view
  }
}

}  // namespace
}  // namespace ql::test_support
