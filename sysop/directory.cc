/*
 * Reads the data directory for the commands: the slots, the player list, a game, the tail of the
 * daily log and who holds the guard. The readers load a file's bytes and hand them to the records'
 * decoders, and change nothing in the files. They take no guard themselves, so a command that goes
 * on to change something calls them again once it holds the guard. The rest are small helpers for
 * showing text and the time.
 */
#include "sysop/directory.h"

#include <time.h>
#include <unistd.h>

#include <cstdlib>

#include "daily/night_log.h"
#include "kit/runtime.h"
#include "kit/shared_files.h"
#include "records/data_guard.h"

// A missing master file is no error: it leaves all slots free and returns true. False means that
// the file could not be read or is too short to decode.
bool ReadSlots(GameSlot slots[kGameSlots]) {
  for (int n = 0; n < kGameSlots; ++n) slots[n] = GameSlot{};
  std::string bytes;
  const uint16_t r = ReadWholeFile(MasterFileName(), bytes);
  if (r == kIoFileNotFound) return true;
  if (r != 0 || bytes.size() < kMasterFileSize) return false;
  DecodeSlots(reinterpret_cast<const uint8_t*>(bytes.data()), slots);
  return true;
}

// Keeps the file's order, because a record's number is its index here plus one. A missing list
// counts as empty.
bool ReadPlayers(std::vector<PlayerRecord>& players) {
  players.clear();
  std::string bytes;
  const uint16_t r = ReadWholeFile(PlayerListName(), bytes);
  if (r == kIoFileNotFound) return true;
  if (r != 0) return false;
  // An incomplete record at the end is left out: a file of two and a half records gives two
  // players.
  for (size_t at = 0; at + kPlayerRecordSize <= bytes.size(); at += kPlayerRecordSize) {
    PlayerRecord p;
    DecodePlayer(reinterpret_cast<const uint8_t*>(bytes.data()) + at, p);
    players.push_back(p);
  }
  return true;
}

// Unlike the two readers above, a missing file is a failure here. On false, g is left as it was.
bool ReadGame(int n, GameData& g) {
  std::string bytes;
  if (ReadWholeFile(GameFileName(n, ".DAT"), bytes) != 0 || bytes.size() < kGameDataSize) return false;
  DecodeGameData(reinterpret_cast<const uint8_t*>(bytes.data()), g);
  return true;
}

bool IsDataDirectory() { return IsRegularFile(MasterFileName()) || IsRegularFile(PlayerListName()); }

// The order of the tests decides when several flags are set: a completed game is "over" even if it
// is still marked in progress.
std::string SlotState(const GameSlot& slot) {
  if (slot.Completed) return "over";
  if (slot.InProgress) return "in progress";
  if (slot.Open) return slot.Ready || slot.Full ? "ready" : "open";
  return "free";
}

namespace {
// The system's table of locks (/proc/locks): the process holding a FLOCK
// on the file at inode; 0 when none is listed.
long FlockHolder(uint64_t inode) {
  NamedFile f;
  if (OpenNamedFile(f, "/proc/locks", false) != 0 || !f.regular) {
    CloseNamedFile(f);
    return 0;
  }
  std::string text;
  bool whole = false;
  ReadNamedFile(f, 1 << 20, text, whole);
  CloseNamedFile(f);
  // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    // A line with "->" is a process waiting for a lock, not its holder.
    if (line.find("FLOCK") == std::string::npos || line.find("->") != std::string::npos) continue;
    std::vector<std::string> words;
    size_t w = 0;
    while (w < line.size()) {
      while (w < line.size() && line[w] == ' ') ++w;
      size_t e = line.find(' ', w);
      if (e == std::string::npos) e = line.size();
      if (e > w) words.push_back(line.substr(w, e - w));
      w = e;
    }
    if (words.size() < 6) continue;
    const std::string& where = words[5];
    const size_t colon = where.rfind(':');
    if (colon == std::string::npos) continue;
    // In the sample line above, words[4] is the process 1234 and words[5] is 08:01:5678; what
    // follows its last colon, 5678, is the inode.
    if (std::strtoull(where.c_str() + colon + 1, nullptr, 10) == inode) return std::atol(words[4].c_str());
  }
  return 0;
}

// Gives an empty name when the process has ended in the meantime or its entry cannot be read.
std::string ProgramOf(long pid) {
  NamedFile f;
  std::string name;
  bool whole = false;
  if (OpenNamedFile(f, "/proc/" + std::to_string(pid) + "/comm", false) == 0 && f.regular)
    ReadNamedFile(f, 64, name, whole);
  CloseNamedFile(f);
  while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
  return Shown(name);
}
}  // namespace

GuardHolder WhoHoldsTheGuard() {
  GuardHolder h;
  if (!IsRegularFile(DataGuardName())) return h;  // no guard was ever taken here
  if (DataGuardHeld()) return h;
  SharedFile f;
  AssignFile(f, DataGuardName());
  if (OpenLockFile(f) != 0) return h;
  // The guard is tested by trying to lock it without waiting. Failure means another holder; Pid
  // stays 0 and Program empty when the table of locks does not tell who.
  if (TryLockFile(f) != 0) {
    h.Held = true;
    NameFacts facts;
    if (LookAtName(ResolveFileName(DataGuardName()), facts) == 0) {
      h.Pid = FlockHolder(facts.inode);
      if (h.Pid != 0) h.Program = ProgramOf(h.Pid);
    }
  }
  CloseFile(f);
  return h;
}

DailyLogReading ReadNightLog() {
  constexpr uint64_t kTail = 256 * 1024;
  SharedFile f;
  AssignFile(f, "AXDaily.Log");
  if (!IsRegularFile("AXDaily.Log") || OpenShared(f, 1, kModeReadDenyNone, 0) != 0) return {};
  const uint64_t size = FileSizeInBytes(f);
  std::string text;
  // Reads at most the last 256 KiB: a log of 300 KiB is read from 44 KiB on, so the text may begin
  // in the middle of a line.
  ReadBytesAt(f, size > kTail ? size - kTail : 0, static_cast<size_t>(size > kTail ? kTail : size), text);
  CloseFile(f);
  return ReadDailyLog(text);
}

std::string Shown(const std::string& s) {
  std::string out = s;
  // The cast keeps bytes from 128 up, which a signed char would make negative, from being taken
  // for control characters.
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  return out;
}

namespace {
struct tm Now() {
  time_t now = time(nullptr);
  struct tm t {};
  localtime_r(&now, &t);
  return t;
}
}  // namespace

std::string StampNow() {
  const struct tm t = Now();
  // struct tm counts years from 1900 and months from 0, hence the additions.
  return LogTimeStamp(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

std::string DateNow() {
  const struct tm t = Now();
  return std::to_string(t.tm_mon + 1) + "/" + std::to_string(t.tm_mday) + "/" + std::to_string(t.tm_year + 1900);
}
