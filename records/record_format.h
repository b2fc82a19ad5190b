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
// The most records the player list can number: record numbers, and the
// games' Players entries, are 16-bit.
constexpr uint32_t kMaxPlayerRecords = 65535;
constexpr size_t kPlanetRecordSize = 17;
constexpr size_t kEmpireRecordSize = 55;
constexpr size_t kGameDataSize = 1782;
// The game data's table of empires 0 (the Null empire) to 10, each a
// record of kEmpireRecordSize whose name comes first.
constexpr size_t kEmpireTableOffset = 1177;
constexpr size_t kFleetRecordSize = 9;
constexpr size_t kNameMax = 39;

#endif  // AX_RECORDS_RECORD_FORMAT_H_
