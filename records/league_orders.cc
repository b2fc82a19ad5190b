#include "records/league_orders.h"

#include <algorithm>

#include "kit/drop_files.h"  // CleanName
#include "kit/runtime.h"
#include "records/byte_coding.h"
#include "records/game_rules.h"
#include "records/records_state.h"

namespace {

// The file as c leaves it; "" when it is missing. False when it cannot be read.
bool ReadOrEmpty(const Commit& c, const std::string& name, std::string& bytes) {
  const uint16_t result = CommitRead(c, name, bytes);
  if (result == kIoFileNotFound) bytes.clear();
  return result == 0 || result == kIoFileNotFound;
}

std::string Digit(int n) { return std::string(1, static_cast<char>('0' + n)); }

}  // namespace

std::string RosterName() { return DataDirectory() + "AXLEAGUE.LST"; }
std::string OrderQueueName() { return DataDirectory() + "AXLEAGUE.ORD"; }
std::string HubCountName() { return DataDirectory() + "AXLEAGUE.HUB"; }
std::string NoticeFileName() { return DataDirectory() + "AXLEAGUE.NTC"; }

std::string PlayerListFor(int game) {
  return Records.League.IsLeagueSlot(game) ? RosterName() : PlayerListName();
}

void EncodeOrder(ByteWriter& w, const LeagueOrder& o) {
  w.U32(o.Number);
  w.U8(static_cast<uint8_t>(o.Kind));
  w.U8(o.Game);
  w.U16(o.Turn);
  w.Field(o.Caller, kNameMax);
  w.U8(o.From);
  w.U8(o.To);
  w.I32(o.Ships);
}

bool DecodeOrder(ByteReader& r, LeagueOrder& o) {
  o.Number = r.U32();
  const uint8_t kind = r.U8();
  o.Kind = static_cast<OrderKind>(kind);
  o.Game = r.U8();
  o.Turn = r.U16();
  o.Caller = CleanName(r.Field(kNameMax));
  o.From = r.U8();
  o.To = r.U8();
  o.Ships = r.I32();
  return r.Ok() && kind >= static_cast<uint8_t>(OrderKind::Create) && kind <= static_cast<uint8_t>(OrderKind::Retire);
}

std::string EncodeOrderQueue(const OrderQueue& q) {
  std::string out;
  out.reserve(kOrderQueueHeaderSize + q.Orders.size() * kOrderSize);
  ByteWriter w{out};
  w.U32(q.NextNumber);
  w.U32(q.NoticesKept);
  w.U32(q.NoticesSent);
  for (const LeagueOrder& o : q.Orders) EncodeOrder(w, o);
  return out;
}

bool DecodeOrderQueue(const std::string& bytes, OrderQueue& q) {
  q = OrderQueue{};
  if (bytes.empty()) return true;
  if (bytes.size() < kOrderQueueHeaderSize || (bytes.size() - kOrderQueueHeaderSize) % kOrderSize != 0) return false;
  ByteReader r(bytes);
  q.NextNumber = r.U32();
  q.NoticesKept = r.U32();
  q.NoticesSent = r.U32();
  while (!r.Done()) {
    LeagueOrder o;
    if (!DecodeOrder(r, o)) return false;
    q.Orders.push_back(o);
  }
  return true;
}

bool ReadOrderQueue(const Commit& c, OrderQueue& q) {
  std::string bytes;
  return ReadOrEmpty(c, OrderQueueName(), bytes) && DecodeOrderQueue(bytes, q);
}

void StageOrderQueue(Commit& c, const OrderQueue& q) { CommitWrite(c, OrderQueueName(), EncodeOrderQueue(q)); }

void QueueOrder(Commit& c, LeagueOrder o) {
  OrderQueue q;
  // A damaged queue is started afresh rather than stopping the caller's change.
  if (!ReadOrderQueue(c, q)) q = OrderQueue{};
  o.Number = q.NextNumber++;
  q.Orders.push_back(o);
  StageOrderQueue(c, q);
}

std::string EncodeNotices(const std::vector<Notice>& notices) {
  std::string out;
  ByteWriter w{out};
  for (const Notice& n : notices) {
    const std::string_view text = std::string_view(n.Text).substr(0, kNoticeTextMax);
    w.Field(n.Board, kBoardTagMax);
    w.U32(n.Number);
    w.Field(n.Caller, kNameMax);
    w.U16(static_cast<uint16_t>(text.size()));
    w.Bytes(text);
  }
  return out;
}

bool DecodeNotices(const std::string& bytes, std::vector<Notice>& notices) {
  notices.clear();
  ByteReader r(bytes);
  while (r.Left() > 0) {
    Notice n;
    n.Board = CleanName(r.Field(kBoardTagMax));
    n.Number = r.U32();
    n.Caller = CleanName(r.Field(kNameMax));
    n.Text = CleanName(std::string(r.Bytes(r.U16())));
    if (!r.Ok()) return false;
    notices.push_back(n);
  }
  return true;
}

bool ReadNotices(const Commit& c, std::vector<Notice>& notices) {
  std::string bytes;
  return ReadOrEmpty(c, NoticeFileName(), bytes) && DecodeNotices(bytes, notices);
}

void StageNotices(Commit& c, const std::vector<Notice>& notices) {
  if (notices.empty()) {
    CommitDelete(c, NoticeFileName());
  } else {
    CommitWrite(c, NoticeFileName(), EncodeNotices(notices));
  }
}

namespace {

// The member's tag in the record of AXLEAGUE.HUB at `at`.
std::string HubRecordTag(const std::string& bytes, size_t at) {
  return ByteReader(bytes, at + kHubTagOffset).Field(kBoardTagMax);
}

}  // namespace

MemberCount ReadMemberCount(const Commit& c, const std::string& board) {
  MemberCount m;
  std::string bytes;
  if (!ReadOrEmpty(c, HubCountName(), bytes)) return m;
  for (size_t at = 0; at + kHubRecordSize <= bytes.size(); at += kHubRecordSize) {
    ByteReader r(bytes, at);
    if (r.Field(kBoardTagMax) != board) continue;
    m.LastApplied = r.U32();
    m.StateSent = r.U32();
    m.Asked = r.U8() != 0;
  }
  return m;
}

void StageMemberCount(Commit& c, const std::string& board, const MemberCount& m) {
  std::string bytes;
  if (!ReadOrEmpty(c, HubCountName(), bytes)) bytes.clear();
  bytes.resize(bytes.size() / kHubRecordSize * kHubRecordSize);
  std::string record;
  ByteWriter w{record};
  w.Field(board, kBoardTagMax);
  w.U32(m.LastApplied);
  w.U32(m.StateSent);
  w.U8(m.Asked ? 1 : 0);
  size_t at = 0;
  while (at < bytes.size() && HubRecordTag(bytes, at) != board) at += kHubRecordSize;
  if (at == bytes.size()) bytes.append(kHubRecordSize, '\0');
  bytes.replace(at, kHubRecordSize, record);
  CommitWrite(c, HubCountName(), bytes);
}

uint16_t RosterRecord(Commit& c, const std::string& name, PlayerRecord& p, bool add) {
  std::string bytes;
  if (!ReadOrEmpty(c, RosterName(), bytes)) return 0;
  const size_t records = bytes.size() / kPlayerRecordSize;
  for (size_t i = 0; i < records && i < kMaxPlayerRecords; ++i) {
    DecodePlayer(BytesAt(bytes, i * kPlayerRecordSize), p);
    if (p.Name == name) {
      p.RecordNumber = static_cast<uint16_t>(i + 1);
      return p.RecordNumber;
    }
  }
  p = PlayerRecord{};
  p.Name = name.substr(0, kNameMax);
  if (!add || records >= kMaxPlayerRecords) return 0;
  p.RecordNumber = static_cast<uint16_t>(records + 1);
  StagePlayerIn(c, RosterName(), p.RecordNumber, p);
  return p.RecordNumber;
}

namespace {

// What an order works on: the slots as the commit leaves them, and the
// caller's roster record.
struct OrderScene {
  GameSlot Slots[8];
  PlayerRecord Me;
};

bool LoadSlots(const Commit& c, GameSlot slots[8]) {
  for (int i = 0; i < 8; ++i) slots[i] = GameSlot{};
  std::string bytes;
  if (!ReadOrEmpty(c, MasterFileName(), bytes)) return false;
  if (bytes.empty()) return true;
  if (bytes.size() < kMasterFileSize) return false;
  DecodeSlots(BytesAt(bytes, 0), slots);
  return true;
}

bool LoadGame(const Commit& c, int game, GameData& g) {
  std::string bytes;
  if (CommitRead(c, GameFileName(game, ".DAT"), bytes) != 0 || bytes.size() < kGameDataSize) return false;
  DecodeGameData(BytesAt(bytes, 0), g);
  return true;
}

// The roster record of a player moved to entry `entry` of game n, renumbered.
void RenumberMoved(Commit& c, int game, int entry, uint16_t record) {
  std::string bytes;
  if (!ReadOrEmpty(c, RosterName(), bytes) || record == 0 || record > bytes.size() / kPlayerRecordSize) return;
  PlayerRecord moved;
  DecodePlayer(BytesAt(bytes, (record - 1u) * kPlayerRecordSize), moved);
  if (moved.Game != game) return;
  moved.PlayerNumber = static_cast<uint8_t>(entry);
  StagePlayerIn(c, RosterName(), record, moved);
}

std::string Create(Commit& c, const LeagueConfig& league, OrderScene& s, int wanted) {
  if (LiveGame(s.Me, s.Slots) != 0) return "You were already in a game.";
  const bool wantedFree = league.IsLeagueSlot(wanted) && SlotFree(s.Slots[wanted - 1]);
  const int n = wantedFree ? wanted : FirstFreeLeagueSlot(league, s.Slots);
  if (n == 0) return "All the league's games were in use.";
  GameSlot& slot = s.Slots[n - 1];
  slot = GameSlot{};
  slot.Open = true;
  slot.Players[1] = s.Me.RecordNumber;
  s.Me.Game = static_cast<uint8_t>(n);
  s.Me.PlayerNumber = 1;
  StageMasterFile(c, s.Slots);
  StagePlayerIn(c, RosterName(), s.Me.RecordNumber, s.Me);
  return "";
}

std::string Join(Commit& c, OrderScene& s, int game) {
  if (LiveGame(s.Me, s.Slots) != 0) return "You were already in a game.";
  const int entry = AddEntry(s.Slots[game - 1], s.Me.RecordNumber);
  if (entry == 0) return "Game " + Digit(game) + " had no room for any more players.";
  s.Me.Game = static_cast<uint8_t>(game);
  s.Me.PlayerNumber = static_cast<uint8_t>(entry);
  StageMasterFile(c, s.Slots);
  StagePlayerIn(c, RosterName(), s.Me.RecordNumber, s.Me);
  return "";
}

std::string Leave(Commit& c, OrderScene& s, int game) {
  GameSlot& slot = s.Slots[game - 1];
  if (!slot.Open || slot.InProgress || slot.Completed) return "Game " + Digit(game) + " had begun before you left it.";
  const int gap = RecordEntry(slot, s.Me);
  if (gap != 0) {
    const uint16_t moved = RemoveEntry(slot, gap);
    StageMasterFile(c, s.Slots);
    if (moved != 0) RenumberMoved(c, game, gap, moved);
  }
  if (s.Me.Game == game) {
    s.Me.Game = 0;
    s.Me.PlayerNumber = 0;
    StagePlayerIn(c, RosterName(), s.Me.RecordNumber, s.Me);
  }
  return "";
}

std::string InGame(Commit& c, OrderScene& s, const LeagueOrder& o) {
  const int game = o.Game;
  GameData g;
  if (!s.Slots[game - 1].InProgress && o.Kind != OrderKind::Retire)
    return "Game " + Digit(game) + " was not in progress.";
  if (!LoadGame(c, game, g)) return "Game " + Digit(game) + " could not be read.";
  if (o.Kind == OrderKind::Retire) {
    // The end-of-game notice, as the door gives it: the record is freed,
    // and after a victory the winner leaves play (the count of empires
    // left taken off while the notice is still due).
    for (int e = 1; o.From == 1 && e <= EmpireCount(g); ++e) {
      EmpireRecord& empire = g.Empires[e];
      if (empire.PlayerRecordNumber != s.Me.RecordNumber || !empire.Active || !empire.Finished) continue;
      if (g.EmpiresLeft > 0) --g.EmpiresLeft;
      empire.Active = false;
      StageGameData(c, game, g);
    }
    if (s.Me.Game == game) {
      s.Me.Game = 0;
      s.Me.PlayerNumber = 0;
      StagePlayerIn(c, RosterName(), s.Me.RecordNumber, s.Me);
    }
    return "";
  }
  const int empire = EmpireOfRecord(g, s.Me.RecordNumber);
  if (o.Kind == OrderKind::Played) {
    if (empire == 0) return "";  // a visit after the empire's end changes nothing
    // A visit counts for the turn it saw, however late it arrives.
    if (o.Turn > g.Empires[empire].LastPlayedTurn && o.Turn <= g.Turn) {
      g.Empires[empire].LastPlayedTurn = o.Turn;
      StageGameData(c, game, g);
    }
    return "";
  }
  if (empire == 0) return "You no longer commanded an empire in game " + Digit(game) + ".";
  if (o.Turn != g.Turn)
    return "Game " + Digit(game) + " had moved on to turn " + std::to_string(g.Turn) + " before your orders for turn " +
           std::to_string(o.Turn) + " arrived.";
  if (o.Kind == OrderKind::Surrender) {
    if (g.Turn < kSurrenderFromTurn)
      return "No surrender is taken before turn " + std::to_string(kSurrenderFromTurn) + ".";
    g.Empires[empire].SurrenderPending = true;
    StageGameData(c, game, g);
    return "";
  }
  if (o.From < 1 || o.From > 45 || o.To < 1 || o.To > 45) return "There is no such planet.";
  const PlanetRecord& origin = g.Planets[o.From];
  const char* refused = OriginRefusal(origin, empire);
  if (refused == nullptr) refused = CountRefusal(origin, o.Ships);
  if (refused != nullptr) return refused;
  FleetRecord fleet;
  fleet.From = o.From;
  fleet.To = o.To;
  fleet.Empire = static_cast<uint8_t>(empire);
  fleet.Ships = o.Ships;
  StageFleetLaunch(c, game, fleet, g);
  StageGameData(c, game, g);
  return "";
}

}  // namespace

int FirstFreeLeagueSlot(const LeagueConfig& league, const GameSlot slots[8]) {
  for (int n = 1; n <= 8; ++n) {
    if (league.IsLeagueSlot(n) && SlotFree(slots[n - 1])) return n;
  }
  return 0;
}

std::string ApplyLeagueOrder(Commit& c, const LeagueConfig& league, const LeagueOrder& o) {
  // Only a create or a join brings a caller new to the league into its roster.
  const bool joins = o.Kind == OrderKind::Create || o.Kind == OrderKind::Join;
  if (o.Kind != OrderKind::Create && !league.IsLeagueSlot(o.Game)) return "That is not a league game.";
  OrderScene s;
  if (!LoadSlots(c, s.Slots)) return "The league's games could not be read.";
  if (RosterRecord(c, o.Caller, s.Me, joins) == 0) {
    return joins ? "The league's roster is full." : "You are not in the league's roster.";
  }
  // Leaving a game or a game over frees a record: the roster says what it
  // ties the caller to as the files are now.
  if (o.Kind != OrderKind::Leave && o.Kind != OrderKind::Retire && LiveGame(s.Me, s.Slots) == 0) {
    s.Me.Game = 0;
    s.Me.PlayerNumber = 0;
  }
  switch (o.Kind) {
    case OrderKind::Create:
      return Create(c, league, s, o.Game);
    case OrderKind::Join:
      return Join(c, s, o.Game);
    case OrderKind::Leave:
      return Leave(c, s, o.Game);
    default:
      return InGame(c, s, o);
  }
}
