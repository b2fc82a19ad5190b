// All-or-nothing changes to the data directory's files, for both programs.
//
// A change that spans several files (one game's night, a game's start or
// deletion, a fleet launch, a lobby action) is gathered in a Commit and
// made in three steps:
//   1. The journal AXCOMMIT.JNL is written in one write: a header naming
//      the change, with a CRC-32 of its own; every file change the commit
//      will make, bytes included; and a CRC-32 of everything before it. The
//      journal is forced to disk, and so is the directory that holds it.
//   2. The changes are made in order, each file in place: bytes written at
//      an offset (the file cut after them where the change says so), or a
//      file deleted. Then each file written is forced to disk (once, however
//      many changes it had), and the directory when a file was made or
//      deleted.
//   3. The journal is deleted, and the deletion forced to disk: at once,
//      or in a run of commits (the night's) by the next commit's step 1,
//      which forces the directory to disk before that commit changes any
//      file, and at the run's end at the latest. A deletion lost to a
//      power cut before then only has a finished change made again, which
//      leaves its files as they are: every later change to them is a
//      commit, and its step 1 has made the deletion durable first.
// Every change is absolute (these bytes at this offset, the file's length
// after them, no file), so making a change again gives the same files. An
// append to the turn log is recorded as the log's length before it and
// the section: made again, it cuts the log back to that length and writes
// the section once more, so a section is never doubled.
//
// The program that next takes the data directory's guard resolves a
// journal left by one that stopped, before it reads anything: a complete
// journal (both checksums hold) is made again from step 2, "rolled
// forward"; an incomplete one is deleted, the files not having been
// touched yet, "rolled back". Either way each file is afterwards exactly
// as before the change or exactly as after it.
//
// The journal is created anew for every change (whatever held its name is
// removed first, and it is never opened through a link), and it names its
// files without the data directory: only the directory's own files, by
// their families (see ResolveJournal).
//
// Files are changed in place and never replaced by a rename, so each keeps
// its owner and mode when the nightly event and the doors run as different
// users; a new file is created with mode 0666 less the umask, as every file
// of the system. Before the journal is written every existing file the
// commit writes is opened for writing once, so that a file this user may
// not write ends the run before anything has changed. Any failed write
// ends the run with its run-time error; a journal already complete is then
// rolled forward by the next run.
#ifndef AX_RECORDS_COMMIT_H_
#define AX_RECORDS_COMMIT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct FileChange {
  enum Kind : uint8_t { kWrite = 1, kDelete = 2 };
  Kind kind = kWrite;
  std::string name;     // with the data directory in front, as GameFileName gives it
  uint32_t offset = 0;  // kWrite: where the bytes go
  bool cut = false;     // kWrite: the file ends right after the bytes
  std::string bytes;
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
// the changes before are made; the file deleted (nothing when missing).
void CommitWrite(Commit& c, const std::string& name, const std::string& bytes);
void CommitPatch(Commit& c, const std::string& name, uint32_t offset, const std::string& bytes);
void CommitAppend(Commit& c, const std::string& name, const std::string& bytes);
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

// A run of commits by one program: between the two calls a journal's
// deletion is forced to disk with the next commit's journal instead of on
// its own (step 3 above); EndCommitRun forces the last one.
void BeginCommitRun();
void EndCommitRun();

// Forces a journal deletion still pending to disk (nothing when none).
void SyncJournalRemoval();

enum class JournalOutcome {
  kNone,           // no journal
  kRolledForward,  // a complete journal: its change was made again
  kRolledBack,     // a torn one (or no file at all under the name): deleted
  kRefused,        // it names a file that is none of the data directory's: deleted, nothing changed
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

// CRC-32 (the zip polynomial) of bytes.
uint32_t Crc32(const std::string& bytes);

#endif  // AX_RECORDS_COMMIT_H_
