// The socket back-end of the caller's line and its telnet layer.
#include "kit/socket_line.h"

#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kit/kit_startup.h"
#include "kit/kit_vars.h"
#include "kit/runtime.h"
#include "kit/receive_ring.h"
#include "kit/serial_device.h"

// ---- Telnet ------------------------------------------------------------------

namespace {
enum : uint8_t { kOff = 0, kOn = 1, kAsked = 2 };
enum : uint8_t { kData = 0, kAfterIac = 1, kAfterVerb = 2, kInSub = 3, kIacInSub = 4 };

bool WeMay(uint8_t option) { return option == kTelnetOptionEcho || option == kTelnetOptionSga; }
bool PeerMay(uint8_t option) { return option == kTelnetOptionSga; }

void Reply(TelnetState& s, std::string& replies, uint8_t verb, uint8_t option) {
  if (s.Replies[option] >= kTelnetMaxReplies) return;
  ++s.Replies[option];
  replies += static_cast<char>(kTelnetIac);
  replies += static_cast<char>(verb);
  replies += static_cast<char>(option);
}

// One negotiation from the peer. A request that matches the state, or that
// answers our own, gets no reply; so two parties can never ping-pong.
void Negotiate(TelnetState& s, uint8_t verb, uint8_t option, std::string& replies) {
  uint8_t& us = s.Us[option];
  uint8_t& him = s.Him[option];
  switch (verb) {
    case kTelnetDo:
      if (us == kAsked) {
        us = kOn;
      } else if (us == kOff) {
        if (WeMay(option)) {
          us = kOn;
          Reply(s, replies, kTelnetWill, option);
        } else {
          Reply(s, replies, kTelnetWont, option);
        }
      }
      break;
    case kTelnetDont:
      if (us == kOn) Reply(s, replies, kTelnetWont, option);
      us = kOff;
      break;
    case kTelnetWill:
      if (him == kAsked) {
        him = kOn;
      } else if (him == kOff) {
        if (PeerMay(option)) {
          him = kOn;
          Reply(s, replies, kTelnetDo, option);
        } else {
          Reply(s, replies, kTelnetDont, option);
        }
      }
      break;
    case kTelnetWont:
      if (him == kOn) Reply(s, replies, kTelnetDont, option);
      him = kOff;
      break;
    default:
      break;
  }
}

void DataByte(TelnetState& s, uint8_t b, std::string& data) {
  if (s.AfterCr && (b == '\n' || b == '\0')) {
    s.AfterCr = false;  // CR LF and CR NUL are one Enter
    return;
  }
  s.AfterCr = b == '\r';
  data += static_cast<char>(b);
}

// The byte after an IAC, outside a subnegotiation.
void Command(TelnetState& s, uint8_t b, std::string& data) {
  if (b == kTelnetIac) {
    s.Mode = kData;
    DataByte(s, b, data);
  } else if (b >= kTelnetWill && b <= kTelnetDont) {
    s.Verb = b;
    s.Mode = kAfterVerb;
  } else if (b == kTelnetSb) {
    s.SubLength = 0;
    s.Mode = kInSub;
  } else {
    s.Mode = kData;  // NOP, DM, BRK, IP, AO, AYT, EC, EL, GA, a stray SE: nothing to do
  }
}
}  // namespace

std::string TelnetOffer(TelnetState& state) {
  std::string offer;
  for (uint8_t option : {kTelnetOptionEcho, kTelnetOptionSga}) {
    if (state.Us[option] != kOff) continue;  // already agreed (or asked for)
    state.Us[option] = kAsked;
    offer += static_cast<char>(kTelnetIac);
    offer += static_cast<char>(kTelnetWill);
    offer += static_cast<char>(option);
  }
  return offer;
}

void TelnetInput(TelnetState& s, const uint8_t* in, size_t n, std::string& data,
                 std::string& replies) {
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = in[i];
    switch (s.Mode) {
      case kData:
        if (b == kTelnetIac)
          s.Mode = kAfterIac;
        else
          DataByte(s, b, data);
        break;
      case kAfterIac:
        Command(s, b, data);
        break;
      case kAfterVerb:
        Negotiate(s, s.Verb, b, replies);
        s.Mode = kData;
        break;
      case kInSub:
        if (b == kTelnetIac) {
          s.Mode = kIacInSub;
        } else if (++s.SubLength >= kTelnetMaxSubnegotiation) {
          s.Mode = kData;  // never ended: what follows is the caller's again
        }
        break;
      case kIacInSub:
        if (b == kTelnetSe) {
          s.Mode = kData;
        } else if (b == kTelnetIac) {
          s.Mode = ++s.SubLength >= kTelnetMaxSubnegotiation ? kData : kInSub;
        } else {
          // IAC and a command inside a subnegotiation: the peer forgot its
          // IAC SE; the subnegotiation ends and the command counts.
          Command(s, b, data);
        }
        break;
      default:
        s.Mode = kData;
        break;
    }
  }
}

std::string TelnetEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (static_cast<uint8_t>(c) == kTelnetIac) out += c;
  }
  return out;
}

// ---- The socket line -----------------------------------------------------------

namespace {
constexpr int kReadRounds = 64;                    // reads per fill, so a flood cannot hold the program
constexpr size_t kWireChunk = 8192;                // bytes of output encoded per send
constexpr size_t kControlMax = 4096;               // pending negotiation bytes kept at most
constexpr int kConnectWaitMs = 10000;              // the connect-back line's connection

struct SocketLine {
  int Fd = -1;
  bool UseTelnet = false;    // the peer speaks telnet
  bool MayDetect = false;    // plain bytes until an IAC command arrives
  bool IacAtEnd = false;     // plain: the last byte received was a 0xFF, held to see what follows
  bool Tcp = false;          // a TCP socket (corked during a flush)
  bool InputEnded = false;   // the peer's end of the stream, a reset or an error
  bool Broken = false;       // a send failed: the connection is gone
  bool Down = false;         // SocketHangUp shut it down
  bool HeldIac = false;      // the program's 0xFF at the front of the next offer is half sent
  std::string Control;       // bytes to go before the program's next output (answers, the
                             // second half of a split IAC IAC)
  TelnetState TelnetParse;    // the telnet layer's state
  size_t Sends = 0;
};
// Set by SocketLineAttach; changed by the operations below.
SocketLine g_line;
bool g_exitInstalled = false;
bool g_deviceExitInstalled = false;

// The receive ring: written by Fill, read by SocketReceive.
ReceiveRing g_ring;

// One send without waiting: the bytes taken, 0 when the socket is full, -1
// when the connection is broken.
ssize_t SendSome(const char* data, size_t n) {
  for (;;) {
    ++g_line.Sends;
    ssize_t w = send(g_line.Fd, data, n, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (w >= 0) return w;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS) return 0;
    g_line.Broken = true;  // EPIPE, ECONNRESET, ENOTCONN
    return -1;
  }
}

// Sends the pending control bytes; true when none is left.
bool DrainControl() {
  while (!g_line.Control.empty()) {
    if (g_line.Broken || g_line.Down) return false;
    ssize_t w = SendSome(g_line.Control.data(), g_line.Control.size());
    if (w <= 0) return false;
    g_line.Control.erase(0, static_cast<size_t>(w));
  }
  return true;
}

void QueueControl(const std::string& bytes) {
  if (g_line.Control.size() + bytes.size() > kControlMax) return;  // a peer that reads nothing
  g_line.Control += bytes;
}

// The peer has shown it speaks telnet: the layer is on from here, and the
// door offers what it offers every telnet peer.
void StartTelnet() {
  g_line.UseTelnet = true;
  g_line.MayDetect = false;
  CommInfo = " Telnet socket";
  if (StartUp.node > 0) CommInfo += " node " + std::to_string(StartUp.node);
}

bool IsCommand(uint8_t b) { return b >= kTelnetSe && b < kTelnetIac; }

// Plain bytes, watched for an IAC followed by a command (240-254), which
// no terminal sends as text: from that IAC on the input is telnet's.
// Returns true when the layer was turned on.
bool PlainInput(const uint8_t* in, size_t n, std::string& data, std::string& replies) {
  size_t i = 0;
  if (g_line.IacAtEnd && n > 0) {
    g_line.IacAtEnd = false;
    if (g_line.MayDetect && IsCommand(in[0])) {
      StartTelnet();
      const uint8_t iac = kTelnetIac;
      TelnetInput(g_line.TelnetParse, &iac, 1, data, replies);
      TelnetInput(g_line.TelnetParse, in, n, data, replies);
      return true;
    }
    data += static_cast<char>(kTelnetIac);
  }
  for (; i < n; ++i) {
    if (in[i] == kTelnetIac && g_line.MayDetect) {
      if (i + 1 == n) {
        g_line.IacAtEnd = true;
        return false;
      }
      if (IsCommand(in[i + 1])) {
        StartTelnet();
        TelnetInput(g_line.TelnetParse, in + i, n - i, data, replies);
        return true;
      }
    }
    data += static_cast<char>(in[i]);
  }
  return false;
}

// Takes what the socket has received into the ring (through the telnet
// layer), and answers the peer's negotiation.
void Fill() {
  if (g_line.Fd < 0 || g_line.InputEnded || g_line.Down) return;
  uint8_t buf[1024];
  std::string data, replies;
  bool started = false;
  for (int round = 0; round < kReadRounds; ++round) {
    ssize_t n = recv(g_line.Fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      if (g_line.UseTelnet) {
        TelnetInput(g_line.TelnetParse, buf, static_cast<size_t>(n), data, replies);
      } else {
        started = PlainInput(buf, static_cast<size_t>(n), data, replies) || started;
      }
      continue;  // until the socket has nothing more, so that an end after the data is seen
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    g_line.InputEnded = true;  // the peer's end of the stream, or a reset
    break;
  }
  RingStore(g_ring, reinterpret_cast<const uint8_t*>(data.data()), data.size());
  // The answers to what the peer asked come first, then the door's offer
  // of what is not yet agreed.
  if (started) replies += TelnetOffer(g_line.TelnetParse);
  if (!replies.empty()) {
    QueueControl(replies);
    DrainControl();
  }
}

void SetCork(bool on) {
  int v = on ? 1 : 0;
  setsockopt(g_line.Fd, IPPROTO_TCP, TCP_CORK, &v, sizeof v);  // fails harmlessly off TCP
}

// At the end of the program: the answers still pending go out if the
// socket takes them now, and the socket is left uncorked for the BBS.
void SocketExit() {
  if (g_line.Fd < 0 || g_line.Down) return;
  if (!g_line.Broken) DrainControl();
  SetCork(false);
}

bool IsTcp(int fd) {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return false;
  return a.ss_family == AF_INET || a.ss_family == AF_INET6;
}
}  // namespace

bool IsStreamSocket(int fd) {
  if (fd < 0) return false;
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
  int type = 0;
  socklen_t len = sizeof type;
  return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) == 0 && type == SOCK_STREAM;
}

bool IsOpenDescriptor(int fd) { return fd >= 0 && fcntl(fd, F_GETFD) != -1; }

TelnetMode TelnetWanted() {
  const char* v = getenv("AXBBS_TELNET");
  if (v && strcmp(v, "1") == 0) return TelnetMode::On;
  if (v && strcmp(v, "0") == 0) return TelnetMode::Off;
  return TelnetMode::Detect;
}

uint8_t OpenHandedLine() {
  int fd = StartUp.handedFd;
  if (StartUp.handedSocket) {
    SocketLineAttach(fd, TelnetWanted());
    return 0;
  }
  // A terminal or serial device the BBS opened: the kit's own driver opens
  // it afresh through the process's descriptor table, with its own settings.
  if (!SerialDeviceOpen("/proc/self/fd/" + std::to_string(fd))) return kErrSerialDevice;
  if (!g_deviceExitInstalled) {
    g_deviceExitInstalled = true;
    AddExitProc(SerialDeviceClose);
  }
  CommType = 2;
  CommInfo = " Internal Comm Active";
  return 0;
}

namespace {
// One connection attempt to a loopback address; the socket or -1.
int ConnectTo(const sockaddr* address, socklen_t length, int family) {
  int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  int r = connect(fd, address, length);
  if (r != 0 && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    int error = 0;
    socklen_t len = sizeof error;
    if (poll(&p, 1, kConnectWaitMs) == 1 &&
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0)
      r = 0;
  }
  if (r != 0) {
    close(fd);
    return -1;
  }
  // Back to blocking: the line's sends and receives say "do not wait" themselves.
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}
}  // namespace

uint8_t OpenConnectBack(uint16_t port) {
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  v4.sin_port = htons(port);
  v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int fd = ConnectTo(reinterpret_cast<sockaddr*>(&v4), sizeof v4, AF_INET);
  if (fd < 0) {
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(port);
    v6.sin6_addr = in6addr_loopback;
    fd = ConnectTo(reinterpret_cast<sockaddr*>(&v6), sizeof v6, AF_INET6);
  }
  if (fd < 0) return kErrConnectBack;
  SocketLineAttach(fd, TelnetWanted());
  return 0;
}

void SocketLineAttach(int fd, TelnetMode mode) {
  const bool telnet = mode == TelnetMode::On;
  g_line = SocketLine{};
  g_line.Fd = fd;
  g_line.UseTelnet = telnet;
  g_line.MayDetect = mode == TelnetMode::Detect;
  g_line.Tcp = fd >= 0 && IsTcp(fd);
  RingClear(g_ring);
  CommType = kCommSocket;
  CommInfo = telnet ? " Telnet socket" : " Socket";
  if (StartUp.node > 0) CommInfo += " node " + std::to_string(StartUp.node);
  CarrierLost = false;
  if (!g_exitInstalled) {
    g_exitInstalled = true;
    AddExitProc(SocketExit);
  }
  if (telnet && fd >= 0) {
    QueueControl(TelnetOffer(g_line.TelnetParse));
    DrainControl();
  }
}

bool SocketCarrier() {
  if (g_line.Fd < 0 || g_line.Down || g_line.Broken) return false;
  Fill();
  if (!g_line.InputEnded) {
    pollfd p{g_line.Fd, POLLOUT, 0};
    if (poll(&p, 1, 0) > 0) {
      if (p.revents & (POLLERR | POLLNVAL)) g_line.Broken = true;
      if (p.revents & POLLHUP) g_line.InputEnded = true;  // shut both ways: nothing more comes
    }
  }
  // What the caller sent before the connection went is still read first.
  return !g_line.Broken && !(g_line.InputEnded && g_ring.Count == 0);
}

void SocketHangUp() {
  if (g_line.Fd < 0 || g_line.Down) return;
  SetCork(false);
  shutdown(g_line.Fd, SHUT_RDWR);
  g_line.Down = true;
}

int SocketTrySend(const char* data, size_t& n) {
  if (g_line.Fd < 0 || g_line.Down || g_line.Broken) {
    n = 0;
    return 2;
  }
  if (!DrainControl()) {
    n = 0;
    return g_line.Broken ? 2 : 1;
  }
  size_t accepted = 0;
  if (g_line.HeldIac) {
    // The second half of that 0xFF has just gone out with the control bytes.
    g_line.HeldIac = false;
    if (n > 0 && static_cast<uint8_t>(data[0]) == kTelnetIac) accepted = 1;
  }
  // Output without a 0xFF is its own wire form, telnet or not.
  if (!g_line.UseTelnet || memchr(data + accepted, kTelnetIac, n - accepted) == nullptr) {
    ssize_t w = accepted < n ? SendSome(data + accepted, n - accepted) : 0;
    if (w < 0) {
      n = accepted;
      return accepted > 0 ? 0 : 2;
    }
    n = accepted + static_cast<size_t>(w);
    return n > 0 ? 0 : 1;
  }
  // Telnet: encode a piece, send it, and count the program's bytes whose
  // wire form went out whole.
  std::string wire;
  size_t end = accepted;
  while (end < n && wire.size() < kWireChunk) {
    wire += data[end];
    if (static_cast<uint8_t>(data[end]) == kTelnetIac) wire += data[end];
    ++end;
  }
  ssize_t w = wire.empty() ? 0 : SendSome(wire.data(), wire.size());
  if (w < 0) {
    n = accepted;
    return accepted > 0 ? 0 : 2;
  }
  size_t sent = static_cast<size_t>(w);
  size_t pos = 0;
  size_t i = accepted;
  while (i < end) {
    size_t len = static_cast<uint8_t>(data[i]) == kTelnetIac ? 2 : 1;
    if (pos + len <= sent) {
      pos += len;
      ++i;
      continue;
    }
    if (pos < sent) {
      // Only the first byte of an IAC IAC went out: its second goes first
      // next time, and the byte counts as sent then.
      g_line.Control.insert(0, 1, static_cast<char>(kTelnetIac));
      g_line.HeldIac = true;
    }
    break;
  }
  n = i;
  return n > 0 ? 0 : 1;
}

size_t SocketWaiting() {
  Fill();
  return g_ring.Count;
}

size_t SocketBuffered() { return g_ring.Count; }

char SocketReceive() {
  if (g_ring.Count == 0) Fill();
  char c = 0;
  return RingTake(g_ring, c) ? c : 0;
}

void SocketPurge() {
  Fill();
  RingPurge(g_ring);
}

int SocketInputFd() {
  if (g_line.Fd < 0 || g_line.Down || g_line.Broken || g_line.InputEnded) return -1;
  return g_line.Fd;
}

int SocketOutputFd() {
  if (g_line.Fd < 0 || g_line.Down || g_line.Broken) return -1;
  return g_line.Fd;
}

SocketFlushScope::SocketFlushScope() {
  if (CommType != kCommSocket || g_line.Fd < 0 || g_line.Down || g_line.Broken) return;
  if (!g_line.Tcp) return;
  SetCork(true);
  Corked = true;
}

SocketFlushScope::~SocketFlushScope() {
  if (Corked && g_line.Fd >= 0 && !g_line.Down) SetCork(false);
}

size_t SocketSendCount() { return g_line.Sends; }
const TelnetState& SocketTelnetState() { return g_line.TelnetParse; }
