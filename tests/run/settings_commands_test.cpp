// The stored settings: defaults, stored values used as they are or named
// as unusable, the Setup commands writing at once, and the status-bar panes.

#include <chrono>
#include <climits>

#include "run/ids.h"
#include "support/view_probe.h"
#include "view_fixture.h"

namespace ql::test_support {
namespace {

using SettingsCommandsTest = ViewTest;
using namespace std::chrono_literals;

// A store with nothing in it gives port setting 1, sampling code 20 and a 600 Ohm dB reference,
// and nothing is written back.
TEST_F(SettingsCommandsTest, FreshStoreGivesTheDefaults) {
  CQarnView& view = Create();
  EXPECT_EQ(view.PortSettings().m_nComPort, 1);
  // The link's port is the setting plus one, 1 giving 2.
  EXPECT_EQ(view.Link().Port(), 2);
  EXPECT_EQ(view.Link().Period(), 1s);
  // The sampling code counts 50 ms steps: 20 × 50 ms = 1 s.
  EXPECT_EQ(view.PortSettings().m_nSampling, 20);
  EXPECT_EQ(ViewProbe(view).m_nDbRefOhm, 600);
  // The same reference in kOhm: 600 / 1000 = 0.6.
  EXPECT_FLOAT_EQ(ViewProbe(view).m_fDbRefKOhm, 0.6f);
  EXPECT_TRUE(view.OnUpdateCommand(cmd::kSampling1s).checked);
  EXPECT_TRUE(view.OnUpdateCommand(cmd::kDbRefFirst + 12).checked);  // 600 Ohm
  EXPECT_EQ(host.Pane(pane::kPort), "COM 2");
  EXPECT_EQ(host.Pane(pane::kDbRef), " 600 Ohm");
  EXPECT_EQ(host.Pane(pane::kSampling), "  1 SEC");
  EXPECT_EQ(host.Pane(pane::kFileName), "NONAME");
  EXPECT_TRUE(store.Writes().empty());
  EXPECT_TRUE(view.SettingsProblems().empty());
}

TEST_F(SettingsCommandsTest, StoredSamplingCodeOutsideTheMenuIsAPeriodIn50MsSteps) {
  store.Set("Sampling Time", "Current", "55");
  store.Set("Sampling Time", "Use display", "2.75 SEC");
  CQarnView& view = Create();
  // Code 55 gives 55 × 50 ms = 2750 ms, and the stored display text is shown as it is.
  EXPECT_EQ(view.Link().Period(), 2750ms);
  EXPECT_EQ(view.PortSettings().m_nSampling, 55);
  EXPECT_EQ(host.Pane(pane::kSampling), "2.75 SEC");
  // No menu period matches 55, so none of the sampling commands is checked.
  for (int id = cmd::kSampling500ms; id <= cmd::kSampling10s; ++id) {
    EXPECT_FALSE(view.OnUpdateCommand(id).checked) << id;
  }
  EXPECT_TRUE(view.SettingsProblems().empty());
}

// A stored value that is no setting at all is named with its key and value,
// and the default stands in for it until the user chooses from the menu;
// the file is left as the user wrote it.
struct UnusableSetting {
  // Each row: the case name, the section, key and value stored, the exact problem text expected
  // and a menu command that replaces the value.
  const char* name;
  const char* section;
  const char* key;
  const char* value;
  const char* problem;
  int menuCommand;  // a command that chooses a setting in its place
};

class UnusableSettingTest : public ViewTest,
                            public ::testing::WithParamInterface<UnusableSetting> {};

TEST_P(UnusableSettingTest, IsNamedAndTheDefaultUsed) {
  const UnusableSetting& row = GetParam();
  store.Set(row.section, row.key, row.value);
  // The stored display text lets the test see the pane keep it when only the dB reference is
  // unusable, and be replaced by 1 SEC when the sampling code itself is.
  store.Set("Sampling Time", "Use display", " 10 SEC");  // a text the code does not match
  const bool sampling = std::string(row.key) == "Current";
  CQarnView& view = Create();
  EXPECT_EQ(view.SettingsProblems(), std::vector<std::string>{row.problem});
  EXPECT_EQ(view.Link().Period(), 1s);
  EXPECT_EQ(host.Pane(pane::kSampling), sampling ? "  1 SEC" : " 10 SEC");
  EXPECT_TRUE(view.OnUpdateCommand(cmd::kSampling1s).checked);
  EXPECT_EQ(ViewProbe(view).m_nDbRefOhm, 600);
  EXPECT_FLOAT_EQ(ViewProbe(view).m_fDbRefKOhm, 0.6f);
  EXPECT_EQ(host.Pane(pane::kDbRef), " 600 Ohm");
  EXPECT_TRUE(view.OnUpdateCommand(cmd::kDbRefFirst + 12).checked);  // 600 Ohm
  // The unusable value is not overwritten by the default.
  EXPECT_TRUE(store.Writes().empty());
  // Choosing from the menu sets a usable value and clears the named problem.
  ASSERT_TRUE(view.OnCommand(row.menuCommand));
  EXPECT_TRUE(view.SettingsProblems().empty());
}

INSTANTIATE_TEST_SUITE_P(
    SettingsCommands, UnusableSettingTest,
    ::testing::Values(
        UnusableSetting{
            "SamplingMinusOne", "Sampling Time", "Current", "-1",
            "Current=-1 in section \"Sampling Time\" is no sampling time; 1 SEC is used",
            cmd::kSampling2s},
        UnusableSetting{"SamplingZero", "Sampling Time", "Current", "0",
                        "Current=0 in section \"Sampling Time\" is no sampling time; 1 SEC is used",
                        cmd::kSampling2s},
        UnusableSetting{"DbZero", "Db", "Ref", "0",
                        "Ref=0 in section \"Db\" is no dB reference of the menu; 600 Ohm is used",
                        cmd::kDbRefFirst},
        UnusableSetting{"DbNegative", "Db", "Ref", "-600",
                        "Ref=-600 in section \"Db\" is no dB reference of the menu; 600 Ohm is "
                        "used",
                        cmd::kDbRefFirst},
        UnusableSetting{"DbOffTheMenu", "Db", "Ref", "470",
                        "Ref=470 in section \"Db\" is no dB reference of the menu; 600 Ohm is used",
                        cmd::kDbRefFirst}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(SettingsCommandsTest, SamplingCommandIsStoredAtOnceAndRestoredNextTime) {
  CQarnView& view = Create();
  EXPECT_TRUE(view.OnCommand(cmd::kSampling5s));
  // 5 s / 50 ms = 100 is stored as the code, then the pane text, both at once.
  EXPECT_EQ(store.Writes(), (std::vector<std::string>{"Sampling Time/Current=100",
                                                      "Sampling Time/Use display=  5 SEC"}));
  EXPECT_EQ(view.Link().Period(), 5s);
  EXPECT_EQ(host.Pane(pane::kSampling), "  5 SEC");
  EXPECT_TRUE(view.OnUpdateCommand(cmd::kSampling5s).checked);
  EXPECT_FALSE(view.OnUpdateCommand(cmd::kSampling1s).checked);

  RecordingFormHost nextHost;
  // A second view on the same store, with a fresh host, reads the period back.
  CQarnView next(nextHost, store, clock, line);
  next.OnCreate();
  EXPECT_EQ(next.Link().Period(), 5s);
  EXPECT_TRUE(next.OnUpdateCommand(cmd::kSampling5s).checked);
  EXPECT_EQ(nextHost.Pane(pane::kSampling), "  5 SEC");
}

// Each choice samples at the period its menu names.
TEST_F(SettingsCommandsTest, SamplingTable) {
  // The code is the period over 50 ms: 500 ms is 10, 10 s is 200.
  const struct {
    int command, code;
    std::chrono::milliseconds period;
  } rows[] = {{cmd::kSampling500ms, 10, 500ms},
              {cmd::kSampling1s, 20, 1s},
              {cmd::kSampling2s, 40, 2s},
              {cmd::kSampling5s, 100, 5s},
              {cmd::kSampling10s, 200, 10s}};
  CQarnView& view = Create();
  for (const auto& row : rows) {
    ASSERT_TRUE(view.OnSamplingCommand(row.command));
    EXPECT_EQ(view.PortSettings().m_nSampling, row.code);
    EXPECT_EQ(view.Link().Period(), row.period);
  }
}

TEST_F(SettingsCommandsTest, DbReferenceCommandWritesAtOnceAndUpdatesTheBoxOnlyInDbMode) {
  CQarnView& view = Create();
  host.texts[ctl::kDbRefText] = "untouched";
  EXPECT_TRUE(view.OnCommand(cmd::kDbRefFirst));  // 2 Ohm
  // Outside dB mode the box keeps its text, while the setting, the store and the pane all take 2
  // Ohm, which is 0.002 kOhm.
  EXPECT_EQ(host.Text(ctl::kDbRefText), "untouched");
  EXPECT_EQ(ViewProbe(view).m_nDbRefOhm, 2);
  EXPECT_FLOAT_EQ(ViewProbe(view).m_fDbRefKOhm, 0.002f);
  EXPECT_EQ(store.Get("Db", "Ref"), "2");
  EXPECT_EQ(host.Pane(pane::kDbRef), "   2 Ohm");
  EXPECT_TRUE(view.OnUpdateCommand(cmd::kDbRefFirst).checked);
  EXPECT_FALSE(view.OnUpdateCommand(cmd::kDbRefFirst + 12).checked);

  view.OnButtonDb();
  EXPECT_TRUE(view.OnCommand(cmd::kDbRefLast));
  // In dB mode the box shows the new reference in capitals, the pane in mixed case.
  EXPECT_EQ(host.Text(ctl::kDbRefText), "1000 OHM");
  EXPECT_EQ(host.Pane(pane::kDbRef), "1000 Ohm");
}

TEST_F(SettingsCommandsTest, OddStoredPortIsShownWhole) {
  store.Set("COMM", "Port", std::to_string(INT_MAX));
  CQarnView& view = Create();
  // The pane shows the stored number plus one without overflowing: 2147483647 shows as 2147483648.
  EXPECT_EQ(host.Pane(pane::kPort), "COM 2147483648");
  // The port number saturates instead of overflowing: a port above 4.
  view.OnRunStart();
  EXPECT_EQ(line.openedName, "\\\\.\\TELNET");
}

}  // namespace
}  // namespace ql::test_support
