// The carrier the league's packets travel by: three boards' binkd servers
// on one machine, a hub (1:1/1) and two members (1:1/2, 1:1/3), each link a
// node line with its password and its pair of file boxes. What the league's
// transport relies on is checked on the real binkd: a poll carries both
// boxes in one session and empties them, a file shows in a box only whole,
// a taken name never loses the file already there, and a wrong password or
// an unlisted node moves nothing.
#include "testing/binkd.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "testing/snapshot.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using axtest::BinkdLink;
using axtest::BinkdNode;
using axtest::WriteAllBytes;

std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

// The names and contents of the regular files in dir.
using axtest::Snapshot;

bool Listening(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

// One board: its binkd's work directory, and per peer the two boxes.
struct Board {
  std::string dir;
  std::unique_ptr<BinkdNode> node;
  std::string Out(const std::string& peer) const { return dir + "/out-" + peer; }
  std::string In(const std::string& peer) const { return dir + "/in-" + peer; }
};

class BinkdCarrier : public ::testing::Test {
 protected:
  void SetUp() override {
    if (axtest::BinkdProgram().empty()) GTEST_SKIP() << "binkd is not installed (Debian package binkd): not run";
    ASSERT_FALSE(root_.path().empty());
  }

  // A board at address; its port is known at once, before any peer's
  // configuration is written.
  Board& Add(const std::string& name, const std::string& address) {
    Board& b = boards_[name];
    b.dir = root_.path() + "/" + name;
    fs::create_directories(b.dir);
    b.node = std::make_unique<BinkdNode>(b.dir, address, name);
    return b;
  }
  // The link from board `from` to board `to`, under the password from uses.
  void Link(const std::string& from, const std::string& to, const std::string& password) {
    Board& f = boards_.at(from);
    const Board& t = boards_.at(to);
    f.node->AddLink({t.node->address(), t.node->port(), password, f.Out(to), f.In(to)});
  }
  void StartAll() {
    for (auto& [name, b] : boards_) {
      std::string error;
      ASSERT_TRUE(b.node->Start(error)) << name << ": " << error;
    }
  }
  // The three boards of the league: the hub and its two members.
  void League(const std::string& southPassword = "south-secret") {
    Add("hub", "1:1/1");
    Add("north", "1:1/2");
    Add("south", "1:1/3");
    Link("hub", "north", "north-secret");
    Link("hub", "south", "south-secret");
    Link("north", "hub", "north-secret");
    Link("south", "hub", southPassword);
  }
  Board& B(const std::string& name) { return boards_.at(name); }

  axtest::TempDir root_{"binkd"};
  std::map<std::string, Board> boards_;
};

// A poll carries both ways in one session, whichever side calls: what the
// caller's box for the peer held arrives whole in the peer's box from the
// caller and the reverse, and the sent files are gone from both outbound
// boxes; the other member's box is left alone.
TEST_F(BinkdCarrier, OnePollCarriesBothBoxesAndEmptiesThem) {
  League();
  StartAll();
  const std::string forSouth = RandomBytes(1000, 9);
  ASSERT_TRUE(WriteAllBytes(B("hub").Out("south") + "/hub-00000001.axl", forSouth));
  struct Case {
    const char* caller;
    const char* called;
    size_t size;
  };
  int seed = 1;
  for (const Case& c : {Case{"north", "hub", 300000}, Case{"hub", "north", 5}, Case{"north", "hub", 1}}) {
    SCOPED_TRACE(std::string(c.caller) + " calls " + c.called);
    const std::string there = RandomBytes(c.size, seed++), back = RandomBytes(c.size + 7, seed++);
    const std::string toName = std::string(c.caller) + "-" + std::to_string(seed) + ".axl";
    const std::string backName = std::string(c.called) + "-" + std::to_string(seed) + ".axl";
    ASSERT_TRUE(WriteAllBytes(B(c.caller).Out(c.called) + "/" + toName, there));
    ASSERT_TRUE(WriteAllBytes(B(c.called).Out(c.caller) + "/" + backName, back));

    ASSERT_TRUE(B(c.caller).node->Poll(B(c.called).node->address())) << B(c.caller).node->LastPollLog();

    EXPECT_EQ(Snapshot(B(c.called).In(c.caller)), (std::map<std::string, std::string>{{toName, there}}));
    EXPECT_EQ(Snapshot(B(c.caller).In(c.called)), (std::map<std::string, std::string>{{backName, back}}));
    EXPECT_TRUE(Snapshot(B(c.caller).Out(c.called)).empty());
    EXPECT_TRUE(Snapshot(B(c.called).Out(c.caller)).empty());
    fs::remove_all(B(c.called).In(c.caller));
    fs::remove_all(B(c.caller).In(c.called));
    fs::create_directories(B(c.called).In(c.caller));
    fs::create_directories(B(c.caller).In(c.called));
  }
  EXPECT_EQ(Snapshot(B("hub").Out("south")), (std::map<std::string, std::string>{{"hub-00000001.axl", forSouth}}));
  EXPECT_TRUE(Snapshot(B("south").In("hub")).empty());

  // Stopping ends the server: nothing listens on its port any more.
  const int port = B("hub").node->port();
  EXPECT_TRUE(Listening(port));
  B("hub").node->Stop();
  EXPECT_FALSE(Listening(port));
  EXPECT_FALSE(B("north").node->Poll("1:1/1"));
}

// A member whose password is wrong, or a node the hub has no node line for
// (calling with the password it thinks right), gets nothing of the hub's
// and gives it nothing, whichever side calls.
TEST_F(BinkdCarrier, AWrongPasswordOrAnUnlistedNodeMovesNothing) {
  struct Case {
    const char* what;
    bool listed;
  };
  for (const Case& c : {Case{"wrong password", true}, Case{"unlisted node", false}}) {
    SCOPED_TRACE(c.what);
    boards_.clear();
    Add("hub", "1:1/1");
    Add("north", c.listed ? "1:1/3" : "1:1/9");
    if (c.listed) {
      Link("hub", "north", "north-secret");
    } else {
      Add("south", "1:1/3");
      Link("hub", "south", "south-secret");
    }
    Link("north", "hub", c.listed ? "guess" : "north-secret");
    StartAll();
    // The hub's box for the node the intruder claims to be (or for a node
    // it is not), and the intruder's box for the hub.
    const std::string hubBox = c.listed ? B("hub").Out("north") : B("hub").Out("south");
    ASSERT_TRUE(WriteAllBytes(hubBox + "/hub-00000001.axl", "state for the member"));
    ASSERT_TRUE(WriteAllBytes(B("north").Out("hub") + "/north-00000001.axl", "orders from an intruder"));

    EXPECT_EQ(B("north").node->Poll("1:1/1"), !c.listed) << B("north").node->LastPollLog();
    if (c.listed) {
      EXPECT_FALSE(B("hub").node->Poll(B("north").node->address())) << B("hub").node->LastPollLog();
    }

    EXPECT_TRUE(Snapshot(B("north").In("hub")).empty());
    EXPECT_EQ(Snapshot(hubBox).size(), 1u);
    for (const char* box : {"in-north", "in-south", "inbound", "temp-inbound"})
      EXPECT_TRUE(Snapshot(B("hub").dir + "/" + box).empty()) << box;
    for (auto& [name, b] : boards_) b.node->Stop();
  }
}

// A packet is in the inbound box only once whole: while a slow session is
// carrying it the box stays empty (the part grows in the temporary
// inbound), and a file arriving under a name the box already holds is kept
// beside the one there, which stays as it was.
TEST_F(BinkdCarrier, AFileShowsOnlyWholeAndNeverOverAnother) {
  Add("hub", "1:1/1");
  Add("north", "1:1/2");
  Link("hub", "north", "north-secret");
  Link("north", "hub", "north-secret");
  B("hub").node->LimitSendRate(100000);
  StartAll();
  const std::string big = RandomBytes(250000, 5);
  const std::string earlier = "an earlier packet not read yet";
  ASSERT_TRUE(WriteAllBytes(B("north").In("hub") + "/hub-00000002.axl", earlier));
  ASSERT_TRUE(WriteAllBytes(B("hub").Out("north") + "/hub-00000002.axl", big));

  std::atomic<bool> done{false};
  bool polled = false;
  std::thread poll([&] {
    polled = B("north").node->Poll("1:1/1");
    done = true;
  });
  bool sawPart = false, sawOnlyWhole = true;
  while (!done) {
    for (const auto& [name, bytes] : Snapshot(B("north").In("hub")))
      if (bytes != earlier && bytes != big) sawOnlyWhole = false;
    for (const auto& [name, bytes] : Snapshot(B("north").dir + "/temp-inbound"))
      if (!bytes.empty() && bytes.size() < big.size()) sawPart = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  poll.join();
  ASSERT_TRUE(polled) << B("north").node->LastPollLog();
  EXPECT_TRUE(sawPart) << "the session ended before a part of the file was seen";
  EXPECT_TRUE(sawOnlyWhole);
  auto files = Snapshot(B("north").In("hub"));
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files["hub-00000002.axl"], earlier);
  files.erase("hub-00000002.axl");
  EXPECT_EQ(files.begin()->second, big);
  EXPECT_TRUE(Snapshot(B("north").dir + "/temp-inbound").empty());
}

// binkd ends without an error status when its port is taken; the harness
// must see that the server never listened.
TEST_F(BinkdCarrier, StartFailsWhenThePortIsTaken) {
  Board& b = Add("hub", "1:1/1");
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(b.node->port()));
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(fd, 1), 0);
  std::string error;
  EXPECT_FALSE(b.node->Start(error));
  EXPECT_NE(error.find("did not listen"), std::string::npos) << error;
  EXPECT_FALSE(b.node->running());
  close(fd);
}

}  // namespace
