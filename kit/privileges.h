// Who a program runs as. Started as root (the night and the league program
// from root's crontab, a door from a BBS that runs its doors as root), a
// program takes on the owner and group of its data directory before it
// touches anything there, so that it can do there only what the
// directory's owner could: a link or a journal the owner planted reaches
// nothing the owner could not reach, and every file it creates is the
// owner's, as the doors' files are.
#ifndef AX_KIT_PRIVILEGES_H_
#define AX_KIT_PRIVILEGES_H_

#include <string>

// Run as root (effective user 0), on a directory another user owns: drops
// every supplementary group, takes on the directory's group (the owner's
// own group when the directory's is root's), then its owner, for the rest
// of the run, and checks that root cannot be had back.
// "" is the current directory; the directory is looked at once, opened as
// a directory and never read. Run as any other user, or on a directory of
// root's, nothing changes. When the directory cannot be looked at or a
// step fails, the program says so on standard error and ends with the
// run-time error of the failure, having changed nothing: it never goes on
// as root. Called once, first thing after the start-up.
void TakeOnDataDirectoryOwner(const std::string& directory);

// What TakeOnDataDirectoryOwner did, as one line for the program's log
// ("Started as root: running as the data directory's owner, user bbs
// (1001), group bbs (1001)."), names cleaned of control characters; ""
// when it took on no one.
std::string DataDirectoryOwnerLine();

#endif  // AX_KIT_PRIVILEGES_H_
