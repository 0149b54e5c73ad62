#pragma once
// A real broker for the publishing tests: Debian's mosquitto started with a
// config file of the test's own making on 127.0.0.1 at a free port, in a
// folder it may write (its persistence and log), stopped and started again
// on the same port for an outage, and killed when the object goes. Beside
// it: a subscriber (mosquitto_sub, a durable session when asked) that
// collects what it hears in a file, a test CA made with openssl, a
// password file made with mosquitto_passwd.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/poll_until.h"
#include "support/temp_dir.h"

namespace ql::test_support {

inline constexpr const char kMosquitto[] = "/usr/sbin/mosquitto";

// A program run in the background with its stdout and stderr in a file,
// ended with SIGTERM (then SIGKILL) when the object goes.
class Child {
 public:
  Child(std::vector<std::string> words, const std::string& output) : words_(std::move(words)) {
    std::vector<char*> argv;
    for (std::string& word : words_) argv.push_back(word.data());
    argv.push_back(nullptr);
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    pid_ = ::fork();
    if (pid_ == 0) {
      if (out >= 0) {
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
      }
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    if (out >= 0) ::close(out);
  }
  ~Child() { End(SIGTERM); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) pid_ = -1;
    return pid_ > 0;
  }
  // Sends `signal` and waits up to 5 s for the end, then kills.
  void End(int signal) {
    if (pid_ <= 0) return;
    ::kill(pid_, signal);
    const bool ended = PollUntil([&] { return !Running(); }, std::chrono::seconds(5),
                                 std::chrono::milliseconds(5));
    if (!ended && pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

 private:
  std::vector<std::string> words_;
  pid_t pid_ = -1;
};

// Runs a program to its end; returns its exit status (-1 when it did not
// exit by itself).
inline int RunProgram(std::vector<std::string> words) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A TCP port on 127.0.0.1 nobody listens on right now.
inline int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

inline bool Listening(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

// A CA, and a certificate for 127.0.0.1 signed by it, made at test time.
struct TestCa {
  std::string ca_file, cert_file, key_file;
};

inline std::optional<TestCa> MakeTestCa(const std::string& dir) {
  TestCa ca{dir + "/ca.crt", dir + "/server.crt", dir + "/server.key"};
  const std::string ca_key = dir + "/ca.key";
  const std::string request = dir + "/server.csr";
  const std::string extensions = dir + "/server.ext";
  std::ofstream(extensions) << "subjectAltName=IP:127.0.0.1\n";
  const bool made =
      RunProgram({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca_key,
                  "-out", ca.ca_file, "-days", "2", "-subj", "/CN=test CA"}) == 0 &&
      RunProgram({"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", ca.key_file,
                  "-out", request, "-subj", "/CN=127.0.0.1"}) == 0 &&
      RunProgram({"openssl", "x509", "-req", "-in", request, "-CA", ca.ca_file, "-CAkey", ca_key,
                  "-CAcreateserial", "-out", ca.cert_file, "-days", "2", "-extfile",
                  extensions}) == 0;
  if (!made) return std::nullopt;
  return ca;
}

// A mosquitto password file holding `user` with `password`.
inline bool MakeBrokerPasswords(const std::string& path, const std::string& user,
                                const std::string& password) {
  return RunProgram({"mosquitto_passwd", "-c", "-b", path, user, password}) == 0;
}

class MqttBroker {
 public:
  struct Options {
    std::string password_file;  // mosquitto's: logins required when set
    std::optional<TestCa> tls;  // a TLS listener instead of a plain one
    int bridge_to = 0;          // another broker's port: everything is sent there
  };

  // In `dir`, which it keeps its files in.
  MqttBroker(std::string dir, Options options)
      : dir_(std::move(dir)), options_(std::move(options)), port_(FreePort()) {
    std::filesystem::create_directories(dir_);
  }
  ~MqttBroker() { Stop(); }

  int Port() const { return port_; }
  const std::string& Dir() const { return dir_; }

  // Starts it and waits until it listens. Returns false when it does not.
  bool Start() {
    WriteConfig();
    broker_.emplace(std::vector<std::string>{kMosquitto, "-c", dir_ + "/mosquitto.conf"},
                    dir_ + "/output.txt");
    return PollUntil([&] { return Listening(port_) || !broker_->Running(); },
                     std::chrono::seconds(10), std::chrono::milliseconds(10)) &&
           broker_->Running();
  }
  // Ends it as a service manager would: it saves its sessions and queues.
  void Stop() { broker_.reset(); }
  // What it wrote to its log.
  std::string Log() const { return ReadBytes(dir_ + "/mosquitto.log"); }

 private:
  void WriteConfig() {
    std::ofstream conf(dir_ + "/mosquitto.conf");
    // As root it would switch to a user who may not write this folder.
    if (::geteuid() == 0) conf << "user root\n";
    conf << "listener " << port_ << " 127.0.0.1\n";
    if (options_.tls) {
      conf << "cafile " << options_.tls->ca_file << "\ncertfile " << options_.tls->cert_file
           << "\nkeyfile " << options_.tls->key_file << "\n";
    }
    if (!options_.password_file.empty()) {
      conf << "allow_anonymous false\npassword_file " << options_.password_file << "\n";
    } else {
      conf << "allow_anonymous true\n";
    }
    conf << "persistence true\npersistence_location " << dir_ << "/\n"
         << "autosave_interval 1\nlog_dest file " << dir_ << "/mosquitto.log\n"
         << "log_type all\nmax_queued_messages 0\n";
    if (options_.bridge_to != 0) {
      conf << "connection central\naddress 127.0.0.1:" << options_.bridge_to
           << "\ntopic # out 1\ncleansession false\nrestart_timeout 1\n"
           << "bridge_attempt_unsubscribe false\n";
    }
  }

  std::string dir_;
  Options options_;
  int port_;
  std::optional<Child> broker_;
};

// One message as mosquitto_sub -v shows it.
struct HeardMessage {
  std::string topic;
  std::string payload;
};

// mosquitto_sub on `filter` at QoS 1, with a durable session under
// `client_id`, writing what it hears to a file.
class Subscriber {
 public:
  Subscriber(const std::string& file, int port, const std::string& filter,
             const std::string& client_id, std::vector<std::string> extra = {})
      : file_(file) {
    std::vector<std::string> words{"/usr/bin/mosquitto_sub", "-h", "127.0.0.1", "-p",
                                   std::to_string(port), "-c", "-i", client_id, "-q", "1", "-v",
                                   "-t", filter};
    words.insert(words.end(), extra.begin(), extra.end());
    child_.emplace(words, file_);
  }

  std::vector<HeardMessage> Heard() const {
    std::vector<HeardMessage> heard;
    std::istringstream lines(ReadBytes(file_));
    for (std::string line; std::getline(lines, line);) {
      const std::size_t blank = line.find(' ');
      if (blank == std::string::npos) continue;
      heard.push_back({line.substr(0, blank), line.substr(blank + 1)});
    }
    return heard;
  }

  void End() { child_.reset(); }

 private:
  std::string file_;
  std::optional<Child> child_;
};

// Publishes one message with mosquitto_pub; returns true when it went.
inline bool PublishOne(int port, const std::string& topic, const std::string& payload,
                       std::vector<std::string> extra = {}) {
  std::vector<std::string> words{"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(port),
                                 "-q", "1", "-t", topic, "-m", payload};
  words.insert(words.end(), extra.begin(), extra.end());
  return RunProgram(words) == 0;
}

}  // namespace ql::test_support
