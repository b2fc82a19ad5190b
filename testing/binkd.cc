/*
 * Runs a real binkd under one work directory, as a background server and as single polling calls.
 * Start checks the links, writes the configuration, launches the server and watches the log for
 * its listening line. Poll launches a further binkd on that same configuration file, so Start must
 * have written it first. Both processes share one log, so each launch notes the log's size
 * beforehand and searches only the text added after it.
 */
#include "testing/binkd.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace axtest {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kStartMs = 10000;  // how long binkd may take to listen
constexpr int kStopMs = 5000;    // how long it may take to end on SIGTERM

// "1:1/2" as binkd's 5D address in the league's domain.
std::string FullAddress(const std::string& address) {
  // "1:1/2" becomes "1:1/2@axleague"; an address that already names a domain is kept as it is.
  return address.find('@') == std::string::npos ? address + "@" + kBinkdDomain : address;
}

// A configuration token: not empty, no blanks (binkd splits on them).
bool OneWord(const std::string& s) {
  return !s.empty() && s.find_first_of(" \t\r\n\"#") == std::string::npos;
}

// The log from byte offset on ("" while there is none).
std::string LogFrom(const std::string& path, size_t offset) {
  std::string all = ReadAllBytes(path);
  // With 120 bytes in the log and offset 100 this gives the last 20. The size test keeps substr
  // from throwing when the log is shorter than offset.
  return offset < all.size() ? all.substr(offset) : "";
}

size_t LogSize(const std::string& path) {
  std::error_code ec;
  auto n = fs::file_size(path, ec);
  // A log that does not exist yet counts as size 0, so the caller later reads it from its start.
  return ec ? 0 : static_cast<size_t>(n);
}

// Waits for the process group leader pid to end, at most ms; true when it did.
bool Reap(pid_t pid, int ms) {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    // ECHILD means there is no such child left to wait for, which counts as ended. The check comes
    // before the deadline test, so even ms 0 looks once.
    if (r == pid || (r < 0 && errno == ECHILD)) return true;
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Ends pid's process group: SIGTERM, and SIGKILL when it lingers.
void EndGroup(pid_t pid, int graceMs) {
  // A negative pid signals the whole group, so sessions the server has forked get it too. This
  // relies on pid leading its own group.
  kill(-pid, SIGTERM);
  if (!Reap(pid, graceMs)) {
    kill(-pid, SIGKILL);
    Reap(pid, 60000);
  }
}

}  // namespace

std::string BinkdProgram() {
  if (access("/usr/sbin/binkd", X_OK) == 0) return "/usr/sbin/binkd";
  const char* path = getenv("PATH");
  std::string dirs = path ? path : "";
  // An entry runs up to the next ':' or the end. For "/bin:/opt" start goes 0, 5, 10, and 10 is
  // past the size of 9, which ends the loop. Empty entries are skipped.
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/binkd";
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// Binding to port 0 lets the kernel choose, and getsockname tells which port it chose. The socket
// is closed before returning, so nothing reserves the port; the set only stops this process from
// handing it out twice, and a repeat costs one of the 100 attempts.
int PickFreePort() {
  static std::mutex mutex;
  static std::set<int> given;
  std::lock_guard<std::mutex> lock(mutex);
  for (int attempt = 0; attempt < 100; ++attempt) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port = ntohs(a.sin_port);
    close(fd);
    if (port > 0 && given.insert(port).second) return port;
  }
  return 0;
}

// The members are initialised in the order the class declares them, so address_ is already filled
// when an empty systemName falls back to it.
BinkdNode::BinkdNode(std::string workDir, std::string address, std::string systemName)
    : workDir_(std::move(workDir)),
      address_(std::move(address)),
      systemName_(systemName.empty() ? address_ : std::move(systemName)),
      port_(PickFreePort()) {}

BinkdNode::~BinkdNode() { Stop(); }

// Built from the links and the rate as they stand at the call. Words go in unchecked: Start has to
// refuse blanks first, since one would shift the fields of a node line.
std::string BinkdNode::ConfigText() const {
  const std::string& w = workDir_;
  std::string t;
  t += "domain " + std::string(kBinkdDomain) + " " + w + "/outbound 1\n";
  t += "address " + FullAddress(address_) + "\n";
  t += "sysname \"" + systemName_ + "\"\n";
  t += "sysop \"sysop\"\n";
  t += "location \"league\"\n";
  t += "nodeinfo TCP,BINKP\n";
  t += "log " + w + "/binkd.log\n";
  t += "loglevel 4\n";
  t += "conlog 0\n";
  t += "pid-file " + w + "/binkd.pid\n";
  t += "iport " + std::to_string(port_) + "\n";
  t += "listen 127.0.0.1\n";
  t += "inbound " + w + "/inbound\n";
  t += "temp-inbound " + w + "/temp-inbound\n";
  t += "skip unsecure !0 *\n";
  t += "send-if-pwd\n";
  t += "hold 5m\n";
  if (sendRate_ > 0) t += "limit-rate all " + std::to_string(sendRate_) + " *\n";
  // Flavour h (hold): binkd never calls a peer for what its box holds; the
  // box goes in any session with the peer, the polls one makes included.
  for (const BinkdLink& l : links_)
    t += "node " + FullAddress(l.Address) + " 127.0.0.1:" + std::to_string(l.Port) + " " + l.Password + " h " +
         l.Outbound + " " + l.Inbound + "\n";
  return t;
}

bool BinkdNode::Start(std::string& error) {
  // A second Start while server_ is set leaves the configuration file alone, so links or a rate
  // added since are not picked up.
  if (server_ > 0) return true;
  const std::string program = BinkdProgram();
  if (program.empty()) {
    error = "binkd is not installed";
    return false;
  }
  if (port_ <= 0 || !OneWord(workDir_) || !OneWord(address_) || !OneWord(systemName_)) {
    error = "no free port, or a blank in the work directory, address or system name";
    return false;
  }
  for (const BinkdLink& l : links_) {
    // binkd takes "-" in a node line as a field left out, so it cannot be a password. OneWord
    // refuses empty paths before their first character is read.
    if (!OneWord(l.Address) || l.Port <= 0 || !OneWord(l.Password) || l.Password == "-" ||
        !OneWord(l.Outbound) || !OneWord(l.Inbound) || l.Outbound[0] != '/' || l.Inbound[0] != '/') {
      error = "link to " + l.Address + ": address, port, password (one word) and absolute box paths needed";
      return false;
    }
  }
  std::error_code ec;
  for (const char* d : {"outbound", "inbound", "temp-inbound"}) fs::create_directories(workDir_ + "/" + d, ec);
  for (const BinkdLink& l : links_) {
    fs::create_directories(l.Outbound, ec);
    fs::create_directories(l.Inbound, ec);
  }
  const std::string config = ConfigFile();
  if (!WriteAllBytes(config, ConfigText()) || chmod(config.c_str(), 0600) != 0) {
    error = "cannot write " + config;
    return false;
  }

  // Taken before the launch: an earlier run on the same port left the same listening line in the
  // log, and it would pass for this one's.
  const size_t offset = LogSize(LogFile());
  const std::string out = workDir_ + "/binkd.out";
  int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  Launch launch;
  launch.argv = {"binkd", "-s", config};
  launch.program = program;
  launch.dir = workDir_;
  // Should the open have failed, outFd is -1 and StartProgram gives the child /dev/null instead.
  launch.out = launch.err = outFd;
  launch.closeOthers = true;
  server_ = StartProgram(launch);
  if (outFd >= 0) close(outFd);
  if (server_ <= 0) {
    server_ = -1;
    error = "cannot start " + program;
    return false;
  }

  const std::string listening = "listen on 127.0.0.1:" + std::to_string(port_);
  auto end = Clock::now() + std::chrono::milliseconds(kStartMs);
  for (;;) {
    std::string log = LogFrom(LogFile(), offset);
    if (log.find(listening) != std::string::npos) return true;
    int status = 0;
    // An exit before the listening line is a failure whatever its status. This waitpid has then
    // also reaped the server, so its pid must not be signalled again and EndGroup is skipped.
    bool ended = waitpid(server_, &status, WNOHANG) == server_;
    if (ended || Clock::now() > end) {
      if (!ended) EndGroup(server_, kStopMs);
      server_ = -1;
      error = "binkd did not listen on port " + std::to_string(port_) + ": " + log + ReadAllBytes(out);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool BinkdNode::Poll(const std::string& peerAddress, int timeoutMs) {
  // Cleared first, so a poll that fails before its launch does not show the log of the one before.
  lastPollLog_.clear();
  const std::string program = BinkdProgram();
  if (program.empty()) return false;
  // A failed call leaves the peer held (an hour, binkd's .hld and .try
  // files in the outbound spool), and a held peer is not called at all.
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(workDir_ + "/outbound", ec)) {
    std::string ext = e.path().extension().string();
    if (ext == ".hld" || ext == ".try") fs::remove(e.path(), ec);
  }

  const size_t offset = LogSize(LogFile());
  const std::string out = workDir_ + "/binkd.out";
  int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  // One string serves for the command line and for the log search below, where binkd writes the
  // address with its domain.
  const std::string peer = FullAddress(peerAddress);
  Launch launch;
  launch.argv = {"binkd", "-p", "-P", peer, ConfigFile()};
  launch.program = program;
  launch.dir = workDir_;
  launch.out = launch.err = outFd;
  launch.closeOthers = true;
  pid_t pid = StartProgram(launch);
  if (outFd >= 0) close(outFd);
  if (pid <= 0) return false;
  // A grace of 0 means SIGKILL follows SIGTERM almost at once.
  if (!Reap(pid, timeoutMs)) EndGroup(pid, 0);

  lastPollLog_ = LogFrom(LogFile(), offset);
  // The log decides, not the exit status: for peer 1:1/2 it must hold "done (to 1:1/2@axleague,
  // OK".
  return lastPollLog_.find("done (to " + peer + ", OK") != std::string::npos;
}

void BinkdNode::Stop() {
  // Makes a repeated Stop harmless, as when the destructor runs after an explicit one.
  if (server_ <= 0) return;
  EndGroup(server_, kStopMs);
  server_ = -1;
}

}  // namespace axtest
