// Fuzzes the league packet reader: the input is read as a packet from the
// board NORTH to the board HUB, first as it is (almost always refused at
// its MAC) and then signed again with the link's key, so that the checks
// after the MAC (kind, tags, the compressed payload's frame and its bounds,
// checksum) meet every kind of header too, and a version 2 packet's payload
// is decompressed. A packet accepted must be what the encoder makes of
// what was read: a version 1 packet exactly its bytes (it has one encoding),
// a version 2 packet one that reads back to the same packet.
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
  if (p.Kind != PacketKind::Orders && p.Kind != PacketKind::State && p.Kind != PacketKind::Acknowledgement) abort();
  if (p.Payload.size() > kMaxPayloadSize) abort();
  const uint8_t version = static_cast<uint8_t>(bytes[kPacketVersionOffset]);
  if (version == 1) {
    if (p.Acknowledged != 0 || EncodePacket(p, kKey, 1) != bytes) abort();
    return;
  }
  const std::string again = EncodePacket(p, kKey);
  Packet back;
  if (again.empty() || DecodePacket(again, kKey, "NORTH", "HUB", back) != PacketFault::None) abort();
  if (back.Kind != p.Kind || back.Sequence != p.Sequence || back.Acknowledged != p.Acknowledged ||
      back.Payload != p.Payload)
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  Check(bytes);
  if (size >= kPacketV1HeaderSize + kPacketMacSize) {
    const size_t signedSize = size - kPacketMacSize;
    unsigned int macSize = 0;
    HMAC(EVP_sha256(), kKey.data(), static_cast<int>(kKey.size()), data, signedSize,
         reinterpret_cast<unsigned char*>(bytes.data() + signedSize), &macSize);
    Check(bytes);
  }
  return 0;
}
