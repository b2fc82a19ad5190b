/*
 * Builds a league packet's bytes, checks and unpacks received ones, and reads the key files that
 * sign both. Encoding gets the payload's zstd frame and CRC from the codec's memory of its last
 * payload, writes the header and frame, then appends the MAC over all of it. Decoding goes the
 * other way: sizes first, the MAC next, and only then kind, tags and payload. The codec's HMAC and
 * zstd contexts and its last payload change from call to call, so one codec must not serve two
 * threads at once.
 */
#include "league/packet.h"

#include <nettle/hmac.h>
#include <nettle/memops.h>
#include <string.h>
#include <zstd.h>

#include <cstdio>
#include <cstring>

#include "kit/shared_files.h"
#include "records/byte_coding.h"
#include "records/commit.h"
#include "records/league_file.h"

namespace {

// A key file longer than this is not a key file.
constexpr size_t kMaxKeyFileSize = 64 * 1024;
// 2^24 bytes: a window as large as the largest payload, no larger.
constexpr int kMaxWindowLog = 24;
// 2^24 is 16777216 and kMaxPayloadSize 16777150 (the packet limit less 34 and 32), so raising the
// packet limit stops the build here until the window grows too.
static_assert((size_t{1} << kMaxWindowLog) >= kMaxPayloadSize);

// The tag in a tag field: its characters up to the first NUL; "" when
// anything but NULs follows them or they are not a board tag.
std::string Tag(std::string_view field) {
  std::string tag;
  // The empty string stands for a refused field, so callers have to test for it before they
  // compare tags.
  return Unpadded(field, tag) && ValidBoardTag(tag) ? tag : "";
}

// A payload's frame, decompressed with d: as DecompressPayload.
bool Decompress(ZSTD_DCtx* d, std::string_view compressed, size_t size, std::string& out) {
  out.clear();
  // Tested before the buffer below is allocated at this size. It also keeps size far from the huge
  // values zstd returns for an unknown content size or an error, so a frame that does not declare
  // its size cannot match.
  if (size > kMaxPayloadSize) return false;
  // An empty payload travels as no bytes at all; even a valid zstd frame of empty content is
  // refused here.
  if (size == 0) return compressed.empty();
  // One frame, declaring the size the header gives: a frame that says
  // more is refused before a byte is decompressed.
  if (ZSTD_findFrameCompressedSize(compressed.data(), compressed.size()) != compressed.size() ||
      ZSTD_getFrameContentSize(compressed.data(), compressed.size()) != size)
    return false;
  // The context is needed only from here on, so an empty payload decodes even when none could be
  // made.
  if (d == nullptr) return false;
  std::string bytes(size, '\0');
  // The room is exactly size bytes: a frame that yields more makes zstd report an error, and one
  // that yields less is caught by n != size.
  const size_t n = ZSTD_decompressDCtx(d, bytes.data(), bytes.size(), compressed.data(), compressed.size());
  if (ZSTD_isError(n) || n != size) return false;
  out = std::move(bytes);
  return true;
}

// A decompression context that takes no window larger than a payload may be.
ZSTD_DCtx* NewDecompressor() {
  ZSTD_DCtx* d = ZSTD_createDCtx();
  // A context that does not take the limit is freed and reported as null, which Decompress turns
  // into a refusal.
  if (d != nullptr && ZSTD_isError(ZSTD_DCtx_setParameter(d, ZSTD_d_windowLogMax, kMaxWindowLog))) {
    ZSTD_freeDCtx(d);
    return nullptr;
  }
  return d;
}

}  // namespace

std::string CompressPayload(std::string_view payload, int level) {
  if (payload.empty()) return "";
  // With room for zstd's worst case, compression cannot fail for want of space; the string is cut
  // to the frame's real size afterwards.
  std::string out(ZSTD_compressBound(payload.size()), '\0');
  const size_t n = ZSTD_compress(out.data(), out.size(), payload.data(), payload.size(), level);
  if (ZSTD_isError(n)) return "";
  out.resize(n);
  return out;
}

bool DecompressPayload(std::string_view compressed, size_t size, std::string& out) {
  ZSTD_DCtx* d = NewDecompressor();
  const bool ok = Decompress(d, compressed, size, out);
  ZSTD_freeDCtx(d);
  return ok;
}

struct PacketCodec::Contexts {
  hmac_sha256_ctx mac;
  ZSTD_CCtx* compressor = nullptr;
  ZSTD_DCtx* decompressor = nullptr;
};

PacketCodec::PacketCodec(int level) : c_(std::make_unique<Contexts>()), level_(level) {
  // A context that cannot be made is not reported here. It shows later: Encode gives "" for a v2
  // packet with a payload, and Decode gives BadCompression. Version 1 packets need neither
  // context.
  c_->compressor = ZSTD_createCCtx();
  c_->decompressor = NewDecompressor();
}

PacketCodec::~PacketCodec() {
  // The last link key's pads are not left in freed memory.
  explicit_bzero(&c_->mac, sizeof c_->mac);
  // zstd's free functions accept null, so a context that was never made needs no test.
  ZSTD_freeCCtx(c_->compressor);
  ZSTD_freeDCtx(c_->decompressor);
}

void PacketCodec::Mac(std::string_view bytes, const std::string& key, unsigned char out[kPacketMacSize]) {
  static_assert(kPacketMacSize == SHA256_DIGEST_SIZE);
  // The context is keyed again on every call, since successive packets may belong to links with
  // different keys.
  hmac_sha256_set_key(&c_->mac, key.size(), reinterpret_cast<const uint8_t*>(key.data()));
  hmac_sha256_update(&c_->mac, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
  hmac_sha256_digest(&c_->mac, kPacketMacSize, out);
}

void PacketCodec::Remember(std::string_view payload) {
  // haveLast_ is needed because lastPayload_ starts out empty: without it a first, empty payload
  // would pass for one already remembered, and its CRC would never be computed.
  if (haveLast_ && payload == lastPayload_) return;
  lastPayload_.assign(payload);
  lastCrc_ = Crc32(lastPayload_);
  // The old frame belongs to the previous payload and must go with it, as Compressed returns this
  // string even when it makes no new frame.
  lastCompressed_.clear();
  haveLast_ = true;
  haveCompressed_ = false;
}

uint32_t PacketCodec::PayloadCrc(std::string_view payload) {
  Remember(payload);
  return lastCrc_;
}

const std::string& PacketCodec::Compressed(std::string_view payload) {
  Remember(payload);
  // The result is a reference to the codec's own string, good until another payload is asked for.
  if (haveCompressed_ || payload.empty() || c_->compressor == nullptr) return lastCompressed_;
  ++compressions_;
  // The frame ZSTD_compress makes (it runs this on a context of its own),
  // made in room left unfilled (a frame is a small part of its bound) and
  // kept at its size.
  const size_t bound = ZSTD_compressBound(payload.size());
  const std::unique_ptr<char[]> room(new char[bound]);
  const size_t n = ZSTD_compressCCtx(c_->compressor, room.get(), bound, payload.data(), payload.size(), level_);
  lastCompressed_.assign(room.get(), ZSTD_isError(n) ? 0 : n);
  // A failed compression leaves the flag false, so asking again for the same payload tries again.
  haveCompressed_ = !lastCompressed_.empty();
  return lastCompressed_;
}

std::string EncodePacket(const Packet& p, const std::string& key, uint8_t version) {
  PacketCodec codec;
  return codec.Encode(p, key, version);
}

PacketFault DecodePacket(std::string_view bytes, const std::string& key, const std::string& expectedFrom,
                         const std::string& expectedTo, Packet& out, uint8_t newestVersion) {
  PacketCodec codec;
  return codec.Decode(bytes, key, expectedFrom, expectedTo, out, newestVersion);
}

std::string PacketCodec::Encode(const Packet& p, const std::string& key, uint8_t version) {
  if (!ValidBoardTag(p.From) || !ValidBoardTag(p.To) || p.Payload.size() > kMaxPayloadSize) return "";
  if (version != kPacketVersion && version != kPacketOldestVersion) return "";
  // An acknowledgement exists only in version 2, so asking for one in version 1 gives "".
  if (p.Kind != PacketKind::Orders && p.Kind != PacketKind::State &&
      (p.Kind != PacketKind::Acknowledgement || version == kPacketOldestVersion))
    return "";
  const bool v1 = version == kPacketOldestVersion;
  // In version 2 this views the codec's lastCompressed_. It stays valid down to w.Bytes(sent)
  // because PayloadCrc is asked for the same payload, which Remember leaves alone; asking for a
  // different one in between would destroy the frame.
  const std::string_view sent = v1 ? std::string_view(p.Payload) : std::string_view(Compressed(p.Payload));
  // No bytes for a payload that has some means compression failed; sending on would produce a
  // packet that the reader refuses.
  if (sent.empty() && !p.Payload.empty()) return "";
  const size_t header = v1 ? kPacketV1HeaderSize : kPacketHeaderSize;
  // A payload within its own limit can still be too much here. The largest, 16777150 bytes, just
  // fits version 1 (34 + 16777150 + 32 = 16777216), but the version 2 header is 8 bytes longer, so
  // its frame may take at most 16777142.
  if (header + sent.size() + kPacketMacSize > kMaxPacketSize) return "";
  std::string s;
  s.reserve(header + sent.size() + kPacketMacSize);
  ByteWriter w{s};
  w.Bytes(std::string_view(kPacketMagic, sizeof kPacketMagic));
  w.U8(version);
  w.U8(static_cast<uint8_t>(p.Kind));
  w.Padded(p.From, kPacketTagSize);
  w.Padded(p.To, kPacketTagSize);
  w.U32(p.Sequence);
  if (!v1) w.U32(p.Acknowledged);
  w.U32(static_cast<uint32_t>(sent.size()));
  if (!v1) w.U32(static_cast<uint32_t>(p.Payload.size()));
  w.U32(PayloadCrc(p.Payload));
  w.Bytes(sent);
  unsigned char mac[kPacketMacSize];
  // The MAC is computed while s ends with the payload, then appended, so it does not cover itself.
  Mac(s, key, mac);
  w.Bytes(std::string_view(reinterpret_cast<const char*>(mac), kPacketMacSize));
  return s;
}

PacketFault PacketCodec::Decode(std::string_view bytes, const std::string& key, const std::string& expectedFrom,
                                const std::string& expectedTo, Packet& out, uint8_t newestVersion) {
  // The smallest version 1 packet is 34 + 32 = 66 bytes, which also covers the fields read before
  // the version is known.
  if (bytes.size() < kPacketV1HeaderSize + kPacketMacSize) return PacketFault::TooShort;
  if (bytes.size() > kMaxPacketSize) return PacketFault::TooLarge;
  // The header, whole: the size is checked.
  ByteReader r(bytes);
  const std::string_view magic = r.Bytes(sizeof kPacketMagic);
  const uint8_t version = r.U8();
  const uint8_t kind = r.U8();
  const std::string_view fromField = r.Bytes(kPacketTagSize);
  const std::string_view toField = r.Bytes(kPacketTagSize);
  const uint32_t sequence = r.U32();
  if (magic != std::string_view(kPacketMagic, sizeof kPacketMagic)) return PacketFault::BadMagic;
  if (version > newestVersion) return PacketFault::NewerVersion;
  if (version < kPacketOldestVersion) return PacketFault::BadVersion;
  const bool v1 = version == kPacketOldestVersion;
  const size_t header = v1 ? kPacketV1HeaderSize : kPacketHeaderSize;
  // A version 2 packet needs at least 42 + 32 = 74 bytes: one of 70 passes the first size test and
  // stops here, before its longer header is read.
  if (bytes.size() < header + kPacketMacSize) return PacketFault::TooShort;
  const uint32_t acknowledged = v1 ? 0 : r.U32();
  // Held in 64 bits so that the sum below cannot wrap, even for a length field of 4294967295.
  const uint64_t length = r.U32();
  const uint64_t size = v1 ? length : r.U32();
  const uint32_t crc = r.U32();
  // The sum must match exactly: a version 2 packet with 100 payload bytes is 42 + 100 + 32 = 174
  // bytes long. This is also what keeps the MAC's and the payload's reads inside bytes.
  if (header + length + kPacketMacSize != bytes.size()) return PacketFault::BadLength;

  const size_t signedSize = header + static_cast<size_t>(length);
  unsigned char mac[kPacketMacSize];
  Mac(bytes.substr(0, signedSize), key, mac);
  if (!memeql_sec(mac, bytes.data() + signedSize, kPacketMacSize))
    return PacketFault::BadAuthentication;

  if (kind != static_cast<uint8_t>(PacketKind::Orders) && kind != static_cast<uint8_t>(PacketKind::State) &&
      (kind != static_cast<uint8_t>(PacketKind::Acknowledgement) || v1))
    return PacketFault::BadKind;
  const std::string from = Tag(fromField);
  const std::string to = Tag(toField);
  // The empty tests matter when an expected tag is itself empty, since a malformed field would
  // otherwise equal it.
  if (from.empty() || to.empty() || from != expectedFrom || to != expectedTo) return PacketFault::BadTags;
  // Gives an oversized payload its own fault, which Decompress would report as BadCompression.
  // Version 1 cannot reach it, as the packet limit already holds its length to kMaxPayloadSize.
  if (size > kMaxPayloadSize) return PacketFault::PayloadTooLarge;
  const std::string_view sent = r.Bytes(static_cast<size_t>(length));
  std::string payload;
  if (v1) {
    payload.assign(sent);
  } else if (!Decompress(c_->decompressor, sent, static_cast<size_t>(size), payload)) {
    return PacketFault::BadCompression;
  }
  if (Crc32(payload) != crc) return PacketFault::BadChecksum;

  // Nothing can fail from here on, so after any fault out still holds what the caller had in it.
  out.Kind = static_cast<PacketKind>(kind);
  out.From = from;
  out.To = to;
  out.Sequence = sequence;
  out.Acknowledged = acknowledged;
  out.Payload = std::move(payload);
  return PacketFault::None;
}

const char* PacketFaultText(PacketFault f) {
  switch (f) {
    case PacketFault::None:
      return "sound";
    case PacketFault::TooShort:
      return "too short for a packet";
    case PacketFault::TooLarge:
      return "larger than a packet may be";
    case PacketFault::BadMagic:
      return "not a league packet";
    case PacketFault::NewerVersion:
      return "a newer packet format than this program knows: upgrade axleague";
    case PacketFault::BadVersion:
      return "a packet format this program does not know";
    case PacketFault::BadKind:
      return "a packet kind this program does not know";
    case PacketFault::BadLength:
      return "its length disagrees with its size (cut short or extended)";
    case PacketFault::BadTags:
      return "not from this link's board or not for this board";
    case PacketFault::BadCompression:
      return "its compressed payload is not one zstd frame of the size it gives";
    case PacketFault::PayloadTooLarge:
      return "its payload, decompressed, would be larger than a payload may be";
    case PacketFault::BadChecksum:
      return "its contents fail their checksum";
    case PacketFault::BadAuthentication:
      return "it fails authentication (another key, or altered)";
  }
  return "unknown fault";
}

std::string PacketFaultText(PacketFault f, std::string_view bytes, uint8_t newestVersion) {
  // The cast matters where char is signed: a version byte of 200 would otherwise print as -56.
  const std::string version =
      bytes.size() > kPacketVersionOffset ? std::to_string(static_cast<uint8_t>(bytes[kPacketVersionOffset])) : "?";
  if (f == PacketFault::NewerVersion)
    return "packet format version " + version + ", newer than this board's version " +
           std::to_string(newestVersion) + ": upgrade axleague on this board";
  if (f == PacketFault::BadVersion)
    return "packet format version " + version + ", which no version of axleague writes (this board knows " +
           std::to_string(kPacketOldestVersion) + " to " + std::to_string(newestVersion) + ")";
  return PacketFaultText(f);
}

bool LoadLinkKey(const std::string& path, std::string& key, std::string& error) {
  // Cleared first, so a caller that gets false never holds an earlier key.
  key.clear();
  NamedFile f;
  if (const int err = OpenNamedFile(f, path, true)) {
    error = "key file " + path + " cannot be read: " + std::strerror(err);
    return false;
  }
  if (!f.regular) {
    error = "key file " + path + " is not a regular file";
    return false;
  }
  // Any permission bit for group or others refuses the key, before its bytes are read: 0640 leaves
  // 0040 and fails, while 0600 and 0400 leave 0 and pass.
  if ((f.permissions & 0077) != 0) {
    CloseNamedFile(f);
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(f.permissions));
    error = "key file " + path + " is open to its group or others (mode " + mode + "); it must be 0600 or stricter";
    return false;
  }
  std::string bytes;
  bool whole = false;
  const int err = ReadNamedFile(f, kMaxKeyFileSize, bytes, whole);
  CloseNamedFile(f);
  if (err != 0 || !whole) {
    // Even a failed or partial read may have put part of the secret in this buffer, so it is wiped
    // before it is freed.
    explicit_bzero(bytes.data(), bytes.size());
    error = "key file " + path + (err != 0 ? std::string(" cannot be read: ") + std::strerror(err)
                                           : std::string(" is too long for a key file"));
    return false;
  }
  while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) bytes.pop_back();
  // Measured without the line ends: 15 characters and CR LF make a 17-byte file but a key one byte
  // too short. Spaces are not trimmed and count as part of the key.
  if (bytes.size() < kMinLinkKeySize) {
    explicit_bzero(bytes.data(), bytes.size());
    error = "key file " + path + " holds a key shorter than " + std::to_string(kMinLinkKeySize) + " bytes";
    return false;
  }
  key = std::move(bytes);
  return true;
}
