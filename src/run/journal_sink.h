#pragma once
// The seam through which the view hands every recorded sample and every run
// event to the records of the run beside its list: the journal first, then
// whatever else a face hooks up (CQarnView::RecordingHookup), each told in
// turn, in order. The view knows this interface only; what stores it (a
// database, memory in tests) is wired in by the face.
//
// A sink is called on the tick: it never waits (work that may block goes to
// a queue of its own), and it cannot fail the view or the sinks after it.
// It reports its own failures through its own channel (the journal through
// its writer's news), never through the view.

#include <cstdint>
#include <optional>
#include <string>

namespace ql {

// A moment as the wall clock tells it, taken once per sample so that the
// date, time and offset of one sample always agree.
struct WallTime {
  std::int64_t utc_us = 0;        // microseconds since 1970-01-01T00:00:00Z
  std::int32_t utc_offset_s = 0;  // local time minus UTC, seconds
};

// What a run was recorded with, stated once when it starts.
struct RunInfo {
  std::string program_version;
  std::string face;         // "gui" or "cli"
  std::string device_path;  // e.g. /dev/ttyUSB0
  std::string port_name;    // the port's name as the settings show it
  long long sampling_ms = 0;  // the sampling setting as its menu names it, in ms
  double db_reference = 0;  // the dB reference in force at the start
};

// One stretch of a run in one function, unit and range: what the list holds
// between two clearings. Texts are the list's, Latin-1.
struct PartInfo {
  std::string function;   // the list's label, trimmed: "DCV", "mA [DC]"
  std::string unit;       // the list's unit: "Vdc", "\xB5Adc", "k Hz"
  std::string range;      // the range's full-scale reading: "39.99"
  std::string base_unit;  // the unit without prefix: "V", "A", "Ohm", "Hz"
  double factor = 1.0;    // a value in `unit` times this is in `base_unit`
};

// One recorded sample: one line of the list, each fact once.
struct JournalSample {
  WallTime time;                // the one clock reading of the sample
  std::optional<double> value;  // as the display showed it; empty when over range
  std::string list_line;        // the list line exactly as recorded
  PartInfo part;                // the part the sample belongs to
};

enum class RunEventKind {
  kStart,
  kPause,
  kResume,
  kStop,
  kListCleared,  // detail: why; the next sample begins a new part
  kLineLost,
  kLineBack,  // the lost line's device came back and the run goes on
  kMeterSilent,
  kMeterHeardAgain,
  kSaved,         // detail: the file name
  kJournalError,  // detail: what failed
  kSamplingChanged,  // detail: the new sampling period in ms
  // detail: the alarm in words, with the limit and the reading
  kAlarmRaised,
  kAlarmCleared,
  kAlarmAcknowledged,
  kLimitsInForce,  // detail: the limits watched from now on, in the settings' words
  // detail: the alarm, how its command ended and what it wrote
  kAlarmCommand,
};

struct RunEvent {
  RunEventKind kind = RunEventKind::kStart;
  WallTime time;
  std::string detail;
};

// The events' names as they are stored and shown.
const char* RunEventName(RunEventKind kind);

class JournalSink {
 public:
  virtual ~JournalSink() = default;
  // A run begins; its kStart event follows through Event().
  virtual void BeginRun(const RunInfo& info, WallTime start) = 0;
  // Takes the sample without waiting: called on the tick.
  virtual void Record(const JournalSample& sample) = 0;
  virtual void Event(const RunEvent& event) = 0;
};

// The wall clock the view reads once per sample.
class WallClock {
 public:
  virtual ~WallClock() = default;
  virtual WallTime Now() = 0;
};

class SystemWallClock : public WallClock {
 public:
  WallTime Now() override;
};

}  // namespace ql
