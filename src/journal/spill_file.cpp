#include "journal/spill_file.h"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <utility>

#include "base/error_text.h"
#include "journal/crc32.h"
#include "journal/move_aside.h"

namespace ql::journal {
namespace {

constexpr std::string_view kMagic = "QLSPILL1";
// Payload length and its CRC-32 before each payload.
constexpr std::size_t kRecordHeader = 8;
// No item comes near this; a length above it is damage, not a record.
constexpr std::size_t kMaxPayload = 16u << 20;
constexpr std::string_view kSpillInfix = ".spill-";
constexpr std::size_t kUidDigits = 32;
// A spill removed by its last holder between our open and our lock is
// opened again, the new file then being ours; more than a few such races
// in a row mean something else is at work.
constexpr int kOpenAttempts = 5;

// The first byte of a payload. Fixed here, not taken from the variant's
// order, so that reordering Item does not change what old spills mean.
enum Kind : std::uint8_t {
  kRunKind = 1,
  kPartKind = 2,
  kSampleKind = 3,
  kEventKind = 4,
  kSummaryKind = 5,
};

void PutU8(std::string& out, std::uint8_t value) { out.push_back(static_cast<char>(value)); }

void PutU32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i, value >>= 8) out.push_back(static_cast<char>(value & 0xFFu));
}

void PutU64(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i, value >>= 8) out.push_back(static_cast<char>(value & 0xFFu));
}

void PutI32(std::string& out, std::int32_t value) {
  PutU32(out, static_cast<std::uint32_t>(value));
}
void PutI64(std::string& out, std::int64_t value) {
  PutU64(out, static_cast<std::uint64_t>(value));
}
void PutF64(std::string& out, double value) { PutU64(out, std::bit_cast<std::uint64_t>(value)); }

void PutString(std::string& out, std::string_view text) {
  PutU32(out, static_cast<std::uint32_t>(text.size()));
  out.append(text);
}

void PutOptional(std::string& out, const std::optional<double>& value) {
  PutU8(out, value ? 1 : 0);
  if (value) PutF64(out, *value);
}

void PutTime(std::string& out, const WallTime& time) {
  PutI64(out, time.utc_us);
  PutI32(out, time.utc_offset_s);
}

// `count` bytes little-endian; the caller has checked there are that many.
std::uint64_t Unpack(std::string_view bytes, std::size_t count) {
  std::uint64_t value = 0;
  for (std::size_t i = count; i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[i]);
  return value;
}

std::uint32_t UnpackU32(std::string_view bytes) {
  return static_cast<std::uint32_t>(Unpack(bytes, 4));
}

// Takes fields off the front of a payload; each call fails, taking nothing,
// where the payload has too few bytes left.
class Fields {
 public:
  explicit Fields(std::string_view bytes) : rest_(bytes) {}

  bool AtEnd() const { return rest_.empty(); }

  bool U8(std::uint8_t& value) {
    if (rest_.empty()) return false;
    value = static_cast<std::uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return true;
  }
  bool I32(std::int32_t& value) {
    std::uint64_t bits = 0;
    if (!Take(4, bits)) return false;
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
    return true;
  }
  bool I64(std::int64_t& value) {
    std::uint64_t bits = 0;
    if (!Take(8, bits)) return false;
    value = static_cast<std::int64_t>(bits);
    return true;
  }
  bool F64(double& value) {
    std::uint64_t bits = 0;
    if (!Take(8, bits)) return false;
    value = std::bit_cast<double>(bits);
    return true;
  }
  bool String(std::string& text) {
    std::uint64_t bits = 0;
    if (!Take(4, bits)) return false;
    const std::size_t length = static_cast<std::uint32_t>(bits);
    if (length > rest_.size()) return false;
    text.assign(rest_.substr(0, length));
    rest_.remove_prefix(length);
    return true;
  }
  bool Optional(std::optional<double>& value) {
    std::uint8_t present = 0;
    if (!U8(present) || present > 1) return false;
    value.reset();
    if (present == 0) return true;
    double number = 0;
    if (!F64(number)) return false;
    value = number;
    return true;
  }
  bool Time(WallTime& time) { return I64(time.utc_us) && I32(time.utc_offset_s); }
  // For fields whose type is not a fixed-width one (int, long long).
  template <class T>
  bool I32As(T& value) {
    std::int32_t number = 0;
    if (!I32(number)) return false;
    value = number;
    return true;
  }
  template <class T>
  bool I64As(T& value) {
    std::int64_t number = 0;
    if (!I64(number)) return false;
    value = number;
    return true;
  }

 private:
  bool Take(std::size_t count, std::uint64_t& bits) {
    if (rest_.size() < count) return false;
    bits = Unpack(rest_, count);
    rest_.remove_prefix(count);
    return true;
  }

  std::string_view rest_;
};

// A switch without default: a kind added to RunEventKind and not here stops
// the build, instead of its events making spills look damaged.
bool KnownEventKind(std::int32_t number) {
  switch (static_cast<RunEventKind>(number)) {
    case RunEventKind::kStart:
    case RunEventKind::kPause:
    case RunEventKind::kResume:
    case RunEventKind::kStop:
    case RunEventKind::kListCleared:
    case RunEventKind::kLineLost:
    case RunEventKind::kLineBack:
    case RunEventKind::kMeterSilent:
    case RunEventKind::kMeterHeardAgain:
    case RunEventKind::kSaved:
    case RunEventKind::kJournalError:
    case RunEventKind::kSamplingChanged:
    case RunEventKind::kAlarmRaised:
    case RunEventKind::kAlarmCleared:
    case RunEventKind::kAlarmAcknowledged:
    case RunEventKind::kLimitsInForce:
    case RunEventKind::kAlarmCommand:
      return true;
  }
  return false;
}

void Put(std::string& out, const RunItem& item) {
  PutU8(out, kRunKind);
  PutString(out, item.uid);
  PutString(out, item.info.program_version);
  PutString(out, item.info.face);
  PutString(out, item.info.device_path);
  PutString(out, item.info.port_name);
  PutI64(out, item.info.sampling_ms);
  PutF64(out, item.info.db_reference);
  PutTime(out, item.start);
  PutI64(out, item.pid);
  PutString(out, item.boot_id);
}

void Put(std::string& out, const PartItem& item) {
  PutU8(out, kPartKind);
  PutI32(out, item.seq);
  PutString(out, item.part.function);
  PutString(out, item.part.unit);
  PutString(out, item.part.range);
  PutString(out, item.part.base_unit);
  PutF64(out, item.part.factor);
}

void Put(std::string& out, const SampleItem& item) {
  PutU8(out, kSampleKind);
  PutI32(out, item.part_seq);
  PutI64(out, item.number);
  PutTime(out, item.time);
  PutOptional(out, item.value);
  PutString(out, item.line);
}

void Put(std::string& out, const EventItem& item) {
  PutU8(out, kEventKind);
  PutI64(out, item.seq);
  PutI32(out, static_cast<std::int32_t>(item.event.kind));
  PutTime(out, item.event.time);
  PutString(out, item.event.detail);
}

void PutSummarySample(std::string& out, const SummarySample& sample) {
  PutI64(out, sample.number);
  PutI64(out, sample.ms);
  PutOptional(out, sample.value);
}

void Put(std::string& out, const SummaryItem& item) {
  PutU8(out, kSummaryKind);
  PutI32(out, item.part_seq);
  PutI32(out, item.row.level);
  PutI64(out, item.row.slot);
  const Summary& f = item.row.figures;
  PutI64(out, f.count);
  PutI64(out, f.over);
  for (const double value : {f.min, f.max, f.mean, f.m2, f.area}) PutF64(out, value);
  PutSummarySample(out, f.first);
  PutSummarySample(out, f.last);
}

bool Get(Fields& in, RunItem& item) {
  return in.String(item.uid) && in.String(item.info.program_version) && in.String(item.info.face) &&
         in.String(item.info.device_path) && in.String(item.info.port_name) &&
         in.I64As(item.info.sampling_ms) && in.F64(item.info.db_reference) && in.Time(item.start) &&
         in.I64(item.pid) && in.String(item.boot_id);
}

bool Get(Fields& in, PartItem& item) {
  return in.I32As(item.seq) && in.String(item.part.function) && in.String(item.part.unit) &&
         in.String(item.part.range) && in.String(item.part.base_unit) && in.F64(item.part.factor);
}

bool Get(Fields& in, SampleItem& item) {
  return in.I32As(item.part_seq) && in.I64(item.number) && in.Time(item.time) &&
         in.Optional(item.value) && in.String(item.line);
}

bool Get(Fields& in, EventItem& item) {
  std::int32_t kind = 0;
  if (!in.I64(item.seq) || !in.I32(kind) || !KnownEventKind(kind)) return false;
  item.event.kind = static_cast<RunEventKind>(kind);
  return in.Time(item.event.time) && in.String(item.event.detail);
}

bool Get(Fields& in, SummarySample& sample) {
  return in.I64(sample.number) && in.I64(sample.ms) && in.Optional(sample.value);
}

bool Get(Fields& in, SummaryItem& item) {
  Summary& f = item.row.figures;
  return in.I32As(item.part_seq) && in.I32(item.row.level) && item.row.level >= 0 &&
         item.row.level < kSummaryLevels && in.I64(item.row.slot) && in.I64(f.count) &&
         in.I64(f.over) && in.F64(f.min) && in.F64(f.max) && in.F64(f.mean) && in.F64(f.m2) &&
         in.F64(f.area) && Get(in, f.first) && Get(in, f.last);
}

template <class T>
std::optional<Item> DecodeAs(Fields& in) {
  T item;
  if (!Get(in, item) || !in.AtEnd()) return std::nullopt;
  return Item(std::move(item));
}

std::string At(std::size_t offset) { return " at byte " + std::to_string(offset); }

// Hands each item of the sound records of `bytes` (a whole spill file) to
// `take`. Returns what is wrong past them; empty when all is sound. An empty
// file is sound: its writer was stopped before it wrote the header.
template <class Take>
std::string ScanRecords(std::string_view bytes, Take&& take) {
  if (bytes.empty()) return {};
  if (!bytes.starts_with(kMagic)) return "not a spill file: no header";
  for (std::size_t at = kMagic.size(); at < bytes.size();) {
    const std::string_view rest = bytes.substr(at);
    if (rest.size() < kRecordHeader) return "a record cut short" + At(at);
    const std::size_t length = UnpackU32(rest);
    if (length > kMaxPayload) {
      return "a record" + At(at) + " claims " + std::to_string(length) + " bytes";
    }
    if (rest.size() - kRecordHeader < length) return "a record cut short" + At(at);
    const std::string_view payload = rest.substr(kRecordHeader, length);
    if (Crc32(payload) != UnpackU32(rest.substr(4))) return "a wrong checksum" + At(at);
    std::optional<Item> item = DecodeItem(payload);
    if (!item) return "a record" + At(at) + " that holds no item";
    take(std::move(*item));
    at += kRecordHeader + payload.size();
  }
  return {};
}

Status OpenFailure(const std::string& path, int error) {
  if (error == ENOENT) return Status::NotFound(ErrorText(path, error));
  if (error == EACCES || error == EPERM) return Status::Denied(ErrorText(path, error));
  return Status::IoError(ErrorText(path, error));
}

// The whole file from its start, whatever the descriptor's offset.
Status ReadWhole(int fd, const std::string& path, std::string& bytes) {
  struct stat entry {};
  if (::fstat(fd, &entry) != 0) return Status::IoError(ErrorText(path, errno));
  bytes.clear();
  bytes.reserve(static_cast<std::size_t>(entry.st_size));
  char chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::pread(fd, chunk, sizeof chunk, static_cast<off_t>(bytes.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Status::IoError(ErrorText(path, errno));
    if (n == 0) return Status::Ok();
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
}

// 0, or the errno of the write that failed.
int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// A write to `path` failed with `error`: the part of it that reached the
// file is cut off again, back to `size`.
Status WriteFailure(int fd, const std::string& path, off_t size, int error) {
  std::string reason = ErrorText(path, error);
  if (::ftruncate(fd, size) != 0) {
    reason += " (" + ErrorText("and cutting off the part written", errno) + ")";
  }
  return Status::IoError(reason);
}

// Open-file-description locks: held by the open file, not the process, so
// they conflict between two descriptors of one process too, and they go
// when the last descriptor of that open file does, also in a killed process.
bool SetLock(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  lock.l_pid = 0;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

Status Lock(int fd, const std::string& path) {
  if (SetLock(fd, F_WRLCK)) return Status::Ok();
  if (errno == EAGAIN || errno == EACCES) return Status::Busy(path + ": in use by another process");
  return Status::IoError(ErrorText(path, errno));
}

// Whether `path` still names the file open at `fd`: its last holder may
// have removed it or moved it aside while we waited for the lock.
Status StillNamed(int fd, const std::string& path, bool& same) {
  struct stat opened {};
  struct stat named {};
  if (::fstat(fd, &opened) != 0) return Status::IoError(ErrorText(path, errno));
  if (::lstat(path.c_str(), &named) != 0) {
    if (errno != ENOENT) return Status::IoError(ErrorText(path, errno));
    same = false;
    return Status::Ok();
  }
  same = opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
  return Status::Ok();
}

// Opens `path` with `flags` and takes its lock, as the file that still goes
// by that name. `retry` is set where the name went to another file or none.
Status OpenLocked(const std::string& path, int flags, UniqueFd& fd, bool& retry) {
  retry = false;
  fd = UniqueFd(::open(path.c_str(), flags | O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (!fd.Valid()) return OpenFailure(path, errno);
  if (Status status = Lock(fd.Get(), path); !status.ok()) return status;
  bool same = false;
  if (Status status = StillNamed(fd.Get(), path, same); !status.ok()) return status;
  retry = !same;
  return Status::Ok();
}

bool IsSpillName(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + kUidDigits || !name.starts_with(prefix)) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

std::string EncodeItem(const Item& item) {
  std::string out;
  std::visit([&out](const auto& alternative) { Put(out, alternative); }, item);
  return out;
}

std::optional<Item> DecodeItem(std::string_view payload) {
  Fields in(payload);
  std::uint8_t kind = 0;
  if (!in.U8(kind)) return std::nullopt;
  switch (kind) {
    case kRunKind:
      return DecodeAs<RunItem>(in);
    case kPartKind:
      return DecodeAs<PartItem>(in);
    case kSampleKind:
      return DecodeAs<SampleItem>(in);
    case kEventKind:
      return DecodeAs<EventItem>(in);
    case kSummaryKind:
      return DecodeAs<SummaryItem>(in);
    default:
      return std::nullopt;
  }
}

std::string SpillPath(const std::string& journal, const std::string& uid) {
  return journal + std::string(kSpillInfix) + uid;
}

std::vector<std::string> SpillFiles(const std::string& journal) {
  namespace fs = std::filesystem;
  const std::size_t slash = journal.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : journal.substr(0, slash == 0 ? 1 : slash);
  const std::string prefix =
      journal.substr(slash == std::string::npos ? 0 : slash + 1) + std::string(kSpillInfix);
  std::vector<std::string> found;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!IsSpillName(name, prefix)) continue;
    std::error_code ignored;  // a file gone since the listing is no spill
    if (it->symlink_status(ignored).type() != fs::file_type::regular) continue;
    found.push_back(SpillPath(journal, name.substr(prefix.size())));
  }
  std::sort(found.begin(), found.end());
  return found;
}

Status SpillFile::Create(const std::string& path, SpillFile& out) {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    UniqueFd fd;
    bool retry = false;
    if (Status status = OpenLocked(path, O_CREAT, fd, retry); !status.ok()) return status;
    if (retry) continue;
    std::string bytes;
    if (Status status = ReadWhole(fd.Get(), path, bytes); !status.ok()) return status;
    if (bytes.empty()) {
      // Nothing of a failed header may stay: an empty file is taken as new.
      if (const int error = WriteAll(fd.Get(), kMagic); error != 0) {
        return WriteFailure(fd.Get(), path, 0, error);
      }
    } else if (const std::string problem = ScanRecords(bytes, [](Item&&) {}); !problem.empty()) {
      std::string why = path;
      why.append(": ").append(problem).append("; not appending to it");
      return Status::Invalid(std::move(why));
    }
    out.fd_ = std::move(fd);
    out.path_ = path;
    return Status::Ok();
  }
  return Status::Busy(path + ": replaced again and again while being opened");
}

Status SpillFile::Claim(const std::string& path, SpillFile& out) {
  UniqueFd fd;
  bool retry = false;
  if (Status status = OpenLocked(path, 0, fd, retry); !status.ok()) return status;
  if (retry) return Status::NotFound(path + ": merged or moved aside by another process");
  out.fd_ = std::move(fd);
  out.path_ = path;
  return Status::Ok();
}

Status SpillFile::Append(const std::vector<Item>& items) {
  if (!IsOpen()) return Status::IoError(path_ + ": not open");
  std::string records;
  for (const Item& item : items) {
    const std::string payload = EncodeItem(item);
    if (payload.size() > kMaxPayload) {
      return Status::TooLarge(path_ + ": an item of " + std::to_string(payload.size()) + " bytes");
    }
    PutU32(records, static_cast<std::uint32_t>(payload.size()));
    PutU32(records, Crc32(payload));
    records += payload;
  }
  if (records.empty()) return Status::Ok();
  struct stat before {};
  if (::fstat(fd_.Get(), &before) != 0) return Status::IoError(ErrorText(path_, errno));
  const int error = WriteAll(fd_.Get(), records);
  return error == 0 ? Status::Ok() : WriteFailure(fd_.Get(), path_, before.st_size, error);
}

Status SpillFile::Read(Contents& out) const {
  if (!IsOpen()) return Status::IoError(path_ + ": not open");
  std::string bytes;
  if (Status status = ReadWhole(fd_.Get(), path_, bytes); !status.ok()) return status;
  Contents contents;
  contents.problem =
      ScanRecords(bytes, [&contents](Item&& item) { contents.items.push_back(std::move(item)); });
  contents.damaged = !contents.problem.empty();
  out = std::move(contents);
  return Status::Ok();
}

Status SpillFile::Remove() {
  if (!IsOpen()) return Status::IoError(path_ + ": not open");
  Status status =
      ::unlink(path_.c_str()) == 0 ? Status::Ok() : Status::IoError(ErrorText(path_, errno));
  Release();
  return status;
}

Status SpillFile::MoveAside(std::string& aside) {
  if (!IsOpen()) return Status::IoError(path_ + ": not open");
  Status status = MoveAsideTo(path_, ".damaged-", aside);
  Release();
  return status;
}

void SpillFile::Release() {
  if (!IsOpen()) return;
  // Unlocked explicitly: a child forked meanwhile shares the open file, and
  // closing our descriptor alone would leave the lock held until it exits.
  SetLock(fd_.Get(), F_UNLCK);
  fd_.Reset();
}

Status SummariseSpill(const std::string& path, SpillSummary& out) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.Valid()) return OpenFailure(path, errno);
  std::string bytes;
  if (Status status = ReadWhole(fd.Get(), path, bytes); !status.ok()) return status;
  SpillSummary summary;
  bool first = true;
  const std::string problem = ScanRecords(bytes, [&](Item&& item) {
    if (const auto* run = std::get_if<RunItem>(&item); run != nullptr && first) {
      summary.uid = run->uid;
    }
    if (std::holds_alternative<SampleItem>(item)) ++summary.samples;
    first = false;
  });
  summary.damaged = !problem.empty();
  out = std::move(summary);
  return Status::Ok();
}

}  // namespace ql::journal
