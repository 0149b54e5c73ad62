#pragma once
// A run's items that could not be committed yet, kept in a file beside the
// journal ("<journal>.spill-<run uid>") until they are. Written with plain
// write() calls, so whatever was appended survives a killed process; read
// back as far as it is sound.
//
// The file is "QLSPILL1" and then records, each a 4-byte little-endian
// payload length, the payload's CRC-32 (little-endian) and the payload
// (EncodeItem). A record cut short or with a wrong checksum ends the sound
// part of the file.
//
// The process that writes a spill holds an open-file-description write lock
// on the whole file for as long as it may still append; the kernel drops it
// when the process dies. Another process merges a spill only after taking
// that lock itself (SpillFile::Claim).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "base/unique_fd.h"
#include "journal/journal_item.h"

namespace ql::journal {

// The item as a spill record's payload, and back; nullopt for a payload
// that is no item.
std::string EncodeItem(const Item& item);
std::optional<Item> DecodeItem(std::string_view payload);

// "<journal>.spill-<uid>".
std::string SpillPath(const std::string& journal, const std::string& uid);
// The spill files beside `journal` (not those moved aside), sorted by name.
std::vector<std::string> SpillFiles(const std::string& journal);

class SpillFile {
 public:
  // Creates the spill at `path` (or opens an existing one to append) and
  // takes its lock. Busy when another process holds it; Invalid when an
  // existing file is not whole records, which are never appended to.
  static Status Create(const std::string& path, SpillFile& out);
  // Takes the lock of an existing spill whose owner ended, to merge it.
  // Busy while its owner lives; NotFound when it is gone (also when its last
  // holder removed it or moved it aside meanwhile).
  static Status Claim(const std::string& path, SpillFile& out);

  bool IsOpen() const { return fd_.Get() >= 0; }
  const std::string& Path() const { return path_; }

  // Appends the items' records in one write() where it can. On failure
  // (a full disk), whatever part of them reached the file is cut off again,
  // so the file still ends on a whole record, and none of them counts as
  // spilled.
  Status Append(const std::vector<Item>& items);

  // Reads the sound records from the start of the file. An empty file is
  // sound: its writer was stopped before it wrote the header.
  struct Contents {
    std::vector<Item> items;
    bool damaged = false;  // something past the sound records: cut short or bad
    std::string problem;   // what, when damaged
  };
  Status Read(Contents& out) const;

  // Removes the file (all of it is committed) and lets the lock go, also
  // when the removal fails.
  Status Remove();
  // Renames the file to "<path>.damaged-<UTC time>" without replacing any
  // file, and lets the lock go, also when the rename fails. The new name is
  // in `aside`.
  Status MoveAside(std::string& aside);
  // Lets the lock go and closes the file, keeping it.
  void Release();

 private:
  UniqueFd fd_;
  std::string path_;
};

// Reads a spill without taking its lock and without changing it, for a
// listing: the run's uid and how many samples it holds.
struct SpillSummary {
  std::string uid;
  std::int64_t samples = 0;
  bool damaged = false;
};
Status SummariseSpill(const std::string& path, SpillSummary& out);

}  // namespace ql::journal
