/*
 * Turns robot records and fill settings into the bytes of their files and back, and stages those
 * bytes in a Commit. A robot's number fixes its place in the list, so decoding checks the number
 * against the place, and StageRobot can patch one record without rewriting the rest. The fill
 * settings are small and are written whole. Reading goes through the Commit, so what was staged
 * earlier in it is seen, and a missing file counts as no robots or every game off. Names are built
 * and recognised here too, so that the mark is put on and tested by one rule.
 */
#include "records/robot_records.h"

#include <cctype>
#include <cstring>

#include "kit/drop_files.h"  // CleanName
#include "kit/runtime.h"
#include "records/byte_coding.h"
#include "records/records_state.h"

namespace {

// In the order of RobotLevel's values, which start at 1: level 3 is entry 2, "hard". A new level
// needs its name here, and KnownLevel and ParseRobotLevel widened.
constexpr const char* kLevelNames[] = {"easy", "fair", "hard"};

bool KnownLevel(uint8_t level) {
  return level >= static_cast<uint8_t>(RobotLevel::kEasy) && level <= static_cast<uint8_t>(RobotLevel::kHard);
}

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char keeps characters above 127 from reaching tolower as negative values,
  // which it does not accept.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// s without blanks at either end.
std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

void EncodeRobot(const RobotRecord& r, uint8_t out[kRobotRecordSize]) {
  // Clears the unused bytes, and whatever the caller's buffer held from the record before.
  std::memset(out, 0, kRobotRecordSize);
  EncodePlayer(r.Player, out + kRobotPlayerOffset);
  out[kRobotLevelOffset] = static_cast<uint8_t>(r.Level);
}

// False for a level none of the three.
bool DecodeRobot(const uint8_t in[kRobotRecordSize], RobotRecord& r) {
  DecodePlayer(in + kRobotPlayerOffset, r.Player);
  const uint8_t level = in[kRobotLevelOffset];
  r.Level = static_cast<RobotLevel>(level);
  return KnownLevel(level);
}

// The file as c leaves it; "" when it is missing.
uint16_t ReadOrEmpty(const Commit& c, const std::string& name, std::string& bytes) {
  const uint16_t result = CommitRead(c, name, bytes);
  // Only a missing file becomes empty bytes with result 0; any other failure is passed on, so an
  // unreadable list is not taken for an empty one.
  if (result == kIoFileNotFound) bytes.clear();
  return result == kIoFileNotFound ? 0 : result;
}

}  // namespace

const char* RobotLevelName(RobotLevel level) {
  const uint8_t l = static_cast<uint8_t>(level);
  return KnownLevel(l) ? kLevelNames[l - 1] : "?";
}

bool ParseRobotLevel(std::string_view word, RobotLevel& level) {
  const std::string w = Lower(word);
  for (uint8_t l = 1; l <= 3; ++l) {
    if (w == kLevelNames[l - 1]) {
      level = static_cast<RobotLevel>(l);
      return true;
    }
  }
  return false;
}

bool WearsRobotMark(std::string_view name) {
  const std::string_view word = Trimmed(kRobotMark);
  const std::string_view n = Trimmed(name);
  // The mark's word is lower case already, so only the name's end is lowered. No blank is needed
  // before the word: "Ann(Robot) " wears the mark as well.
  return n.size() >= word.size() && Lower(n.substr(n.size() - word.size())) == word;
}

std::string RobotName(std::string_view base) {
  std::string name(Trimmed(CleanName(std::string(base))));
  // Trimmed again because the cut can fall just after a blank, which would leave two blanks before
  // the mark. With 39 characters for a name and 8 for the mark, 31 are left for the base.
  if (name.size() > kRobotBaseNameMax) name = std::string(Trimmed(name.substr(0, kRobotBaseNameMax)));
  if (name.empty() || WearsRobotMark(name)) return "";
  return name + std::string(kRobotMark);
}

std::string RobotFillName() { return DataDirectory() + "AXROBOTS.DAT"; }

std::string EncodeRobotList(const std::vector<RobotRecord>& robots) {
  std::string out;
  out.reserve(robots.size() * kRobotRecordSize);
  uint8_t buf[kRobotRecordSize];
  for (const RobotRecord& r : robots) {
    EncodeRobot(r, buf);
    out.append(reinterpret_cast<const char*>(buf), sizeof buf);
  }
  return out;
}

bool DecodeRobotList(const std::string& bytes, std::vector<RobotRecord>& robots) {
  robots.clear();
  // Empty bytes pass and give an empty list. The limit keeps each place's number within 16 bits:
  // place 128 is 65535.
  if (bytes.size() % kRobotRecordSize != 0 || bytes.size() / kRobotRecordSize > kRobotRecordsMax) return false;
  for (size_t place = 1; place <= bytes.size() / kRobotRecordSize; ++place) {
    RobotRecord r;
    if (!DecodeRobot(BytesAt(bytes, (place - 1) * kRobotRecordSize), r)) return false;
    // Place 3 must hold 65410. Lookups by number rely on this, as they index the list by number
    // less kFirstRobotNumber.
    if (r.Player.RecordNumber != RobotNumber(place)) return false;
    robots.push_back(r);
  }
  return true;
}

uint16_t ReadRobotList(const Commit& c, std::vector<RobotRecord>& robots) {
  robots.clear();
  std::string bytes;
  if (const uint16_t result = ReadOrEmpty(c, RobotListName(), bytes)) return result;
  return DecodeRobotList(bytes, robots) ? 0 : kIoInvalidData;
}

void StageRobot(Commit& c, const RobotRecord& r) {
  uint8_t buf[kRobotRecordSize];
  EncodeRobot(r, buf);
  // Counts from 0, unlike RobotNumber's place: 65410 gives 2, so the record goes to byte 96. The
  // number must be a robot's, or the subtraction wraps.
  const uint32_t place = r.Player.RecordNumber - uint32_t{kFirstRobotNumber};
  CommitPatch(c, RobotListName(), place * static_cast<uint32_t>(kRobotRecordSize),
              std::string(reinterpret_cast<const char*>(buf), sizeof buf));
}

std::string EncodeFills(const FillSetting fills[kGameSlots]) {
  std::string out(kFillFileSize, '\0');
  for (int s = 0; s < kGameSlots; ++s) {
    uint8_t* p = reinterpret_cast<uint8_t*>(out.data()) + s * kFillRecordSize;
    p[kFillDaysOffset] = fills[s].Days;
    p[kFillLevelOffset] = static_cast<uint8_t>(fills[s].Level);
    PutWord(p + kFillWaitedOffset, fills[s].Waited);
  }
  return out;
}

bool DecodeFills(const std::string& bytes, FillSetting fills[kGameSlots]) {
  if (bytes.size() != kFillFileSize) return false;
  for (int s = 0; s < kGameSlots; ++s) {
    const uint8_t* p = BytesAt(bytes, s * kFillRecordSize);
    FillSetting f;
    f.Days = p[kFillDaysOffset];
    // A level of none of the three is accepted while Days is 0, and the setting then keeps
    // FillSetting's default, so an all-zero record reads as a game that is off.
    if (KnownLevel(p[kFillLevelOffset])) {
      f.Level = static_cast<RobotLevel>(p[kFillLevelOffset]);
    } else if (f.Days != 0) {
      return false;
    }
    f.Waited = GetWord(p + kFillWaitedOffset);
    fills[s] = f;
  }
  return true;
}

uint16_t ReadFills(const Commit& c, FillSetting fills[kGameSlots]) {
  // Cleared first, so that a missing file leaves every game off. After kIoInvalidData the games
  // before the bad record may already be filled in.
  for (int s = 0; s < kGameSlots; ++s) fills[s] = FillSetting{};
  std::string bytes;
  const uint16_t result = CommitRead(c, RobotFillName(), bytes);
  if (result == kIoFileNotFound) return 0;
  if (result != 0) return result;
  return DecodeFills(bytes, fills) ? 0 : kIoInvalidData;
}

void StageFills(Commit& c, const FillSetting fills[kGameSlots]) { CommitWrite(c, RobotFillName(), EncodeFills(fills)); }
