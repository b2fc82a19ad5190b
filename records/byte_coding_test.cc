// The one writer and the one reader of the system's binary formats, and
// the league records' fields at the offsets their format header names.
#include "records/byte_coding.h"

#include <gtest/gtest.h>

#include <string>

#include "records/data_dir_test_support.h"
#include "records/league_orders.h"
#include "records/league_record_format.h"

namespace {

// The fields must be read in the order they were written, because the bytes carry no tags or
// offsets to tell them apart.
TEST(ByteCoding, FieldsAreLittleEndianAndReadBackAsWritten) {
  std::string s = "hd";  // a writer appends to what is there
  ByteWriter w{s};
  w.U8(0xFE);
  w.U16(0x0102);
  w.U32(0x03040506);
  w.I32(-2);
  w.Counted8("abc");
  w.Counted32("de");
  w.Padded("TAG", 5);
  w.Field("name", 6);
  w.Bytes(std::string("\0z", 2));
  // The length is given because the literal holds NULs: 2 + 1 + 2 + 4 + 4 for hd and the numbers,
  // 4 + 6 for the counted strings, 5 + 7 for the fixed-width ones and 2 raw bytes.
  EXPECT_EQ(s, std::string("hd\xFE\x02\x01\x06\x05\x04\x03\xFE\xFF\xFF\xFF"
                           "\x03"
                           "abc\x02\0\0\0deTAG\0\0\x04name\0\0\0z",
                           37));
  ByteReader r(s, 2);
  EXPECT_EQ(r.U8(), 0xFE);
  EXPECT_EQ(r.U16(), 0x0102);
  EXPECT_EQ(r.U32(), 0x03040506u);
  EXPECT_EQ(r.I32(), -2);
  EXPECT_EQ(r.Counted8(), "abc");
  EXPECT_EQ(r.Counted32(), "de");
  std::string tag;
  EXPECT_TRUE(Unpadded(r.Bytes(5), tag));
  EXPECT_EQ(tag, "TAG");
  EXPECT_EQ(r.Field(6), "name");
  // Two bytes are unread, so Done is false though no read has failed.
  EXPECT_FALSE(r.Done());
  EXPECT_EQ(r.Bytes(2), std::string_view("\0z", 2));
  EXPECT_TRUE(r.Done());
  // Position counts from the start of the string, the skipped hd included.
  EXPECT_EQ(r.Position(), s.size());
}

TEST(ByteCoding, WhatDoesNotFitIsCutAndWhatIsNotThereFailsSoftly) {
  std::string s;
  ByteWriter w{s};
  w.Counted8(std::string(300, 'x'));
  w.Padded("ABCDEFGHIJ", 4);
  w.Field("a name too long", 3);
  ASSERT_EQ(s.size(), 1 + 255 + 4 + 4u);
  EXPECT_EQ(static_cast<uint8_t>(s[0]), 255);
  // 256 is past the length byte and its 255 characters. The literal is split because the hex
  // escape would take the a as another digit.
  EXPECT_EQ(s.substr(256), std::string("ABCD\x03" "a n", 8));

  // A length byte that claims more than a field's room gives the room.
  const std::string longer("\x09" "abc", 4);
  // The reader keeps a view and refuses a temporary std::string, so each input here has a name.
  EXPECT_EQ(ByteReader(longer).Field(3), "abc");
  std::string tag;
  EXPECT_FALSE(Unpadded(std::string("AB\0C", 4), tag)) << "bytes after the NUL";
  EXPECT_TRUE(Unpadded("ABCD", tag));
  EXPECT_EQ(tag, "ABCD");

  const std::string three("\x01\x02\x03", 3);
  ByteReader r(three);
  EXPECT_EQ(r.U16(), 0x0201);
  EXPECT_EQ(r.U16(), 0) << "one byte left";
  EXPECT_FALSE(r.Ok());
  // The third byte is still there, since the failed U16 did not move past it, yet neither U8 nor
  // Left offers it.
  EXPECT_EQ(r.U8(), 0) << "a failed reader stays failed";
  EXPECT_EQ(r.Left(), 0u);
  EXPECT_FALSE(r.Done());
  // Both claim 5 bytes, with only 1 and 3 following.
  const std::string short8("\x05\x01", 2), short32("\x05\0\0\0abc", 7);
  ByteReader counted8(short8);
  EXPECT_EQ(counted8.Counted8(), "") << "a length beyond the end";
  EXPECT_FALSE(counted8.Ok());
  ByteReader counted(short32);
  EXPECT_EQ(counted.Counted32(), "");
  EXPECT_FALSE(counted.Ok());
  // Position 4 of 3 bytes fails at construction; position 3 is the end, valid with nothing left to
  // read.
  EXPECT_FALSE(ByteReader(three, 4).Ok()) << "a position past the end";
  EXPECT_TRUE(ByteReader(three, 3).Done());
}

class LeagueRecordFormat : public DataDirTest {
 protected:
  LeagueRecordFormat() : DataDirTest("league_format") {}
};

// Each field lands at the offset league_record_format.h names.
TEST_F(LeagueRecordFormat, EveryFieldIsAtItsNamedOffset) {
  // The bytes within each large number differ, so a wrong byte order or a neighbouring field's
  // offset would show: 0x11121314 must lie as 14 13 12 11.
  OrderQueue q;
  q.NextNumber = 0x11121314;
  q.NoticesKept = 0x21222324;
  q.NoticesSent = 0x31323334;
  LeagueOrder o;
  o.Number = 0x41424344;
  o.Kind = OrderKind::Launch;
  o.Game = 7;
  o.Turn = 0x5152;
  o.Caller = "Ada@NORTH";
  o.From = 45;
  o.To = 44;
  o.Ships = 0x61626364;
  q.Orders = {o};
  const std::string queue = EncodeOrderQueue(q);
  ASSERT_EQ(queue.size(), kOrderQueueHeaderSize + kOrderSize);
  // Without the header, the order's offsets count from its own start.
  const std::string order = queue.substr(kOrderQueueHeaderSize);
  Notice n{"NORTH", 0x71727374, "Ada@NORTH", "refused"};
  const std::string notice = EncodeNotices({n});
  ASSERT_EQ(notice.size(), kNoticeHeadSize + n.Text.size());
  Commit c;
  // SOUTH is staged first so that NORTH is the second record: its offsets are then checked behind
  // another member's record, which staging NORTH must have kept.
  StageMemberCount(c, "SOUTH", {1, 2, false});
  StageMemberCount(c, "NORTH", {0x81828384, 0x91929394, true});
  std::string hub;
  // CommitRead gives the file as the staged changes would leave it; the test itself never runs the
  // commit.
  ASSERT_EQ(CommitRead(c, HubCountName(), hub), 0);
  ASSERT_EQ(hub.size(), 2 * kHubRecordSize);
  hub = hub.substr(kHubRecordSize);

  const struct {
    const char* what;
    const std::string& bytes;
    size_t offset;
    std::string field;
  } rows[] = {
      {"next number", queue, kQueueNextNumberOffset, "\x14\x13\x12\x11"},
      {"notices kept", queue, kQueueNoticesKeptOffset, "\x24\x23\x22\x21"},
      {"notices sent", queue, kQueueNoticesSentOffset, "\x34\x33\x32\x31"},
      {"order number", order, kOrderNumberOffset, "\x44\x43\x42\x41"},
      {"order kind", order, kOrderKindOffset, "\x04"},
      {"order game", order, kOrderGameOffset, "\x07"},
      {"order turn", order, kOrderTurnOffset, "\x52\x51"},
      {"order caller", order, kOrderCallerOffset, "\x09" "Ada@NORTH"},
      {"order from", order, kOrderFromOffset, "\x2D"},
      {"order to", order, kOrderToOffset, "\x2C"},
      {"order ships", order, kOrderShipsOffset, "\x64\x63\x62\x61"},
      {"notice board", notice, kNoticeBoardOffset, "\x05NORTH"},
      {"notice number", notice, kNoticeNumberOffset, "\x74\x73\x72\x71"},
      {"notice caller", notice, kNoticeCallerOffset, "\x09" "Ada@NORTH"},
      {"notice text length", notice, kNoticeTextLengthOffset, std::string("\x07\0", 2)},
      {"notice text", notice, kNoticeHeadSize, "refused"},
      {"member tag", hub, kHubTagOffset, "\x05NORTH"},
      {"last applied", hub, kHubLastAppliedOffset, "\x84\x83\x82\x81"},
      {"state sent", hub, kHubStateSentOffset, "\x94\x93\x92\x91"},
      {"asked", hub, kHubAskedOffset, "\x01"},
  };
  // Only as many bytes as the row expects are compared, so a string's unused room is not looked
  // at.
  for (const auto& row : rows) EXPECT_EQ(row.bytes.substr(row.offset, row.field.size()), row.field) << row.what;
  const MemberCount back = ReadMemberCount(c, "NORTH");
  EXPECT_EQ(back.LastApplied, 0x81828384u);
  EXPECT_EQ(back.StateSent, 0x91929394u);
  EXPECT_TRUE(back.Asked);
}

}  // namespace
