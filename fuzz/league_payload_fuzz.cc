// Fuzzes the readers of what an authenticated league packet carries: the
// input is read as an order payload and as a state payload, and as a
// version 2 packet's compressed payload (its first 4 bytes the size the
// header would give, the rest the zstd frame): decompressed, bounded, and
// what it gives read as both payloads. A payload
// read is written again and read back the same; a state read is judged by
// its files' formats (StateRefusal), the same verdict for the same state.
// The league's files beside them (the order queue, the notices, the
// sequence file) are read the same way; a sequence file of this version
// read is written again to the very bytes it was read from, one of
// version 1 to one that reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "league/league_sync.h"
#include "league/packet.h"
#include "league/transport.h"

namespace {

void CheckOrders(const std::string& bytes) {
  OrderPayload p;
  if (!DecodeOrderPayload(bytes, p)) return;
  OrderPayload again;
  const std::string written = EncodeOrderPayload(p);
  if (!DecodeOrderPayload(written, again) || EncodeOrderPayload(again) != written) abort();
}

void CheckState(const std::string& bytes) {
  StatePayload p;
  if (!DecodeStatePayload(bytes, p)) return;
  const std::string refusal = StateRefusal(p);
  StatePayload again;
  const std::string written = EncodeStatePayload(p);
  if (!DecodeStatePayload(written, again) || EncodeStatePayload(again) != written) abort();
  if (StateRefusal(again) != refusal) abort();
}

void CheckFiles(const std::string& bytes) {
  OrderQueue q, q2;
  if (DecodeOrderQueue(bytes, q)) {
    const std::string written = EncodeOrderQueue(q);
    if (!DecodeOrderQueue(written, q2) || EncodeOrderQueue(q2) != written) abort();
  }
  std::vector<Notice> n, n2;
  if (DecodeNotices(bytes, n)) {
    const std::string written = EncodeNotices(n);
    if (!DecodeNotices(written, n2) || EncodeNotices(n2) != written) abort();
  }
  std::vector<LinkSequence> links, again;
  if (DecodeSequenceFile(bytes, links)) {
    const std::string written = EncodeSequenceFile(links);
    if (bytes[kSequenceVersionOffset] == kSequenceVersion && written != bytes) abort();
    if (!DecodeSequenceFile(written, again) || EncodeSequenceFile(again) != written) abort();
  }
}

void CheckCompressed(const std::string& bytes) {
  if (bytes.size() < 4) return;
  uint32_t size = 0;
  for (int i = 0; i < 4; ++i) size |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << (8 * i);
  std::string payload;
  if (!DecompressPayload(std::string_view(bytes).substr(4), size, payload)) return;
  if (payload.size() != size || size > kMaxPayloadSize) abort();
  std::string back;
  if (!DecompressPayload(CompressPayload(payload), payload.size(), back) || back != payload) abort();
  CheckOrders(payload);
  CheckState(payload);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  CheckOrders(bytes);
  CheckState(bytes);
  CheckFiles(bytes);
  CheckCompressed(bytes);
  return 0;
}
