/*
 * Builds and checks the authenticated packets that boards exchange, and loads the key each link
 * uses. EncodePacket writes header and payload, then appends a MAC over both; DecodePacket checks
 * the framing first, so that its fixed offsets are valid, then the MAC, and only then interprets
 * the remaining fields. LoadLinkKey supplies the key, which must be the same on both boards.
 * Nothing is kept between calls.
 */
#include "league/packet.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "records/commit.h"
#include "records/league_file.h"

namespace {

// A key file longer than this is not a key file.
constexpr size_t kMaxKeyFileSize = 64 * 1024;

// Lowest byte first, whatever the machine's own order: 258 becomes 02 01 00 00.
void PutU32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint32_t GetU32(std::string_view s, size_t at) {
  uint32_t v = 0;
  // The inner cast to uint8_t matters where char is signed: a byte such as 0x80 would otherwise
  // extend its sign into the higher bytes. The caller must ensure that at + 4 lies within s.
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(s[at + i])) << (8 * i);
  return v;
}

void PutTag(std::string& s, const std::string& tag) {
  s += tag;
  // A tag longer than kPacketTagSize would make this count wrap, so EncodePacket validates both
  // tags first. "NORTH" gets 3 NULs.
  s.append(kPacketTagSize - tag.size(), '\0');
}

// The tag in a tag field: its characters up to the first NUL; "" when
// anything but NULs follows them or they are not a board tag.
std::string GetTag(std::string_view s, size_t at) {
  std::string_view field = s.substr(at, kPacketTagSize);
  size_t end = field.find('\0');
  // A tag that fills all 8 bytes has no NUL; the search below then starts at the end and finds
  // nothing.
  if (end == std::string_view::npos) end = field.size();
  if (field.find_first_not_of('\0', end) != std::string_view::npos) return "";
  std::string tag(field.substr(0, end));
  return ValidBoardTag(tag) ? tag : "";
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
  // An empty result cannot be mistaken for a packet, since even one without payload has 66 bytes.
  // The size limit also keeps the length within its 32-bit field.
  if (!ValidBoardTag(p.From) || !ValidBoardTag(p.To) || p.Payload.size() > kMaxPayloadSize) return "";
  std::string s;
  s.reserve(kPacketHeaderSize + p.Payload.size() + kPacketMacSize);
  s.append(kPacketMagic, sizeof kPacketMagic);
  s += static_cast<char>(kPacketVersion);
  s += static_cast<char>(p.Kind);
  PutTag(s, p.From);
  PutTag(s, p.To);
  PutU32(s, p.Sequence);
  PutU32(s, static_cast<uint32_t>(p.Payload.size()));
  PutU32(s, Crc32(p.Payload));
  s += p.Payload;
  unsigned char mac[kPacketMacSize];
  // s holds exactly the header and payload here; the MAC has to be computed before it is appended,
  // as DecodePacket leaves it out too.
  if (!Mac(s, key, mac)) return "";
  s.append(reinterpret_cast<const char*>(mac), kPacketMacSize);
  return s;
}

PacketFault DecodePacket(std::string_view bytes, const std::string& key, const std::string& expectedFrom,
                         const std::string& expectedTo, Packet& out) {
  if (bytes.size() < kPacketHeaderSize + kPacketMacSize) return PacketFault::TooShort;
  if (bytes.size() > kMaxPacketSize) return PacketFault::TooLarge;
  if (bytes.compare(0, sizeof kPacketMagic, std::string_view(kPacketMagic, sizeof kPacketMagic)) != 0)
    return PacketFault::BadMagic;
  if (static_cast<uint8_t>(bytes[kPacketVersionOffset]) != kPacketVersion) return PacketFault::BadVersion;
  // Kept in 64 bits so that the sum below cannot wrap: in 32 bits a length of 4294967295 plus 66
  // would come out as 65. A file of 100 bytes must state 34.
  const uint64_t length = GetU32(bytes, kPacketLengthOffset);
  if (kPacketHeaderSize + length + kPacketMacSize != bytes.size()) return PacketFault::BadLength;

  const size_t signedSize = kPacketHeaderSize + static_cast<size_t>(length);
  unsigned char mac[kPacketMacSize];
  if (!Mac(bytes.substr(0, signedSize), key, mac) ||
      CRYPTO_memcmp(mac, bytes.data() + signedSize, kPacketMacSize) != 0)
    return PacketFault::BadAuthentication;

  const uint8_t kind = static_cast<uint8_t>(bytes[kPacketKindOffset]);
  if (kind != static_cast<uint8_t>(PacketKind::Orders) && kind != static_cast<uint8_t>(PacketKind::State))
    return PacketFault::BadKind;
  const std::string from = GetTag(bytes, kPacketFromOffset);
  const std::string to = GetTag(bytes, kPacketToOffset);
  // GetTag returns "" for a malformed field, so the empty tests keep such a field from matching an
  // empty expected tag.
  if (from.empty() || to.empty() || from != expectedFrom || to != expectedTo) return PacketFault::BadTags;
  std::string payload(bytes.substr(kPacketHeaderSize, static_cast<size_t>(length)));
  if (Crc32(payload) != GetU32(bytes, kPacketCrcOffset)) return PacketFault::BadChecksum;

  out.Kind = static_cast<PacketKind>(kind);
  out.From = from;
  out.To = to;
  // Handed over as read: repeats and gaps in the sequence are not checked here.
  out.Sequence = GetU32(bytes, kPacketSequenceOffset);
  out.Payload = std::move(payload);
  return PacketFault::None;
}

const char* PacketFaultText(PacketFault f) {
  // With no default case, compilers that warn about unhandled enum values can point out a new
  // fault without a text.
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
  // O_NONBLOCK keeps open from waiting on a FIFO before the file type is checked, and O_NOCTTY
  // keeps a terminal from becoming the controlling one.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    error = "key file " + path + " cannot be read: " + std::strerror(errno);
    return false;
  }
  struct stat st{};
  // Asks about the open descriptor, not the path, so the file checked is the file read even if the
  // path is replaced meanwhile.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    error = "key file " + path + " is not a regular file";
    return false;
  }
  // Mode 0640 leaves 0040 under this mask and is refused; 0600 and 0400 leave 0.
  if ((st.st_mode & 0077) != 0) {
    close(fd);
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    error = "key file " + path + " is open to its group or others (mode " + mode + "); it must be 0600 or stricter";
    return false;
  }
  std::string bytes;
  char chunk[4096];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The message is built before close, which may change errno.
      error = "key file " + path + " cannot be read: " + std::strerror(errno);
      close(fd);
      return false;
    }
    if (n == 0) break;
    bytes.append(chunk, static_cast<size_t>(n));
    // Tested after each chunk, so an oversized file is given up at most 4096 bytes past the limit.
    if (bytes.size() > kMaxKeyFileSize) {
      close(fd);
      error = "key file " + path + " is too long for a key file";
      return false;
    }
  }
  close(fd);
  // A plain memset on a buffer that is not read again may be optimised away; OPENSSL_cleanse is
  // not.
  OPENSSL_cleanse(chunk, sizeof chunk);
  while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) bytes.pop_back();
  // Measured without the trailing line ends: 15 characters and a newline make a 16-byte file but
  // are still too short. Trailing spaces count as part of the key.
  if (bytes.size() < kMinLinkKeySize) {
    OPENSSL_cleanse(bytes.data(), bytes.size());
    error = "key file " + path + " holds a key shorter than " + std::to_string(kMinLinkKeySize) + " bytes";
    return false;
  }
  key = std::move(bytes);
  return true;
}
