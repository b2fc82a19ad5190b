// A directory's files with their bytes, taken before and after a run to
// see what the run changed.
#ifndef AX_TESTING_SNAPSHOT_H_
#define AX_TESTING_SNAPSHOT_H_

#include <map>
#include <string>

namespace axtest {

// What a snapshot holds besides the regular files.
enum class OtherEntries {
  kLeftOut,  // only the regular files
  kListed,   // every other entry too (link, directory, FIFO ...), with no bytes
};

// Every regular file of dir (links not followed) by name, with its bytes;
// nothing but a regular file is ever opened. Empty when dir cannot be read.
std::map<std::string, std::string> Snapshot(const std::string& dir,
                                            OtherEntries others = OtherEntries::kLeftOut);

// True when dir's commit journal AXCOMMIT.JNL holds a change: anything is
// there under the name but an empty regular file (the journal between
// changes).
bool JournalHoldsChange(const std::string& dir);

}  // namespace axtest

#endif  // AX_TESTING_SNAPSHOT_H_
