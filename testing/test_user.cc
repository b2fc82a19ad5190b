/*
 * Makes and deletes a system account by running useradd and userdel. name_ is set only once the
 * account has been looked up with a non-zero uid; Made() reads it, and Own() and Remove() do
 * nothing without it.
 */
#include "testing/test_user.h"

#include <pwd.h>
#include <unistd.h>

#include <filesystem>

#include "testing/run_program.h"

namespace axtest {

namespace {

// useradd and userdel lock the user database: another test program making
// its user at the same moment makes them fail at once, so each is tried a
// few times.
bool RunTool(const std::vector<std::string>& argv) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    Launch launch;
    launch.argv = argv;
    if (RunProgram(launch, 30000) == 0) return true;
    usleep(100 * 1000);
  }
  return false;
}

}  // namespace

TestUser::TestUser(const std::string& tag) {
  if (geteuid() != 0) {
    why_ = "needs root to make an unprivileged user for the test";
    return;
  }
  static int made = 0;
  // The "n" keeps process id and count apart: 12 with 3 and 1 with 23 would otherwise both end in
  // 123.
  const std::string name = "ax" + tag + std::to_string(getpid()) + "n" + std::to_string(++made);
  if (!RunTool({"useradd", "-M", "-N", "-r", "-s", "/usr/sbin/nologin", name})) {
    why_ = "cannot make an unprivileged user for the test (useradd " + name + " failed)";
    return;
  }
  const passwd* pw = getpwnam(name.c_str());
  if (pw == nullptr || pw->pw_uid == 0) {
    // name_ is still empty here, so the destructor would not delete this account.
    RunTool({"userdel", name});
    why_ = "useradd made " + name + ", but it cannot be looked up as an unprivileged user";
    return;
  }
  name_ = name;
  uid_ = pw->pw_uid;
  gid_ = pw->pw_gid;
}

TestUser::~TestUser() { Remove(); }

bool TestUser::Own(const std::string& path) const {
  if (!Made()) return false;
  bool all = lchown(path.c_str(), uid_, gid_) == 0;
  std::error_code ec;
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(path, ec))) return all;
  // lchown stands left of &&, so one failure does not spare the later entries.
  for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    all = lchown(it->path().c_str(), uid_, gid_) == 0 && all;
  return all && !ec;
}

bool TestUser::Remove() {
  if (!Made()) return true;
  // On failure name_ stays, so the destructor tries again.
  if (!RunTool({"userdel", name_})) return false;
  name_.clear();
  return true;
}

}  // namespace axtest
