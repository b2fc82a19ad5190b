// The caller's line: the output buffer, the dispatch to the back-end of
// CommType, the standard-I/O back-end and the waiting primitive.
#include "kit/serial.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include "kit/kit_startup.h"
#include "kit/kit_vars.h"
#include "kit/multitasker.h"
#include "kit/runtime.h"
#include "kit/receive_ring.h"
#include "kit/serial_device.h"
#include "kit/session.h"
#include "kit/signals.h"
#include "kit/socket_line.h"

namespace {
constexpr uint8_t kCommDevice = 2;
constexpr uint8_t kCommStdio = 3;
constexpr uint32_t kStallTicks = 1092;     // a line that takes nothing this long ends the program
constexpr uint32_t kDropFlushTicks = 36;   // the last flush (hang-up, program end), about 2 seconds
constexpr int kReadRounds = 64;            // reads per fill, so a flood cannot hold the program

// ---- State of the line ---------------------------------------------------

// Set by OpenComm.
bool g_opened = false;
// Set by SetLineEnding and the exit procedure.
bool g_ending = false;
// Set while FlushLine runs (it may be reached again through TimeoutExit).
bool g_flushing = false;
bool g_exitInstalled = false;
// Set by SetWaitHook (tests).
void (*g_waitHook)(int32_t) = nullptr;

// Output collected for the caller by SendChar, sent by FlushLine, and
// the clock (ClockMicroseconds) when its first byte came.
char g_send[kLineBufferSize];
size_t g_sendLength = 0;
uint64_t g_sendSince = 0;

// ---- The standard-I/O back-end (set by OpenStandardIo / SetLineDescriptors)

struct StdioLine {
  int In = -1;
  int Out = -1;
  int SavedInFlags = -1;    // descriptor flags before O_NONBLOCK was added
  int SavedOutFlags = -1;
  bool HaveTermios = false; // In is a terminal put in raw mode; Saved holds its settings
  termios Saved{};
  bool InputEnded = false;  // end of input, a hang-up or a read error
  bool OutputBroken = false;// a broken pipe, a reset, or the reader gone
  bool Down = false;        // DropCarrier shut the stream down
  size_t Writes = 0;        // write calls made (tests)
};
StdioLine g_io;

// The receive ring of the standard-I/O back-end: written by StdioFill,
// read by StdioReceive.
ReceiveRing g_ring;

// Takes everything the stream has received into the ring.
void StdioFill() {
  if (g_io.In < 0 || g_io.InputEnded || g_io.Down) return;
  uint8_t buf[1024];
  for (int round = 0; round < kReadRounds; ++round) {
    ssize_t n = read(g_io.In, buf, sizeof buf);
    if (n > 0) {
      RingStore(g_ring, buf, static_cast<size_t>(n));
      if (static_cast<size_t>(n) < sizeof buf) break;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    g_io.InputEnded = true;  // end of input, or EIO / ECONNRESET: the caller has gone
    break;
  }
}

bool StdioCarrier() {
  if (g_io.Down || g_io.OutputBroken) return false;
  StdioFill();
  if (!g_io.InputEnded && g_io.Out >= 0 && g_io.Out != g_io.In) {
    pollfd p{g_io.Out, POLLOUT, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) g_io.OutputBroken = true;
  }
  // What the caller sent before the line went is still read first.
  return !g_io.OutputBroken && !(g_io.InputEnded && g_ring.Count == 0);
}

enum class SendResult { Sent, Busy, Broken };

// Offers bytes to the stream without waiting; n becomes the count accepted.
SendResult StdioTrySend(const char* data, size_t& n) {
  if (g_io.Down || g_io.OutputBroken || g_io.Out < 0) {
    n = 0;
    return SendResult::Broken;
  }
  for (;;) {
    ++g_io.Writes;
    ssize_t w = write(g_io.Out, data, n);
    if (w > 0) {
      n = static_cast<size_t>(w);
      return SendResult::Sent;
    }
    if (w < 0 && errno == EINTR) continue;
    n = 0;
    if (w == 0 || errno == EAGAIN || errno == EWOULDBLOCK) return SendResult::Busy;
    g_io.OutputBroken = true;  // EPIPE, ECONNRESET, EIO
    return SendResult::Broken;
  }
}

void RestoreDescriptors() {
  if (g_io.HaveTermios) tcsetattr(g_io.In, TCSADRAIN, &g_io.Saved);
  g_io.HaveTermios = false;
  if (g_io.SavedInFlags >= 0 && g_io.In >= 0) fcntl(g_io.In, F_SETFL, g_io.SavedInFlags);
  if (g_io.SavedOutFlags >= 0 && g_io.Out >= 0 && g_io.Out != g_io.In)
    fcntl(g_io.Out, F_SETFL, g_io.SavedOutFlags);
  g_io.SavedInFlags = g_io.SavedOutFlags = -1;
}

// Shuts the stream down: a socket is shut in both directions; the
// descriptors are then pointed at /dev/null so that the caller's end sees
// the end of the stream and nothing written later goes anywhere.
void StdioHangUp() {
  if (g_io.Down) return;
  RestoreDescriptors();
  for (int fd : {g_io.In, g_io.Out}) {
    if (fd >= 0) shutdown(fd, SHUT_RDWR);  // fails harmlessly on a pipe or a terminal
  }
  int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  for (int fd : {g_io.In, g_io.Out}) {
    if (fd < 0) continue;
    if (null >= 0) {
      dup2(null, fd);
    } else {
      close(fd);
    }
  }
  if (null >= 0) close(null);
  g_io.Down = true;
}

void LineExit();

void InstallLineExit() {
  if (g_exitInstalled) return;
  g_exitInstalled = true;
  AddExitProc(LineExit);
}

// Makes in/out the standard-I/O line: non-blocking, a terminal in raw mode.
void AttachStdio(int in, int out) {
  if (CommType == kCommStdio) RestoreDescriptors();
  struct sigaction ignore{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);  // a closed stream shows as EPIPE

  g_io = StdioLine{};
  g_io.In = in;
  g_io.Out = out;
  int flags = fcntl(in, F_GETFL);
  if (flags >= 0) {
    g_io.SavedInFlags = flags;
    fcntl(in, F_SETFL, flags | O_NONBLOCK);
  }
  if (out != in) {
    flags = fcntl(out, F_GETFL);
    if (flags >= 0) {
      g_io.SavedOutFlags = flags;
      fcntl(out, F_SETFL, flags | O_NONBLOCK);
    }
  }
  termios t{};
  if (isatty(in) == 1 && tcgetattr(in, &t) == 0) {
    g_io.Saved = t;
    g_io.HaveTermios = true;
    // Raw bytes both ways: the caller's keys are the program's to read and
    // echo, and CR LF goes out as written.
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(in, TCSANOW, &t);
  }
  RingClear(g_ring);
  g_sendLength = 0;
  CommType = kCommStdio;
  CommInfo = " Standard I/O";
  CarrierLost = false;
  InstallLineExit();
}

// ---- Dispatch by CommType -------------------------------------------------

bool BackEndCarrier() {
  switch (CommType) {
    case kCommDevice: return SerialDeviceCarrier();
    case kCommStdio: return StdioCarrier();
    case kCommSocket: return SocketCarrier();
    default: return true;  // no line: nothing to watch
  }
}

SendResult BackEndTrySend(const char* data, size_t& n) {
  switch (CommType) {
    case kCommDevice: {
      size_t sent = SerialDeviceTrySend(data, n);
      SendResult r = sent > 0 ? SendResult::Sent
                              : (SerialDeviceCarrier() ? SendResult::Busy : SendResult::Broken);
      n = sent;
      return r;
    }
    case kCommStdio: return StdioTrySend(data, n);
    case kCommSocket: {
      int r = SocketTrySend(data, n);
      return r == 0 ? SendResult::Sent : r == 1 ? SendResult::Busy : SendResult::Broken;
    }
    default: return SendResult::Sent;  // no line: the output goes nowhere
  }
}

// The descriptor the waiting loops poll for the caller's input, -1 none.
int BackEndInputFd() {
  if (CommType == kCommStdio && !g_io.InputEnded && !g_io.Down) return g_io.In;
  if (CommType == kCommSocket) return SocketInputFd();
  return -1;
}

// The back-end holds received bytes the program has not read.
bool BackEndBuffered() {
  switch (CommType) {
    case kCommDevice: return SerialDeviceWaiting() > 0;
    case kCommStdio: return g_ring.Count > 0;
    case kCommSocket: return SocketWaiting() > 0;
    default: return false;
  }
}

int BackEndOutputFd() {
  if (CommType == kCommStdio && !g_io.OutputBroken && !g_io.Down) return g_io.Out;
  if (CommType == kCommSocket) return SocketOutputFd();
  return -1;
}

// Polls fds for up to ticks (negative: no limit), or hands the wait to the
// test's hook when nothing is ready at once.
void PollFor(pollfd* fds, int n, int32_t ticks) {
  if (g_waitHook) {
    if (n > 0 && poll(fds, static_cast<nfds_t>(n), 0) > 0) return;
    g_waitHook(ticks);
    return;
  }
  int timeout = ticks < 0 ? -1 : TicksToMilliseconds(ticks);
  // A back-end without a descriptor to poll is looked at every 50 ms.
  if (CommType == kCommDevice && (timeout < 0 || timeout > 50)) timeout = 50;
  if (n == 0 && timeout < 0) timeout = 1000;  // nothing to wait for: never sleep for ever
  poll(fds, static_cast<nfds_t>(n), timeout);  // EINTR: the caller's loop looks again
}

// Sends the buffer; stallLimit ticks without progress give up. Returns false
// when the line gave up (stalled or broken); the buffer is then dropped.
bool SendBuffer(uint32_t stallLimit, bool& broken) {
  SocketFlushScope cork;  // a socket sends the buffer in full segments
  size_t off = 0;
  // The clock is read only once the line is busy: a line that takes the
  // buffer at once costs no clock read here.
  bool waiting = false;
  uint32_t lastProgress = 0;
  broken = false;
  while (off < g_sendLength) {
    size_t n = g_sendLength - off;
    SendResult r = BackEndTrySend(g_send + off, n);
    if (r == SendResult::Sent) {
      off += n;
      waiting = false;
      continue;
    }
    if (r == SendResult::Broken) {
      broken = true;
      g_sendLength = 0;
      return false;
    }
    if (!waiting) {
      waiting = true;
      lastProgress = TickCount();
    }
    uint32_t waited = TickCount() - lastProgress;
    if (waited >= stallLimit) {
      g_sendLength = 0;
      return false;
    }
    if (!g_ending) ServiceSignals();
    pollfd p[2];
    int count = 0;
    int out = BackEndOutputFd();
    if (out >= 0) p[count++] = pollfd{out, POLLOUT, 0};
    int wake = SignalWakeFd();
    if (wake >= 0 && !g_ending) p[count++] = pollfd{wake, POLLIN, 0};
    PollFor(p, count, static_cast<int32_t>(stallLimit - waited));
  }
  g_sendLength = 0;
  SetIdleTicks(1);  // a character was sent
  return true;
}

// At the end of the program what is left goes out while the line keeps
// taking it; a line that takes nothing for about 2 seconds gets no more.
void LineExit() {
  g_ending = true;
  if (!g_flushing && g_sendLength > 0) {
    g_flushing = true;
    bool broken;
    SendBuffer(kDropFlushTicks, broken);
    g_flushing = false;
  }
  g_sendLength = 0;
  if (CommType == kCommStdio) RestoreDescriptors();
}
}  // namespace

// ---- The line's operations ------------------------------------------------

uint8_t OpenComm() {
  if (g_opened) return 255;
  g_opened = true;
  if (LocalMode) return 0;
  // The kit's own driver when the command line asked for it; otherwise the
  // caller is on the standard input and output.
  // The connect-back line: the BBS listens, the door connects.
  if (StartUp.connectPort != 0) {
    uint8_t r = OpenConnectBack(StartUp.connectPort);
    if (r == 0) InstallLineExit();
    return r;
  }
  // A socket or device the BBS handed over by its number in the drop file.
  if (StartUp.handedFd >= 0) {
    uint8_t r = OpenHandedLine();
    if (r == 0) InstallLineExit();
    return r;
  }
  if (CommFlags & 1) {
    if (!OpenInternalUart()) return kErrSerialDevice;
    InstallLineExit();  // what is still buffered goes out at the end
    return 0;
  }
  AttachStdio(STDIN_FILENO, STDOUT_FILENO);
  return 0;
}

bool CarrierDetect() {
  if (LocalMode) return true;
  // A hang-up signalled by the BBS is lost carrier even under /K.
  if (!CarrierCheck && !HangUpSignalled()) return true;
  bool present = !HangUpSignalled() && BackEndCarrier();
  if (!present) CarrierLost = true;
  return present;
}

void DropCarrier() {
  if (LocalMode) return;
  CarrierLost = true;
  if (!g_flushing && g_sendLength > 0) {
    g_flushing = true;
    bool broken;
    SendBuffer(kDropFlushTicks, broken);
    g_flushing = false;
  }
  g_sendLength = 0;
  switch (CommType) {
    case kCommDevice: SerialDeviceDropCarrier(); break;
    case kCommStdio: StdioHangUp(); break;
    case kCommSocket: SocketHangUp(); break;
    default: break;
  }
}

void SendChar(char c) { SendChars(&c, 1); }

void SendChars(const char* data, size_t n) {
  if (CommType == 0) {
    if (n > 0) SetIdleTicks(1);  // no line: the characters count as sent at once
    return;
  }
  while (n > 0) {
    if (g_sendLength == 0) g_sendSince = ClockMicroseconds();
    size_t take = kLineBufferSize - g_sendLength;
    if (take > n) take = n;
    memcpy(g_send + g_sendLength, data, take);
    g_sendLength += take;
    data += take;
    n -= take;
    if (g_sendLength == kLineBufferSize) {
      FlushLine();
      // Output made while a flush is already under way (the program is
      // ending on a dead line) finds the buffer full: it is dropped.
      if (g_sendLength == kLineBufferSize) return;
    }
  }
}

bool CharWaiting() {
  switch (CommType) {
    case kCommDevice: return SerialDeviceWaiting() > 0;
    case kCommStdio:
      StdioFill();
      return g_ring.Count > 0;
    case kCommSocket: return SocketWaiting() > 0;
    default: return false;
  }
}

bool CharBuffered() {
  switch (CommType) {
    case kCommDevice: return SerialDeviceBuffered() > 0;
    case kCommStdio: return g_ring.Count > 0;
    case kCommSocket: return SocketBuffered() > 0;
    default: return false;
  }
}

bool LineOutputPending() { return g_sendLength > 0; }

char ReceiveChar() {
  switch (CommType) {
    case kCommDevice: return SerialDeviceReceive();
    case kCommStdio: {
      if (g_ring.Count == 0) StdioFill();
      char c = 0;
      return RingTake(g_ring, c) ? c : 0;
    }
    case kCommSocket: return SocketReceive();
    default: return 0;
  }
}

void PurgeInput() {
  switch (CommType) {
    case kCommDevice: SerialDevicePurge(); break;
    case kCommStdio:
      StdioFill();
      RingPurge(g_ring);
      break;
    case kCommSocket: SocketPurge(); break;
    default: break;
  }
}

void FlushLine() {
  if (g_flushing || g_sendLength == 0) return;
  g_flushing = true;
  bool broken = false;
  bool sent = SendBuffer(kStallTicks, broken);
  g_flushing = false;
  if (sent || g_ending) return;
  // A dead line under /K takes the output into the void, as a modem with
  // carrier checking off would; the idle time-outs end the session.
  if (broken && CarrierDetect()) return;
  g_ending = true;
  TimeoutExit(false);
}

void FlushLineIfStale() {
  if (g_sendLength > 0 && ClockMicroseconds() - g_sendSince >= kLineFlushAge) FlushLine();
}

void SetLineEnding() { g_ending = true; }

void WaitForInput(int localFd, int32_t ticks) {
  // Bytes already taken from the stream into the ring (a carrier check
  // reads what has arrived) leave nothing for poll to see: no wait then.
  if (BackEndBuffered()) return;
  pollfd p[3];
  int n = 0;
  int in = BackEndInputFd();
  if (in >= 0) p[n++] = pollfd{in, POLLIN, 0};
  if (localFd >= 0) p[n++] = pollfd{localFd, POLLIN, 0};
  int wake = SignalWakeFd();
  if (wake >= 0) p[n++] = pollfd{wake, POLLIN, 0};
  PollFor(p, n, ticks);
}

int TicksToMilliseconds(int32_t ticks) {
  if (ticks <= 0) return 0;
  int64_t ms = (static_cast<int64_t>(ticks) * 10000 + 181) / 182;
  return ms > 86400000 ? 86400000 : static_cast<int>(ms);
}

void SetLineDescriptors(int in, int out) {
  g_ending = false;
  AttachStdio(in, out);
}

void SetWaitHook(void (*hook)(int32_t ticks)) { g_waitHook = hook; }

size_t LineWriteCount() { return g_io.Writes; }
