// A board's binkd for the tests: the mail carrier that moves a league's
// packets between boards, run as it runs at a sysop's, but all of it under
// one work directory and on 127.0.0.1 ports picked at run time. No root,
// nothing under /etc or /var, no nodelist: each link is a node line with
// the peer's host and port, its session password and its two file boxes.
//
// What binkd does with the boxes (seen on Debian's binkd 1.1a, and what the
// league's transport may rely on):
//  - every regular file in a link's outbound box whose name does not start
//    with '.' is sent in a session with that peer, both ways in the one
//    session, and deleted once the peer has confirmed it; the boxes are on
//    hold, so binkd calls no peer by itself: a session is a poll (here
//    Poll, at a sysop's a cron line), and a poll calls only that peer;
//  - a file being received grows in the temporary inbound and is linked
//    into the inbound box only once whole, so a box never shows a part;
//  - a file arriving under a name the inbound box already holds is kept
//    beside it under a new name ("x.axl" -> "x.axl.1"), never over it;
//  - a session whose password is wrong, or from a node no node line
//    names, moves nothing into the boxes.
#ifndef AX_TESTING_BINKD_H_
#define AX_TESTING_BINKD_H_

#include <sys/types.h>

#include <string>
#include <vector>

namespace axtest {

// The binkd program (/usr/sbin/binkd, else binkd on PATH); "" when it is
// not installed.
std::string BinkdProgram();

// A TCP port on 127.0.0.1 that was free a moment ago; never one handed out
// before in this process; 0 when none could be had.
int PickFreePort();

// A link as one board's binkd sees it.
struct BinkdLink {
  std::string Address;   // the peer's FTN address, "1:1/2"
  int Port = 0;          // the peer's binkd port on 127.0.0.1
  std::string Password;  // the session password, one word
  std::string Outbound;  // file box: files for the peer
  std::string Inbound;   // file box: files from the peer
};

// binkd's FTN domain for the league's addresses.
inline constexpr const char* kBinkdDomain = "axleague";

class BinkdNode {
 public:
  // A node at address ("1:1/1") that keeps its configuration, log,
  // outbound spool and temporary inbound in workDir; its port is picked now
  // (port() is known before any peer is configured), nothing is started.
  BinkdNode(std::string workDir, std::string address, std::string systemName = "");
  ~BinkdNode();  // Stop()
  BinkdNode(const BinkdNode&) = delete;
  BinkdNode& operator=(const BinkdNode&) = delete;

  const std::string& address() const { return address_; }
  int port() const { return port_; }
  const std::string& workDir() const { return workDir_; }
  std::string ConfigFile() const { return workDir_ + "/binkd.cfg"; }
  std::string LogFile() const { return workDir_ + "/binkd.log"; }

  void AddLink(const BinkdLink& link) { links_.push_back(link); }
  // Slows what this node sends to bytesPerSecond (0: as fast as it goes),
  // for a test that looks at a box while a file is on its way.
  void LimitSendRate(int bytesPerSecond) { sendRate_ = bytesPerSecond; }

  // The configuration binkd is given: the lines a sysop writes for a league
  // link (the league guide's binkd recipe, docs/league.md).
  std::string ConfigText() const;

  // Writes the configuration (mode 0600: it holds the passwords), makes the
  // directories and the boxes, and starts binkd as a server; waits until it
  // listens on port(). False, with the reason, when binkd is missing, a
  // link is malformed, or the server did not come up (its port taken).
  bool Start(std::string& error);
  bool running() const { return server_ > 0; }

  // One session with the peer: `binkd -p -P <peer>` calls it, sends what
  // the peer's outbound box holds and takes what the peer has, and ends;
  // waits for its end (killed after timeoutMs). True when the log shows
  // that session done OK. A peer held after an earlier failed call is
  // called all the same.
  bool Poll(const std::string& peerAddress, int timeoutMs = 30000);
  // The log lines the last Poll wrote (for a failed test's message).
  const std::string& LastPollLog() const { return lastPollLog_; }

  // Ends the server and any session it still runs (SIGTERM, then SIGKILL
  // after a few seconds), and waits for them.
  void Stop();

 private:
  std::string workDir_, address_, systemName_;
  int port_ = 0;
  int sendRate_ = 0;  // bytes a second; 0 is unlimited
  std::vector<BinkdLink> links_;
  pid_t server_ = -1;
  std::string lastPollLog_;
};

}  // namespace axtest

#endif  // AX_TESTING_BINKD_H_
