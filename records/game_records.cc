// The shared records: field-by-field codecs and the load and save routines
// of the games master file, the player list, the game data file and the
// fleet file.
#include "records/game_records.h"

#include <cstring>
#include <vector>

#include "kit/drop_files.h"  // CleanName
#include "kit/runtime.h"
#include "records/byte_coding.h"
#include "records/robot_format.h"

namespace {

// Stored flags are written as exactly 1 or 0. The decoders take any non-zero byte as true, so a
// flag byte of 5 comes back as 1 after a load and save.
uint8_t Flag(bool b) { return b ? 1 : 0; }

// 32-bit ship arithmetic that wraps as the stored width does.
int32_t AddShips(int32_t a, int32_t b) {
  // The sum is taken unsigned because signed overflow is undefined in C++: 2147483647 and 1 give
  // -2147483648, as a 32-bit field would hold.
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int32_t SubtractShips(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

void EncodePlanet(const PlanetRecord& p, uint8_t* out) {
  // Clearing first leaves 0 in any byte the puts below do not cover, so equal records encode to
  // equal bytes whatever the buffer held before.
  std::memset(out, 0, kPlanetRecordSize);
  out[kPlanetRowOffset] = p.Row;
  out[kPlanetColumnOffset] = p.Column;
  out[kPlanetOwnerOffset] = p.Owner;
  PutWord(out + kPlanetProductionOffset, p.Production);
  PutLong(out + kPlanetShipsOffset, p.Ships);
  PutLong(out + kPlanetReportedShipsOffset, p.ReportedShips);
}

// Values are taken as stored, with no range check: code that uses Row, Column or Owner as an index
// must bound it first.
void DecodePlanet(const uint8_t* in, PlanetRecord& p) {
  p.Row = in[kPlanetRowOffset];
  p.Column = in[kPlanetColumnOffset];
  p.Owner = in[kPlanetOwnerOffset];
  p.Production = GetWord(in + kPlanetProductionOffset);
  p.Ships = GetLong(in + kPlanetShipsOffset);
  p.ReportedShips = GetLong(in + kPlanetReportedShipsOffset);
}

void EncodeEmpire(const EmpireRecord& e, uint8_t* out) {
  std::memset(out, 0, kEmpireRecordSize);
  PutString(out + kEmpireNameOffset, e.Name, kNameMax);
  PutWord(out + kEmpirePlayerRecordOffset, e.PlayerRecordNumber);
  out[kEmpireFinishedOffset] = Flag(e.Finished);
  out[kEmpireSurrenderOffset] = Flag(e.SurrenderPending);
  out[kEmpireWinnerOffset] = Flag(e.Winner);
  out[kEmpireActiveOffset] = Flag(e.Active);
  PutWord(out + kEmpireLastPlayedOffset, e.LastPlayedTurn);
  out[kEmpirePlanetCountOffset] = e.PlanetCount;
  PutWord(out + kEmpireFleetsOffset, e.FleetsInSpace);
  PutLong(out + kEmpireShipsOffset, e.ShipsInSpace);
}

void DecodeEmpire(const uint8_t* in, EmpireRecord& e) {
  // The cleaned name is what stays in memory, so saving a loaded game writes the cleaned form
  // back, and a decode followed by an encode need not reproduce the name's old bytes.
  e.Name = CleanName(GetString(in + kEmpireNameOffset, kNameMax));
  e.PlayerRecordNumber = GetWord(in + kEmpirePlayerRecordOffset);
  e.Finished = in[kEmpireFinishedOffset] != 0;
  e.SurrenderPending = in[kEmpireSurrenderOffset] != 0;
  e.Winner = in[kEmpireWinnerOffset] != 0;
  e.Active = in[kEmpireActiveOffset] != 0;
  e.LastPlayedTurn = GetWord(in + kEmpireLastPlayedOffset);
  e.PlanetCount = in[kEmpirePlanetCountOffset];
  e.FleetsInSpace = GetWord(in + kEmpireFleetsOffset);
  e.ShipsInSpace = GetLong(in + kEmpireShipsOffset);
}

}  // namespace

void EncodeSlots(const GameSlot slots[kGameSlots], uint8_t out[kMasterFileSize]) {
  std::memset(out, 0, kMasterFileSize);
  // Slots count from 0 here while games count from 1: slot index s is game s + 1.
  for (int s = 0; s < kGameSlots; ++s) {
    uint8_t* p = out + kSlotSize * s;
    const GameSlot& slot = slots[s];
    p[kSlotInProgressOffset] = Flag(slot.InProgress);
    p[kSlotCompletedOffset] = Flag(slot.Completed);
    p[kSlotOpenOffset] = Flag(slot.Open);
    p[kSlotReadyOffset] = Flag(slot.Ready);
    p[kSlotFullOffset] = Flag(slot.Full);
    // Players counts from 1 in memory, but the file has no place for entry 0: entry 3 lies 4 bytes
    // past kSlotPlayersOffset.
    for (int i = 1; i <= kSlotPlayers; ++i) PutWord(p + kSlotPlayersOffset + 2 * (i - 1), slot.Players[i]);
  }
}

void DecodeSlots(const uint8_t in[kMasterFileSize], GameSlot slots[kGameSlots]) {
  for (int s = 0; s < kGameSlots; ++s) {
    const uint8_t* p = in + kSlotSize * s;
    GameSlot& slot = slots[s];
    slot.InProgress = p[kSlotInProgressOffset] != 0;
    slot.Completed = p[kSlotCompletedOffset] != 0;
    slot.Open = p[kSlotOpenOffset] != 0;
    slot.Ready = p[kSlotReadyOffset] != 0;
    slot.Full = p[kSlotFullOffset] != 0;
    // Entry 0 is not in the file, so it is set here, or a reused array would keep its old value.
    slot.Players[0] = 0;
    for (int i = 1; i <= kSlotPlayers; ++i) slot.Players[i] = GetWord(p + kSlotPlayersOffset + 2 * (i - 1));
  }
}

void EncodePlayer(const PlayerRecord& p, uint8_t out[kPlayerRecordSize]) {
  std::memset(out, 0, kPlayerRecordSize);
  PutString(out + kPlayerNameOffset, p.Name, kNameMax);
  PutWord(out + kPlayerRecordNumberOffset, p.RecordNumber);
  out[kPlayerGameOffset] = p.Game;
  out[kPlayerNumberOffset] = p.PlayerNumber;
}

void DecodePlayer(const uint8_t in[kPlayerRecordSize], PlayerRecord& p) {
  p.Name = CleanName(GetString(in + kPlayerNameOffset, kNameMax));
  p.RecordNumber = GetWord(in + kPlayerRecordNumberOffset);
  p.Game = in[kPlayerGameOffset];
  p.PlayerNumber = in[kPlayerNumberOffset];
}

void EncodeGameData(const GameData& g, uint8_t out[kGameDataSize]) {
  std::memset(out, 0, kGameDataSize);
  // The grid is stored row by row without the unused row 0 and column 0: row 2, column 5 lies 20 *
  // 1 + 4 = 24 bytes past kGridOffset.
  for (int r = 1; r <= kGridSize; ++r)
    for (int c = 1; c <= kGridSize; ++c) out[kGridOffset + kGridSize * (r - 1) + (c - 1)] = g.Grid[r][c];
  for (int p = 1; p <= kPlanetCount; ++p)
    EncodePlanet(g.Planets[p], out + kPlanetsOffset + kPlanetRecordSize * (p - 1));
  PutWord(out + kFleetCountOffset, g.FleetCount);
  PutWord(out + kTurnOffset, g.Turn);
  out[kPlayerCountOffset] = g.PlayerCount;
  out[kEmpiresLeftOffset] = g.EmpiresLeft;
  PutWord(out + kEndTurnOffset, g.EndTurn);
  out[kReservedOffset] = g.Reserved1173;
  // Unlike the planets, the empire table does store its entry 0, the Null empire, so the offset
  // takes no minus one. All 11 entries are written, whatever PlayerCount is.
  for (int e = 0; e <= kEmpireMax; ++e)
    EncodeEmpire(g.Empires[e], out + kEmpireTableOffset + kEmpireRecordSize * e);
}

void DecodeGameData(const uint8_t in[kGameDataSize], GameData& g) {
  // Row 0 and column 0 have no bytes in the file. They are set to 0 here, and the test keeps them
  // from forming an offset before the grid's first byte.
  for (int r = 0; r <= kGridSize; ++r)
    for (int c = 0; c <= kGridSize; ++c)
      g.Grid[r][c] = (r >= 1 && c >= 1) ? in[kGridOffset + kGridSize * (r - 1) + (c - 1)] : 0;
  // Planet 0 is not stored either; resetting it keeps nothing of an earlier game when g is reused.
  g.Planets[0] = PlanetRecord{};
  for (int p = 1; p <= kPlanetCount; ++p)
    DecodePlanet(in + kPlanetsOffset + kPlanetRecordSize * (p - 1), g.Planets[p]);
  g.FleetCount = GetWord(in + kFleetCountOffset);
  g.Turn = GetWord(in + kTurnOffset);
  g.PlayerCount = in[kPlayerCountOffset];
  g.EmpiresLeft = in[kEmpiresLeftOffset];
  g.EndTurn = GetWord(in + kEndTurnOffset);
  g.Reserved1173 = in[kReservedOffset];
  for (int e = 0; e <= kEmpireMax; ++e)
    DecodeEmpire(in + kEmpireTableOffset + kEmpireRecordSize * e, g.Empires[e]);
}

// A name passes when CleanName would leave it unchanged. The decoders use the same function, so
// this test and they agree on which characters count.
bool StoredNameClean(const uint8_t* name) {
  const std::string stored = GetString(name, kNameMax);
  return CleanName(stored) == stored;
}

// Checks every entry of the table, the Null empire and those above PlayerCount included, since
// DecodeGameData decodes them all.
bool GameDataNamesClean(const uint8_t in[kGameDataSize]) {
  for (int e = 0; e <= kEmpireMax; ++e)
    if (!StoredNameClean(in + kEmpireTableOffset + kEmpireRecordSize * e + kEmpireNameOffset)) return false;
  return true;
}

// Nothing is cleared first, unlike in the other encoders, and callers pass uninitialised buffers.
// The fields must therefore cover the whole record; one added with a gap would need the buffer
// zeroed.
void EncodeFleet(const FleetRecord& f, uint8_t out[kFleetRecordSize]) {
  out[kFleetFromOffset] = f.From;
  out[kFleetToOffset] = f.To;
  PutWord(out + kFleetLaunchTurnOffset, f.LaunchTurn);
  out[kFleetEmpireOffset] = f.Empire;
  PutLong(out + kFleetShipsOffset, f.Ships);
}

void DecodeFleet(const uint8_t in[kFleetRecordSize], FleetRecord& f) {
  f.From = in[kFleetFromOffset];
  f.To = in[kFleetToOffset];
  f.LaunchTurn = GetWord(in + kFleetLaunchTurnOffset);
  f.Empire = in[kFleetEmpireOffset];
  f.Ships = GetLong(in + kFleetShipsOffset);
}

std::string MasterFileName() { return DataDirectory() + "AXGames.Dat"; }
std::string PlayerListName() { return DataDirectory() + "AXPlayer.Lst"; }
std::string RobotListName() { return DataDirectory() + "AXROBOTS.LST"; }

// Both conditions must hold. A number in the robots' range leads to the robots' list only when the
// game's own list is the board's player list; in another list it stays an ordinary position.
std::string ListHolding(const std::string& gameList, uint16_t r) {
  return IsRobotNumber(r) && gameList == PlayerListName() ? RobotListName() : gameList;
}

namespace {

// Where player record r of list lies: a record of the player list's format,
// or the player part of a robot's record.
uint32_t PlayerRecordOffset(const std::string& list, uint16_t r) {
  // The first robot's record lies at offset 0 and the next one kRobotRecordSize further on. The
  // player part opens each robot record, so nothing more is added.
  if (list == RobotListName())
    return IsRobotNumber(r) ? (r - uint32_t{kFirstRobotNumber}) * static_cast<uint32_t>(kRobotRecordSize) : 0u;
  // Record 1 lies at offset 0. Number 0 is also sent there, because subtracting 1 from it would
  // wrap to a huge offset; ReadPlayerIn refuses 0 on its own.
  return (r >= 1 ? r - 1u : 0u) * static_cast<uint32_t>(kPlayerRecordSize);
}

}  // namespace

// Reads through the commit, so a record already staged in c is seen with its new values. On any
// failure p is left as it was.
uint16_t ReadPlayerIn(const Commit& c, const std::string& list, uint16_t r, PlayerRecord& p) {
  std::string bytes;
  uint16_t result = CommitRead(c, list, bytes);
  const uint64_t at = PlayerRecordOffset(list, r);
  // The record must lie wholly inside the list: one cut short at the end counts as past the end.
  // An earlier error from CommitRead is kept.
  if (result == 0 && (r < 1 || at + kPlayerRecordSize > bytes.size())) result = kIoReadPastEnd;
  if (result == 0) DecodePlayer(BytesAt(bytes, at), p);
  return result;
}

// Gives one character only, so n must stay within 0 to 9; 10 would give a colon.
std::string GameDigit(int n) { return std::string(1, static_cast<char>('0' + n)); }

std::string GameFileName(int game, const std::string& extension) {
  return DataDirectory() + "AXGAME" + GameDigit(game) + extension;
}

void LoadMasterFile(GameSlot slots[kGameSlots], uint8_t mode) {
  uint8_t buf[kMasterFileSize];
  SharedFile f;
  AssignFile(f, MasterFileName());
  // The record size is the size of the whole file, so the single ReadRecord below fetches all
  // slots at once.
  OpenShared(f, kMasterFileSize, mode, 0);
  ReadRecord(f, buf);
  CloseFile(f);
  DecodeSlots(buf, slots);
}

void SaveMasterFile(const GameSlot slots[kGameSlots], uint8_t mode, uint8_t create) {
  uint8_t buf[kMasterFileSize];
  EncodeSlots(slots, buf);
  SharedFile f;
  AssignFile(f, MasterFileName());
  OpenShared(f, kMasterFileSize, mode, create);
  WriteRecord(f, buf);
  CloseFile(f);
}

void ReadPlayer(SharedFile& list, uint16_t r, PlayerRecord& p) {
  uint8_t buf[kPlayerRecordSize];
  // SeekRecord counts from 0 while r counts from 1; r = 0 is taken as the first record.
  SeekRecord(list, r >= 1 ? r - 1u : 0u);
  ReadRecord(list, buf);
  DecodePlayer(buf, p);
}

void WritePlayer(SharedFile& list, uint16_t r, const PlayerRecord& p) {
  uint8_t buf[kPlayerRecordSize];
  EncodePlayer(p, buf);
  SeekRecord(list, r >= 1 ? r - 1u : 0u);
  WriteRecord(list, buf);
}

// Gaps do not matter: entries 4, 0, 7 count as two players.
int CountPlayers(const GameSlot& slot) {
  int n = 0;
  for (int i = 1; i <= 10; ++i)
    if (slot.Players[i] != 0) ++n;
  return n;
}

// A completed game still occupies its slot until its Completed flag is cleared. Ready and Full
// play no part.
bool SlotFree(const GameSlot& slot) {
  return !slot.InProgress && !slot.Completed && !slot.Open;
}

// Returns a game number, not an index: when index 2 is the first free one the result is 3, which
// leaves 0 to mean none.
int FirstFreeSlot(const GameSlot slots[kGameSlots]) {
  for (int s = 0; s < kGameSlots; ++s)
    if (SlotFree(slots[s])) return s + 1;
  return 0;
}

void LoadGameData(int game, GameData& g, uint8_t mode) {
  uint8_t buf[kGameDataSize];
  SharedFile f;
  AssignFile(f, GameFileName(game, ".DAT"));
  OpenShared(f, kGameDataSize, mode, 0);
  ReadRecord(f, buf);
  CloseFile(f);
  DecodeGameData(buf, g);
}

void SaveGameData(int game, const GameData& g, uint8_t mode, uint8_t create) {
  uint8_t buf[kGameDataSize];
  EncodeGameData(g, buf);
  SharedFile f;
  AssignFile(f, GameFileName(game, ".DAT"));
  OpenShared(f, kGameDataSize, mode, create);
  WriteRecord(f, buf);
  CloseFile(f);
}

// Adds p as the record after the list's first `records` ones, as one
// commit; false, writing nothing, when its number would pass
// kMaxCallerRecords. A list that ends right there (or none yet) has the
// record appended, which the journal records by the list's length alone;
// over a torn piece of a record at its end the record is written in place.
static bool AddPlayerRecord(PlayerRecord& p, uint32_t records) {
  // The new number is records + 1, so the last one given is kMaxCallerRecords itself.
  if (records >= kMaxCallerRecords) return false;
  p.RecordNumber = static_cast<uint16_t>(records + 1);
  Commit c;
  c.label = "A new caller's player record";
  uint64_t size = 0;
  if (!RegularFileSize(PlayerListName(), size) || size == uint64_t{records} * kPlayerRecordSize) {
    uint8_t buf[kPlayerRecordSize];
    EncodePlayer(p, buf);
    CommitAppend(c, PlayerListName(), std::string(reinterpret_cast<const char*>(buf), sizeof buf));
  } else {
    // With three whole records and a torn piece after them, the new record is number 4 and is
    // written at three record sizes, over the piece.
    StagePlayer(c, p.RecordNumber, p);
  }
  RunCommit(c);
  return true;
}

// The position (1-based) of the first record of the player list named
// name, r decoded from it; 0 when none is. The scan stops at the end of the
// file, so an empty list is a list with no callers yet rather than a failed
// read. Positions are counted in 32 bits: a list longer than its 16-bit
// record numbers is read to its end.
static uint32_t FindPlayerByName(const std::string& name, PlayerRecord& r) {
  SharedFile list;
  AssignFile(list, PlayerListName());
  OpenShared(list, kPlayerRecordSize, kModeReadDenyNone, 0);
  constexpr uint32_t kBlock = 1024;  // records a read
  std::vector<uint8_t> block(static_cast<size_t>(kBlock) * kPlayerRecordSize);
  uint32_t position = 0;  // of the record matched, 0 none
  uint32_t seen = 0;
  while (position == 0) {
    uint32_t n = ReadRecords(list, block.data(), kBlock);
    if (n == 0) break;
    for (uint32_t i = 0; i < n; ++i) {
      // The name is compared where it lies; only the match is decoded.
      const uint8_t* at = block.data() + static_cast<size_t>(i) * kPlayerRecordSize;
      // The length byte is capped as when decoding, so a damaged one cannot make the comparison
      // run past the name's field.
      const size_t length = at[0] < kNameMax ? at[0] : kNameMax;
      // Lengths are compared first, so Ann does not match Anna. The comparison is byte by byte on
      // the stored name, and case counts.
      if (length == name.size() && std::memcmp(at + 1, name.data(), length) == 0) {
        DecodePlayer(at, r);
        // Seen holds the records of earlier blocks only: a match at index 4 of the second block is
        // position 1024 + 4 + 1 = 1029.
        position = seen + i + 1;
        break;
      }
    }
    seen += n;
  }
  CloseFile(list);
  return position;
}

// Clears, in memory, a record's tie to a game whose slot is neither
// InProgress nor Open.
static void ForgetEndedGame(PlayerRecord& p, const GameSlot slots[kGameSlots]) {
  if (p.Game == 0) return;
  // The upper bound is tested before the slot is indexed, so a Game beyond the last slot counts as
  // ended instead of reading outside the array.
  bool live = p.Game <= kGameSlots && (slots[p.Game - 1].InProgress || slots[p.Game - 1].Open);
  if (!live) {
    p.Game = 0;
    p.PlayerNumber = 0;
  }
}

bool FindOrAddPlayer(const std::string& name, const GameSlot slots[kGameSlots], PlayerRecord& p) {
  p = PlayerRecord{};
  // The name is cut to the stored length before the search. Otherwise a longer name would never
  // match its own record, and each call would add another.
  p.Name = name.substr(0, kNameMax);
  if (!FileExists(PlayerListName())) return AddPlayerRecord(p, 0);
  PlayerRecord r;
  const uint32_t position = FindPlayerByName(p.Name, r);
  // A match beyond the limit is refused as a new caller would be, since numbers up there belong to
  // the robots. Here p holds only the name.
  if (position > kMaxCallerRecords) return false;
  if (position != 0) {
    p = r;
    ForgetEndedGame(p, slots);
    return true;
  }
  // The new record's number is its real position when it is committed;
  // the door looks callers up under the data guard, so two nodes adding
  // callers at once cannot give two records the same number.
  SharedFile list;
  AssignFile(list, PlayerListName());
  OpenShared(list, kPlayerRecordSize, kModeReadDenyNone, 0);
  const uint32_t end = FileSizeInRecords(list);
  CloseFile(list);
  return AddPlayerRecord(p, end);
}

// The launch's effect on the game data.
static void ApplyLaunch(const FleetRecord& record, GameData& g) {
  g.FleetCount = static_cast<uint16_t>(g.FleetCount + 1);
  // The ships move from the planet to the empire's total in space: with 50 on the planet, a launch
  // of 20 leaves 30 and adds 20 below. From is an unchecked byte, hence the bounds.
  if (record.From >= 1 && record.From <= kPlanetCount)
    g.Planets[record.From].Ships = SubtractShips(g.Planets[record.From].Ships, record.Ships);
  // Keeps the index inside the table of 11 empires; 0, the Null empire, is let through.
  if (record.Empire <= 10) {
    EmpireRecord& e = g.Empires[record.Empire];
    e.FleetsInSpace = static_cast<uint16_t>(e.FleetsInSpace + 1);
    e.ShipsInSpace = AddShips(e.ShipsInSpace, record.Ships);
  }
}

void StageMasterFile(Commit& c, const GameSlot slots[kGameSlots]) {
  uint8_t buf[kMasterFileSize];
  EncodeSlots(slots, buf);
  CommitWrite(c, MasterFileName(), std::string(reinterpret_cast<const char*>(buf), sizeof buf));
}

void StageGameData(Commit& c, int game, const GameData& g) {
  uint8_t buf[kGameDataSize];
  EncodeGameData(g, buf);
  CommitWrite(c, GameFileName(game, ".DAT"), std::string(reinterpret_cast<const char*>(buf), sizeof buf));
}

// Writes to the board's player list, so r is a caller's number. For a robot, use StagePlayerIn
// with the list ListHolding gives.
void StagePlayer(Commit& c, uint16_t r, const PlayerRecord& p) { StagePlayerIn(c, PlayerListName(), r, p); }

void StagePlayerIn(Commit& c, const std::string& list, uint16_t r, const PlayerRecord& p) {
  uint8_t buf[kPlayerRecordSize];
  EncodePlayer(p, buf);
  // Only the player part's bytes are patched, so in the robots' list the remainder of the robot's
  // record stays as it is.
  CommitPatch(c, list, PlayerRecordOffset(list, r), std::string(reinterpret_cast<const char*>(buf), sizeof buf));
}

// Changes g at once, before the commit is run. StageGameData encodes g as it stands when called,
// so call it after the launch, or the fleet would be filed without its ships leaving the planet.
void StageFleetLaunch(Commit& c, int game, const FleetRecord& fleet, GameData& g) {
  FleetRecord record = fleet;
  // Whatever LaunchTurn the caller set is replaced. FleetArrived counts from this turn: launched
  // on turn 5 over distance 5, a fleet arrives on turn 7, as 3 * 2 - 1 = 5.
  record.LaunchTurn = g.Turn;
  uint8_t buf[kFleetRecordSize];
  EncodeFleet(record, buf);
  // Whole records only: a torn tail left by a tool is written over.
  const std::string name = GameFileName(game, ".FLT");
  std::string current;
  uint32_t end = 0;
  // Reading through the commit puts a second launch staged in c after the first, not on top of it.
  // Dividing and multiplying again rounds down to whole records; when the file cannot be read, end
  // stays 0.
  if (CommitRead(c, name, current) == 0) end = static_cast<uint32_t>(current.size() / kFleetRecordSize * kFleetRecordSize);
  c.changes.push_back({FileChange::kWrite, name, end, true, std::string(reinterpret_cast<const char*>(buf), sizeof buf)});

  ApplyLaunch(record, g);
}

void AppendFleet(int game, const FleetRecord& fleet, GameData& g) {
  FleetRecord record = fleet;
  record.LaunchTurn = g.Turn;
  uint8_t buf[kFleetRecordSize];
  EncodeFleet(record, buf);
  std::string name = GameFileName(game, ".FLT");
  uint8_t create = FileExists(name) ? 0 : 1;
  SharedFile f;
  AssignFile(f, name);
  OpenShared(f, kFleetRecordSize, kModeWriteDenyAll, create);
  // Records count from 0, so the number of records is the position just after the last one.
  SeekRecord(f, FileSizeInRecords(f));
  WriteRecord(f, buf);
  CloseFile(f);
  ApplyLaunch(record, g);
}

void ReadFleetFile(int game, std::vector<FleetRecord>& fleets) {
  // Cleared before the file is looked for, so a missing file yields an empty list and not the
  // caller's earlier fleets.
  fleets.clear();
  std::string name = GameFileName(game, ".FLT");
  if (!FileExists(name)) return;
  SharedFile f;
  AssignFile(f, name);
  OpenShared(f, kFleetRecordSize, kModeReadDenyNone, 0);
  uint32_t n = FileSizeInRecords(f);
  uint8_t buf[kFleetRecordSize];
  for (uint32_t i = 0; i < n; ++i) {
    ReadRecord(f, buf);
    FleetRecord r;
    DecodeFleet(buf, r);
    fleets.push_back(r);
  }
  CloseFile(f);
}
