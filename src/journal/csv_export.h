#pragma once
// A run's samples as CSV (files/csv_text.h: the byte order mark, '.' and ','
// or a locale's decimal separator and ';'), one row a sample:
//
//   time,seconds,value,over,unit,function,part,base_value,base_unit
//   2026-12-10T14:02:37.250+01:00,0.5,12.34,no,mVdc,DCV,1,0.01234,V
//
// time is ISO 8601 with milliseconds and the offset from UTC; seconds count
// from the run's start; value is empty when over range; base_value is the
// value in base_unit, the unit without prefix and coupling, so that the
// parts of a run that changed range compare.

#include <cstdint>
#include <limits>
#include <string>

#include "base/status.h"
#include "files/csv_text.h"
#include "journal/history_reader.h"
#include "journal/journal_db.h"

namespace ql::journal {

// Every sample of a run, whatever its time.
inline constexpr TimeSpan kWholeRun{std::numeric_limits<std::int64_t>::min(),
                                    std::numeric_limits<std::int64_t>::max()};

// The samples of `run_id` (of part `part_seq` alone when it is > 0) whose
// time lies in `span`; the failure when the journal cannot be read or holds
// no such run or part.
StatusOr<std::string> ExportRunCsv(Db& db, std::int64_t run_id, int part_seq,
                                   const CsvChoices& choices, TimeSpan span = kWholeRun);

}  // namespace ql::journal
