#include "journal/move_aside.h"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "base/error_text.h"

namespace ql::journal {

namespace {

// Past this many files of one second's name something else is wrong.
constexpr int kMostSuffixes = 1000;

std::string UtcStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

}  // namespace

int RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL) return errno;
  // A file system without that flag: a second name, which link() never
  // puts over an existing one, then the first name goes.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  return ::unlink(from.c_str()) == 0 ? 0 : errno;
}

Status MoveAsideTo(const std::string& path, const std::string& tag, std::string& aside) {
  const std::string stamped = path + tag + UtcStamp();
  for (int n = 1; n <= kMostSuffixes; ++n) {
    const std::string name = n == 1 ? stamped : stamped + "-" + std::to_string(n);
    const int error = RenameNoReplace(path, name);
    if (error == 0) {
      aside = name;
      return Status::Ok();
    }
    if (error != EEXIST) return Status::IoError(ErrorText("cannot move " + path + " aside", error));
  }
  return Status::IoError(path + ": every name to move it aside to is taken");
}

}  // namespace ql::journal
