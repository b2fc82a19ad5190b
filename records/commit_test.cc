// The commit journal: a commit's changes, the journal's layout as the
// header describes it, and what the next run makes of a journal left
// complete or torn.
#include "records/commit.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "kit/kit_state.h"
#include "records/game_records.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// In a child: the file layer's fault hook stops the program dead right
// after its k-th change.
void StopAtChange(long k) { Kit.process.Fault = FaultHook{true, true, false, k, 0}; }

class CommitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path().empty());
    dir_ = tmp_.path() + "/";
    SetDataDirectory(dir_);
  }
  void TearDown() override { SetDataDirectory(""); }
  std::string Path(const std::string& name) const { return dir_ + name; }
  std::string Read(const std::string& name) const { return axtest::ReadAllBytes(Path(name)); }
  void Put(const std::string& name, const std::string& bytes) const {
    axtest::WriteAllBytes(Path(name), bytes);
  }

  // A journal laid out as records/journal_format.h describes it; an append
  // records its bytes' length and check, not the bytes.
  static std::string Journal(const std::string& label, const std::vector<FileChange>& changes) {
    auto u32 = [](std::string& s, uint32_t v) {
      for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    std::string j = std::string("AXJRNL1") + '\x1A';
    j += static_cast<char>(label.size());
    j += label;
    u32(j, Crc32(j));
    j += static_cast<char>(changes.size() & 0xFF);
    j += static_cast<char>(changes.size() >> 8);
    for (const FileChange& c : changes) {
      j += static_cast<char>(c.kind);
      j += static_cast<char>(c.name.size());
      j += c.name;
      if (c.kind == FileChange::kWrite) {
        u32(j, c.offset);
        j += static_cast<char>(c.cut ? 1 : 0);
        u32(j, static_cast<uint32_t>(c.bytes.size()));
        j += c.bytes;
      } else if (c.kind == FileChange::kAppend) {
        u32(j, c.offset);
        j += static_cast<char>(c.made ? 1 : 0);
        u32(j, static_cast<uint32_t>(c.bytes.size()));
        u32(j, Crc32c(c.bytes));
      }
    }
    u32(j, Crc32(j));
    return j;
  }

  axtest::TempDir tmp_{"commit"};
  std::string dir_;
};

TEST_F(CommitTest, ChangesAreMadeInOrderAndReadBackBeforehand) {
  Put("A.DAT", "0123456789");
  Put("LOG.TXT", "---1\r\n");
  Put("GONE.DAT", "x");
  Commit c;
  c.label = "test";
  CommitPatch(c, Path("A.DAT"), 2, "ab");
  CommitAppend(c, Path("LOG.TXT"), "---2\r\n");
  CommitAppend(c, Path("LOG.TXT"), "more\r\n");
  CommitWrite(c, Path("NEW.DAT"), "new");
  CommitDelete(c, Path("GONE.DAT"));
  CommitDelete(c, Path("NEVER.DAT"));  // nothing to delete: no error

  std::string bytes;
  EXPECT_EQ(CommitRead(c, Path("A.DAT"), bytes), 0);
  EXPECT_EQ(bytes, "01ab456789");
  EXPECT_EQ(CommitRead(c, Path("LOG.TXT"), bytes), 0);
  EXPECT_EQ(bytes, "---1\r\n---2\r\nmore\r\n");
  EXPECT_EQ(CommitRead(c, Path("GONE.DAT"), bytes), 2);
  EXPECT_EQ(Read("A.DAT"), "0123456789");  // nothing written yet

  RunCommit(c);
  EXPECT_EQ(Read("A.DAT"), "01ab456789");
  EXPECT_EQ(Read("LOG.TXT"), "---1\r\n---2\r\nmore\r\n");
  EXPECT_EQ(Read("NEW.DAT"), "new");
  EXPECT_FALSE(fs::exists(Path("GONE.DAT")));
  // The journal stays, empty: it holds no change.
  EXPECT_EQ(Read("AXCOMMIT.JNL"), "");
  EXPECT_FALSE(JournalHoldsChange());
  std::string label;
  EXPECT_EQ(ResolveJournal(label), JournalOutcome::kNone);
}

// A whole journal is made again from the start, so the turn log's append is
// cut back to its recorded length first and never doubled; a journal cut
// anywhere, or with a changed byte, is discarded with the files untouched.
TEST_F(CommitTest, ACompleteJournalRollsForwardOnceAndATornOneIsDiscarded) {
  const std::vector<FileChange> changes = {
      {FileChange::kWrite, "AXGAME1.DAT", 0, true, "after"},
      {FileChange::kWrite, "AXGAME1.LOG", 6, true, "---2\r\n"},
      {FileChange::kDelete, "AXGAME1.FLT", 0, false, ""},
  };
  const std::string journal = Journal("Game 1, turn 2", changes);
  auto setUp = [&] {
    Put("AXGAME1.DAT", "before, longer");
    Put("AXGAME1.LOG", "---1\r\n---2\r\npart");  // a section half-written by the stopped run
    Put("AXGAME1.FLT", "fleets");
  };

  setUp();
  Put("AXCOMMIT.JNL", journal);
  std::string label;
  EXPECT_EQ(ResolveJournal(label), JournalOutcome::kRolledForward);
  EXPECT_EQ(label, "Game 1, turn 2");
  EXPECT_EQ(Read("AXGAME1.DAT"), "after");
  EXPECT_EQ(Read("AXGAME1.LOG"), "---1\r\n---2\r\n");
  EXPECT_FALSE(fs::exists(Path("AXGAME1.FLT")));
  EXPECT_FALSE(JournalHoldsChange());
  EXPECT_EQ(JournalOutcomeText(JournalOutcome::kRolledForward, label),
            "- Game 1, turn 2: an unfinished change was completed (rolled forward).");

  std::string flipped = journal;
  flipped[journal.size() / 2] ^= 0x40;
  for (const std::string& torn : {journal.substr(0, journal.size() - 1), journal.substr(0, 20),
                                  journal.substr(0, 5), journal + "x", flipped}) {
    setUp();
    Put("AXCOMMIT.JNL", torn);
    EXPECT_EQ(ResolveJournal(label), JournalOutcome::kRolledBack) << torn.size();
    EXPECT_EQ(Read("AXGAME1.DAT"), "before, longer");
    EXPECT_EQ(Read("AXGAME1.LOG"), "---1\r\n---2\r\npart");
    EXPECT_EQ(Read("AXGAME1.FLT"), "fleets");
    EXPECT_FALSE(JournalHoldsChange());
    // The label survives as long as the header does.
    EXPECT_EQ(label, torn.size() >= 8 + 1 + 14 + 4 ? "Game 1, turn 2" : "") << torn.size();
  }
}

// A file the commit cannot write stops it before anything changes.
TEST_F(CommitTest, AFileThatCannotBeWrittenStopsTheCommitBeforeAnyChange) {
  Put("A.DAT", "old");
  fs::create_directory(Path("B.DAT"));
  Commit c;
  CommitWrite(c, Path("A.DAT"), "new");
  CommitWrite(c, Path("B.DAT"), "new");
  std::string file;
  EXPECT_EQ(CommitWritable(c, file), 5);
  EXPECT_EQ(file, Path("B.DAT"));
  const int code = axtest::RunChild([&] {
    RunCommit(c);
    _exit(0);
  });
  ASSERT_NE(code, -1);
  EXPECT_EQ(code, 5);
  EXPECT_EQ(Read("A.DAT"), "old");
  EXPECT_FALSE(JournalHoldsChange());
}

// An empty journal (the one a finished change leaves) holds nothing.
TEST_F(CommitTest, AnEmptyJournalHoldsNoChange) {
  Put("AXGAME1.DAT", "before");
  Put("AXCOMMIT.JNL", "");
  std::string label;
  EXPECT_FALSE(JournalHoldsChange());
  EXPECT_EQ(ResolveJournal(label), JournalOutcome::kNone);
  EXPECT_EQ(Read("AXGAME1.DAT"), "before");
  EXPECT_TRUE(fs::exists(JournalName()));
}

// The journal is written and emptied in place, but never through a second
// name of its file: a hard link in its place could name any file the
// program may write (the outside file here), which must keep its bytes.
TEST_F(CommitTest, AJournalSharingItsFileIsMadeNewNotWrittenThrough) {
  axtest::TempDir outside{"commit_outside"};
  const std::string precious = outside.path() + "/precious";
  axtest::WriteAllBytes(precious, "precious bytes");
  ASSERT_EQ(link(precious.c_str(), JournalName().c_str()), 0);
  Put("AXGAME1.DAT", "before");
  Commit c;
  c.label = "Game 1";
  CommitWrite(c, Path("AXGAME1.DAT"), "after");
  RunCommit(c);
  EXPECT_EQ(Read("AXGAME1.DAT"), "after");
  EXPECT_EQ(axtest::ReadAllBytes(precious), "precious bytes");
  struct stat st{};
  ASSERT_EQ(stat(JournalName().c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 1u);
  EXPECT_EQ(st.st_size, 0);

  // Left there by a stopped program, it is removed, not emptied through.
  ASSERT_EQ(unlink(JournalName().c_str()), 0);
  ASSERT_EQ(link(precious.c_str(), JournalName().c_str()), 0);
  std::string label;
  EXPECT_EQ(ResolveJournal(label), JournalOutcome::kRolledBack);
  EXPECT_EQ(axtest::ReadAllBytes(precious), "precious bytes");
}

// An append that is its file's only change is recorded by the file's
// length before it, its length and its check: the journal of a turn's
// change holds the game data's bytes, not the turn-log section's.
TEST_F(CommitTest, AnAppendIsJournaledByLengthAndCheckAlone) {
  Put("AXGAME1.DAT", "before");
  Put("AXGAME1.LOG", "---1\r\n");
  const std::string section = "---2\r\n" + std::string(100000, 's') + "\r\n";
  Commit c;
  c.label = "Game 1, turn 2";
  CommitWrite(c, Path("AXGAME1.DAT"), "after");
  CommitAppend(c, Path("AXGAME1.LOG"), section);
  ASSERT_EQ(c.changes[1].kind, FileChange::kAppend);
  const std::string expected = Journal("Game 1, turn 2", {{FileChange::kWrite, "AXGAME1.DAT", 0, true, "after"},
                                                          {FileChange::kAppend, "AXGAME1.LOG", 6, true, section}});
  // Stopped right after the journal's write over the empty one: the
  // journal as it was written.
  Put("AXCOMMIT.JNL", "");
  const int code = axtest::RunChild([&] {
    StopAtChange(1);
    RunCommit(c);
    _exit(0);
  });
  EXPECT_EQ(code, -1);  // killed
  EXPECT_EQ(Read("AXCOMMIT.JNL"), expected);
  EXPECT_LT(expected.size(), 100u);
  EXPECT_EQ(Read("AXGAME1.DAT"), "before");
  // Made whole: the section once, and the journal emptied.
  RunCommit(c);
  EXPECT_EQ(Read("AXGAME1.LOG"), "---1\r\n" + section);
  EXPECT_EQ(Read("AXGAME1.DAT"), "after");
  EXPECT_FALSE(JournalHoldsChange());
}

// An append another change of the commit also touches, or whose file is
// no longer as the append found it, carries its bytes as a write at the
// file's end.
TEST_F(CommitTest, AnAppendSharingItsFileCarriesItsBytes) {
  Put("A.LOG", "one\r\n");
  Commit twice;
  CommitAppend(twice, Path("A.LOG"), "two\r\n");
  CommitPatch(twice, Path("A.LOG"), 0, "ONE");
  Commit after;
  CommitPatch(after, Path("A.LOG"), 0, "ONE");
  CommitAppend(after, Path("A.LOG"), "two\r\n");
  EXPECT_EQ(after.changes[1].kind, FileChange::kWrite);
  Commit moved;
  CommitAppend(moved, Path("A.LOG"), "two\r\n");
  for (Commit* c : {&twice, &after, &moved}) {
    Put("A.LOG", "one\r\n");
    if (c == &moved) Put("A.LOG", "one\r\nmore\r\n");  // grown since the append was staged
    Put("AXCOMMIT.JNL", "");
    const int code = axtest::RunChild([&] {
      StopAtChange(1);
      RunCommit(*c);
      _exit(0);
    });
    EXPECT_EQ(code, -1);
    EXPECT_NE(Read("AXCOMMIT.JNL").find("two\r\n"), std::string::npos);
    RunCommit(*c);
  }
  EXPECT_EQ(Read("A.LOG"), "one\r\ntwo\r\n");  // moved: written at the end it was staged for
}

// A complete journal is rolled forward only when every append it records
// is all there in its file; otherwise the change is undone: each appended
// file cut back to its old length (deleted when the append made it), and
// the changes in place never made.
TEST_F(CommitTest, ACompleteJournalRollsForwardWhenItsAppendsAreThereAndBackWhenNot) {
  const std::string section = "---2\r\nthe turn\r\n";
  const std::string journal =
      Journal("Game 1, turn 2", {{FileChange::kAppend, "AXGAME1.LOG", 6, true, section},
                                 {FileChange::kAppend, "AXGAME1.MAP", 0, true, "map\r\n", true},
                                 {FileChange::kWrite, "AXGAME1.DAT", 0, true, "after"},
                                 {FileChange::kDelete, "AXGAME1.FLT", 0, false, ""}});
  struct Case {
    const char* what;
    std::string log;               // the turn log as the stop left it
    std::optional<std::string> map;  // the map the append makes
    bool forward;
  };
  const Case cases[] = {
      {"nothing appended yet", "---1\r\n", std::nullopt, false},
      {"the log's append cut short", "---1\r\n" + section.substr(0, 9), "map\r\n", false},
      {"the log's length there, its bytes lost", "---1\r\n" + std::string(section.size(), '\0'), "map\r\n", false},
      {"the map made, empty", "---1\r\n" + section, "", false},
      {"both there", "---1\r\n" + section, "map\r\n", true},
      {"both there, bytes beyond the log's", "---1\r\n" + section + "junk", "map\r\n", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Put("AXGAME1.DAT", "before");
    Put("AXGAME1.FLT", "fleets");
    Put("AXGAME1.LOG", k.log);
    fs::remove(Path("AXGAME1.MAP"));
    if (k.map) Put("AXGAME1.MAP", *k.map);
    Put("AXCOMMIT.JNL", journal);
    std::string label;
    EXPECT_EQ(ResolveJournal(label), k.forward ? JournalOutcome::kRolledForward : JournalOutcome::kRolledBack);
    EXPECT_EQ(label, "Game 1, turn 2");
    EXPECT_EQ(Read("AXGAME1.LOG"), k.forward ? "---1\r\n" + section : "---1\r\n");
    EXPECT_EQ(fs::exists(Path("AXGAME1.MAP")), k.forward);
    EXPECT_EQ(Read("AXGAME1.DAT"), k.forward ? "after" : "before");
    EXPECT_EQ(fs::exists(Path("AXGAME1.FLT")), !k.forward);
    EXPECT_FALSE(JournalHoldsChange());
  }
}

// A finished change whose journal's emptying was lost (a power cut) is
// found complete by the next program: rolled forward, it changes nothing.
TEST_F(CommitTest, AFinishedChangeFoundInItsJournalChangesNothingWhenMadeAgain) {
  Put("AXGAME1.DAT", "before");
  Put("AXGAME1.LOG", "---1\r\n");
  Commit c;
  c.label = "Game 1, turn 2";
  CommitWrite(c, Path("AXGAME1.DAT"), "after");
  CommitAppend(c, Path("AXGAME1.LOG"), "---2\r\n");
  CommitAppend(c, Path("AXGAME1.MAP"), "map\r\n");
  const std::string journal =
      Journal("Game 1, turn 2", {{FileChange::kWrite, "AXGAME1.DAT", 0, true, "after"},
                                 {FileChange::kAppend, "AXGAME1.LOG", 6, true, "---2\r\n"},
                                 {FileChange::kAppend, "AXGAME1.MAP", 0, true, "map\r\n", true}});
  RunCommit(c);
  Put("AXCOMMIT.JNL", journal);
  std::string label;
  EXPECT_EQ(ResolveJournal(label), JournalOutcome::kRolledForward);
  EXPECT_EQ(Read("AXGAME1.DAT"), "after");
  EXPECT_EQ(Read("AXGAME1.LOG"), "---1\r\n---2\r\n");
  EXPECT_EQ(Read("AXGAME1.MAP"), "map\r\n");
}

// Files are changed in place: a file the other program's user owns keeps
// its owner and mode, so that user can still open it afterwards.
TEST_F(CommitTest, ChangedFilesKeepTheirOwnerAndMode) {
  Put("AXGAME1.DAT", "old contents");
  Put("AXGAME1.LOG", "---1\r\n");
  const bool root = geteuid() == 0;
  for (const char* name : {"AXGAME1.DAT", "AXGAME1.LOG"}) {
    if (root) {
      ASSERT_EQ(chown(Path(name).c_str(), 4321, 4321), 0);
    }
    ASSERT_EQ(chmod(Path(name).c_str(), 0664), 0);
  }
  Commit c;
  CommitWrite(c, Path("AXGAME1.DAT"), "new");
  CommitAppend(c, Path("AXGAME1.LOG"), "---2\r\n");
  RunCommit(c);
  EXPECT_EQ(Read("AXGAME1.DAT"), "new");
  for (const char* name : {"AXGAME1.DAT", "AXGAME1.LOG"}) {
    struct stat st{};
    ASSERT_EQ(stat(Path(name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0664u) << name;
    if (root) {
      EXPECT_EQ(st.st_uid, 4321u) << name;
      EXPECT_EQ(st.st_gid, 4321u) << name;
    }
  }
}

}  // namespace

// The journal's checksum is the zip CRC-32, whatever the length (the
// eight-byte steps and the bytes left over).
TEST(Crc32Test, KnownValues) {
  const std::pair<std::string, uint32_t> cases[] = {
      {"", 0x00000000u},
      {"a", 0xE8B7BE43u},
      {"123456789", 0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
      {std::string(1000000, 'a'), 0xDC25BFBCu},
  };
  for (const auto& [bytes, crc] : cases) EXPECT_EQ(Crc32(bytes), crc) << bytes.size() << " bytes";
}

// An append's check is the CRC-32C, whatever the length (the eight-byte
// steps, and the bytes left over), as the polynomial bit by bit gives it.
TEST(Crc32cTest, KnownValuesAndEveryLengthAsBitByBit) {
  EXPECT_EQ(Crc32c(""), 0x00000000u);
  EXPECT_EQ(Crc32c("123456789"), 0xE3069283u);
  EXPECT_EQ(Crc32c(std::string(32, '\0')), 0x8A9136AAu);
  EXPECT_EQ(Crc32c(std::string(32, '\xFF')), 0x62A8AB43u);
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes += static_cast<char>(i * 37 + 11);
  for (size_t n = 0; n <= bytes.size(); ++n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
      crc ^= static_cast<uint8_t>(bytes[i]);
      for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0x82F63B78u ^ (crc >> 1) : crc >> 1;
    }
    ASSERT_EQ(Crc32c(std::string_view(bytes).substr(0, n)), crc ^ 0xFFFFFFFFu) << n << " bytes";
  }
}
