// The kit's own serial driver against a pty pair: the slave is the "serial
// device" (named by AXBBS_COM1), the master plays the modem and the caller.
#include "kit/serial_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "kit/kit_probe_test_support.h"
#include "kit/kit_startup.h"
#include "kit/kit_state.h"
#include "testing/temp_dir.h"

namespace {

using namespace probe_support;

class SerialDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    slave_ = ptsname(master_);
    // The master side raw too, so that bytes pass unchanged towards the test.
    termios t{};
    ASSERT_EQ(tcgetattr(master_, &t), 0);
    cfmakeraw(&t);
    tcsetattr(master_, TCSANOW, &t);
    setenv("AXBBS_COM1", slave_.c_str(), 1);
    ResetStartUp();
  }
  void TearDown() override {
    SerialDeviceClose();
    if (master_ >= 0) close(master_);
    unsetenv("AXBBS_COM1");
    ResetStartUp();
  }

  void ToDevice(const std::string& s) {
    ASSERT_EQ(write(master_, s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }

  // What the device sent, read from the master for up to ms.
  std::string FromDevice(size_t want, int ms = 2000) {
    std::string got;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (got.size() < want && std::chrono::steady_clock::now() < end) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 50) > 0) {
        char buf[256];
        ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0) got.append(buf, static_cast<size_t>(n));
      }
    }
    return got;
  }

  // Waits until the ring holds n bytes (it fills when looked at).
  size_t WaitForRing(size_t n, int ms = 2000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    size_t have = SerialDeviceWaiting();
    while (have < n && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      have = SerialDeviceWaiting();
    }
    return have;
  }

  int master_ = -1;
  std::string slave_;
};

TEST_F(SerialDeviceTest, PortPathsFromTheEnvironmentOrTtyS) {
  EXPECT_EQ(SerialDevicePath(1), slave_);
  unsetenv("AXBBS_COM3");
  EXPECT_EQ(SerialDevicePath(3), "/dev/ttyS2");
  EXPECT_EQ(SerialDevicePath(8), "/dev/ttyS7");
  std::string path;
  ASSERT_TRUE(SerialDevicePathForBase(0x3F8, path));
  EXPECT_EQ(path, slave_);
  EXPECT_FALSE(SerialDevicePathForBase(0x1234, path));
}

TEST_F(SerialDeviceTest, OpensThePortOfTheSessionAndSendsAndReceivesRawBytes) {
  Kit.session.PortNumber = 0;
  ASSERT_TRUE(OpenInternalUart(StartUpLineParams())) << SerialDeviceError();
  EXPECT_TRUE(SerialDeviceActive());
  EXPECT_EQ(Kit.line.CommType, CommType::Device);
  EXPECT_EQ(Kit.line.CommInfo, " Internal Comm Active");
  EXPECT_TRUE(SerialDeviceCarrier());

  // Out: CR LF and 8-bit bytes pass as they are.
  const std::string out = "Hi\r\n\xB0\xDB\n\x1b[2J";
  for (char c : out) ASSERT_TRUE(SerialDeviceTrySend(c));
  EXPECT_EQ(FromDevice(out.size()), out);

  // In: no CR to LF translation, no echo, no line editing.
  const std::string in = "a\r\x7f\x03z";
  ToDevice(in);
  ASSERT_EQ(WaitForRing(in.size()), in.size());
  std::string got;
  for (size_t i = 0; i < in.size(); ++i) got += SerialDeviceReceive();
  EXPECT_EQ(got, in);
  EXPECT_EQ(SerialDeviceReceive(), 0);  // nothing waiting
  EXPECT_EQ(SerialDeviceWaiting(), 0u);
  EXPECT_EQ(FromDevice(1, 200), "");  // nothing echoed
}

TEST_F(SerialDeviceTest, PortChosenByItsAddress) {
  Kit.session.StartUp.iGiven = true;
  Kit.session.PortBase = 0x3F8;
  ASSERT_TRUE(OpenInternalUart(StartUpLineParams())) << SerialDeviceError();
  SerialDeviceClose();
  Kit.session.PortBase = 0x0ABC;
  EXPECT_FALSE(OpenInternalUart(StartUpLineParams()));
  EXPECT_EQ(SerialDeviceError(), "at address 0ABC (no serial device has that address)");
  EXPECT_FALSE(SerialDeviceActive());
}

TEST_F(SerialDeviceTest, DeviceThatCannotBeOpened) {
  setenv("AXBBS_COM2", "/nonexistent/tty", 1);
  Kit.session.PortNumber = 1;
  EXPECT_FALSE(OpenInternalUart(StartUpLineParams()));
  EXPECT_EQ(SerialDeviceError(), "/nonexistent/tty (No such file or directory)");
  unsetenv("AXBBS_COM2");
}

TEST_F(SerialDeviceTest, RingHolds1024BytesAndLosesThe1025th) {
  ASSERT_TRUE(SerialDeviceOpen(slave_));
  std::string data;
  for (int i = 0; i < 1024; ++i) data += static_cast<char>('A' + i % 26);
  ToDevice(data + "#");
  ASSERT_EQ(WaitForRing(1024), 1024u);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(SerialDeviceWaiting(), 1024u);

  // Reading one makes room for one.
  EXPECT_EQ(SerialDeviceReceive(), 'A');
  ToDevice("!?");
  ASSERT_EQ(WaitForRing(1024), 1024u);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(SerialDeviceWaiting(), 1024u);

  std::string got;
  while (SerialDeviceWaiting() > 0) got += SerialDeviceReceive();
  EXPECT_EQ(got, data.substr(1) + "!");  // "#" and "?" were lost
}

TEST_F(SerialDeviceTest, PurgeDropsWhatWasReceived) {
  ASSERT_TRUE(SerialDeviceOpen(slave_));
  ToDevice("old input");
  ASSERT_EQ(WaitForRing(9), 9u);
  SerialDevicePurge();
  EXPECT_EQ(SerialDeviceWaiting(), 0u);
  ToDevice("new");
  ASSERT_EQ(WaitForRing(3), 3u);
  EXPECT_EQ(SerialDeviceReceive(), 'n');
}

TEST_F(SerialDeviceTest, HangUpOfTheOtherSideIsLossOfCarrier) {
  ASSERT_TRUE(SerialDeviceOpen(slave_));
  ToDevice("bye");
  ASSERT_EQ(WaitForRing(3), 3u);
  EXPECT_TRUE(SerialDeviceCarrier());
  close(master_);
  master_ = -1;
  EXPECT_FALSE(SerialDeviceCarrier());
  EXPECT_FALSE(SerialDeviceTrySend('x'));
  // What arrived before the hang-up can still be read.
  EXPECT_EQ(SerialDeviceReceive(), 'b');
}

TEST_F(SerialDeviceTest, DropCarrierOnADeviceWithoutModemLinesReturns) {
  ASSERT_TRUE(SerialDeviceOpen(slave_));
  auto start = std::chrono::steady_clock::now();
  SerialDeviceDropCarrier();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST_F(SerialDeviceTest, CloseRestoresTheTerminalSettings) {
  int fd = open(slave_.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  termios before{};
  ASSERT_EQ(tcgetattr(fd, &before), 0);
  ASSERT_TRUE(SerialDeviceOpen(slave_));
  termios during{};
  ASSERT_EQ(tcgetattr(fd, &during), 0);
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_EQ(cfgetospeed(&during), cfgetospeed(&before));
  EXPECT_EQ(during.c_cflag & CSIZE, before.c_cflag & CSIZE);
  SerialDeviceClose();
  termios after{};
  ASSERT_EQ(tcgetattr(fd, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  close(fd);
}

// The whole start-up with the kit's own driver: the probe opens the pty as
// COM1, greets the caller, takes a key; a second run waits until the caller
// hangs up.
TEST_F(SerialDeviceTest, DoorOnTheDeviceTalksToTheCallerAndSeesTheHangUp) {
  axtest::TempDir tmp("dev");
  ASSERT_FALSE(tmp.path().empty());
  std::string dir = tmp.path();
  std::string env = "AXBBS_COM1=" + slave_;
  {
    Probe p(dir, {"F-", "/C:1", "/N:Dev_Caller"}, {env, "PROBE_KEY=1", "PROBE_BYE=1"});
    ASSERT_TRUE(p.WaitFor("Comm: Internal Comm Active"));
    EXPECT_NE(FromDevice(13).find("Press a key\r\n"), std::string::npos);
    ToDevice("k");
    // Written just before the end and never flushed by the program itself.
    EXPECT_NE(FromDevice(9).find("Goodbye\r\n"), std::string::npos);
    ProbeRun r = p.Finish();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Key: 107\n"), std::string::npos) << r.err;
  }
  {
    Probe p(dir, {"/I:4:03F8"}, {env, "PROBE_KEY=1"});
    ASSERT_TRUE(p.WaitFor("Comm: Internal Comm Active"));
    EXPECT_NE(FromDevice(13).find("Press a key"), std::string::npos);
    close(master_);
    master_ = -1;
    ProbeRun r = p.Finish();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("Key:"), std::string::npos) << r.err;
  }
  ASSERT_TRUE(tmp.Remove());
}

}  // namespace
