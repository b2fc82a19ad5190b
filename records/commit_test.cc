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
#include <string>

#include "records/game_records.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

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

  // A journal laid out as records/commit.cc describes it.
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
  EXPECT_FALSE(fs::exists(JournalName()));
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
  EXPECT_FALSE(fs::exists(JournalName()));
  EXPECT_EQ(JournalOutcomeText(JournalOutcome::kRolledForward, label),
            "- Game 1, turn 2: an unfinished change was completed (rolled forward).");

  std::string flipped = journal;
  flipped[journal.size() / 2] ^= 0x40;
  for (const std::string& torn : {journal.substr(0, journal.size() - 1), journal.substr(0, 20),
                                  journal.substr(0, 5), std::string(), flipped}) {
    setUp();
    Put("AXCOMMIT.JNL", torn);
    EXPECT_EQ(ResolveJournal(label), JournalOutcome::kRolledBack) << torn.size();
    EXPECT_EQ(Read("AXGAME1.DAT"), "before, longer");
    EXPECT_EQ(Read("AXGAME1.LOG"), "---1\r\n---2\r\npart");
    EXPECT_EQ(Read("AXGAME1.FLT"), "fleets");
    EXPECT_FALSE(fs::exists(JournalName()));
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
  EXPECT_FALSE(fs::exists(JournalName()));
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
