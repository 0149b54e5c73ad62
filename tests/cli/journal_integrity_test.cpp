// The journal's file and its runs under conditions a user's machine makes:
// a run recorded in a pid namespace seen from outside, --journal naming
// something that is no journal file, a missing part asked for, a folder
// that cannot be written (with and without what a killed logger left in
// its -wal file), a journal damaged past its first page.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "support/sqlite_probe.h"
#include "support/tmpfs_mount.h"

// posix_spawnp takes the environment explicitly; passing environ gives each spawned program the
// test process's variables as they stand at the call.
extern char** environ;

namespace ql::test_support {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Runs `words` (found on PATH) with stdout on a pipe and stderr discarded.
// Returns the child's pid, or -1; `out` is the pipe's reading end.
pid_t Spawn(const std::vector<std::string>& words, int& out) {
  // argv needs writable char pointers, so a local copy supplies them without touching the caller's
  // strings, and it outlives the spawn call that reads them.
  std::vector<std::string> copy = words;
  std::vector<char*> argv;
  for (std::string& word : copy) argv.push_back(word.data());
  argv.push_back(nullptr);
  int pipe[2];
  // With O_CLOEXEC neither pipe end survives into the child except through the dup2 below.
  // Otherwise the child would hold a write end open and the reader would never see end of file.
  if (::pipe2(pipe, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // If the spawn fails, pid stays -1 but the pipe's read end is still handed back, so callers
  // close `out` either way.
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe[1]);
  // The caller owns the read end from here; only the child's stdout still refers to the write end.
  out = pipe[0];
  return pid;
}

// Returns true iff this process may start programs in a pid namespace of
// their own.
bool PidNamespacesAllowed() {
  int out = -1;
  // unshare exits nonzero, or cannot be spawned at all, where new pid namespaces are refused.
  const pid_t pid = Spawn({"unshare", "-p", "-f", "true"}, out);
  ::close(out);
  int status = 0;
  // Both a successful spawn and a clean zero exit are needed; a signal-ended unshare counts as
  // refused.
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// quintaline-cli log in a pid namespace of its own, where its pid is 1.
class NamespacedLog {
 public:
  explicit NamespacedLog(const std::vector<std::string>& args) {
    // With -f, unshare forks and the child becomes pid 1 inside the new namespace. unshare itself
    // stays outside, and its pid is the one Spawn returns.
    std::vector<std::string> words{"unshare", "-p", "-f", QUINTALINE_CLI};
    words.insert(words.end(), args.begin(), args.end());
    unshare_ = Spawn(words, out_);
  }
  ~NamespacedLog() {
    // Killing before closing the pipe keeps the logger from writing into a pipe nobody reads while
    // it is being ended.
    KillLog();
    if (out_ >= 0) ::close(out_);
  }
  NamespacedLog(const NamespacedLog&) = delete;
  NamespacedLog& operator=(const NamespacedLog&) = delete;

  // The next stdout line, or "" when none came within `deadline`.
  std::string ReadLine(std::chrono::milliseconds deadline) {
    // One absolute end time is shared across every poll, so several short reads cannot add up past
    // `deadline`.
    const auto end = Clock::now() + deadline;
    // Earlier reads may already have buffered one or more whole lines; then no read happens at
    // all.
    while (text_.find('\n') == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      pollfd fd{out_, POLLIN, 0};
      // A timeout, a poll error or no time left all give "", and the partial text stays buffered
      // for the next call.
      if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0) return {};
      char buffer[4096];
      const ssize_t n = ::read(out_, buffer, sizeof buffer);
      // End of file or a read error also gives "", so a logger that died looks the same as one
      // that went quiet.
      if (n <= 0) return {};
      text_.append(buffer, static_cast<std::size_t>(n));
    }
    const std::size_t lf = text_.find('\n');
    std::string line = text_.substr(0, lf);
    // The newline is dropped and anything after it stays in text_, e.g. "a\nb" returns "a" and
    // keeps "b".
    text_.erase(0, lf + 1);
    return line;
  }

  // Kills log itself (unshare's child, seen from here) and waits until
  // unshare, and so log, has ended.
  void KillLog() {
    // This is a no-op once killed or if never started, so the destructor may run after an explicit
    // KillLog.
    if (unshare_ <= 0) return;
    // This proc file lists the pids of unshare's children separated by spaces; with -f the only
    // one is the logger, under its outside pid.
    const std::string children = ReadBytes("/proc/" + std::to_string(unshare_) + "/task/" +
                                           std::to_string(unshare_) + "/children");
    // atoi takes the leading pid, e.g. "4321 " gives 4321. An empty or unreadable file gives 0,
    // and then unshare itself is killed instead.
    const int log = std::atoi(children.c_str());
    ::kill(log > 0 ? log : unshare_, SIGKILL);
    ::waitpid(unshare_, nullptr, 0);
    // Marks the logger as ended so a second KillLog or the destructor does not wait again.
    unshare_ = -1;
  }

 private:
  // This is the pid of unshare as seen here, not the logger's.
  pid_t unshare_ = -1;
  int out_ = -1;
  // Holds bytes read past the last line returned.
  std::string text_;
};

// While it lives, the test process (and the children it starts) works in
// `folder`.
class InFolder {
 public:
  // The old directory is taken before the change so the destructor can go back. The change is
  // process-wide, so relative paths given to the CLI resolve in `folder`.
  explicit InFolder(const std::string& folder) : before_(fs::current_path()) {
    fs::current_path(folder);
  }
  ~InFolder() { fs::current_path(before_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  fs::path before_;
};

class JournalIntegrityCli : public JournalCliTest {
 protected:
  // A finished run of `samples` samples; returns its printed lines.
  std::vector<std::string> Record(const Simulator& meter, const std::string& journal, int samples) {
    std::vector<std::string> args = LogArgs(meter, journal);
    // With --samples the run ends by itself, so RunCli can wait for its exit.
    args.insert(args.end(), {"--samples", std::to_string(samples)});
    const CliResult log = RunCli(args);
    EXPECT_EQ(log.exitCode, 0) << log.err;
    return Lines(log.out);
  }
  CliResult JournalCommand(const std::string& journal, std::vector<std::string> args) {
    // The journal options go before the caller's subcommand words, e.g. {"list"} becomes journal
    // --journal J list.
    args.insert(args.begin(), {"journal", "--journal", journal});
    return RunCli(args, 10s);
  }
  // `journal show RUN`: the list lines of all its parts, in order, without
  // the marks and events that follow them.
  std::vector<std::string> Shown(const std::string& journal, const std::string& run) {
    const CliResult show = JournalCommand(journal, {"show", run});
    EXPECT_EQ(show.exitCode, 0) << show.err;
    std::vector<std::string> lines;
    for (const std::string& line : Lines(show.out)) {
      // Collection stops at the first mark or event line; lines starting with # are skipped and
      // never compared.
      if (line.starts_with("mark ") || line.starts_with("event  ")) break;
      if (!line.starts_with("#")) lines.push_back(line);
    }
    return lines;
  }
};

TEST_F(JournalIntegrityCli, RunRecordedInAPidNamespaceIsLiveFromOutsideUntilItsProcessDies) {
  // Without namespaces the scenario cannot be built, so the test is skipped rather than failed.
  if (!PidNamespacesAllowed()) GTEST_SKIP() << "unshare -p -f is refused here";
  Simulator meter({"--reading", "DC 12.34 V"});
  ASSERT_FALSE(meter.Pty().empty());
  NamespacedLog log(LogArgs(meter, Journal()));
  std::vector<std::string> printed;
  // Waiting for three printed lines makes sure the run and some samples are in the journal before
  // it is inspected.
  while (printed.size() < 3) {
    std::string line = log.ReadLine(10s);
    ASSERT_FALSE(line.empty()) << "after " << printed.size() << " lines";
    printed.push_back(std::move(line));
  }
  // Its pid means nothing outside its namespace.
  ASSERT_EQ(Rows(Journal(), "SELECT pid FROM runs"), std::vector<std::string>{"1"});

  // Pid 1 is alive outside the namespace too. The run must read as recording now and unfinished
  // once the logger is killed, so the stored pid alone cannot decide it.
  CliResult list = JournalCommand(Journal(), {"list"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  ASSERT_EQ(Lines(list.out).size(), 1u);
  EXPECT_TRUE(list.out.ends_with(" recording\n")) << list.out;

  // Deleting a live run is refused with exit 1 and a reason on stderr.
  const CliResult refused = JournalCommand(Journal(), {"delete", "1"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("still being recorded"), std::string::npos) << refused.err;
  // The run goes on, whole.
  while (printed.size() < 5) {
    std::string line = log.ReadLine(10s);
    ASSERT_FALSE(line.empty()) << "after " << printed.size() << " lines";
    printed.push_back(std::move(line));
  }
  // The first five stored lines must equal what was printed, so the refused delete removed
  // nothing.
  const std::vector<std::string> stored = Shown(Journal(), "1");
  ASSERT_GE(stored.size(), printed.size());
  EXPECT_EQ(std::vector<std::string>(stored.begin(), stored.begin() + 5), printed);

  // Once killed, the run was never closed: it lists as unfinished, may be deleted, and the list
  // becomes empty.
  log.KillLog();
  list = JournalCommand(Journal(), {"list"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  EXPECT_TRUE(list.out.ends_with(" unfinished\n")) << list.out;
  const CliResult removed = JournalCommand(Journal(), {"delete", "1"});
  EXPECT_EQ(removed.exitCode, 0) << removed.err;
  list = JournalCommand(Journal(), {"list"});
  EXPECT_EQ(list.exitCode, 0) << list.err;
  EXPECT_EQ(list.out, "");
}

TEST_F(JournalIntegrityCli, JournalThatIsNoPlainFileIsRefusedAtOnce) {
  // Opening a fifo for reading blocks until a writer comes, so a command that opened it would
  // hang; timedOut catches that.
  ASSERT_EQ(::mkfifo(PathOf("fifo").c_str(), 0600), 0);
  fs::create_directory(PathOf("folder"));
  // This snapshot proves later that no side file, such as a -wal or a lock, was made next to the
  // targets.
  const std::vector<std::string> before = Entries();
  // Three kinds of non-regular file are tried: a fifo, a directory and a character device.
  for (const std::string& journal : {PathOf("fifo"), PathOf("folder"), std::string("/dev/null")}) {
    for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
             {"log", "--port", PathOf("no-port"), "--journal", journal},
             {"journal", "--journal", journal, "list"},
             {"journal", "--journal", journal, "show", "1"},
             {"journal", "--journal", journal, "export", "1", "--csv", PathOf("out.csv")},
             {"journal", "--journal", journal, "recover", "1", "--save", PathOf("out.rdg")},
             {"journal", "--journal", journal, "delete", "1"}}) {
      SCOPED_TRACE(journal + ": " + command[0] + " " + command.back());
      const CliResult result = RunCli(command, 5s);
      EXPECT_FALSE(result.timedOut);
      // Exit 2 marks a refused argument, set apart from the 1 other tests expect for failures at
      // run time.
      EXPECT_EQ(result.exitCode, 2);
      EXPECT_NE(result.err.find("--journal: " + journal), std::string::npos) << result.err;
    }
  }
  // The default journal of QUINTALINE_JOURNAL is checked the same.
  setenv("QUINTALINE_JOURNAL", PathOf("fifo").c_str(), 1);
  const CliResult byDefault = RunCli({"journal", "list"}, 5s);
  EXPECT_FALSE(byDefault.timedOut);
  EXPECT_EQ(byDefault.exitCode, 2) << byDefault.err;
  EXPECT_EQ(Entries(), before);
  // No lock file may be made beside the device either.
  EXPECT_FALSE(fs::exists("/dev/null.lock"));
}

TEST_F(JournalIntegrityCli, JournalNamedLikeAnSqliteUriIsAFileOfThatName) {
  Simulator meter({"--reading", "DC 12.34 V"});
  ASSERT_FALSE(meter.Pty().empty());
  // SQLite would treat this as a URI for an in-memory database, and nothing would reach disk.
  const std::string name = "file:x?mode=memory";
  std::vector<std::string> printed;
  CliResult list;
  {
    // The relative name must resolve in the test folder. The block restores the old directory
    // before the checks that use PathOf.
    InFolder here(PathOf(""));
    printed = Record(meter, name, 2);
    list = JournalCommand(name, {"list"});
  }
  ASSERT_EQ(printed.size(), 2u);
  EXPECT_EQ(list.exitCode, 0) << list.err;
  EXPECT_NE(list.out.find("  2 samples  1 parts  finished"), std::string::npos) << list.out;
  // A regular file with the literal name must exist, and no file "x", which a URI reading of the
  // name could create.
  ASSERT_TRUE(fs::is_regular_file(PathOf(name)));
  EXPECT_FALSE(fs::exists(PathOf("x")));
  EXPECT_EQ(Rows(PathOf(name), "SELECT count(*) FROM samples"), std::vector<std::string>{"2"});
}

TEST_F(JournalIntegrityCli, MissingPartIsAnErrorAndWritesNoFile) {
  Simulator meter({"--reading", "DC 12.34 V"});
  ASSERT_FALSE(meter.Pty().empty());
  // This leaves one finished run, numbered 1, whose only part is 1.
  ASSERT_EQ(Record(meter, Journal(), 2).size(), 2u);
  struct Case {
    const char* command;
    const char* option;
    const char* file;
  };
  // Both commands that write a file take --part, and each is checked the same way.
  for (const Case& c : {Case{"export", "--csv", "out.csv"}, Case{"recover", "--save", "out.rdg"}}) {
    SCOPED_TRACE(c.command);
    const CliResult missing =
        JournalCommand(Journal(), {c.command, "1", "--part", "99", c.option, PathOf(c.file)});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("run 1 has no part numbered 99"), std::string::npos) << missing.err;
    // A missing part must leave no output file, not even an empty one.
    EXPECT_FALSE(fs::exists(PathOf(c.file)));
    // The part that is there is written.
    const CliResult present =
        JournalCommand(Journal(), {c.command, "1", "--part", "1", c.option, PathOf(c.file)});
    EXPECT_EQ(present.exitCode, 0) << present.err;
    EXPECT_TRUE(fs::exists(PathOf(c.file)));
  }
}

TEST_F(JournalIntegrityCli, JournalInAFolderThatCannotBeWrittenIsStillRead) {
  Simulator meter({"--reading", "DC 12.34 V"});
  ASSERT_FALSE(meter.Pty().empty());
  const std::string folder = PathOf("ro");
  fs::create_directory(folder);
  TmpfsMount mount;
  // Mounting needs rights the test may lack, so the test is skipped then.
  if (!mount.Mount(folder, 2048)) GTEST_SKIP() << "cannot mount a tmpfs here";
  const std::string clean = folder + "/clean.sqlite3";
  const std::vector<std::string> printed = Record(meter, clean, 3);
  ASSERT_EQ(printed.size(), 3u);
  // The last connection took its -shm file away: a reader has to make it.
  ASSERT_FALSE(fs::exists(clean + "-shm"));
  // A logger killed mid-run leaves its newest samples in the -wal file.
  const std::string killed = folder + "/killed.sqlite3";
  CliProcess log(LogArgs(meter, killed));
  std::vector<std::string> killedPrinted;
  while (killedPrinted.size() < 3) {
    std::string line = log.ReadLine(10s);
    ASSERT_FALSE(line.empty()) << "after " << killedPrinted.size() << " lines";
    killedPrinted.push_back(std::move(line));
  }
  // SIGKILL gives the logger no chance to checkpoint, so its newest frames stay only in the -wal
  // file.
  log.Finish(SIGKILL, 5s);
  ASSERT_TRUE(fs::exists(killed + "-wal"));
  // The folder turns read-only only after both journals are written; the snapshot after it is
  // compared at the end.
  ASSERT_TRUE(mount.MakeReadOnly());
  const std::vector<std::string> before = EntriesOf(folder);

  CliResult list = JournalCommand(clean, {"list"});
  EXPECT_EQ(list.exitCode, 0) << list.err;
  // stderr says the journal is read as it stands on disk, since the -shm file is gone and cannot
  // be made.
  EXPECT_NE(list.err.find(clean + " is read as it stands on disk"), std::string::npos) << list.err;
  ASSERT_EQ(Lines(list.out).size(), 1u) << list.out;
  EXPECT_TRUE(list.out.ends_with("  3 samples  1 parts  finished\n")) << list.out;
  EXPECT_EQ(Shown(clean, "1"), printed);

  list = JournalCommand(killed, {"list"});
  EXPECT_EQ(list.exitCode, 0) << list.err;
  ASSERT_EQ(Lines(list.out).size(), 1u) << list.out;
  EXPECT_TRUE(list.out.ends_with(" unfinished\n")) << list.out;
  // Samples found only in the -wal must still be shown, so the first three stored lines equal what
  // was printed.
  const std::vector<std::string> stored = Shown(killed, "1");
  ASSERT_GE(stored.size(), killedPrinted.size());
  EXPECT_EQ(std::vector<std::string>(stored.begin(), stored.begin() + 3), killedPrinted);
  // Reading made no -shm, lock or other file in the read-only folder.
  EXPECT_EQ(EntriesOf(folder), before);
}

TEST_F(JournalIntegrityCli, DamagePastTheFirstPageIsAnErrorAndTheNextLogMovesItAside) {
  Simulator meter({"--reading", "DC 12.34 V"});
  ASSERT_FALSE(meter.Pty().empty());
  // Three finished runs of two samples fill pages beyond the first.
  for (int run = 0; run < 3; ++run) ASSERT_EQ(Record(meter, Journal(), 2).size(), 2u);
  // All of it in the main file, then the pages after the first (the runs
  // table and its index) zeroed.
  ASSERT_EQ(Rows(Journal(), "PRAGMA page_size"), std::vector<std::string>{"4096"});
  // TRUNCATE copies every -wal frame into the main file and empties the log, so the bytes zeroed
  // next hold all the data.
  ASSERT_EQ(Rows(Journal(), "PRAGMA wal_checkpoint(TRUNCATE)", SQLITE_OPEN_READWRITE),
            std::vector<std::string>{"0|0|0"});
  ASSERT_FALSE(fs::exists(Journal() + "-wal"));
  {
    // Opening for both reading and writing keeps the file's length; an output-only stream would
    // truncate it.
    std::fstream file(Journal(), std::ios::in | std::ios::out | std::ios::binary);
    // Page one, which starts with the database header, stays intact, so the file still opens as
    // SQLite.
    file.seekp(4096);
    // Two pages are zeroed, bytes 4096 up to 12287.
    const std::string zeros(2 * 4096, '\0');
    file.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    ASSERT_TRUE(file.good());
  }
  // These bytes later show that reading left the file untouched and that the moved copy is
  // identical.
  const std::string damaged = ReadBytes(Journal());

  for (const char* command : {"list", "show"}) {
    SCOPED_TRACE(command);
    std::vector<std::string> args{command};
    // show needs a run number; list takes none.
    if (args[0] == "show") args.push_back("1");
    const CliResult read = JournalCommand(Journal(), args);
    EXPECT_EQ(read.exitCode, 1) << read.out;
    EXPECT_EQ(read.out, "");
    EXPECT_TRUE(read.err.starts_with("quintaline-cli journal: ")) << read.err;
  }
  // Failed reads must not rewrite or repair the damaged file.
  EXPECT_EQ(ReadBytes(Journal()), damaged);

  // A new logging run against the damaged journal must move it aside and start afresh.
  std::vector<std::string> args = LogArgs(meter, Journal());
  args.insert(args.end(), {"--samples", "3"});
  const CliResult log = RunCli(args);
  EXPECT_EQ(log.exitCode, 0) << log.err;
  EXPECT_NE(log.err.find("moved aside to " + Journal() + ".corrupt-"), std::string::npos)
      << log.err;
  std::vector<std::string> aside;
  // The aside copy's -wal and -shm companions are left out, so exactly one moved journal is
  // expected.
  for (const std::string& name : Entries()) {
    if (name.starts_with("journal.sqlite3.corrupt-") && !name.ends_with("-wal") &&
        !name.ends_with("-shm"))
      aside.push_back(name);
  }
  ASSERT_EQ(aside.size(), 1u);
  // The moved file holds the damaged bytes exactly.
  EXPECT_EQ(ReadBytes(PathOf(aside[0])), damaged);

  const CliResult list = JournalCommand(Journal(), {"list"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  ASSERT_EQ(Lines(list.out).size(), 1u) << list.out;
  EXPECT_TRUE(list.out.ends_with("  3 samples  1 parts  finished\n")) << list.out;
  // "last" names the newest run; its stored lines must equal everything the log printed.
  EXPECT_EQ(Shown(Journal(), "last"), Lines(log.out));
}

}  // namespace
}  // namespace ql::test_support
