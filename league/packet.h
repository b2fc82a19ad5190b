// League packets: the files two boards of a league exchange through their
// mailer, and the link keys that authenticate them. A packet comes from
// another machine and is checked whole before anything of it is used.
//
// Format v2 (the one sent), all numbers little-endian:
//   0    4   magic "AXLP"
//   4    1   version (2)
//   5    1   kind: 1 orders (member to hub), 2 state (hub to member),
//            3 acknowledgement (member to hub, no payload)
//   6    8   from tag, ASCII, padded with NUL
//   14   8   to tag, padded with NUL
//   22   4   sequence number (per link and direction, from 1)
//   26   4   acknowledged: the last sequence number the sender has taken in
//            from the receiver on this link (0 none)
//   30   4   payload length N, as sent (compressed)
//   34   4   the payload's size once decompressed
//   38   4   CRC-32 of the decompressed payload (records' Crc32)
//   42   N   the payload, one zstd frame that holds its size (none when
//            the payload is empty: N and the size 0)
//   42+N 32  HMAC-SHA256 of bytes 0 .. 42+N-1 (the bytes as sent), keyed
//            with the link's secret
// Format v1 (still taken in, from a board not yet upgraded):
//   0 magic, 4 version (1), 5 kind (1 or 2), 6 from, 14 to, 22 sequence,
//   26 payload length N, 30 CRC-32 of the payload, 34 the payload as it is,
//   34+N the HMAC of bytes 0 .. 34+N-1. It acknowledges nothing (0).
// A whole packet is at most kMaxPacketSize bytes, and a payload, once
// decompressed, at most kMaxPayloadSize: a payload that says it is larger,
// or turns out larger, is refused before it is read further.
#ifndef AX_LEAGUE_PACKET_H_
#define AX_LEAGUE_PACKET_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// The format's constants.
constexpr char kPacketMagic[4] = {'A', 'X', 'L', 'P'};
constexpr uint8_t kPacketVersion = 2;      // the version this program writes, and the newest it knows
constexpr uint8_t kPacketOldestVersion = 1;
constexpr size_t kPacketTagSize = 8;
constexpr size_t kPacketMagicOffset = 0;
constexpr size_t kPacketVersionOffset = 4;
constexpr size_t kPacketKindOffset = 5;
constexpr size_t kPacketFromOffset = 6;
constexpr size_t kPacketToOffset = 14;
constexpr size_t kPacketSequenceOffset = 22;
// v2.
constexpr size_t kPacketAcknowledgedOffset = 26;
constexpr size_t kPacketLengthOffset = 30;
constexpr size_t kPacketSizeOffset = 34;
constexpr size_t kPacketCrcOffset = 38;
constexpr size_t kPacketHeaderSize = 42;  // the payload starts here
// v1.
constexpr size_t kPacketV1LengthOffset = 26;
constexpr size_t kPacketV1CrcOffset = 30;
constexpr size_t kPacketV1HeaderSize = 34;
constexpr size_t kPacketMacSize = 32;     // HMAC-SHA256
static_assert(kPacketVersionOffset == kPacketMagicOffset + sizeof kPacketMagic &&
              kPacketToOffset == kPacketFromOffset + kPacketTagSize &&
              kPacketSequenceOffset == kPacketToOffset + kPacketTagSize &&
              kPacketAcknowledgedOffset == kPacketSequenceOffset + 4 &&
              kPacketLengthOffset == kPacketAcknowledgedOffset + 4 && kPacketSizeOffset == kPacketLengthOffset + 4 &&
              kPacketCrcOffset + 4 == kPacketHeaderSize && kPacketV1CrcOffset + 4 == kPacketV1HeaderSize);
constexpr size_t kMaxPacketSize = size_t{16} << 20;
// A payload, decompressed, at most: what a v1 packet of kMaxPacketSize carries.
constexpr size_t kMaxPayloadSize = kMaxPacketSize - kPacketV1HeaderSize - kPacketMacSize;
// The zstd level packets are compressed with (docs/league.md tells why this
// one). The reader takes a frame of any level.
constexpr int kPacketCompressionLevel = 1;

// A link's shared secret is at least this long.
constexpr size_t kMinLinkKeySize = 16;

enum class PacketKind : uint8_t { Orders = 1, State = 2, Acknowledgement = 3 };

struct Packet {
  PacketKind Kind = PacketKind::Orders;
  std::string From, To;       // board tags
  uint32_t Sequence = 0;      // per link and direction, from 1
  uint32_t Acknowledged = 0;  // the last number the sender took in from the receiver
  std::string Payload;        // as it is (decompressed)
};

// The packet's bytes in format version (kPacketVersion, or 1 as a board
// not yet upgraded writes it: no acknowledgement, no compression, only
// orders and state), authenticated with key; "" when it cannot be encoded
// (a tag that is not a board tag, a payload beyond kMaxPayloadSize, a
// packet beyond kMaxPacketSize, a kind or version the format has not).
std::string EncodePacket(const Packet& p, const std::string& key, uint8_t version = kPacketVersion);

enum class PacketFault {
  None,
  TooShort,           // shorter than a header and a MAC
  TooLarge,           // longer than kMaxPacketSize
  BadMagic,
  NewerVersion,       // a version above the newest this program knows
  BadVersion,         // a version below the oldest it knows (0)
  BadKind,
  BadLength,          // the payload length disagrees with the size
  BadTags,            // not from expectedFrom to expectedTo
  BadCompression,     // not one zstd frame of the size the header gives
  PayloadTooLarge,    // decompressed, beyond kMaxPayloadSize
  BadChecksum,        // the payload's CRC-32
  BadAuthentication,  // the MAC: another key, or bytes changed
};

// Checks everything, in this order: the framing (size, magic, version,
// length), the MAC (compared in constant time) over the bytes as sent,
// then what the MAC vouches for: kind, tags (From == expectedFrom, To ==
// expectedTo), the decompressed size (at most kMaxPayloadSize, declared and
// found), the payload CRC. out is filled only when the packet is sound
// (PacketFault::None). newestVersion is the newest format the reader
// knows: kPacketVersion, lower only to play a board not yet upgraded.
PacketFault DecodePacket(std::string_view bytes, const std::string& key, const std::string& expectedFrom,
                         const std::string& expectedTo, Packet& out, uint8_t newestVersion = kPacketVersion);

// What a run of the league program sets up once for all its packets, and
// uses for each: HMAC-SHA256 (Nettle's, keyed anew for each packet with its
// link's key), zstd's compression and decompression contexts, and the last
// payload compressed with its frame, so that one state sent to several
// members is compressed once. EncodePacket and DecodePacket are made with
// one of their own, set up for that one packet. The MAC is Nettle's rather
// than OpenSSL's for what a run costs to start: libnettle loads in about
// 0.1 ms, where libcrypto's loading and the fetch of its HMAC took about
// 2 ms of a run of a few milliseconds; the bytes are the same.
class PacketCodec {
 public:
  explicit PacketCodec(int level = kPacketCompressionLevel);
  ~PacketCodec();
  PacketCodec(const PacketCodec&) = delete;
  PacketCodec& operator=(const PacketCodec&) = delete;

  // As EncodePacket and DecodePacket.
  std::string Encode(const Packet& p, const std::string& key, uint8_t version = kPacketVersion);
  PacketFault Decode(std::string_view bytes, const std::string& key, const std::string& expectedFrom,
                     const std::string& expectedTo, Packet& out, uint8_t newestVersion = kPacketVersion);

  // payload compressed as a v2 packet carries it ("" for an empty one, or
  // when zstd fails), and its CRC-32 (records' Crc32); for the same payload
  // as the last one asked for, neither is made again.
  const std::string& Compressed(std::string_view payload);
  uint32_t PayloadCrc(std::string_view payload);
  // How many payloads were compressed, for the tests of the reuse.
  int Compressions() const { return compressions_; }

 private:
  struct Contexts;
  void Mac(std::string_view bytes, const std::string& key, unsigned char out[kPacketMacSize]);
  // Makes payload the last one: its CRC taken, its frame not yet made.
  void Remember(std::string_view payload);
  std::unique_ptr<Contexts> c_;
  int level_;
  int compressions_ = 0;
  // The last payload, its CRC-32 and, once made, its frame.
  bool haveLast_ = false, haveCompressed_ = false;
  uint32_t lastCrc_ = 0;
  std::string lastPayload_, lastCompressed_;
};

// A fault in words, for the league's log.
const char* PacketFaultText(PacketFault f);
// The same, naming the versions for a version fault: the packet's (read
// from bytes) and the newest the reader knows.
std::string PacketFaultText(PacketFault f, std::string_view bytes, uint8_t newestVersion = kPacketVersion);

// A payload compressed as a v2 packet carries it ("" for an empty one), at
// level (any zstd level: a reader takes them all), and back: false unless
// compressed is one zstd frame that declares size and decompresses to
// exactly size bytes, size at most kMaxPayloadSize.
std::string CompressPayload(std::string_view payload, int level = kPacketCompressionLevel);
bool DecompressPayload(std::string_view compressed, size_t size, std::string& out);

// Reads a link's key file: the secret is the file's bytes less the line
// ends after them. Refused (false, error saying why, never the secret) when
// the file is missing or unreadable, not a regular file, open to its group
// or others in any way (as ssh refuses a private key), or shorter than
// kMinLinkKeySize.
bool LoadLinkKey(const std::string& path, std::string& key, std::string& error);

#endif  // AX_LEAGUE_PACKET_H_
