// Fuzzes the readers of what an authenticated league packet carries: the
// input is read as an order payload and as a state payload. A payload
// read is written again and read back the same; a state read is judged by
// its files' formats (StateRefusal), the same verdict for the same state.
// The league's files beside them (the order queue, the notices, the
// sequence file) are read the same way; a sequence file read is written
// again to the very bytes it was read from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "league/league_sync.h"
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
  std::vector<LinkSequence> links;
  if (DecodeSequenceFile(bytes, links) && EncodeSequenceFile(links) != bytes) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  CheckOrders(bytes);
  CheckState(bytes);
  CheckFiles(bytes);
  return 0;
}
