// The receive ring every back-end of the caller's line keeps: 1024 bytes
// taken from the line and not yet read by the program. When it is full,
// further received bytes are lost until the program reads some.
#ifndef AX_KIT_RECEIVE_RING_H_
#define AX_KIT_RECEIVE_RING_H_

#include <cstddef>
#include <cstdint>

constexpr size_t kReceiveBufferSize = 1024;

struct ReceiveRing {
  uint8_t Bytes[kReceiveBufferSize];
  size_t WriteIndex = 0;
  size_t ReadIndex = 0;
  size_t Count = 0;
};

// Empties the ring and fills it with spaces (when a line is opened).
void RingClear(ReceiveRing& r);

// Stores n received bytes; those that do not fit are lost.
void RingStore(ReceiveRing& r, const uint8_t* bytes, size_t n);

// Takes the oldest byte into c; false when the ring is empty.
bool RingTake(ReceiveRing& r, char& c);

// Drops everything waiting.
void RingPurge(ReceiveRing& r);

#endif  // AX_KIT_RECEIVE_RING_H_
