#include "league/transport.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "kit/drop_files.h"  // CleanName
#include "kit/runtime.h"
#include "kit/shared_files.h"
#include "records/byte_coding.h"
#include "records/records_state.h"

namespace {

// Where a packet is written before it is renamed into the outbound
// directory, when both are on one file system.
const char kOutgoingTempName[] = "AXLEAGUE.TMP";
const char kPacketExtension[] = ".axl";
// Copies of one bad packet's name kept in AXLEAGUE.BAD at most.
constexpr int kMaxKeptCopies = 1000;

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

// Links from into dir under name, or name.1, name.2 and so on when taken;
// the name used, "" when no link could be made (err says why).
std::string LinkUnique(const std::string& from, const std::string& dir, const std::string& name, int& err) {
  for (int n = 0; n < kMaxKeptCopies; ++n) {
    std::string kept = n == 0 ? name : name + "." + std::to_string(n);
    err = LinkName(from, JoinPath(dir, kept));
    if (err == 0) return kept;
    if (err != EEXIST) return "";
  }
  err = EEXIST;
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
  if (const int made = MakeDirectory(bad); made != 0 && made != EEXIST) {
    note = std::string("AXLEAGUE.BAD cannot be made (") + std::strerror(made) + "); deleted";
  } else {
    int err = 0;
    kept = LinkUnique(path, bad, name, err);
    if (kept.empty() && whole) {
      // Another file system, or links refused: a copy, made whole under a
      // dot name first.
      const std::string temp = JoinPath(bad, ".incoming");
      err = WriteNewFile(temp, bytes, true);
      if (err == 0) kept = LinkUnique(temp, bad, name, err);
      DeleteName(temp);
    }
    if (!kept.empty()) {
      FlushDirectory(JoinPath(bad, kept));
      note = "kept as AXLEAGUE.BAD/" + Printable(kept);
    } else if (whole) {
      note = std::string("it cannot be kept in AXLEAGUE.BAD (") + std::strerror(err) + "); deleted";
    } else {
      note = "too large to keep; deleted";
    }
  }
  if (uint16_t r = RemoveFile(path)) {
    note += "; it cannot be deleted from the inbound directory (error " + std::to_string(r) + ")";
  }
  return kept;
}

// Reads an inbound file: 0, or the errno of why it cannot be read (EINVAL:
// it is no regular file). whole: all of it was read (not so for a file
// beyond the bound).
int ReadPacketFile(const std::string& path, std::string& bytes, bool& whole) {
  bytes.clear();
  whole = false;
  NamedFile f;
  if (const int err = OpenNamedFile(f, path, false)) return err;
  if (!f.regular) return EINVAL;
  // A file beyond the bound is not read at all; one that grows while it is
  // read, no further than one byte past it.
  if (f.size > kMaxPacketSize) {
    CloseNamedFile(f);
    return 0;
  }
  bytes.reserve(static_cast<size_t>(f.size));
  const int err = ReadNamedFile(f, kMaxPacketSize, bytes, whole);
  CloseNamedFile(f);
  return err;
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

// 0, or the errno of why the directory cannot be read.
int InboundPackets(const std::string& dir, std::vector<std::string>& names) {
  names.clear();
  std::vector<DirectoryEntry> entries;
  if (const int err = ListDirectory(dir, entries)) return err;
  const size_t ext = sizeof kPacketExtension - 1;
  for (const DirectoryEntry& e : entries) {
    const std::string& n = e.name;
    if (n[0] != '.' && PacketName(n, ext) && e.kind == EntryKind::kFile) names.push_back(n);
  }
  return 0;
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
  std::string s;
  ByteWriter w{s};
  w.Bytes(std::string_view(kSequenceMagic, sizeof kSequenceMagic));
  w.U16(kSequenceVersion);
  w.U16(static_cast<uint16_t>(links.size()));
  for (const LinkSequence& l : links) {
    w.Padded(l.Tag, kSequenceTagSize);
    w.U32(l.LastSent);
    w.U32(l.LastAccepted);
  }
  return s;
}

bool DecodeSequenceFile(const std::string& bytes, std::vector<LinkSequence>& links) {
  links.clear();
  ByteReader r(bytes);
  if (r.Bytes(sizeof kSequenceMagic) != std::string_view(kSequenceMagic, sizeof kSequenceMagic) ||
      r.U16() != kSequenceVersion)
    return false;
  const size_t count = r.U16();
  if (!r.Ok() || r.Left() != count * kSequenceRecordSize) return false;
  for (size_t i = 0; i < count; ++i) {
    LinkSequence l;
    if (!Unpadded(r.Bytes(kSequenceTagSize), l.Tag) || !ValidBoardTag(l.Tag)) return false;
    for (const LinkSequence& other : links)
      if (other.Tag == l.Tag) return false;
    l.LastSent = r.U32();
    l.LastAccepted = r.U32();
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
  if (!IsDirectory(link.Outbound)) {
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
  if (int err = MoveName(ResolveFileName(temp), target)) {
    if (err == EXDEV) {
      // The outbound directory is on another file system: the packet is
      // made whole there under a dot name, which the mailer does not send.
      const std::string dotTemp = JoinPath(link.Outbound, "." + name + ".tmp");
      err = WriteNewFile(dotTemp, bytes, true);
      if (err == 0) err = MoveName(dotTemp, target);
      if (err != 0) DeleteName(dotTemp);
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
  std::vector<DirectoryEntry> entries;
  if (ListDirectory(link.Outbound, entries) != 0) return;
  for (const DirectoryEntry& e : entries) {
    const std::string& n = e.name;
    if (n.size() == sample.size() && n.compare(0, own.size(), own) == 0 && n.ends_with(kPacketExtension))
      RemoveFile(JoinPath(link.Outbound, n));
  }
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
  if (const int err = InboundPackets(link.Inbound, names)) {
    LeagueLog(where + "the inbound directory " + link.Inbound + " cannot be read: " + std::strerror(err) +
              "; nothing taken in.");
    return 0;
  }
  int applied = 0;
  for (const std::string& name : names) {
    const std::string path = JoinPath(link.Inbound, name);
    const std::string shown = where + Printable(name);
    std::string bytes;
    bool whole = false;
    if (const int err = ReadPacketFile(path, bytes, whole)) {
      LeagueLog(shown + " cannot be read: " + std::strerror(err) + "; left in place.");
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
