/*
 * Bytes enter at WriteIndex and leave at ReadIndex, both wrapping from 1023 to 0; Count alone
 * tells a full ring from an empty one, since the indices are equal in both cases.
 */
#include "kit/receive_ring.h"

#include <string.h>

void RingClear(ReceiveRing& r) {
  memset(r.Bytes, ' ', sizeof r.Bytes);
  r.WriteIndex = r.ReadIndex = r.Count = 0;
}

void RingStore(ReceiveRing& r, const uint8_t* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (r.Count >= kReceiveBufferSize) return;  // full: the rest is lost
    r.Bytes[r.WriteIndex] = bytes[i];
    r.WriteIndex = (r.WriteIndex + 1) % kReceiveBufferSize;
    ++r.Count;
  }
}

bool RingTake(ReceiveRing& r, char& c) {
  if (r.Count == 0) return false;
  c = static_cast<char>(r.Bytes[r.ReadIndex]);
  r.ReadIndex = (r.ReadIndex + 1) % kReceiveBufferSize;
  --r.Count;
  return true;
}

void RingPurge(ReceiveRing& r) {
  // The bytes stay in the array; only the indices and Count change.
  r.ReadIndex = r.WriteIndex;
  r.Count = 0;
}
