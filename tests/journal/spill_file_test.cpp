// The spill file beside the journal: items through their record form and
// back, a file read back as far as it is sound, the lock that keeps a live
// writer's spill from being merged, a full disk, and the names listed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "base/unique_fd.h"
#include "journal/crc32.h"
#include "journal/spill_file.h"
#include "support/temp_dir.h"
#include "support/tmpfs_mount.h"

namespace ql::journal {
namespace {

namespace fs = std::filesystem;
using test_support::ReadBytes;
using test_support::WriteBytes;
using Strings = std::vector<std::string>;

// Exercises the spill file that a writer keeps beside its journal: how each item kind is encoded
// to a payload and back, the file made of a header and framed records, and the per-file lock. A
// writer puts items in with Create then Append and lets go with Release; a merger takes the file
// with Claim, reads it with Read, and then calls Remove or MoveAside. Read keeps every record up
// to the first unsound one and flags the damage, while SummariseSpill reads a file without taking
// its lock. Show renders every field of an item, so comparing lists of these strings names the
// field that differs.
constexpr char kUid[] = "0123456789abcdef0123456789abcdef";

// Bytes outside printable ASCII as \xNN, so a failure shows them.
std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Only 0x20 through 0x7E are shown as they are; high bytes and embedded NULs are written as
    // \xNN.
    if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      // "\x" and two hex digits take four characters, plus the NUL, so eight bytes is enough.
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    }
  }
  return out + "\"";
}

// A double by its bits: -0.0 and NaN compare as what they are.
std::string Bits(double value) { return std::to_string(std::bit_cast<std::uint64_t>(value)); }

std::string ShowTime(const WallTime& time) {
  return std::to_string(time.utc_us) + "/" + std::to_string(time.utc_offset_s);
}

// Every field of an item, so that two items compare field by field and a
// difference names the field.
std::string Show(const Item& item) {
  if (const auto* run = std::get_if<RunItem>(&item)) {
    return "run uid=" + Quote(run->uid) + " version=" + Quote(run->info.program_version) +
           " face=" + Quote(run->info.face) + " device=" + Quote(run->info.device_path) +
           " port=" + Quote(run->info.port_name) +
           " sampling=" + std::to_string(run->info.sampling_ms) +
           " db=" + Bits(run->info.db_reference) + " start=" + ShowTime(run->start) +
           " pid=" + std::to_string(run->pid) + " boot=" + Quote(run->boot_id);
  }
  if (const auto* part = std::get_if<PartItem>(&item)) {
    return "part seq=" + std::to_string(part->seq) + " function=" + Quote(part->part.function) +
           " unit=" + Quote(part->part.unit) + " range=" + Quote(part->part.range) +
           " base=" + Quote(part->part.base_unit) + " factor=" + Bits(part->part.factor);
  }
  if (const auto* sample = std::get_if<SampleItem>(&item)) {
    return "sample part=" + std::to_string(sample->part_seq) +
           " number=" + std::to_string(sample->number) + " time=" + ShowTime(sample->time) +
           " value=" + (sample->value ? Bits(*sample->value) : "absent") +
           " line=" + Quote(sample->line);
  }
  if (const auto* summary = std::get_if<SummaryItem>(&item)) {
    const Summary& f = summary->row.figures;
    // A summary sample is shown as number@ms=value, with the value given by its bits.
    const auto sample = [](const SummarySample& s) {
      return std::to_string(s.number) + "@" + std::to_string(s.ms) + "=" +
             (s.value ? Bits(*s.value) : "absent");
    };
    return "summary part=" + std::to_string(summary->part_seq) +
           " level=" + std::to_string(summary->row.level) +
           " slot=" + std::to_string(summary->row.slot) + " count=" + std::to_string(f.count) +
           " over=" + std::to_string(f.over) + " min=" + Bits(f.min) + " max=" + Bits(f.max) +
           " mean=" + Bits(f.mean) + " m2=" + Bits(f.m2) + " area=" + Bits(f.area) +
           " first=" + sample(f.first) + " last=" + sample(f.last);
  }
  // Every other alternative was matched above, so the rest must be an event; any alternative not
  // matched makes std::get throw bad_variant_access.
  const auto& event = std::get<EventItem>(item);
  return "event seq=" + std::to_string(event.seq) +
         " kind=" + std::to_string(static_cast<int>(event.event.kind)) +
         " time=" + ShowTime(event.event.time) + " detail=" + Quote(event.event.detail);
}

Strings Shown(const std::vector<Item>& items) {
  Strings shown;
  for (const Item& item : items) shown.push_back(Show(item));
  return shown;
}

// Items whose every field is at an edge: empty and Latin-1 texts, a value
// absent, zero, negative zero, tiny and not a number, offsets west of UTC,
// the largest and smallest ids, and every event kind.
std::vector<Item> AwkwardItems() {
  std::vector<Item> items = {
      RunItem{kUid, RunInfo{"1.2.3", "gui", "/dev/ttyUSB0", "COM\xB0", LLONG_MAX, -0.0},
              WallTime{std::numeric_limits<std::int64_t>::min(), -12'600},
              std::numeric_limits<std::int64_t>::max(), "b00t-1d"},
      RunItem{},
      PartItem{INT_MAX, PartInfo{"mA [DC]",
                                 "\xB5"
                                 "Adc",
                                 "39.99", "A", 1e-6}},
      PartItem{INT_MIN, PartInfo{"", "", "", "", 0.0}},
      SampleItem{3,
                 std::numeric_limits<std::int64_t>::max(),
                 {1'700'000'000'123'456, -12'600},
                 std::nullopt,
                 " 14:02:37   OL \xB0"
                 "C"},
      SampleItem{1, 1, {0, 0}, 0.0, ""},
      SampleItem{-1, -1, {-1, 50'400}, -0.0, std::string("a\0b", 3)},
      SampleItem{
          2, 2, {1, 1}, std::numeric_limits<double>::denorm_min(), std::string(100'000, 'x')},
      SampleItem{2, 3, {2, 2}, std::numeric_limits<double>::quiet_NaN(), "\xFF"},
  };
  Summary figures;
  // count and over use the extreme and negative ends of the signed 64-bit range, so the encoding
  // must carry the full width.
  figures.count = std::numeric_limits<std::int64_t>::max();
  figures.over = -1;
  figures.min = -0.0;
  figures.max = std::numeric_limits<double>::quiet_NaN();
  figures.mean = 12.000001;
  figures.m2 = std::numeric_limits<double>::denorm_min();
  figures.area = -1e300;
  figures.first = {1, std::numeric_limits<std::int64_t>::min(), std::nullopt};
  figures.last = {std::numeric_limits<std::int64_t>::max(), 7, 0.0};
  // kSummaryLevels - 1 is the highest level that decodes; one level more is rejected in
  // MalformedFieldsAreRejected.
  items.push_back(SummaryItem{INT_MAX, SummaryRow{kSummaryLevels - 1, -3, figures}});
  // Default-constructed items check that all-default fields round-trip too.
  items.push_back(SummaryItem{});
  // Goes through every event kind from 0 to kAlarmCommand. Kind 3, for example, gets seq 3, a time
  // of -3 µs with offset -10'800 s, and a detail text because 3 is odd; the last kind gets the
  // largest seq.
  const auto last = static_cast<int>(RunEventKind::kAlarmCommand);
  for (int kind = 0; kind <= last; ++kind) {
    items.push_back(EventItem{kind == last ? std::numeric_limits<std::int64_t>::max() : kind,
                              RunEvent{static_cast<RunEventKind>(kind),
                                       {-kind, -3600 * kind},
                                       kind % 2 == 0 ? "" : "\xB5s name.csv"}});
  }
  return items;
}

// A run as a writer spills it: the run, its part, `samples` samples, a stop.
std::vector<Item> RunItems(int samples, std::size_t line_bytes = 40) {
  // Part seq 1 carries the samples and the closing stop event has seq 2.
  std::vector<Item> items = {RunItem{kUid,
                                     RunInfo{"1.0", "cli", "/dev/pts/3", "COM1", 500, 1.0},
                                     {1'700'000'000'000'000, 3600},
                                     4242,
                                     "boot"},
                             PartItem{1, PartInfo{"DCV", "Vdc", "3.999", "V", 1.0}}};
  // Sample i is at 1'700'000'000'000'000 + i * 500'000 µs with value 1.5 * i and a line of one
  // repeated letter; i = 2 gives +1 s, 3.0 and a line of 'c's.
  for (int i = 1; i <= samples; ++i) {
    items.push_back(SampleItem{1,
                               i,
                               {1'700'000'000'000'000 + i * 500'000, 3600},
                               1.5 * i,
                               std::string(line_bytes, static_cast<char>('a' + i % 26))});
  }
  items.push_back(EventItem{2, RunEvent{RunEventKind::kStop, {1'700'000'100'000'000, 3600}, ""}});
  return items;
}

// A half-open range: items[from] up to, but not including, items[to].
std::vector<Item> Slice(const std::vector<Item>& items, std::size_t from, std::size_t to) {
  return {items.begin() + static_cast<std::ptrdiff_t>(from),
          items.begin() + static_cast<std::ptrdiff_t>(to)};
}

// Writes `value` little-endian, low byte first, starting at byte `at`; 0x7FFFFFFF becomes the
// bytes FF FF FF 7F.
void PutU32At(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i, value >>= 8) bytes[at + i] = static_cast<char>(value & 0xFF);
}

TEST(SpillEncodingTest, EveryItemKindComesBackFieldForField) {
  for (const Item& item : AwkwardItems()) {
    const std::optional<Item> back = DecodeItem(EncodeItem(item));
    ASSERT_TRUE(back.has_value()) << Show(item);
    EXPECT_EQ(Show(*back), Show(item));
  }
  // Absent and present-zero are two payloads, not one.
  EXPECT_NE(EncodeItem(SampleItem{1, 1, {}, std::nullopt, ""}),
            EncodeItem(SampleItem{1, 1, {}, 0.0, ""}));
}

TEST(SpillEncodingTest, EveryTruncationAndTrailingByteIsRejected) {
  for (const Item& item : AwkwardItems()) {
    const std::string payload = EncodeItem(item);
    const std::string_view whole = payload;
    // Every strictly shorter prefix, including the empty one, must fail, and so must the payload
    // with one extra NUL. The decoder therefore has to consume exactly the whole payload.
    for (std::size_t size = 0; size < payload.size(); ++size) {
      EXPECT_FALSE(DecodeItem(whole.substr(0, size)).has_value())
          << Show(item) << " cut to " << size << " bytes";
    }
    EXPECT_FALSE(DecodeItem(payload + '\0').has_value()) << Show(item);
  }
}

TEST(SpillEncodingTest, MalformedFieldsAreRejected) {
  // The sample's payload ends with its value (presence byte and 8 bytes),
  // the line's length and the line "ab"; an event's kind follows its kind
  // byte and its 8-byte seq.
  const Item sample = SampleItem{1, 1, {}, 2.5, "ab"};
  const Item event = EventItem{1, RunEvent{RunEventKind::kStop, {}, "x"}};
  // A summary's level follows its kind byte and its 4-byte part.
  const Item summary = SummaryItem{1, SummaryRow{2, 5, {}}};
  const std::size_t sample_size = EncodeItem(sample).size();
  // The payload ends with a 4-byte length and the two bytes "ab", and 9 bytes of presence and
  // value come before the length. For a 40-byte payload the length would sit at 34 and the
  // presence byte at 25.
  const std::size_t line_length_at = sample_size - 2 - 4;
  const std::size_t presence_at = line_length_at - 9;
  struct Case {
    const char* what;
    Item item;
    std::function<void(std::string&)> spoil;
  };
  // Kind 6 lies past the last item kind. An event's kind is at offset 9 and a summary's level at
  // offset 5, each overwritten with a 32-bit value.
  const Case cases[] = {
      {"kind 0", sample, [](std::string& p) { p[0] = 0; }},
      {"kind past the last", sample, [](std::string& p) { p[0] = 6; }},
      {"summary level past the last", summary,
       [](std::string& p) { PutU32At(p, 5, static_cast<std::uint32_t>(kSummaryLevels)); }},
      {"summary level -1", summary, [](std::string& p) { PutU32At(p, 5, 0xFFFFFFFFu); }},
      {"kind 0xFF", event, [](std::string& p) { p[0] = '\xFF'; }},
      {"event kind -1", event, [](std::string& p) { PutU32At(p, 9, 0xFFFFFFFFu); }},
      {"event kind past the last", event,
       [](std::string& p) {
         PutU32At(p, 9, static_cast<std::uint32_t>(RunEventKind::kAlarmCommand) + 1);
       }},
      {"presence byte 2", sample, [presence_at](std::string& p) { p[presence_at] = 2; }},
      {"string longer than the payload", sample,
       [line_length_at](std::string& p) { PutU32At(p, line_length_at, 3); }},
      {"string length near 4 GiB", sample,
       [line_length_at](std::string& p) { PutU32At(p, line_length_at, 0xFFFFFFFFu); }},
  };
  for (const Case& c : cases) {
    std::string payload = EncodeItem(c.item);
    // Each payload must decode before it is spoiled, so a failure afterwards can come only from
    // the spoiled field.
    ASSERT_TRUE(DecodeItem(payload).has_value()) << c.what;
    c.spoil(payload);
    EXPECT_FALSE(DecodeItem(payload).has_value()) << c.what;
  }
}

class SpillFileTest : public test_support::TempDirTest {
 protected:
  // A spill at path_ holding `items`, one Append per batch, then let go.
  void Spill(const std::vector<std::vector<Item>>& batches) {
    SpillFile file;
    ASSERT_TRUE(SpillFile::Create(path_, file).ok());
    for (const auto& batch : batches) ASSERT_TRUE(file.Append(batch).ok());
    // Release gives up the lock without removing the file, so a later Create or Claim can take it.
    file.Release();
  }

  // What a merging process reads back from `path`.
  static SpillFile::Contents ReadBack(const std::string& path) {
    SpillFile file;
    SpillFile::Contents contents;
    const Status claimed = SpillFile::Claim(path, file);
    // EXPECT is used here rather than ASSERT because gtest's ASSERT cannot be used in a function
    // that returns a value. A failed claim still shows, and the caller's comparison then fails on
    // the empty contents.
    EXPECT_TRUE(claimed.ok()) << claimed.reason();
    const Status read = file.Read(contents);
    EXPECT_TRUE(read.ok()) << read.reason();
    return contents;
  }

  // The offset of each record in a spill of `items`, and of its end.
  static std::vector<std::size_t> RecordOffsets(const std::vector<Item>& items) {
    // Records start after the 8-byte header, and each one takes a 4-byte length, a 4-byte checksum
    // and its payload. Payloads of 30 and 20 bytes would give offsets 8, 46 and 74.
    std::vector<std::size_t> offsets = {8};
    for (const Item& item : items) offsets.push_back(offsets.back() + 8 + EncodeItem(item).size());
    return offsets;
  }

  std::string journal_ = PathOf("journal.sqlite3");
  std::string path_ = SpillPath(journal_, kUid);
};

TEST_F(SpillFileTest, ItemsAppendedReadBackInOrderAcrossReopening) {
  const std::vector<Item> items = RunItems(3);
  // The middle batch is empty and must add nothing between the other two.
  Spill({Slice(items, 0, 2), {}, Slice(items, 2, 4)});
  Spill({Slice(items, 4, items.size())});  // Create on a sound spill appends to it
  // RecordOffsets counts these eight header bytes before the first record.
  EXPECT_EQ(ReadBytes(path_).substr(0, 8), "QLSPILL1");
  const SpillFile::Contents contents = ReadBack(path_);
  EXPECT_FALSE(contents.damaged) << contents.problem;
  EXPECT_EQ(Shown(contents.items), Shown(items));

  SpillSummary summary;
  ASSERT_TRUE(SummariseSpill(path_, summary).ok());
  EXPECT_EQ(summary.uid, kUid);
  // Only SampleItems are counted: RunItems(3) holds a run, a part, three samples and a stop, so
  // the count is 3.
  EXPECT_EQ(summary.samples, 3);
  EXPECT_FALSE(summary.damaged);
}

TEST_F(SpillFileTest, CutWithinTheLastRecordKeepsTheRecordsBeforeIt) {
  const std::vector<Item> items = RunItems(2);
  Spill({items});
  const std::string whole = ReadBytes(path_);
  // The offset where the final record, the stop event, begins. A cut exactly there leaves whole
  // records and is sound; any later cut leaves part of a record, which is dropped and flagged.
  const std::size_t last = RecordOffsets(items)[items.size() - 1];
  const Strings before = Shown(Slice(items, 0, items.size() - 1));
  for (std::size_t cut = last; cut < whole.size(); ++cut) {
    WriteBytes(path_, std::string_view(whole).substr(0, cut));
    const SpillFile::Contents contents = ReadBack(path_);
    EXPECT_EQ(Shown(contents.items), before) << "cut at " << cut;
    EXPECT_EQ(contents.damaged, cut != last) << "cut at " << cut;
    EXPECT_EQ(contents.problem.empty(), cut == last) << "cut at " << cut;

    SpillSummary summary;
    ASSERT_TRUE(SummariseSpill(path_, summary).ok());
    EXPECT_EQ(summary.uid, kUid);
    // Both samples come before the stop record, so every cut in this loop keeps both of them.
    EXPECT_EQ(summary.samples, 2);
    EXPECT_EQ(summary.damaged, cut != last) << "cut at " << cut;
  }
}

TEST_F(SpillFileTest, DamageInARecordEndsTheSoundPartThere) {
  const std::vector<Item> items = RunItems(1);
  Spill({items});
  const std::string whole = ReadBytes(path_);
  // The offset of record 1, the part item of RunItems(1). Damage there keeps only the run item,
  // which is why most cases expect one sound record.
  const std::size_t second = RecordOffsets(items)[1];
  const std::size_t second_size = EncodeItem(items[1]).size();
  struct Case {
    const char* what;
    std::function<void(std::string&)> spoil;
    std::size_t sound;  // records read back
    const char* problem;
  };
  const Case cases[] = {
      {"header", [](std::string& b) { b[7] = '2'; }, 0, "header"},
      {"payload byte", [&](std::string& b) { b[second + 8 + 3] ^= 0x01; }, 1, "checksum"},
      {"checksum byte", [&](std::string& b) { b[second + 4] ^= '\x80'; }, 1, "checksum"},
      {"length above any item", [&](std::string& b) { PutU32At(b, second, 0x7FFFFFFFu); }, 1,
       "claims"},
      {"length past the end",
       [&](std::string& b) { PutU32At(b, second, static_cast<std::uint32_t>(b.size())); }, 1,
       "cut short"},
      {"length one short",
       [&](std::string& b) { PutU32At(b, second, static_cast<std::uint32_t>(second_size - 1)); }, 1,
       "checksum"},
      {"no item, right checksum",
       [&](std::string& b) {
         // 0x7F is no item kind. Writing the CRC32 of the altered payload makes the checksum
         // match, so the failure must come from decoding.
         b[second + 8] = '\x7F';
         PutU32At(b, second + 4, Crc32(std::string_view(b).substr(second + 8, second_size)));
       },
       1, "no item"},
  };
  for (const Case& c : cases) {
    std::string bytes = whole;
    c.spoil(bytes);
    WriteBytes(path_, bytes);
    const SpillFile::Contents contents = ReadBack(path_);
    EXPECT_EQ(Shown(contents.items), Shown(Slice(items, 0, c.sound))) << c.what;
    EXPECT_TRUE(contents.damaged) << c.what;
    // The problem text names what went wrong, so each case looks for its own word.
    EXPECT_THAT(contents.problem, ::testing::HasSubstr(c.problem)) << c.what;
  }
}

TEST_F(SpillFileTest, CreateNeverAppendsToAFileThatIsNotWholeRecords) {
  const std::vector<Item> items = RunItems(1);
  Spill({items});
  const std::string whole = ReadBytes(path_);
  for (const std::string& bytes :
       {whole.substr(0, whole.size() - 1), std::string("QLSPILL"), "QLSPILL2" + whole.substr(8)}) {
    WriteBytes(path_, bytes);
    SpillFile file;
    // Create must fail with kInvalid, leave the file closed and leave its bytes untouched, rather
    // than append after a broken tail.
    EXPECT_EQ(SpillFile::Create(path_, file).code(), Status::Code::kInvalid) << Quote(bytes);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(ReadBytes(path_), bytes);
  }

  // An empty file is one whose writer was stopped before its header: sound,
  // and taken as new.
  WriteBytes(path_, "");
  EXPECT_FALSE(ReadBack(path_).damaged);
  Spill({items});
  // The empty file took a fresh header and the items, giving the same bytes as the first spill.
  EXPECT_EQ(ReadBytes(path_), whole);
}

TEST_F(SpillFileTest, AnItemAboveTheSizeCapIsRefusedAndNothingOfItsBatchWritten) {
  Spill({RunItems(0)});
  const std::string before = ReadBytes(path_);
  SpillFile file;
  ASSERT_TRUE(SpillFile::Create(path_, file).ok());
  // 17 << 20 is 17 MiB of line text, above the cap. The small first item is not written either, so
  // the whole batch is checked before any byte goes out.
  const Status status = file.Append(
      {SampleItem{1, 1, {}, 1.0, "ok"}, SampleItem{1, 2, {}, 1.0, std::string(17 << 20, 'x')}});
  EXPECT_EQ(status.code(), Status::Code::kTooLarge);
  EXPECT_EQ(ReadBytes(path_), before);
}

TEST_F(SpillFileTest, AHeldSpillIsBusyToAnotherDescriptorAndAnotherProcess) {
  SpillFile holder;
  ASSERT_TRUE(SpillFile::Create(path_, holder).ok());
  ASSERT_TRUE(holder.Append(RunItems(1)).ok());

  SpillFile other;
  // A second descriptor in the same process is refused, so the lock conflicts even within one
  // process, which plain per-process POSIX record locks would not.
  EXPECT_EQ(SpillFile::Create(path_, other).code(), Status::Code::kBusy);
  EXPECT_EQ(SpillFile::Claim(path_, other).code(), Status::Code::kBusy);
  EXPECT_FALSE(other.IsOpen());

  // The child exits 0 only if both Create and Claim report busy; _exit skips the atexit and gtest
  // teardown the child inherited.
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    SpillFile mine;
    const bool busy = SpillFile::Create(path_, mine).code() == Status::Code::kBusy &&
                      SpillFile::Claim(path_, mine).code() == Status::Code::kBusy;
    ::_exit(busy ? 0 : 1);
  }
  int wait = 0;
  ASSERT_EQ(::waitpid(child, &wait, 0), child);
  ASSERT_TRUE(WIFEXITED(wait));
  EXPECT_EQ(WEXITSTATUS(wait), 0) << "the child could take the held lock";

  // A listing reads a held spill without waiting for it.
  SpillSummary summary;
  // The summary is read even though holder still has the lock.
  ASSERT_TRUE(SummariseSpill(path_, summary).ok());
  EXPECT_EQ(summary.samples, 1);

  holder.Release();
  // Once Release has run, the lock is free and Claim succeeds.
  EXPECT_TRUE(SpillFile::Claim(path_, other).ok());
}

TEST_F(SpillFileTest, AKilledWritersSpillCanBeClaimedWithAllItAppended) {
  // The child tells through `ready` that it holds the spill, then waits on
  // `hold`, which ends it also should this test stop before the kill.
  int ready[2];
  int hold[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(hold), 0);
  const std::vector<Item> items = RunItems(2);
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    ::close(hold[1]);
    SpillFile mine;
    const bool ok = SpillFile::Create(path_, mine).ok() && mine.Append(items).ok();
    const char said = ok ? 'y' : 'n';
    char ignored = 0;
    // A read that returns 0 means end-of-file, reached when the parent closes `holding`, either on
    // purpose or when an ASSERT returns early.
    if (::write(ready[1], &said, 1) != 1 || ::read(hold[0], &ignored, 1) != 0) ::_exit(1);
    ::_exit(0);
  }
  // UniqueFd closes hold[1] when the test leaves this scope, which also ends the child.
  const UniqueFd holding(hold[1]);
  ::close(hold[0]);
  ::close(ready[1]);
  char said = 0;
  EXPECT_EQ(::read(ready[0], &said, 1), 1);
  ::close(ready[0]);
  // The child answers 'y' only after its Append returned, so every item was written before the
  // kill.
  EXPECT_EQ(said, 'y');

  SpillFile merger;
  EXPECT_EQ(SpillFile::Claim(path_, merger).code(), Status::Code::kBusy);
  // Killing the child releases its lock, so the merger's second Claim succeeds where the first got
  // kBusy.
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const Status claimed = SpillFile::Claim(path_, merger);
  ASSERT_TRUE(claimed.ok()) << claimed.reason();
  SpillFile::Contents contents;
  ASSERT_TRUE(merger.Read(contents).ok());
  EXPECT_FALSE(contents.damaged) << contents.problem;
  EXPECT_EQ(Shown(contents.items), Shown(items));

  ASSERT_TRUE(merger.Remove().ok());
  EXPECT_FALSE(fs::exists(path_));
  // Remove deleted the file, so a later Claim reports kNotFound rather than kBusy.
  EXPECT_EQ(SpillFile::Claim(path_, merger).code(), Status::Code::kNotFound);
}

TEST_F(SpillFileTest, AppendOnAFullDiskLeavesTheFileEndingOnAWholeRecord) {
  const std::string folder = PathOf("small");
  ASSERT_TRUE(fs::create_directory(folder));
  test_support::TmpfsMount tmpfs;
  if (!tmpfs.Mount(folder, 64)) GTEST_SKIP() << "cannot mount a tmpfs here";
  const std::string path = SpillPath(folder + "/journal.sqlite3", kUid);
  const std::vector<Item> first = RunItems(3);
  SpillFile file;
  ASSERT_TRUE(SpillFile::Create(path, file).ok());
  ASSERT_TRUE(file.Append(first).ok());
  const std::string before = ReadBytes(path);

  // Far more than the 64 KiB: the write gets part of the way, then fails.
  const Status full = file.Append(RunItems(200, 1000));
  // Some 200 records of over 1000 bytes each, about 200 KB, are far above the 64 KiB mount, so the
  // write fails with ENOSPC.
  EXPECT_EQ(full.code(), Status::Code::kIoError);
  EXPECT_THAT(full.reason(), ::testing::HasSubstr(std::strerror(ENOSPC)));
  // None of the bytes from the failed batch are left, so the file still ends on the last whole
  // record.
  EXPECT_EQ(ReadBytes(path), before);

  // What was cut off freed its room, and the file goes on from a whole record.
  const std::vector<Item> after = RunItems(1);
  ASSERT_TRUE(file.Append(after).ok());
  file.Release();
  std::vector<Item> expected = first;
  expected.insert(expected.end(), after.begin(), after.end());
  const SpillFile::Contents contents = ReadBack(path);
  EXPECT_FALSE(contents.damaged) << contents.problem;
  EXPECT_EQ(Shown(contents.items), Shown(expected));
}

// Formats a time as yyyymmddThhmmssZ in UTC, the stamp that follows ".damaged-" in moved-aside
// names.
std::string UtcStampAt(std::time_t when) {
  std::tm utc{};
  gmtime_r(&when, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

TEST_F(SpillFileTest, MoveAsideNeverReplacesAFile) {
  Spill({RunItems(1)});
  const std::string spilled = ReadBytes(path_);
  // The names the move may pick in the next seconds, but for the third.
  Strings taken;
  const std::time_t now = std::time(nullptr);
  // Three seconds are covered in case the clock moves on before MoveAside reads it. In each of
  // them the bare stamp and its "-2" are already taken, so the first free name ends in "-3".
  for (std::time_t second = now; second <= now + 2; ++second) {
    const std::string stamped = path_ + ".damaged-" + UtcStampAt(second);
    taken.push_back(stamped);
    taken.push_back(stamped + "-2");
  }
  for (const std::string& name : taken) WriteBytes(name, "was here: " + name);

  SpillFile file;
  ASSERT_TRUE(SpillFile::Claim(path_, file).ok());
  std::string aside;
  const Status moved = file.MoveAside(aside);
  ASSERT_TRUE(moved.ok()) << moved.reason();
  EXPECT_FALSE(file.IsOpen());
  EXPECT_THAT(aside, ::testing::StartsWith(path_ + ".damaged-"));
  EXPECT_THAT(aside, ::testing::EndsWith("-3"));
  EXPECT_EQ(ReadBytes(aside), spilled);
  EXPECT_FALSE(fs::exists(path_));
  // None of the existing files was overwritten.
  for (const std::string& name : taken) EXPECT_EQ(ReadBytes(name), "was here: " + name);
  EXPECT_TRUE(SpillFile::Claim(aside, file).ok()) << "the lock went with the move";
}

TEST_F(SpillFileTest, SpillFilesListsOnlyThisJournalsSpills) {
  const std::string low = SpillPath(journal_, kUid);
  const std::string high = SpillPath(journal_, std::string(32, 'f'));
  const std::string hex(32, 'a');
  // Not spills: the journal and its WAL, a ".spill-" suffix without exactly 32 lowercase hex
  // digits, moved-aside names, and spills of other journals.
  const Strings not_spills = {
      journal_,
      journal_ + "-wal",
      journal_ + ".spill-",
      journal_ + ".spill-" + std::string(32, 'A'),
      journal_ + ".spill-" + std::string(31, 'a'),
      journal_ + ".spill-" + std::string(33, 'a'),
      journal_ + ".spill-" + std::string(31, 'a') + "g",
      high + ".damaged-20240101T000000Z",
      high + ".damaged-20240101T000000Z-2",
      PathOf("other.sqlite3.spill-" + hex),
      PathOf("xjournal.sqlite3.spill-" + hex),
  };
  for (const std::string& name : not_spills) WriteBytes(name, "");
  WriteBytes(high, "");
  WriteBytes(low, "");
  // A directory with a spill's name is left out, so only regular files are listed.
  ASSERT_TRUE(fs::create_directory(SpillPath(journal_, hex)));

  // high is written before low yet listed after it, so the list is in name order.
  EXPECT_EQ(SpillFiles(journal_), (Strings{low, high}));
  // A folder that does not exist gives an empty list rather than an error.
  EXPECT_EQ(SpillFiles(PathOf("missing/journal.sqlite3")), Strings{});
}

}  // namespace
}  // namespace ql::journal
