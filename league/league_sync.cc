#include "league/league_sync.h"

#include <cctype>

#include "kit/privileges.h"
#include "kit/runtime.h"
#include "kit/shared_files.h"
#include "league/payload_format.h"
#include "league/transport.h"
#include "records/byte_coding.h"
#include "records/commit.h"
#include "records/data_guard.h"
#include "records/records_state.h"

namespace {

// Why a payload is refused when its bytes are not the format.
const char kPayloadUnparsed[] = "its payload does not parse";

// Slot n's bit in a state's set of league slots.
uint8_t SlotBit(int n) { return static_cast<uint8_t>(1u << (n - 1)); }

uint8_t SlotBits(const LeagueConfig& league) {
  uint8_t bits = 0;
  for (int n = 1; n <= kGameSlots; ++n) {
    if (league.IsLeagueSlot(n)) bits = static_cast<uint8_t>(bits | SlotBit(n));
  }
  return bits;
}

// The "@" belongs to the compared tail, so Bob@FARNORTH does not pass for board NORTH. The size
// must be strictly greater, which refuses a bare "@NORTH" with no name before it.
bool OwnCaller(const std::string& caller, const std::string& board) {
  const std::string tail = "@" + board;
  return caller.size() > tail.size() && caller.compare(caller.size() - tail.size(), tail.size(), tail) == 0;
}

std::string OrderText(const LeagueOrder& o) {
  std::string text = std::string("order ") + std::to_string(o.Number) + " (" + OrderKindOf(o.Kind).Name +
                     ", game " + std::to_string(o.Game);
  if (o.Kind == OrderKind::Launch)
    text += ", " + std::to_string(o.Ships) + " ships from " + std::to_string(o.From) + " to " + std::to_string(o.To);
  return text + ") of " + o.Caller;
}

}  // namespace

std::string EncodeOrderPayload(const OrderPayload& p) {
  std::string out;
  ByteWriter w{out};
  w.U32(p.NoticesKept);
  w.U32(static_cast<uint32_t>(p.Orders.size()));
  for (const LeagueOrder& o : p.Orders) EncodeOrder(w, o);
  return out;
}

bool DecodeOrderPayload(const std::string& bytes, OrderPayload& p) {
  p = OrderPayload{};
  ByteReader r(bytes);
  p.NoticesKept = r.U32();
  const uint32_t n = r.U32();
  if (!r.Ok() || r.Left() / kOrderSize != n || r.Left() % kOrderSize != 0) return false;
  for (uint32_t i = 0; i < n; ++i) {
    LeagueOrder o;
    if (!DecodeOrder(r, o)) return false;
    p.Orders.push_back(o);
  }
  return true;
}

std::string EncodeStatePayload(const StatePayload& p) {
  const std::string notices = EncodeNotices(p.Notices);
  // Its size reckoned first, so that the payload is written once into a
  // buffer of its size, never moved as it grows.
  size_t size = 4 + kMasterFileSize + 1 + 4 + p.Roster.size() + 4 + notices.size();
  for (int n = 1; n <= kGameSlots; ++n) {
    if (!(p.Slots & SlotBit(n))) continue;
    for (const StateFile& f : p.Files[n]) size += 1 + 4 + (f.Present ? f.Bytes.size() : 0);
  }
  std::string out;
  out.reserve(size);
  ByteWriter w{out};
  w.U32(p.LastApplied);
  w.Padded(p.Master, kMasterFileSize);
  w.U8(p.Slots);
  w.Counted32(p.Roster);
  for (int n = 1; n <= kGameSlots; ++n) {
    if (!(p.Slots & SlotBit(n))) continue;
    for (const StateFile& f : p.Files[n]) {
      w.U8(f.Present ? kStateFilePresent : kStateFileAbsent);
      w.Counted32(f.Present ? std::string_view(f.Bytes) : std::string_view());
    }
  }
  w.Counted32(notices);
  return out;
}

bool DecodeStatePayload(const std::string& bytes, StatePayload& p) {
  p = StatePayload{};
  ByteReader r(bytes);
  p.LastApplied = r.U32();
  p.Master = r.Bytes(kMasterFileSize);
  p.Slots = r.U8();
  p.Roster = r.Counted32();
  for (int n = 1; n <= kGameSlots && r.Ok(); ++n) {
    if (!(p.Slots & SlotBit(n))) continue;
    for (StateFile& f : p.Files[n]) {
      const uint8_t present = r.U8();
      f.Bytes = r.Counted32();
      if (present > kStateFilePresent || (present == kStateFileAbsent && !f.Bytes.empty())) return false;
      f.Present = present == kStateFilePresent;
    }
  }
  const std::string notices(r.Counted32());
  if (!r.Done()) return false;
  return DecodeNotices(notices, p.Notices);
}

std::string ApplyMemberOrders(Commit& c, const LeagueConfig& league, const std::string& board,
                              const std::string& payload) {
  OrderPayload p;
  if (!DecodeOrderPayload(payload, p)) return kPayloadUnparsed;
  std::vector<Notice> notices;
  if (!ReadNotices(c, notices)) notices.clear();
  // The member has kept the notices up to NoticesKept: they go.
  std::erase_if(notices, [&](const Notice& n) { return n.Board == board && n.Number <= p.NoticesKept; });
  MemberCount count = ReadMemberCount(c, board);
  uint32_t last = count.LastApplied;
  for (const LeagueOrder& o : p.Orders) {
    if (o.Number <= last) continue;  // applied from an earlier packet
    last = o.Number;
    if (!OwnCaller(o.Caller, board)) {
      LeagueLog(board + ": " + OrderText(o) + " refused: it names a caller of another board.");
      continue;
    }
    const std::string refusal = ApplyLeagueOrder(c, league, o);
    if (refusal.empty()) {
      LeagueLog(board + ": " + OrderText(o) + " applied.");
      continue;
    }
    LeagueLog(board + ": " + OrderText(o) + " refused: " + refusal);
    if (OrderKindOf(o.Kind).Told) notices.push_back({board, o.Number, o.Caller, refusal});
  }
  count.LastApplied = last;
  count.Asked = true;
  StageMemberCount(c, board, count);
  StageNotices(c, notices);
  return "";
}

namespace {

// What the hub's state holds for every member alike: the master file, the
// league slots, the roster and the league games' files; and every notice.
struct HubFiles {
  StatePayload Shared;
  std::vector<Notice> Notices;
};

HubFiles ReadHubFiles(const LeagueConfig& league) {
  HubFiles h;
  StatePayload& p = h.Shared;
  if (ReadWholeFile(MasterFileName(), p.Master) != 0) p.Master.clear();
  p.Master.resize(kMasterFileSize, '\0');
  p.Slots = SlotBits(league);
  if (ReadWholeFile(RosterName(), p.Roster) != 0) p.Roster.clear();
  p.Roster.resize(p.Roster.size() / kPlayerRecordSize * kPlayerRecordSize);
  for (int n = 1; n <= kGameSlots; ++n) {
    if (!league.IsLeagueSlot(n)) continue;
    for (int k = 0; k < 4; ++k) {
      StateFile& f = p.Files[n][k];
      f.Present = ReadWholeFile(GameFileName(n, kLeagueGameFiles[k]), f.Bytes) == 0;
      if (!f.Present) f.Bytes.clear();
    }
  }
  Commit none;
  if (!ReadNotices(none, h.Notices)) h.Notices.clear();
  return h;
}

// Member board's state: the files every member is sent, with its own last
// order applied (from count, its record in AXLEAGUE.HUB) and its own notices.
std::string StateFor(HubFiles& h, const std::string& board, const MemberCount& count) {
  StatePayload& p = h.Shared;
  p.LastApplied = count.LastApplied;
  p.Notices.clear();
  for (const Notice& n : h.Notices) {
    if (n.Board == board) p.Notices.push_back(n);
  }
  return EncodeStatePayload(p);
}

}  // namespace

std::string HubState(const LeagueConfig& league, const std::string& board) {
  HubFiles h = ReadHubFiles(league);
  Commit none;
  return StateFor(h, board, ReadMemberCount(none, board));
}

std::string StateRefusal(const StatePayload& p) {
  if (p.Master.size() != kMasterFileSize)
    return "its AXGAMES.DAT is " + std::to_string(p.Master.size()) + " bytes, not " + std::to_string(kMasterFileSize);
  const size_t records = p.Roster.size() / kPlayerRecordSize;
  if (p.Roster.size() % kPlayerRecordSize != 0 || records > kMaxPlayerRecords)
    return "its AXLEAGUE.LST is " + std::to_string(p.Roster.size()) + " bytes, not a whole number of " +
           std::to_string(kPlayerRecordSize) + "-byte records (at most " + std::to_string(kMaxPlayerRecords) + ")";
  for (size_t i = 0; i < records; ++i) {
    if (!StoredNameClean(BytesAt(p.Roster, i * kPlayerRecordSize)))
      return "its AXLEAGUE.LST has a name with a control character (record " + std::to_string(i + 1) + ")";
  }
  for (int n = 1; n <= kGameSlots; ++n) {
    if (!(p.Slots & SlotBit(n))) continue;
    const StateFile& data = p.Files[n][0];
    const StateFile& fleets = p.Files[n][1];
    const std::string game = "AXGAME" + std::to_string(n);
    uint16_t counted = 0;  // the fleets the game data counts; none without it
    if (data.Present) {
      if (data.Bytes.size() != kGameDataSize)
        return "its " + game + ".DAT is " + std::to_string(data.Bytes.size()) + " bytes, not " +
               std::to_string(kGameDataSize);
      if (!GameDataNamesClean(BytesAt(data.Bytes, 0)))
        return "its " + game + ".DAT has an empire's name with a control character";
      GameData g;
      DecodeGameData(BytesAt(data.Bytes, 0), g);
      counted = g.FleetCount;
    }
    const size_t size = fleets.Present ? fleets.Bytes.size() : 0;
    if (size % kFleetRecordSize != 0)
      return "its " + game + ".FLT is " + std::to_string(size) + " bytes, not a whole number of " +
             std::to_string(kFleetRecordSize) + "-byte fleet records";
    if (size / kFleetRecordSize != counted)
      return "its " + game + ".FLT holds " + std::to_string(size / kFleetRecordSize) + " fleet records where " + game +
             ".DAT counts " + std::to_string(counted);
  }
  return "";
}

std::string ApplyHubState(Commit& c, const LeagueConfig& league, const std::string& payload) {
  StatePayload p;
  if (!DecodeStatePayload(payload, p)) return kPayloadUnparsed;
  // Judged whole before anything is staged: a state refused leaves the
  // replica as it was.
  if (std::string refusal = StateRefusal(p); !refusal.empty()) return refusal;
  const uint8_t ours = SlotBits(league);
  if (p.Slots != ours)
    LeagueLog("The hub's league slots differ from this board's: only the slots both name are taken.");
  // The league slots' records of the hub's master file, the others this board's own.
  GameSlot mine[kGameSlots], hubs[8];
  std::string local;
  if (CommitRead(c, MasterFileName(), local) == 0 && local.size() >= kMasterFileSize) {
    DecodeSlots(BytesAt(local, 0), mine);
  }
  DecodeSlots(BytesAt(p.Master, 0), hubs);
  const uint8_t both = static_cast<uint8_t>(p.Slots & ours);
  for (int n = 1; n <= kGameSlots; ++n) {
    if (both & SlotBit(n)) mine[n - 1] = hubs[n - 1];
  }
  StageMasterFile(c, mine);
  CommitWrite(c, RosterName(), p.Roster);
  for (int n = 1; n <= kGameSlots; ++n) {
    if (!(both & SlotBit(n))) continue;
    for (int k = 0; k < 4; ++k) {
      const std::string name = GameFileName(n, kLeagueGameFiles[k]);
      if (p.Files[n][k].Present) {
        CommitWrite(c, name, p.Files[n][k].Bytes);
      } else {
        CommitDelete(c, name);
      }
    }
  }
  OrderQueue q;
  if (!ReadOrderQueue(c, q)) {
    LeagueLog("The order queue AXLEAGUE.ORD is damaged: it is started afresh.");
    q = OrderQueue{};
  }
  std::erase_if(q.Orders, [&](const LeagueOrder& o) { return o.Number <= p.LastApplied; });
  // The hub has applied orders this board has not numbered yet: this
  // board's files are older than what it once sent (a backup put back).
  // New orders take numbers above the hub's, or the hub would pass them
  // over as applied.
  if (q.NextNumber <= p.LastApplied) {
    LeagueLog("The hub has applied this board's orders up to " + std::to_string(p.LastApplied) +
              ", beyond the next order number " + std::to_string(q.NextNumber) +
              " (files put back from a backup?): orders are numbered from " + std::to_string(p.LastApplied + 1) +
              " on.");
    q.NextNumber = p.LastApplied + 1;
  }
  // The orders the hub has not seen yet, on the new state, as the door made them.
  for (const LeagueOrder& o : q.Orders) ApplyLeagueOrder(c, league, o);
  std::vector<Notice> kept;
  if (!ReadNotices(c, kept)) kept.clear();
  for (const Notice& n : p.Notices) {
    if (n.Number <= q.NoticesKept) continue;
    kept.push_back({league.Board, n.Number, n.Caller, n.Text});
    q.NoticesKept = n.Number;
  }
  StageNotices(c, kept);
  StageOrderQueue(c, q);
  return "";
}

std::string MemberOrders(Commit& c) {
  OrderQueue q;
  if (!ReadOrderQueue(c, q)) return "";
  // Orders go out again on every run until the hub's state acknowledges
  // them: a lost packet is made good by the next one.
  if (q.Orders.empty() && q.NoticesKept == q.NoticesSent) return "";
  OrderPayload p;
  // This alone can justify a packet: when it differs from NoticesSent, the payload goes out even
  // with no orders, so that the hub can drop its notices.
  p.NoticesKept = q.NoticesKept;
  p.Orders = q.Orders;
  q.NoticesSent = q.NoticesKept;
  StageOrderQueue(c, q);
  return EncodeOrderPayload(p);
}

namespace {

const LeagueLink* HubLink(const LeagueConfig& league) {
  for (const LeagueLink& link : league.Links) {
    if (link.Tag == league.Hub) return &link;
  }
  return nullptr;
}

// The hub: member `board` waits for the state when it has sent orders, or
// when what it acknowledges is not the last state sent to it (lost,
// refused, or not yet carried when it wrote); staged in c. anew: the
// member's replica may be another than any state sent under the link's
// numbers as they are (a re-sync, a board put back from a backup), so the
// state goes under a new number even when it has not changed.
void AnswerMember(Commit& c, const std::string& board, bool anew) {
  MemberCount count = ReadMemberCount(c, board);
  count.Asked = true;
  if (anew) count.StateSent = 0;
  StageMemberCount(c, board, count);
}

int Receive(const LeagueConfig& league, StateTakenHook stateTaken, PacketCodec& codec) {
  int applied = 0;
  if (league.IsHub()) {
    for (const LeagueLink& link : league.Links) {
      applied += ReceivePackets(
          league, link, PacketKind::Orders,
          [&](const Packet& packet, Commit& c) -> std::string {
            if (packet.Kind == PacketKind::Orders) {
              if (std::string refusal = ApplyMemberOrders(c, league, link.Tag, packet.Payload); !refusal.empty())
                return refusal;
            } else if (!packet.Payload.empty()) {
              return kPayloadUnparsed;  // an acknowledgement carries nothing but its header
            }
            const uint32_t sent = LastSentOn(link.Tag);
            if (packet.Acknowledged != sent) AnswerMember(c, link.Tag, packet.Acknowledged > sent);
            return "";
          },
          [&](const Packet&, Commit& c) { AnswerMember(c, link.Tag, true); }, &codec);
    }
  } else if (const LeagueLink* hub = HubLink(league)) {
    applied += ReceivePackets(
        league, *hub, PacketKind::State,
        [&](const Packet& packet, Commit& c) { return ApplyHubState(c, league, packet.Payload); }, {}, &codec);
    if (applied > 0 && stateTaken != nullptr) stateTaken(league, LeagueLog);
  }
  return applied;
}

// The hub answers a member that has sent orders or is behind, and tells
// every member of a state that has changed since it last sent one. A state
// that has not changed goes again under the number it went under: a member
// that has it meets a replay, and its next acknowledgement is the hub's
// last number, so an answer that crossed the member's acknowledgement in
// the mailer is not answered again. The league's files are read once for
// every member, the packets go out together (SendPackets: a state that
// several members are sent alike is compressed once), and what was sent
// to each is recorded in one commit once they are all out. AXLEAGUE.HUB is
// read once for it all: nothing else changes it meanwhile.
void SendStates(const LeagueConfig& league, PacketCodec& codec) {
  HubFiles files = ReadHubFiles(league);
  Commit marks;
  marks.label = "League: states sent";
  std::string counts = ReadHubCounts(marks);
  std::vector<OutgoingPacket> packets;
  std::vector<uint32_t> crcs;
  for (const LeagueLink& link : league.Links) {
    const MemberCount count = MemberCountIn(counts, link.Tag);
    std::string payload = StateFor(files, link.Tag, count);
    const uint32_t crc = codec.PayloadCrc(payload);
    if (!count.Asked && count.StateSent == crc) continue;
    DropUncarriedPackets(league, link);
    OutgoingPacket o;
    o.Link = &link;
    o.Kind = PacketKind::State;
    o.Payload = std::move(payload);
    o.Again = count.StateSent == crc;
    packets.push_back(std::move(o));
    crcs.push_back(crc);
  }
  SendPackets(league, packets, codec);
  bool marked = false;
  for (size_t i = 0; i < packets.size(); ++i) {
    if (!packets[i].Sent) continue;
    MemberCount count = MemberCountIn(counts, packets[i].Link->Tag);
    count.Asked = false;
    count.StateSent = crcs[i];
    SetMemberCountIn(counts, packets[i].Link->Tag, count);
    marked = true;
  }
  if (marked) CommitWrite(marks, HubCountName(), counts);
  RunCommit(marks);
}

// A member sends on every run: its orders when it has any (or a notice to
// acknowledge), else an acknowledgement, which says in its header, as
// every packet does, the last state taken in.
void Send(const LeagueConfig& league, PacketCodec& codec) {
  if (league.IsHub()) return SendStates(league, codec);
  const LeagueLink* hub = HubLink(league);
  if (hub == nullptr) return;
  Commit marks;
  marks.label = "League: orders sent";
  std::vector<OutgoingPacket> packets(1);
  packets[0].Link = hub;
  packets[0].Payload = MemberOrders(marks);
  packets[0].Kind = packets[0].Payload.empty() ? PacketKind::Acknowledgement : PacketKind::Orders;
  DropUncarriedPackets(league, *hub);
  SendPackets(league, packets, codec);
  // Marked as sent only once the packet is out: a packet lost before that
  // is made again by the next run.
  if (packets[0].Sent && packets[0].Kind == PacketKind::Orders) RunCommit(marks);
}

// How far a member's order numbers leap at a re-sync: beyond the orders a
// board's callers make in the time a backup put back may be old, so that
// orders made since are not taken by the hub for ones it has applied.
constexpr uint32_t kOrderNumberLeap = 100000;

// `resync <board>`: the link to board re-syncs (league/transport.h); a
// member's next orders are numbered kOrderNumberLeap on.
int Resync(const LeagueConfig& league, const std::string& board) {
  for (const LeagueLink& link : league.Links) {
    if (link.Tag != board) continue;
    if (!ResyncLink(league, link)) return kIoInvalidData;
    if (league.IsMember()) {
      Commit c;
      c.label = "League: orders numbered on after a re-sync";
      OrderQueue q;
      if (!ReadOrderQueue(c, q)) q = OrderQueue{};
      if (q.NextNumber <= UINT32_MAX - 2 * kOrderNumberLeap) {
        q.NextNumber += kOrderNumberLeap;
        StageOrderQueue(c, q);
        RunCommit(c);
        LeagueLog("Orders made from now on are numbered from " + std::to_string(q.NextNumber) + ".");
      }
    }
    return 0;
  }
  LeagueLog("No link to " + board + " in AXLEAGUE.CFG: nothing re-synced.");
  return kIoFileNotFound;
}

}  // namespace

int RunLeague(const std::string& command, const std::string& board, StateTakenHook stateTaken) {
  if (const std::string owner = DataDirectoryOwnerLine(); !owner.empty()) LeagueLog(owner);
  // Read into the records' state as the door and the night read it: the
  // orders' routines find the league slots there.
  std::string error;
  if (!ReadLeagueFile(Records.League, error)) {
    LeagueLog(error);
    return kIoInvalidData;
  }
  const LeagueConfig& league = Records.League;
  if (!league.Present) {
    LeagueLog("No league file AXLEAGUE.CFG: this board is in no league.");
    return kIoFileNotFound;
  }
  // A link that cannot be used is left out of the run, and the run ends
  // with the configuration's exit code, so that the scheduler tells the
  // sysop; the other links are served meanwhile.
  int failed = 0;
  LeagueConfig usable = league;
  usable.Links.clear();
  // The keys read here serve the whole run: each key file is read once.
  for (LeagueLink link : league.Links) {
    std::string refusal;
    if (LoadLinkKey(link.KeyFile, link.Key, refusal)) {
      link.KeyLoaded = true;
      usable.Links.push_back(std::move(link));
      continue;
    }
    LeagueLog("Link " + link.Tag + ": " + refusal + "; the link is not used until this is put right.");
    failed = kIoInvalidData;
  }
  std::string unfinished;
  JournalOutcome outcome = JournalOutcome::kNone;
  if (!TakeDataGuard(nullptr, kProgramGuardWaitSeconds)) {
    LeagueLog("AXGUARD.LCK: another program has held the data directory's guard for " +
              GuardWaitText(kProgramGuardWaitSeconds) +
              "; nothing was taken in or sent.");
    return kIoLockViolation;
  }
  outcome = ResolveJournal(unfinished);
  if (outcome != JournalOutcome::kNone) LeagueLog(JournalOutcomeText(outcome, unfinished));
  // The MAC and the compression set up once for every packet of the run.
  PacketCodec codec;
  if (command == "receive") {
    Receive(usable, stateTaken, codec);
  } else if (command == "send") {
    Send(usable, codec);
  } else if (command == "resync") {
    // Every link of the league file: a link whose key is refused can
    // still be re-synced meanwhile.
    std::string tag = board;
    for (char& ch : tag) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (const int code = Resync(league, tag); code != 0) failed = code;
  }
  ReleaseDataGuard();
  return failed;
}
