// The commit journal; its layout is in records/journal_format.h.
#include "records/commit.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#if defined(__x86_64__)
#include <nmmintrin.h>
#endif

#include "kit/drop_files.h"
#include "kit/runtime.h"
#include "kit/shared_files.h"
#include "records/byte_coding.h"
#include "records/journal_format.h"
#include "records/records_state.h"

namespace {

// The CRC-32 tables of a (reflected) polynomial for eight bytes at a
// time: t[0] is the byte-wise table, t[k] a byte's effect k bytes further
// back.
template <uint32_t kPolynomial>
struct CrcTables {
  uint32_t t[8][256];
  CrcTables() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t v = i;
      for (int k = 0; k < 8; ++k) v = (v & 1) ? kPolynomial ^ (v >> 1) : v >> 1;
      t[0][i] = v;
    }
    for (int k = 1; k < 8; ++k)
      for (uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  }
};

// Goes on with a CRC of the tables' polynomial over size more bytes; crc is
// the running value (all ones at the start, inverted at the end).
template <uint32_t kPolynomial>
uint32_t CrcStep(uint32_t crc, const char* data, size_t size) {
  static const CrcTables<kPolynomial> tables;
  const auto& t = tables.t;
  const auto* p = reinterpret_cast<const uint8_t*>(data);
  for (; size >= 8; size -= 8, p += 8) {
    uint32_t one = crc ^ (uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
    crc = t[7][one & 0xFF] ^ t[6][(one >> 8) & 0xFF] ^ t[5][(one >> 16) & 0xFF] ^ t[4][one >> 24] ^ t[3][p[4]] ^
          t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
  }
  for (; size > 0; --size, ++p) crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return crc;
}

constexpr uint32_t kZipPolynomial = 0xEDB88320u;
constexpr uint32_t kCastagnoliPolynomial = 0x82F63B78u;

uint32_t Crc32Of(const char* data, size_t size) {
  return CrcStep<kZipPolynomial>(0xFFFFFFFFu, data, size) ^ 0xFFFFFFFFu;
}

#if defined(__x86_64__)
// CRC-32C with SSE 4.2's instruction, eight bytes a step.
__attribute__((target("sse4.2"))) uint32_t Crc32cInstructionStep(uint32_t crc, const char* data, size_t size) {
  uint64_t c = crc;
  for (; size >= 32; size -= 32, data += 32) {
    uint64_t v[4];
    std::memcpy(v, data, sizeof v);
    c = _mm_crc32_u64(c, v[0]);
    c = _mm_crc32_u64(c, v[1]);
    c = _mm_crc32_u64(c, v[2]);
    c = _mm_crc32_u64(c, v[3]);
  }
  for (; size >= 8; size -= 8, data += 8) {
    uint64_t v;
    std::memcpy(&v, data, sizeof v);
    c = _mm_crc32_u64(c, v);
  }
  uint32_t c32 = static_cast<uint32_t>(c);
  for (; size > 0; --size, ++data) c32 = _mm_crc32_u8(c32, static_cast<uint8_t>(*data));
  return c32;
}

bool HasCrc32cInstruction() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse4.2") != 0;
  }();
  return has;
}
#endif

// Goes on with a CRC-32C over size more bytes (running value as CrcStep's).
uint32_t Crc32cStep(uint32_t crc, const char* data, size_t size) {
#if defined(__x86_64__)
  if (HasCrc32cInstruction()) return Crc32cInstructionStep(crc, data, size);
#endif
  return CrcStep<kCastagnoliPolynomial>(crc, data, size);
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

// Anything under the name (a link is not followed).
bool Exists(const std::string& name) { return NameTaken(name); }

// Whether each change of c is an append the journal records by its length
// alone: a kAppend that is the commit's only change to its file, the file
// as the append found it (its length, or no file). Any other kAppend is
// recorded and made as a write at the file's end.
std::vector<bool> AppendsByLength(const Commit& c) {
  std::vector<bool> byLength(c.changes.size(), false);
  for (size_t i = 0; i < c.changes.size(); ++i) {
    const FileChange& ch = c.changes[i];
    if (ch.kind != FileChange::kAppend) continue;
    bool alone = true;
    for (size_t k = 0; k < c.changes.size() && alone; ++k) alone = k == i || c.changes[k].name != ch.name;
    if (!alone) continue;
    uint64_t size = 0;
    byLength[i] = ch.made ? !Exists(ch.name) : RegularFileSize(ch.name, size) && size == ch.offset;
  }
  return byLength;
}

bool AnyAppend(const std::vector<bool>& byLength) {
  return std::find(byLength.begin(), byLength.end(), true) != byLength.end();
}

std::string Encode(const Commit& c, const std::vector<bool>& byLength) {
  size_t size = sizeof kJournalMagic + 1 + kJournalTextMax + kJournalCrcSize + kJournalCountSize + kJournalCrcSize;
  for (size_t i = 0; i < c.changes.size(); ++i)
    size += kJournalChangeHeadSize + kJournalTextMax +
            (byLength[i] ? kJournalAppendFieldsSize : kJournalWriteFieldsSize + c.changes[i].bytes.size());
  std::string j;
  j.reserve(size);
  ByteWriter w{j};
  w.Bytes(std::string_view(kJournalMagic, sizeof kJournalMagic));
  w.Counted8(c.label);
  w.U32(Crc32(j));
  w.U16(static_cast<uint16_t>(c.changes.size()));
  for (size_t i = 0; i < c.changes.size(); ++i) {
    const FileChange& ch = c.changes[i];
    if (byLength[i]) {
      w.U8(FileChange::kAppend);
      w.Counted8(Relative(ch.name));
      w.U32(ch.offset);
      w.U8(ch.made ? 1 : 0);
      w.U32(static_cast<uint32_t>(ch.bytes.size()));
      w.U32(Crc32c(ch.bytes));
    } else if (ch.kind == FileChange::kDelete) {
      w.U8(FileChange::kDelete);
      w.Counted8(Relative(ch.name));
    } else {
      w.U8(FileChange::kWrite);
      w.Counted8(Relative(ch.name));
      w.U32(ch.offset);
      w.U8(ch.cut ? 1 : 0);
      w.Counted32(ch.bytes);
    }
  }
  w.U32(Crc32(j));
  return j;
}

// An append as the journal records it: where its bytes go, their length
// and their check.
struct RecordedAppend {
  std::string name;  // with the data directory in front
  uint32_t at = 0;   // the file's length before the append
  bool made = false;
  uint32_t length = 0;
  uint32_t check = 0;  // CRC-32C of the bytes
};

// What a journal's bytes hold.
enum class Decoded {
  kTorn,      // not even the header holds: nothing can be made of it
  kPartial,   // the header holds, not the whole: a change stopped while its journal was written
  kComplete,  // everything holds
  kForeign,   // it names a file that is none of the data directory's
};

// Reads the label and the changes: the appends recorded by length into
// appends, every other change into c; foreign is set to the first name
// that is none of the data directory's (JournalMayName), cleaned for a log.
Decoded Decode(const std::string& j, std::string& label, Commit& c, std::vector<RecordedAppend>& appends,
               std::string& foreign) {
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
    const uint8_t kind = r.U8();
    const std::string name(r.Counted8());
    if (r.Ok() && !JournalMayName(name)) {
      foreign = CleanName(name);
      return Decoded::kForeign;
    }
    if (kind == FileChange::kAppend) {
      RecordedAppend a;
      a.name = DataDirectory() + name;
      a.at = r.U32();
      a.made = r.U8() != 0;
      a.length = r.U32();
      a.check = r.U32();
      appends.push_back(std::move(a));
      continue;
    }
    FileChange ch;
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

// Opens name for writing with one commit's rights: deny all, created when
// missing. A failure ends the program with its run-time error.
void OpenForChange(SharedFile& f, const std::string& name) {
  AssignFile(f, name);
  uint16_t result = OpenShared(f, 1, kModeWriteDenyAll, Exists(name) ? 0 : 1);
  if (result != 0) RunTimeError(result);
}

// Forces each file of names that exists to disk, each once.
void ForceFiles(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (!Exists(name)) continue;  // deleted by a later change
    SharedFile f;
    OpenForChange(f, name);
    FlushFile(f);
    CloseFile(f);
  }
}

void AddOnce(std::vector<std::string>& names, const std::string& name) {
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

// The file cut at length, when it is longer (nothing when it is missing).
void CutAt(const std::string& name, uint64_t length) {
  uint64_t size = 0;
  if (!RegularFileSize(name, size) || size <= length) return;
  SharedFile f;
  OpenForChange(f, name);
  SeekRecord(f, static_cast<uint32_t>(length));
  TruncateFile(f);
  CloseFile(f);
}

// Step 2: the appends the journal records by length, each file's bytes at
// its old length (which AppendsByLength found to be its end); then each
// appended file forced to disk, and the directory when one was made.
void MakeAppends(const Commit& c, const std::vector<bool>& byLength) {
  std::vector<std::string> appended;
  bool made = false;
  for (size_t i = 0; i < c.changes.size(); ++i) {
    if (!byLength[i]) continue;
    const FileChange& ch = c.changes[i];
    made = made || ch.made;
    SharedFile f;
    OpenForChange(f, ch.name);
    SeekRecord(f, ch.offset);
    BlockWrite(f, ch.bytes.data(), ch.bytes.size());
    CloseFile(f);
    AddOnce(appended, ch.name);
  }
  ForceFiles(appended);
  if (made) FlushDirectory(appended.front());
}

// Step 3: every other change in order (those byLength marks left out),
// then each file written forced to disk, each once, and the directory when
// a file was made or deleted: the writes go to the disk together instead
// of one file at a time.
void Apply(const Commit& c, const std::vector<bool>* byLength) {
  std::vector<std::string> written;
  bool entries = false;  // a file made or deleted
  for (size_t i = 0; i < c.changes.size(); ++i) {
    if (byLength && (*byLength)[i]) continue;
    const FileChange& ch = c.changes[i];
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
    AddOnce(written, ch.name);
  }
  ForceFiles(written);
  if (entries) FlushDirectory(c.changes.front().name);
}

// True when the file holds the append's bytes at its place: its length at
// least the length before plus the append's, those bytes matching the
// check. Read a block at a time, never more than the file holds.
bool AppendThere(const RecordedAppend& a) {
  SharedFile f;
  AssignFile(f, a.name);
  if (OpenShared(f, 1, kModeReadDenyNone, 0) != 0) return false;
  const uint64_t end = uint64_t{a.at} + a.length;
  bool there = FileSizeInBytes(f) >= end;
  uint32_t crc = 0xFFFFFFFFu;
  std::string block;
  for (uint64_t at = a.at; there && at < end;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(end - at, 65536));
    there = ReadBytesAt(f, at, n, block) == 0 && block.size() == n;
    crc = Crc32cStep(crc, block.data(), block.size());
    at += n;
  }
  CloseFile(f);
  return there && (crc ^ 0xFFFFFFFFu) == a.check;
}

// A complete journal whose appends are all there: each appended file cut
// right after its append and forced to disk, before the rest is made again.
void FinishAppends(const std::vector<RecordedAppend>& appends) {
  std::vector<std::string> appended;
  for (const RecordedAppend& a : appends) {
    CutAt(a.name, uint64_t{a.at} + a.length);
    AddOnce(appended, a.name);
  }
  ForceFiles(appended);
}

// A complete journal with an append not all there: each appended file cut
// back to its old length, or deleted when the append made it; forced to
// disk.
void UndoAppends(const std::vector<RecordedAppend>& appends) {
  std::vector<std::string> appended;
  bool deleted = false;
  for (const RecordedAppend& a : appends) {
    if (a.made) {
      if (Exists(a.name)) deleted = true;
      if (uint16_t r = RemoveFile(a.name)) RunTimeError(r);
      continue;
    }
    CutAt(a.name, a.at);
    AddOnce(appended, a.name);
  }
  ForceFiles(appended);
  if (deleted) FlushDirectory(appends.front().name);
}

// Step 1: the journal written over the empty one in place and forced to
// disk; made new where there is none this user may write (whatever has the
// name removed first, never written through), and then its entry forced to
// disk too. j is left open for the journal's emptying.
void WriteJournal(SharedFile& j, const std::string& bytes) {
  const std::string name = JournalName();
  AssignFile(j, name);
  bool made = false;
  // A journal sharing its file with another name (a hard link put in its
  // place) is never written through: the other name could be any file.
  const bool open = OpenSharedOnce(j, 1, kModeWriteDenyAll, 0) == 0;
  if (open && FileLinkCount(j) != 1) CloseFile(j);
  if (!open || j.fd < 0) {
    if (uint16_t r = RemoveFile(name)) RunTimeError(r);
    AssignFile(j, name);
    if (uint16_t r = OpenShared(j, 1, kModeWriteDenyAll, kCreateNew)) RunTimeError(r);
    made = true;
  }
  const uint64_t before = made ? 0 : FileSizeInBytes(j);
  SeekRecord(j, 0);
  BlockWrite(j, bytes.data(), bytes.size());
  if (before > bytes.size()) TruncateFile(j);
  FlushFile(j);
  if (made) FlushDirectory(name);
}

// The journal emptied where it is, not forced to disk (j open, or the
// journal opened here); anything under its name that cannot be emptied
// (no regular file, one this user may not write, or one with another
// name: a hard link) is removed.
void EmptyJournal(SharedFile* open = nullptr) {
  SharedFile j;
  SharedFile& f = open ? *open : j;
  if (!open) AssignFile(f, JournalName());
  if (open || (OpenSharedOnce(f, 1, kModeWriteDenyAll, 0) == 0 && FileLinkCount(f) == 1)) {
    if (FileSizeInBytes(f) > 0) {
      SeekRecord(f, 0);
      TruncateFile(f);
    }
    CloseFile(f);
    return;
  }
  CloseFile(f);
  if (uint16_t r = RemoveFile(JournalName())) RunTimeError(r);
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

bool Names(const Commit& c, const std::string& name) {
  return std::any_of(c.changes.begin(), c.changes.end(), [&](const FileChange& ch) { return ch.name == name; });
}

}  // namespace

uint32_t Crc32(const std::string& bytes) { return Crc32Of(bytes.data(), bytes.size()); }

uint32_t Crc32c(std::string_view bytes) { return Crc32cStep(0xFFFFFFFFu, bytes.data(), bytes.size()) ^ 0xFFFFFFFFu; }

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

void CommitAppend(Commit& c, const std::string& name, std::string bytes) {
  if (!Names(c, name)) {
    uint64_t size = 0;
    if (RegularFileSize(name, size)) {
      c.changes.push_back({FileChange::kAppend, name, static_cast<uint32_t>(size), true, std::move(bytes), false});
      return;
    }
    if (!Exists(name)) {
      c.changes.push_back({FileChange::kAppend, name, 0, true, std::move(bytes), true});
      return;
    }
  }
  const uint64_t at = LengthAfter(c, name);
  c.changes.push_back({FileChange::kWrite, name, static_cast<uint32_t>(at), true, std::move(bytes)});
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
      exists = ch.kind != FileChange::kDelete;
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
    if (ch.kind != FileChange::kDelete) {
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
  const std::vector<bool> byLength = AppendsByLength(c);
  SharedFile j;
  WriteJournal(j, Encode(c, byLength));
  if (AnyAppend(byLength)) MakeAppends(c, byLength);
  Apply(c, &byLength);
  EmptyJournal(&j);
}

bool JournalHoldsChange() {
  uint64_t size = 0;
  return Exists(JournalName()) && !(RegularFileSize(JournalName(), size) && size == 0);
}

JournalOutcome ResolveJournal(std::string& label) {
  label.clear();
  if (!JournalHoldsChange()) return JournalOutcome::kNone;
  std::string bytes;
  Commit c;
  std::vector<RecordedAppend> appends;
  std::string foreign;
  Decoded what = Decoded::kTorn;
  // A journal that is no file (a link, a FIFO) is none of a program's: it
  // is removed unread, like a torn one.
  if (const uint16_t r = ReadWholeFile(JournalName(), bytes); r == 0) {
    what = Decode(bytes, label, c, appends, foreign);
  } else if (r != kIoAccessDenied) {
    RunTimeError(r);
  }
  JournalOutcome outcome = JournalOutcome::kRolledBack;
  if (what == Decoded::kComplete) {
    const bool there = std::all_of(appends.begin(), appends.end(), AppendThere);
    if (there) {
      FinishAppends(appends);
      if (!c.changes.empty()) Apply(c, nullptr);
      outcome = JournalOutcome::kRolledForward;
    } else {
      UndoAppends(appends);
    }
  } else if (what == Decoded::kForeign) {
    label = foreign;
    outcome = JournalOutcome::kRefused;
  }
  EmptyJournal();
  return outcome;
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
