// An unprivileged system user made for one test, for what must run as the
// BBS's user beside root: a nightly event started as root in a data
// directory the user owns, a door run as the user. Made with `useradd -M
// -N -r -s /usr/sbin/nologin` under a name of its own (no home, no group of
// its own, no login), removed again with `userdel` when the object goes.
// Only root can make one; a test skips itself when none could be made:
//   axtest::TestUser user("night");
//   if (!user.Made()) GTEST_SKIP() << user.Why();
//   ASSERT_TRUE(user.Own(dir));
#ifndef AX_TESTING_TEST_USER_H_
#define AX_TESTING_TEST_USER_H_

#include <sys/types.h>

#include <string>

namespace axtest {

class TestUser {
 public:
  // tag (a few lower-case letters) goes into the name with the test
  // program's process id and a count, so that tests side by side never meet.
  explicit TestUser(const std::string& tag);
  ~TestUser();
  TestUser(const TestUser&) = delete;
  TestUser& operator=(const TestUser&) = delete;

  bool Made() const { return !name_.empty(); }
  // Why no user was made, for the test's skip message.
  const std::string& Why() const { return why_; }

  const std::string& Name() const { return name_; }
  uid_t Uid() const { return uid_; }
  gid_t Gid() const { return gid_; }  // the primary group useradd gave (-N: the default group)

  // Gives path, and all under it when it is a directory, to the user and its
  // group; links are given themselves and never followed. False when
  // something could not be given.
  bool Own(const std::string& path) const;

  // Removes the user now (every program run as it must have ended); false
  // when userdel failed. The destructor removes a user still there.
  bool Remove();

 private:
  std::string name_;
  std::string why_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
};

}  // namespace axtest

#endif  // AX_TESTING_TEST_USER_H_
