// What a league's packets carry, and how each board applies them. An
// order packet (member to hub) carries every order the member has not yet
// seen acknowledged; a state packet (hub to member) the league's whole
// state. Their payloads' format: league/payload_format.h.
#ifndef AX_LEAGUE_LEAGUE_SYNC_H_
#define AX_LEAGUE_LEAGUE_SYNC_H_

#include <cstdint>
#include <string>
#include <vector>

#include "records/commit.h"
#include "records/league_file.h"
#include "records/league_orders.h"

// The extensions of a league game's files, in the order a state carries them.
constexpr const char* kLeagueGameFiles[4] = {".DAT", ".FLT", ".LOG", ".MAP"};

struct OrderPayload {
  uint32_t NoticesKept = 0;
  std::vector<LeagueOrder> Orders;
};
std::string EncodeOrderPayload(const OrderPayload& p);
bool DecodeOrderPayload(const std::string& bytes, OrderPayload& p);

// A league game file in a state: absent, or present with its bytes.
struct StateFile {
  bool Present = false;
  std::string Bytes;
};

struct StatePayload {
  uint32_t LastApplied = 0;
  std::string Master;      // 264 bytes
  uint8_t Slots = 0;       // bit n-1: slot n is a league slot
  std::string Roster;
  StateFile Files[kGameSlots + 1][4];  // [slot][kLeagueGameFiles]; [0] unused
  std::vector<Notice> Notices;
};
std::string EncodeStatePayload(const StatePayload& p);
bool DecodeStatePayload(const std::string& bytes, StatePayload& p);

// The hub: member `board`'s orders applied to c, each once and in order,
// with the door's checks; a refusal becomes a notice for the member. An
// order naming a caller of another board is refused and logged. Returns ""
// when the payload is taken, else why not (c left alone): it does not parse.
std::string ApplyMemberOrders(Commit& c, const LeagueConfig& league, const std::string& board,
                              const std::string& payload);

// The hub: the state payload for member `board`, from the files as they are.
std::string HubState(const LeagueConfig& league, const std::string& board);

// Why a state's files cannot make a replica, "" when they can: each is
// judged by its format before any is installed. The master file is the
// format's 264 bytes (the payload's framing holds it to them); the roster
// a whole number of player records, no more than kMaxPlayerRecords; each
// carried slot's AXGAMEn.DAT exactly the game data's size; its fleet file
// a whole number of fleet records, as many as the game data's FleetCount
// (none without a game data file). A name that holds a control character,
// in the roster or an empire of a game data file, refuses the state too: a
// sound hub never sends one (its names are cleaned as they come in), and
// the replica stays the hub's files byte for byte.
std::string StateRefusal(const StatePayload& p);

// A member: the hub's state replaces the replica's league files in c; the
// orders the hub has applied leave the queue, the others are applied again
// to the new replica; new notices are kept. Returns "" when it is taken,
// else why not (c left alone): the payload does not parse, or StateRefusal.
std::string ApplyHubState(Commit& c, const LeagueConfig& league, const std::string& payload);

// A member: the payload of its next order packet, or "" when it has no
// orders to send (no order waiting for the hub's acknowledgement, and no
// new notice to acknowledge: it sends an acknowledgement then); the
// queue's send mark is updated in c.
std::string MemberOrders(Commit& c);

// The league program: `receive`, `send`, or `resync` of the link to board,
// for the data directory's league under its guard. Started as root, its log
// says first whose user it took on (kit/privileges.h). Every link's key is
// loaded first (LoadLinkKey), once for the whole run: a link whose key is
// refused is logged and left out, the others served with the key read then. On a member, send puts out its orders, or
// an acknowledgement when it has none; on the hub, receive marks a member
// whose acknowledgement is not the last state sent to it, and send answers
// it with the whole state. stateTaken, when given, is called on a member
// after a state of the hub has been taken in and committed, still under
// the guard, with the league and where to log (the program's publication
// of the league games' pages). Returns the exit code: 0; kIoInvalidData
// (13) when the configuration is refused (the league file says something
// wrong, or a link's key file); kIoFileNotFound (2) when there is no
// league file, or no link to the board a resync names; or the run-time
// error.
using StateTakenHook = void (*)(const LeagueConfig& league, void (*log)(const std::string& line));
int RunLeague(const std::string& command, const std::string& board = "", StateTakenHook stateTaken = nullptr);

#endif  // AX_LEAGUE_LEAGUE_SYNC_H_
