// Little-endian fields for every binary format of the system. Formats
// read front to back (the journal, the league's files, packets and their
// payloads) are written with one ByteWriter and read with one ByteReader;
// the records' fixed formats (records/game_records.cc) are coded in place
// with the fixed-offset helpers below. A format's offsets and sizes are
// named together in its own header (league/packet.h,
// records/journal_format.h, records/league_record_format.h,
// league/payload_format.h, the sequence file's in league/transport.h).
// A string field of a record is a length byte followed by room for its
// maximum length (records/record_format.h).
#ifndef AX_RECORDS_BYTE_CODING_H_
#define AX_RECORDS_BYTE_CODING_H_

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// Appends fields to out, each right after the one before.
struct ByteWriter {
  std::string& out;

  void U8(uint8_t v) { out += static_cast<char>(v); }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void Bytes(std::string_view s) { out.append(s.data(), s.size()); }
  // A length byte and the bytes, cut to 255.
  void Counted8(std::string_view s) {
    s = s.substr(0, 255);
    U8(static_cast<uint8_t>(s.size()));
    Bytes(s);
  }
  // A 32-bit length and the bytes.
  void Counted32(std::string_view s) {
    U32(static_cast<uint32_t>(s.size()));
    Bytes(s);
  }
  // s in a field of width bytes, cut to it, the rest NULs.
  void Padded(std::string_view s, size_t width) {
    s = s.substr(0, width);
    Bytes(s);
    out.append(width - s.size(), '\0');
  }
  // A record's string field: a length byte and room for max characters,
  // the value cut to max, the room after it NULs.
  void Field(std::string_view s, size_t max) {
    s = s.substr(0, max);
    U8(static_cast<uint8_t>(s.size()));
    Padded(s, max);
  }
  // n NULs.
  void Zeros(size_t n) { out.append(n, '\0'); }
};

// Reads fields of bytes front to back, from a position. A read that would
// go past the end fails softly: it gives 0 (or nothing), and the reader
// stays failed, every later read giving 0 too, so a decoder reads a whole
// format and asks once whether it held (Ok), or whether it held and
// every byte was read (Done). The bytes must outlive the reader and what
// it gave as views.
class ByteReader {
 public:
  explicit ByteReader(std::string_view bytes, size_t at = 0) : bytes_(bytes), at_(at), ok_(at <= bytes.size()) {}
  // Never over a string about to go: the reader keeps a view of it.
  explicit ByteReader(std::string&& bytes, size_t at = 0) = delete;

  uint8_t U8() { return Take(1) ? static_cast<uint8_t>(bytes_[at_++]) : 0; }
  uint16_t U16() { return static_cast<uint16_t>(Number(2)); }
  uint32_t U32() { return Number(4); }
  int32_t I32() { return static_cast<int32_t>(Number(4)); }
  std::string_view Bytes(size_t n) {
    if (!Take(n)) return {};
    const std::string_view s = bytes_.substr(at_, n);
    at_ += n;
    return s;
  }
  // A length byte and as many bytes.
  std::string_view Counted8() { return Bytes(U8()); }
  // A 32-bit length and as many bytes.
  std::string_view Counted32() { return Bytes(U32()); }
  // A record's string field of room max: its value, cut to max.
  std::string Field(size_t max) {
    const uint8_t n = U8();
    const std::string_view room = Bytes(max);
    return std::string(room.substr(0, n < max ? n : max));
  }

  bool Ok() const { return ok_; }
  // Every read held and every byte was read.
  bool Done() const { return ok_ && at_ == bytes_.size(); }
  size_t Position() const { return at_; }
  size_t Left() const { return ok_ ? bytes_.size() - at_ : 0; }

 private:
  bool Take(size_t n) {
    if (ok_ && bytes_.size() - at_ < n) ok_ = false;
    return ok_;
  }
  uint32_t Number(int size) {
    if (!Take(static_cast<size_t>(size))) return 0;
    uint32_t v = 0;
    for (int i = 0; i < size; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes_[at_ + i])) << (8 * i);
    at_ += static_cast<size_t>(size);
    return v;
  }

  std::string_view bytes_;
  size_t at_ = 0;
  bool ok_ = true;
};

// The text of a field padded with NULs (ByteWriter::Padded): its bytes
// before the first NUL; false when anything but NULs follows them.
inline bool Unpadded(std::string_view field, std::string& text) {
  size_t end = field.find('\0');
  if (end == std::string_view::npos) end = field.size();
  if (field.find_first_not_of('\0', end) != std::string_view::npos) return false;
  text.assign(field.substr(0, end));
  return true;
}

// The fixed-offset helpers: a field at p, for a record coded in place.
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
