// Arbitrary bytes as a journal file: opening it read-only, listing its runs,
// finding a run by its text, each run's parts and lines, and exporting each
// run as CSV never crash, never change the file and never make a lock file
// beside it; an export that succeeds starts with its header.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "journal/csv_export.h"
#include "journal/journal_lock.h"
#include "journal/journal_reader.h"
#include "scratch_file.h"

namespace {

// Enough runs and parts to reach every query; a damaged file may claim more.
constexpr std::size_t kMostRuns = 8;
constexpr std::size_t kMostParts = 8;

// Every read of one run: its parts, each part's lines, the run as CSV.
void ReadRun(ql::journal::JournalReader& reader, std::int64_t run_id, bool locale) {
  const auto parts = reader.Parts(run_id);
  if (parts.ok()) {
    for (std::size_t p = 0; p < parts->size() && p < kMostParts; ++p)
      static_cast<void>(reader.PartLines((*parts)[p].id));  // failing is allowed, crashing not
  }
  ql::CsvChoices choices = locale ? ql::LocaleCsvChoices(",", true) : ql::CsvChoices{};
  choices.bom = true;
  const ql::StatusOr<std::string> csv =
      ql::journal::ExportRunCsv(reader.Database(), run_id, 0, choices);
  if (csv.ok()) FUZZ_CHECK(csv->starts_with("\xEF\xBB\xBFtime"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string input = ql::fuzz::ScratchPath("journal.sqlite3");
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const char* suffix : {"-wal", "-shm"}) {
    std::error_code ignored;
    std::filesystem::remove(input + suffix, ignored);
  }
  FUZZ_CHECK(ql::fuzz::WriteWholeFile(input, bytes));

  ql::journal::JournalReader reader;
  if (reader.Open(input).ok()) {
    // The runs the list names, and those found by their text: a run the
    // list cannot show (a damaged sample time) is still read part by part.
    std::vector<std::int64_t> ids;
    const auto runs = reader.Runs();
    if (runs.ok()) {
      for (std::size_t r = 0; r < runs->size() && r < kMostRuns; ++r) ids.push_back((*runs)[r].id);
    }
    for (const char* text : {"last", "1"}) {
      const auto found = reader.FindRun(text);
      if (found.ok()) ids.push_back(*found);
    }
    for (std::size_t i = 0; i < ids.size(); ++i) ReadRun(reader, ids[i], i % 2 == 1);
  }
  FUZZ_CHECK(ql::fuzz::ReadWholeFile(input) == bytes);
  FUZZ_CHECK(!std::filesystem::exists(ql::journal::LockPath(input)));
  return 0;
}
