// The formats of the robot admirals' files (records/robot_records.h says
// what each holds). All numbers little-endian; a name is a length byte and
// room for kNameMax characters, as in the records (records/record_format.h).
//
// AXROBOTS.LST, the robots' list: kRobotRecordSize-byte records, record 1
// first, at most kRobotRecordsMax. The first kPlayerRecordSize bytes of a
// record are a player record in the player list's format, whose number is
// the robot's number (kFirstRobotNumber for record 1), then its level.
//   0 name (1+39)  40 number (2)  42 game (1)  43 player number (1)
//   44 level (1: easy, 2 fair, 3 hard)  45 unused (3, zero)
// AXROBOTS.DAT, the games' fill settings: kGameSlots records of
// kFillRecordSize bytes, game 1 first.
//   0 days (1: the nights a game waits with a caller before robots fill
//     it; 0 never)  1 level of the robots it takes (1)  2 nights waited (2)
#ifndef AX_RECORDS_ROBOT_FORMAT_H_
#define AX_RECORDS_ROBOT_FORMAT_H_

#include <cstddef>
#include <cstdint>

#include "records/record_format.h"

// The numbers a slot's Players entries and an empire's PlayerRecordNumber
// give robots in the board's own games: kFirstRobotNumber (record 1 of
// AXROBOTS.LST) to 65535. The player list numbers its callers below them
// (kMaxCallerRecords), so a caller's number and a robot's never meet. A
// league game takes no robot: its numbers are all the roster's.
constexpr uint16_t kRobotRecordsMax = 128;
constexpr uint16_t kFirstRobotNumber = 65536 - kRobotRecordsMax;
static_assert(kMaxCallerRecords == kFirstRobotNumber - 1u);

// Whether a number of a game of the board's own (not a league slot) is a
// robot's.
constexpr bool IsRobotNumber(uint16_t r) { return r >= kFirstRobotNumber; }

// A record of AXROBOTS.LST.
constexpr size_t kRobotPlayerOffset = 0;  // a player record: name, number, game, player number
constexpr size_t kRobotLevelOffset = 44;
constexpr size_t kRobotUnusedOffset = 45;
constexpr size_t kRobotRecordSize = 48;
static_assert(kRobotPlayerOffset + kPlayerRecordSize == kRobotLevelOffset && kRobotUnusedOffset + 3 == kRobotRecordSize);

// A record of AXROBOTS.DAT.
constexpr size_t kFillDaysOffset = 0;
constexpr size_t kFillLevelOffset = 1;
constexpr size_t kFillWaitedOffset = 2;
constexpr size_t kFillRecordSize = 4;
constexpr size_t kFillFileSize = kGameSlots * kFillRecordSize;
static_assert(kFillWaitedOffset + 2 == kFillRecordSize);

#endif  // AX_RECORDS_ROBOT_FORMAT_H_
