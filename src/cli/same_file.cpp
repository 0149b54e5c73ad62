/*
 * Decides whether two paths reach one file: by device and inode when both can be stat'ed, else by
 * comparing their absolute, tidied forms; OverJournal turns a match with the journal into a
 * refusal text.
 */
#include "cli/same_file.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace ql::cli {

namespace {

std::filesystem::path Tidy(const std::string& path) {
  std::error_code ec;
  std::filesystem::path tidy =
      std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
  // If ec holds an error the plain path is only lexically normalised, so "a/./b" still equals
  // "a/b".
  return ec ? std::filesystem::path(path).lexically_normal() : tidy;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  if (::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0)
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  return a == b || Tidy(a) == Tidy(b);
}

std::string OverJournal(const std::string& option, const std::string& out,
                        const std::string& journal) {
  if (!SameFile(out, journal)) return {};
  return option + " " + out + " is the journal itself; choose another file";
}

}  // namespace ql::cli
