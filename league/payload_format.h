// The payloads a league packet carries (league/packet.h frames them). All
// numbers little-endian; a block is a 4-byte length and that many bytes.
//
// An order packet's payload (member to hub): every order the member has
// not yet seen acknowledged:
//   0 the highest order number the member has kept a notice for (4)
//   4 the number of orders n (4)
//   8 n orders of kOrderSize bytes (records/league_record_format.h),
//     oldest first, and nothing after them
// A state packet's payload (hub to member): the league's whole state:
//   0    the number of the last order of that member the hub applied (4)
//   4    the games master file (kMasterFileSize, 264 bytes); the member
//        takes the league slots' records from it
//   268  the league slots as the hub has them (1 byte, bit n-1 for slot n)
//   269  the roster: a block
//        for each league slot, in order, for each of .DAT .FLT .LOG .MAP
//        (kLeagueGameFiles, league/league_sync.h): 1 byte (1 the file
//        exists, 0 it does not) and a block (empty for a file that does not)
//        the notices of the member's callers: a block, in the notice file's
//        format (records/league_record_format.h)
//        and nothing after them
// Every length is checked against what is left of the payload; a payload
// that does not parse is refused whole.
#ifndef AX_LEAGUE_PAYLOAD_FORMAT_H_
#define AX_LEAGUE_PAYLOAD_FORMAT_H_

#include <cstddef>
#include <cstdint>

#include "records/record_format.h"

// An order payload.
constexpr size_t kOrderPayloadNoticesKeptOffset = 0;
constexpr size_t kOrderPayloadCountOffset = 4;
constexpr size_t kOrderPayloadOrdersOffset = 8;

// A state payload, up to its first block.
constexpr size_t kStateLastAppliedOffset = 0;
constexpr size_t kStateMasterOffset = 4;
constexpr size_t kStateSlotsOffset = kStateMasterOffset + kMasterFileSize;
constexpr size_t kStateRosterOffset = kStateSlotsOffset + 1;
static_assert(kStateSlotsOffset == 268 && kStateRosterOffset == 269);

// The byte before a game file's block.
constexpr uint8_t kStateFileAbsent = 0;
constexpr uint8_t kStateFilePresent = 1;

#endif  // AX_LEAGUE_PAYLOAD_FORMAT_H_
