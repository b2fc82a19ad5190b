// The formats of the league's records beside the game files
// (records/league_orders.h says what each holds). All numbers
// little-endian; a string field is a length byte and room for its maximum
// length, as in the records (records/record_format.h).
//
// An order, 54 bytes, in AXLEAGUE.ORD and in an order packet's payload:
//   0 number (4)  4 kind (1)  5 game (1)  6 turn (2)  8 caller (1+39)
//   48 from (1)  49 to (1)  50 ships (4, signed)
// AXLEAGUE.ORD: a header of 12 bytes (the next order number, the highest
// order number a notice was kept for, the value of that sent to the hub
// last; 4 each), then the orders, oldest first. An empty file is an empty
// queue.
// AXLEAGUE.HUB: 18-byte records, one per member: the tag (1+8), the number
// of the last of its orders applied (4), the CRC-32 of the last state
// payload sent to it (4), and 1 when it waits for the state (1): it has
// sent orders since, acknowledged another state than the last sent, or
// its link was re-synced.
// AXLEAGUE.NTC: notices one after another, each a 55-byte head (the board
// (1+8), the order number (4), the caller (1+39), the text's length (2))
// and the text, at most 1024 bytes.
#ifndef AX_RECORDS_LEAGUE_RECORD_FORMAT_H_
#define AX_RECORDS_LEAGUE_RECORD_FORMAT_H_

#include <cstddef>

#include "records/league_file.h"
#include "records/record_format.h"

// An order.
constexpr size_t kOrderNumberOffset = 0;
constexpr size_t kOrderKindOffset = 4;
constexpr size_t kOrderGameOffset = 5;
constexpr size_t kOrderTurnOffset = 6;
constexpr size_t kOrderCallerOffset = 8;
constexpr size_t kOrderFromOffset = 48;
constexpr size_t kOrderToOffset = 49;
constexpr size_t kOrderShipsOffset = 50;
constexpr size_t kOrderSize = 54;
static_assert(kOrderCallerOffset + 1 + kNameMax == kOrderFromOffset && kOrderShipsOffset + 4 == kOrderSize);

// AXLEAGUE.ORD's header.
constexpr size_t kQueueNextNumberOffset = 0;
constexpr size_t kQueueNoticesKeptOffset = 4;
constexpr size_t kQueueNoticesSentOffset = 8;
constexpr size_t kOrderQueueHeaderSize = 12;

// A record of AXLEAGUE.HUB.
constexpr size_t kHubTagOffset = 0;
constexpr size_t kHubLastAppliedOffset = 9;
constexpr size_t kHubStateSentOffset = 13;
constexpr size_t kHubAskedOffset = 17;
constexpr size_t kHubRecordSize = 18;
static_assert(kHubTagOffset + 1 + kBoardTagMax == kHubLastAppliedOffset && kHubAskedOffset + 1 == kHubRecordSize);

// A notice's head in AXLEAGUE.NTC, and its text.
constexpr size_t kNoticeBoardOffset = 0;
constexpr size_t kNoticeNumberOffset = 9;
constexpr size_t kNoticeCallerOffset = 13;
constexpr size_t kNoticeTextLengthOffset = 53;
constexpr size_t kNoticeHeadSize = 55;
constexpr size_t kNoticeTextMax = 1024;
static_assert(kNoticeBoardOffset + 1 + kBoardTagMax == kNoticeNumberOffset &&
              kNoticeCallerOffset + 1 + kNameMax == kNoticeTextLengthOffset &&
              kNoticeTextLengthOffset + 2 == kNoticeHeadSize);

#endif  // AX_RECORDS_LEAGUE_RECORD_FORMAT_H_
