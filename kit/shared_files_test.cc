#include "kit/shared_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>

#include "kit/kit_state.h"
#include "kit/runtime.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;

namespace {

class SharedFilesTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running; with an empty directory, Path("X")
  // would name "/X" in the root.
  void SetUp() override {
    ASSERT_FALSE(tmp_.path().empty());
    dir_ = tmp_.path();
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  void WriteBytes(const std::string& name, const std::string& bytes) const {
    axtest::WriteAllBytes(Path(name), bytes);
  }

  std::string ReadBytes(const std::string& name) const { return axtest::ReadAllBytes(Path(name)); }

  // Counts files and directories directly in the test's directory, so a file left behind, or a
  // second one differing only in letter case, shows up. The default-constructed iterator is the
  // end.
  size_t EntryCount() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }

  axtest::TempDir tmp_{"shared"};
  std::string dir_;
};

// Another process that opens a file with a sharing mode and keeps it open
// until Release(); its open result is known once Start() returns.
class Holder {
 public:
  // Returns the child's open result, -1 when a pipe could not be made, or 255 when the child
  // reported nothing, which includes a failed fork. The file must exist, since the child opens it
  // without the create flag. A holdMillis of 0 or more lets go by itself after that time; a
  // negative one waits for Release().
  int Start(const std::string& path, uint8_t mode, int holdMillis = -1) {
    int ready[2], hold[2];
    if (pipe(ready) != 0 || pipe(hold) != 0) return -1;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      // The child's own copy of the write end must go, or its read below would never see the end
      // of the pipe when the parent closes the other copy.
      close(hold[1]);
      SharedFile f;
      AssignFile(f, path);
      uint8_t result = static_cast<uint8_t>(OpenSharedOnce(f, 1, mode, 0));
      // _exit skips the exit handlers and stdio buffers that the child copied from the test
      // program.
      if (write(ready[1], &result, 1) != 1) _exit(1);
      if (holdMillis >= 0) {
        usleep(static_cast<useconds_t>(holdMillis) * 1000);
      } else {
        char c;
        // Nothing is ever written to this pipe: the read blocks until the parent closes its end,
        // then returns 0.
        while (read(hold[0], &c, 1) > 0) {
        }
      }
      _exit(0);
    }
    // With the parent's write end closed, a child that dies before reporting gives end of file
    // here instead of a wait without end.
    close(ready[1]);
    close(hold[0]);
    holdWrite_ = hold[1];
    uint8_t result = 255;
    if (read(ready[0], &result, 1) != 1) result = 255;
    close(ready[0]);
    return result;
  }
  // The pipe is closed before the wait, because an untimed child exits only on that close. Once
  // waitpid returns, the child's descriptors and their locks are gone. The reset members make a
  // second call, such as the destructor's, do nothing.
  void Release() {
    if (holdWrite_ >= 0) close(holdWrite_);
    holdWrite_ = -1;
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  ~Holder() { Release(); }

 private:
  pid_t pid_ = -1;
  int holdWrite_ = -1;
};

TEST_F(SharedFilesTest, SharingModesRefuseWhatDosRefuses) {
  // Conflicts count both ways. Held 33 (write, deny write) refuses 66 because the newcomer wants
  // to write; held 66 refuses 33 because the holder can already write what the newcomer would
  // deny. Held 64 only reads, so 33 gets in. Mode 1 has no sharing bits and excludes other opens
  // as deny all does.
  struct Case {
    uint8_t held, opened;
    uint16_t expected;
  } cases[] = {
      {kModeReadWriteDenyAll, kModeReadDenyNone, 5},
      {kModeReadDenyAll, kModeReadDenyAll, 5},
      {kModeWriteCompat, kModeReadDenyNone, 5},
      {kModeReadDenyNone, kModeWriteDenyAll, 5},
      {kModeReadDenyNone, kModeWriteCompat, 5},
      {kModeReadDenyNone, kModeReadDenyNone, 0},
      {kModeReadDenyNone, kModeReadWriteDenyNone, 0},
      {kModeReadWriteDenyNone, kModeReadWriteDenyNone, 0},
      {kModeWriteDenyWrite, kModeReadDenyNone, 0},
      {kModeWriteDenyWrite, kModeReadWriteDenyNone, 5},
      {kModeWriteDenyWrite, kModeWriteDenyWrite, 5},
      {kModeReadWriteDenyNone, kModeWriteDenyWrite, 5},
      {kModeReadDenyNone, kModeWriteDenyWrite, 0},
  };
  WriteBytes("DATA.BIN", "0123456789");
  for (const Case& c : cases) {
    // The casts print numbers; a uint8_t would be streamed as a character.
    SCOPED_TRACE(testing::Message() << "held " << int(c.held) << " opened " << int(c.opened));
    // Declared inside the loop, so its destructor ends the holding process before the next case
    // starts.
    Holder holder;
    ASSERT_EQ(holder.Start(Path("DATA.BIN"), c.held), 0);
    SharedFile f;
    AssignFile(f, Path("DATA.BIN"));
    ASSERT_EQ(OpenSharedOnce(f, 1, c.opened, 0), c.expected);
    // Access 1 is write only and cannot read back: mode 33 & 7 = 1 is skipped, while 64 & 7 = 0
    // and 66 & 7 = 2 are read.
    if (c.expected == 0 && (c.opened & 7) != 1) {
      // The locks lie beyond the data: reading under them works.
      uint8_t b[10];
      f.recordSize = 10;
      ReadRecord(f, b);
      ASSERT_EQ(std::string(reinterpret_cast<char*>(b), 10), "0123456789");
    }
    CloseFile(f);
  }
}

TEST_F(SharedFilesTest, RefusedOpenIsRetriedThenReportsAccessDenied) {
  WriteBytes("LOCKED.DAT", "x");
  Holder holder;
  ASSERT_EQ(holder.Start(Path("LOCKED.DAT"), kModeWriteDenyAll), 0);
  SharedFile f;
  AssignFile(f, Path("LOCKED.DAT"));
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(OpenShared(f, 1, kModeReadDenyNone, 0), 5);
  auto waited = std::chrono::steady_clock::now() - start;
  // The lower bound shows that the waits between the tries really took place.
  EXPECT_GE(waited, std::chrono::milliseconds(1000));
  EXPECT_EQ(f.fd, -1);

  // A file another node holds with deny all still exists, and saying so
  // takes no retries; a file reported missing would be created over.
  start = std::chrono::steady_clock::now();
  EXPECT_TRUE(FileExists(Path("LOCKED.DAT")));
  EXPECT_TRUE(FileExists(Path("locked.dat")));
  EXPECT_TRUE(PathUsable(Path("LOCKED.DAT")));
  // The bound is far below the second that a retried open takes, so a retry in any of the three
  // calls would fail it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  EXPECT_EQ(ReadBytes("LOCKED.DAT"), "x");
}

TEST_F(SharedFilesTest, RetryOpensOnceTheHolderLetsGo) {
  WriteBytes("BRIEF.DAT", "x");
  Holder holder;
  // The holder lets go after 500 ms, well inside the second or more that the retries cover, so a
  // later try gets the file.
  ASSERT_EQ(holder.Start(Path("BRIEF.DAT"), kModeWriteDenyAll, 500), 0);
  SharedFile f;
  AssignFile(f, Path("BRIEF.DAT"));
  EXPECT_EQ(OpenShared(f, 1, kModeReadDenyNone, 0), 0);
  CloseFile(f);
}

TEST_F(SharedFilesTest, NamesAreFoundWhateverTheirCase) {
  WriteBytes("AXGames.Dat", "m");
  EXPECT_EQ(ResolveFileName(Path("AXGAMES.DAT")), Path("AXGames.Dat"));
  EXPECT_EQ(ResolveFileName(Path("axgames.dat")), Path("AXGames.Dat"));
  EXPECT_EQ(ResolveFileName(Path("AXGames.Dat")), Path("AXGames.Dat"));
  // A missing file gets its canonical capital name; the directory is kept.
  EXPECT_EQ(ResolveFileName(Path("AXGame3.flt")), Path("AXGAME3.FLT"));
  EXPECT_EQ(ResolveFileName("Ax_No_Such.Xyz"), "AX_NO_SUCH.XYZ");
  // Of several spellings, the one asked for exactly, else the lowest in
  // byte order (the capitals, when they are there).
  WriteBytes("axgames.dat", "n");
  EXPECT_EQ(ResolveFileName(Path("axgames.dat")), Path("axgames.dat"));
  EXPECT_EQ(ResolveFileName(Path("AXGames.Dat")), Path("AXGames.Dat"));
  EXPECT_EQ(ResolveFileName(Path("AxGaMeS.dAt")), Path("AXGames.Dat"));
  WriteBytes("AXGAMES.DAT", "o");
  EXPECT_EQ(ResolveFileName(Path("AxGaMeS.dAt")), Path("AXGAMES.DAT"));
  EXPECT_EQ(ResolveFileName(Path("axgames.dat")), Path("axgames.dat"));
  fs::remove(Path("axgames.dat"));
  fs::remove(Path("AXGAMES.DAT"));

  SharedFile f;
  AssignFile(f, Path("AXGame3.flt"));
  ASSERT_EQ(OpenShared(f, 9, kModeWriteDenyAll, 1), 0);
  CloseFile(f);
  EXPECT_TRUE(fs::exists(Path("AXGAME3.FLT")));
  EXPECT_TRUE(FileExists(Path("axgame3.FLT")));
  EXPECT_EQ(EntryCount(), 2u);
}

// Each way a name is found (spelt as asked, in capitals, only by the
// directory's listing, or not at all) gives every look at it the entry it
// resolves to: what it is, its size, and that a removal takes that entry.
TEST_F(SharedFilesTest, EveryLookSeesTheEntryTheNameResolvesTo) {
  WriteBytes("exact.dat", "1");
  WriteBytes("UPPER.DAT", "22");
  WriteBytes("Mixed.Dat", "333");
  fs::create_directory(Path("Sub.Dir"));
  fs::create_symlink(Path("Mixed.Dat"), Path("Link.Dat"));
  struct Case {
    const char* asked;
    const char* entry;  // what the name resolves to ("" none)
    bool taken, file, regular;
    uint64_t size;
  };
  const Case cases[] = {
      {"exact.dat", "exact.dat", true, true, true, 1},   // spelt as asked
      {"upper.dat", "UPPER.DAT", true, true, true, 2},   // in capitals
      {"MIXED.DAT", "Mixed.Dat", true, true, true, 3},   // by the listing only
      {"SUB.DIR", "Sub.Dir", true, false, false, 0},     // a directory, by the listing
      {"LINK.DAT", "Link.Dat", true, true, false, 0},    // a link, by the listing: never followed
      {"none.dat", "", false, false, false, 0},          // no spelling at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    const std::string name = Path(c.asked);
    EXPECT_EQ(NameTaken(name), c.taken);
    EXPECT_EQ(FileExists(name), c.file);
    EXPECT_EQ(IsRegularFile(name), c.regular);
    uint64_t size = 99;
    EXPECT_EQ(RegularFileSize(name, size), c.regular);
    if (c.regular) {
      EXPECT_EQ(size, c.size);
    }
    // Usable where a file (or a link) is, never over a directory; nothing is made.
    EXPECT_EQ(PathUsable(name), c.taken ? c.file : true);
    EXPECT_EQ(EntryCount(), 5u);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    EXPECT_EQ(RemoveFile(Path(c.asked)), c.taken && !c.file ? 5 : 0);
    if (*c.entry != 0) {
      EXPECT_EQ(fs::exists(fs::symlink_status(Path(c.entry))), !c.file);
    }
  }
  EXPECT_TRUE(fs::is_directory(Path("Sub.Dir")));
  EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(SharedFilesTest, CreateTruncatesAnExistingFile) {
  WriteBytes("OLD.DAT", "0123456789");
  SharedFile f;
  AssignFile(f, Path("OLD.DAT"));
  ASSERT_EQ(OpenShared(f, 4, kModeWriteDenyAll, 1), 0);
  EXPECT_EQ(FileSizeInRecords(f), 0u);
  const uint8_t rec[4] = {1, 2, 3, 4};
  WriteRecord(f, rec);
  CloseFile(f);
  // Without the truncation, the old bytes "456789" would still follow the new record.
  EXPECT_EQ(ReadBytes("OLD.DAT"), std::string("\x01\x02\x03\x04", 4));
}

TEST_F(SharedFilesTest, RecordsAreReadWrittenAndSought) {
  SharedFile f;
  AssignFile(f, Path("RECS.DAT"));
  ASSERT_EQ(OpenShared(f, 3, kModeReadWriteDenyAll, 1), 0);
  for (uint8_t i = 0; i < 4; ++i) {
    const uint8_t rec[3] = {i, static_cast<uint8_t>(i + 10), static_cast<uint8_t>(i + 20)};
    WriteRecord(f, rec);
  }
  EXPECT_EQ(FileSizeInRecords(f), 4u);
  // Four writes of 3 bytes leave the position at byte 12, the end. Seeking to record 2 moves it to
  // byte 6, where {2, 12, 22} starts.
  EXPECT_TRUE(EndOfFile(f));
  SeekRecord(f, 2);
  EXPECT_FALSE(EndOfFile(f));
  uint8_t rec[3];
  ReadRecord(f, rec);
  EXPECT_EQ(rec[0], 2);
  EXPECT_EQ(rec[2], 22);
  CloseFile(f);
}

TEST_F(SharedFilesTest, ExistenceTestsCreateNothing) {
  EXPECT_FALSE(FileExists(Path("MISSING.DAT")));
  EXPECT_EQ(EntryCount(), 0u);

  EXPECT_FALSE(PathUsable(Path("NODIR/FILE.DAT")));
  EXPECT_FALSE(fs::exists(Path("NODIR")));
  EXPECT_TRUE(PathUsable(Path("NEW.DAT")));
  EXPECT_EQ(EntryCount(), 0u);

  WriteBytes("HERE.DAT", "data");
  EXPECT_TRUE(PathUsable(Path("here.dat")));
  EXPECT_EQ(ReadBytes("HERE.DAT"), "data");

  // A directory is no file, and is never created over.
  fs::create_directory(Path("SUBDIR"));
  EXPECT_FALSE(FileExists(Path("SUBDIR")));
  EXPECT_FALSE(PathUsable(Path("subdir")));
  EXPECT_TRUE(fs::is_directory(Path("SUBDIR")));
}

TEST_F(SharedFilesTest, OpenResultsOfMissingFilesAndDirectories) {
  SharedFile f;
  AssignFile(f, Path("NONE.DAT"));
  EXPECT_EQ(OpenShared(f, 1, kModeReadDenyNone, 0), 2);
  AssignFile(f, Path("NODIR/NONE.DAT"));
  EXPECT_EQ(OpenShared(f, 1, kModeReadDenyNone, 0), 3);
  // The create flag makes a file but no directory, so the result stays 3.
  EXPECT_EQ(OpenShared(f, 1, kModeWriteDenyAll, 1), 3);
}

TEST_F(SharedFilesTest, FailedFileOperationsEndTheRunWithTheirErrorNumber) {
  WriteBytes("SHORT.DAT", "abc");
  struct Case {
    const char* what;
    std::function<void()> run;
    int code;
  } cases[] = {
      {"read of a file that did not open",
       [&] {
         SharedFile f;
         AssignFile(f, Path("NONE.DAT"));
         // The result is ignored on purpose: the failed open is kept in f and must surface as the
         // error of the next operation.
         OpenShared(f, 4, kModeReadDenyNone, 0);
         uint8_t b[4];
         ReadRecord(f, b);
       },
       2},
      {"write into a missing directory",
       [&] {
         SharedFile f;
         AssignFile(f, Path("NODIR/X.DAT"));
         OpenShared(f, 4, kModeWriteDenyAll, 1);
         const uint8_t b[4] = {};
         WriteRecord(f, b);
       },
       3},
      {"short read",
       [&] {
         SharedFile f;
         AssignFile(f, Path("SHORT.DAT"));
         OpenShared(f, 4, kModeReadDenyNone, 0);
         uint8_t b[4];
         ReadRecord(f, b);
       },
       100},
      {"write on a file opened for reading",
       [&] {
         SharedFile f;
         AssignFile(f, Path("SHORT.DAT"));
         // The open succeeds; the write is refused because mode 64 has read access only.
         OpenShared(f, 1, kModeReadDenyNone, 0);
         const uint8_t b[1] = {};
         WriteRecord(f, b);
       },
       5},
      {"erase of a missing file", [&] { EraseFile(Path("NONE.DAT")); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ostringstream message;
    // The text is matched as a pattern anywhere in the output, and the newline keeps "error 2"
    // from also matching a longer number such as 200.
    message << "Runtime error " << c.code << "\n";
    EXPECT_EXIT(c.run(), testing::ExitedWithCode(c.code), message.str());
  }
}

TEST_F(SharedFilesTest, EraseAndRenameRefuseAFileAnotherOpenHolds) {
  WriteBytes("FLEET.FLT", "123456789");
  WriteBytes("OTHER.FLT", "x");
  SharedFile f;
  AssignFile(f, Path("FLEET.FLT"));
  // Even an open that denies nothing to others must block the erase and the rename.
  ASSERT_EQ(OpenShared(f, 9, kModeReadDenyNone, 0), 0);
  EXPECT_EXIT(EraseFile(Path("FLEET.FLT")), testing::ExitedWithCode(5), "Runtime error 5");
  EXPECT_EXIT(RenameFile(Path("FLEET.FLT"), Path("FLEETS.ABC")), testing::ExitedWithCode(5),
              "Runtime error 5");
  CloseFile(f);
  // A rename never replaces an existing file.
  EXPECT_EXIT(RenameFile(Path("FLEET.FLT"), Path("other.flt")), testing::ExitedWithCode(5),
              "Runtime error 5");

  RenameFile(Path("fleet.flt"), Path("FLEETS.ABC"));
  EXPECT_EQ(ReadBytes("FLEETS.ABC"), "123456789");
  EraseFile(Path("Fleets.Abc"));
  EXPECT_FALSE(fs::exists(Path("FLEETS.ABC")));
}

TEST_F(SharedFilesTest, TextFilesWriteCrLfAndReadEveryLineEnd) {
  TextFile t;
  AssignText(t, Path("notes.txt"));
  ASSERT_EQ(OpenTextShared(t, kModeWriteDenyWrite, 1), 0);
  WriteTextPart(t, "---");
  WriteTextLine(t, "1");
  WriteTextLine(t, "");
  CloseText(t);
  EXPECT_EQ(ReadBytes("NOTES.TXT"), "---1\r\n\r\n");
  ASSERT_EQ(OpenTextShared(t, kModeWriteDenyWrite, 2), 0);
  WriteTextLine(t, "more");
  CloseText(t);
  EXPECT_EQ(ReadBytes("NOTES.TXT"), "---1\r\n\r\nmore\r\n");

  // Of the 300 characters 255 are kept; the other 45 must be skipped, not returned as a line of
  // their own before "after".
  std::string longLine(300, 'x');
  WriteBytes("MIXED.TXT", "crlf\r\nlf\n\n" + longLine + "\r\nafter\r\nlast");
  AssignText(t, Path("MIXED.TXT"));
  ASSERT_EQ(OpenTextShared(t, kModeReadDenyNone, 0), 0);
  std::vector<std::string> lines;
  std::string line;
  while (ReadTextLine(t, line)) lines.push_back(line);
  CloseText(t);
  std::vector<std::string> expected = {"crlf", "lf", "", std::string(255, 'x'), "after", "last"};
  EXPECT_EQ(lines, expected);

  WriteBytes("DOS.TXT", "one\r\ntwo\r\n\x1A" "garbage\r\n");
  AssignText(t, Path("DOS.TXT"));
  ASSERT_EQ(OpenTextShared(t, kModeReadDenyNone, 0), 0);
  lines.clear();
  while (ReadTextLine(t, line)) lines.push_back(line);
  CloseText(t);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two"}));

  AssignText(t, Path("ABSENT.TXT"));
  EXPECT_EQ(OpenTextShared(t, kModeReadDenyNone, 0), 2);
  EXPECT_EQ(OpenTextShared(t, kModeWriteDenyWrite, 2), 2);
}

// Long lines are cut to 255 characters without being kept whole; a CR LF
// split between two reads, a line just at the limit and a file of no end
// (cut at the read limit) all read as they should.
TEST_F(SharedFilesTest, TextLinesAreCutAsTheyAreReadAndAFileOfNoEndEnds) {
  const size_t chunk = 64 * 1024;  // the reader's piece
  std::string bytes = std::string(255, 'a') + "\r\n" + std::string(256, 'b') + "\r\n";
  bytes += std::string(chunk - bytes.size() - 1, 'c') + "\r\n";  // CR ends a piece, LF starts the next
  bytes += std::string(8 << 20, 'd') + "\r\nnext\r\n";
  WriteBytes("LONG.TXT", bytes);
  TextFile t;
  AssignText(t, Path("LONG.TXT"));
  ASSERT_EQ(OpenTextShared(t, kModeReadDenyNone, 0), 0);
  std::vector<std::string> lines;
  std::string line;
  size_t mostBuffered = 0;
  while (ReadTextLine(t, line)) {
    lines.push_back(line);
    mostBuffered = std::max(mostBuffered, t.readBuffer.capacity());
  }
  CloseText(t);
  EXPECT_EQ(lines, (std::vector<std::string>{std::string(255, 'a'), std::string(255, 'b'),
                                             std::string(255, 'c'), std::string(255, 'd'), "next"}));
  EXPECT_LE(mostBuffered, 2 * chunk);  // an 8 MB line was never held whole

  // The read limit ends a file as its end would.
  AssignText(t, Path("LONG.TXT"));
  t.readLimit = 300;
  ASSERT_EQ(OpenTextShared(t, kModeReadDenyNone, 0), 0);
  lines.clear();
  while (ReadTextLine(t, line)) lines.push_back(line);
  CloseText(t);
  EXPECT_EQ(lines, (std::vector<std::string>{std::string(255, 'a'), std::string(43, 'b')}));

  // A file of no end (a link to /dev/zero) is no file of the system: it is
  // refused at once, followed or not, and nothing is read from it.
  ASSERT_EQ(symlink("/dev/zero", Path("ZERO.TXT").c_str()), 0);
  for (bool follow : {false, true}) {
    AssignText(t, Path("ZERO.TXT"));
    t.followLink = follow;
    EXPECT_EQ(OpenTextShared(t, kModeReadDenyNone, 0), kIoAccessDenied) << follow;
    EXPECT_EQ(t.bytesRead, 0u);
    CloseText(t);
  }
}

}  // namespace

namespace {

// Whatever the name holds that is not a regular file of the directory (a
// link to a file outside, a link to nowhere, a FIFO, a link to a device, a
// directory), every way the system opens a file refuses it with 5 at once:
// nothing read from it, nothing written or created through it, no wait on
// a FIFO that has no other end.
TEST_F(SharedFilesTest, ANameThatIsNoRegularFileIsRefusedAtOnceAndNothingBehindItChanges) {
  axtest::TempDir outside{"outside"};
  const std::string victim = outside.path() + "/victim";
  const std::string gone = outside.path() + "/gone";
  struct Entry {
    const char* what;
    std::function<void(const std::string&)> make;
  };
  const Entry entries[] = {
      {"a link to a file outside", [&](const std::string& p) { ASSERT_EQ(symlink(victim.c_str(), p.c_str()), 0); }},
      {"a link to nowhere", [&](const std::string& p) { ASSERT_EQ(symlink(gone.c_str(), p.c_str()), 0); }},
      {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0666), 0); }},
      {"a link to /dev/zero", [](const std::string& p) { ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0); }},
      {"a directory", [](const std::string& p) { ASSERT_TRUE(fs::create_directory(p)); }},
  };
  struct Way {
    const char* how;
    std::function<uint16_t(const std::string&)> open;
  };
  const Way ways[] = {
      {"read", [](const std::string& p) {
         SharedFile f;
         AssignFile(f, p);
         uint16_t r = OpenShared(f, 1, kModeReadDenyNone, 0);
         CloseFile(f);
         return r;
       }},
      {"write in place", [](const std::string& p) {
         SharedFile f;
         AssignFile(f, p);
         uint16_t r = OpenShared(f, 1, kModeWriteDenyAll, 0);
         CloseFile(f);
         return r;
       }},
      {"create", [](const std::string& p) {
         SharedFile f;
         AssignFile(f, p);
         uint16_t r = OpenShared(f, 1, kModeWriteDenyAll, 1);
         CloseFile(f);
         return r;
       }},
      {"append a text line", [](const std::string& p) {
         TextFile t;
         AssignText(t, p);
         uint16_t r = OpenTextShared(t, kModeWriteDenyWrite, 2);
         CloseText(t);
         return r;
       }},
      {"rewrite a text file", [](const std::string& p) {
         TextFile t;
         AssignText(t, p);
         uint16_t r = OpenTextShared(t, kModeWriteDenyWrite, 1);
         CloseText(t);
         return r;
       }},
      {"read whole", [](const std::string& p) {
         std::string bytes;
         return ReadWholeFile(p, bytes);
       }},
      {"lock", [](const std::string& p) {
         SharedFile f;
         AssignFile(f, p);
         uint16_t r = OpenLockFile(f);
         CloseFile(f);
         return r;
       }},
  };
  for (const Entry& e : entries) {
    for (const Way& w : ways) {
      SCOPED_TRACE(std::string(e.what) + ", " + w.how);
      axtest::WriteAllBytes(victim, std::string("root's own"));
      const std::string name = Path("AXGAME1.DAT");
      e.make(name);
      const auto start = std::chrono::steady_clock::now();
      EXPECT_EQ(w.open(name), kIoAccessDenied);
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
      EXPECT_EQ(axtest::ReadAllBytes(victim), "root's own");
      EXPECT_FALSE(fs::exists(gone));
      EXPECT_FALSE(IsRegularFile(name));
      fs::remove_all(name);
    }
  }
  // A drop file the BBS wrote may be a link to its file; still only a file.
  axtest::WriteAllBytes(victim, std::string("line 1\r\n"));
  ASSERT_EQ(symlink(victim.c_str(), Path("DOOR.SYS").c_str()), 0);
  TextFile t;
  AssignText(t, Path("DOOR.SYS"));
  t.followLink = true;
  ASSERT_EQ(OpenTextShared(t, kModeReadDenyNone, 0), 0);
  std::string line;
  EXPECT_TRUE(ReadTextLine(t, line));
  EXPECT_EQ(line, "line 1");
  CloseText(t);
}

// A file written whole replaces what had its name, a link included, and
// never writes through one, neither under the name nor under its temporary
// name.
TEST_F(SharedFilesTest, AWholeFileReplacesALinkAndNeverWritesThroughOne) {
  axtest::TempDir outside{"outside"};
  const std::string victim = outside.path() + "/victim";
  axtest::WriteAllBytes(victim, std::string("root's own"));
  for (const char* planted : {"AXSTAND1.ANS", "AXSTAND1.ANS.TMP"}) {
    SCOPED_TRACE(planted);
    fs::remove(Path("AXSTAND1.ANS"));
    ASSERT_EQ(symlink(victim.c_str(), Path(planted).c_str()), 0);
    EXPECT_EQ(ReplaceWholeFile(Path("AXSTAND1.ANS"), "standings\r\n", false), 0);
    EXPECT_EQ(axtest::ReadAllBytes(victim), "root's own");
    EXPECT_TRUE(IsRegularFile(Path("AXSTAND1.ANS")));
    EXPECT_EQ(ReadBytes("AXSTAND1.ANS"), "standings\r\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status(Path("AXSTAND1.ANS.TMP"))));
  }
}

// A whole file under its name as given (a web page) keeps that name beside
// one that differs only in case, replaces a link and never writes through
// one, leaves a file that already holds its bytes as it is, and fails on a
// directory or a missing one with nothing left behind.
TEST_F(SharedFilesTest, AWholeFileUnderItsNameAsGivenKeepsItsCaseAndNeverWritesThroughALink) {
  axtest::TempDir outside{"outside"};
  const std::string victim = outside.path() + "/victim";
  axtest::WriteAllBytes(victim, std::string("root's own"));
  WriteBytes("ASTRARCH.HTML", "another page");
  for (const char* planted : {"astrarch.html", "astrarch.html.TMP"}) {
    SCOPED_TRACE(planted);
    fs::remove(Path("astrarch.html"));
    ASSERT_EQ(symlink(victim.c_str(), Path(planted).c_str()), 0);
    EXPECT_EQ(ReplaceNamedFile(Path("astrarch.html"), "<p>page</p>", false), 0);
    EXPECT_EQ(axtest::ReadAllBytes(victim), "root's own");
    EXPECT_EQ(axtest::ReadAllBytes(Path("astrarch.html")), "<p>page</p>");
    EXPECT_FALSE(fs::is_symlink(Path("astrarch.html")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(Path("astrarch.html.TMP"))));
  }
  EXPECT_EQ(ReadBytes("ASTRARCH.HTML"), "another page");
  struct stat before {}, after {};
  ASSERT_EQ(stat(Path("astrarch.html").c_str(), &before), 0);
  EXPECT_EQ(ReplaceNamedFile(Path("astrarch.html"), "<p>page</p>", true), 0);
  ASSERT_EQ(stat(Path("astrarch.html").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "a file that holds the bytes is left as it is";
  EXPECT_EQ(ReplaceNamedFile(Path("astrarch.html"), "<p>pages</p>", true), 0);
  EXPECT_EQ(axtest::ReadAllBytes(Path("astrarch.html")), "<p>pages</p>");

  ASSERT_EQ(mkdir(Path("astrarch.css").c_str(), 0755), 0);
  EXPECT_NE(ReplaceNamedFile(Path("astrarch.css"), "css", false), 0);
  EXPECT_TRUE(fs::is_directory(Path("astrarch.css")));
  EXPECT_FALSE(fs::exists(Path("astrarch.css.TMP")));
  EXPECT_EQ(ReplaceNamedFile(Path("no-dir/astrarch.html"), "x", false), ENOENT);

  // Stopped or failed at any of its changes, the page is the old one or
  // the new one whole; a failure leaves no temporary file.
  for (int k = 1; k <= 5; ++k) {
    for (const std::string fault : {"enospc:", "kill:"}) {
      SCOPED_TRACE(fault + std::to_string(k));
      WriteBytes("page.html", "old page");
      fs::remove(Path("page.html.TMP"));
      const int code = axtest::RunChild([&] {
        Kit.process.Fault = FaultHook{};
        setenv("AXFAULT", (fault + std::to_string(k)).c_str(), 1);
        _exit(ReplaceNamedFile(Path("page.html"), "the new page", false) == 0 ? 3 : 4);
      });
      unsetenv("AXFAULT");
      const std::string now = ReadBytes("page.html");
      EXPECT_TRUE(now == "old page" || now == "the new page") << now;
      if (code == 4) {
        EXPECT_EQ(now, "old page");
        EXPECT_FALSE(fs::exists(Path("page.html.TMP")));
      }
    }
  }
}

// A lock file is made for its owner and group only, and one this user owns
// that others could open is closed to them.
TEST_F(SharedFilesTest, ALockFileIsForItsOwnerAndGroupOnly) {
  SharedFile f;
  AssignFile(f, Path("AXGUARD.LCK"));
  ASSERT_EQ(OpenLockFile(f), 0);
  EXPECT_EQ(TryLockFile(f), 0);
  CloseFile(f);
  EXPECT_EQ(fs::status(Path("AXGUARD.LCK")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write);
  fs::permissions(Path("AXGUARD.LCK"), fs::perms::all);
  ASSERT_EQ(OpenLockFile(f), 0);
  CloseFile(f);
  EXPECT_EQ(fs::status(Path("AXGUARD.LCK")).permissions() & fs::perms::others_all, fs::perms::none);
}

// Names as given: a listing says what each entry is without following a
// link, a FIFO named as a directory or a file blocks nothing, and nothing
// is made or read through a link.
TEST_F(SharedFilesTest, NamesAsGivenAreListedMadeAndReadNeverThroughALink) {
  axtest::TempDir outside{"outside"};
  const std::string victim = outside.path() + "/victim";
  axtest::WriteAllBytes(victim, std::string("root's own"));
  WriteBytes("b-file.axl", "packet");
  ASSERT_EQ(MakeDirectory(Path("AXLEAGUE.BAD")), 0);
  EXPECT_EQ(MakeDirectory(Path("AXLEAGUE.BAD")), EEXIST);
  ASSERT_EQ(symlink(victim.c_str(), Path("c-link").c_str()), 0);
  ASSERT_EQ(symlink(outside.path().c_str(), Path("d-dirlink").c_str()), 0);
  ASSERT_EQ(mkfifo(Path("e-fifo").c_str(), 0600), 0);
  std::vector<DirectoryEntry> entries;
  ASSERT_EQ(ListDirectory(dir_, entries), 0);
  std::vector<std::pair<std::string, EntryKind>> seen;
  for (const DirectoryEntry& e : entries) seen.emplace_back(e.name, e.kind);
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, EntryKind>>{{"AXLEAGUE.BAD", EntryKind::kDirectory},
                                                                  {"b-file.axl", EntryKind::kFile},
                                                                  {"c-link", EntryKind::kLink},
                                                                  {"d-dirlink", EntryKind::kLink},
                                                                  {"e-fifo", EntryKind::kOther}}));
  EXPECT_EQ(ListDirectory(Path("e-fifo"), entries), ENOTDIR);
  EXPECT_EQ(ListDirectory(Path("missing"), entries), ENOENT);
  EXPECT_TRUE(IsDirectory(Path("d-dirlink")));  // a directory the sysop names may be a link
  EXPECT_FALSE(IsDirectory(Path("b-file.axl")));

  // The names keep their letter case; a link's name gets a link of its own.
  ASSERT_EQ(LinkName(Path("b-file.axl"), Path("AXLEAGUE.BAD/b-file.axl")), 0);
  EXPECT_EQ(LinkName(Path("b-file.axl"), Path("AXLEAGUE.BAD/b-file.axl")), EEXIST);
  ASSERT_EQ(LinkName(Path("c-link"), Path("AXLEAGUE.BAD/c-link")), 0);
  EXPECT_TRUE(fs::is_symlink(Path("AXLEAGUE.BAD/c-link")));
  ASSERT_EQ(WriteNewFile(Path("c-link"), "new bytes", true), 0);  // the link replaced, its target kept
  EXPECT_EQ(ReadBytes("c-link"), "new bytes");
  EXPECT_EQ(axtest::ReadAllBytes(victim), "root's own");
  ASSERT_EQ(MoveName(Path("c-link"), Path("b-file.axl")), 0);
  EXPECT_EQ(ReadBytes("b-file.axl"), "new bytes");
  EXPECT_EQ(ReadBytes("AXLEAGUE.BAD/b-file.axl"), "packet");
  EXPECT_EQ(DeleteName(Path("d-dirlink")), 0);
  EXPECT_TRUE(fs::exists(outside.path()));
  EXPECT_EQ(DeleteName(Path("AXLEAGUE.BAD")), EISDIR);
  EXPECT_EQ(DeleteName(Path("missing")), 0);
  EXPECT_EQ(WriteNewFile(Path("no-dir/x"), "x", false), ENOENT);

  NamedFile f;
  ASSERT_EQ(OpenNamedFile(f, Path("e-fifo"), false), 0);  // looked at, not waited on
  EXPECT_FALSE(f.regular);
  std::string bytes;
  bool whole = true;
  EXPECT_EQ(ReadNamedFile(f, 100, bytes, whole), EINVAL);
  EXPECT_EQ(OpenNamedFile(f, Path("AXLEAGUE.BAD/c-link"), false), ELOOP);
  ASSERT_EQ(OpenNamedFile(f, Path("AXLEAGUE.BAD/c-link"), true), 0);
  ASSERT_TRUE(f.regular);
  ASSERT_EQ(chmod(victim.c_str(), 0640), 0);
  ASSERT_EQ(OpenNamedFile(f, Path("AXLEAGUE.BAD/c-link"), true), 0);
  EXPECT_EQ(f.permissions, 0640u);
  EXPECT_EQ(f.size, 10u);
  // The bound: a file of limit bytes is whole, one byte more is not, and no
  // more than limit + 1 bytes are read.
  const struct {
    uint64_t limit;
    bool whole;
    size_t read;
  } bounds[] = {{10, true, 10}, {9, false, 10}, {3, false, 4}, {1000, true, 10}};
  for (const auto& b : bounds) {
    ASSERT_EQ(OpenNamedFile(f, victim, false), 0);
    EXPECT_EQ(ReadNamedFile(f, b.limit, bytes, whole), 0);
    EXPECT_EQ(whole, b.whole) << b.limit;
    EXPECT_EQ(bytes, std::string("root's own").substr(0, b.read)) << b.limit;
    CloseNamedFile(f);
  }
  // A file that grew after its open (past a chunk) is read on to its end,
  // not cut at the size the open saw.
  ASSERT_EQ(OpenNamedFile(f, victim, false), 0);
  const std::string more(70000, 'm');
  std::ofstream(victim, std::ios::app) << more;
  EXPECT_EQ(ReadNamedFile(f, 1 << 20, bytes, whole), 0);
  EXPECT_TRUE(whole);
  EXPECT_EQ(bytes, "root's own" + more);
  CloseNamedFile(f);
}

// Every change by a name as given is one change for the fault hook: with
// AXFAULT=enospc:1 each fails as on a full disk and changes nothing, with
// kill:1 the program stops right after it.
TEST_F(SharedFilesTest, EveryChangeByANameAsGivenMeetsTheFaultHook) {
  const struct {
    const char* what;
    std::function<int()> change;
    std::function<bool()> made;  // whether the change was made
  } rows[] = {
      {"make a directory", [&] { return MakeDirectory(Path("new")); }, [&] { return fs::is_directory(Path("new")); }},
      {"link", [&] { return LinkName(Path("old"), Path("new")); }, [&] { return fs::exists(Path("new")); }},
      {"rename", [&] { return MoveName(Path("old"), Path("new")); }, [&] { return !fs::exists(Path("old")); }},
      {"delete", [&] { return DeleteName(Path("old")); }, [&] { return !fs::exists(Path("old")); }},
      {"write a new file", [&] { return WriteNewFile(Path("new"), "bytes", true); },
       [&] { return fs::exists(Path("new")); }},
  };
  for (const auto& row : rows) {
    for (const char* fault : {"enospc:1", "kill:1"}) {
      SCOPED_TRACE(std::string(row.what) + " " + fault);
      fs::remove_all(Path("new"));
      WriteBytes("old", "old bytes");
      const int code = axtest::RunChild([&] {
        Kit.process.Fault = FaultHook{};
        setenv("AXFAULT", fault, 1);
        _exit(row.change() == ENOSPC ? 3 : 4);
      });
      unsetenv("AXFAULT");
      if (fault[0] == 'e') {
        EXPECT_EQ(code, 3);
        EXPECT_FALSE(row.made());
      } else {
        EXPECT_EQ(code, -1);
        EXPECT_TRUE(row.made());
      }
    }
  }
}

}  // namespace
