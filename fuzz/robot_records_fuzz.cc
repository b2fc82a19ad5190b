// Fuzzes the robots' files' readers: the input is read as the robots' list
// AXROBOTS.LST and as the fill settings AXROBOTS.DAT. What decodes must
// hold names of at most 39 characters without control characters, numbers
// that are the robots' own in place, known levels, and encode to bytes
// that decode and encode again to the very same bytes; a list is
// accepted only whole (whole records, at most 128).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "records/robot_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<RobotRecord> robots;
  if (DecodeRobotList(bytes, robots)) {
    if (bytes.size() != robots.size() * kRobotRecordSize || robots.size() > kRobotRecordsMax) abort();
    for (size_t i = 0; i < robots.size(); ++i) {
      const RobotRecord& r = robots[i];
      if (r.Player.Name.size() > kNameMax || r.Player.RecordNumber != RobotNumber(i + 1)) abort();
      for (char c : r.Player.Name)
        if (static_cast<unsigned char>(c) < 32 || c == 127) abort();
      if (std::string(RobotLevelName(r.Level)) == "?") abort();
    }
    const std::string once = EncodeRobotList(robots);
    std::vector<RobotRecord> again;
    if (!DecodeRobotList(once, again) || EncodeRobotList(again) != once) abort();
  }
  FillSetting fills[kGameSlots];
  if (DecodeFills(bytes, fills)) {
    if (bytes.size() != kFillFileSize) abort();
    const std::string once = EncodeFills(fills);
    FillSetting again[kGameSlots];
    if (!DecodeFills(once, again) || EncodeFills(again) != once) abort();
  }
  return 0;
}
