// League packets: the files two boards of a league exchange through their
// mailer, and the link keys that authenticate them. A packet comes from
// another machine and is checked whole before anything of it is used.
//
// Format v1, all numbers little-endian:
//   0    4   magic "AXLP"
//   4    1   version (1)
//   5    1   kind: 1 orders (member to hub), 2 state (hub to member)
//   6    8   from tag, ASCII, padded with NUL
//   14   8   to tag, padded with NUL
//   22   4   sequence number (per link and direction, from 1)
//   26   4   payload length N
//   30   4   CRC-32 of the payload (records' Crc32)
//   34   N   payload
//   34+N 32  HMAC-SHA256 of bytes 0 .. 34+N-1, keyed with the link's secret
// A whole packet is at most kMaxPacketSize bytes.
#ifndef AX_LEAGUE_PACKET_H_
#define AX_LEAGUE_PACKET_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The format's constants.
constexpr char kPacketMagic[4] = {'A', 'X', 'L', 'P'};
constexpr uint8_t kPacketVersion = 1;
constexpr size_t kPacketTagSize = 8;
constexpr size_t kPacketMagicOffset = 0;
constexpr size_t kPacketVersionOffset = 4;
constexpr size_t kPacketKindOffset = 5;
constexpr size_t kPacketFromOffset = 6;
constexpr size_t kPacketToOffset = 14;
constexpr size_t kPacketSequenceOffset = 22;
constexpr size_t kPacketLengthOffset = 26;
constexpr size_t kPacketCrcOffset = 30;
constexpr size_t kPacketHeaderSize = 34;  // the payload starts here
constexpr size_t kPacketMacSize = 32;     // HMAC-SHA256
static_assert(kPacketVersionOffset == kPacketMagicOffset + sizeof kPacketMagic &&
              kPacketToOffset == kPacketFromOffset + kPacketTagSize &&
              kPacketSequenceOffset == kPacketToOffset + kPacketTagSize && kPacketCrcOffset + 4 == kPacketHeaderSize);
constexpr size_t kMaxPacketSize = size_t{16} << 20;
constexpr size_t kMaxPayloadSize = kMaxPacketSize - kPacketHeaderSize - kPacketMacSize;

// A link's shared secret is at least this long.
constexpr size_t kMinLinkKeySize = 16;

enum class PacketKind : uint8_t { Orders = 1, State = 2 };

struct Packet {
  PacketKind Kind = PacketKind::Orders;
  std::string From, To;   // board tags
  uint32_t Sequence = 0;  // per link and direction, from 1
  std::string Payload;
};

// The packet's bytes, authenticated with key; "" when it cannot be encoded
// (a tag that is not a board tag, a payload beyond kMaxPayloadSize).
std::string EncodePacket(const Packet& p, const std::string& key);

enum class PacketFault {
  None,
  TooShort,           // shorter than a header and a MAC
  TooLarge,           // longer than kMaxPacketSize
  BadMagic,
  BadVersion,
  BadKind,
  BadLength,          // the payload length disagrees with the size
  BadTags,            // not from expectedFrom to expectedTo
  BadChecksum,        // the payload's CRC-32
  BadAuthentication,  // the MAC: another key, or bytes changed
};

// Checks everything, in this order: the framing (size, magic, version,
// length), the MAC (compared in constant time), then what the MAC vouches
// for: kind, tags (From == expectedFrom, To == expectedTo), payload CRC.
// out is filled only when the packet is sound (PacketFault::None).
PacketFault DecodePacket(std::string_view bytes, const std::string& key, const std::string& expectedFrom,
                         const std::string& expectedTo, Packet& out);

// A fault in words, for the league's log.
const char* PacketFaultText(PacketFault f);

// Reads a link's key file: the secret is the file's bytes less the line
// ends after them. Refused (false, error saying why, never the secret) when
// the file is missing or unreadable, not a regular file, open to its group
// or others in any way (as ssh refuses a private key), or shorter than
// kMinLinkKeySize.
bool LoadLinkKey(const std::string& path, std::string& key, std::string& error);

#endif  // AX_LEAGUE_PACKET_H_
