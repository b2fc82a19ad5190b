// A league's records beside the game files: the league roster, the orders
// a member board queues for the hub, the hub's count of the orders it has
// applied, and the notices of refused orders. One owner for each format.
//
// The roster AXLEAGUE.LST has the player list's format; its names are
// league names ("Name@TAG") and the league slots' Players entries and
// their empires' PlayerRecordNumber are roster record numbers. The hub's
// roster is the league's; a member's is a replica, to which the member
// adds a caller of its own for the time until the hub's state arrives.
//
// AXLEAGUE.ORD (a member): the orders queued, oldest first, behind their
// numbers. AXLEAGUE.HUB (the hub): per member, the number of the last of
// its orders applied, the CRC-32 of the last state sent to it, and whether
// it waits for the state (it has sent orders since, or is behind).
// AXLEAGUE.NTC: notices of refused orders. Their formats:
// records/league_record_format.h.
//
// Orders and notices come from other boards: their names and texts decode
// with control characters as spaces (CleanName, as a drop file's names and
// the game files' do), so none reaches the roster, a log or a screen as a
// control code.
#ifndef AX_RECORDS_LEAGUE_ORDERS_H_
#define AX_RECORDS_LEAGUE_ORDERS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "records/commit.h"
#include "records/game_records.h"
#include "records/game_rules.h"
#include "records/league_file.h"
#include "records/league_record_format.h"

struct ByteWriter;   // records/byte_coding.h
class ByteReader;

std::string RosterName();      // AXLEAGUE.LST
std::string OrderQueueName();  // AXLEAGUE.ORD
std::string HubCountName();    // AXLEAGUE.HUB
std::string NoticeFileName();  // AXLEAGUE.NTC

// The player list that holds the records of game n's players: the roster
// for a league slot of the data directory's league (Records.League), the
// board's player list otherwise.
std::string PlayerListFor(int game);

enum class OrderKind : uint8_t {
  Create = 1,     // a new league game (game: the slot the board gave it)
  Join = 2,
  Leave = 3,      // a game still collecting players
  Launch = 4,     // a fleet: from, to, ships, for turn
  Surrender = 5,  // for turn
  Played = 6,     // the caller's visit: the turn last played
  Retire = 7,     // the caller was given the victory (from 1) or elimination notice
};

struct LeagueOrder {
  uint32_t Number = 0;  // per member board, from 1
  OrderKind Kind = OrderKind::Create;
  uint8_t Game = 0;
  uint16_t Turn = 0;
  std::string Caller;   // the caller's league name
  uint8_t From = 0, To = 0;
  int32_t Ships = 0;
};

// An order's kOrderSize bytes appended to w, and read from r: false for a
// kind the format does not know, or fewer bytes than an order left in r.
void EncodeOrder(ByteWriter& w, const LeagueOrder& o);
bool DecodeOrder(ByteReader& r, LeagueOrder& o);

struct OrderQueue {
  uint32_t NextNumber = 1;
  uint32_t NoticesKept = 0;  // the highest order number a notice was kept for
  uint32_t NoticesSent = 0;  // NoticesKept as the last order packet told the hub
  std::vector<LeagueOrder> Orders;
};
std::string EncodeOrderQueue(const OrderQueue& q);
bool DecodeOrderQueue(const std::string& bytes, OrderQueue& q);
// The queue as commit c leaves it (an empty queue when there is none).
bool ReadOrderQueue(const Commit& c, OrderQueue& q);
void StageOrderQueue(Commit& c, const OrderQueue& q);
// Gives o the queue's next number and adds it to the queue, in c.
void QueueOrder(Commit& c, LeagueOrder o);

struct Notice {
  std::string Board;
  uint32_t Number = 0;
  std::string Caller;
  std::string Text;
};
std::string EncodeNotices(const std::vector<Notice>& notices);
bool DecodeNotices(const std::string& bytes, std::vector<Notice>& notices);
bool ReadNotices(const Commit& c, std::vector<Notice>& notices);
void StageNotices(Commit& c, const std::vector<Notice>& notices);

// The hub's record of a member.
struct MemberCount {
  uint32_t LastApplied = 0;  // the number of the last of its orders applied
  uint32_t StateSent = 0;    // the CRC-32 of the last state payload sent to it
  bool Asked = false;        // it waits for the state: orders sent since, or behind it acknowledged
};
MemberCount ReadMemberCount(const Commit& c, const std::string& board);
void StageMemberCount(Commit& c, const std::string& board, const MemberCount& m);

// The same on AXLEAGUE.HUB's bytes, for a run that reads the file once and
// stages it once: ReadHubCounts gives the bytes as c leaves them ("" for
// no file, or one that cannot be read, as ReadMemberCount takes them);
// MemberCountIn the member's record there; SetMemberCountIn puts it there
// (bytes cut to whole records first, as StageMemberCount does).
std::string ReadHubCounts(const Commit& c);
MemberCount MemberCountIn(const std::string& bytes, const std::string& board);
void SetMemberCountIn(std::string& bytes, const std::string& board, const MemberCount& m);

// The roster record of a league name as c leaves the roster: its record
// number (1-based), 0 when none; with add, a missing one is appended.
uint16_t RosterRecord(Commit& c, const std::string& name, PlayerRecord& p, bool add);

// The first free league slot of slots, 0 when none is.
int FirstFreeLeagueSlot(const LeagueConfig& league, const GameSlot slots[kGameSlots]);

// What an order asks of the league before its rule is applied.
enum class OrderNeeds : uint8_t {
  kAnySlot,    // create: its game is only the slot the member gave the new game; a caller new to the league joins the roster
  kNewPlayer,  // a league game; a caller new to the league joins the roster
  kPlayer,     // a league game, and a caller the roster knows
};

struct OrderScene;  // what an order works on: the slots, the caller's roster record, its game and empire

// The kinds of order, one row each, in OrderKind's order.
struct OrderKindRow {
  OrderKind Kind;
  const char* Name;  // the word AXLEAGUE.LOG names the kind by ("launch")
  OrderNeeds Needs;
  // The kind's rule (records/game_rules.h) applied to the scene the
  // league's part has found.
  Refusal (*Apply)(Commit& c, OrderScene& s, const LeagueOrder& o);
  // A refusal is carried back to the caller as a notice; not for a visit's
  // turn or an end-of-game notice, which the caller never asked for.
  bool Told;
};

// The row of kind: one the format knows (DecodeOrder takes no other).
const OrderKindRow& OrderKindOf(OrderKind kind);

// Applies order o of a member's caller to the league's files as commit c
// leaves them: the league's part (the game it names, the slots, the
// caller's roster record), then the kind's rule, with every check the door
// makes for its own callers, adding the changes to c. Returns "" when
// applied, else the refusal's words for the caller, as its notice says them.
std::string ApplyLeagueOrder(Commit& c, const LeagueConfig& league, const LeagueOrder& o);

#endif  // AX_RECORDS_LEAGUE_ORDERS_H_
