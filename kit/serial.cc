// The caller's line: the output buffer, the back-ends' tables of operations
// (the line keeps the one it runs on), the standard-I/O back-end and the
// waiting primitive.
#include "kit/serial.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include "kit/error_codes.h"
#include "kit/kit_state.h"
#include "kit/multitasker.h"
#include "kit/receive_ring.h"
#include "kit/runtime.h"
#include "kit/serial_device.h"
#include "kit/signals.h"
#include "kit/socket_line.h"

namespace {
// A line that takes nothing for this long ends the program.
constexpr uint32_t kStallTicks = kTicksPerMinute;
constexpr uint32_t kDropFlushTicks = 36;  // the last flush (hang-up, program end), about 2 seconds
constexpr int kReadRounds = 64;           // reads per fill, so a flood cannot hold the program

LineState& L() { return Kit.line; }
StdioLine& Io() { return Kit.line.Stdio; }

// ---- The standard-I/O back-end (AttachStdio, SetLineDescriptors) ---------

// Takes everything the stream has received into the ring.
void StdioFill() {
  if (Io().In < 0 || Io().InputEnded || Io().Down) return;
  uint8_t buf[1024];
  for (int round = 0; round < kReadRounds; ++round) {
    ssize_t n = read(Io().In, buf, sizeof buf);
    if (n > 0) {
      RingStore(Io().Ring, buf, static_cast<size_t>(n));
      if (static_cast<size_t>(n) < sizeof buf) break;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    Io().InputEnded = true;  // end of input, or EIO / ECONNRESET: the caller has gone
    break;
  }
}

bool StdioCarrier() {
  if (Io().Down || Io().OutputBroken) return false;
  StdioFill();
  if (!Io().InputEnded && Io().Out >= 0 && Io().Out != Io().In) {
    pollfd p{Io().Out, POLLOUT, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) Io().OutputBroken = true;
  }
  // What the caller sent before the line went is still read first.
  return !Io().OutputBroken && !(Io().InputEnded && Io().Ring.Count == 0);
}

// Offers bytes to the stream without waiting; n becomes the count accepted.
SendResult StdioTrySend(const char* data, size_t& n) {
  if (Io().Down || Io().OutputBroken || Io().Out < 0) {
    n = 0;
    return SendResult::Broken;
  }
  for (;;) {
    ++Io().Writes;
    ssize_t w = write(Io().Out, data, n);
    if (w > 0) {
      n = static_cast<size_t>(w);
      return SendResult::Sent;
    }
    if (w < 0 && errno == EINTR) continue;
    n = 0;
    if (w == 0 || errno == EAGAIN || errno == EWOULDBLOCK) return SendResult::Busy;
    Io().OutputBroken = true;  // EPIPE, ECONNRESET, EIO
    return SendResult::Broken;
  }
}

void RestoreDescriptors() {
  if (Io().HaveTermios) tcsetattr(Io().In, TCSADRAIN, &Io().Saved);
  Io().HaveTermios = false;
  if (Io().SavedInFlags >= 0 && Io().In >= 0) fcntl(Io().In, F_SETFL, Io().SavedInFlags);
  if (Io().SavedOutFlags >= 0 && Io().Out >= 0 && Io().Out != Io().In)
    fcntl(Io().Out, F_SETFL, Io().SavedOutFlags);
  Io().SavedInFlags = Io().SavedOutFlags = -1;
}

// Shuts the stream down: a socket is shut in both directions; the
// descriptors are then pointed at /dev/null so that the caller's end sees
// the end of the stream and nothing written later goes anywhere.
void StdioHangUp() {
  if (Io().Down) return;
  RestoreDescriptors();
  for (int fd : {Io().In, Io().Out}) {
    if (fd >= 0) shutdown(fd, SHUT_RDWR);  // fails harmlessly on a pipe or a terminal
  }
  int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  for (int fd : {Io().In, Io().Out}) {
    if (fd < 0) continue;
    if (null >= 0) {
      dup2(null, fd);
    } else {
      close(fd);
    }
  }
  if (null >= 0) close(null);
  Io().Down = true;
}

void LineExit();

void InstallLineExit() {
  if (Kit.process.LineExitInstalled) return;
  Kit.process.LineExitInstalled = true;
  AddExitProc(LineExit);
}

// The standard-I/O back-end's operations on what it holds.
bool StdioWaiting() {
  StdioFill();
  return Io().Ring.Count > 0;
}
bool StdioBuffered() { return Io().Ring.Count > 0; }
char StdioReceive() {
  if (Io().Ring.Count == 0) StdioFill();
  char c = 0;
  return RingTake(Io().Ring, c) ? c : 0;
}
void StdioPurge() {
  StdioFill();
  RingPurge(Io().Ring);
}
int StdioInputFd() { return !Io().InputEnded && !Io().Down ? Io().In : -1; }
int StdioOutputFd() { return !Io().OutputBroken && !Io().Down ? Io().Out : -1; }

const LineOps kStdioOps = {
    .Type = CommType::Stdio,
    .OffStreams = false,
    .Carrier = StdioCarrier,
    .TrySend = StdioTrySend,
    .Waiting = StdioWaiting,
    .Buffered = StdioBuffered,
    .Ready = StdioBuffered,
    .Receive = StdioReceive,
    .Purge = StdioPurge,
    .HangUp = StdioHangUp,
    .InputFd = StdioInputFd,
    .OutputFd = StdioOutputFd,
    .Cork = nullptr,
    .Polled = false,
};

// Every back-end's table, for LineOpsFor.
const LineOps* const kLineTables[] = {&kNoLineOps, &kStdioOps, &kSerialDeviceOps, &kSocketLineOps};

// The operations of the back-end the line runs on, as the line keeps them.
const LineOps& Ops() { return L().CommType.Ops(); }

// A closed stream shows as EPIPE, not as the signal.
void IgnoreSigPipe() {
  struct sigaction ignore{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

// Makes fd non-blocking; returns its flags before, -1 when they cannot be read.
int AddNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  return flags;
}

// A terminal on the caller's input goes to raw mode, its settings kept.
void RawModeInput(int in) {
  termios t{};
  if (isatty(in) != 1 || tcgetattr(in, &t) != 0) return;
  Io().Saved = t;
  Io().HaveTermios = true;
  // Raw bytes both ways: the caller's keys are the program's to read and
  // echo, and CR LF goes out as written.
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(in, TCSANOW, &t);
}

// Makes in/out the standard-I/O line: non-blocking, a terminal in raw mode.
void AttachStdio(int in, int out) {
  if (L().CommType == CommType::Stdio) RestoreDescriptors();
  IgnoreSigPipe();
  Io() = StdioLine{};
  Io().In = in;
  Io().Out = out;
  Io().SavedInFlags = AddNonBlocking(in);
  if (out != in) Io().SavedOutFlags = AddNonBlocking(out);
  RawModeInput(in);
  RingClear(Io().Ring);
  L().SendLength = 0;
  L().CommType = CommType::Stdio;
  L().CommInfo = " Standard I/O";
  L().CarrierLost = false;
  InstallLineExit();
}

// Polls fds for up to ticks (negative: no limit), or hands the wait to the
// test's hook when nothing is ready at once.
void PollFor(pollfd* fds, int n, int32_t ticks) {
  if (Kit.hooks.Wait) {
    if (n > 0 && poll(fds, static_cast<nfds_t>(n), 0) > 0) return;
    Kit.hooks.Wait(ticks);
    return;
  }
  int timeout = ticks < 0 ? -1 : TicksToMilliseconds(ticks);
  // A back-end without a descriptor to poll is looked at every 50 ms.
  if (Ops().Polled && (timeout < 0 || timeout > 50)) timeout = 50;
  if (n == 0 && timeout < 0) timeout = 1000;  // nothing to wait for: never sleep for ever
  poll(fds, static_cast<nfds_t>(n), timeout);  // EINTR: the caller's loop looks again
}

void Cork(bool on) {
  if (Ops().Cork) Ops().Cork(on);
}

// Waits up to ticks for the back-end to take output; the signals are
// serviced first and wake the wait, unless the program is ending.
void WaitForRoom(int32_t ticks) {
  if (!L().Ending) ServiceSignals();
  pollfd p[2];
  int count = 0;
  int out = Ops().OutputFd();
  if (out >= 0) p[count++] = pollfd{out, POLLOUT, 0};
  int wake = SignalWakeFd();
  if (wake >= 0 && !L().Ending) p[count++] = pollfd{wake, POLLIN, 0};
  PollFor(p, count, ticks);
}

// Sends the buffer; stallLimit ticks without progress give up. Returns false
// when the line gave up (stalled or broken); the buffer is then dropped.
// A buffer that one send takes goes out with no cork; one that takes more
// is corked from its second send, so that it goes out in full segments.
// more: the buffer filled up and more of the screen follows at once; the
// line is corked from the start and stays corked for the next flush, which
// uncorks when it is not full itself.
bool SendBuffer(uint32_t stallLimit, bool& broken, bool more = false) {
  if (more) Cork(true);
  size_t off = 0;
  // The clock is read only once the line is busy: a line that takes the
  // buffer at once costs no clock read here.
  bool waiting = false;
  uint32_t lastProgress = 0;
  broken = false;
  while (off < L().SendLength) {
    size_t n = L().SendLength - off;
    SendResult r = Ops().TrySend(L().Send + off, n);
    if (r == SendResult::Sent) {
      off += n;
      waiting = false;
      if (off < L().SendLength) Cork(true);
      continue;
    }
    if (r == SendResult::Broken) {
      broken = true;
      L().SendLength = 0;
      Cork(false);
      return false;
    }
    if (!waiting) {
      waiting = true;
      lastProgress = TickCount();
    }
    uint32_t waited = TickCount() - lastProgress;
    if (waited >= stallLimit) {
      L().SendLength = 0;
      Cork(false);
      return false;
    }
    Cork(true);  // the rest goes when there is room, in full segments
    WaitForRoom(static_cast<int32_t>(stallLimit - waited));
  }
  L().SendLength = 0;
  if (!more) Cork(false);
  SetIdleTicks(1);  // a character was sent
  return true;
}

// What is buffered goes out while the line keeps taking it; a line that
// takes nothing for about 2 seconds gets no more.
void FlushBeforeEnd() {
  if (!L().Flushing && L().SendLength > 0) {
    L().Flushing = true;
    bool broken;
    SendBuffer(kDropFlushTicks, broken);
    L().Flushing = false;
  }
  L().SendLength = 0;
}

void FlushBuffer(bool more);

// At the end of the program what is left goes out (FlushBeforeEnd).
void LineExit() {
  L().Ending = true;
  FlushBeforeEnd();
  if (L().CommType == CommType::Stdio) RestoreDescriptors();
}
}  // namespace

// ---- The line's operations ------------------------------------------------

const LineOps& LineOpsFor(CommType type) {
  for (const LineOps* ops : kLineTables)
    if (ops->Type == type) return *ops;
  return kNoLineOps;
}

uint8_t OpenComm(const LineParams& params) {
  if (L().Opened) return 255;
  L().Opened = true;
  if (params.Local) return 0;
  L().Node = params.Node;
  // The connect-back line: the BBS listens, the door connects.
  if (params.ConnectPort != 0 || !params.ConnectPath.empty()) {
    uint8_t r = params.ConnectPath.empty() ? OpenConnectBack(params.ConnectPort) : OpenConnectBackUnix(params.ConnectPath);
    if (r == 0) InstallLineExit();
    return r;
  }
  // A socket or device the BBS handed over by its number in the drop file.
  if (params.HandedFd >= 0) {
    uint8_t r = OpenHandedLine(params.HandedFd, params.HandedSocket);
    if (r == 0) InstallLineExit();
    return r;
  }
  // The kit's own driver when the command line asked for it; otherwise the
  // caller is on the standard input and output.
  if (params.OwnDriver) {
    if (!OpenInternalUart(params)) return kErrSerialDevice;
    InstallLineExit();  // what is still buffered goes out at the end
    return 0;
  }
  AttachStdio(STDIN_FILENO, STDOUT_FILENO);
  return 0;
}

bool CarrierDetect() {
  if (Kit.session.LocalMode) return true;
  // A hang-up signalled by the BBS is lost carrier even under /K.
  if (!Kit.session.CarrierCheck && !HangUpSignalled()) return true;
  bool present = !HangUpSignalled() && Ops().Carrier();
  if (!present) L().CarrierLost = true;
  return present;
}

void DropCarrier() {
  if (Kit.session.LocalMode) return;
  L().CarrierLost = true;
  FlushBeforeEnd();
  Ops().HangUp();
}

void SendChar(char c) { SendChars(&c, 1); }

void SendChars(const char* data, size_t n) {
  if (L().CommType == CommType::None) {
    if (n > 0) SetIdleTicks(1);  // no line: the characters count as sent at once
    return;
  }
  while (n > 0) {
    if (L().SendLength == 0) L().SendSince = ClockMicroseconds();
    size_t take = kLineBufferSize - L().SendLength;
    if (take > n) take = n;
    memcpy(L().Send + L().SendLength, data, take);
    L().SendLength += take;
    data += take;
    n -= take;
    if (L().SendLength == kLineBufferSize) {
      FlushBuffer(true);
      // Output made while a flush is already under way (the program is
      // ending on a dead line) finds the buffer full: it is dropped.
      if (L().SendLength == kLineBufferSize) return;
    }
  }
}

bool CharWaiting() { return Ops().Waiting(); }

bool CharBuffered() { return Ops().Buffered(); }

bool LineOutputPending() { return L().SendLength > 0; }

char ReceiveChar() { return Ops().Receive(); }

void PurgeInput() { Ops().Purge(); }

namespace {
// Sends the line's buffer (SendBuffer); more as there.
void FlushBuffer(bool more) {
  if (L().Flushing || L().SendLength == 0) return;
  L().Flushing = true;
  bool broken = false;
  bool sent = SendBuffer(kStallTicks, broken, more);
  L().Flushing = false;
  if (sent || L().Ending) return;
  // A dead line under /K takes the output into the void, as a modem with
  // carrier checking off would; the idle time-outs end the session.
  if (broken && CarrierDetect()) return;
  L().Ending = true;
  if (Kit.hooks.Timeout) Kit.hooks.Timeout(false);
  Halt(0);  // no session to tell the caller
}
}  // namespace

void FlushLine() {
  // Nothing buffered: a screen whose last flush was a full buffer is
  // uncorked now, its tail sent.
  if (L().SendLength == 0 && !L().Flushing) Cork(false);
  FlushBuffer(false);
}

void FlushLineIfStale() {
  if (L().SendLength > 0 && ClockMicroseconds() - L().SendSince >= kLineFlushAge) FlushLine();
}

void SetLineEnding() { L().Ending = true; }

void WaitForInput(int localFd, int32_t ticks) {
  // Bytes already taken from the stream into the ring (a carrier check
  // reads what has arrived) leave nothing for poll to see: no wait then.
  if (Ops().Ready()) return;
  pollfd p[3];
  int n = 0;
  int in = Ops().InputFd();
  if (in >= 0) p[n++] = pollfd{in, POLLIN, 0};
  if (localFd >= 0) p[n++] = pollfd{localFd, POLLIN, 0};
  int wake = SignalWakeFd();
  if (wake >= 0) p[n++] = pollfd{wake, POLLIN, 0};
  PollFor(p, n, ticks);
}

int TicksToMilliseconds(int32_t ticks) {
  if (ticks <= 0) return 0;
  // Rounded up: ticks * 10000 / 182 milliseconds.
  constexpr int64_t kMsPerTenSeconds = kMicrosecondsPerTenSeconds / 1000;
  constexpr int64_t kRate = static_cast<int64_t>(kTicksPerTenSeconds);
  int64_t ms = (static_cast<int64_t>(ticks) * kMsPerTenSeconds + kRate - 1) / kRate;
  return ms > 86400000 ? 86400000 : static_cast<int>(ms);
}

void SetLineDescriptors(int in, int out) {
  L().Ending = false;
  AttachStdio(in, out);
}

void SetWaitHook(void (*hook)(int32_t ticks)) { Kit.hooks.Wait = hook; }

size_t LineWriteCount() { return Io().Writes; }
