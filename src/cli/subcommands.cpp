/*
 * Holds the program's fixed table of subcommands, one row each, in the order listed. A row gives,
 * in order, the name, the function that runs it, its usage text, a one-line summary and its option
 * help text. Subcommands hands out the whole table and FindSubcommand looks one row up by its
 * name. Both point into the one array, which has static storage duration, so the span and the
 * pointers they return stay valid for the whole run and need no freeing. Adding a subcommand means
 * adding a row here and raising the array's count to match.
 */
#include "cli/subcommands.h"

#include <array>

namespace ql::cli {

namespace {

// The 10 must match the rows given: more rows do not compile, and fewer leave default-built rows
// at the end that Subcommands would still return. In each row, adjacent string literals join into
// one help text; every help line but the last ends in a newline, and continuation lines are
// indented 19 spaces so they sit under the first line's text column. The option text is only text:
// nothing ties it to the options the Run function registers. RunPorts, for one, registers --json,
// --listen and --settings in its own Args, so an option added or renamed there must be changed
// here too.
constexpr std::array<Subcommand, 10> kSubcommands{{
    {"simulate", RunSimulate, kSimulateUsage, "Send a simulated meter's display frames to a pty or a device.",
     "  --pty            open a pseudo-terminal; its path is the first line on stdout\n"
     "  --device PATH    write the frames to PATH\n"
     "  --rate HZ        frames a second (default 4)\n"
     "  --frames N       stop after N frames (default: until SIGINT or SIGTERM)\n"
     "  SEQUENCE         the readings sent; see quintaline-cli --help\n"
     "  --replay FILE    play a capture (log --raw) back as it was read, in place of a\n"
     "                   SEQUENCE; with --pty from the moment a logger opens the line,\n"
     "                   which then stays open until SIGINT or SIGTERM\n"
     "  --speed X        play the capture X times as fast (default 1, 0.01 to 1000)"},
    {"monitor", RunMonitor, kMonitorUsage, "Print the meter's readings as they come.",
     "  --port DEVICE    the serial port the meter is on\n"
     "  --sampling T     the sampling time, 500ms|1s|2s|5s|10s\n"
     "  --samples N      stop after N readings (default: until SIGINT or SIGTERM)\n"
     "  --stats          also print the link's counters once a second: bytes received,\n"
     "                   frames taken, bytes skipped, cut and overflowed, seconds since\n"
     "                   the last frame, and the CD, DSR and CTS inputs (n/a where the\n"
     "                   device has none, as on a pseudo-terminal)"},
    {"log", RunLog, kLogUsage, "Record a run: one list line a sample on stdout, saved at the end.",
     "  --port DEVICE    the serial port the meter is on\n"
     "  --sampling T     the sampling time, 500ms|1s|2s|5s|10s (stored in the settings)\n"
     "  --db-ref OHMS    the dB reference impedance (stored in the settings)\n"
     "  --modes LIST     a comma list of rel, db, ph, mm: the mode buttons pressed\n"
     "  --panel          print the meter panel after every line, as control ids and\n"
     "                   texts (for scripts)\n"
     "  --boxes          print the meter panel after every line as a person reads it:\n"
     "                   the display, then each mode box that shows something, by name\n"
     "  --samples N      stop after N lines\n"
     "  --seconds S      stop after S seconds\n"
     "  --save FILE      save the run to FILE when it ends; neither it nor --raw may be\n"
     "                   the journal, the settings file, the port or each other\n"
     "  --raw FILE       capture every byte received, with its time, in FILE\n"
     "                   (simulate --replay plays it back)\n"
     "  --reconnect      a meter unplugged during the run does not end it: its device\n"
     "                   is opened again by the same path once it is back\n"
     "  --settings PATH  the settings file (else $QUINTALINE_SETTINGS, else\n"
     "                   ~/.config/Quintaline/Quintaline.ini)\n"
     "  --journal PATH   the run journal every sample is committed to (else\n"
     "                   $QUINTALINE_JOURNAL, else $XDG_DATA_HOME/Quintaline/journal.sqlite3,\n"
     "                   else ~/.local/share/Quintaline/journal.sqlite3); Enabled=0 in\n"
     "                   section [Journal] of the settings turns it off\n"
     "  --publish URL    publish every sample to the MQTT broker at mqtt://host:port or\n"
     "                   mqtts://host:port (over Url in section [Publish], which also\n"
     "                   holds User, PasswordFile, ClientId, CaFile and Discovery);\n"
     "                   what the broker misses waits in the journal and is sent later\n"
     "  --topic T        the topic readings go under (default quintaline/HOST/PORT)\n"
     "  --qos 0|1        1 (default): every sample at least once; 0: at most once\n"
     "  --stats          print the publisher's state once a second: stats publish=...\n"
     "  --limit BOUND    an alarm when a reading leaves a bound: 'DCV<11.5' (below),\n"
     "                   'DCV>12.8' (above), values with SI prefixes (250m, 4.7k); may be\n"
     "                   given again; replaces the low and high limits of section [Limits]\n"
     "  --delay TIME     how long a reading stays outside before its alarm rises (2s)\n"
     "  --silence TIME   no reading for this long is an alarm (default 10 s or five\n"
     "                   sampling periods, whichever is longer, whenever a limit is set)\n"
     "  --stop-on-alarm  the first alarm ends the run, which is saved, with exit status 4\n"
     "  --on-alarm -- CMD ARG...\n"
     "                   run CMD with its ARGs (every word after --, no shell) on each\n"
     "                   alarm raised, over the ...Command keys of section [Limits];\n"
     "                   it learns the alarm from QUINTALINE_ALARM, _READING, _UNIT,\n"
     "                   _LIMIT, _TIME and _RUN; one at a time per alarm, ended after\n"
     "                   10 s; how it ended is a line on stderr, its output (4 KB) goes\n"
     "                   to the journal\n"
     "Each alarm raised and cleared is a line on stderr and an event in the journal.\n"
     "Section [Limits]'s DCVCommand, SilenceCommand, ... run a command for their\n"
     "alarms, DCVStop=1, SilenceStop=1, ... end the run like --stop-on-alarm; the\n"
     "...Sound keys are the desktop program's.\n"
     "SIGINT, SIGTERM and SIGHUP end the run and it is still saved."},
    {"graph", RunGraph, kGraphUsage, "Draw a data file's trend graph.",
     "  --form line|bar  the graph's form (default line)\n"
     "  --ops            print the drawing operations on stdout\n"
     "  --png OUT        write a PNG picture to OUT\n"
     "  --svg OUT        write an SVG picture to OUT"},
    {"report", RunReport, kReportUsage, "Print a data file's report.",
     "  --form F         none|text|graphfile|line|bar: what the report holds\n"
     "  --ops            print the drawing operations on stdout\n"
     "  --pdf OUT        write the report as PDF to OUT\n"
     "  --paper P        a4|letter"},
    {"export", RunExport, kExportUsage, "Write a data file's readings as CSV.",
     "  --csv OUT        the CSV file to write: time of day, seconds from the first\n"
     "                   line, value, over, unit, function\n"
     "  --bom            start the file with the UTF-8 byte order mark\n"
     "  --locale         numbers with the locale's decimal separator, ';' between fields"},
    {"journal", RunJournal, kJournalUsage, "List, show, export, recover or delete the runs of the run journal.",
     "  --journal PATH   the journal (else $QUINTALINE_JOURNAL, else\n"
     "                   $XDG_DATA_HOME/Quintaline/journal.sqlite3, else\n"
     "                   ~/.local/share/Quintaline/journal.sqlite3)\n"
     "  list             one line a run, newest first\n"
     "  show RUN         each part of the run with its list lines (RUN: an id or last),\n"
     "                   then its marks: mark N  time  text, then its events:\n"
     "                   event  time  kind: detail (alarms, pauses, a lost line...)\n"
     "  export RUN       the run as CSV to --csv OUT (--bom: a byte order mark first,\n"
     "                   --locale: the locale's decimal separator and ; between fields)\n"
     "  recover RUN      a part's list lines as a reading file, to --save FILE\n"
     "  --part K         the part of export or recover (default: every part; the last\n"
     "                   for recover)\n"
     "  delete RUN       remove the run\n"
     "  index [RUN]      build the summaries history reads of runs recorded without\n"
     "                   them (default, or --all: every run), with progress on stderr;\n"
     "                   a run being recorded is refused (its writer summarises it)"},
    {"history", RunHistory, kHistoryUsage,
     "The statistics, the samples or a picture of a span of a journal's run.",
     "  --journal PATH   the journal (else $QUINTALINE_JOURNAL, else\n"
     "                   $XDG_DATA_HOME/Quintaline/journal.sqlite3, else\n"
     "                   ~/.local/share/Quintaline/journal.sqlite3)\n"
     "  RUN              the run: an id or last\n"
     "  --from T         the span's start (default: the run's first sample); T is an\n"
     "                   ISO 8601 time, with an offset from UTC or in local time\n"
     "                   (2026-12-10T14:02:37, 2026-12-10T14:02:37.5+01:00), or an\n"
     "                   offset from the run's start: +90s, +15m, +2h, +1d\n"
     "  --to T           the span's end, not included (default: after the last sample)\n"
     "  --stats          print count, min, max, mean, sd, first, last, duration and,\n"
     "                   for a current, charge (A h): one name: value unit line each,\n"
     "                   numbers as %.10g; a run in several base units prints one block\n"
     "                   a unit, headed base unit: U and parted by an empty line\n"
     "  --csv OUT        the span's samples as CSV, as journal export writes them\n"
     "                   (--bom, --locale as there)\n"
     "  --png OUT        the history window's picture of the span: a panel a base\n"
     "  --svg OUT        unit, the marks and events on the time axis, the title, the\n"
     "  --pdf OUT        run's parts and the span's statistics; as PNG, SVG or a PDF\n"
     "                   page of that size in points\n"
     "  --width PX       the picture's size (default 1200 x 600; 200 to 16000 each)\n"
     "  --height PX\n"
     "Read only: a run without summaries is read sample by sample, with a note on\n"
     "stderr; quintaline-cli journal index builds them. A run being recorded is\n"
     "read as it stands, without waiting for its recorder."},
    {"mark", RunMark, kMarkUsage, "Add a mark (a note) to a run, now: into the run being recorded.",
     "  --journal PATH   the journal (else $QUINTALINE_JOURNAL, else\n"
     "                   $XDG_DATA_HOME/Quintaline/journal.sqlite3, else\n"
     "                   ~/.local/share/Quintaline/journal.sqlite3)\n"
     "  RUN              the run marked: an id or last; it may have ended (default:\n"
     "                   the newest run a live program records or has paused)\n"
     "  TEXT             what the mark says\n"
     "Prints the mark's number and its run: mark 3 added to run 12."},
    {"ports", RunPorts, kPortsUsage, "Show the serial devices, their port names and whether they open.",
     "  --listen SECONDS open each device that can be opened and count meter frames\n"
     "  --json           the same as JSON\n"
     "  --settings PATH  the settings file that maps port names to devices\n"
     "  DEVICE...        look at these devices only"},
}};

}  // namespace

// The span covers all ten rows in the order above, with no copy of the table.
std::span<const Subcommand> Subcommands() { return kSubcommands; }

// A linear, exact and case-sensitive match on the name: "Ports" or "port" finds nothing. With two
// rows of one name, the first in the table wins.
const Subcommand* FindSubcommand(std::string_view name) {
  for (const Subcommand& subcommand : kSubcommands) {
    // The loop binds each row by reference, so the address returned is the table's own row, not
    // that of a copy that would be gone after the loop.
    if (subcommand.name == name) return &subcommand;
  }
  // Also reached for an empty name, since no row's name is empty; callers must check for nullptr
  // before calling through the row.
  return nullptr;
}

}  // namespace ql::cli
