/*
 * Reads a broker password from a file and accepts only a small regular file that nobody but its
 * owner may access. The file is opened first and every check runs on the open descriptor; then the
 * whole content is read, one trailing line end is stripped, and an empty result is refused. WhoMay
 * turns the offending permission bits into words for the refusal message.
 */
#include "publish/password_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/error_text.h"
#include "base/unique_fd.h"

namespace ql::publish {

namespace {

// A password is a line; anything longer is no password file.
constexpr off_t kMaxBytes = 4096;

// "group read and write, others read" for the bits of 077 that are set.
std::string WhoMay(mode_t mode) {
  // add masks one class's bits, and right tests each of them against the mode. For mode 0664 this
  // gives "group may read and write, others may read".
  std::string text;
  const auto add = [&](const char* who, mode_t bits) {
    std::string rights;
    const auto right = [&](mode_t bit, const char* what) {
      if ((mode & bit) == 0) return;
      if (!rights.empty()) rights += " and ";
      rights += what;
    };
    right(bits & 0444, "read");
    right(bits & 0222, "write");
    right(bits & 0111, "execute");
    if (rights.empty()) return;
    if (!text.empty()) text += ", ";
    text += std::string(who) + " may " + rights;
  };
  add("group", S_IRWXG);
  add("others", S_IRWXO);
  return text;
}

}  // namespace

StatusOr<std::string> ReadPasswordFile(const std::string& key, const std::string& path) {
  const std::string where = key + " " + path;
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd.Valid()) {
    const int error = errno;
    // A missing file is NotFound; any other open failure, such as lacking permission, is Denied.
    return error == ENOENT ? Status::NotFound(where + ": no such file")
                           : Status::Denied(ErrorText(where, error));
  }
  // The checks are of the file opened, not of whatever the path names later.
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0) return Status::IoError(ErrorText(where, errno));
  if (S_ISDIR(info.st_mode)) return Status::Invalid(where + " is a folder, not a password file");
  if (!S_ISREG(info.st_mode)) return Status::Invalid(where + " is not a regular file");
  // Any group or other bit is refused, even execute alone. Mode 0640 gives "has mode 0640 (group
  // may read)".
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", info.st_mode & 07777);
    return Status::Denied(where + " has mode " + mode + " (" + WhoMay(info.st_mode) +
                          "); only its owner may use it: chmod 600 " + path);
  }
  // The size is checked before the buffer is allocated, so the buffer never exceeds 4096 bytes.
  if (info.st_size > kMaxBytes) return Status::TooLarge(where + " is too large for a password");
  std::string text(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t got = 0;
  // Reads until the size reported by fstat is filled, retrying on EINTR. A file that shrinks
  // meanwhile ends the loop early, and the text is cut to what arrived.
  while (got < text.size()) {
    const ssize_t n = ::read(fd.Get(), text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Status::IoError(ErrorText(where, errno));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
  // Strips one LF, then one CR, so both Unix and Windows line ends go. A file holding only a line
  // end ends up empty and is refused.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!text.empty() && text.back() == '\r') text.pop_back();
  if (text.empty()) return Status::Invalid(where + " is empty");
  return text;
}

}  // namespace ql::publish
