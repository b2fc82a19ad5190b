// Fuzzes the record codecs: the input is read as each record of the system
// (the games master file, a player record, the game data, a fleet record).
// Decoding must give names of at most 39 characters without control
// characters, and a record encoded from what was decoded must decode and
// encode again to the very same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "records/game_records.h"
#include "records/record_format.h"

namespace {

// The input's first `size` bytes, padded with the input repeated (or zeros).
std::vector<uint8_t> Record(const uint8_t* data, size_t n, size_t size) {
  std::vector<uint8_t> r(size, 0);
  for (size_t i = 0; i < size && n > 0; ++i) r[i] = data[i % n];
  return r;
}

void CheckName(const std::string& name) {
  if (name.size() > kNameMax) abort();
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) abort();
  }
}

template <typename T, typename Decode, typename Encode>
void FixedPoint(const std::vector<uint8_t>& in, Decode decode, Encode encode, void (*check)(const T&)) {
  T first;
  decode(in.data(), first);
  check(first);
  std::vector<uint8_t> once(in.size()), twice(in.size());
  encode(first, once.data());
  T second;
  decode(once.data(), second);
  encode(second, twice.data());
  if (once != twice) abort();
}

void CheckPlayer(const PlayerRecord& p) { CheckName(p.Name); }
void CheckGame(const GameData& g) {
  for (const EmpireRecord& e : g.Empires) CheckName(e.Name);
}
void CheckFleet(const FleetRecord&) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::vector<uint8_t> in = Record(data, size, kMasterFileSize);
    GameSlot a[8], b[8];
    DecodeSlots(in.data(), a);
    std::vector<uint8_t> once(kMasterFileSize), twice(kMasterFileSize);
    EncodeSlots(a, once.data());
    DecodeSlots(once.data(), b);
    EncodeSlots(b, twice.data());
    if (once != twice) abort();
    for (const GameSlot& s : b)
      if (CountPlayers(s) > 10) abort();
  }
  FixedPoint<PlayerRecord>(Record(data, size, kPlayerRecordSize), DecodePlayer, EncodePlayer,
                           CheckPlayer);
  FixedPoint<GameData>(
      Record(data, size, kGameDataSize),
      [](const uint8_t* in, GameData& g) { DecodeGameData(in, g); },
      [](const GameData& g, uint8_t* out) { EncodeGameData(g, out); }, CheckGame);
  FixedPoint<FleetRecord>(Record(data, size, kFleetRecordSize), DecodeFleet, EncodeFleet, CheckFleet);
  return 0;
}
