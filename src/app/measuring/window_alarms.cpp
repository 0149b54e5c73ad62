/*
 * Joins the limit watch to the window. It gives the journal the optional run record, the
 * shown-quantity tracker and the watch as sinks. It reacts to each alarm change by recording it,
 * beeping, starting a command or asking for a stop. It also answers what mark and status text the
 * window shows. The watch is handed this object when it is built, and Tick forwards time to the
 * watch and collects the outcomes of commands. A repeating beeper sounds while a latched alarm
 * asks for sound. restoredRun_ ties alarms restored from an earlier run to that run until their
 * next change.
 */
#include "app/measuring/window_alarms.h"

#include <QApplication>
#include <QDateTime>

#include <algorithm>

#include "base/latin1.h"
#include "journal/journal_writer.h"
#include "limits/alarm_text.h"
#include "limits/quantities.h"
#include "link/pace_clock.h"
#include "qtsupport/text_edge.h"

namespace ql {

namespace {

using limits::AlarmKind;
using limits::AlarmState;

// These alarms concern the meter rather than a quantity, so the panel marks them whatever quantity
// it shows.
bool OfMeter(const AlarmState& state) {
  return state.alarm.kind == AlarmKind::kSilent || state.alarm.kind == AlarmKind::kLineLost;
}

// The local time of `time` as the clock that took it told it, with its
// date when that is not today's.
QString LocalText(WallTime time) {
  // utc_us is in microseconds, so dividing by 1000 gives milliseconds. The recorded offset then
  // shifts the time to local, and the value stays tagged UTC so its fields print unchanged.
  const QDateTime local =
      QDateTime::fromMSecsSinceEpoch(time.utc_us / 1000, Qt::UTC).addSecs(time.utc_offset_s);
  const QDate today = QDateTime::currentDateTime().date();
  return local.toString(local.date() == today ? QStringLiteral("HH:mm:ss")
                                              : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

}  // namespace

WindowAlarms::WindowAlarms(const limits::LimitSettings& settings, journal::JournalFeed* feed,
                           QObject* parent)
    : QObject(parent),
      feed_(feed),
      record_(feed ? std::make_unique<limits::AlarmRecord>(settings, *feed) : nullptr),
      watch_(settings, SteadyClock(), *this),
      sound_([] { QApplication::beep(); }) {
  beeper_.setInterval(kBeepEveryMs);
  // On each tick the beeper sounds again only while some latched alarm wants sound; otherwise it
  // stops itself.
  connect(&beeper_, &QTimer::timeout, this, [this] {
    if (SoundWanted()) {
      sound_();
    } else {
      beeper_.stop();
    }
  });
}

WindowAlarms::~WindowAlarms() = default;

void WindowAlarms::AddSinks(std::vector<JournalSink*>& sinks) {
  // The run record exists only when a feed was given.
  if (record_) sinks.push_back(record_.get());
  sinks.push_back(&shown_);
  sinks.push_back(&watch_);
}

void WindowAlarms::Tick(WallClock& clock) {
  if (watch_.Ticking()) watch_.Tick(clock.Now());
  // Commands exist only once an alarm with a command was raised.
  if (!commands_) return;
  const std::vector<limits::AlarmCommandNews> outcomes = commands_->TakeNews();
  if (outcomes.empty()) return;
  const WallTime now = clock.Now();
  for (const limits::AlarmCommandNews& news : outcomes) {
    if (record_) record_->CommandNews(news, now);
    // Each outcome is recorded and then told to the window as one line with the same time.
    QString text = QStringLiteral("Alarm command for ") + QString::fromStdString(news.Text());
    // A failure's first line of output usually says why.
    if (news.failed && !news.output.empty()) {
      // Keeps the output up to its first newline. For example, output "no such file\nexit 2" adds
      // ": no such file".
      text += QStringLiteral(": ") + QString::fromStdString(news.output).section(QLatin1Char('\n'), 0, 0);
    }
    emit told(text);
  }
}

void WindowAlarms::Restore(std::int64_t run, const std::vector<limits::AlarmState>& states) {
  for (const AlarmState& state : states) {
    const std::size_t index = limits::AlarmIndex(state.alarm);
    // Only alarms not already shown take the restored latch and the restoring run's id.
    if (States()[index].Shown()) continue;  // this program's own latch
    watch_.RestoreLatched(state);
    restoredRun_[index] = run;
  }
  // Counted once per restore, even if every state was skipped.
  ++alarmChanges_;
}

void WindowAlarms::SetLimits(const limits::LimitSettings& settings, WallTime now) {
  watch_.SetLimits(settings, now);
  if (record_) record_->SetLimits(settings, now);
  ++alarmChanges_;
  // The new settings may stop every latched alarm from asking for sound.
  if (!SoundWanted()) beeper_.stop();
}

void WindowAlarms::AcknowledgeAll(WallTime now) { watch_.AcknowledgeAll(now); }

void WindowAlarms::ShownQuantity::Record(const JournalSample& sample) {
  const std::optional<limits::PartScale> scale = limits::ScaleOfPart(sample.part);
  const std::optional<std::size_t> now =
      scale ? std::optional<std::size_t>(scale->quantity) : std::nullopt;
  if (now == quantity) return;
  quantity = now;
  ++changes;
}

void WindowAlarms::AlarmChanged(const limits::AlarmEvent& event) {
  // Into the run's record first, as every change is; then what it does. An
  // alarm a run before left latched is that run's: so is its acknowledgement.
  std::int64_t& restored = restoredRun_[limits::AlarmIndex(event.alarm)];
  // An acknowledgement of an alarm from an earlier run goes to that run through lateRecord_. If
  // the callback is missing or fails, the window is told. Every other change goes to this run's
  // record, if there is one.
  if (restored != 0 && event.change == limits::AlarmChange::kAcknowledged) {
    const RunEvent late{RunEventKind::kAlarmAcknowledged, event.time,
                        Latin1ToUtf8(limits::AlarmEventDetail(event))};
    if (!lateRecord_ || !lateRecord_(restored, late)) {
      emit told(QStringLiteral("The acknowledgement of run %1's alarm could not be stored").arg(restored));
    }
  } else if (record_) {
    record_->AlarmChanged(event);
  }
  // Any change, not just an acknowledgement, ends the tie to the earlier run.
  restored = 0;
  ++alarmChanges_;
  // Changes other than a raise can only quiet the beeper.
  if (event.change != limits::AlarmChange::kRaised) {
    if (!SoundWanted()) beeper_.stop();
    return;
  }
  const limits::AlarmActions& actions = limits::ActionsOf(watch_.Settings(), event.alarm);
  if (actions.sound) {
    // Beeps at once. A timer already running is not restarted, so a second alarm keeps the current
    // rhythm.
    sound_();
    if (!beeper_.isActive()) beeper_.start();
  }
  if (!actions.command.empty()) {
    // Made when the first alarm with a command is raised.
    if (!commands_) commands_ = std::make_unique<limits::AlarmCommands>();
    const std::int64_t run = feed_ ? feed_->RunId() : 0;
    // The run id goes as text, and is empty when there is no feed or the id is 0.
    commands_->Raised(event, actions.command, run != 0 ? std::to_string(run) : std::string());
  }
  if (actions.stop) emit stopAsked(FromLatin1(limits::AlarmEventDetail(event)));
}

bool WindowAlarms::SoundWanted() const {
  const limits::LimitSettings& settings = watch_.Settings();
  // Only latched alarms whose actions ask for sound keep the beeper going.
  return std::any_of(States().begin(), States().end(), [&](const AlarmState& s) {
    return s.latched && limits::ActionsOf(settings, s.alarm).sound;
  });
}

WindowAlarms::Mark WindowAlarms::PanelMark() const {
  // The alarm whose condition holds first, else one that came back unacknowledged.
  std::optional<Mark> back;
  // States are scanned in order. Quantity alarms count only for the quantity the panel shows now.
  for (const AlarmState& state : States()) {
    if (!state.Shown()) continue;
    QString text;
    if (OfMeter(state)) {
      text = QStringLiteral("SILENT");
    } else if (state.alarm.quantity == shown_.quantity) {
      text = state.alarm.kind == AlarmKind::kLow ? QStringLiteral("LOW") : QStringLiteral("HIGH");
    } else {
      continue;
    }
    // The first shown alarm that is up wins at once. Otherwise the first one that came back is
    // kept, marked not up.
    if (state.up) return {text, true};
    if (!back) back = Mark{text, false};
  }
  return back.value_or(Mark{});
}

QString WindowAlarms::StatusText() const {
  // The newest of the alarms that hold now, else of those that came back.
  const AlarmState* first = nullptr;
  int shown = 0;
  for (const AlarmState& state : States()) {
    if (!state.Shown()) continue;
    ++shown;
    // An alarm that is up beats one that came back, and among equals the later start wins. For
    // example, a back alarm since 10:00 and an up one since 9:00 give the up one.
    if (!first || (state.up && !first->up) ||
        (state.up == first->up && state.since.utc_us > first->since.utc_us)) {
      first = &state;
    }
  }
  if (!first) return {};
  QString text = FromLatin1(limits::AlarmName(*first));
  text += first->up ? QStringLiteral(" since ") + LocalText(first->since)
                    : QStringLiteral(" at ") + LocalText(first->since) + QStringLiteral(", back");
  // For example, three shown alarms add " +2 more".
  if (shown > 1) text += QStringLiteral(" +%1 more").arg(shown - 1);
  return text;
}

bool WindowAlarms::AnyLatched() const {
  // Unlike SoundWanted, this counts every latched alarm, whatever its actions.
  return std::any_of(States().begin(), States().end(),
                     [](const AlarmState& s) { return s.latched; });
}

bool WindowAlarms::AnyUp() const {
  return std::any_of(States().begin(), States().end(), [](const AlarmState& s) { return s.up; });
}

}  // namespace ql
