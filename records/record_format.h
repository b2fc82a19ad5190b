// Sizes of the records on disk. All numbers little-endian; a string field is
// a length byte followed by room for its maximum length.
#ifndef AX_RECORDS_RECORD_FORMAT_H_
#define AX_RECORDS_RECORD_FORMAT_H_

#include <cstddef>
#include <cstdint>

// A data directory's games, numbered 1 to 8, one slot each in the master
// file; a galaxy's planets, numbered 1 to 45.
constexpr int kGameSlots = 8;
constexpr int kPlanetCount = 45;

constexpr size_t kSlotSize = 33;
constexpr size_t kMasterFileSize = kGameSlots * kSlotSize;  // 264
constexpr size_t kPlayerRecordSize = 44;
// The most records a league's roster can number: record numbers, and the
// games' Players entries, are 16-bit. The board's own player list numbers
// its callers up to kMaxCallerRecords: the numbers above are the robot
// admirals' in the board's own games (records/robot_format.h).
constexpr uint32_t kMaxPlayerRecords = 65535;
constexpr uint32_t kMaxCallerRecords = 65407;
constexpr size_t kPlanetRecordSize = 17;
constexpr size_t kEmpireRecordSize = 55;
constexpr size_t kGameDataSize = 1782;
constexpr size_t kFleetRecordSize = 9;
constexpr size_t kNameMax = 39;
constexpr int kGridSize = 20;   // the galaxy's rows and columns, 1 to 20
constexpr int kEmpireMax = 10;  // empires 1 to 10 beside the Null empire 0
constexpr int kSlotPlayers = 10;  // a slot's Players entries, 1 to 10

// A slot of the master file (AXGAMES.DAT holds kGameSlots of them).
constexpr size_t kSlotInProgressOffset = 0;
constexpr size_t kSlotCompletedOffset = 1;
constexpr size_t kSlotOpenOffset = 2;
constexpr size_t kSlotReadyOffset = 3;
constexpr size_t kSlotFullOffset = 4;
constexpr size_t kSlotPlayersOffset = 13;  // kSlotPlayers 16-bit record numbers

// A record of the player list; a name is a length byte and kNameMax bytes.
constexpr size_t kPlayerNameOffset = 0;
constexpr size_t kPlayerRecordNumberOffset = 40;
constexpr size_t kPlayerGameOffset = 42;
constexpr size_t kPlayerNumberOffset = 43;

// The game data file: the grid, the planets, the counters, the empires.
constexpr size_t kGridOffset = 0;       // kGridSize rows of kGridSize cells, row 1 first
constexpr size_t kPlanetsOffset = 400;  // planets 1 to kPlanetCount
constexpr size_t kFleetCountOffset = 1165;
constexpr size_t kTurnOffset = 1167;
constexpr size_t kPlayerCountOffset = 1169;
constexpr size_t kEmpiresLeftOffset = 1170;
constexpr size_t kEndTurnOffset = 1171;
constexpr size_t kReservedOffset = 1173;
// The table of empires 0 (the Null empire) to kEmpireMax, each a record of
// kEmpireRecordSize whose name comes first.
constexpr size_t kEmpireTableOffset = 1177;

// A planet within the game data.
constexpr size_t kPlanetRowOffset = 0;
constexpr size_t kPlanetColumnOffset = 1;
constexpr size_t kPlanetOwnerOffset = 2;
constexpr size_t kPlanetProductionOffset = 3;
constexpr size_t kPlanetShipsOffset = 9;
constexpr size_t kPlanetReportedShipsOffset = 13;

// An empire within the game data.
constexpr size_t kEmpireNameOffset = 0;
constexpr size_t kEmpirePlayerRecordOffset = 40;
constexpr size_t kEmpireFinishedOffset = 42;
constexpr size_t kEmpireSurrenderOffset = 43;
constexpr size_t kEmpireWinnerOffset = 44;
constexpr size_t kEmpireActiveOffset = 45;
constexpr size_t kEmpireLastPlayedOffset = 46;
constexpr size_t kEmpirePlanetCountOffset = 48;
constexpr size_t kEmpireFleetsOffset = 49;
constexpr size_t kEmpireShipsOffset = 51;

// A fleet record.
constexpr size_t kFleetFromOffset = 0;
constexpr size_t kFleetToOffset = 1;
constexpr size_t kFleetLaunchTurnOffset = 2;
constexpr size_t kFleetEmpireOffset = 4;
constexpr size_t kFleetShipsOffset = 5;

static_assert(kPlanetsOffset == kGridOffset + kGridSize * kGridSize);
static_assert(kFleetCountOffset == kPlanetsOffset + kPlanetCount * kPlanetRecordSize);
static_assert(kGameDataSize == kEmpireTableOffset + (kEmpireMax + 1) * kEmpireRecordSize);
static_assert(kSlotSize == kSlotPlayersOffset + 2 * kSlotPlayers);
static_assert(kPlayerRecordSize == kPlayerNumberOffset + 1);
static_assert(kEmpireRecordSize == kEmpireShipsOffset + 4);
static_assert(kPlanetRecordSize == kPlanetReportedShipsOffset + 4);
static_assert(kFleetRecordSize == kFleetShipsOffset + 4);

#endif  // AX_RECORDS_RECORD_FORMAT_H_
