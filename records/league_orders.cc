/*
 * Keeps the league's order queue, notices and member counts as bytes in files, and carries out
 * orders on the league's games. Reads and changes go through a Commit, so a routine works on the
 * files as that commit leaves them. For an order, ApplyLeagueOrder finds its row in kOrderKinds,
 * EnterScene loads the slots and the caller's roster record into an OrderScene, and the row's
 * Apply function loads the game if it needs it and calls the matching Stage routine. Each step can
 * stop with a Refusal, which NoticeText turns into the words for the caller.
 */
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
  // A missing file is reported as success with no bytes, so the readers below start from nothing
  // on first use; any other error is passed on as false.
  if (result == kIoFileNotFound) bytes.clear();
  return result == 0 || result == kIoFileNotFound;
}

}  // namespace

std::string RosterName() { return DataDirectory() + "AXLEAGUE.LST"; }
std::string OrderQueueName() { return DataDirectory() + "AXLEAGUE.ORD"; }
std::string HubCountName() { return DataDirectory() + "AXLEAGUE.HUB"; }
std::string NoticeFileName() { return DataDirectory() + "AXLEAGUE.NTC"; }

std::string PlayerListFor(int game) {
  // A board without a league, or a game number out of range, also falls to the ordinary player
  // list, since IsLeagueSlot is false for both.
  return Records.League.IsLeagueSlot(game) ? RosterName() : PlayerListName();
}

// DecodeOrder reads these fields back in the same order and widths. Together they must fill
// kOrderSize bytes, the step by which DecodeOrderQueue checks a queue's length.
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
  // The range check on kind protects OrderKindOf, which uses it as a table index without a check
  // of its own.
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
  // An empty or missing file is a valid queue with no orders and the default numbers.
  if (bytes.empty()) return true;
  // Only a header followed by whole orders is accepted: a queue cut off in the middle of an order
  // is refused before anything is decoded.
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
  // The order takes the current number and the queue keeps the next: with NextNumber 5 the order
  // becomes 5 and 6 is stored. A number the caller set in o is overwritten.
  o.Number = q.NextNumber++;
  q.Orders.push_back(o);
  StageOrderQueue(c, q);
}

std::string EncodeNotices(const std::vector<Notice>& notices) {
  std::string out;
  ByteWriter w{out};
  for (const Notice& n : notices) {
    // Cut once here, so that the length written below and the bytes after it agree. The view
    // points into n.Text and copies nothing.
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
    // Checked before the notice is added, so a record cut short never joins the list; the notices
    // decoded before it stay there even though the result is false.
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
  // No notices means no file, which ReadNotices reads back as an empty list.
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

std::string ReadHubCounts(const Commit& c) {
  std::string bytes;
  if (!ReadOrEmpty(c, HubCountName(), bytes)) bytes.clear();
  return bytes;
}

MemberCount MemberCountIn(const std::string& bytes, const std::string& board) {
  MemberCount m;
  // The bound takes whole records only, so stray bytes at the end are ignored. A board without a
  // record gets the default MemberCount.
  for (size_t at = 0; at + kHubRecordSize <= bytes.size(); at += kHubRecordSize) {
    ByteReader r(bytes, at);
    if (r.Field(kBoardTagMax) != board) continue;
    m.LastApplied = r.U32();
    m.StateSent = r.U32();
    m.Asked = r.U8() != 0;
  }
  return m;
}

void SetMemberCountIn(std::string& bytes, const std::string& board, const MemberCount& m) {
  // Integer division drops a partial record at the end: two records and a few stray bytes become
  // two records. Without this the search below could step past the end and never meet
  // bytes.size().
  bytes.resize(bytes.size() / kHubRecordSize * kHubRecordSize);
  std::string record;
  ByteWriter w{record};
  w.Field(board, kBoardTagMax);
  w.U32(m.LastApplied);
  w.U32(m.StateSent);
  w.U8(m.Asked ? 1 : 0);
  size_t at = 0;
  while (at < bytes.size() && HubRecordTag(bytes, at) != board) at += kHubRecordSize;
  // A new board gets an empty record at the end, which the replace then fills. A known board's
  // record is overwritten in place, so the others keep their positions and no board gets a second
  // one.
  if (at == bytes.size()) bytes.append(kHubRecordSize, '\0');
  bytes.replace(at, kHubRecordSize, record);
}

MemberCount ReadMemberCount(const Commit& c, const std::string& board) {
  return MemberCountIn(ReadHubCounts(c), board);
}

void StageMemberCount(Commit& c, const std::string& board, const MemberCount& m) {
  // The whole file is read, changed in one record and staged again, so the counts of the other
  // members are carried over.
  std::string bytes = ReadHubCounts(c);
  SetMemberCountIn(bytes, board, m);
  CommitWrite(c, HubCountName(), bytes);
}

// Finds the caller by exact name and leaves the record in p. With add, a name not found is staged
// as a new record at the end. The result is the record's number, or 0 when the roster cannot be
// read, the name is missing without add, or the roster is full.
uint16_t RosterRecord(Commit& c, const std::string& name, PlayerRecord& p, bool add) {
  std::string bytes;
  if (!ReadOrEmpty(c, RosterName(), bytes)) return 0;
  const size_t records = bytes.size() / kPlayerRecordSize;
  for (size_t i = 0; i < records && i < kMaxPlayerRecords; ++i) {
    DecodePlayer(BytesAt(bytes, i * kPlayerRecordSize), p);
    if (p.Name == name) {
      // Record numbers count from 1, so the record at index 0 is number 1 and 0 stays free to mean
      // none.
      p.RecordNumber = static_cast<uint16_t>(i + 1);
      return p.RecordNumber;
    }
  }
  // The search decoded each record into p, so it still holds the last player read and must be
  // cleared before it takes the new name.
  p = PlayerRecord{};
  p.Name = name.substr(0, kNameMax);
  if (!add || records >= kMaxPlayerRecords) return 0;
  p.RecordNumber = static_cast<uint16_t>(records + 1);
  StagePlayerIn(c, RosterName(), p.RecordNumber, p);
  return p.RecordNumber;
}

// What an order works on: the league, the slots as the commit leaves
// them, the caller's roster record, and for an order to a game in
// progress its game data and the caller's empire in it.
struct OrderScene {
  // The league is held by reference and has to outlive the scene.
  explicit OrderScene(const LeagueConfig& league) : League(league) {}
  const LeagueConfig& League;
  GameSlot Slots[kGameSlots];
  PlayerRecord Me;
  GameData Game;
  int Empire = 0;
};

namespace {

bool LoadSlots(const Commit& c, GameSlot slots[kGameSlots]) {
  // Reset first, so a missing or empty master file gives default slots and counts as success. A
  // file that is too short is a failure.
  for (int i = 0; i < kGameSlots; ++i) slots[i] = GameSlot{};
  std::string bytes;
  if (!ReadOrEmpty(c, MasterFileName(), bytes)) return false;
  if (bytes.empty()) return true;
  if (bytes.size() < kMasterFileSize) return false;
  DecodeSlots(BytesAt(bytes, 0), slots);
  return true;
}

bool LoadGame(const Commit& c, int game, GameData& g) {
  std::string bytes;
  // Unlike the master file, a game file that is missing is a failure here: an order cannot work on
  // a game without its data.
  if (CommitRead(c, GameFileName(game, ".DAT"), bytes) != 0 || bytes.size() < kGameDataSize) return false;
  DecodeGameData(BytesAt(bytes, 0), g);
  return true;
}

// A league game's players are in the roster, where the caller's record was found.
bool InRoster(Commit&, int, PlayerRecord&, std::string& list) {
  list = RosterName();
  return true;
}

// The order's game as c leaves it, in progress unless only `inProgress`
// is false, and the empire the caller still commands in it.
Refusal OpenGame(const Commit& c, OrderScene& s, int game, bool inProgress) {
  // The index relies on EnterScene, which has refused a game outside the league slots for every
  // kind but Create, and Create does not come here.
  if (inProgress && !s.Slots[game - 1].InProgress) return Refusal::kNotInProgress;
  if (!LoadGame(c, game, s.Game)) return Refusal::kGameUnreadable;
  // Empire 0 means the caller commands none. That is not refused here, because a visit or an
  // end-of-game notice may still go on; OpenEmpire adds the refusal for launch and surrender.
  s.Empire = EmpireOfRecord(s.Game, s.Me.RecordNumber);
  return Refusal::kNone;
}

// The order's game in progress, with an empire of the caller's in it.
Refusal OpenEmpire(const Commit& c, OrderScene& s, int game) {
  if (Refusal r = OpenGame(c, s, game, true); r != Refusal::kNone) return r;
  return s.Empire == 0 ? Refusal::kNoEmpire : Refusal::kNone;
}

// A create takes the slot the member's board gave the game when it is a
// free league slot here too, else the first free league slot.
Refusal ApplyCreate(Commit& c, OrderScene& s, const LeagueOrder& o) {
  // IsLeagueSlot comes first because it also checks the range: an order with game 0 stops there
  // and never reads Slots[-1].
  const bool wantedFree = s.League.IsLeagueSlot(o.Game) && SlotFree(s.Slots[o.Game - 1]);
  const int n = wantedFree ? o.Game : FirstFreeLeagueSlot(s.League, s.Slots);
  return StageCreate(c, s.Slots, n, s.Me, InRoster);
}

Refusal ApplyJoin(Commit& c, OrderScene& s, const LeagueOrder& o) { return StageJoin(c, s.Slots, o.Game, s.Me, InRoster); }

Refusal ApplyLeave(Commit& c, OrderScene& s, const LeagueOrder& o) {
  return StageLeave(c, s.Slots, o.Game, s.Me, RosterName(), RosterName());
}

Refusal ApplyLaunch(Commit& c, OrderScene& s, const LeagueOrder& o) {
  if (Refusal r = OpenEmpire(c, s, o.Game); r != Refusal::kNone) return r;
  // The order's own turn goes along with the fleet, since the hub's game may have reached a later
  // one by the time the order arrives.
  return StageLaunch(c, o.Game, s.Game, s.Empire, {o.From, o.To, o.Ships, o.Turn});
}

Refusal ApplySurrender(Commit& c, OrderScene& s, const LeagueOrder& o) {
  if (Refusal r = OpenEmpire(c, s, o.Game); r != Refusal::kNone) return r;
  return StageSurrender(c, o.Game, s.Game, s.Empire, o.Turn);
}

// A visit counts for the turn it saw, however late it arrives; one after
// the empire's end changes nothing.
Refusal ApplyPlayed(Commit& c, OrderScene& s, const LeagueOrder& o) {
  if (Refusal r = OpenGame(c, s, o.Game, true); r != Refusal::kNone) return r;
  if (s.Empire != 0) StageVisit(c, o.Game, s.Game, s.Empire, o.Turn);
  return Refusal::kNone;
}

// The end-of-game notice, as the door gives it (From 1: a victory), also
// once the night has finished the game.
Refusal ApplyRetire(Commit& c, OrderScene& s, const LeagueOrder& o) {
  if (Refusal r = OpenGame(c, s, o.Game, false); r != Refusal::kNone) return r;
  // Looked up apart from s.Empire, which names an empire still commanded; this notice concerns one
  // that is finished.
  const int empire = FinishedEmpireOfRecord(s.Game, s.Me.RecordNumber);
  StageEndOfGameNotice(c, o.Game, s.Game, empire, o.From == 1, s.Me, RosterName());
  return Refusal::kNone;
}

// OrderKindOf finds a row by its position, so a new kind needs its row at the matching place.
// Needs tells EnterScene whether the game must be a league slot and whether the caller may be
// added to the roster.
constexpr OrderKindRow kOrderKinds[] = {
    {.Kind = OrderKind::Create, .Name = "create", .Needs = OrderNeeds::kAnySlot, .Apply = ApplyCreate, .Told = true},
    {.Kind = OrderKind::Join, .Name = "join", .Needs = OrderNeeds::kNewPlayer, .Apply = ApplyJoin, .Told = true},
    {.Kind = OrderKind::Leave, .Name = "leave", .Needs = OrderNeeds::kPlayer, .Apply = ApplyLeave, .Told = true},
    {.Kind = OrderKind::Launch, .Name = "launch", .Needs = OrderNeeds::kPlayer, .Apply = ApplyLaunch, .Told = true},
    {.Kind = OrderKind::Surrender,
     .Name = "surrender",
     .Needs = OrderNeeds::kPlayer,
     .Apply = ApplySurrender,
     .Told = true},
    {.Kind = OrderKind::Played, .Name = "visit", .Needs = OrderNeeds::kPlayer, .Apply = ApplyPlayed, .Told = false},
    {.Kind = OrderKind::Retire, .Name = "retire", .Needs = OrderNeeds::kPlayer, .Apply = ApplyRetire, .Told = false},
};

// Checked while compiling: row i must hold kind i + 1, and the number of rows must equal the value
// of Retire. A kind added after Retire therefore needs this last test changed too.
constexpr bool InKindOrder() {
  for (size_t i = 0; i < std::size(kOrderKinds); ++i) {
    if (static_cast<size_t>(kOrderKinds[i].Kind) != i + 1) return false;
  }
  return std::size(kOrderKinds) == static_cast<size_t>(OrderKind::Retire);
}
static_assert(InKindOrder(), "one row per OrderKind, in its order");

// The league's part of an order before its rule: the game it names, the
// slots, and the caller's roster record (added for a caller new to the
// league when the order may bring one).
Refusal EnterScene(Commit& c, OrderScene& s, const OrderKindRow& kind, const LeagueOrder& o) {
  // A create is let through with any game number, because ApplyCreate can choose another slot.
  if (kind.Needs != OrderNeeds::kAnySlot && !s.League.IsLeagueSlot(o.Game)) return Refusal::kNotLeagueGame;
  if (!LoadSlots(c, s.Slots)) return Refusal::kGamesUnreadable;
  const bool adds = kind.Needs != OrderNeeds::kPlayer;
  // A new caller's record is staged here, before the order's own rule runs, so a later refusal
  // does not take it out of the commit.
  if (RosterRecord(c, o.Caller, s.Me, adds) == 0) return adds ? Refusal::kRosterFull : Refusal::kNotInRoster;
  return Refusal::kNone;
}

// What the caller of order o is told of refusal r; turn is the turn of the
// order's game as the hub found it.
std::string NoticeText(Refusal r, const LeagueOrder& o, uint16_t turn) {
  const std::string game = GameDigit(o.Game);
  switch (r) {
    case Refusal::kNone:
      return "";
    case Refusal::kInAGame:
      return "You were already in a game.";
    case Refusal::kNoFreeSlot:
      return "All the league's games were in use.";
    case Refusal::kRosterFull:
      return "The league's roster is full.";
    case Refusal::kNoRoom:
      return "Game " + game + " had no room for any more players.";
    case Refusal::kBegun:
      return "Game " + game + " had begun before you left it.";
    case Refusal::kMovedOn:
      return "Game " + game + " had moved on to turn " + std::to_string(turn) + " before your orders for turn " +
             std::to_string(o.Turn) + " arrived.";
    case Refusal::kTooEarly:
      return "No surrender is taken before turn " + std::to_string(kSurrenderFromTurn) + ".";
    case Refusal::kPowerless:
      return "Your ships in game " + game + " no longer responded to your controls: you were powerless.";
    case Refusal::kNoSuchPlanet:
    case Refusal::kNotYourPlanet:
    case Refusal::kNoShips:
    case Refusal::kTooManyShips:
      return PlanetRefusalText(r);
    case Refusal::kNotLeagueGame:
      return "That is not a league game.";
    case Refusal::kGamesUnreadable:
      return "The league's games could not be read.";
    case Refusal::kNotInRoster:
      return "You are not in the league's roster.";
    case Refusal::kNotInProgress:
      return "Game " + game + " was not in progress.";
    case Refusal::kGameUnreadable:
      return "Game " + game + " could not be read.";
    case Refusal::kNoEmpire:
      return "You no longer commanded an empire in game " + game + ".";
    case Refusal::kLeagueGame:  // the robots' refusals: no order meets them
    case Refusal::kBadName:
    case Refusal::kNameInUse:
    case Refusal::kNoSuchRobot:
    case Refusal::kRobotsUnreadable:
      break;
  }
  return "";
}

}  // namespace

// Takes the lowest number that is both a league slot and free. With league slots 7 and 8 and a
// game in 7 the result is 8; 0 means there is none.
int FirstFreeLeagueSlot(const LeagueConfig& league, const GameSlot slots[kGameSlots]) {
  for (int n = 1; n <= kGameSlots; ++n) {
    if (league.IsLeagueSlot(n) && SlotFree(slots[n - 1])) return n;
  }
  return 0;
}

// Create is 1 and reads row 0. The kind must lie between Create and Retire, which DecodeOrder
// makes sure of for orders read from bytes.
const OrderKindRow& OrderKindOf(OrderKind kind) { return kOrderKinds[static_cast<size_t>(kind) - 1]; }

// An empty result means that the order was carried out or that its refusal has no text. Nothing is
// committed here: the changes wait in c for the caller.
std::string ApplyLeagueOrder(Commit& c, const LeagueConfig& league, const LeagueOrder& o) {
  const OrderKindRow& kind = OrderKindOf(o.Kind);
  OrderScene s(league);
  Refusal refused = EnterScene(c, s, kind, o);
  if (refused == Refusal::kNone) refused = kind.Apply(c, s, o);
  // The turn is the hub's only when the Apply function loaded the game; for a create, join or
  // leave it is the default of an unread GameData.
  return NoticeText(refused, o, s.Game.Turn);
}
