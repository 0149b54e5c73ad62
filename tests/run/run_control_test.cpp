// Creating the view and the run states: Start, Pause, resume, Stop, the
// port choice, and which commands each state enables.

#include <algorithm>
#include <functional>

#include "graph/display_form.h"
#include "run/ids.h"
#include "support/frame_builder.h"
#include "support/view_probe.h"
#include "view_fixture.h"

namespace ql::test_support {
namespace {

using RunControlTest = ViewTest;

// A view made without any run shows no form and no lines, 45 lines per page, exactly one timer
// with the view's id, a maximized window, both fonts set, the default file name in its pane and no
// message.
TEST_F(RunControlTest, CreationWritesPanesFontsAndStartsTheTimer) {
  CQarnView& view = Create();
  EXPECT_EQ(view.DisplayForm(), FORM_NONE);
  EXPECT_EQ(view.LineCount(), 0);
  EXPECT_EQ(ViewProbe(view).m_nLinesPerPage, 45);
  EXPECT_EQ(host.timers, std::vector<int>{kViewTimerId});
  EXPECT_TRUE(host.maximized);
  EXPECT_EQ(host.fonts.at(ctl::kList), kListFont);
  EXPECT_EQ(ViewProbe(view).m_fontVertical, kVerticalFont);
  EXPECT_EQ(host.Pane(pane::kFileName), "NONAME");
  EXPECT_TRUE(host.messages.empty());
}

// When the host refuses the timer, OnCreate still returns 0 so the window opens, and the refusal
// is reported as a message.
TEST_F(RunControlTest, TimerThatCannotStartIsReportedAndTheViewStillOpens) {
  host.timerStarts = false;
  EXPECT_EQ(Create().OnCreate(), 0);
  EXPECT_EQ(host.MessageTexts().front(), "Too many clocks!");
}

// One row per run state: the lambda drives a new view into that state, the three ints are the
// expected state flags and the six bools the expected enabled state of Start, Stop, Pause, port
// setup, Open and Save.
struct StateRow {
  const char* name;
  std::function<void(CQarnView&)> reach;
  int idle, running, recording;
  bool start, stop, pause, port, open, save;
};

TEST_F(RunControlTest, EachRunStateEnablesItsCommands) {
  const StateRow rows[] = {
      {"idle", [](CQarnView&) {}, 1, 0, 0, true, false, false, true, true, false},
      {"recording", [](CQarnView& v) { v.OnRunStart(); }, 0, 1, 1, false, true, true, false, false,
       false},
      {"paused",
       [](CQarnView& v) {
         v.OnRunStart();
         v.OnRunPause();
       },
       1, 1, 0, true, true, false, true, true, false},
      {"stopped",
       [](CQarnView& v) {
         v.OnRunStart();
         v.OnRunStop();
       },
       1, 0, 0, true, false, false, true, true, true},
  };
  // Each row gets its own line and host, so a port left open or a message from one state cannot
  // carry into the next.
  for (const StateRow& row : rows) {
    SCOPED_TRACE(row.name);
    FakeSerialLine freshLine;
    RecordingFormHost freshHost;
    CQarnView v(freshHost, store, clock, freshLine);
    v.OnCreate();
    row.reach(v);
    EXPECT_EQ(ViewProbe(v).m_bIdle, row.idle);
    EXPECT_EQ(ViewProbe(v).m_bRunning, row.running);
    EXPECT_EQ(ViewProbe(v).m_bRecording, row.recording);
    EXPECT_EQ(v.OnUpdateCommand(cmd::kRunStart).enabled, row.start);
    EXPECT_EQ(v.OnUpdateCommand(cmd::kRunStop).enabled, row.stop);
    EXPECT_EQ(v.OnUpdateCommand(cmd::kRunPause).enabled, row.pause);
    EXPECT_EQ(v.OnUpdateCommand(cmd::kSetupComPort).enabled, row.port);
    EXPECT_EQ(v.OnUpdateCommand(cmd::kFileOpen).enabled, row.open);
    EXPECT_EQ(v.OnUpdateCommand(cmd::kFileSave).enabled, row.save);
    // The port is open exactly in the rows with running set, recording and paused; idle and
    // stopped leave it closed, so a pause keeps the port.
    EXPECT_EQ(freshLine.IsOpen(), row.running == 1);
  }
}

TEST_F(RunControlTest, StartResetsThePanelAndTheList) {
  CQarnView& view = Create();
  host.list = {"old line"};
  Start();
  // The default stored port 1 opens as COM2: the opened name carries the stored number plus one,
  // as the port choice test shows with 2 opening COM3.
  EXPECT_EQ(line.openedName, "COM2");
  EXPECT_TRUE(host.list.empty());
  EXPECT_EQ(view.DisplayForm(), FORM_TEXT);
  // Start repaints the panel canvas with a single green rectangle, and the reading box waits for
  // the first frame.
  EXPECT_EQ(host.canvas.Ops(), std::vector<std::string>{"rect 0 0 453 172 #00FF00"});
  EXPECT_EQ(host.Text(ctl::kReading), "WAIT");
  EXPECT_EQ(host.fonts.at(ctl::kReading), kPanelFont);
  for (int id : {ctl::kUnit, ctl::kPrefix, ctl::kField6, ctl::kField4}) {
    EXPECT_EQ(host.Text(id), " ");
    EXPECT_TRUE(host.shown.at(id));
  }
  EXPECT_STREQ(view.FileName(), "NONAME");
  EXPECT_EQ(view.Link().TimeLeft(), PaceClock::duration::zero());  // the first tick samples
}

TEST_F(RunControlTest, StartThatCannotOpenThePortChangesNothing) {
  CQarnView& view = Create();
  Start();
  ASSERT_EQ(Record(DcVolts(" 1.234")), 1);
  view.OnRunStop();
  // Only the open status changes; the line recorded by the first run stays, so the checks below
  // can show that a failed Start keeps it.
  line.openStatus = Status::NotFound("COM2: no such device");
  host.canvas.Clear();

  view.OnRunStart();
  // A failed open gives one message whose detail carries the port status, and the view stays
  // stopped with Start enabled and the earlier run still savable.
  EXPECT_EQ(host.MessageTexts(), std::vector<std::string>{"Failed to Open ComPort"});
  EXPECT_FALSE(host.messages[0].detail.empty());
  EXPECT_TRUE(view.OnUpdateCommand(cmd::kRunStart).enabled);
  EXPECT_FALSE(view.OnUpdateCommand(cmd::kRunStop).enabled);
  EXPECT_EQ(ViewProbe(view).m_bCanSave, 1);
  EXPECT_EQ(host.list.size(), 1u);
  // The canvas was cleared just before, so no ops means the panel was not repainted.
  EXPECT_TRUE(host.canvas.Ops().empty());
}

TEST_F(RunControlTest, StartWhilePausedResumesWithoutReopeningOrClearing) {
  CQarnView& view = Create();
  Start();
  ASSERT_EQ(Record(DcVolts(" 1.234")), 1);
  view.OnRunPause();
  // Calls and list resets are noted only after the pause, so anything seen afterwards comes from
  // the resume alone.
  line.ClearCalls();
  const int resets = host.listResets;

  view.OnRunStart();
  EXPECT_EQ(ViewProbe(view).m_bRecording, 1);
  EXPECT_EQ(ViewProbe(view).m_bIdle, 0);
  // Resuming neither touches the line nor resets the list; the paused run's line is kept.
  EXPECT_TRUE(line.calls.empty());
  EXPECT_EQ(host.listResets, resets);
  EXPECT_EQ(host.list.size(), 1u);
}

TEST_F(RunControlTest, PauseThenStopClosesThePortAndTakesTheLineCount) {
  CQarnView& view = Create();
  Start();
  ASSERT_GT(Record(DcVolts(" 1.234")), 0);
  ASSERT_GT(Record(DcVolts(" 1.235")), 0);
  view.OnRunPause();
  view.OnRunStop();
  EXPECT_FALSE(line.IsOpen());
  // Stop from the paused state still closes the port and drops DTR.
  EXPECT_EQ(line.dtr, false);
  // The line count is taken at stop: two recorded frames give 2, and Save becomes possible.
  EXPECT_EQ(view.LineCount(), 2);
  EXPECT_TRUE(view.OnUpdateFileSave());
}

// A port chosen during a run, paused or not, is stored at once and opened
// by the next Start; until the run stops the pane names the port it reads,
// and the message pane says when the new one counts.
class PortChosenDuringARunTest : public ViewTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PortChosenDuringARunTest, PaneNamesThePortInUseAndTheNextStartOpensTheNewOne) {
  const bool paused = GetParam();
  CQarnView& view = Create();
  Start();
  // The same steps run once while recording and once while paused, chosen by the Bool parameter.
  if (paused) view.OnRunPause();
  host.portDialogAnswer = 2;
  view.OnSetupComPort();
  EXPECT_EQ(host.portDialogs, std::vector<int>{1});
  // The answer is stored at once, although the run keeps the port it opened.
  EXPECT_EQ(store.Get("COMM", "Port"), "2");
  EXPECT_EQ(host.Pane(pane::kPort), "COM 2");
  // Stored value 2 is shown as COM 3, one above, just as the default 1 is shown as COM 2; the port
  // pane keeps COM 2 until the run stops.
  EXPECT_EQ(host.Pane(pane::kMessage), "COM 3 is used from the next Start");

  if (paused) view.OnRunStart();  // resumed: still the port it opened
  ASSERT_GT(Record(DcVolts(" 1.234")), 0);
  EXPECT_EQ(line.openedName, "COM2");
  EXPECT_TRUE(line.IsOpen());
  EXPECT_EQ(host.Pane(pane::kPort), "COM 2");

  view.OnRunStop();
  // Stopping switches the pane to the stored port, and the next Start opens COM3.
  EXPECT_EQ(host.Pane(pane::kPort), "COM 3");
  view.OnRunStart();
  EXPECT_EQ(line.openedName, "COM3");
  EXPECT_EQ(host.Pane(pane::kPort), "COM 3");
}

// The Bool parameter's two cases appear in test output as Paused and Recording.
INSTANTIATE_TEST_SUITE_P(RunControl, PortChosenDuringARunTest, ::testing::Bool(),
                         [](const auto& tested) { return tested.param ? "Paused" : "Recording"; });

// With no answer set on the host the dialog counts as cancelled: the setting stays 1, the pane
// keeps its text and nothing is written.
TEST_F(RunControlTest, CancelledPortDialogChangesNothing) {
  CQarnView& view = Create();
  const std::string pane = host.Pane(pane::kPort);
  view.OnSetupComPort();
  EXPECT_EQ(view.PortSettings().m_nComPort, 1);
  EXPECT_EQ(host.Pane(pane::kPort), pane);
  EXPECT_TRUE(store.Writes().empty());
}

// OnCommand returns false for a command disabled in the current state, here Stop while idle and
// Open while recording, and for an id the view does not know; Start, enabled while idle, is
// carried out.
TEST_F(RunControlTest, DisabledAndUnknownCommandsAreNotCarriedOut) {
  CQarnView& view = Create();
  EXPECT_FALSE(view.OnCommand(cmd::kRunStop));
  // m_bCanSave stays 0, so the refused Stop did not act as a stop.
  EXPECT_EQ(ViewProbe(view).m_bCanSave, 0);
  EXPECT_FALSE(view.OnCommand(12345));
  EXPECT_TRUE(view.OnCommand(cmd::kRunStart));
  EXPECT_EQ(ViewProbe(view).m_bRecording, 1);
  // Open is disabled while recording, so no open dialog appears.
  EXPECT_FALSE(view.OnCommand(cmd::kFileOpen));
  EXPECT_TRUE(host.openDialogs.empty());
}

TEST_F(RunControlTest, LostLineIsReportedOnceAndTheRunCanStillBeStoppedAndRestarted) {
  CQarnView& view = Create();
  Start();
  ASSERT_EQ(Record(DcVolts(" 1.234")), 1);
  line.Unplug();
  Tick(100);
  view.OnRunPause();
  Tick(100);
  // Ticks before and after the pause both meet the lost line, yet the loss is written to the pane
  // only once.
  EXPECT_EQ(std::count(host.paneWrites.begin(), host.paneWrites.end(), "0=Meter connection lost"),
            1);
  EXPECT_EQ(host.list.size(), 1u);
  // Once the loss is known the tick stops asking the line.
  const int queued = line.queuedCalls;
  Tick(50);
  // Fifty more ticks leave the count of queue queries on the line unchanged.
  EXPECT_EQ(line.queuedCalls, queued);

  view.OnRunStop();
  EXPECT_EQ(view.LineCount(), 1);
  EXPECT_TRUE(view.OnUpdateFileSave());

  // Both the lost flag and the unplugged device are reset before a new run opens the line.
  line.lost = false;
  line.PlugBack();
  view.OnRunStart();
  // A new Start clears the loss message, and the next frame is recorded on its first tick.
  EXPECT_EQ(host.Pane(pane::kMessage), "");
  EXPECT_EQ(Record(DcVolts(" 2.000")), 1);
}

// The meter indicator through one run: heard while frames come, silent after
// a quiet longer than link/meter_silence.h allows (not while paused), heard again at
// the next frame, "No meter" from a lost line until the run stops or the
// device is back.
TEST_F(RunControlTest, MeterIndicatorFollowsSilenceAndALostLineUntilTheRunEnds) {
  CQarnView& view = Create();
  // With no run the indicator reads heard, since no frames are expected.
  EXPECT_EQ(view.MeterStateNow(), MeterState::kHeard) << "idle";
  Start();
  // With the default 1 s period and 50 ms ticks, period is 20, so the loop sends 100 frames, one
  // per tick.
  const int period = PeriodTicks();
  for (int i = 0; i < 5 * period; ++i) {
    line.Send(DcVolts(" 1.234"));
    TickOnce();
  }
  EXPECT_EQ(view.MeterStateNow(), MeterState::kHeard) << "frames arriving";

  // Exactly the allowed quiet ticks without frames keep the meter heard; the two extra ticks after
  // them pass the limit.
  Tick(QuietTicksAllowed(view.Link().Period()));
  EXPECT_EQ(view.MeterStateNow(), MeterState::kHeard) << "quiet, not yet silent";
  Tick(2);
  EXPECT_EQ(view.MeterStateNow(), MeterState::kSilent);
  EXPECT_STREQ(MeterStateText(view.MeterStateNow()), "meter silent");

  view.OnRunPause();
  // Pausing suspends the silence judgement; resuming brings back the quiet counted before it.
  EXPECT_EQ(view.MeterStateNow(), MeterState::kHeard) << "paused: nothing is expected";
  view.OnRunStart();
  EXPECT_EQ(view.MeterStateNow(), MeterState::kSilent) << "resumed, still quiet";

  line.Send(DcVolts(" 1.234"));
  Tick(2);
  // One new frame is enough to mark the meter heard again.
  EXPECT_EQ(view.MeterStateNow(), MeterState::kHeard) << "heard again";

  line.Unplug();
  Tick(1);
  EXPECT_EQ(view.MeterStateNow(), MeterState::kNoMeter);
  EXPECT_STREQ(MeterStateText(view.MeterStateNow()), "No meter");
  view.OnRunPause();
  Tick(10 * period);
  // A lost line stays No meter through 200 paused ticks, ten periods of 20 ticks.
  EXPECT_EQ(view.MeterStateNow(), MeterState::kNoMeter) << "until the run ends";
  view.OnRunStop();
  // Stop resets the indicator to heard, and from then on the timer makes no call on the line at
  // all.
  EXPECT_EQ(view.MeterStateNow(), MeterState::kHeard);
  line.ClearCalls();
  Tick(10 * period);
  EXPECT_EQ(line.calls, std::vector<std::string>{}) << "a stopped run tries no device";
  EXPECT_EQ(view.MeterStateNow(), MeterState::kHeard);

  line.lost = false;
  line.PlugBack();
  Start();
  EXPECT_EQ(view.MeterStateNow(), MeterState::kHeard) << "a new run starts unsuspected";
}

}  // namespace
}  // namespace ql::test_support
