// The records both programs share: the games master file AXGAMES.DAT, the
// player list AXPLAYER.LST, the game data file AXGAMEn.DAT and the fleet
// file AXGAMEn.FLT. Each record is encoded and decoded field by field at
// its offsets; the constants of the formats live in record_format.h.
#ifndef AX_RECORDS_GAME_RECORDS_H_
#define AX_RECORDS_GAME_RECORDS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "kit/shared_files.h"
#include "records/commit.h"
#include "records/record_format.h"
#include "records/records_state.h"

struct GameSlot {
  bool InProgress = false, Completed = false, Open = false, Ready = false, Full = false;
  uint16_t Players[11] = {};  // entries 1 to 10; [0] unused
};

struct PlayerRecord {
  std::string Name;  // at most 39 characters
  uint16_t RecordNumber = 0;
  uint8_t Game = 0;
  uint8_t PlayerNumber = 0;
};

struct PlanetRecord {
  uint8_t Row = 0, Column = 0, Owner = 0;
  uint16_t Production = 0;
  int32_t Ships = 0;
  int32_t ReportedShips = 0;
};

struct EmpireRecord {
  std::string Name;  // at most 39 characters
  uint16_t PlayerRecordNumber = 0;
  bool Finished = false, SurrenderPending = false, Winner = false, Active = false;
  uint16_t LastPlayedTurn = 0;
  uint8_t PlanetCount = 0;
  uint16_t FleetsInSpace = 0;
  int32_t ShipsInSpace = 0;
};

struct GameData {
  uint8_t Grid[21][21] = {};      // [row][column], 1 to 20; planet number or 0
  PlanetRecord Planets[kPlanetCount + 1];       // 1 to 45; [0] unused
  uint16_t FleetCount = 0;
  uint16_t Turn = 0;
  uint8_t PlayerCount = 0;
  uint8_t EmpiresLeft = 0;
  uint16_t EndTurn = 0;
  uint8_t Reserved1173 = 0;       // 1 when created; never read
  EmpireRecord Empires[11];       // 0 (the Null empire) to 10
};

// The empires that play in g, numbered 1 to EmpireCount(g): PlayerCount,
// but no more than the 10 the empire table holds.
inline int EmpireCount(const GameData& g) { return g.PlayerCount < 10 ? g.PlayerCount : 10; }

struct FleetRecord {
  uint8_t From = 0, To = 0;
  uint16_t LaunchTurn = 0;
  uint8_t Empire = 0;
  int32_t Ships = 0;
};

// Field-by-field codecs. Flags decode as true when non-zero; a string's
// length byte above its maximum is cut to the maximum; a name's control
// characters decode as spaces (as a drop file's do), so that no name from a
// file ever reaches a screen as a control code.
void EncodeSlots(const GameSlot slots[kGameSlots], uint8_t out[kMasterFileSize]);
void DecodeSlots(const uint8_t in[kMasterFileSize], GameSlot slots[kGameSlots]);
void EncodePlayer(const PlayerRecord& p, uint8_t out[kPlayerRecordSize]);
void DecodePlayer(const uint8_t in[kPlayerRecordSize], PlayerRecord& p);
void EncodeGameData(const GameData& g, uint8_t out[kGameDataSize]);
void DecodeGameData(const uint8_t in[kGameDataSize], GameData& g);
void EncodeFleet(const FleetRecord& f, uint8_t out[kFleetRecordSize]);

// Whether names as they are stored hold no control character, for bytes
// from elsewhere (a league's state) judged before they are kept: a stored
// name (its length byte first: a player record's, an empire record's),
// and every empire's name of a game data file.
bool StoredNameClean(const uint8_t* name);
bool GameDataNamesClean(const uint8_t in[kGameDataSize]);
void DecodeFleet(const uint8_t in[kFleetRecordSize], FleetRecord& f);

// The digit character that names game n (1 to 8) in its files' names, or
// an entry of a slot's Players (1 to 9) in what a caller is told: "3".
std::string GameDigit(int n);

// File names with the data directory in front: "AXGames.Dat",
// "AXPlayer.Lst", the robots' list "AXROBOTS.LST", and "AXGAME" +
// GameDigit + extension (".DAT", ".FLT", ...).
std::string MasterFileName();
std::string PlayerListName();
std::string RobotListName();

// The list that holds number r of a game whose players' list is gameList
// (records/league_orders.h, PlayerListFor): the robots' list for a robot's
// number in a game of the board's own (records/robot_format.h), else
// gameList.
std::string ListHolding(const std::string& gameList, uint16_t r);
std::string GameFileName(int game, const std::string& extension);

// The games master file, read and written as one 264-byte record. A missing
// or short file ends the run with a run-time error (test FileExists first).
// The Save routines here and below write the file directly, outside any
// commit (for tools and tests); the programs stage their changes instead.
void LoadMasterFile(GameSlot slots[kGameSlots], uint8_t mode = kModeReadDenyNone);
void SaveMasterFile(const GameSlot slots[kGameSlots], uint8_t mode = kModeWriteDenyAll,
                    uint8_t create = 0);

// The programs' changes: each adds the file's new bytes to a commit (see
// records/commit.h), which then makes them together with the others. The
// whole master file; game n's game data; player record r (1-based) in
// place; and the door's fleet launch, which appends the record with
// LaunchTurn = g.Turn to game n's fleet file and applies the launch to g
// (FleetCount, the planet's Ships, the empire's FleetsInSpace and
// ShipsInSpace), so that the commit also needs g's game data.
void StageMasterFile(Commit& c, const GameSlot slots[kGameSlots]);
void StageGameData(Commit& c, int game, const GameData& g);
void StagePlayer(Commit& c, uint16_t r, const PlayerRecord& p);
// Player record r of the list named list (the board's player list, a
// league's roster: records/league_orders.h, or the robots' list, where it
// is the player part of robot r's record: records/robot_records.h).
void StagePlayerIn(Commit& c, const std::string& list, uint16_t r, const PlayerRecord& p);
// Player record r of list as c leaves it: 0, or the I/O result (a list
// too short for the record: kIoReadPastEnd).
uint16_t ReadPlayerIn(const Commit& c, const std::string& list, uint16_t r, PlayerRecord& p);
void StageFleetLaunch(Commit& c, int game, const FleetRecord& fleet, GameData& g);

// Reads or writes player record r (1-based) of an open player list.
void ReadPlayer(SharedFile& list, uint16_t r, PlayerRecord& p);
void WritePlayer(SharedFile& list, uint16_t r, const PlayerRecord& p);

// Non-zero entries of a slot's Players; the lowest free slot (1 to 8, 0 none).
int CountPlayers(const GameSlot& slot);
int FirstFreeSlot(const GameSlot slots[kGameSlots]);
bool SlotFree(const GameSlot& slot);

// The game data file of game n (1 to 8), one 1782-byte record.
void LoadGameData(int game, GameData& g, uint8_t mode = kModeReadDenyAll);
void SaveGameData(int game, const GameData& g, uint8_t mode = kModeWriteDenyAll,
                  uint8_t create = 0);

// The door's caller lookup: finds the caller's record by exact name or
// appends a new one (creating the player list for the first caller ever).
// A record naming a game whose slot is neither InProgress nor Open is
// returned with Game and PlayerNumber cleared in memory only. An empty list
// holds no callers; a new caller's RecordNumber is the position the record
// is actually written at, and the record is added as one commit (run it
// under the data guard). The list is read in blocks of many records.
// Returns false, writing nothing, when the caller's record number would lie
// beyond kMaxCallerRecords (the numbers above are the robots').
bool FindOrAddPlayer(const std::string& name, const GameSlot slots[kGameSlots], PlayerRecord& p);

// A fleet launch written directly (for tools and tests): the record is
// appended to the fleet file and the launch applied to g as by
// StageFleetLaunch; the caller then saves g.
void AppendFleet(int game, const FleetRecord& fleet, GameData& g);

// All records of game n's fleet file (none when the file is missing).
void ReadFleetFile(int game, std::vector<FleetRecord>& fleets);

#endif  // AX_RECORDS_GAME_RECORDS_H_
