// quintaline-cli: the measuring engine without its window. Subcommands feed
// a simulated meter, watch a meter, log a run, and turn data files into
// pictures, reports and CSV.

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "cli/args.h"
#include "cli/commands.h"
#include "cli/help.h"
#include "cli/output.h"
#include "cli/subcommands.h"
#include "qtsupport/numeric_locale.h"

namespace ql::cli {

namespace {

constexpr const char* kVersionText = "quintaline-cli " QUINTALINE_VERSION;

constexpr const char* kSequenceHelp[] = {
    "simulate sends a meter's display frames, 4 a second (--rate HZ), until stopped",
    "or --frames N were sent; with --pty the first stdout line is the path to open.",
    "SEQUENCE, one source:",
    "  --reading WORDS        the same reading in every frame, e.g. \"DC 12.34 V\"",
    "  --ramp FROM TO         a sawtooth of --steps frames from FROM to TO",
    "  --walk FROM TO         a random walk between FROM and TO (step at most 1/--steps)",
    "  --cycle \"W1;W2;...\"    the readings in turn (range and function changes)",
    "  --hex \"HEX;HEX;...\"    raw frames in hexadecimal, in turn",
    "and any of:",
    "  --steps N  --hold N (slots per frame)  --overload-every N (OL instead)",
    "  --gap-every N --gap-frames M (M silent slots after every N)",
    "  --noise R (garbage bytes per frame byte, 0..10)  --seed S",
    "WORDS: FUNCTION NUMBER UNIT or FUNCTION OL [UNIT]; FUNCTION is DC, AC, OHM, CONT,",
    "  DIODE, FREQ, CAP, DUTY or TEMP; NUMBER has at most four digits, three after the",
    "  point; UNIT is V A Ohm Hz F % C F with a prefix n u m k M where the function",
    "  allows it: \"AC 1.234 mV\", \"OHM 2.000 MOhm\", \"FREQ 4.500 kHz\", \"TEMP 23.5 C\".",
};

void PrintHelp() {
  PrintLine(std::string(kVersionText) + ": the Quintaline meter logger on the command line");
  PrintLine("");
  PrintLine("Usage:");
  for (const Subcommand& subcommand : Subcommands()) PrintLine(std::string("  ") + subcommand.usage);
  PrintLine("  quintaline-cli --help | --version");
  PrintLine("");
  for (const char* line : kSequenceHelp) PrintLine(line);
  PrintLine("");
  PrintLine(std::string("Exit status: ") + kExitStatusText + "; log also " +
            kLogJournalStatusText + ".");
  PrintLine("Settings file: --settings PATH, else $QUINTALINE_SETTINGS, else");
  PrintLine("  $XDG_CONFIG_HOME/Quintaline/Quintaline.ini, else ~/.config/Quintaline/Quintaline.ini.");
}

// stderr carries the message-box texts that scripts read; Qt's own notes
// about the environment (a missing runtime folder, ...) stay off it.
void QtMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg) PrintError(message.toStdString());
}

bool NeedsFonts(std::string_view command, const Words& words) {
  if (command == "graph" || command == "report") return true;
  // history draws only for a picture.
  return command == "history" && std::any_of(words.begin(), words.end(), [](const std::string& word) {
           return word == "--png" || word == "--svg" || word == "--pdf";
         });
}

// `status`, unless stdout could not be written: that fails the command (a
// reader that went away does not, as it ends a run).
int WithStdout(const std::string& command, int status) {
  const int error = StdoutError();
  if (error == 0 || error == EPIPE) return status;
  PrintError("quintaline-cli" + (command.empty() ? "" : " " + command) +
             ": cannot write to stdout: " + std::strerror(error));
  return status == kExitOk ? kExitFailed : status;
}

int RunSubcommand(const std::string& command, const Words& words) {
  if (const Subcommand* subcommand = FindSubcommand(command)) return subcommand->run(words);
  PrintError("quintaline-cli: unknown subcommand " + command + " (see --help)");
  return kExitUsage;
}

}  // namespace

int UsageError(const std::string& command, const std::string& problem, const char* usage) {
  PrintError("quintaline-cli " + command + ": " + problem);
  PrintError(std::string("usage: ") + usage);
  return kExitUsage;
}

int Main(int argc, char** argv) {
  // A closed standard stream keeps its number taken, so that no file opened
  // later (a journal, a capture) gets the lines meant for it; writing to it
  // still fails as to a closed one.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) ::open("/dev/null", O_RDONLY);
  }
  if (argc < 2) {
    PrintError("quintaline-cli: a subcommand is needed (see --help)");
    return kExitUsage;
  }
  const std::string command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") {
    PrintHelp();
    return WithStdout({}, kExitOk);
  }
  if (command == "--version") {
    PrintLine(kVersionText);
    return WithStdout({}, kExitOk);
  }
  const Words words(argv + 2, argv + argc);
  for (const std::string& word : words) {
    if ((word == "--help" || word == "-h") && PrintSubcommandHelp(command))
      return WithStdout(command, kExitOk);
  }
  qInstallMessageHandler(QtMessage);

  // Drawing measures fonts, which needs a GUI application; nothing is shown,
  // so the offscreen platform serves always: an inherited platform that
  // cannot start (xcb over ssh) would abort the program.
  std::unique_ptr<QCoreApplication> app;
  if (NeedsFonts(command, words)) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app = std::make_unique<QGuiApplication>(argc, argv);
  } else {
    app = std::make_unique<QCoreApplication>(argc, argv);
  }
  UseClassicNumbers();

  // A reader that goes away is a write error to handle, not death.
  std::signal(SIGPIPE, SIG_IGN);
  return WithStdout(command, RunSubcommand(command, words));
}

}  // namespace ql::cli

int main(int argc, char** argv) { return ql::cli::Main(argc, argv); }
