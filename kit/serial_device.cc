/*
 * Drives one serial device as the caller's line, with its state in the single record behind D().
 * Opening replaces that record, saves the terminal settings and sets raw mode; closing puts the
 * settings back. Input is pulled: the receive, waiting, purge and carrier calls first run Fill,
 * which moves bytes to the ring and notes a hang-up. A noted hang-up lasts until the next open;
 * nothing more is read or sent, but the ring can still be emptied.
 */
#include "kit/serial_device.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "kit/kit_state.h"
#include "kit/multitasker.h"
#include "kit/runtime.h"

namespace {
// The index plus one is the port number: 0x2F8 at index 1 is port 2 and looks at AXBBS_COM2.
constexpr uint16_t kPortTable[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr uint32_t kDropTicks = 36;  // DTR and RTS stay low about 2 seconds

// The open device (SerialDeviceOpen, SerialDeviceClose) and its ring,
// written by Fill, read by SerialDeviceReceive.
SerialDeviceLine& D() { return Kit.line.Device; }

// Takes everything the device has received into the ring.
void Fill() {
  if (D().Fd < 0 || D().HungUp) return;
  // Sixteen rounds of 512 bytes make at most 8192 bytes per call; the next call takes what is
  // left.
  uint8_t buf[512];
  // A bounded number of reads, so that a flood cannot hold the program here.
  for (int round = 0; round < 16; ++round) {
    ssize_t n = read(D().Fd, buf, sizeof buf);
    if (n > 0) {
      RingStore(D().Ring, buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    D().HungUp = true;  // end of file or EIO: the other side has gone
    break;
  }
  if (!D().HungUp) {
    pollfd p{D().Fd, POLLIN, 0};
    // A hang-up with input still pending is not noted yet, because HungUp would stop Fill from
    // reading those last bytes.
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR)) && !(p.revents & POLLIN))
      D().HungUp = true;
  }
}

std::string Hex4(uint16_t v) {
  char buf[8];
  snprintf(buf, sizeof buf, "%04X", v);
  return buf;
}

// The ttyS device whose sysfs port file holds the base address.
bool FindTtyByBase(uint16_t base, std::string& path) {
  DIR* d = opendir("/sys/class/tty");
  if (!d) return false;
  bool found = false;
  while (dirent* e = readdir(d)) {
    if (strncmp(e->d_name, "ttyS", 4) != 0) continue;
    std::string file = std::string("/sys/class/tty/") + e->d_name + "/port";
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char text[32] = {};
    ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) continue;
    char* end = nullptr;
    unsigned long v = strtoul(text, &end, 16);
    // The text is read as hexadecimal, with or without 0x. A zero address never matches, so a base
    // of 0 finds nothing.
    if (end != text && v == base && v != 0) {
      path = std::string("/dev/") + e->d_name;
      found = true;
      break;
    }
  }
  closedir(d);
  return found;
}
}  // namespace

std::string SerialDevicePath(int port) {
  std::string var = "AXBBS_COM" + std::to_string(port);
  const char* env = getenv(var.c_str());
  if (env && *env) return env;
  return "/dev/ttyS" + std::to_string(port - 1);
}

bool SerialDevicePathForBase(uint16_t base, std::string& path) {
  for (int i = 0; i < 4; ++i) {
    if (kPortTable[i] != base) continue;
    std::string var = "AXBBS_COM" + std::to_string(i + 1);
    const char* env = getenv(var.c_str());
    if (env && *env) {
      path = env;
      return true;
    }
    if (FindTtyByBase(base, path)) return true;
    // An address in the table thus gives a path even if no such device exists, and the failure
    // shows at the open. 0x3E8, index 2, ends as /dev/ttyS2.
    path = SerialDevicePath(i + 1);
    return true;
  }
  return FindTtyByBase(base, path);
}

bool SerialDeviceOpen(const std::string& path) {
  // Must come before the record is replaced, since it needs the old Fd and Saved. A failed open
  // therefore still closes the former device.
  SerialDeviceClose();
  D() = SerialDeviceLine{};
  RingClear(D().Ring);
  // O_NONBLOCK makes an idle read or a full write return EAGAIN, on which Fill and
  // SerialDeviceTrySend rely; it also keeps the open from waiting for carrier.
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    D().Error = path + " (" + strerror(errno) + ")";
    return false;
  }
  termios t{};
  D().HaveSettings = tcgetattr(fd, &t) == 0;
  if (D().HaveSettings) {
    D().Saved = t;
    // Raw bytes both ways; speed, character size, parity and stop bits stay.
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag |= CREAD;
    // With VMIN 0 an idle line could read as 0 bytes, which Fill takes for a hang-up.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &t);
  }
  D().Fd = fd;
  return true;
}

bool OpenInternalUart(const LineParams& params) {
  std::string path;
  if (params.ByAddress) {
    // /I named the port by its address.
    if (!SerialDevicePathForBase(params.PortBase, path)) {
      D().Error = "at address " + Hex4(params.PortBase) + " (no serial device has that address)";
      return false;
    }
  } else {
    // PortNumber counts from 0, SerialDevicePath from 1.
    path = SerialDevicePath(params.PortNumber + 1);
  }
  return SerialDeviceAttach(path);
}

bool SerialDeviceAttach(const std::string& path) {
  if (!SerialDeviceOpen(path)) return false;
  // One registration serves later opens too, as the close does nothing when no device is open.
  if (!Kit.process.DeviceExitInstalled) {
    AddExitProc(SerialDeviceClose);
    Kit.process.DeviceExitInstalled = true;
  }
  Kit.line.CommType = CommType::Device;
  Kit.line.CommInfo = " Internal Comm Active";
  return true;
}

const std::string& SerialDeviceError() { return D().Error; }

bool SerialDeviceActive() { return D().Fd >= 0; }

void SerialDeviceClose() {
  if (D().Fd < 0) return;
  if (D().HaveSettings) tcsetattr(D().Fd, TCSANOW, &D().Saved);
  close(D().Fd);
  D().Fd = -1;
  D().HaveSettings = false;
}

bool SerialDeviceCarrier() {
  if (D().Fd < 0) return false;
  // A hang-up is noticed by reading, so the check may also move input into the ring.
  Fill();
  if (D().HungUp) return false;
  int lines = 0;
  if (ioctl(D().Fd, TIOCMGET, &lines) == 0) return (lines & TIOCM_CAR) != 0;
  return true;  // no modem lines: carrier until the device hangs up
}

void SerialDeviceDropCarrier() {
  if (D().Fd < 0) return;
  int bits = TIOCM_DTR | TIOCM_RTS;
  if (ioctl(D().Fd, TIOCMBIC, &bits) != 0) return;  // no modem lines to lower
  uint32_t start = TickCount();
  while (TickCount() - start < kDropTicks) {
    // Repeated about every 50 ms, so a line raised meanwhile goes low again.
    ioctl(D().Fd, TIOCMBIC, &bits);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool SerialDeviceTrySend(char c) { return SerialDeviceTrySend(&c, 1) == 1; }

size_t SerialDeviceTrySend(const char* data, size_t n) {
  if (D().Fd < 0 || D().HungUp || n == 0) return 0;
  for (;;) {
    ssize_t w = write(D().Fd, data, n);
    // This may be less than n; the caller has to offer the rest again.
    if (w > 0) return static_cast<size_t>(w);
    if (w < 0 && errno == EINTR) continue;
    if (w == 0 || errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    D().HungUp = true;  // EIO, EPIPE: the line has gone
    return 0;
  }
}

size_t SerialDeviceBuffered() { return D().Ring.Count; }

size_t SerialDeviceWaiting() {
  Fill();
  return D().Ring.Count;
}

char SerialDeviceReceive() {
  Fill();
  char c = 0;
  // A received NUL byte looks the same as an empty ring; SerialDeviceWaiting, asked first, tells
  // them apart.
  return RingTake(D().Ring, c) ? c : 0;
}

void SerialDevicePurge() {
  // The system's queue goes first, so that old input is not carried into the ring. Fill then
  // collects what a device without terminal settings still holds, for the ring purge to drop.
  if (D().Fd >= 0 && D().HaveSettings) tcflush(D().Fd, TCIFLUSH);
  Fill();
  RingPurge(D().Ring);
}

namespace {
SendResult DeviceTrySend(const char* data, size_t& n) {
  size_t sent = SerialDeviceTrySend(data, n);
  // Here n is the number offered on entry and the number accepted on return. Carrier is asked for
  // only when nothing was accepted, to tell a full line from a lost one.
  SendResult r = sent > 0 ? SendResult::Sent
                          : (SerialDeviceCarrier() ? SendResult::Busy : SendResult::Broken);
  n = sent;
  return r;
}
bool DeviceWaiting() { return SerialDeviceWaiting() > 0; }
bool DeviceBuffered() { return SerialDeviceBuffered() > 0; }
int NoFd() { return -1; }
}  // namespace

const LineOps kSerialDeviceOps = {
    .Type = CommType::Device,
    .OffStreams = true,
    .Carrier = SerialDeviceCarrier,
    .TrySend = DeviceTrySend,
    .Waiting = DeviceWaiting,
    .Buffered = DeviceBuffered,
    .Ready = DeviceWaiting,
    .Receive = SerialDeviceReceive,
    .Purge = SerialDevicePurge,
    .HangUp = SerialDeviceDropCarrier,
    .InputFd = NoFd,
    .OutputFd = NoFd,
    .Cork = nullptr,
    .Polled = true,
};
