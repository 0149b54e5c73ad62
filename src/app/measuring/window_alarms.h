#pragma once
// A measuring window's limits and alarms, wired as the command line wires
// them: the AlarmRecord after the journal's feed (the run's record of every
// alarm and of the limits in force) and the LimitWatch last among the
// recording sinks, ticked after the view. What the window shows is read from
// the watch's States(), whatever raised the latch: the panel's mark for the
// quantity of the reading shown, and the status bar's line. The actions of
// an alarm: Sound beeps every 2 s while it is latched (a timer of its own,
// not the tick); Stop asks the window to stop the run as Run > Stop does,
// after the tick, when the alarm rises; Command runs its argument list off
// the tick (AlarmCommands), and what became of it is told in the message
// pane and kept in the run's record. Alarms the last run left latched are
// shown again at the start (Restore); their acknowledgement goes into that
// run, not the one recording now.

#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "limits/alarm_commands.h"
#include "limits/alarm_record.h"
#include "limits/limit_settings.h"
#include "limits/limit_watch.h"
#include "run/journal_sink.h"

namespace ql {

namespace journal {
class JournalFeed;
}

class WindowAlarms : public QObject, private limits::AlarmListener {
  Q_OBJECT
 public:
  // How often a latched alarm with Sound beeps again.
  static constexpr int kBeepEveryMs = 2000;

  // `feed` is the journal's, null while the journal is off; it must
  // outlive this.
  WindowAlarms(const limits::LimitSettings& settings, journal::JournalFeed* feed, QObject* parent);
  ~WindowAlarms() override;

  // Appends the sinks to a recording hookup, after the journal's feed and
  // whatever else records.
  void AddSinks(std::vector<JournalSink*>& sinks);
  // After each tick of the view: delays and silence run out; the clock is
  // read only while something is watched.
  void Tick(WallClock& clock);
  void SetLimits(const limits::LimitSettings& settings, WallTime now);
  // Ends every latch; each acknowledgement goes into the run's record.
  void AcknowledgeAll(WallTime now);

  // Adds an event to a run no program records now; false when it cannot be
  // queued.
  using LateRecord = std::function<bool(std::int64_t run, const RunEvent& event)>;
  void SetLateRecord(LateRecord record) { lateRecord_ = std::move(record); }
  // Shows `states`, the alarms run `run` left latched, as latched again;
  // their acknowledgement goes to run `run` through the late record.
  void Restore(std::int64_t run, const std::vector<limits::AlarmState>& states);

  const std::array<limits::AlarmState, limits::kAlarmCount>& States() const {
    return watch_.States();
  }
  // Moves on whenever an alarm rose, cleared or was acknowledged, and when
  // the reading shown changed its quantity.
  long long Version() const { return alarmChanges_ + shown_.changes; }

  // The panel's mark for the quantity of the reading shown: "LOW", "HIGH",
  // or "SILENT" for the silent meter or the lost line; empty: none. `up`
  // says whether its condition holds now or it came back unacknowledged.
  struct Mark {
    QString text;
    bool up = false;
  };
  Mark PanelMark() const;
  // The status bar's line: "DCV below 11.5 V since 03:12:05", "+N more"
  // when several are shown; empty when none is.
  QString StatusText() const;
  bool AnyLatched() const;
  bool AnyUp() const;

  // What Sound does; QApplication::beep unless a test listens.
  void SetSound(std::function<void()> sound) { sound_ = std::move(sound); }

 signals:
  // An alarm with Stop rose: `why` is the alarm in words.
  void stopAsked(const QString& why);
  // What became of an alarm's command, or of a late acknowledgement, in
  // words for the message pane.
  void told(const QString& text);

 private:
  // The quantity of the last sample, which the panel shows.
  class ShownQuantity final : public JournalSink {
   public:
    void BeginRun(const RunInfo&, WallTime) override {}
    void Record(const JournalSample& sample) override;
    void Event(const RunEvent&) override {}
    std::optional<std::size_t> quantity;
    long long changes = 0;
  };

  void AlarmChanged(const limits::AlarmEvent& event) override;
  // Whether an alarm with Sound is latched: the beeper runs while one is.
  bool SoundWanted() const;

  journal::JournalFeed* feed_;
  std::unique_ptr<limits::AlarmRecord> record_;
  // Only once some alarm ran a command: its worker wakes while it lives.
  std::unique_ptr<limits::AlarmCommands> commands_;
  // Per alarm, the finished run whose latch it shows; 0: this program's own.
  std::array<std::int64_t, limits::kAlarmCount> restoredRun_{};
  LateRecord lateRecord_;
  limits::LimitWatch watch_;
  ShownQuantity shown_;
  QTimer beeper_;
  std::function<void()> sound_;
  long long alarmChanges_ = 0;
};

}  // namespace ql
