/*
 * Turns what the journal writer reports into one-line texts: the crash notice's wording and the
 * message pane's progress of summary building.
 */
#include "app/shell/journal_notice.h"

#include <QStringList>

#include <string>

#include "journal/journal_reader.h"

namespace ql {

QString UnfinishedRunsNotice(const std::vector<journal::UnfinishedRun>& runs) {
  if (runs.empty()) return {};
  // With several runs only their ids are listed, for example "Runs 4, 7 did not finish"; a single
  // run also gets its local start time and reading count.
  if (runs.size() > 1) {
    QStringList numbers;
    for (const journal::UnfinishedRun& run : runs) numbers << QString::number(run.id);
    return QStringLiteral(
               "Runs %1 did not finish: the program ended during them. "
               "Tools > Journal recovers their readings.")
        .arg(numbers.join(QStringLiteral(", ")));
  }
  const journal::UnfinishedRun& run = runs.front();
  const std::string start = journal::LocalDateTimeText(run.start_us, run.start_offset_s);
  return QStringLiteral(
             "Run %1 of %2 did not finish: the program ended during it. "
             "Tools > Journal recovers its %3 readings.")
      .arg(run.id)
      .arg(QString::fromStdString(start))
      .arg(run.samples);
}

QString SummaryNewsText(const journal::SummaryNews& news) {
  if (news.finished) {
    return news.runs == 1 ? QStringLiteral("Summaries built for 1 older run.")
                          : QStringLiteral("Summaries built for %1 older runs.").arg(news.runs);
  }
  // A total of 0 shows 0 % instead of dividing by zero. Integer division truncates: 2 of 5 gives
  // 200 / 5 = 40, and 1 of 3 gives 33.
  const std::int64_t percent = news.total > 0 ? news.done * 100 / news.total : 0;
  return QStringLiteral("Building summaries: run %1, %2 %").arg(news.run_id).arg(percent);
}

}  // namespace ql
