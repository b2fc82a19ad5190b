// League packets: a round trip of each kind and of a version 1 packet,
// every way a packet read from another board can be wrong (its compressed
// payload too), and the link key files.
#include "league/packet.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <zstd.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include "records/commit.h"
#include "testing/temp_dir.h"

namespace {

// Twenty-four bytes. The case of a key that is a prefix cuts the first 16 from it, so it must stay
// longer than 16 or that case would sign with the right key.
const std::string kKey = "link secret, twenty-four";

// The sound packet the tests start from. Acknowledged is left at its default, so a test that looks
// at that field sets it first.
Packet Sample(PacketKind kind = PacketKind::Orders) {
  Packet p;
  p.Kind = kind;
  p.From = "NORTH";
  p.To = "HUB";
  // Four different bytes, so that the byte order shows: in the packet they must stand as 04 03 02
  // 01.
  p.Sequence = 0x01020304;
  // The length is given because a plain C string would end at the first NUL. The text is 18 bytes
  // with its inner NUL and the 0xFF; 19 takes in the literal's own terminator too, so the payload
  // also ends in a NUL.
  p.Payload = std::string("orders\0with a NUL\xff", 19);
  return p;
}

// Writes v over four bytes already there, lowest byte first: 0x01020304 becomes 04 03 02 01. It
// does not grow s, so at + 4 must not pass its end.
void PutU32At(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The MAC made again over the bytes before it, as a peer holding the key
// would: a change made this way passes authentication and must be caught
// by the checks after it.
std::string Resign(std::string bytes, const std::string& key = kKey) {
  // The bytes must hold at least a MAC's room at their end, whatever stands in it; with fewer the
  // unsigned subtraction would wrap.
  const size_t signedSize = bytes.size() - kPacketMacSize;
  unsigned int size = 0;
  // The digest goes straight over the last bytes of the copy taken by value, so the caller's
  // packet keeps its old MAC. SHA-256 gives 32 bytes, and the room at the end must be that large.
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(bytes.data()),
       signedSize, reinterpret_cast<unsigned char*>(bytes.data() + signedSize), &size);
  return bytes;
}

std::string U32(uint32_t v) {
  std::string s(4, '\0');
  PutU32At(s, 0, v);
  return s;
}

// Bytes zstd cannot make smaller.
std::string Noise(size_t n) {
  std::string s(n, '\0');
  // A fixed nonzero start makes each run give the same bytes, so a failure can be repeated. It
  // also means a shorter noise is the beginning of a longer one.
  uint32_t x = 2463534242u;
  for (char& c : s) {
    // A 32-bit xorshift step: from a nonzero x it never comes to zero, where it would stick. Just
    // the low byte of each state is kept.
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return s;
}

TEST(PacketTest, EachKindRoundTripsFieldByField) {
  for (PacketKind kind : {PacketKind::Orders, PacketKind::State, PacketKind::Acknowledgement}) {
    // No payload, a short one with NULs and a high byte in it, and one of 70000 bytes. The last is
    // more than 65535, so its size needs the third byte of the size field.
    for (const std::string& payload : {std::string(), Sample().Payload, std::string(70000, 'x')}) {
      // An acknowledgement carries no payload, so of the three it is tried with the empty one.
      if (kind == PacketKind::Acknowledgement && !payload.empty()) continue;
      Packet p = Sample(kind);
      // Unlike the sequence in each byte, so that the two fields written in each other's place
      // would show.
      p.Acknowledged = 0x0A0B0C0D;
      p.Payload = payload;
      const std::string bytes = EncodePacket(p, kKey);
      const std::string sent = CompressPayload(payload);
      // Nothing compresses to nothing, not to a zstd frame of no content; a packet without a
      // payload is therefore just header and MAC.
      EXPECT_EQ(sent.empty(), payload.empty());
      ASSERT_EQ(bytes.size(), kPacketHeaderSize + sent.size() + kPacketMacSize);
      // The header at the offsets the format gives.
      EXPECT_EQ(bytes.substr(0, 4), "AXLP");
      EXPECT_EQ(bytes[kPacketVersionOffset], 2);
      EXPECT_EQ(bytes[kPacketKindOffset], static_cast<char>(kind));
      // A tag fills eight bytes, padded with NULs: five letters and three NULs here. The explicit
      // length keeps the padding in the expected string.
      EXPECT_EQ(bytes.substr(kPacketFromOffset, 8), std::string("NORTH\0\0\0", 8));
      EXPECT_EQ(bytes.substr(kPacketToOffset, 8), std::string("HUB\0\0\0\0\0", 8));
      EXPECT_EQ(bytes.substr(kPacketSequenceOffset, 4), "\x04\x03\x02\x01");
      EXPECT_EQ(bytes.substr(kPacketAcknowledgedOffset, 4), "\x0D\x0C\x0B\x0A");
      // Two sizes stand in the header: this one counts the compressed bytes that follow it, the
      // next one the payload once decompressed. The CRC, too, is of the payload before
      // compression.
      EXPECT_EQ(bytes.substr(kPacketLengthOffset, 4), U32(static_cast<uint32_t>(sent.size())));
      EXPECT_EQ(bytes.substr(kPacketSizeOffset, 4), U32(static_cast<uint32_t>(payload.size())));
      EXPECT_EQ(bytes.substr(kPacketCrcOffset, 4), U32(Crc32(payload)));
      EXPECT_EQ(bytes.substr(kPacketHeaderSize, sent.size()), sent);
      EXPECT_EQ(Resign(bytes), bytes);  // the MAC is HMAC-SHA256 of everything before it, as sent
      std::string back;
      // The size comes from outside the frame, as the reader has it from the header, and must
      // agree with what the frame holds.
      ASSERT_TRUE(DecompressPayload(sent, payload.size(), back));
      EXPECT_EQ(back, payload);

      Packet out;
      ASSERT_EQ(DecodePacket(bytes, kKey, "NORTH", "HUB", out), PacketFault::None);
      EXPECT_EQ(out.Kind, kind);
      EXPECT_EQ(out.From, "NORTH");
      EXPECT_EQ(out.To, "HUB");
      EXPECT_EQ(out.Sequence, 0x01020304u);
      EXPECT_EQ(out.Acknowledged, 0x0A0B0C0Du);
      EXPECT_EQ(out.Payload, payload);
    }
  }
  // The acknowledgement a member sends with nothing else to say: the
  // header and the MAC, nothing more.
  Packet ack = Sample(PacketKind::Acknowledgement);
  ack.Payload.clear();
  EXPECT_EQ(EncodePacket(ack, kKey).size(), kPacketHeaderSize + kPacketMacSize);
}

// A board not yet upgraded sends version 1: no acknowledgement, the payload
// as it is. A version 2 board takes it in; a board of version 1 refuses a
// version 2 packet and says which versions meet.
// The bytes each kind of packet has always had for one fixed input,
// recorded from the encoder as it was before the league's codec kept its
// contexts from packet to packet (zstd 1.5.4; a packet with a payload at
// levels 15, the level once sent, and 1, the level sent now). A run's
// codec, reused for packet after packet, makes them still, and the reader
// takes them whatever their level.
std::string FixturePayload() {
  std::string s;
  for (int i = 0; i < 40; ++i)
    s += "Turn " + std::to_string(150 + i % 7) + ": fleet of " + std::to_string(10 + i % 5) + " ships from world " +
         std::to_string(i % 9 + 1) + " lands.\n";
  return s + std::string("\x00\x01\x02\x03\xfe\xff", 6);
}

// Two digits make one byte, so "4158" gives "AX". A lone digit at the end would be dropped without
// a word, so the recorded strings need an even number of digits.
std::string FromHex(std::string_view hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return bytes;
}

TEST(PacketTest, TheCodecMakesTheBytesPacketsHaveAlwaysHad) {
  const std::string key = "the fixture's link key, 32 bytes";
  Packet state;
  state.Kind = PacketKind::State;
  state.From = "HUB";
  state.To = "NORTH";
  state.Sequence = 42;
  state.Acknowledged = 7;
  state.Payload = FixturePayload();
  Packet ack;
  ack.Kind = PacketKind::Acknowledgement;
  ack.From = "NORTH";
  ack.To = "HUB";
  ack.Sequence = 9;
  ack.Acknowledged = 41;
  // The rows refer to state and ack and do not copy them, so both must outlive the table.
  const struct {
    const char* what;
    const Packet& packet;
    int level;
    const char* hex;
  } rows[] = {
      {"a state at level 15", state, 15,
      "41584c50020248554200000000004e4f5254480000002a00000007000000a600000086070000cac3"
      "068128b52ffd608606e5040082081b1bc0ebfeffffffbe65d7c836755bfcbea64929534a29a50f42"
      "74b2b519360801d0cdbcabfad27df36fe75ed64dfde7ae1bffba76f2af6b3f76dbf4d3bf9d7b59f7"
      "a9cbf6efdeddccbcbbaa44412510e2a062e24cd1854f342d48490d43612a2e11568ae22c68a42b42"
      "93750453a811e0efff67f035c6118c200412a12f44e2f70327652955294d2996529652459adb90c2"
      "145268810e13905513a465d55a05ba026de14c46e2c1ad8ad8a8bbeeba97adcd934b49412a0cc628"},
      {"a state at level 1", state, 1,
      "41584c50020248554200000000004e4f5254480000002a00000007000000bd00000086070000cac3"
      "068128b52ffd6086069d0500b20a2022a027e9feffffffff1f6cbf2567a9116705c941017e3ed95b"
      "ca949258ef87eafeff0f111003020100ff6db72569549d9fb15d6ff4ab3eeb62cfa09dbab9cfb5f2"
      "2cd7f546dfa80f6b8af732df6be65be66b98a765785766ff6db725090a96c402012152025192075a"
      "48948316068584858a7424d4a0502007199491168ac34176a811e0efff67e03703104688e08a567a"
      "b728a594a494524a5194524a294a29a594a428a594a294524ab161618254057ebb97f4fa3fa3c64c"
      "cfedee5fd33fc6d11953755f5766fd451853e67d7b3347"},
      {"an acknowledgement", ack, kPacketCompressionLevel,
      "41584c5002034e4f5254480000004855420000000000090000002900000000000000000000000000"
      "00008a9e333d44a11c201f271cc829e0dcfaec2ec78ee5f01e316de09a7c1e0963a8"},
  };
  // zstd's frames for a level are its own: another version may make others.
  const bool recordedZstd = ZSTD_versionNumber() == 10504;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Only a row with a payload depends on zstd's frames. The acknowledgement has none, so its
    // bytes are compared under any zstd.
    if (!row.packet.Payload.empty() && !recordedZstd) continue;
    const std::string expected = FromHex(row.hex);
    // A new codec for each row, since the level is fixed when the codec is made.
    PacketCodec codec(row.level);
    // Twice from one codec: once fresh, once with its contexts used (and
    // another packet, under another key, made between).
    EXPECT_EQ(codec.Encode(row.packet, key), expected);
    // Another payload and another key pass through the codec here, so that anything it kept from
    // the first packet must be replaced before the next line can match.
    EXPECT_FALSE(codec.Encode(Sample(), kKey).empty());
    EXPECT_EQ(codec.Encode(row.packet, key), expected);
    // EncodePacket is given no level, so its bytes can be compared just with the row made at the
    // level now sent.
    if (row.level == kPacketCompressionLevel) {
      EXPECT_EQ(EncodePacket(row.packet, key), expected);
    }
    Packet back;
    // The recorded bytes are decoded, not those just made, and no level is passed: a reader needs
    // none, so a packet made at level 15 must read as well as one at level 1.
    ASSERT_EQ(DecodePacket(expected, key, row.packet.From, row.packet.To, back), PacketFault::None);
    EXPECT_EQ(back.Payload, row.packet.Payload);
    EXPECT_EQ(back.Sequence, row.packet.Sequence);
    EXPECT_EQ(back.Acknowledged, row.packet.Acknowledged);
  }
  // The skip comes last so that the acknowledgement's row has already run. A failure recorded
  // before it still fails the test.
  if (!recordedZstd) GTEST_SKIP() << "zstd " << ZSTD_versionString() << ": its frames are not the recorded ones";
}

// One codec for a run: a state sent alike to several members is compressed
// once, each packet still signed with its own link's key over its own
// header; a new payload is compressed anew.
TEST(PacketTest, ARunsCodecCompressesAStateOnceAndSignsEachPacketWithItsLinksKey) {
  // A long run that compresses to little and a noisy part that does not, so the frame shared
  // between the members has real content.
  const std::string state = std::string(50000, 's') + Noise(3000);
  struct Member {
    const char* tag;
    std::string key;
    uint32_t sequence;
  };
  // Tags, keys and sequences differ from row to row, but NORTH and EAST share a key. What the
  // codec keeps must hang on the payload alone, and the wrong-key check below must compare keys,
  // not members.
  const Member members[] = {{"NORTH", "north's link key, 24 byte", 5}, {"SOUTH", "south's key, another one", 900},
                            {"WEST", "", 1}, {"EAST", "north's link key, 24 byte", 77}};
  PacketCodec codec;
  for (const Member& m : members) {
    Packet p;
    p.Kind = PacketKind::State;
    p.From = "HUB";
    p.To = m.tag;
    p.Sequence = m.sequence;
    p.Payload = state;
    const std::string bytes = codec.Encode(p, m.key);
    // EncodePacket, called apart from this codec, is the measure: keeping the compressed payload
    // must not change a byte of any member's packet.
    EXPECT_EQ(bytes, EncodePacket(p, m.key)) << m.tag;
    Packet back;
    EXPECT_EQ(DecodePacket(bytes, m.key, "HUB", m.tag, back), PacketFault::None) << m.tag;
    EXPECT_EQ(back.Payload, state) << m.tag;
    for (const Member& other : members) {
      // A packet for NORTH is tried with the keys of SOUTH and WEST; EAST is passed over, for its
      // equal key would rightly authenticate it.
      if (other.key != m.key) {
        EXPECT_EQ(codec.Decode(bytes, other.key, "HUB", m.tag, back), PacketFault::BadAuthentication) << m.tag;
      }
    }
  }
  // Four packets with different headers, one compression. The decoding in between must not add to
  // the count, nor must the calls of EncodePacket.
  EXPECT_EQ(codec.Compressions(), 1);
  Packet changed;
  changed.Kind = PacketKind::State;
  changed.From = "HUB";
  changed.To = "NORTH";
  changed.Sequence = 6;
  // The old state is the beginning of the new one, so a codec that compared less than the whole
  // payload could send the old frame again.
  changed.Payload = state + "one more line";
  const std::string bytes = codec.Encode(changed, members[0].key);
  EXPECT_EQ(codec.Compressions(), 2);
  Packet back;
  ASSERT_EQ(codec.Decode(bytes, members[0].key, "HUB", "NORTH", back), PacketFault::None);
  EXPECT_EQ(back.Payload, changed.Payload);
  // The CRC must have moved on with the payload; one left from the earlier state would differ from
  // Crc32 of this one.
  EXPECT_EQ(codec.PayloadCrc(changed.Payload), Crc32(changed.Payload));
}

TEST(PacketTest, VersionOnePacketsAreTakenInAndAnOlderBoardRefusesANewerOne) {
  for (PacketKind kind : {PacketKind::Orders, PacketKind::State}) {
    const Packet p = Sample(kind);
    // The last argument is the format version to write; left out, it is 2.
    const std::string v1 = EncodePacket(p, kKey, 1);
    // Version 1 has its own header size and offsets, and its payload is not compressed: the 19
    // bytes of the sample stand in the packet as 19 bytes.
    ASSERT_EQ(v1.size(), kPacketV1HeaderSize + p.Payload.size() + kPacketMacSize);
    EXPECT_EQ(v1[kPacketVersionOffset], 1);
    EXPECT_EQ(v1.substr(kPacketV1LengthOffset, 4), U32(static_cast<uint32_t>(p.Payload.size())));
    EXPECT_EQ(v1.substr(kPacketV1CrcOffset, 4), U32(Crc32(p.Payload)));
    EXPECT_EQ(v1.substr(kPacketV1HeaderSize, p.Payload.size()), p.Payload);
    Packet out;
    ASSERT_EQ(DecodePacket(v1, kKey, "NORTH", "HUB", out), PacketFault::None);
    EXPECT_EQ(out.Kind, kind);
    EXPECT_EQ(out.Sequence, p.Sequence);
    EXPECT_EQ(out.Acknowledged, 0u);
    EXPECT_EQ(out.Payload, p.Payload);
    // A version 1 board: its own packets sound, a version 2 one refused.
    EXPECT_EQ(DecodePacket(v1, kKey, "NORTH", "HUB", out, 1), PacketFault::None);
    const std::string v2 = EncodePacket(p, kKey);
    EXPECT_EQ(DecodePacket(v2, kKey, "NORTH", "HUB", out, 1), PacketFault::NewerVersion);
    // The text takes the packet's version from its bytes and the board's from the last argument,
    // so both must be passed for a message that names the two.
    EXPECT_EQ(PacketFaultText(PacketFault::NewerVersion, v2, 1),
              "packet format version 2, newer than this board's version 1: upgrade axleague on this board");
  }
  EXPECT_EQ(EncodePacket(Sample(PacketKind::Acknowledgement), kKey, 1), "") << "version 1 has no acknowledgement";
  EXPECT_EQ(EncodePacket(Sample(), kKey, 3), "");
}

// An empty string is the encoder's only sign of refusal here, so a caller must look for it before
// sending. The pairs each break one tag: empty on either side, nine characters for a field of
// eight, lower case, and a space.
TEST(PacketTest, WhatCannotBeAPacketIsNotEncoded) {
  for (const auto& [from, to] : std::initializer_list<std::pair<const char*, const char*>>{
           {"", "HUB"}, {"NORTH", ""}, {"NINECHARS", "HUB"}, {"north", "HUB"}, {"NO RTH", "HUB"}}) {
    Packet p = Sample();
    p.From = from;
    p.To = to;
    EXPECT_EQ(EncodePacket(p, kKey), "") << from << " -> " << to;
  }
  Packet big = Sample();
  // The bound is on the payload before compression: a run of one letter would shrink to very
  // little, and is still refused for its one byte too many.
  big.Payload.assign(kMaxPayloadSize + 1, 'x');
  EXPECT_EQ(EncodePacket(big, kKey), "");
}

// One way for a packet to go wrong and the fault it must give. key, from and to are what the
// reader expects, not what the packet says; a case that names none of them reads as the rightful
// board.
struct FaultCase {
  const char* what;
  // Gets the sound packet and returns another string, leaving the original for the next case. Some
  // cases ignore it and build a packet of their own.
  std::function<std::string(const std::string&)> change;  // of a sound packet's bytes
  PacketFault fault;
  std::string key = kKey, from = "NORTH", to = "HUB";
};

// A signed packet whose compressed payload is frame, declaring size.
std::string WithFrame(const std::string& frame, uint32_t size, uint32_t crc) {
  Packet p = Sample(PacketKind::State);
  p.Payload = "x";
  std::string t = EncodePacket(p, kKey);
  t = t.substr(0, kPacketHeaderSize) + frame + std::string(kPacketMacSize, '\0');
  PutU32At(t, kPacketLengthOffset, static_cast<uint32_t>(frame.size()));
  PutU32At(t, kPacketSizeOffset, size);
  PutU32At(t, kPacketCrcOffset, crc);
  return Resign(t);
}

// The expected faults also fix the order of the checks. Length, magic and version are judged
// before the MAC, so unsigned changes to them give their own fault; an unsigned change to kind,
// tag, sequence, CRC or payload gives BadAuthentication. Kind, tags, sizes, compression and
// checksum have their say only once the MAC holds, which is why those cases are signed again.
TEST(PacketTest, EveryFaultIsCaughtAndNothingOfTheBadPacketIsKept) {
  Packet sound = Sample();
  sound.Payload += Noise(40);  // longer than a MAC once compressed, so that a packet without one is not too short
  const std::string good = EncodePacket(sound, kKey);
  ASSERT_FALSE(good.empty());
  // Where the MAC begins: payloadEnd + 31 below is its last byte.
  const size_t payloadEnd = good.size() - kPacketMacSize;
  // Turns over the lowest bit of one byte, so the result is sure to differ from the original
  // whatever the byte was. The position is captured by value, since the lambda returned outlives
  // the call.
  auto flip = [](size_t at) {
    return [at](const std::string& s) {
      std::string t = s;
      t[at] = static_cast<char>(t[at] ^ 0x01);
      return t;
    };
  };
  auto cut = [](size_t n) { return [n](const std::string& s) { return s.substr(0, n); }; };
  // Writes the true compressed length plus delta and leaves the bytes as they are. A delta of -1
  // wraps in the unsigned sum and still comes out as one less.
  auto setLength = [](int64_t delta) {
    return [delta](const std::string& s) {
      std::string t = s;
      PutU32At(t, kPacketLengthOffset, static_cast<uint32_t>(s.size() - kPacketHeaderSize - kPacketMacSize + delta));
      return t;
    };
  };
  const std::vector<FaultCase> cases = {
      {"intact", [](const std::string& s) { return s; }, PacketFault::None},
      {"empty", cut(0), PacketFault::TooShort},
      {"cut in the header", cut(20), PacketFault::TooShort},
      {"cut after the header", cut(kPacketHeaderSize), PacketFault::TooShort},
      {"one byte short of header and MAC", cut(kPacketHeaderSize + kPacketMacSize - 1), PacketFault::TooShort},
      {"cut in the payload", cut(kPacketHeaderSize + kPacketMacSize + 5), PacketFault::BadLength},
      {"MAC missing", cut(payloadEnd), PacketFault::BadLength},
      {"cut in the MAC", cut(good.size() - 1), PacketFault::BadLength},
      {"extended by a byte", [](const std::string& s) { return s + 'x'; }, PacketFault::BadLength},
      {"length one more than the size", setLength(1), PacketFault::BadLength},
      {"length one less than the size", setLength(-1), PacketFault::BadLength},
      {"length of 4 GiB less one", [](const std::string& s) {
         std::string t = s;
         // Added to the header and MAC in 32 bits, this length would wrap round to a small number;
         // the reader must still find it too long.
         PutU32At(t, kPacketLengthOffset, 0xFFFFFFFFu);
         return t;
       }, PacketFault::BadLength},
      {"length and size grown together",
       [](const std::string& s) {
         std::string t = s;
         // The added byte and the new length agree, so the length check has nothing to say and the
         // MAC must catch the change.
         t.insert(kPacketHeaderSize, "x");
         PutU32At(t, kPacketLengthOffset, static_cast<uint32_t>(t.size() - kPacketHeaderSize - kPacketMacSize));
         return t;
       },
       PacketFault::BadAuthentication},
      {"bad magic", flip(0), PacketFault::BadMagic},
      {"version 3", [](const std::string& s) {
         std::string t = s;
         // Not signed again, yet the fault is NewerVersion: the version is judged before the MAC,
         // so a board can ask for an upgrade even when it cannot check the packet.
         t[kPacketVersionOffset] = 3;
         return t;
       }, PacketFault::NewerVersion},
      {"version 0", [](const std::string& s) {
         std::string t = s;
         t[kPacketVersionOffset] = 0;
         return t;
       }, PacketFault::BadVersion},
      {"version 1, with version 2's header", [](const std::string& s) {
         std::string t = s;
         // Read as version 1, the length is looked for at another offset and set against another
         // header size, so the packet fails there and the MAC is not reached.
         t[kPacketVersionOffset] = 1;
         return t;
       }, PacketFault::BadLength},
      {"flipped kind", flip(kPacketKindOffset), PacketFault::BadAuthentication},
      {"flipped from tag", flip(kPacketFromOffset + 1), PacketFault::BadAuthentication},
      {"flipped sequence", flip(kPacketSequenceOffset), PacketFault::BadAuthentication},
      {"flipped CRC", flip(kPacketCrcOffset + 3), PacketFault::BadAuthentication},
      {"flipped payload byte", flip(kPacketHeaderSize + 3), PacketFault::BadAuthentication},
      {"flipped MAC byte", flip(payloadEnd + 31), PacketFault::BadAuthentication},
      {"another key", [](const std::string& s) { return s; }, PacketFault::BadAuthentication,
       "another secret, 24 bytes"},
      {"a key that is a prefix of the link's", [](const std::string& s) { return s; },
       PacketFault::BadAuthentication, kKey.substr(0, 16)},
      {"from another board", [](const std::string& s) { return s; }, PacketFault::BadTags, kKey, "SOUTH"},
      {"for another board", [](const std::string& s) { return s; }, PacketFault::BadTags, kKey, "NORTH",
       "NORTH"},
      // Signed with the link's key but still wrong: the checks after the MAC.
      {"unknown kind, signed", [](const std::string& s) {
         std::string t = s;
         t[kPacketKindOffset] = 4;
         return Resign(t);
       }, PacketFault::BadKind},
      {"kind 0, signed", [](const std::string& s) {
         std::string t = s;
         t[kPacketKindOffset] = 0;
         return Resign(t);
       }, PacketFault::BadKind},
      {"bytes after the from tag's NUL, signed", [](const std::string& s) {
         std::string t = s;
         // The field becomes NORTH, two NULs and an X. A reader that stopped at the first NUL
         // would see NORTH and take it, so the padding must be checked as well.
         t[kPacketFromOffset + 7] = 'X';
         return Resign(t);
       }, PacketFault::BadTags},
      {"lower-case to tag, signed", [](const std::string& s) {
         std::string t = s;
         // The reader here expects "hUB", so the tag matches by comparison and only the rule on a
         // tag's characters can refuse it.
         t[kPacketToOffset] = 'h';
         return Resign(t);
       }, PacketFault::BadTags, kKey, "NORTH", "hUB"},
      {"CRC changed, signed", [](const std::string& s) {
         std::string t = s;
         // The MAC is right and the payload decompresses to its declared size, which leaves the
         // CRC as the one check that can fail.
         t[kPacketCrcOffset] ^= 0x20;
         return Resign(t);
       }, PacketFault::BadChecksum},
      {"an acknowledgement in version 1, signed", [](const std::string&) {
         // The encoder makes no such packet, so an order packet of version 1 has its kind byte
         // changed and is signed again.
         Packet p = Sample();
         std::string t = EncodePacket(p, kKey, 1);
         t[kPacketKindOffset] = static_cast<char>(PacketKind::Acknowledgement);
         return Resign(t);
       }, PacketFault::BadKind},
      // The compressed payload, signed: never more than a payload may be,
      // declared or found, and one frame of the size the header gives.
      {"a declared size beyond the bound, signed",
       [](const std::string& s) {
         std::string t = s;
         // The frame itself is small and sound; the declared size alone must be enough to refuse
         // it.
         PutU32At(t, kPacketSizeOffset, static_cast<uint32_t>(kMaxPayloadSize + 1));
         return Resign(t);
       },
       PacketFault::PayloadTooLarge},
      {"a declared size of 4 GiB less one, signed",
       [](const std::string& s) {
         std::string t = s;
         PutU32At(t, kPacketSizeOffset, 0xFFFFFFFFu);
         return Resign(t);
       },
       PacketFault::PayloadTooLarge},
      {"a size one less than the frame's, signed",
       [](const std::string& s) {
         std::string t = s;
         // The sound payload is the sample's 19 bytes and 40 of noise, 59 in all, so 58 is
         // declared. The 40 must follow the Noise(40) added at the start of this test.
         PutU32At(t, kPacketSizeOffset, static_cast<uint32_t>(Sample().Payload.size() + 40 - 1));
         return Resign(t);
       },
       PacketFault::BadCompression},
      {"a frame of a zip bomb (64 MiB of zeros), signed",
       [](const std::string&) {
         // The header owns to 1000 bytes while the frame holds 67108864. The CRC of 0 does not
         // matter: BadCompression is expected, so the frame must be refused before a checksum is
         // compared.
         const std::string bomb(size_t{64} << 20, '\0');
         return WithFrame(CompressPayload(bomb), 1000, 0);
       },
       PacketFault::BadCompression},
      {"a frame that does not say its size, signed",
       [](const std::string&) {
         // A frame made by streaming: no content size in its header.
         std::string frame = CompressPayload("0123456789");
         ZSTD_CCtx* c = ZSTD_createCCtx();
         // Keeps the content size out of the frame's header, where zstd would otherwise write it
         // for input given in one piece.
         ZSTD_CCtx_setParameter(c, ZSTD_c_contentSizeFlag, 0);
         // Room for the worst case first; the next line cuts the string to what zstd wrote.
         frame.assign(ZSTD_compressBound(10), '\0');
         frame.resize(ZSTD_compress2(c, frame.data(), frame.size(), "0123456789", 10));
         ZSTD_freeCCtx(c);
         // Size and CRC are both right, so the size missing from the frame is the only ground for
         // refusing it.
         return WithFrame(frame, 10, Crc32("0123456789"));
       },
       PacketFault::BadCompression},
      {"two frames, signed",
       [](const std::string&) {
         // Size and CRC describe the first frame exactly. A reader that stopped after one frame
         // would take the packet and leave the second unnoticed.
         return WithFrame(CompressPayload("01234") + CompressPayload("56789"), 5, Crc32("01234"));
       },
       PacketFault::BadCompression},
      {"not a frame, signed", [](const std::string&) { return WithFrame(Noise(50), 50, 0); },
       PacketFault::BadCompression},
      {"a frame cut short, signed",
       [](const std::string&) {
         // The frame's beginning, with the 100 bytes it declares, is kept and agrees with the
         // packet's header; the lack shows only when the end of the frame is read.
         const std::string frame = CompressPayload(Noise(100));
         return WithFrame(frame.substr(0, frame.size() - 3), 100, 0);
       },
       PacketFault::BadCompression},
      {"an empty payload with bytes, signed", [](const std::string&) { return WithFrame("abc", 0, Crc32("")); },
       PacketFault::BadCompression},
  };
  for (const FaultCase& c : cases) {
    Packet out;
    // A mark no packet could carry, being longer than a tag and in lower case. After a refused
    // packet it must still be there, so a caller's Packet is not left half filled.
    out.From = "untouched";
    EXPECT_EQ(DecodePacket(c.change(good), c.key, c.from, c.to, out), c.fault) << c.what;
    if (c.fault != PacketFault::None) {
      EXPECT_EQ(out.From, "untouched") << c.what;
    }
    // Every row's fault must have a text, None among them.
    EXPECT_STRNE(PacketFaultText(c.fault), "") << c.what;
  }
}

TEST(PacketTest, TheSizeBoundHoldsExactly) {
  Packet p = Sample(PacketKind::State);
  p.Payload.assign(kMaxPayloadSize, 's');
  // Exactly the bound is still allowed; one byte more, below, is not.
  const std::string largest = EncodePacket(p, kKey);
  ASSERT_FALSE(largest.empty());
  Packet out;
  EXPECT_EQ(DecodePacket(largest, kKey, "NORTH", "HUB", out), PacketFault::None);
  EXPECT_EQ(out.Payload.size(), kMaxPayloadSize);
  p.Payload.push_back('s');
  EXPECT_EQ(EncodePacket(p, kKey), "") << "a payload beyond the bound";
  // A version 1 packet carries the largest payload as it is: the largest packet.
  p.Payload.pop_back();
  const std::string v1 = EncodePacket(p, kKey, 1);
  // Fixes kMaxPacketSize as version 1's header, the largest payload and a MAC. Were it taken from
  // a compressed packet's usual size, a full packet of version 1 would be refused.
  ASSERT_EQ(v1.size(), kMaxPacketSize);
  EXPECT_EQ(DecodePacket(v1, kKey, "NORTH", "HUB", out), PacketFault::None);
  // The extra byte makes the length wrong as well, but TooLarge must be the answer: the whole size
  // is judged first.
  EXPECT_EQ(DecodePacket(v1 + 'x', kKey, "NORTH", "HUB", out), PacketFault::TooLarge);
}

// A key file as it lies on disk and what loading it must give; accepted decides which of the two
// meanings keyOrError has.
struct KeyCase {
  const char* what;
  std::string contents;  // "" and mode 0: no file
  mode_t mode;
  bool accepted;
  std::string keyOrError;  // the key, or a part of the error
};

TEST(LinkKeyTest, OnlyAPrivateFileWithALongEnoughSecretIsAccepted) {
  axtest::TempDir tmp("linkkey");
  ASSERT_FALSE(tmp.path().empty());
  const std::string secret = "sixteen byte key";  // exactly the least
  // The line end is taken off before the secret is measured: "one byte short" is a file of 16
  // bytes with its newline, but a secret of 15. The modes try a read bit for the group, for others
  // and for both, and a write bit for the group, and one such bit is enough to refuse the file.
  const std::vector<KeyCase> cases = {
      {"0600, newline stripped", secret + "\n", 0600, true, secret},
      {"0400, CR LF stripped", secret + "-more\r\n", 0400, true, secret + "-more"},
      {"no line end", secret, 0600, true, secret},
      {"0644", secret + "\n", 0644, false, "mode 0644"},
      {"0640", secret + "\n", 0640, false, "mode 0640"},
      {"0604", secret + "\n", 0604, false, "mode 0604"},
      {"group may write", secret + "\n", 0620, false, "group or others"},
      {"one byte short", secret.substr(1) + "\n", 0600, false, "shorter than 16"},
      {"only newlines", "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n", 0600, false, "shorter than 16"},
      {"missing", "", 0, false, "cannot be read"},
  };
  int n = 0;
  for (const KeyCase& c : cases) {
    // A path of its own for each case: the file of mode 0400 need not be written over, and the
    // missing one has no file left from an earlier case.
    const std::string path = tmp.path() + "/link" + std::to_string(++n) + ".key";
    if (c.mode != 0) {
      ASSERT_TRUE(axtest::WriteAllBytes(path, c.contents));
      // Set after the writing, since a file of mode 0400 could not then be opened for it, and by
      // chmod so that the umask has no part in the mode tested.
      ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    }
    // The stale value shows that a failed load clears the key, so a caller that missed the result
    // would not go on with an old one.
    std::string key = "stale", error;
    EXPECT_EQ(LoadLinkKey(path, key, error), c.accepted) << c.what;
    if (c.accepted) {
      EXPECT_EQ(key, c.keyOrError) << c.what;
    } else {
      EXPECT_EQ(key, "") << c.what;
      EXPECT_NE(error.find(c.keyOrError), std::string::npos) << c.what << ": " << error;
      EXPECT_NE(error.find(path), std::string::npos) << c.what << ": " << error;
      // These words are in each secret written above, even the shortened one, so finding them in
      // the error would mean that the file's contents had been put into a message.
      EXPECT_EQ(error.find("byte key"), std::string::npos) << c.what << ": the secret shown: " << error;
    }
  }
  std::string key, error;
  // A directory exists and can be opened for reading, so it needs a refusal of its own, apart from
  // that of a missing file.
  EXPECT_FALSE(LoadLinkKey(tmp.path(), key, error));  // a directory
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
}

}  // namespace
