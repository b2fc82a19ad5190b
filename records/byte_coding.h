// Little-endian fields at their offsets, for the records' formats.
#ifndef AX_RECORDS_BYTE_CODING_H_
#define AX_RECORDS_BYTE_CODING_H_

#include <cstdint>
#include <cstring>
#include <string>

inline void PutWord(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

inline void PutLong(uint8_t* p, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

inline uint16_t GetWord(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline int32_t GetLong(const uint8_t* p) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(p[i]) << (8 * i);
  return static_cast<int32_t>(u);
}

inline uint32_t GetUnsigned(const uint8_t* p) { return static_cast<uint32_t>(GetLong(p)); }
inline void PutUnsigned(uint8_t* p, uint32_t v) { PutLong(p, static_cast<int32_t>(v)); }

// The bytes of s from offset on, as the decoders take them.
inline const uint8_t* BytesAt(const std::string& s, size_t offset) {
  return reinterpret_cast<const uint8_t*>(s.data()) + offset;
}

// A length byte and room for max characters; the value is cut to max.
inline void PutString(uint8_t* p, const std::string& s, size_t max) {
  const size_t n = s.size() < max ? s.size() : max;
  std::memset(p, 0, max + 1);
  p[0] = static_cast<uint8_t>(n);
  std::memcpy(p + 1, s.data(), n);
}

inline std::string GetString(const uint8_t* p, size_t max) {
  const size_t n = p[0] < max ? p[0] : max;
  return std::string(reinterpret_cast<const char*>(p + 1), n);
}

#endif  // AX_RECORDS_BYTE_CODING_H_
