// The league's transport: packets put out for the mailer and taken in from
// it, each link's sequence numbers, and the league program's log. All of it
// runs under the data directory's guard (records/data_guard.h), which the
// caller takes, after the caller has resolved a journal left behind.
//
// A packet goes out as "<from>-<sequence as 8 hex digits>.axl" in lower
// case ("north-0000002a.axl") in the link's outbound directory; the mailer
// carries it to the peer's inbound directory for the link. Only files named
// *.axl there are taken in, and *.axl.N (the name a mailer gives a file
// arriving under a name the box already holds); the mailer's own files (a
// transfer in progress) are left alone.
//
// Any other entry named like a packet (a link, to anything; a directory; a
// FIFO or other special file; a name that cannot be a packet's, such as
// "..axl") is moved aside into AXLEAGUE.BAD/ as it is, never followed nor
// read, and logged once.
//
// AXLEAGUE.SEQ, the sequence numbers of every link, all numbers
// little-endian:
//   0     4   magic "AXSQ"
//   4     2   version (2; a version 1 file, 16-byte records without the
//             state, is read as every link in step)
//   6     2   number of links n
//   8     17  per link: the link's tag (8 bytes, padded with NUL), u32 the
//             last sequence number sent on it, u32 the last one accepted,
//             u8 its state (0 in step, 1 re-syncing)
// It is read whole and written whole through a commit.
//
// The window. A packet is taken in only when its number lies within
// kSequenceWindow above the last one accepted on its link (JudgeSequence):
// at or below it, it is a replay; beyond it, a bad packet, kept aside in
// AXLEAGUE.BAD/ and logged, the link's numbers unchanged. Numbers may leap:
// a packet the mailer has not carried is dropped when a newer one is sent,
// so a board that was offline meets, on its return, a number as far above
// its last as the packets its peer made meanwhile. A peer running every 10
// minutes makes at most 144 a day; 100,000 numbers are almost two years of
// that, so no board back from a long absence is refused. A number beyond
// them is no packet of a sound peer: a board whose key was stolen, or a
// compromised member, cannot end a link for good with one packet (sequence
// 0xFFFFFFFF would leave no number above it, and every later packet would
// be "out of date").
//
// Acknowledged numbers. Every v2 packet says the last number its sender
// has taken in from the receiver. One above the last number sent here
// (a board restored from a backup, whose numbers are behind its peer's),
// within kSequenceWindow of it, moves this board's numbers on to it, so
// that its next packet is not a replay to the peer; one beyond that is a
// bad packet, refused as a number beyond the window is.
//
// Re-syncing (ResyncLink, `axleague resync <board>`, run on both ends):
// the link's state becomes re-syncing. While it is, every sound packet of
// the link, whatever its number (up to kSequenceTop), is taken in for its
// numbers only, its contents left (the orders are sent again, the state
// too, as every lost packet's are): the last number accepted rises to one
// below its number, the last number sent to what it acknowledges; numbers
// only ever rise. After a receive that took one in, the link is in step
// again. Numbers above kSequenceTop come from no sound board (a key in a
// stranger's hands, or a damaged file): the re-sync takes this board's
// back to 0 and refuses a packet that names one.
#ifndef AX_LEAGUE_TRANSPORT_H_
#define AX_LEAGUE_TRANSPORT_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "league/packet.h"
#include "records/commit.h"
#include "records/league_file.h"

constexpr char kSequenceMagic[4] = {'A', 'X', 'S', 'Q'};
constexpr uint16_t kSequenceVersion = 2;
constexpr uint16_t kSequenceV1Version = 1;
constexpr size_t kSequenceMagicOffset = 0;
constexpr size_t kSequenceVersionOffset = 4;
constexpr size_t kSequenceCountOffset = 6;
constexpr size_t kSequenceHeaderSize = 8;
constexpr size_t kSequenceRecordSize = 17;
constexpr size_t kSequenceV1RecordSize = 16;
constexpr size_t kSequenceTagOffset = 0;        // within a record
constexpr size_t kSequenceTagSize = 8;
constexpr size_t kSequenceSentOffset = 8;       // within a record
constexpr size_t kSequenceAcceptedOffset = 12;  // within a record
constexpr size_t kSequenceStateOffset = 16;     // within a record (v2)
static_assert(kSequenceTagSize == kBoardTagMax && kSequenceTagOffset + kSequenceTagSize == kSequenceSentOffset &&
              kSequenceAcceptedOffset + 4 == kSequenceV1RecordSize && kSequenceStateOffset == kSequenceV1RecordSize &&
              kSequenceStateOffset + 1 == kSequenceRecordSize && kSequenceCountOffset + 2 == kSequenceHeaderSize);

// How far above the last number accepted on a link a packet's number may be.
constexpr uint32_t kSequenceWindow = 100000;
// No sound link's numbers come above this: a re-sync takes them back.
constexpr uint32_t kSequenceTop = UINT32_MAX - kSequenceWindow;

// What a packet's sequence number is to the link that last accepted
// lastAccepted: taken in only when it is Next.
enum class SequenceVerdict {
  Replayed,      // not above the last accepted: a replay, or out of date
  Next,          // above it, within kSequenceWindow
  BeyondWindow,  // further above it than kSequenceWindow
};
SequenceVerdict JudgeSequence(uint32_t lastAccepted, uint32_t sequence);

// One link's numbers in AXLEAGUE.SEQ.
struct LinkSequence {
  std::string Tag;            // the board at the other end
  uint32_t LastSent = 0;      // the last packet put out to it; 0 none yet
  uint32_t LastAccepted = 0;  // the last packet taken in from it; 0 none yet
  bool Resyncing = false;     // re-syncing: its next sound packet is taken for its numbers
};

// The files and directories, with the data directory in front.
std::string LeagueLogName();         // AXLEAGUE.LOG
std::string SequenceFileName();      // AXLEAGUE.SEQ
std::string BadPacketDirectory();    // AXLEAGUE.BAD

// A packet's file name: "north-0000002a.axl".
std::string PacketFileName(const std::string& from, uint32_t sequence);

// The sequence file's bytes (version 2), and back (version 1 or 2): false
// for bytes that are not one (a bad magic, version or size, a record
// without a board tag, a state that is neither 0 nor 1).
std::string EncodeSequenceFile(const std::vector<LinkSequence>& links);
bool DecodeSequenceFile(const std::string& bytes, std::vector<LinkSequence>& links);

// Reads AXLEAGUE.SEQ (no file: no links yet). A file that cannot be read or
// is damaged is logged and ends the program with a run-time error: numbers
// used again would make the peer refuse every packet as a replay, and
// numbers lost would let old packets in again (ResyncLink mends it).
std::vector<LinkSequence> ReadSequenceFile();

// The last number sent on the link to tag (0 none).
uint32_t LastSentOn(const std::string& tag);

// `axleague resync <link.Tag>`: the link's state becomes re-syncing, its
// numbers above kSequenceTop taken back to 0. A damaged AXLEAGUE.SEQ is
// kept aside in AXLEAGUE.BAD/ and made again, every link of config
// re-syncing. Everything done is logged; true when the link is re-syncing.
bool ResyncLink(const LeagueConfig& config, const LeagueLink& link);

// Appends one line to AXLEAGUE.LOG, stamped with the date and time as the
// night's daily log stamps its lines ("12/20/2026 18:5:9. " and the line).
void LeagueLog(const std::string& line);

// Puts a packet of kind with payload out on link, from config.Board, that
// acknowledges the last number accepted on the link: the
// link's next sequence number is committed to AXLEAGUE.SEQ first, so a
// number is never used twice; the packet is written under a temporary name
// (in the data directory, or as a dot file in the outbound directory when
// that is on another file system), forced to disk, and renamed into the
// outbound directory, so a mailer never sees half a packet, and the
// outbound directory is forced to disk before it returns. A key that
// cannot be loaded, a missing outbound directory or a payload too large is
// logged and nothing is sent. True when the packet is in the outbound
// directory. With again, the packet goes out under the last number sent
// on the link (none taken): the same payload as the packet last sent,
// sent again to a peer that may not have it; a peer that has taken that
// one in meets this one as a replay, and the numbers do not move.
bool SendPacket(const LeagueConfig& config, const LeagueLink& link, PacketKind kind, const std::string& payload,
                bool again = false);

// One packet for SendPackets: SendPacket's link, kind, payload and again;
// Sent tells whether it went out.
struct OutgoingPacket {
  const LeagueLink* Link = nullptr;
  PacketKind Kind = PacketKind::Orders;
  std::string Payload;
  bool Again = false;
  bool Sent = false;
};

// SendPacket for several packets (one per link) in one run, made with
// codec, so that their costs are paid once: every packet is made first,
// then every new number is committed to AXLEAGUE.SEQ in one commit, then
// each packet is written, forced and renamed into its outbound directory,
// and each outbound directory is forced once, after the last rename into
// it. When it returns, every packet marked Sent is on disk under its name:
// a caller records what was sent only after that.
void SendPackets(const LeagueConfig& config, std::vector<OutgoingPacket>& packets, PacketCodec& codec);

// Takes out of link's outbound directory the packets of config.Board the
// mailer has not carried yet (its files of PacketFileName's form), before
// a packet that supersedes them is sent.
void DropUncarriedPackets(const LeagueConfig& config, const LeagueLink& link);

// Takes in every packet of link.Inbound, in order of name (so of sequence):
// one that fails DecodePacket (from link.Tag to config.Board) is moved to
// AXLEAGUE.BAD/ (name kept, made unique) and logged with its fault; one of
// another kind than expected (Orders: a member's packets, orders and
// acknowledgements; State: the hub's) is kept aside the same way; one whose sequence
// is not above the last accepted from the link is logged as replayed or
// out of date and deleted; one whose sequence is beyond the window above it
// (JudgeSequence), or that acknowledges a number beyond the window above
// the last sent, is kept aside as a bad packet; otherwise handler(packet,
// commit) adds its changes to commit and returns "" (else why the payload
// is refused: the packet is kept aside as a bad one, with the reason in the
// log, and commit is not run), the link's new numbers are staged in the
// same commit, the commit is run and the file deleted. A refused packet
// never moves the link's numbers. While the link is re-syncing, a sound
// packet is taken for its numbers only and resynced(packet, commit) adds
// what the board does then. A key that cannot be loaded is logged and
// nothing is taken in. Returns the packets applied.
using PacketHandler = std::function<std::string(const Packet&, Commit&)>;
// The packets are read with codec, or one of its own when none is given.
int ReceivePackets(const LeagueConfig& config, const LeagueLink& link, PacketKind expected,
                   const PacketHandler& handler, const std::function<void(const Packet&, Commit&)>& resynced = {},
                   PacketCodec* codec = nullptr);

#endif  // AX_LEAGUE_TRANSPORT_H_
