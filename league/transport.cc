#include "league/transport.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "kit/drop_files.h"  // CleanName
#include "kit/runtime.h"
#include "kit/shared_files.h"
#include "records/records_state.h"

namespace {

// Where a packet is written before it is renamed into the outbound
// directory, when both are on one file system.
const char kOutgoingTempName[] = "AXLEAGUE.TMP";
const char kPacketExtension[] = ".axl";
// Copies of one bad packet's name kept in AXLEAGUE.BAD at most.
constexpr int kMaxKeptCopies = 1000;

void PutU16(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}

void PutU32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint32_t GetU(const std::string& s, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(s[at + i])) << (8 * i);
  return v;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// A name from the mailer's directory as the log shows it: control
// characters as '?'.
std::string Printable(std::string s) {
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  return s;
}

const char* KindName(PacketKind kind) {
  switch (kind) {
    case PacketKind::Orders:
      return "orders";
    case PacketKind::State:
      return "state";
  }
  return "unknown";
}

LinkSequence& SequenceOf(std::vector<LinkSequence>& links, const std::string& tag) {
  for (LinkSequence& s : links)
    if (s.Tag == tag) return s;
  links.push_back({tag, 0, 0});
  return links.back();
}

// Writes bytes to a new file at path (POSIX, for the mailer's directories,
// whose names keep their letter case) and forces it to disk.
bool WriteSynced(const std::string& path, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  bool ok = done == bytes.size() && fsync(fd) == 0;
  int err = errno;
  close(fd);
  errno = err;
  return ok;
}

// Links from into dir under name, or name.1, name.2 and so on when taken;
// the name used, "" when no link could be made (errno says why).
std::string LinkUnique(const std::string& from, const std::string& dir, const std::string& name) {
  for (int n = 0; n < kMaxKeptCopies; ++n) {
    std::string kept = n == 0 ? name : name + "." + std::to_string(n);
    if (link(from.c_str(), JoinPath(dir, kept).c_str()) == 0) return kept;
    if (errno != EEXIST) return "";
  }
  errno = EEXIST;
  return "";
}

// Moves the inbound file path (called name) into AXLEAGUE.BAD, its bytes
// read being bytes (all of them when whole): by a link when the file
// systems allow, else as a copy. The name it is kept under, "" when it
// could not be kept; note says which. The inbound file goes either way, so
// that it is not met and logged again at every run.
std::string KeepAside(const std::string& path, const std::string& name, const std::string& bytes, bool whole,
                      std::string& note) {
  const std::string bad = BadPacketDirectory();
  std::string kept;
  if (mkdir(bad.c_str(), 0777) != 0 && errno != EEXIST) {
    note = std::string("AXLEAGUE.BAD cannot be made (") + std::strerror(errno) + "); deleted";
  } else {
    kept = LinkUnique(path, bad, name);
    if (kept.empty() && whole) {
      // Another file system, or links refused: a copy, made whole under a
      // dot name first.
      const std::string temp = JoinPath(bad, ".incoming");
      if (WriteSynced(temp, bytes)) kept = LinkUnique(temp, bad, name);
      int err = errno;
      unlink(temp.c_str());
      errno = err;
    }
    if (!kept.empty()) {
      FlushDirectory(JoinPath(bad, kept));
      note = "kept as AXLEAGUE.BAD/" + Printable(kept);
    } else if (whole) {
      note = std::string("it cannot be kept in AXLEAGUE.BAD (") + std::strerror(errno) + "); deleted";
    } else {
      note = "too large to keep; deleted";
    }
  }
  if (uint16_t r = RemoveFile(path)) {
    note += "; it cannot be deleted from the inbound directory (error " + std::to_string(r) + ")";
  }
  return kept;
}

// Reads an inbound file; false (errno set) when it cannot be read. whole:
// all of it was read (not so for a file beyond the bound).
bool ReadPacketFile(const std::string& path, std::string& bytes, bool& whole) {
  bytes.clear();
  whole = false;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = EINVAL;
    return false;
  }
  // A file beyond the bound is not read at all; one that grows while it is
  // read, no further than one byte past it.
  if (static_cast<uint64_t>(st.st_size) > kMaxPacketSize) {
    close(fd);
    return true;
  }
  const size_t limit = kMaxPacketSize + 1;
  bytes.reserve(static_cast<size_t>(st.st_size));
  char chunk[65536];
  for (;;) {
    size_t want = std::min(sizeof chunk, limit - bytes.size());
    if (want == 0) break;
    ssize_t n = read(fd, chunk, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      close(fd);
      errno = err;
      return false;
    }
    if (n == 0) {
      whole = true;
      break;
    }
    bytes.append(chunk, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

// The inbound directory's packet files, in order of name: regular files
// (not links) named *.axl, whatever the letter case, and no dot files.
// A packet's name: "*.axl", or "*.axl.N", the name a mailer gives a file
// that arrives under a name its box already holds.
bool PacketName(const std::string& n, size_t ext) {
  size_t end = n.size();
  const size_t dot = n.find_last_of('.');
  if (dot != std::string::npos && dot + 1 < n.size() &&
      n.find_first_not_of("0123456789", dot + 1) == std::string::npos)
    end = dot;
  return end > ext && strncasecmp(n.c_str() + end - ext, kPacketExtension, ext) == 0;
}

bool InboundPackets(const std::string& dir, std::vector<std::string>& names) {
  names.clear();
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return false;
  const size_t ext = sizeof kPacketExtension - 1;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n.empty() || n[0] == '.' || !PacketName(n, ext)) continue;
    struct stat st{};
    if (lstat(JoinPath(dir, n).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(n);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return true;
}

std::string Stamp() {
  time_t now = time(nullptr);
  struct tm t{};
  localtime_r(&now, &t);
  return std::to_string(t.tm_mon + 1) + "/" + std::to_string(t.tm_mday) + "/" + std::to_string(t.tm_year + 1900) +
         " " + std::to_string(t.tm_hour) + ":" + std::to_string(t.tm_min) + ":" + std::to_string(t.tm_sec) + ".";
}

}  // namespace

std::string LeagueLogName() { return DataDirectory() + "AXLEAGUE.LOG"; }
std::string SequenceFileName() { return DataDirectory() + "AXLEAGUE.SEQ"; }
std::string BadPacketDirectory() { return DataDirectory() + "AXLEAGUE.BAD"; }

SequenceVerdict JudgeSequence(uint32_t lastAccepted, uint32_t sequence) {
  if (sequence <= lastAccepted) return SequenceVerdict::Replayed;
  return sequence - lastAccepted <= kSequenceWindow ? SequenceVerdict::Next : SequenceVerdict::BeyondWindow;
}

std::string PacketFileName(const std::string& from, uint32_t sequence) {
  std::string name;
  for (char c : from) name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  char number[16];
  std::snprintf(number, sizeof number, "-%08x", sequence);
  return name + number + kPacketExtension;
}

std::string EncodeSequenceFile(const std::vector<LinkSequence>& links) {
  std::string s(kSequenceMagic, sizeof kSequenceMagic);
  PutU16(s, kSequenceVersion);
  PutU16(s, static_cast<uint16_t>(links.size()));
  for (const LinkSequence& l : links) {
    std::string tag = l.Tag.substr(0, kBoardTagMax);
    s += tag;
    s.append(kSequenceSentOffset - tag.size(), '\0');
    PutU32(s, l.LastSent);
    PutU32(s, l.LastAccepted);
  }
  return s;
}

bool DecodeSequenceFile(const std::string& bytes, std::vector<LinkSequence>& links) {
  links.clear();
  if (bytes.size() < kSequenceHeaderSize || bytes.compare(0, 4, kSequenceMagic, 4) != 0 ||
      GetU(bytes, 4, 2) != kSequenceVersion)
    return false;
  const size_t count = GetU(bytes, 6, 2);
  if (bytes.size() != kSequenceHeaderSize + count * kSequenceRecordSize) return false;
  for (size_t i = 0; i < count; ++i) {
    const size_t at = kSequenceHeaderSize + i * kSequenceRecordSize;
    LinkSequence l;
    l.Tag = bytes.substr(at, kBoardTagMax);
    const size_t end = l.Tag.find('\0');
    if (end != std::string::npos) {
      if (l.Tag.find_first_not_of('\0', end) != std::string::npos) return false;
      l.Tag.resize(end);
    }
    if (!ValidBoardTag(l.Tag)) return false;
    for (const LinkSequence& other : links)
      if (other.Tag == l.Tag) return false;
    l.LastSent = GetU(bytes, at + kSequenceSentOffset, 4);
    l.LastAccepted = GetU(bytes, at + kSequenceAcceptedOffset, 4);
    links.push_back(l);
  }
  return true;
}

std::vector<LinkSequence> ReadSequenceFile() {
  std::vector<LinkSequence> links;
  std::string bytes;
  uint16_t r = ReadWholeFile(SequenceFileName(), bytes);
  if (r == kIoFileNotFound) return links;
  if (r != 0) {
    LeagueLog("AXLEAGUE.SEQ cannot be read (error " + std::to_string(r) + "); nothing is sent or taken in.");
    RunTimeError(r);
  }
  if (!DecodeSequenceFile(bytes, links)) {
    LeagueLog("AXLEAGUE.SEQ is damaged; nothing is sent or taken in until it is mended.");
    RunTimeError(kIoReadPastEnd);
  }
  return links;
}

void LeagueLog(const std::string& line) {
  TextFile log;
  const std::string name = LeagueLogName();
  AssignText(log, name);
  if (uint16_t r = OpenTextShared(log, kModeWriteDenyWrite, FileExists(name) ? 2 : 1)) RunTimeError(r);
  // Names from packets and from the mailer's boxes: never a control code
  // in the log a sysop reads on a terminal.
  WriteTextLine(log, Stamp() + " " + CleanName(line));
  CloseText(log);
}

bool SendPacket(const LeagueConfig& config, const LeagueLink& link, PacketKind kind, const std::string& payload) {
  const std::string where = "Link " + link.Tag + ": ";
  std::string key, error;
  if (!LoadLinkKey(link.KeyFile, key, error)) {
    LeagueLog(where + error + "; nothing sent.");
    return false;
  }
  struct stat st{};
  if (stat(link.Outbound.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    LeagueLog(where + "the outbound directory " + link.Outbound + " is missing; nothing sent.");
    return false;
  }
  std::vector<LinkSequence> links = ReadSequenceFile();
  LinkSequence& seq = SequenceOf(links, link.Tag);
  if (seq.LastSent == UINT32_MAX) {
    LeagueLog(where + "its sequence numbers are used up; nothing sent.");
    return false;
  }
  Packet p;
  p.Kind = kind;
  p.From = config.Board;
  p.To = link.Tag;
  p.Sequence = seq.LastSent + 1;
  p.Payload = payload;
  const std::string bytes = EncodePacket(p, key);
  if (bytes.empty()) {
    LeagueLog(where + "a packet of " + std::to_string(payload.size()) + " bytes from " + config.Board +
              " cannot be made (too large, or a bad tag); nothing sent.");
    return false;
  }

  // The number is taken before the packet exists: a stop after this point
  // leaves a number unused, never one used twice.
  seq.LastSent = p.Sequence;
  Commit c;
  c.label = "League link " + link.Tag + ", packet " + std::to_string(p.Sequence);
  CommitWrite(c, SequenceFileName(), EncodeSequenceFile(links));
  RunCommit(c);

  const std::string name = PacketFileName(config.Board, p.Sequence);
  const std::string target = JoinPath(link.Outbound, name);
  const std::string temp = DataDirectory() + kOutgoingTempName;
  SharedFile f;
  AssignFile(f, temp);
  if (uint16_t r = OpenShared(f, 1, kModeWriteDenyAll, 1)) RunTimeError(r);
  BlockWrite(f, bytes.data(), bytes.size());
  FlushFile(f);
  CloseFile(f);
  const std::string tempPath = ResolveFileName(temp);
  if (rename(tempPath.c_str(), target.c_str()) != 0) {
    int err = errno;
    if (err == EXDEV) {
      // The outbound directory is on another file system: the packet is
      // made whole there under a dot name, which the mailer does not send.
      const std::string dotTemp = JoinPath(link.Outbound, "." + name + ".tmp");
      if (WriteSynced(dotTemp, bytes) && rename(dotTemp.c_str(), target.c_str()) == 0) {
        err = 0;
      } else {
        err = errno;
        unlink(dotTemp.c_str());
      }
    }
    RemoveFile(temp);
    if (err != 0) {
      LeagueLog(where + name + " cannot be put in " + link.Outbound + ": " + std::strerror(err) + "; not sent.");
      return false;
    }
  }
  FlushDirectory(target);
  LeagueLog(where + "sent " + name + " (" + KindName(kind) + ", " + std::to_string(payload.size()) + " bytes).");
  return true;
}

void DropUncarriedPackets(const LeagueConfig& config, const LeagueLink& link) {
  const std::string sample = PacketFileName(config.Board, 0);
  const std::string own = sample.substr(0, config.Board.size() + 1);  // "north-"
  DIR* d = opendir(link.Outbound.c_str());
  if (d == nullptr) return;
  while (dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    if (n.size() == sample.size() && n.compare(0, own.size(), own) == 0 && n.ends_with(kPacketExtension))
      RemoveFile(JoinPath(link.Outbound, n));
  }
  closedir(d);
}

int ReceivePackets(const LeagueConfig& config, const LeagueLink& link, PacketKind expected,
                   const std::function<std::string(const Packet&, Commit&)>& handler) {
  const std::string where = "Link " + link.Tag + ": ";
  std::string key, error;
  if (!LoadLinkKey(link.KeyFile, key, error)) {
    LeagueLog(where + error + "; nothing taken in.");
    return 0;
  }
  std::vector<std::string> names;
  if (!InboundPackets(link.Inbound, names)) {
    LeagueLog(where + "the inbound directory " + link.Inbound + " cannot be read: " + std::strerror(errno) +
              "; nothing taken in.");
    return 0;
  }
  int applied = 0;
  for (const std::string& name : names) {
    const std::string path = JoinPath(link.Inbound, name);
    const std::string shown = where + Printable(name);
    std::string bytes;
    bool whole = false;
    if (!ReadPacketFile(path, bytes, whole)) {
      LeagueLog(shown + " cannot be read: " + std::strerror(errno) + "; left in place.");
      continue;
    }
    Packet p;
    const PacketFault fault =
        whole ? DecodePacket(bytes, key, link.Tag, config.Board, p) : PacketFault::TooLarge;
    if (fault != PacketFault::None || p.Kind != expected) {
      const std::string why = fault != PacketFault::None
                                  ? std::string("refused: ") + PacketFaultText(fault)
                                  : std::string("is of the wrong kind (") + KindName(p.Kind) + ", where " +
                                        KindName(expected) + " was expected)";
      std::string note;
      KeepAside(path, name, bytes, whole, note);
      LeagueLog(shown + " " + why + "; " + note + ".");
      continue;
    }
    std::vector<LinkSequence> links = ReadSequenceFile();
    LinkSequence& seq = SequenceOf(links, link.Tag);
    const SequenceVerdict verdict = JudgeSequence(seq.LastAccepted, p.Sequence);
    if (verdict == SequenceVerdict::Replayed) {
      std::string outcome = "deleted";
      if (uint16_t r = RemoveFile(path)) outcome = "it cannot be deleted (error " + std::to_string(r) + ")";
      LeagueLog(shown + " is replayed or out of date (sequence " + std::to_string(p.Sequence) +
                ", last accepted " + std::to_string(seq.LastAccepted) + "); " + outcome + ".");
      continue;
    }
    if (verdict == SequenceVerdict::BeyondWindow) {
      std::string note;
      KeepAside(path, name, bytes, whole, note);
      LeagueLog(shown + " refused: its sequence " + std::to_string(p.Sequence) + " is beyond the window of " +
                std::to_string(kSequenceWindow) + " above the last accepted (" + std::to_string(seq.LastAccepted) +
                "); " + note + ".");
      continue;
    }
    // The handler's changes and the new number commit as one: a packet is
    // applied exactly when its number is recorded.
    Commit c;
    c.label = "League packet " + PacketFileName(link.Tag, p.Sequence);
    if (const std::string refusal = handler(p, c); !refusal.empty()) {
      std::string note;
      KeepAside(path, name, bytes, whole, note);
      LeagueLog(shown + " refused: " + refusal + "; " + note + ".");
      continue;
    }
    seq.LastAccepted = p.Sequence;
    CommitWrite(c, SequenceFileName(), EncodeSequenceFile(links));
    RunCommit(c);
    ++applied;
    std::string outcome;
    if (uint16_t r = RemoveFile(path)) outcome = "; it cannot be deleted (error " + std::to_string(r) + ")";
    LeagueLog(shown + " applied (" + KindName(p.Kind) + ", sequence " + std::to_string(p.Sequence) + ")" + outcome +
              ".");
  }
  return applied;
}
