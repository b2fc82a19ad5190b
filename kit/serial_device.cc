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

#include "kit/kit_startup.h"
#include "kit/kit_vars.h"
#include "kit/multitasker.h"
#include "kit/runtime.h"

namespace {
// The open device; set by SerialDeviceOpen, cleared by SerialDeviceClose.
int g_fd = -1;
bool g_haveSettings = false;  // the device is a terminal: g_saved holds its settings
termios g_saved{};
bool g_hungUp = false;        // the device reported a hang-up (EOF, EIO, POLLHUP)
bool g_exitInstalled = false;
std::string g_error;          // why the last open failed

// The receive ring: written by Fill, read by SerialDeviceReceive.
ReceiveRing g_ring;

constexpr uint16_t kPortTable[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};


// Takes everything the device has received into the ring.
void Fill() {
  if (g_fd < 0 || g_hungUp) return;
  uint8_t buf[512];
  // A bounded number of reads, so that a flood cannot hold the program here.
  for (int round = 0; round < 16; ++round) {
    ssize_t n = read(g_fd, buf, sizeof buf);
    if (n > 0) {
      RingStore(g_ring, buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    g_hungUp = true;  // end of file or EIO: the other side has gone
    break;
  }
  if (!g_hungUp) {
    pollfd p{g_fd, POLLIN, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR)) && !(p.revents & POLLIN))
      g_hungUp = true;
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
    path = SerialDevicePath(i + 1);
    return true;
  }
  return FindTtyByBase(base, path);
}

bool SerialDeviceOpen(const std::string& path) {
  SerialDeviceClose();
  g_error.clear();
  g_hungUp = false;
  RingClear(g_ring);
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    g_error = path + " (" + strerror(errno) + ")";
    return false;
  }
  termios t{};
  g_haveSettings = tcgetattr(fd, &t) == 0;
  if (g_haveSettings) {
    g_saved = t;
    // Raw bytes both ways; speed, character size, parity and stop bits stay.
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag |= CREAD;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &t);
  }
  g_fd = fd;
  return true;
}

bool OpenInternalUart() {
  std::string path;
  if (StartUp.iGiven) {
    // /I named the port by its address.
    if (!SerialDevicePathForBase(PortBase, path)) {
      g_error = "at address " + Hex4(PortBase) + " (no serial device has that address)";
      return false;
    }
  } else {
    path = SerialDevicePath(PortNumber + 1);
  }
  if (!SerialDeviceOpen(path)) return false;
  if (!g_exitInstalled) {
    AddExitProc(SerialDeviceClose);
    g_exitInstalled = true;
  }
  CommType = 2;
  CommInfo = " Internal Comm Active";
  return true;
}

const std::string& SerialDeviceError() { return g_error; }

bool SerialDeviceActive() { return g_fd >= 0; }

void SerialDeviceClose() {
  if (g_fd < 0) return;
  if (g_haveSettings) tcsetattr(g_fd, TCSANOW, &g_saved);
  close(g_fd);
  g_fd = -1;
  g_haveSettings = false;
}

bool SerialDeviceCarrier() {
  if (g_fd < 0) return false;
  Fill();
  if (g_hungUp) return false;
  int lines = 0;
  if (ioctl(g_fd, TIOCMGET, &lines) == 0) return (lines & TIOCM_CAR) != 0;
  return true;  // no modem lines: carrier until the device hangs up
}

void SerialDeviceDropCarrier() {
  if (g_fd < 0) return;
  int bits = TIOCM_DTR | TIOCM_RTS;
  if (ioctl(g_fd, TIOCMBIC, &bits) != 0) return;  // no modem lines to lower
  uint32_t start = TickCount();
  while (TickCount() - start < 36) {
    ioctl(g_fd, TIOCMBIC, &bits);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool SerialDeviceTrySend(char c) { return SerialDeviceTrySend(&c, 1) == 1; }

size_t SerialDeviceTrySend(const char* data, size_t n) {
  if (g_fd < 0 || g_hungUp || n == 0) return 0;
  for (;;) {
    ssize_t w = write(g_fd, data, n);
    if (w > 0) return static_cast<size_t>(w);
    if (w < 0 && errno == EINTR) continue;
    if (w == 0 || errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    g_hungUp = true;  // EIO, EPIPE: the line has gone
    return 0;
  }
}

size_t SerialDeviceBuffered() { return g_ring.Count; }

size_t SerialDeviceWaiting() {
  Fill();
  return g_ring.Count;
}

char SerialDeviceReceive() {
  Fill();
  char c = 0;
  return RingTake(g_ring, c) ? c : 0;
}

void SerialDevicePurge() {
  if (g_fd >= 0 && g_haveSettings) tcflush(g_fd, TCIFLUSH);
  Fill();
  RingPurge(g_ring);
}
