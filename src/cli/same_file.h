#pragma once
// Whether two names lead to one file, so that a command never writes one of
// its outputs over its input, its journal, its settings or its port.

#include <string>

namespace ql::cli {

// True iff `a` and `b` are the same path once made absolute and tidied
// (links of the folders followed; the file need not exist), or both name an
// existing file with the same device and inode (a link, a second name).
bool SameFile(const std::string& a, const std::string& b);

// A file written from the journal must not replace it: what is wrong when
// `out`, given with `option`, is the journal, else an empty text.
std::string OverJournal(const std::string& option, const std::string& out,
                        const std::string& journal);

}  // namespace ql::cli
