// The league's transport on real directories: a board's data directory and
// the mailer's outbound and inbound directories of its link to the hub.
// Sends and receives run stopped (or failed as on a full disk) at every
// change to a file, in a child process, to show that a packet is never
// half visible, a number never used twice and a packet never applied twice.
#include "league/transport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/types.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "kit/kit_state.h"
#include "records/commit.h"
#include "records/data_dir_test_support.h"
#include "records/data_guard.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const std::string kSecret = "the hub and north's secret";

class TransportTest : public DataDirTest {
 protected:
  TransportTest() : DataDirTest("transport") {}

  void SetUp() override {
    DataDirTest::SetUp();
    config_.Present = true;
    config_.League = "Orion";
    config_.Board = "NORTH";
    config_.Hub = "HUB";
    config_.Slot[7] = true;
    link_ = {"HUB", dir_ + "/out", dir_ + "/in", dir_ + "/hub.key", false, {}};
    config_.Links = {link_};
    Reset();
  }

  // The board as before its first packet: the mailer's directories empty,
  // the key in place, no sequence file, log or packets kept aside.
  void Reset() {
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    fs::create_directory(link_.Outbound);
    fs::create_directory(link_.Inbound);
    ASSERT_TRUE(axtest::WriteAllBytes(link_.KeyFile, kSecret + "\n"));
    ASSERT_EQ(chmod(link_.KeyFile.c_str(), 0600), 0);
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // Moves the link's mailer directories (not yet made) into a temporary
  // directory under /dev/shm, removed with the test; false when /dev/shm is
  // no other file system than the data directory's.
  bool MailerOnAnotherFileSystem() {
    struct stat data{}, shm{};
    if (stat("/dev/shm", &shm) != 0 || stat(dir_.c_str(), &data) != 0 || shm.st_dev == data.st_dev) return false;
    char other[] = "/dev/shm/ax_mailer_XXXXXX";
    if (mkdtemp(other) == nullptr) return false;
    other_ = other;
    link_.Outbound = other_ + "/out";
    link_.Inbound = other_ + "/in";
    return true;
  }

  void TearDown() override {
    if (!other_.empty()) fs::remove_all(other_);
    DataDirTest::TearDown();
  }

  std::string other_;  // the mailer's directories' own, on another file system

  static std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    if (fs::is_directory(dir))
      for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::vector<LinkSequence> Sequences() const {
    std::vector<LinkSequence> links;
    if (fs::exists(Path("AXLEAGUE.SEQ"))) {
      EXPECT_TRUE(DecodeSequenceFile(axtest::ReadAllBytes(Path("AXLEAGUE.SEQ")), links));
    }
    return links;
  }
  uint32_t LastSent() const {
    for (const LinkSequence& l : Sequences())
      if (l.Tag == "HUB") return l.LastSent;
    return 0;
  }
  uint32_t LastAccepted() const {
    for (const LinkSequence& l : Sequences())
      if (l.Tag == "HUB") return l.LastAccepted;
    return 0;
  }

  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    std::string log = axtest::ReadAllBytes(Path("AXLEAGUE.LOG"));
    for (size_t at = 0; at < log.size();) {
      size_t end = log.find("\r\n", at);
      if (end == std::string::npos) end = log.size();
      lines.push_back(log.substr(at, end - at));
      at = end + 2;
    }
    return lines;
  }
  size_t LogLinesWith(const std::string& part) const {
    size_t n = 0;
    for (const std::string& l : LogLines()) n += l.find(part) != std::string::npos;
    return n;
  }

  // A packet as the hub would send it to this board.
  std::string FromHub(uint32_t sequence, const std::string& payload, PacketKind kind = PacketKind::State,
                      const std::string& key = kSecret, const std::string& from = "HUB",
                      const std::string& to = "NORTH", uint32_t acknowledged = 0) const {
    Packet p;
    p.Kind = kind;
    p.From = from;
    p.To = to;
    p.Sequence = sequence;
    p.Acknowledged = acknowledged;
    p.Payload = payload;
    return EncodePacket(p, key);
  }
  // A state from the hub that acknowledges `acknowledged`.
  std::string Acknowledging(uint32_t sequence, uint32_t acknowledged, const std::string& payload = "a state") const {
    return FromHub(sequence, payload, PacketKind::State, kSecret, "HUB", "NORTH", acknowledged);
  }
  void PutSequences(const std::vector<LinkSequence>& links) const {
    ASSERT_TRUE(axtest::WriteAllBytes(Path("AXLEAGUE.SEQ"), EncodeSequenceFile(links)));
  }
  LinkSequence HubLink() const {
    for (const LinkSequence& l : Sequences())
      if (l.Tag == "HUB") return l;
    return {};
  }
  void Deliver(const std::string& name, const std::string& bytes) const {
    ASSERT_TRUE(axtest::WriteAllBytes(link_.Inbound + "/" + name, bytes));
  }

  // The handler a sync layer would be: the packet's payload becomes the
  // board's state file, and its number is added to a history of packets
  // applied, both in the transport's commit.
  // A payload "refuse" does not parse.
  std::function<std::string(const Packet&, Commit&)> Handler() {
    return [this](const Packet& p, Commit& c) -> std::string {
      if (p.Payload == "refuse") return "its payload does not parse";
      seen_.push_back(p.Sequence);
      CommitWrite(c, Path("AXGAME7.DAT"), p.Payload);
      CommitAppend(c, Path("AXGAME7.LOG"), std::to_string(p.Sequence) + "\n");
      return "";
    };
  }

  bool Send(const std::string& payload) {
    DataGuardScope guard;
    return SendPacket(config_, link_, PacketKind::Orders, payload);
  }
  int Receive() {
    DataGuardScope guard;
    return ReceivePackets(config_, link_, PacketKind::State, Handler());
  }

  // Runs body in a child process as a program of the system would run:
  // the guard taken and a journal left behind resolved first; with fault
  // ("kill:K", "enospc:K"; "" none) set for the file layer. The child's
  // exit code: 0 when body ran to its end, -1 when it was killed.
  int InChild(const std::string& fault, const std::function<void()>& body) {
    return axtest::RunChild([&] {
      // The run-time error a failed write ends with is the exit code; its
      // line on the console is not wanted among the test's output.
      if (int null = open("/dev/null", O_WRONLY); null >= 0) dup2(null, 2);
      Kit.process.Fault = FaultHook{};
      if (fault.empty()) {
        unsetenv("AXFAULT");
      } else {
        setenv("AXFAULT", fault.c_str(), 1);
      }
      DataGuardScope guard;
      std::string label;
      ResolveJournal(label);
      body();
      _exit(0);
    });
  }

  LeagueConfig config_;
  LeagueLink link_;
  std::vector<uint32_t> seen_;  // the sequence numbers the handler was given, in order
};

TEST_F(TransportTest, SentPacketsAreWholeNumberedAndNamedForTheMailer) {
  EXPECT_TRUE(Send("first orders"));
  EXPECT_TRUE(Send("second orders"));
  ASSERT_EQ(Names(link_.Outbound), (std::vector<std::string>{"north-00000001.axl", "north-00000002.axl"}));
  const char* payloads[] = {"first orders", "second orders"};
  for (uint32_t n = 1; n <= 2; ++n) {
    Packet p;
    ASSERT_EQ(DecodePacket(axtest::ReadAllBytes(link_.Outbound + "/" + PacketFileName("NORTH", n)), kSecret, "NORTH",
                           "HUB", p),
              PacketFault::None);
    EXPECT_EQ(p.Sequence, n);
    EXPECT_EQ(p.Kind, PacketKind::Orders);
    EXPECT_EQ(p.Payload, payloads[n - 1]);
  }
  EXPECT_EQ(LastSent(), 2u);
  EXPECT_EQ(LastAccepted(), 0u);
  EXPECT_FALSE(fs::exists(Path("AXLEAGUE.TMP")));
  EXPECT_FALSE(JournalHoldsChange());
  // Stamped as the daily log's lines are: m/d/yyyy h:m:s.
  const std::regex stamped(R"(\d{1,2}/\d{1,2}/\d{4} \d{1,2}:\d{1,2}:\d{1,2}\. Link HUB: sent north-0000000[12]\.axl \(orders, \d+ bytes\)\.)");
  ASSERT_EQ(LogLines().size(), 2u);
  for (const std::string& line : LogLines()) EXPECT_TRUE(std::regex_match(line, stamped)) << line;
  EXPECT_EQ(PacketFileName("NORTH7", 0x2A), "north7-0000002a.axl");
}

// A newer packet supersedes this board's packets the mailer has not
// carried yet; anything else in the box stays.
TEST_F(TransportTest, UncarriedPacketsAreDroppedBeforeTheOneThatSupersedesThem) {
  EXPECT_TRUE(Send("first orders"));
  EXPECT_TRUE(Send("second orders"));
  ASSERT_TRUE(axtest::WriteAllBytes(link_.Outbound + "/north7-00000001.axl", "another board's"));
  ASSERT_TRUE(axtest::WriteAllBytes(link_.Outbound + "/north-1.axl", "not a packet name"));
  DropUncarriedPackets(config_, link_);
  EXPECT_TRUE(Send("third orders"));
  EXPECT_EQ(Names(link_.Outbound),
            (std::vector<std::string>{"north-00000003.axl", "north-1.axl", "north7-00000001.axl"}));
}

// The mailer's directories on another file system than the data
// directory: a packet cannot be renamed across, so it is made whole beside
// its final name; a bad one is kept aside as a copy.
TEST_F(TransportTest, TheMailersDirectoriesMayBeOnAnotherFileSystem) {
  if (!MailerOnAnotherFileSystem()) GTEST_SKIP() << "no second file system to put the mailer's directories on";
  const std::string other = other_;
  fs::create_directory(link_.Outbound);
  fs::create_directory(link_.Inbound);

  EXPECT_TRUE(Send("orders"));
  ASSERT_EQ(Names(link_.Outbound), std::vector<std::string>{"north-00000001.axl"});
  Packet p;
  EXPECT_EQ(DecodePacket(axtest::ReadAllBytes(link_.Outbound + "/north-00000001.axl"), kSecret, "NORTH", "HUB", p),
            PacketFault::None);
  EXPECT_EQ(p.Payload, "orders");
  EXPECT_FALSE(fs::exists(Path("AXLEAGUE.TMP")));

  const std::string forged = FromHub(2, "forged", PacketKind::State, "a guess at the secret!");
  Deliver("hub-00000001.axl", FromHub(1, "state one"));
  Deliver("hub-00000002.axl", forged);
  EXPECT_EQ(Receive(), 1);
  EXPECT_EQ(axtest::ReadAllBytes(Path("AXGAME7.DAT")), "state one");
  EXPECT_TRUE(Names(link_.Inbound).empty());
  EXPECT_EQ(Names(BadPacketDirectory()), std::vector<std::string>{"hub-00000002.axl"});
  EXPECT_EQ(axtest::ReadAllBytes(BadPacketDirectory() + "/hub-00000002.axl"), forged);
}

// Stopped at every change, a send leaves in the outbound only whole
// packets, and the next send uses a number above every one used before.
TEST_F(TransportTest, ASendStoppedAtEveryChangeShowsNoPartialPacketAndNeverReusesANumber) {
  for (const char* kind : {"kill", "enospc"}) {
    int points = 0;
    for (int k = 1; k < 100; ++k) {
      Reset();
      Send("first");
      const int code = InChild(std::string(kind) + ":" + std::to_string(k), [&] {
        SendPacket(config_, link_, PacketKind::Orders, "second");
      });
      if (code == 0) break;  // the send made fewer changes than k
      ++points;
      std::set<uint32_t> used;
      for (const std::string& name : Names(link_.Outbound)) {
        Packet p;
        EXPECT_EQ(DecodePacket(axtest::ReadAllBytes(link_.Outbound + "/" + name), kSecret, "NORTH", "HUB", p),
                  PacketFault::None)
            << kind << ":" << k << " " << name;
        EXPECT_EQ(name, PacketFileName("NORTH", p.Sequence)) << kind << ":" << k;
        used.insert(p.Sequence);
      }
      ASSERT_EQ(InChild("", [&] { SendPacket(config_, link_, PacketKind::Orders, "third"); }), 0);
      uint32_t newest = 0;
      for (const std::string& name : Names(link_.Outbound)) {
        Packet p;
        ASSERT_EQ(DecodePacket(axtest::ReadAllBytes(link_.Outbound + "/" + name), kSecret, "NORTH", "HUB", p),
                  PacketFault::None);
        if (p.Payload == "third") newest = p.Sequence;
      }
      for (uint32_t u : used) EXPECT_GT(newest, u) << kind << ":" << k;
      EXPECT_EQ(newest, LastSent()) << kind << ":" << k;
      EXPECT_FALSE(fs::exists(Path("AXLEAGUE.TMP"))) << kind << ":" << k;
    }
    // The commit's journal, its files and its deletion, the packet's
    // temporary file and the log: a send makes several changes.
    EXPECT_GE(points, 5) << kind;
  }
}

TEST_F(TransportTest, PacketsAreAppliedInSequenceOrderAndTheMailersOwnFilesLeftAlone) {
  Deliver("hub-00000003.axl", FromHub(3, "state three"));
  Deliver("hub-00000001.axl", FromHub(1, "state one"));
  Deliver("hub-00000002.axl", FromHub(2, "state two"));
  Deliver("1a2b3c4d.dt", "part of a transfer");
  Deliver(".hidden.axl", FromHub(9, "not ours"));
  EXPECT_EQ(Receive(), 3);
  EXPECT_EQ(seen_, (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(axtest::ReadAllBytes(Path("AXGAME7.DAT")), "state three");
  EXPECT_EQ(axtest::ReadAllBytes(Path("AXGAME7.LOG")), "1\n2\n3\n");
  EXPECT_EQ(LastAccepted(), 3u);
  EXPECT_EQ(LastSent(), 0u);
  EXPECT_EQ(Names(link_.Inbound), (std::vector<std::string>{".hidden.axl", "1a2b3c4d.dt"}));
  EXPECT_EQ(LogLinesWith("applied (state, sequence "), 3u);

  // Replays: the same file again (also as the mailer names a second file
  // of a name already there), and an older number.
  Deliver("hub-00000003.axl", FromHub(3, "state three"));
  Deliver("hub-00000003.axl.1", FromHub(3, "state three"));
  Deliver("hub-00000002.axl", FromHub(2, "state two"));
  seen_.clear();
  EXPECT_EQ(Receive(), 0);
  EXPECT_TRUE(seen_.empty());
  EXPECT_EQ(axtest::ReadAllBytes(Path("AXGAME7.LOG")), "1\n2\n3\n");
  EXPECT_EQ(Names(link_.Inbound), (std::vector<std::string>{".hidden.axl", "1a2b3c4d.dt"}));
  EXPECT_EQ(LogLinesWith("is replayed or out of date (sequence 2, last accepted 3); deleted."), 1u);
  EXPECT_EQ(LogLinesWith("is replayed or out of date (sequence 3, last accepted 3); deleted."), 2u);
  EXPECT_FALSE(fs::exists(BadPacketDirectory()));
}

// Forged, damaged and misdirected packets, and one whose payload the
// handler cannot parse, are kept aside under their names with a log line
// naming the fault; they neither apply nor move the sequence, so the good
// packet after a forged high number still applies.
TEST_F(TransportTest, BadPacketsAreKeptAsideAndLoggedAndChangeNothing) {
  const std::string good = FromHub(4, "state four");
  std::string flipped = good;
  flipped[kPacketHeaderSize + 2] ^= 0x04;
  struct Bad {
    std::string name, bytes;
    const char* logged;
  };
  const std::vector<Bad> bad = {
      {"hub-00000001.axl", good.substr(0, good.size() - 10), PacketFaultText(PacketFault::BadLength)},
      {"hub-00000002.axl", flipped, PacketFaultText(PacketFault::BadAuthentication)},
      {"hub-00000003.axl", FromHub(100, "forged", PacketKind::State, "a guess at the secret!"),
       PacketFaultText(PacketFault::BadAuthentication)},
      {"south-00000001.axl", FromHub(101, "from elsewhere", PacketKind::State, kSecret, "SOUTH"),
       PacketFaultText(PacketFault::BadTags)},
      {"hub-00000005.axl", FromHub(102, "for another board", PacketKind::State, kSecret, "HUB", "EAST"),
       PacketFaultText(PacketFault::BadTags)},
      {"hub-00000006.axl", FromHub(103, "orders from the hub", PacketKind::Orders),
       "is of the wrong kind (orders, where state was expected)"},
      {"hub-00000007.axl", FromHub(104, "refuse"), "its payload does not parse"},
      {"notapacket.AXL", "hello", PacketFaultText(PacketFault::TooShort)},
      // A board of a newer version than this one: refused, naming both.
      {"hub-0000000a.axl",
       [&] {
         std::string v3 = FromHub(105, "a newer format");
         v3[kPacketVersionOffset] = 3;
         return v3;
       }(),
       "packet format version 3, newer than this board's version 2: upgrade axleague on this board"},
      // Signed with the link's key (a compromised hub): the last number
      // there is would leave the link none to take in after it.
      {"hub-00000000.axl", FromHub(0xFFFFFFFFu, "the end of the link"),
       "its sequence 4294967295 is beyond the window of 100000 above the last accepted (0)"},
  };
  for (const Bad& b : bad) Deliver(b.name, b.bytes);
  Deliver("hub-00000004.axl", good);
  EXPECT_EQ(Receive(), 1);
  EXPECT_EQ(seen_, (std::vector<uint32_t>{4}));
  EXPECT_EQ(LastAccepted(), 4u);
  EXPECT_TRUE(Names(link_.Inbound).empty());
  for (const Bad& b : bad) {
    EXPECT_EQ(axtest::ReadAllBytes(BadPacketDirectory() + "/" + b.name), b.bytes) << b.name;
    EXPECT_EQ(LogLinesWith("Link HUB: " + b.name + " " + b.logged) +
                  LogLinesWith("Link HUB: " + b.name + " refused: " + b.logged),
              1u)
        << b.name;
    EXPECT_EQ(LogLinesWith(b.name + " "), 1u) << b.name;
  }
  // The same name again is kept beside the first, not over it.
  Deliver("hub-00000002.axl", flipped + "x");
  EXPECT_EQ(Receive(), 0);
  EXPECT_EQ(axtest::ReadAllBytes(BadPacketDirectory() + "/hub-00000002.axl"), flipped);
  EXPECT_EQ(axtest::ReadAllBytes(BadPacketDirectory() + "/hub-00000002.axl.1"), flipped + "x");
  EXPECT_EQ(LogLinesWith("kept as AXLEAGUE.BAD/hub-00000002.axl.1."), 1u);
  EXPECT_EQ(seen_, (std::vector<uint32_t>{4}));
}

// A board not yet upgraded sends version 1 packets: taken in as ever.
TEST_F(TransportTest, AVersionOnePacketFromABoardNotYetUpgradedIsTakenIn) {
  Packet p;
  p.Kind = PacketKind::State;
  p.From = "HUB";
  p.To = "NORTH";
  p.Sequence = 1;
  p.Payload = "a state of version 1";
  Deliver("hub-00000001.axl", EncodePacket(p, kSecret, 1));
  EXPECT_EQ(Receive(), 1);
  EXPECT_EQ(axtest::ReadAllBytes(Path("AXGAME7.DAT")), "a state of version 1");
  EXPECT_EQ(LastAccepted(), 1u);
  ASSERT_TRUE(Send("orders"));
  Packet out;
  ASSERT_EQ(DecodePacket(axtest::ReadAllBytes(link_.Outbound + "/north-00000001.axl"), kSecret, "NORTH", "HUB", out),
            PacketFault::None);
  EXPECT_EQ(axtest::ReadAllBytes(link_.Outbound + "/north-00000001.axl")[kPacketVersionOffset], 2)
      << "what it sends is version 2";
}

// A number is taken in only within the window above the last accepted: one
// just beyond it is kept aside and moves nothing, one at its edge is taken
// in, and the window then stands above that one.
TEST_F(TransportTest, ASequenceIsTakenInOnlyWithinTheWindowAboveTheLastAccepted) {
  Deliver("hub-00000001.axl", FromHub(1, "state one"));
  ASSERT_EQ(Receive(), 1);
  const struct {
    uint32_t sequence;
    bool taken;
    uint32_t lastAccepted;  // afterwards
  } rows[] = {
      {1 + kSequenceWindow + 1, false, 1},
      {1 + kSequenceWindow, true, 1 + kSequenceWindow},
      {1 + 2 * kSequenceWindow, true, 1 + 2 * kSequenceWindow},
  };
  for (const auto& row : rows) {
    const std::string name = PacketFileName("HUB", row.sequence);
    Deliver(name, FromHub(row.sequence, "state " + std::to_string(row.sequence)));
    EXPECT_EQ(Receive(), row.taken ? 1 : 0) << row.sequence;
    EXPECT_EQ(LastAccepted(), row.lastAccepted) << row.sequence;
    EXPECT_EQ(fs::exists(BadPacketDirectory() + "/" + name), !row.taken) << row.sequence;
    EXPECT_TRUE(Names(link_.Inbound).empty()) << row.sequence;
  }
  EXPECT_EQ(seen_, (std::vector<uint32_t>{1, 1 + kSequenceWindow, 1 + 2 * kSequenceWindow}));
  EXPECT_EQ(LogLinesWith("refused: its sequence 100002 is beyond the window of 100000 above the last accepted (1)"),
            1u);

  // The rule near the top of the numbers, where a sum would wrap.
  EXPECT_EQ(JudgeSequence(0xFFFFFFF0u, 0xFFFFFFFFu), SequenceVerdict::Next);
  EXPECT_EQ(JudgeSequence(0xFFFFFFFFu, 0xFFFFFFFFu), SequenceVerdict::Replayed);
  EXPECT_EQ(JudgeSequence(7, 3), SequenceVerdict::Replayed);
}

// Where AXLEAGUE.BAD cannot be had, a bad packet is still logged and
// deleted, not met again at every run.
TEST_F(TransportTest, ABadPacketThatCannotBeKeptIsDeleted) {
  ASSERT_TRUE(axtest::WriteAllBytes(BadPacketDirectory(), "a file in the way"));
  Deliver("hub-00000001.axl", "not a packet");
  EXPECT_EQ(Receive(), 0);
  EXPECT_TRUE(Names(link_.Inbound).empty());
  EXPECT_EQ(LogLinesWith("hub-00000001.axl refused: " + std::string(PacketFaultText(PacketFault::TooShort)) +
                         "; it cannot be kept in AXLEAGUE.BAD (Not a directory); deleted."),
            1u);
}

TEST_F(TransportTest, AFileBeyondTheBoundIsRefusedUnread) {
  const std::string big = link_.Inbound + "/hub-00000001.axl";
  {
    std::string start = FromHub(1, "state");
    ASSERT_TRUE(axtest::WriteAllBytes(big, start));
    fs::resize_file(big, kMaxPacketSize + 1000);  // sparse: costs no disk
  }
  EXPECT_EQ(Receive(), 0);
  EXPECT_TRUE(seen_.empty());
  EXPECT_EQ(LogLinesWith(std::string("hub-00000001.axl refused: ") + PacketFaultText(PacketFault::TooLarge)), 1u);
  EXPECT_FALSE(fs::exists(big));
}

// A link whose key cannot be loaded, or whose directory is missing, is
// logged (the key file's name, never its secret) and left alone.
TEST_F(TransportTest, ALinkThatCannotBeUsedIsLoggedAndSkipped) {
  struct Case {
    const char* what;
    std::function<void()> breakIt;
    const char* logged;
  };
  const std::vector<Case> cases = {
      {"key open to others", [&] { chmod(link_.KeyFile.c_str(), 0644); }, "mode 0644"},
      {"key missing", [&] { fs::remove(link_.KeyFile); }, "cannot be read"},
      {"key too short",
       [&] {
         axtest::WriteAllBytes(link_.KeyFile, "short\n");
       },
       "shorter than 16"},
      {"directories missing",
       [&] {
         fs::remove_all(link_.Outbound);
         fs::remove_all(link_.Inbound);
       },
       "directory"},
  };
  for (const Case& c : cases) {
    Reset();
    Deliver("hub-00000001.axl", FromHub(1, "state one"));
    c.breakIt();
    EXPECT_FALSE(Send("orders")) << c.what;
    EXPECT_EQ(Receive(), 0) << c.what;
    EXPECT_TRUE(seen_.empty()) << c.what;
    EXPECT_TRUE(Names(link_.Outbound).empty()) << c.what;
    if (fs::exists(link_.Inbound)) {
      EXPECT_EQ(Names(link_.Inbound).size(), 1u) << c.what;
    }
    EXPECT_FALSE(fs::exists(Path("AXLEAGUE.SEQ"))) << c.what;
    EXPECT_EQ(LogLines().size(), 2u) << c.what;
    EXPECT_EQ(LogLinesWith(c.logged), 2u) << c.what;
    EXPECT_EQ(LogLinesWith("nothing sent."), 1u) << c.what;
    EXPECT_EQ(LogLinesWith("nothing taken in."), 1u) << c.what;
    EXPECT_EQ(LogLinesWith("north's secret"), 0u) << c.what;
  }
}

// Stopped at every change of a receive and run again, the board applies
// each packet exactly once: after the stop, once the journal is resolved,
// the handler's changes and the recorded number agree; after the next run
// every packet is applied once, in order.
TEST_F(TransportTest, AReceiveStoppedAtEveryChangeAppliesEachPacketExactlyOnce) {
  for (const char* kind : {"kill", "enospc"}) {
    int points = 0;
    for (int k = 1; k < 200; ++k) {
      Reset();
      Deliver("hub-00000001.axl", FromHub(1, "state one"));
      Deliver("hub-00000002.axl", FromHub(2, "state two"));
      Deliver("hub-00000003.axl", FromHub(3, "state three"));
      Deliver("hub-00000009.axl", FromHub(9, "forged", PacketKind::State, "a guess at the secret!"));
      const int code = InChild(std::string(kind) + ":" + std::to_string(k), [&] { Receive(); });
      if (code == 0) break;
      ++points;
      const std::string where = std::string(kind) + ":" + std::to_string(k);
      ASSERT_EQ(InChild("", [] {}), 0) << where;  // resolves the journal only
      std::string history = axtest::ReadAllBytes(Path("AXGAME7.LOG"));
      std::string expected;
      for (uint32_t n = 1; n <= LastAccepted(); ++n) expected += std::to_string(n) + "\n";
      EXPECT_EQ(history, expected) << where << ": the handler's changes and the number apart";

      ASSERT_EQ(InChild("", [&] { Receive(); }), 0) << where;
      EXPECT_EQ(axtest::ReadAllBytes(Path("AXGAME7.LOG")), "1\n2\n3\n") << where;
      EXPECT_EQ(axtest::ReadAllBytes(Path("AXGAME7.DAT")), "state three") << where;
      EXPECT_EQ(LastAccepted(), 3u) << where;
      EXPECT_TRUE(Names(link_.Inbound).empty()) << where;
      EXPECT_TRUE(fs::exists(BadPacketDirectory() + "/hub-00000009.axl")) << where;
    }
    EXPECT_GE(points, 10) << kind;
  }
}

// The mailer's directories on another file system, a send and a receive
// stopped (or failed as on a full disk) at every change: the packet made
// whole beside its final name and renamed, the bad packet copied into
// AXLEAGUE.BAD, each change met by the fault hook. No partial packet is
// ever under a packet's name, no number is used twice, and each sound
// packet is applied exactly once.
TEST_F(TransportTest, AcrossFileSystemsEveryChangeOfASendAndAReceiveIsMetByTheFaultHook) {
  if (!MailerOnAnotherFileSystem()) GTEST_SKIP() << "no second file system to put the mailer's directories on";
  const std::string other = other_;
  auto reset = [&] {
    Reset();
    fs::remove_all(other);
    fs::create_directories(link_.Outbound);
    fs::create_directories(link_.Inbound);
  };
  // As InChild, but 0 only when the run made fewer changes than the fault's
  // k: a failed change the run handles (logged) ends it with 1.
  auto faulted = [&](const std::string& fault, const std::function<void()>& body) {
    return axtest::RunChild([&] {
      if (int null = open("/dev/null", O_WRONLY); null >= 0) dup2(null, 2);
      Kit.process.Fault = FaultHook{};
      setenv("AXFAULT", fault.c_str(), 1);
      DataGuardScope guard;
      std::string label;
      ResolveJournal(label);
      body();
      _exit(Kit.process.Fault.count >= Kit.process.Fault.at ? 1 : 0);
    });
  };
  const std::string forged = FromHub(9, "forged", PacketKind::State, "a guess at the secret!");
  for (const char* kind : {"kill", "enospc"}) {
    const bool kill = std::string(kind) == "kill";
    // Seen at some point: the packet's temporary copy beside its outbound
    // name or in AXLEAGUE.BAD left by a stop, or its write failed.
    bool sendMet = false, receiveMet = false;
    int sendPoints = 0, receivePoints = 0;
    for (int k = 1; k < 100; ++k) {
      reset();
      ASSERT_TRUE(Send("first"));
      const std::string where = std::string(kind) + ":" + std::to_string(k);
      if (faulted(where, [&] { SendPacket(config_, link_, PacketKind::Orders, "second"); }) == 0) break;
      ++sendPoints;
      for (const std::string& name : Names(link_.Outbound)) sendMet |= kill && name == ".north-00000002.axl.tmp";
      sendMet |= !kill && LogLinesWith("north-00000002.axl cannot be put in " + link_.Outbound +
                                       ": No space left on device; not sent.") == 1;
      ASSERT_EQ(InChild("", [&] { SendPacket(config_, link_, PacketKind::Orders, "third"); }), 0) << where;
      std::set<uint32_t> numbers;
      for (const std::string& name : Names(link_.Outbound)) {
        if (name[0] == '.') continue;  // a temporary name the mailer does not send
        Packet p;
        ASSERT_EQ(DecodePacket(axtest::ReadAllBytes(link_.Outbound + "/" + name), kSecret, "NORTH", "HUB", p),
                  PacketFault::None)
            << where << " " << name;
        EXPECT_EQ(name, PacketFileName("NORTH", p.Sequence)) << where;
        EXPECT_TRUE(numbers.insert(p.Sequence).second) << where;
      }
      ASSERT_FALSE(numbers.empty()) << where;
      EXPECT_EQ(*numbers.rbegin(), LastSent()) << where;
    }
    for (int k = 1; k < 200; ++k) {
      reset();
      Deliver("hub-00000001.axl", FromHub(1, "state one"));
      Deliver("hub-00000009.axl", forged);
      Deliver("hub-00000002.axl", FromHub(2, "state two"));
      const std::string where = std::string(kind) + ":" + std::to_string(k);
      if (faulted(where, [&] { Receive(); }) == 0) break;
      ++receivePoints;
      receiveMet |= kill && fs::exists(BadPacketDirectory() + "/.incoming");
      const size_t notKept = LogLinesWith("hub-00000009.axl refused: " +
                                          std::string(PacketFaultText(PacketFault::BadAuthentication)) +
                                          "; it cannot be kept in AXLEAGUE.BAD (No space left on device); deleted.") +
                             LogLinesWith("; AXLEAGUE.BAD cannot be made (No space left on device); deleted.");
      receiveMet |= !kill && notKept == 1;
      ASSERT_EQ(InChild("", [&] { Receive(); }), 0) << where;
      EXPECT_EQ(axtest::ReadAllBytes(Path("AXGAME7.LOG")), "1\n2\n") << where;
      EXPECT_EQ(LastAccepted(), 2u) << where;
      EXPECT_TRUE(Names(link_.Inbound).empty()) << where;
      if (notKept == 0) {
        EXPECT_EQ(axtest::ReadAllBytes(BadPacketDirectory() + "/hub-00000009.axl"), forged) << where;
      }
    }
    EXPECT_GE(sendPoints, 8) << kind;
    EXPECT_GE(receivePoints, 12) << kind;
    EXPECT_TRUE(sendMet) << kind << ": the packet's write across file systems escaped the fault hook";
    EXPECT_TRUE(receiveMet) << kind << ": the copy into AXLEAGUE.BAD escaped the fault hook";
  }
}

// Entries of the inbound directory named like packets that are no packet
// files: each moved aside into AXLEAGUE.BAD/ as it is (a link still the
// link, never followed; a FIFO never opened), logged once; a file named
// "..axl" is judged as a packet and kept aside. The sound packet among
// them is taken in, and what the links point to is untouched.
TEST_F(TransportTest, EntriesNamedLikePacketsThatAreNoFilesAreMovedAsideOnceAndNeverFollowed) {
  const std::string outside = Path("outside");
  fs::create_directories(outside + "/dir");
  ASSERT_TRUE(axtest::WriteAllBytes(outside + "/file", FromHub(5, "a packet outside the box")));
  const std::string in = link_.Inbound + "/";
  const struct {
    const char* name;
    std::function<void(const std::string&)> make;
    fs::file_type kept;  // its kind in AXLEAGUE.BAD
  } rows[] = {
      {"hub-00000005.axl", [&](const std::string& p) { fs::create_symlink(outside + "/file", p); },
       fs::file_type::symlink},
      {"hub-00000006.axl", [&](const std::string& p) { fs::create_directory_symlink(outside + "/dir", p); },
       fs::file_type::symlink},
      {"hub-00000007.axl.1", [&](const std::string& p) { fs::create_symlink("/dev/zero", p); }, fs::file_type::symlink},
      {"hub-00000008.axl", [](const std::string& p) { fs::create_directories(p + "/inside"); },
       fs::file_type::directory},
      {"hub-00000009.AXL", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, fs::file_type::fifo},
      {"..axl", [](const std::string& p) { ASSERT_TRUE(axtest::WriteAllBytes(p, "not a packet")); },
       fs::file_type::regular},
  };
  for (const auto& row : rows) row.make(in + row.name);
  Deliver("hub-00000004.axl", FromHub(4, "state four"));
  EXPECT_EQ(Receive(), 1);
  EXPECT_EQ(seen_, (std::vector<uint32_t>{4}));
  EXPECT_TRUE(Names(link_.Inbound).empty());
  for (const auto& row : rows) {
    const std::string kept = BadPacketDirectory() + "/" + row.name;
    EXPECT_EQ(fs::symlink_status(kept).type(), row.kept) << row.name;
    EXPECT_EQ(LogLinesWith(std::string("Link HUB: ") + row.name + " "), 1u) << row.name;
  }
  EXPECT_EQ(fs::read_symlink(BadPacketDirectory() + "/hub-00000005.axl"), outside + "/file");
  EXPECT_TRUE(fs::exists(BadPacketDirectory() + "/hub-00000008.axl/inside"));
  EXPECT_EQ(axtest::ReadAllBytes(outside + "/file"), FromHub(5, "a packet outside the box"));
  EXPECT_TRUE(fs::is_directory(outside + "/dir"));
  EXPECT_EQ(LogLinesWith("hub-00000009.AXL is named like a packet but is no file (a link, a directory or a special "
                         "file); moved as it is to AXLEAGUE.BAD/hub-00000009.AXL."),
            1u);
  EXPECT_EQ(LogLinesWith("..axl refused: " + std::string(PacketFaultText(PacketFault::TooShort))), 1u);
  // Once: the next run finds nothing more to say.
  const size_t lines = LogLines().size();
  EXPECT_EQ(Receive(), 0);
  EXPECT_EQ(LogLines().size(), lines);
}

// Every packet says what its sender has taken in. Above what was sent here
// (this board put back from a backup), the board's numbers go on from
// there; far above, no sound peer says it, and the packet is refused.
TEST_F(TransportTest, APacketsAcknowledgementMovesTheNumbersSentOnWithinTheWindow) {
  PutSequences({{"HUB", 2, 0, false}});
  Deliver("hub-00000001.axl", Acknowledging(1, 50));
  Deliver("hub-00000002.axl", Acknowledging(2, 50 + kSequenceWindow + 1));
  EXPECT_EQ(Receive(), 1);
  EXPECT_EQ(LastSent(), 50u);
  EXPECT_EQ(LastAccepted(), 1u);
  EXPECT_EQ(LogLinesWith("HUB has taken in up to 50, above the last sent (2): numbers go on from there"), 1u);
  EXPECT_EQ(LogLinesWith("hub-00000002.axl refused: it acknowledges 100051, beyond the window of 100000 above the "
                         "last sent (50)"),
            1u);
  ASSERT_TRUE(Send("orders"));
  Packet p;
  ASSERT_EQ(DecodePacket(axtest::ReadAllBytes(link_.Outbound + "/north-00000033.axl"), kSecret, "NORTH", "HUB", p),
            PacketFault::None);
  EXPECT_EQ(p.Acknowledged, 1u) << "the packet acknowledges the last taken in";
}

// A re-syncing link takes the next sound packet for its numbers only,
// whatever its number: the numbers only rise, nothing of it is applied,
// and the link is in step after; numbers beyond any sound board's are
// refused, and the re-sync takes the board's own back from them.
TEST_F(TransportTest, AReSyncTakesTheNextSoundPacketForItsNumbersOnly) {
  const struct {
    const char* what;
    uint32_t sentBefore, acceptedBefore;
    std::string packet;
    bool taken;
    uint32_t lastSent, lastAccepted;  // afterwards
  } rows[] = {
      {"a peer put back from a backup: its numbers behind", 20, 500, Acknowledging(3, 25), true, 25,
       500},
      {"this board's numbers behind", 20, 500, Acknowledging(900, 5), true, 20, 899},
      {"numbers lost (a damaged file made again)", 0, 0, Acknowledging(3000, 2500), true, 2500, 2999},
      {"a signed packet numbered 0xFFFFFFFF", 20, 500, Acknowledging(0xFFFFFFFFu, 20), false, 20, 500},
      {"a signed packet acknowledging 0xFFFFFFFF", 20, 500, Acknowledging(30, 0xFFFFFFFFu), false, 20,
       500},
      {"this board's numbers at the very top", 0xFFFFFFFFu, 0xFFFFFFFFu, Acknowledging(7, 6), true,
       6, 6},
      {"a forged packet", 20, 500,
       FromHub(9, "forged", PacketKind::State, "a guess at the secret!", "HUB", "NORTH", 9999), false, 20, 500},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Reset();
    seen_.clear();
    PutSequences({{"HUB", row.sentBefore, row.acceptedBefore, false}});
    {
      DataGuardScope guard;
      ASSERT_TRUE(ResyncLink(config_, link_));
    }
    EXPECT_TRUE(HubLink().Resyncing);
    Deliver("hub-0000abcd.axl", row.packet);
    EXPECT_EQ(Receive(), 0);
    EXPECT_TRUE(seen_.empty()) << "nothing of it is applied";
    EXPECT_TRUE(Names(link_.Inbound).empty());
    EXPECT_EQ(fs::exists(BadPacketDirectory() + "/hub-0000abcd.axl"), !row.taken);
    const LinkSequence after = HubLink();
    EXPECT_EQ(after.Resyncing, !row.taken);
    EXPECT_EQ(after.LastSent, row.lastSent);
    EXPECT_EQ(after.LastAccepted, row.lastAccepted);
    if (!row.taken) continue;
    EXPECT_EQ(LogLinesWith("taken in for its numbers only: the link is re-synced"), 1u);
    // In step: the peer's next packet is taken in, and this board's next
    // is above what the peer has taken in.
    Deliver("hub-00000fff.axl", FromHub(row.lastAccepted + 1, "the next state"));
    EXPECT_EQ(Receive(), 1);
    EXPECT_EQ(seen_, std::vector<uint32_t>{row.lastAccepted + 1});
    ASSERT_TRUE(Send("orders"));
    EXPECT_EQ(LastSent(), row.lastSent + 1);
  }
}

// A damaged AXLEAGUE.SEQ stops the transport; a re-sync keeps it aside and
// makes it again, every link of the board re-syncing.
TEST_F(TransportTest, AReSyncMakesADamagedSequenceFileAgainEveryLinkReSyncing) {
  const std::string damaged("AXSQ\x02\x00\x05\x00", 8);
  ASSERT_TRUE(axtest::WriteAllBytes(Path("AXLEAGUE.SEQ"), damaged));
  config_.Links.push_back({"SOUTH", dir_ + "/out", dir_ + "/in", dir_ + "/hub.key", false, {}});
  {
    DataGuardScope guard;
    ASSERT_TRUE(ResyncLink(config_, link_));
  }
  EXPECT_EQ(axtest::ReadAllBytes(BadPacketDirectory() + "/AXLEAGUE.SEQ"), damaged);
  const std::vector<LinkSequence> links = Sequences();
  ASSERT_EQ(links.size(), 2u);
  for (const LinkSequence& l : links) {
    EXPECT_TRUE(l.Resyncing) << l.Tag;
    EXPECT_EQ(l.LastSent, 0u) << l.Tag;
    EXPECT_EQ(l.LastAccepted, 0u) << l.Tag;
  }
  EXPECT_EQ(LogLinesWith("AXLEAGUE.SEQ is damaged (kept as AXLEAGUE.BAD/AXLEAGUE.SEQ): it is made again, every link "
                         "re-syncing; run axleague resync NORTH on every board this board links to."),
            1u);
}

TEST(SequenceFileTest, RoundTripsAndRefusesWhatIsNotOne) {
  const std::vector<LinkSequence> links = {
      {"NORTH", 7, 0xFFFFFFFEu, false}, {"SOUTH1", 0, 3, true}, {"ABCDEFGH", 1, 1, false}};
  const std::string bytes = EncodeSequenceFile(links);
  ASSERT_EQ(bytes.size(), kSequenceHeaderSize + 3 * kSequenceRecordSize);
  EXPECT_EQ(bytes.substr(0, 8), std::string("AXSQ\x02\x00\x03\x00", 8));
  EXPECT_EQ(bytes.substr(8, 17), std::string("NORTH\0\0\0\x07\0\0\0\xFE\xFF\xFF\xFF\0", 17));
  EXPECT_EQ(bytes[8 + kSequenceRecordSize + kSequenceStateOffset], 1) << "SOUTH1 re-syncing";
  std::vector<LinkSequence> back;
  ASSERT_TRUE(DecodeSequenceFile(bytes, back));
  ASSERT_EQ(back.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(back[i].Tag, links[i].Tag);
    EXPECT_EQ(back[i].LastSent, links[i].LastSent);
    EXPECT_EQ(back[i].LastAccepted, links[i].LastAccepted);
    EXPECT_EQ(back[i].Resyncing, links[i].Resyncing);
  }
  ASSERT_TRUE(DecodeSequenceFile(EncodeSequenceFile({}), back));
  EXPECT_TRUE(back.empty());
  // A version 1 file, as a board not yet upgraded left it: every link in step.
  ASSERT_TRUE(DecodeSequenceFile(std::string("AXSQ\x01\x00\x01\x00NORTH\0\0\0\x07\0\0\0\x09\0\0\0", 24), back));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].Tag, "NORTH");
  EXPECT_EQ(back[0].LastSent, 7u);
  EXPECT_EQ(back[0].LastAccepted, 9u);
  EXPECT_FALSE(back[0].Resyncing);

  auto with = [&](size_t at, char c) {
    std::string s = bytes;
    s[at] = c;
    return s;
  };
  const std::vector<std::pair<const char*, std::string>> damaged = {
      {"empty", ""},
      {"bad magic", with(0, 'B')},
      {"version 3", with(4, 3)},
      {"version 1 with version 2's records", with(4, 1)},
      {"one record missing", bytes.substr(0, bytes.size() - kSequenceRecordSize)},
      {"cut in a record", bytes.substr(0, bytes.size() - 1)},
      {"a byte more", bytes + '\0'},
      {"lower-case tag", with(8, 'n')},
      {"bytes after the tag's NUL", with(8 + 7, 'X')},
      {"a tag starting with NUL", with(8 + 2 * kSequenceRecordSize, '\0')},
      {"a state of 2", with(8 + kSequenceStateOffset, 2)},
      {"a link twice", EncodeSequenceFile({{"NORTH", 1, 1, false}, {"NORTH", 2, 2, false}})},
  };
  for (const auto& [what, s] : damaged) EXPECT_FALSE(DecodeSequenceFile(s, back)) << what;
}

TEST_F(TransportTest, ADamagedSequenceFileStopsTheTransport) {
  ASSERT_TRUE(axtest::WriteAllBytes(Path("AXLEAGUE.SEQ"), "AXSQ\x01\x00\x05\x00"));
  Deliver("hub-00000001.axl", FromHub(1, "state one"));
  EXPECT_EQ(InChild("", [&] { Receive(); }), 100);
  EXPECT_EQ(InChild("", [&] { SendPacket(config_, link_, PacketKind::Orders, "orders"); }), 100);
  EXPECT_FALSE(fs::exists(Path("AXGAME7.DAT")));
  EXPECT_TRUE(Names(link_.Outbound).empty());
  EXPECT_EQ(Names(link_.Inbound).size(), 1u);
  EXPECT_EQ(LogLinesWith("AXLEAGUE.SEQ is damaged"), 2u);
}

}  // namespace
