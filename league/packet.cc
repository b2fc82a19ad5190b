#include "league/packet.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdio>
#include <cstring>

#include "kit/shared_files.h"
#include "records/byte_coding.h"
#include "records/commit.h"
#include "records/league_file.h"

namespace {

// A key file longer than this is not a key file.
constexpr size_t kMaxKeyFileSize = 64 * 1024;

// The tag in a tag field: its characters up to the first NUL; "" when
// anything but NULs follows them or they are not a board tag.
std::string Tag(std::string_view field) {
  std::string tag;
  return Unpadded(field, tag) && ValidBoardTag(tag) ? tag : "";
}

bool Mac(std::string_view bytes, const std::string& key, unsigned char out[kPacketMacSize]) {
  unsigned int size = 0;
  // An empty key still needs a valid pointer.
  static const unsigned char kNoKey = 0;
  const void* k = key.empty() ? static_cast<const void*>(&kNoKey) : key.data();
  return HMAC(EVP_sha256(), k, static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(bytes.data()),
              bytes.size(), out, &size) != nullptr &&
         size == kPacketMacSize;
}

}  // namespace

std::string EncodePacket(const Packet& p, const std::string& key) {
  if (!ValidBoardTag(p.From) || !ValidBoardTag(p.To) || p.Payload.size() > kMaxPayloadSize) return "";
  std::string s;
  s.reserve(kPacketHeaderSize + p.Payload.size() + kPacketMacSize);
  ByteWriter w{s};
  w.Bytes(std::string_view(kPacketMagic, sizeof kPacketMagic));
  w.U8(kPacketVersion);
  w.U8(static_cast<uint8_t>(p.Kind));
  w.Padded(p.From, kPacketTagSize);
  w.Padded(p.To, kPacketTagSize);
  w.U32(p.Sequence);
  w.U32(static_cast<uint32_t>(p.Payload.size()));
  w.U32(Crc32(p.Payload));
  w.Bytes(p.Payload);
  unsigned char mac[kPacketMacSize];
  if (!Mac(s, key, mac)) return "";
  w.Bytes(std::string_view(reinterpret_cast<const char*>(mac), kPacketMacSize));
  return s;
}

PacketFault DecodePacket(std::string_view bytes, const std::string& key, const std::string& expectedFrom,
                         const std::string& expectedTo, Packet& out) {
  if (bytes.size() < kPacketHeaderSize + kPacketMacSize) return PacketFault::TooShort;
  if (bytes.size() > kMaxPacketSize) return PacketFault::TooLarge;
  // The header, whole: the size is checked.
  ByteReader r(bytes);
  const std::string_view magic = r.Bytes(sizeof kPacketMagic);
  const uint8_t version = r.U8();
  const uint8_t kind = r.U8();
  const std::string_view fromField = r.Bytes(kPacketTagSize);
  const std::string_view toField = r.Bytes(kPacketTagSize);
  const uint32_t sequence = r.U32();
  const uint64_t length = r.U32();
  const uint32_t crc = r.U32();
  if (magic != std::string_view(kPacketMagic, sizeof kPacketMagic)) return PacketFault::BadMagic;
  if (version != kPacketVersion) return PacketFault::BadVersion;
  if (kPacketHeaderSize + length + kPacketMacSize != bytes.size()) return PacketFault::BadLength;

  const size_t signedSize = kPacketHeaderSize + static_cast<size_t>(length);
  unsigned char mac[kPacketMacSize];
  if (!Mac(bytes.substr(0, signedSize), key, mac) ||
      CRYPTO_memcmp(mac, bytes.data() + signedSize, kPacketMacSize) != 0)
    return PacketFault::BadAuthentication;

  if (kind != static_cast<uint8_t>(PacketKind::Orders) && kind != static_cast<uint8_t>(PacketKind::State))
    return PacketFault::BadKind;
  const std::string from = Tag(fromField);
  const std::string to = Tag(toField);
  if (from.empty() || to.empty() || from != expectedFrom || to != expectedTo) return PacketFault::BadTags;
  std::string payload(r.Bytes(static_cast<size_t>(length)));
  if (Crc32(payload) != crc) return PacketFault::BadChecksum;

  out.Kind = static_cast<PacketKind>(kind);
  out.From = from;
  out.To = to;
  out.Sequence = sequence;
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
    case PacketFault::BadVersion:
      return "a packet format this program does not know";
    case PacketFault::BadKind:
      return "a packet kind this program does not know";
    case PacketFault::BadLength:
      return "its length disagrees with its size (cut short or extended)";
    case PacketFault::BadTags:
      return "not from this link's board or not for this board";
    case PacketFault::BadChecksum:
      return "its contents fail their checksum";
    case PacketFault::BadAuthentication:
      return "it fails authentication (another key, or altered)";
  }
  return "unknown fault";
}

bool LoadLinkKey(const std::string& path, std::string& key, std::string& error) {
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
    OPENSSL_cleanse(bytes.data(), bytes.size());
    error = "key file " + path + (err != 0 ? std::string(" cannot be read: ") + std::strerror(err)
                                           : std::string(" is too long for a key file"));
    return false;
  }
  while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) bytes.pop_back();
  if (bytes.size() < kMinLinkKeySize) {
    OPENSSL_cleanse(bytes.data(), bytes.size());
    error = "key file " + path + " holds a key shorter than " + std::to_string(kMinLinkKeySize) + " bytes";
    return false;
  }
  key = std::move(bytes);
  return true;
}
