/*
 * Turns a journal run into what a history picture draws. ReadHistoryRun reads the run's progress
 * once, collects its base units and distinct part settings in the order met, then TakeProgress
 * fills in state, newest sample time, user marks and events. RefreshHistoryRun polls progress with
 * the marks version it holds: a changed part count rebuilds the run whole, while an unchanged
 * state, newest time and marks leave it alone and return false. ReadHistoryPanels reads one
 * envelope, and optionally statistics, per base unit over a span, and HistoryPictureOf joins the
 * run and those panels.
 */
#include "qtsupport/history_source.h"

#include <algorithm>
#include <utility>

#include "base/utf8.h"
#include "journal/run_state.h"
#include "run/journal_sink.h"

namespace ql {

namespace {

// Events a run has at its ends or that change nothing drawn.
bool Shown(const std::string& kind) {
  // Kinds are compared by their journal name, so any kind other than start, stop and saved is
  // shown, including kinds the enum does not list.
  for (const RunEventKind hidden : {RunEventKind::kStart, RunEventKind::kStop, RunEventKind::kSaved}) {
    if (kind == RunEventName(hidden)) return false;
  }
  return true;
}

// The fields are Latin-1 bytes joined by single spaces, as in "DCV 3.999 Vdc".
QString PartText(const journal::PartEdge& part) {
  return QString::fromLatin1((part.function + " " + part.range + " " + part.unit).c_str());
}

std::int64_t NewestMs(const journal::RunProgress& progress) {
  // Starting from 0 means a run with no parts reports 0 as its newest time.
  std::int64_t newest = 0;
  for (const journal::PartEdge& part : progress.parts) newest = std::max(newest, part.last_ms);
  return newest;
}

// The run's state, newest sample, marks (when `progress` holds them: they
// changed) and events as they stand.
Status TakeProgress(journal::JournalReader& reader, journal::RunProgress& progress, HistoryRun& run) {
  run.parts = progress.parts.size();
  run.state = progress.state;
  run.live = journal::run_state::WasRecording(progress.state);
  run.last_ms = NewestMs(progress);
  // Marks come back only when the journal found them changed since the version passed to Progress;
  // otherwise the user_marks from an earlier read are kept and reused below.
  if (progress.marks) {
    run.marks_version = progress.marks_version;
    run.user_marks.clear();
    for (const journal::Mark& mark : *progress.marks) {
      // Integer division truncates: a mark 1,500,900 us after the start lands at 1500 ms.
      const std::int64_t ms = (mark.time.utc_us - run.start_us) / 1000;
      run.user_marks.push_back(
          {mark.id, ms, HistoryMarkKind::kUser,
           QStringLiteral("%1  %2").arg(HistoryLocalTime(run.start_us, run.offset_s, ms),
                                        QString::fromStdString(mark.text))});
    }
  }
  // Events are read again on every call, so a failure here returns with state, last_ms and user
  // marks already updated.
  StatusOr<std::vector<journal::StoredEvent>> events = reader.Events(run.id);
  if (!events.ok()) return events.status();
  // marks is rebuilt from scratch on each call: user marks first, then the shown events in the
  // order the reader returns them.
  run.marks = run.user_marks;
  for (const journal::StoredEvent& event : *events) {
    if (!Shown(event.kind)) continue;
    const std::int64_t ms = (event.utc_us - run.start_us) / 1000;
    QString text = QStringLiteral("%1  %2").arg(HistoryLocalTime(run.start_us, run.offset_s, ms),
                                                QString::fromLatin1(event.kind.c_str()));
    // A detail is UTF-8 (an alarm's words, a command's output) or a core
    // text in Latin-1. A mark is one line: an alarm command's output past
    // its first stays in the journal.
    if (!event.detail.empty()) {
      // section keeps only the text before the first newline, so "done\nmore" becomes "done".
      const QString detail = IsUtf8(event.detail) ? QString::fromStdString(event.detail)
                                                  : QString::fromLatin1(event.detail.c_str());
      text += QStringLiteral(": ") + detail.section(QLatin1Char('\n'), 0, 0);
    }
    // Events get id 0; only user marks carry the journal's id.
    run.marks.push_back({0, ms, HistoryMarkKind::kEvent, text});
  }
  return Status();
}

}  // namespace

StatusOr<HistoryRun> ReadHistoryRun(journal::JournalReader& reader, std::int64_t run_id) {
  StatusOr<journal::RunProgress> progress = reader.Progress(run_id, {});
  if (!progress.ok()) return progress.status();
  HistoryRun run;
  run.id = progress->id;
  run.start_us = progress->start_us;
  run.offset_s = progress->start_offset_s;
  // The parts as they stand, no sample counted: a month's run opens as fast as a minute's.
  QStringList texts;
  // Both lists drop duplicates by linear search and keep first-seen order.
  for (const journal::PartEdge& part : progress->parts) {
    if (std::find(run.base_units.begin(), run.base_units.end(), part.base_unit) == run.base_units.end())
      run.base_units.push_back(part.base_unit);
    // A dial turned to and fro names each setting once.
    if (!texts.contains(PartText(part))) texts << PartText(part);
  }
  run.description = texts.join(QStringLiteral(", "));
  // This comes after id, start and offset are set, because it places marks and events relative to
  // start_us.
  if (Status taken = TakeProgress(reader, *progress, run); !taken.ok()) return taken;
  return run;
}

StatusOr<bool> RefreshHistoryRun(journal::JournalReader& reader, HistoryRun& run) {
  StatusOr<journal::RunProgress> progress = reader.Progress(run.id, run.marks_version);
  if (!progress.ok()) return progress.status();
  // A different part count can add a base unit or a description text, so the run is read whole
  // rather than patched.
  if (progress->parts.size() != run.parts) {
    StatusOr<HistoryRun> whole = ReadHistoryRun(reader, run.id);
    if (!whole.ok()) return whole.status();
    run = std::move(*whole);
    return true;
  }
  // This return also skips reading events, so an event alone is picked up only once the state,
  // newest time or marks change too.
  if (progress->state == run.state && NewestMs(*progress) == run.last_ms && !progress->marks) return false;
  if (Status taken = TakeProgress(reader, *progress, run); !taken.ok()) return taken;
  return true;
}

StatusOr<std::vector<HistoryPanel>> ReadHistoryPanels(journal::JournalReader& reader,
                                                      const HistoryRun& run, journal::TimeSpan span,
                                                      int columns, bool stats) {
  journal::HistoryReader history(reader.Database());
  std::vector<HistoryPanel> panels;
  for (const std::string& unit : run.base_units) {
    // `columns` sets how many min-max segments the envelope is read with.
    StatusOr<journal::Envelope> envelope = history.RunEnvelope(run.id, unit, span, columns);
    if (!envelope.ok()) return envelope.status();
    HistoryPanel& panel = panels.emplace_back();
    panel.base_unit = unit;
    panel.read = span;
    // Range and flags read the envelope before it is moved into the panel; the move must stay
    // after them.
    panel.range = AutoRange(*envelope);
    panel.flags = EnvelopeFlags(*envelope, span, run.start_us, run.offset_s);
    panel.envelope = std::move(*envelope);
    // Without statistics, panel.stats stays empty and no statistics line is drawn.
    if (!stats) continue;
    const StatusOr<journal::SpanStats> figures = history.RunStats(run.id, unit, span);
    // One failing unit fails the whole call, and the panels read so far are dropped.
    if (!figures.ok()) return figures.status();
    panel.stats = HistoryStatsText(*figures, run.start_us, run.offset_s);
  }
  return panels;
}

HistoryPicture HistoryPictureOf(const HistoryRun& run, journal::TimeSpan visible,
                                std::vector<HistoryPanel> panels) {
  HistoryPicture picture;
  picture.run_id = run.id;
  picture.start_us = run.start_us;
  picture.offset_s = run.offset_s;
  picture.title = QStringLiteral("Run %1, %2")
                      .arg(run.id)
                      .arg(QString::fromStdString(journal::LocalDateTimeText(run.start_us, run.offset_s)));
  picture.description = run.description;
  picture.visible = visible;
  picture.panels = std::move(panels);
  // The run's marks are copied, so the run stays usable for later refreshes.
  picture.marks = run.marks;
  return picture;
}

}  // namespace ql
