// The commit journal; its layout is in records/journal_format.h.
#include "records/commit.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "kit/drop_files.h"
#include "kit/runtime.h"
#include "kit/shared_files.h"
#include "records/byte_coding.h"
#include "records/journal_format.h"
#include "records/records_state.h"

namespace {

// The CRC-32 tables for eight bytes at a time: t[0] is the byte-wise
// table, t[k] a byte's effect k bytes further back.
struct CrcTables {
  uint32_t t[8][256];
  CrcTables() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t v = i;
      for (int k = 0; k < 8; ++k) v = (v & 1) ? 0xEDB88320u ^ (v >> 1) : v >> 1;
      t[0][i] = v;
    }
    for (int k = 1; k < 8; ++k)
      for (uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  }
};

uint32_t Crc32Of(const char* data, size_t size) {
  static const CrcTables tables;
  const auto& t = tables.t;
  const auto* p = reinterpret_cast<const uint8_t*>(data);
  uint32_t crc = 0xFFFFFFFFu;
  for (; size >= 8; size -= 8, p += 8) {
    uint32_t one = crc ^ (uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
    crc = t[7][one & 0xFF] ^ t[6][(one >> 8) & 0xFF] ^ t[5][(one >> 16) & 0xFF] ^ t[4][one >> 24] ^ t[3][p[4]] ^
          t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
  }
  for (; size > 0; --size, ++p) crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// The name as the journal holds it: without the data directory.
std::string Relative(const std::string& name) {
  const std::string& dir = DataDirectory();
  if (!dir.empty() && name.compare(0, dir.size(), dir) == 0) return name.substr(dir.size());
  return name;
}

// True when name (as the journal holds it, without the data directory) is
// one of the files a commit of the system changes: the master file, the
// player list, a game's four files, a stopped night's temporary fleet file,
// a league's files, the robots' list and fill settings. Anything else (a path, "..", a control character, a
// name of no family) is none of the data directory's, whatever a journal
// says: the BBS's user can write the journal, and a program run as another
// user must never be made to change a file of that user's choosing.
bool JournalMayName(const std::string& name) {
  if (name.empty() || name.size() > 12) return false;
  std::string n;
  for (char ch : name) {
    const unsigned char u = static_cast<unsigned char>(ch);
    if (u < 33 || u > 126 || ch == '/' || ch == '\\') return false;
    n += static_cast<char>(std::toupper(u));
  }
  for (const char* fixed : {"AXGAMES.DAT", "AXPLAYER.LST", "AXLEAGUE.LST", "AXLEAGUE.ORD", "AXLEAGUE.HUB",
                            "AXLEAGUE.NTC", "AXLEAGUE.SEQ", "AXROBOTS.LST", "AXROBOTS.DAT"})
    if (n == fixed) return true;
  const bool game = n.size() == 11 && n.compare(0, 6, "AXGAME") == 0 && n[6] >= '1' && n[6] <= '8' && n[7] == '.';
  if (game) {
    const std::string ext = n.substr(8);
    return ext == "DAT" || ext == "FLT" || ext == "LOG" || ext == "MAP";
  }
  // FLEETSn.xyz, the temporary fleet file of a stopped earlier night.
  if (n.size() != 11 || n.compare(0, 6, "FLEETS") != 0 || n[6] < '1' || n[6] > '8' || n[7] != '.') return false;
  for (size_t i = 8; i < 11; ++i)
    if (n[i] < '@' || n[i] > 'Y') return false;
  return true;
}

std::string Encode(const Commit& c) {
  size_t size = sizeof kJournalMagic + 1 + kJournalTextMax + kJournalCrcSize + kJournalCountSize + kJournalCrcSize;
  for (const FileChange& ch : c.changes)
    size += kJournalChangeHeadSize + kJournalTextMax + kJournalWriteFieldsSize + ch.bytes.size();
  std::string j;
  j.reserve(size);
  ByteWriter w{j};
  w.Bytes(std::string_view(kJournalMagic, sizeof kJournalMagic));
  w.Counted8(c.label);
  w.U32(Crc32(j));
  w.U16(static_cast<uint16_t>(c.changes.size()));
  for (const FileChange& ch : c.changes) {
    w.U8(ch.kind);
    w.Counted8(Relative(ch.name));
    if (ch.kind == FileChange::kWrite) {
      w.U32(ch.offset);
      w.U8(ch.cut ? 1 : 0);
      w.Counted32(ch.bytes);
    }
  }
  w.U32(Crc32(j));
  return j;
}

// What a journal's bytes hold.
enum class Decoded {
  kTorn,      // not even the header holds: nothing can be made of it
  kPartial,   // the header holds, not the whole: a change stopped while its journal was written
  kComplete,  // everything holds: the change can be made again
  kForeign,   // it names a file that is none of the data directory's
};

// Reads the label and the changes; foreign is set to the first name that is
// none of the data directory's (JournalMayName), cleaned for a log.
Decoded Decode(const std::string& j, std::string& label, Commit& c, std::string& foreign) {
  ByteReader r(j);
  if (r.Bytes(sizeof kJournalMagic) != std::string_view(kJournalMagic, sizeof kJournalMagic)) return Decoded::kTorn;
  label = r.Counted8();
  const size_t headerEnd = r.Position();
  const uint32_t headerCrc = r.U32();
  if (!r.Ok() || headerCrc != Crc32Of(j.data(), headerEnd)) {
    label.clear();
    return Decoded::kTorn;
  }
  label = CleanName(label);
  c.label = label;
  const uint16_t count = r.U16();
  for (uint16_t i = 0; i < count && r.Ok(); ++i) {
    FileChange ch;
    const uint8_t kind = r.U8();
    const std::string name(r.Counted8());
    if (r.Ok() && !JournalMayName(name)) {
      foreign = CleanName(name);
      return Decoded::kForeign;
    }
    ch.name = DataDirectory() + name;
    if (kind == FileChange::kWrite) {
      ch.kind = FileChange::kWrite;
      ch.offset = r.U32();
      ch.cut = r.U8() != 0;
      ch.bytes = r.Counted32();
    } else if (kind == FileChange::kDelete) {
      ch.kind = FileChange::kDelete;
    } else {
      return Decoded::kPartial;
    }
    c.changes.push_back(std::move(ch));
  }
  const size_t bodyEnd = r.Position();
  const uint32_t crc = r.U32();
  return r.Done() && crc == Crc32Of(j.data(), bodyEnd) ? Decoded::kComplete : Decoded::kPartial;
}

// Anything under the name (a link is not followed).
bool Exists(const std::string& name) { return NameTaken(name); }

// Opens name for writing with one commit's rights: deny all, created when
// missing. A failure ends the program with its run-time error.
void OpenForChange(SharedFile& f, const std::string& name) {
  AssignFile(f, name);
  uint16_t result = OpenShared(f, 1, kModeWriteDenyAll, Exists(name) ? 0 : 1);
  if (result != 0) RunTimeError(result);
}

// Makes the changes in order, then forces every file written to disk,
// each once, and the directory when a file was made or deleted: the
// writes go to the disk together instead of one file at a time.
void Apply(const Commit& c) {
  std::vector<std::string> written;
  bool entries = false;  // a file made or deleted
  for (const FileChange& ch : c.changes) {
    if (ch.kind == FileChange::kDelete) {
      if (Exists(ch.name)) entries = true;
      if (uint16_t r = RemoveFile(ch.name)) RunTimeError(r);
      continue;
    }
    if (!Exists(ch.name)) entries = true;
    SharedFile f;
    OpenForChange(f, ch.name);
    SeekRecord(f, ch.offset);
    BlockWrite(f, ch.bytes.data(), ch.bytes.size());
    if (ch.cut) TruncateFile(f);
    CloseFile(f);
    if (std::find(written.begin(), written.end(), ch.name) == written.end()) written.push_back(ch.name);
  }
  for (const std::string& name : written) {
    if (!Exists(name)) continue;  // deleted by a later change
    SharedFile f;
    OpenForChange(f, name);
    FlushFile(f);
    CloseFile(f);
  }
  if (entries) FlushDirectory(c.changes.front().name);
}

void RemoveJournal() {
  if (uint16_t r = RemoveFile(JournalName())) RunTimeError(r);
  Records.Commits.RemovalUnsynced = true;
  if (!Records.Commits.InRun) SyncJournalRemoval();
}

// The length the file has once the changes so far are made.
uint64_t LengthAfter(const Commit& c, const std::string& name) {
  uint64_t length = 0;
  if (!RegularFileSize(name, length)) length = 0;
  for (const FileChange& ch : c.changes) {
    if (ch.name != name) continue;
    if (ch.kind == FileChange::kDelete) {
      length = 0;
      continue;
    }
    uint64_t end = uint64_t{ch.offset} + ch.bytes.size();
    length = ch.cut ? end : std::max(length, end);
  }
  return length;
}

}  // namespace

uint32_t Crc32(const std::string& bytes) { return Crc32Of(bytes.data(), bytes.size()); }

std::string GameChangeLabel(int game, std::string_view what) {
  std::string label = "Game " + std::to_string(game);
  if (!what.empty()) (label += ", ") += what;
  return label;
}

std::string JournalName() { return DataDirectory() + "AXCOMMIT.JNL"; }

void CommitWrite(Commit& c, const std::string& name, const std::string& bytes) {
  c.changes.push_back({FileChange::kWrite, name, 0, true, bytes});
}

void CommitPatch(Commit& c, const std::string& name, uint32_t offset, const std::string& bytes) {
  c.changes.push_back({FileChange::kWrite, name, offset, false, bytes});
}

void CommitAppend(Commit& c, const std::string& name, const std::string& bytes) {
  uint64_t at = LengthAfter(c, name);
  c.changes.push_back({FileChange::kWrite, name, static_cast<uint32_t>(at), true, bytes});
}

void CommitDelete(Commit& c, const std::string& name) {
  c.changes.push_back({FileChange::kDelete, name, 0, false, ""});
}

uint16_t CommitRead(const Commit& c, const std::string& name, std::string& bytes) {
  bytes.clear();
  bool exists = true;
  size_t first = 0;
  // From the last change that decides the whole file, if any, else from
  // the file itself.
  for (size_t i = c.changes.size(); i-- > 0;) {
    const FileChange& ch = c.changes[i];
    if (ch.name != name) continue;
    if (ch.kind == FileChange::kDelete || (ch.offset == 0 && ch.cut)) {
      exists = ch.kind == FileChange::kWrite;
      if (exists) bytes = ch.bytes;
      first = i + 1;
      break;
    }
  }
  if (first == 0) {
    if (!Exists(name)) {
      exists = false;
    } else if (uint16_t r = ReadWholeFile(name, bytes)) {
      return r;
    }
  }
  for (size_t i = first; i < c.changes.size(); ++i) {
    const FileChange& ch = c.changes[i];
    if (ch.name != name) continue;
    exists = true;
    if (bytes.size() < ch.offset) bytes.resize(ch.offset, '\0');
    bytes.replace(ch.offset, std::min(ch.bytes.size(), bytes.size() - ch.offset), ch.bytes);
    if (ch.cut) bytes.resize(uint64_t{ch.offset} + ch.bytes.size());
  }
  return exists ? 0 : kIoFileNotFound;
}

uint16_t CommitWritable(const Commit& c, std::string& file) {
  for (const FileChange& ch : c.changes) {
    if (!Exists(ch.name)) continue;
    uint16_t result = 0;
    if (ch.kind == FileChange::kWrite) {
      SharedFile f;
      AssignFile(f, ch.name);
      result = OpenShared(f, 1, kModeWriteDenyAll, 0);
      CloseFile(f);
    } else if (!FileExists(ch.name)) {
      result = kIoAccessDenied;  // a directory under a file's name
    }
    if (result != 0) {
      file = ch.name;
      return result;
    }
  }
  return 0;
}

void RunCommit(const Commit& c) {
  if (c.changes.empty()) return;
  // A file this user may not write stops the commit before anything changes.
  std::string file;
  if (uint16_t result = CommitWritable(c, file)) RunTimeError(result);
  const std::string journal = Encode(c);
  // The journal is made new, never written through whatever has its name
  // (a stale journal is resolved when the guard is taken; anything else
  // there, a link included, is removed).
  if (uint16_t r = RemoveFile(JournalName())) RunTimeError(r);
  SharedFile j;
  AssignFile(j, JournalName());
  if (uint16_t r = OpenShared(j, 1, kModeWriteDenyAll, kCreateNew)) RunTimeError(r);
  BlockWrite(j, journal.data(), journal.size());
  FlushFile(j);
  CloseFile(j);
  // The journal's entry, and the last journal's deletion with it.
  FlushDirectory(JournalName());
  Records.Commits.RemovalUnsynced = false;
  Apply(c);
  RemoveJournal();
}

void SyncJournalRemoval() {
  if (!Records.Commits.RemovalUnsynced) return;
  FlushDirectory(JournalName());
  Records.Commits.RemovalUnsynced = false;
}

void BeginCommitRun() { Records.Commits.InRun = true; }

void EndCommitRun() {
  Records.Commits.InRun = false;
  SyncJournalRemoval();
}

JournalOutcome ResolveJournal(std::string& label) {
  label.clear();
  const std::string name = JournalName();
  if (!Exists(name)) return JournalOutcome::kNone;
  std::string bytes;
  Commit c;
  std::string foreign;
  Decoded what = Decoded::kTorn;
  // A journal that is no file (a link, a FIFO) is none of a program's: it
  // is removed unread, like a torn one.
  if (const uint16_t r = ReadWholeFile(name, bytes); r == 0) {
    what = Decode(bytes, label, c, foreign);
  } else if (r != kIoAccessDenied) {
    RunTimeError(r);
  }
  if (what == Decoded::kComplete) {
    Apply(c);
    RemoveJournal();
    return JournalOutcome::kRolledForward;
  }
  RemoveJournal();
  if (what == Decoded::kForeign) {
    label = foreign;
    return JournalOutcome::kRefused;
  }
  return JournalOutcome::kRolledBack;
}

std::string JournalOutcomeText(JournalOutcome outcome, const std::string& label) {
  const std::string what = label.empty() ? "An unfinished change" : label + ": an unfinished change";
  switch (outcome) {
    case JournalOutcome::kRolledForward:
      return "- " + what + " was completed (rolled forward).";
    case JournalOutcome::kRolledBack:
      return "- " + what + " was undone (rolled back); its files are as before it.";
    case JournalOutcome::kRefused:
      return "- AXCOMMIT.JNL named " + label +
             ", which is no file of the data directory: the journal was discarded and nothing was changed.";
    case JournalOutcome::kNone:
      break;
  }
  return "";
}
