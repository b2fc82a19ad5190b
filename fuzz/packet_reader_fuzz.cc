// Fuzzes the league packet reader: the input is read as a packet from the
// board NORTH to the board HUB, first as it is (almost always refused at
// its MAC) and then signed again with the link's key, so that the checks
// after the MAC (kind, tags, checksum) meet every kind of header too. A
// packet accepted must be exactly what the encoder makes of what was read:
// the format has one encoding of each packet.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "league/packet.h"

namespace {

const std::string kKey = "fuzzing link key, 32 bytes long.";

void Check(std::string_view bytes) {
  Packet p;
  PacketFault fault = DecodePacket(bytes, kKey, "NORTH", "HUB", p);
  if (PacketFaultText(fault) == nullptr) abort();
  if (fault != PacketFault::None) return;
  if (p.From != "NORTH" || p.To != "HUB") abort();
  if (p.Kind != PacketKind::Orders && p.Kind != PacketKind::State) abort();
  if (EncodePacket(p, kKey) != bytes) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  Check(bytes);
  if (size >= kPacketHeaderSize + kPacketMacSize) {
    const size_t signedSize = size - kPacketMacSize;
    unsigned int macSize = 0;
    HMAC(EVP_sha256(), kKey.data(), static_cast<int>(kKey.size()), data, signedSize,
         reinterpret_cast<unsigned char*>(bytes.data() + signedSize), &macSize);
    Check(bytes);
  }
  return 0;
}
