// The commit journal AXCOMMIT.JNL (records/commit.h tells how a commit
// uses it): empty between changes; while one is made, all numbers
// little-endian, the fields following one another:
//   0   8   magic "AXJRNL1" 0x1A
//   8   1   the label's length n (at most 255), then its n bytes
//       4   CRC-32 of the bytes before it (the header)
//       2   the number of changes
//   per change:
//       1   kind (FileChange::Kind: 1 write, 2 delete, 3 append)
//       1   the name's length n (at most 255), then its n bytes: the file's
//           name without the data directory
//     and for a write:
//       4   offset
//       1   cut: 1 when the file ends right after the bytes
//       4   the bytes' length n, then the n bytes
//     and for an append (its bytes are not in the journal):
//       4   the file's length before it, where its bytes go
//       1   made: 1 when there was no file
//       4   the bytes' length
//       4   CRC-32C of the bytes
//   4   CRC-32 of every byte before it
// A journal whose header CRC does not hold is torn; one whose last CRC does
// not hold, or with bytes after it, is partial.
#ifndef AX_RECORDS_JOURNAL_FORMAT_H_
#define AX_RECORDS_JOURNAL_FORMAT_H_

#include <cstddef>

constexpr char kJournalMagic[8] = {'A', 'X', 'J', 'R', 'N', 'L', '1', 0x1A};
constexpr size_t kJournalLabelOffset = sizeof kJournalMagic;  // the label's length byte
constexpr size_t kJournalTextMax = 255;                        // a label's or a name's bytes at most
constexpr size_t kJournalCrcSize = 4;
constexpr size_t kJournalCountSize = 2;
// A change's fields around its name and bytes: kind and name length;
// offset, cut and length.
constexpr size_t kJournalChangeHeadSize = 2;
constexpr size_t kJournalWriteFieldsSize = 4 + 1 + 4;
// An append's: its length before, made, the bytes' length and their check.
constexpr size_t kJournalAppendFieldsSize = 4 + 1 + 4 + 4;

#endif  // AX_RECORDS_JOURNAL_FORMAT_H_
