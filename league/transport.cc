#include "league/transport.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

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
    case PacketKind::Acknowledgement:
      return "acknowledgement";
  }
  return "unknown";
}

// The link's key: the one its run loaded (LeagueLink::Key), else read
// from its key file now.
bool LinkKey(const LeagueLink& link, std::string& key, std::string& error) {
  if (link.KeyLoaded) {
    key = link.Key;
    return true;
  }
  return LoadLinkKey(link.KeyFile, key, error);
}

LinkSequence& SequenceOf(std::vector<LinkSequence>& links, const std::string& tag) {
  for (LinkSequence& s : links)
    if (s.Tag == tag) return s;
  links.push_back({tag, 0, 0, false});
  return links.back();
}

// A packet of kind got is what a link that expects kind takes in.
bool KindFits(PacketKind expected, PacketKind got) {
  return got == expected || (expected == PacketKind::Orders && got == PacketKind::Acknowledgement);
}

// A name not taken in dir: name, or name.1, name.2 and so on; "" when
// kMaxKeptCopies are taken.
std::string FreeName(const std::string& dir, const std::string& name) {
  for (int n = 0; n < kMaxKeptCopies; ++n) {
    std::string kept = n == 0 ? name : name + "." + std::to_string(n);
    if (!NameTaken(JoinPath(dir, kept))) return kept;
  }
  return "";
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

// Moves the inbound entry path (called name), which is no regular file (a
// link, a directory, a FIFO or another special file), as it is into
// AXLEAGUE.BAD: renamed, never followed nor opened. Where AXLEAGUE.BAD is
// on another file system, it is renamed in the inbound directory to a dot
// name that is no packet's. note says where it went.
void MoveEntryAside(const std::string& inbound, const std::string& name, std::string& note) {
  const std::string path = JoinPath(inbound, name);
  const std::string bad = BadPacketDirectory();
  int err = MakeDirectory(bad);
  if (err == 0 || err == EEXIST) {
    const std::string kept = FreeName(bad, name);
    err = kept.empty() ? EEXIST : MoveName(path, JoinPath(bad, kept));
    if (err == 0) {
      FlushDirectory(JoinPath(bad, kept));
      note = "moved as it is to AXLEAGUE.BAD/" + Printable(kept);
      return;
    }
  }
  if (err == EXDEV || err == ENOTDIR || err == EEXIST) {
    const std::string hidden = FreeName(inbound, "." + name + ".bad");
    if (!hidden.empty() && MoveName(path, JoinPath(inbound, hidden)) == 0) {
      note = std::string("it cannot go to AXLEAGUE.BAD (") + std::strerror(err) + "): renamed to " +
             Printable(hidden) + " in the inbound directory";
      return;
    }
  }
  note = std::string("it cannot be moved aside (") + std::strerror(err) + "): remove it";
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

// A packet's name: "*.axl", or "*.axl.N", the name a mailer gives a file
// that arrives under a name its box already holds; something before the
// ".axl", whatever the letter case.
bool PacketName(const std::string& n) {
  const size_t ext = sizeof kPacketExtension - 1;
  size_t end = n.size();
  const size_t dot = n.find_last_of('.');
  if (dot != std::string::npos && dot + 1 < n.size() &&
      n.find_first_not_of("0123456789", dot + 1) == std::string::npos)
    end = dot;
  return end > ext && strncasecmp(n.c_str() + end - ext, kPacketExtension, ext) == 0;
}

// A dot file that is a packet's name behind the dot (".north-0000002a.axl"):
// a transfer in progress under a hidden name, left alone. "..axl" is none.
bool HiddenTransfer(const std::string& n) { return n.size() > 1 && n[0] == '.' && n[1] != '.' && PacketName(n.substr(1)); }

// The inbound directory's entries named like packets, in order of name:
// the regular files (packets) and the others (strays: links, directories,
// special files), but the hidden transfers. 0, or the errno of why the
// directory cannot be read.
int InboundPackets(const std::string& dir, std::vector<std::string>& names, std::vector<std::string>& strays) {
  names.clear();
  strays.clear();
  std::vector<DirectoryEntry> entries;
  if (const int err = ListDirectory(dir, entries)) return err;
  for (const DirectoryEntry& e : entries) {
    const std::string& n = e.name;
    if (!PacketName(n) || HiddenTransfer(n)) continue;
    (e.kind == EntryKind::kFile ? names : strays).push_back(n);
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
    w.U8(l.Resyncing ? 1 : 0);
  }
  return s;
}

bool DecodeSequenceFile(const std::string& bytes, std::vector<LinkSequence>& links) {
  links.clear();
  ByteReader r(bytes);
  if (r.Bytes(sizeof kSequenceMagic) != std::string_view(kSequenceMagic, sizeof kSequenceMagic)) return false;
  const uint16_t version = r.U16();
  if (version != kSequenceVersion && version != kSequenceV1Version) return false;
  const size_t record = version == kSequenceV1Version ? kSequenceV1RecordSize : kSequenceRecordSize;
  const size_t count = r.U16();
  if (!r.Ok() || r.Left() != count * record) return false;
  for (size_t i = 0; i < count; ++i) {
    LinkSequence l;
    if (!Unpadded(r.Bytes(kSequenceTagSize), l.Tag) || !ValidBoardTag(l.Tag)) return false;
    for (const LinkSequence& other : links)
      if (other.Tag == l.Tag) return false;
    l.LastSent = r.U32();
    l.LastAccepted = r.U32();
    if (version != kSequenceV1Version) {
      const uint8_t state = r.U8();
      if (state > 1) return false;
      l.Resyncing = state == 1;
    }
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
    LeagueLog("AXLEAGUE.SEQ is damaged; nothing is sent or taken in until every link is re-synced "
              "(axleague resync <board>, on both ends).");
    RunTimeError(kIoReadPastEnd);
  }
  return links;
}

uint32_t LastSentOn(const std::string& tag) {
  for (const LinkSequence& l : ReadSequenceFile())
    if (l.Tag == tag) return l.LastSent;
  return 0;
}

bool ResyncLink(const LeagueConfig& config, const LeagueLink& link) {
  const std::string where = "Link " + link.Tag + ": ";
  std::vector<LinkSequence> links;
  std::string bytes;
  const uint16_t r = ReadWholeFile(SequenceFileName(), bytes);
  if (r != 0 && r != kIoFileNotFound) {
    LeagueLog("AXLEAGUE.SEQ cannot be read (" + IoErrorText(r) + "); nothing re-synced.");
    return false;
  }
  if (r == 0 && !DecodeSequenceFile(bytes, links)) {
    // The damaged file is kept for the sysop; every link's numbers are
    // unknown now, so every link re-syncs.
    std::string kept = "AXLEAGUE.SEQ";
    if (const int made = MakeDirectory(BadPacketDirectory()); made == 0 || made == EEXIST) {
      kept = FreeName(BadPacketDirectory(), "AXLEAGUE.SEQ");
      if (kept.empty() || WriteNewFile(JoinPath(BadPacketDirectory(), kept), bytes, true) != 0) kept.clear();
    } else {
      kept.clear();
    }
    LeagueLog("AXLEAGUE.SEQ is damaged" + (kept.empty() ? std::string(" (it cannot be kept aside)")
                                                        : " (kept as AXLEAGUE.BAD/" + kept + ")") +
              ": it is made again, every link re-syncing; run axleague resync " + config.Board +
              " on every board this board links to.");
    links.clear();
    for (const LeagueLink& l : config.Links) links.push_back({l.Tag, 0, 0, true});
  }
  LinkSequence& seq = SequenceOf(links, link.Tag);
  if (seq.LastSent > kSequenceTop || seq.LastAccepted > kSequenceTop) {
    LeagueLog(where + "its numbers (last sent " + std::to_string(seq.LastSent) + ", last taken in " +
              std::to_string(seq.LastAccepted) + ") are beyond any sound board's: taken back to 0. Only a "
              "packet signed with the link's key brings them there: make the link a new key.");
    if (seq.LastSent > kSequenceTop) seq.LastSent = 0;
    if (seq.LastAccepted > kSequenceTop) seq.LastAccepted = 0;
  }
  seq.Resyncing = true;
  Commit c;
  c.label = "League link " + link.Tag + ", re-sync";
  CommitWrite(c, SequenceFileName(), EncodeSequenceFile(links));
  RunCommit(c);
  LeagueLog(where + "re-syncing (last sent " + std::to_string(seq.LastSent) + ", last taken in " +
            std::to_string(seq.LastAccepted) + "): the next sound packet from " + link.Tag +
            " is taken in for its numbers only; run axleague resync " + config.Board + " on " + link.Tag +
            " too.");
  return true;
}

void LeagueLog(const std::string& line) {
  TextFile log;
  const std::string name = LeagueLogName();
  AssignText(log, name);
  // Appended to, and made only when there is none: one open of the name
  // where a look before it would cost looks of its own. Anything else
  // under the name (a directory, a link, a special file) is refused by
  // the append's open and ends the program.
  uint16_t r = OpenTextShared(log, kModeWriteDenyWrite, 2);
  if (r == kIoFileNotFound) r = OpenTextShared(log, kModeWriteDenyWrite, 1);
  if (r != 0) RunTimeError(r);
  // Names from packets and from the mailer's boxes: never a control code
  // in the log a sysop reads on a terminal.
  WriteTextLine(log, Stamp() + " " + CleanName(line));
  CloseText(log);
}

bool SendPacket(const LeagueConfig& config, const LeagueLink& link, PacketKind kind, const std::string& payload,
                bool again) {
  PacketCodec codec;
  std::vector<OutgoingPacket> packets(1);
  packets[0].Link = &link;
  packets[0].Kind = kind;
  packets[0].Payload = payload;
  packets[0].Again = again;
  SendPackets(config, packets, codec);
  return packets[0].Sent;
}

void SendPackets(const LeagueConfig& config, std::vector<OutgoingPacket>& packets, PacketCodec& codec) {
  // Each packet made, with the number it goes under.
  struct Made {
    OutgoingPacket* packet;
    uint32_t sequence;
    bool again;
    std::string bytes;
  };
  std::vector<Made> made;
  std::vector<LinkSequence> links;
  bool linksRead = false;
  std::string taken;  // the numbers taken, for the commit's label
  for (OutgoingPacket& o : packets) {
    o.Sent = false;
    const LeagueLink& link = *o.Link;
    const std::string where = "Link " + link.Tag + ": ";
    std::string key, error;
    if (!LinkKey(link, key, error)) {
      LeagueLog(where + error + "; nothing sent.");
      continue;
    }
    if (!IsDirectory(link.Outbound)) {
      LeagueLog(where + "the outbound directory " + link.Outbound + " is missing; nothing sent.");
      continue;
    }
    if (!linksRead) {
      links = ReadSequenceFile();
      linksRead = true;
    }
    LinkSequence& seq = SequenceOf(links, link.Tag);
    const bool again = o.Again && seq.LastSent > 0;
    if (seq.LastSent == UINT32_MAX && !again) {
      LeagueLog(where + "its sequence numbers are used up; nothing sent.");
      continue;
    }
    Packet p;
    p.Kind = o.Kind;
    p.From = config.Board;
    p.To = link.Tag;
    p.Sequence = again ? seq.LastSent : seq.LastSent + 1;
    p.Acknowledged = seq.LastAccepted;
    // The payload lent to the packet for its encoding, not copied.
    p.Payload = std::move(o.Payload);
    std::string bytes = codec.Encode(p, key);
    o.Payload = std::move(p.Payload);
    if (bytes.empty()) {
      LeagueLog(where + "a packet of " + std::to_string(o.Payload.size()) + " bytes from " + config.Board +
                " cannot be made (too large, or a bad tag); nothing sent.");
      continue;
    }
    if (!again) {
      seq.LastSent = p.Sequence;
      taken += (taken.empty() ? "League link " : "; link ") + link.Tag + ", packet " + std::to_string(p.Sequence);
    }
    made.push_back({&o, p.Sequence, again, std::move(bytes)});
  }

  // The numbers are taken before any packet exists: a stop after this
  // point leaves a number unused, never one used for two payloads.
  if (!taken.empty()) {
    Commit c;
    c.label = taken;
    CommitWrite(c, SequenceFileName(), EncodeSequenceFile(links));
    RunCommit(c);
  }

  // The outbound directories renamed into, each with a packet's name in it.
  std::vector<std::pair<std::string, std::string>> directories;
  const std::string temp = DataDirectory() + kOutgoingTempName;
  for (const Made& m : made) {
    const LeagueLink& link = *m.packet->Link;
    const std::string name = PacketFileName(config.Board, m.sequence);
    const std::string target = JoinPath(link.Outbound, name);
    SharedFile f;
    AssignFile(f, temp);
    if (uint16_t r = OpenShared(f, 1, kModeWriteDenyAll, 1)) RunTimeError(r);
    BlockWrite(f, m.bytes.data(), m.bytes.size());
    // Forced before its rename: the name never shows a packet cut short.
    FlushFile(f);
    CloseFile(f);
    if (int err = MoveName(ResolveFileName(temp), target)) {
      if (err == EXDEV) {
        // The outbound directory is on another file system: the packet is
        // made whole there under a dot name, which the mailer does not send.
        const std::string dotTemp = JoinPath(link.Outbound, "." + name + ".tmp");
        err = WriteNewFile(dotTemp, m.bytes, true);
        if (err == 0) err = MoveName(dotTemp, target);
        if (err != 0) DeleteName(dotTemp);
      }
      RemoveFile(temp);
      if (err != 0) {
        LeagueLog("Link " + link.Tag + ": " + name + " cannot be put in " + link.Outbound + ": " +
                  std::strerror(err) + "; not sent.");
        continue;
      }
    }
    m.packet->Sent = true;
    if (std::none_of(directories.begin(), directories.end(), [&](const auto& d) { return d.first == link.Outbound; }))
      directories.push_back({link.Outbound, target});
  }
  // Each outbound directory forced once, after its last rename: the names
  // are on disk before the caller records the packets as sent.
  for (const auto& [dir, target] : directories) FlushDirectory(target);
  for (const Made& m : made) {
    if (!m.packet->Sent) continue;
    LeagueLog("Link " + m.packet->Link->Tag + ": " + (m.again ? "sent again " : "sent ") +
              PacketFileName(config.Board, m.sequence) + " (" + KindName(m.packet->Kind) + ", " +
              std::to_string(m.packet->Payload.size()) + " bytes).");
  }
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
                   const PacketHandler& handler, const std::function<void(const Packet&, Commit&)>& resynced,
                   PacketCodec* codec) {
  PacketCodec* reader = codec;
  std::unique_ptr<PacketCodec> own;
  if (reader == nullptr) {
    own = std::make_unique<PacketCodec>();
    reader = own.get();
  }
  const std::string where = "Link " + link.Tag + ": ";
  std::string key, error;
  if (!LinkKey(link, key, error)) {
    LeagueLog(where + error + "; nothing taken in.");
    return 0;
  }
  std::vector<std::string> names, strays;
  if (const int err = InboundPackets(link.Inbound, names, strays)) {
    LeagueLog(where + "the inbound directory " + link.Inbound + " cannot be read: " + std::strerror(err) +
              "; nothing taken in.");
    return 0;
  }
  for (const std::string& name : strays) {
    std::string note;
    MoveEntryAside(link.Inbound, name, note);
    LeagueLog(where + Printable(name) + " is named like a packet but is no file (a link, a directory or a special "
              "file); " + note + ".");
  }
  int applied = 0;
  bool resynced_now = false;  // a packet was taken in for its numbers in this run
  for (const std::string& name : names) {
    const std::string path = JoinPath(link.Inbound, name);
    const std::string shown = where + Printable(name);
    std::string bytes;
    bool whole = false;
    if (const int err = ReadPacketFile(path, bytes, whole)) {
      if (err == EINVAL) {  // no longer a regular file since the listing
        std::string note;
        MoveEntryAside(link.Inbound, name, note);
        LeagueLog(shown + " is named like a packet but is no file; " + note + ".");
      } else {
        LeagueLog(shown + " cannot be read: " + std::strerror(err) + "; left in place.");
      }
      continue;
    }
    Packet p;
    const PacketFault fault =
        whole ? reader->Decode(bytes, key, link.Tag, config.Board, p) : PacketFault::TooLarge;
    if (fault != PacketFault::None || !KindFits(expected, p.Kind)) {
      const std::string why = fault != PacketFault::None
                                  ? "refused: " + PacketFaultText(fault, bytes)
                                  : std::string("is of the wrong kind (") + KindName(p.Kind) + ", where " +
                                        KindName(expected) + " was expected)";
      std::string note;
      KeepAside(path, name, bytes, whole, note);
      LeagueLog(shown + " " + why + "; " + note + ".");
      continue;
    }
    std::vector<LinkSequence> links = ReadSequenceFile();
    LinkSequence& seq = SequenceOf(links, link.Tag);
    auto refuse = [&](const std::string& why) {
      std::string note;
      KeepAside(path, name, bytes, whole, note);
      LeagueLog(shown + " refused: " + why + "; " + note + ".");
    };
    if (seq.Resyncing || resynced_now) {
      // Taken in for its numbers only, whatever its number: the numbers
      // only rise, and nothing of it is applied, so an old packet met here
      // changes nothing.
      if (p.Sequence > kSequenceTop || p.Acknowledged > kSequenceTop) {
        refuse("its numbers (sequence " + std::to_string(p.Sequence) + ", acknowledging " +
               std::to_string(p.Acknowledged) + ") are beyond any sound board's (" + std::to_string(kSequenceTop) +
               ")");
        continue;
      }
      seq.LastAccepted = std::max(seq.LastAccepted, p.Sequence > 0 ? p.Sequence - 1 : 0u);
      seq.LastSent = std::max(seq.LastSent, p.Acknowledged);
      seq.Resyncing = false;
      Commit c;
      c.label = "League link " + link.Tag + ", re-synced";
      if (resynced) resynced(p, c);
      CommitWrite(c, SequenceFileName(), EncodeSequenceFile(links));
      RunCommit(c);
      resynced_now = true;
      std::string outcome = "deleted";
      if (uint16_t r = RemoveFile(path)) outcome = "it cannot be deleted (error " + std::to_string(r) + ")";
      LeagueLog(shown + " taken in for its numbers only: the link is re-synced (taking in from " +
                std::to_string(seq.LastAccepted + 1) + " on, sending from " + std::to_string(seq.LastSent + 1) +
                " on); " + outcome + ".");
      continue;
    }
    const SequenceVerdict verdict = JudgeSequence(seq.LastAccepted, p.Sequence);
    if (verdict == SequenceVerdict::Replayed) {
      std::string outcome = "deleted";
      if (uint16_t r = RemoveFile(path)) outcome = "it cannot be deleted (error " + std::to_string(r) + ")";
      LeagueLog(shown + " is replayed or out of date (sequence " + std::to_string(p.Sequence) +
                ", last accepted " + std::to_string(seq.LastAccepted) + "); " + outcome + ".");
      continue;
    }
    if (verdict == SequenceVerdict::BeyondWindow) {
      refuse("its sequence " + std::to_string(p.Sequence) + " is beyond the window of " +
             std::to_string(kSequenceWindow) + " above the last accepted (" + std::to_string(seq.LastAccepted) + ")");
      continue;
    }
    // What the peer says it has taken in: above what was sent here, this
    // board was restored from a backup (or lost its numbers), and goes on
    // from there; far above it, no sound peer says it.
    if (p.Acknowledged > seq.LastSent && JudgeSequence(seq.LastSent, p.Acknowledged) != SequenceVerdict::Next) {
      refuse("it acknowledges " + std::to_string(p.Acknowledged) + ", beyond the window of " +
             std::to_string(kSequenceWindow) + " above the last sent (" + std::to_string(seq.LastSent) + ")");
      continue;
    }
    // The handler's changes and the new number commit as one: a packet is
    // applied exactly when its number is recorded.
    Commit c;
    c.label = "League packet " + PacketFileName(link.Tag, p.Sequence);
    if (const std::string refusal = handler(p, c); !refusal.empty()) {
      refuse(refusal);
      continue;
    }
    seq.LastAccepted = p.Sequence;
    std::string moved;
    if (p.Acknowledged > seq.LastSent) {
      moved = "; " + link.Tag + " has taken in up to " + std::to_string(p.Acknowledged) + ", above the last sent (" +
              std::to_string(seq.LastSent) + "): numbers go on from there";
      seq.LastSent = p.Acknowledged;
    }
    CommitWrite(c, SequenceFileName(), EncodeSequenceFile(links));
    RunCommit(c);
    ++applied;
    std::string outcome;
    if (uint16_t r = RemoveFile(path)) outcome = "; it cannot be deleted (error " + std::to_string(r) + ")";
    LeagueLog(shown + " applied (" + KindName(p.Kind) + ", sequence " + std::to_string(p.Sequence) + ")" + moved +
              outcome + ".");
  }
  return applied;
}
