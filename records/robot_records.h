// The robot admirals' records: the robots' list AXROBOTS.LST and the
// games' fill settings AXROBOTS.DAT (formats: records/robot_format.h).
//
// A robot is a record of the robots' list, never of the player list: the
// sysop adds it (records/robots.h), and in the board's own games its
// number (kFirstRobotNumber and up) stands in the slot's Players and its
// empire's PlayerRecordNumber where a caller's record number would, in a
// range no caller's number reaches. Its record is a player record (its
// name, its number, the game it is in and its entry there) followed by its
// level, so the rules that tie a player to a game, free it or renumber it
// (records/game_rules.h) work on it as on a caller's, through
// ListHolding (records/game_records.h). A record freed from its game is
// taken again by the next robot added.
//
// A robot's name ends in its mark, kRobotMark, which every screen, listing
// and bulletin shows with the name; no caller's name may end so (the door
// turns such a caller away), so the mark cannot be worn by a caller.
#ifndef AX_RECORDS_ROBOT_RECORDS_H_
#define AX_RECORDS_ROBOT_RECORDS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/commit.h"
#include "records/game_records.h"
#include "records/robot_format.h"

enum class RobotLevel : uint8_t {
  kEasy = 1,  // the demo tool's admirals: half the ships of the strongest world at the nearest world not held
  kFair = 2,  // defends, gathers, attacks where the battle's odds favour it, by round shares
  kHard = 3,  // as fair, by the battle's expected course, its targets weighed by their production
};

// "easy", "fair", "hard"; and the level a word names (any case): false for
// any other word.
const char* RobotLevelName(RobotLevel level);
bool ParseRobotLevel(std::string_view word, RobotLevel& level);

struct RobotRecord {
  PlayerRecord Player;  // Name (with the mark), RecordNumber (the robot's number), Game, PlayerNumber
  RobotLevel Level = RobotLevel::kFair;
};

// The mark a robot's name ends in, and the room its name has before it.
inline constexpr std::string_view kRobotMark = " (robot)";
constexpr size_t kRobotBaseNameMax = kNameMax - kRobotMark.size();

// Whether name ends in the mark's word "(robot)" (in any case, blanks after
// it ignored): a robot's name, or a caller's the door turns away.
bool WearsRobotMark(std::string_view name);

// A robot's name from the name the sysop gives: control characters as
// spaces, blanks at either end dropped, cut to kRobotBaseNameMax, the mark
// after it; "" when nothing is left of it, or it already wears the mark.
std::string RobotName(std::string_view base);

// The robots' fill settings' file: "AXROBOTS.DAT" after the data directory.
std::string RobotFillName();

// The number of the robot of record `place` (1 to kRobotRecordsMax).
constexpr uint16_t RobotNumber(size_t place) { return static_cast<uint16_t>(kFirstRobotNumber + place - 1); }

// The robots' list's codec. Decoding refuses bytes that are not whole
// records, more than kRobotRecordsMax of them, or a record whose number is
// not its place's or whose level is none of the three; names decode with
// control characters as spaces, as a player record's do.
std::string EncodeRobotList(const std::vector<RobotRecord>& robots);
bool DecodeRobotList(const std::string& bytes, std::vector<RobotRecord>& robots);

// The robots' list as c leaves it: 0 (none when the file is missing), the
// I/O result of reading it, or kIoInvalidData when it does not decode.
uint16_t ReadRobotList(const Commit& c, std::vector<RobotRecord>& robots);

// Robot r's whole record (name, number, game, entry, level) added to c, in
// its place.
void StageRobot(Commit& c, const RobotRecord& r);

// A game's fill setting, and the nights it has waited.
struct FillSetting {
  uint8_t Days = 0;                      // nights with a caller before robots fill the game; 0: it never fills
  RobotLevel Level = RobotLevel::kFair;  // the level of the robots it takes
  uint16_t Waited = 0;                   // the nights its game has waited so far with a caller and fewer than 4
};

// AXROBOTS.DAT's codec: kFillFileSize bytes, game 1 first; decoding
// refuses another size, or a level none of the three where Days is set.
std::string EncodeFills(const FillSetting fills[kGameSlots]);
bool DecodeFills(const std::string& bytes, FillSetting fills[kGameSlots]);

// The fill settings as c leaves them: 0 (every game off when the file is
// missing), the I/O result, or kIoInvalidData when the file does not decode.
uint16_t ReadFills(const Commit& c, FillSetting fills[kGameSlots]);
void StageFills(Commit& c, const FillSetting fills[kGameSlots]);

#endif  // AX_RECORDS_ROBOT_RECORDS_H_
