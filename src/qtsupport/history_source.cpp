#include "qtsupport/history_source.h"

#include <algorithm>
#include <utility>

#include "run/journal_sink.h"

namespace ql {

namespace {

// Events a run has at its ends or that change nothing drawn.
bool Shown(const std::string& kind) {
  for (const RunEventKind hidden : {RunEventKind::kStart, RunEventKind::kStop, RunEventKind::kSaved}) {
    if (kind == RunEventName(hidden)) return false;
  }
  return true;
}

QString PartText(const journal::PartSummary& part) {
  return QString::fromLatin1((part.function + " " + part.range + " " + part.unit).c_str());
}

}  // namespace

StatusOr<HistoryRun> ReadHistoryRun(journal::JournalReader& reader, std::int64_t run_id) {
  StatusOr<std::vector<journal::RunSummary>> runs = reader.Runs();
  if (!runs.ok()) return runs.status();
  const auto found = std::find_if(runs->begin(), runs->end(), [&](const journal::RunSummary& r) {
    return r.id != 0 && (run_id == 0 || r.id == run_id);
  });
  if (found == runs->end()) return Status::NotFound("The journal holds no such run.");
  HistoryRun run;
  run.id = found->id;
  run.start_us = found->start_us;
  run.offset_s = found->start_offset_s;
  run.live = found->state == "recording" || found->state == "paused";
  QStringList parts;
  for (const journal::PartSummary& part : found->part_list) {
    if (std::find(run.base_units.begin(), run.base_units.end(), part.base_unit) == run.base_units.end())
      run.base_units.push_back(part.base_unit);
    run.last_ms = std::max(run.last_ms, part.last_ms);
    // A dial turned to and fro names each setting once.
    if (!parts.contains(PartText(part))) parts << PartText(part);
  }
  run.description = parts.join(QStringLiteral(", "));

  StatusOr<std::vector<journal::Mark>> marks = reader.Marks(run.id);
  if (!marks.ok()) return marks.status();
  for (const journal::Mark& mark : *marks) {
    const std::int64_t ms = (mark.time.utc_us - run.start_us) / 1000;
    run.marks.push_back({ms, HistoryMarkKind::kUser,
                         QStringLiteral("%1  %2").arg(HistoryLocalTime(run.start_us, run.offset_s, ms),
                                                      QString::fromStdString(mark.text))});
  }
  StatusOr<std::vector<journal::StoredEvent>> events = reader.Events(run.id);
  if (!events.ok()) return events.status();
  for (const journal::StoredEvent& event : *events) {
    if (!Shown(event.kind)) continue;
    const std::int64_t ms = (event.utc_us - run.start_us) / 1000;
    QString text = QStringLiteral("%1  %2").arg(HistoryLocalTime(run.start_us, run.offset_s, ms),
                                                QString::fromLatin1(event.kind.c_str()));
    if (!event.detail.empty()) text += QStringLiteral(": ") + QString::fromLatin1(event.detail.c_str());
    run.marks.push_back({ms, HistoryMarkKind::kEvent, text});
  }
  return run;
}

StatusOr<std::vector<HistoryPanel>> ReadHistoryPanels(journal::JournalReader& reader,
                                                      const HistoryRun& run, journal::TimeSpan span,
                                                      int columns, bool stats) {
  journal::HistoryReader history(reader.Database());
  std::vector<HistoryPanel> panels;
  for (const std::string& unit : run.base_units) {
    StatusOr<journal::Envelope> envelope = history.RunEnvelope(run.id, unit, span, columns);
    if (!envelope.ok()) return envelope.status();
    HistoryPanel& panel = panels.emplace_back();
    panel.base_unit = unit;
    panel.read = span;
    panel.range = AutoRange(*envelope);
    panel.flags = EnvelopeFlags(*envelope, span, run.start_us, run.offset_s);
    panel.envelope = std::move(*envelope);
    if (!stats) continue;
    const StatusOr<journal::SpanStats> figures = history.RunStats(run.id, unit, span);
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
  picture.marks = run.marks;
  return picture;
}

}  // namespace ql
