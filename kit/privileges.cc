// Taking on the data directory's owner. The order is the one that leaves
// nothing of root behind: the supplementary groups go first and the group
// is changed while the process may still change it, then the user; once
// the user is no longer root, neither the user nor the group can be set
// back, which is checked rather than trusted.
#include "kit/privileges.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kit/drop_files.h"
#include "kit/kit_state.h"
#include "kit/multitasker.h"
#include "kit/runtime.h"

namespace {

std::string Shown(const std::string& directory) {
  return directory.empty() ? std::string(", the current directory") : " " + CleanName(directory);
}

// The directory cannot be looked at: said, and the run ends before
// anything is touched.
[[noreturn]] void CannotLook(const std::string& directory, int err) {
  fprintf(stderr, "%s was started as root and cannot look at its data directory%s (%s): nothing was changed.\n",
          ProgramName().c_str(), Shown(directory).c_str(), strerror(err));
  RunTimeError(err == ENOENT ? kIoPathNotFound : DosErrorFromErrno(err));
}

// A step of the change failed, or root could be had back: the run ends
// before anything is touched, never going on as root.
[[noreturn]] void CannotTakeOn(uid_t uid, gid_t gid, const char* step, int err) {
  fprintf(stderr,
          "%s was started as root and cannot take on the data directory's owner (user %u, group %u): %s (%s). "
          "Nothing was changed; it does not go on as root.\n",
          ProgramName().c_str(), static_cast<unsigned>(uid), static_cast<unsigned>(gid), step, strerror(err));
  RunTimeError(DosErrorFromErrno(err));
}

// A name and its number: "bbs (1001)", or the number alone when the system
// has no name for it.
std::string Named(const std::string& name, uint32_t number) {
  return name.empty() ? std::to_string(number) : name + " (" + std::to_string(number) + ")";
}

}  // namespace

void TakeOnDataDirectoryOwner(const std::string& directory) {
  if (geteuid() != 0) return;
  const int fd = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) CannotLook(directory, errno);
  struct stat st {};
  const int looked = fstat(fd, &st);
  const int err = errno;
  close(fd);
  if (looked != 0) CannotLook(directory, err);

  IdentityState& id = Kit.process.Identity;
  if (st.st_uid == 0) {
    id.As = RunAs::kRootOnRootsDirectory;
    return;
  }
  const uid_t uid = st.st_uid;
  gid_t gid = st.st_gid;
  // A directory the owner was given with root's group left on it (a mkdir
  // by root, then a chown of the user alone): root's group is none of the
  // owner's, so the owner's own group is taken instead.
  if (gid == 0) {
    const passwd* pw = getpwuid(uid);
    if (pw == nullptr || pw->pw_gid == 0) CannotTakeOn(uid, gid, "the directory's group is root's", EPERM);
    gid = pw->pw_gid;
  }
  if (setgroups(0, nullptr) != 0) CannotTakeOn(uid, gid, "the supplementary groups could not be dropped", errno);
  if (setgid(gid) != 0) CannotTakeOn(uid, gid, "the group could not be taken on", errno);
  if (setuid(uid) != 0) CannotTakeOn(uid, gid, "the user could not be taken on", errno);
  const bool rootBack = setuid(0) == 0 || seteuid(0) == 0 || (gid != 0 && (setgid(0) == 0 || setegid(0) == 0));
  if (rootBack || getuid() != uid || geteuid() != uid || getgid() != gid || getegid() != gid ||
      getgroups(0, nullptr) != 0)
    CannotTakeOn(uid, gid, "root's rights could be had back", EPERM);

  id.As = RunAs::kDirectoryOwner;
  id.Uid = uid;
  id.Gid = gid;
  // Looked up as the new user: the system's user and group databases, not
  // the data directory.
  if (const passwd* pw = getpwuid(uid)) id.User = CleanName(pw->pw_name);
  if (const group* gr = getgrgid(gid)) id.Group = CleanName(gr->gr_name);
}

std::string DataDirectoryOwnerLine() {
  const IdentityState& id = Kit.process.Identity;
  if (id.As != RunAs::kDirectoryOwner) return "";
  return "Started as root: running as the data directory's owner, user " + Named(id.User, id.Uid) + ", group " +
         Named(id.Group, id.Gid) + ".";
}
