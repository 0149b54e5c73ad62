/*
 * Builds the measuring view over in-memory settings and a line whose callback always returns empty
 * text, and runs the view's creation steps. It opens a file by sending the view File Open. It also
 * writes a command's output file all at once.
 */
#include "cli/file_view.h"

#include "cli/args.h"
#include "cli/output.h"
#include "cli/same_file.h"
#include "files/atomic_file.h"
#include "run/ids.h"

namespace ql::cli {

// The members the view is built from are declared before view_, so they exist before view_ is
// constructed.
FileView::FileView()
    : line_([](const std::string&) { return std::string(); }),
      view_(host_.Parts(), store_, clock_, line_) {
  view_.OnCreate();
  view_.OnInitialUpdate();
}

bool FileView::Open(const std::string& path) {
  host_.SetOpenPath(path);
  // Counting the message boxes before and after File Open tells success: any new box means the
  // open failed.
  const int before = host_.MessageCount();
  view_.OnCommand(cmd::kFileOpen);
  return host_.MessageCount() == before;
}

int WriteOutputFile(std::string_view command, const std::string& input, const std::string& output,
                    const QByteArray& bytes) {
  const std::string prefix = "quintaline-cli " + std::string(command) + ": ";
  // The input is checked first, so an output naming the input fails with nothing written.
  if (SameFile(input, output)) {
    PrintError(prefix + "cannot write " + output + ": it is the input file " + input);
    return kExitFailed;
  }
  const std::string_view contents(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  if (const Status status = WriteFileAtomically(output, contents); !status.ok()) {
    PrintError(prefix + status.reason());
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace ql::cli
