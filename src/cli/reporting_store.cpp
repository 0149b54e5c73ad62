/*
 * Reports only the first failed write on stderr, naming the subcommand, and hands every status
 * back unchanged.
 */
#include "cli/reporting_store.h"

#include "cli/output.h"

namespace ql::cli {

Status ReportingStore::Said(Status status) {
  if (!status.ok() && !said_) {
    said_ = true;
    PrintError("quintaline-cli " + command_ + ": the settings were not saved: " + status.reason());
  }
  return status;
}

}  // namespace ql::cli
