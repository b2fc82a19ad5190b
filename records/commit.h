// All-or-nothing changes to the data directory's files, for every program.
//
// A change that spans several files (one game's night, a game's start or
// deletion, a fleet launch, a lobby action, a new caller's record) is
// gathered in a Commit and made in four steps through the journal
// AXCOMMIT.JNL, which stays in the data directory between changes, empty:
//   1. The journal is written in one write: a header naming the change,
//      with a CRC-32 of its own; every file change the commit will make;
//      and a CRC-32 of everything before it. A change made in place (bytes
//      written at an offset, the file cut after them or not; a file
//      deleted) carries what it makes, bytes included. An append to a file
//      carries no bytes: only the file's length before it (or that there
//      was no file), the append's length and a CRC-32C of its bytes, its
//      check. The journal is written over the empty one in place and
//      forced to disk; when there is none to write over (the first change
//      in a directory, or something that is no regular file this user may
//      write, or a file with another name too (a hard link), has the name,
//      which is removed first), it is made new and the
//      directory is forced to disk too.
//   2. The appends are made, each file's bytes written at its old length
//      (the file made when there was none), and each appended file is
//      forced to disk, and the directory when a file was made.
//   3. The other changes are made in order. Then each file written is
//      forced to disk (once, however many changes it had), and the
//      directory when a file was made or deleted.
//   4. The journal is emptied (cut to nothing), and that is not forced.
//
// The program that next takes the data directory's guard resolves the
// journal before it reads anything. An empty journal (or none) holds
// nothing. A complete one (both checksums hold) is looked at append by
// append: when every appended file holds the append's bytes at its place
// (its length before plus the append's, and the check), the change is
// rolled forward: each appended file is cut right after its append and
// forced to disk, then step 3 is made again. When an append is not all
// there, the change is rolled back: each appended file is cut back to its
// old length (deleted when the append made it) and forced to disk. A torn
// journal is emptied, nothing being touched. The journal is emptied once
// what was made again or undone is on disk.
//
// Why each stop leaves every file exactly as before the change or exactly
// as after it (a program killed, or a power cut losing whatever was not
// forced):
//   - Before the journal is on disk, no file has been touched. The journal
//     on disk is then empty, torn (a mix of the new one and an old one
//     fails its checksums), the new one (its appends not there: rolled
//     back, which cuts nothing), or the last change's, complete, its
//     emptying lost: that change's appends were forced before its step 3,
//     so they are found and it is rolled forward, which changes nothing.
//   - During step 2 the journal is on disk. An append not all there proves
//     step 3 has not begun (it begins only once every append is forced):
//     rolled back, only the appended files had changed. Every append there
//     (in the files, if not yet on disk): rolled forward.
//   - From step 3 on every append is on disk: rolled forward. The changes
//     of step 3 are absolute (these bytes at this offset, the file's length
//     after them, no file), so making them again gives the same files.
//   - The emptying of step 4 comes after every change of step 3 is on
//     disk, so a journal gone from the disk never leaves a change half
//     there. Lost to a power cut, it leaves the change complete in the
//     journal: rolled forward, which changes nothing. Every later change to
//     those files is a commit, whose step 1 forces its own journal over it
//     before it touches a file, so the journal on disk is always the last
//     change's.
// An append is recorded without its bytes only when it is the commit's
// only change to its file and the file is as the append found it (its
// length, or no file); otherwise it is recorded as a write at the file's
// end, bytes included, and made in step 3 in its place among the others.
//
// The journal names its files without the data directory: only the
// directory's own files, by their families (see ResolveJournal). It is
// opened, as every file, never through a link and only when it is a
// regular file; a journal made new is created where nothing has the name.
//
// Files are changed in place and never replaced by a rename, so each keeps
// its owner and mode when the nightly event and the doors run as different
// users; a new file is created with mode 0666 less the umask, as every file
// of the system. Before the journal is written every existing file the
// commit writes is opened for writing once, so that a file this user may
// not write ends the run before anything has changed. Any failed write
// ends the run with its run-time error; the next run resolves the journal
// as above (a disk that filled during step 3 leaves the change to be made
// again once there is room).
#ifndef AX_RECORDS_COMMIT_H_
#define AX_RECORDS_COMMIT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct FileChange {
  enum Kind : uint8_t {
    kWrite = 1,   // bytes written at offset, in place
    kDelete = 2,  // the file deleted
    kAppend = 3,  // bytes appended at the file's end, offset (the file's length before them)
  };
  Kind kind = kWrite;
  std::string name;     // with the data directory in front, as GameFileName gives it
  uint32_t offset = 0;  // kWrite: where the bytes go; kAppend: the file's length before them
  bool cut = false;     // the file ends right after the bytes (always for kAppend)
  std::string bytes;
  bool made = false;    // kAppend: there was no file; the append makes it
};

struct Commit {
  std::string label;                // what the change is, for the daily log ("Game 3, turn 12")
  std::vector<FileChange> changes;  // made in this order
};

// The label of a change to game n's files: "Game n", or "Game n, " and what
// ("Game 3, turn 12").
std::string GameChangeLabel(int game, std::string_view what = {});

// The journal's name: the data directory followed by "AXCOMMIT.JNL".
std::string JournalName();

// Adds a change: the whole file becomes bytes; bytes written at offset,
// the rest of the file kept; bytes appended at the end the file has once
// the changes before are made (a kAppend when no change before names the
// file, else a write at that end); the file deleted (nothing when missing).
void CommitWrite(Commit& c, const std::string& name, const std::string& bytes);
void CommitPatch(Commit& c, const std::string& name, uint32_t offset, const std::string& bytes);
void CommitAppend(Commit& c, const std::string& name, std::string bytes);
void CommitDelete(Commit& c, const std::string& name);

// The file as the commit's changes so far would leave it: 0 and its bytes,
// 2 when it would not exist, or the I/O result of reading it (never ends
// the program).
uint16_t CommitRead(const Commit& c, const std::string& name, std::string& bytes);

// Checks that every existing file the commit writes can be opened for
// writing; returns 0, or the I/O result and the file that fails (never ends
// the program).
uint16_t CommitWritable(const Commit& c, std::string& file);

// Makes the changes as one unit (nothing when there are none). Run while
// the data directory's guard is held. A failure ends the program with a
// run-time error.
void RunCommit(const Commit& c);

// True when the journal holds a change (a program stopped in one): it is
// there and not empty.
bool JournalHoldsChange();

enum class JournalOutcome {
  kNone,           // no journal, or an empty one
  kRolledForward,  // a complete journal whose appends are all there: its change was made again
  kRolledBack,     // a complete one with an append not all there: undone; or a torn one (or no
                   // file at all under the name): emptied (removed), nothing touched
  kRefused,        // it names a file that is none of the data directory's: emptied, nothing changed
};

// Resolves a journal left by a stopped program; label is set to the
// change's label when the journal still names it (else ""), or for kRefused
// to the name it should not have held (cleaned of control characters). A
// journal is only ever made of the data directory's own files: a name with
// a separator, "..", a control character, or of none of the system's file
// families is refused, the journal discarded unapplied. Run under the guard
// before any file is read.
JournalOutcome ResolveJournal(std::string& label);

// The daily log's line for an outcome ("" for kNone).
std::string JournalOutcomeText(JournalOutcome outcome, const std::string& label);

// CRC-32 (the zip polynomial) of bytes: the journal's checksums.
uint32_t Crc32(const std::string& bytes);

// CRC-32C (the Castagnoli polynomial) of bytes: an append's check, taken
// with the processor's own instruction where there is one.
uint32_t Crc32c(std::string_view bytes);

#endif  // AX_RECORDS_COMMIT_H_
