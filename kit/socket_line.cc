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
#include <sys/un.h>
#include <unistd.h>

#include "kit/error_codes.h"
#include "kit/kit_state.h"
#include "kit/runtime.h"
#include "kit/receive_ring.h"
#include "kit/serial_device.h"

// ---- Telnet ------------------------------------------------------------------

namespace {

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
  TelnetOptionState& us = s.Us[option];
  TelnetOptionState& him = s.Him[option];
  switch (verb) {
    case kTelnetDo:
      if (us == kOptionAsked) {
        us = kOptionOn;
      } else if (us == kOptionOff) {
        if (WeMay(option)) {
          us = kOptionOn;
          Reply(s, replies, kTelnetWill, option);
        } else {
          Reply(s, replies, kTelnetWont, option);
        }
      }
      break;
    case kTelnetDont:
      if (us == kOptionOn) Reply(s, replies, kTelnetWont, option);
      us = kOptionOff;
      break;
    case kTelnetWill:
      if (him == kOptionAsked) {
        him = kOptionOn;
      } else if (him == kOptionOff) {
        if (PeerMay(option)) {
          him = kOptionOn;
          Reply(s, replies, kTelnetDo, option);
        } else {
          Reply(s, replies, kTelnetDont, option);
        }
      }
      break;
    case kTelnetWont:
      if (him == kOptionOn) Reply(s, replies, kTelnetDont, option);
      him = kOptionOff;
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
    s.Mode = TelnetAt::Data;
    DataByte(s, b, data);
  } else if (b >= kTelnetWill && b <= kTelnetDont) {
    s.Verb = b;
    s.Mode = TelnetAt::AfterVerb;
  } else if (b == kTelnetSb) {
    s.SubLength = 0;
    s.Mode = TelnetAt::InSub;
  } else {
    s.Mode = TelnetAt::Data;  // NOP, DM, BRK, IP, AO, AYT, EC, EL, GA, a stray SE: nothing to do
  }
}
}  // namespace

std::string TelnetOffer(TelnetState& state) {
  std::string offer;
  for (uint8_t option : {kTelnetOptionEcho, kTelnetOptionSga}) {
    if (state.Us[option] != kOptionOff) continue;  // already agreed (or asked for)
    state.Us[option] = kOptionAsked;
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
      case TelnetAt::Data:
        if (b == kTelnetIac)
          s.Mode = TelnetAt::AfterIac;
        else
          DataByte(s, b, data);
        break;
      case TelnetAt::AfterIac:
        Command(s, b, data);
        break;
      case TelnetAt::AfterVerb:
        Negotiate(s, s.Verb, b, replies);
        s.Mode = TelnetAt::Data;
        break;
      case TelnetAt::InSub:
        if (b == kTelnetIac) {
          s.Mode = TelnetAt::IacInSub;
        } else if (++s.SubLength >= kTelnetMaxSubnegotiation) {
          s.Mode = TelnetAt::Data;  // never ended: what follows is the caller's again
        }
        break;
      case TelnetAt::IacInSub:
        if (b == kTelnetSe) {
          s.Mode = TelnetAt::Data;
        } else if (b == kTelnetIac) {
          s.Mode = ++s.SubLength >= kTelnetMaxSubnegotiation ? TelnetAt::Data : TelnetAt::InSub;
        } else {
          // IAC and a command inside a subnegotiation: the peer forgot its
          // IAC SE; the subnegotiation ends and the command counts.
          Command(s, b, data);
        }
        break;
      default:
        s.Mode = TelnetAt::Data;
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

// The connection (SocketLineAttach) and its ring, written by Fill, read by
// SocketReceive.
SocketLine& Line() { return Kit.line.Socket; }

// One send without waiting: the bytes taken, 0 when the socket is full, -1
// when the connection is broken.
ssize_t SendSome(const char* data, size_t n) {
  for (;;) {
    ++Line().Sends;
    ssize_t w = send(Line().Fd, data, n, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (w >= 0) return w;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS) return 0;
    Line().Broken = true;  // EPIPE, ECONNRESET, ENOTCONN
    return -1;
  }
}

// Sends the pending control bytes; true when none is left.
bool DrainControl() {
  while (!Line().Control.empty()) {
    if (Line().Broken || Line().Down) return false;
    ssize_t w = SendSome(Line().Control.data(), Line().Control.size());
    if (w <= 0) return false;
    Line().Control.erase(0, static_cast<size_t>(w));
  }
  return true;
}

void QueueControl(const std::string& bytes) {
  if (Line().Control.size() + bytes.size() > kControlMax) return;  // a peer that reads nothing
  Line().Control += bytes;
}

// The node number the line was opened with, as the status line shows it.
std::string NodeText() { return Kit.line.Node > 0 ? " node " + std::to_string(Kit.line.Node) : ""; }

// The peer has shown it speaks telnet: the layer is on from here, and the
// door offers what it offers every telnet peer.
void StartTelnet() {
  Line().UseTelnet = true;
  Line().MayDetect = false;
  Kit.line.CommInfo = " Telnet socket" + NodeText();
}

bool IsCommand(uint8_t b) { return b >= kTelnetSe && b < kTelnetIac; }

// Plain bytes, watched for an IAC followed by a command (240-254), which
// no terminal sends as text: from that IAC on the input is telnet's.
// Returns true when the layer was turned on.
bool PlainInput(const uint8_t* in, size_t n, std::string& data, std::string& replies) {
  size_t i = 0;
  if (Line().IacAtEnd && n > 0) {
    Line().IacAtEnd = false;
    if (Line().MayDetect && IsCommand(in[0])) {
      StartTelnet();
      const uint8_t iac = kTelnetIac;
      TelnetInput(Line().TelnetParse, &iac, 1, data, replies);
      TelnetInput(Line().TelnetParse, in, n, data, replies);
      return true;
    }
    data += static_cast<char>(kTelnetIac);
  }
  for (; i < n; ++i) {
    if (in[i] == kTelnetIac && Line().MayDetect) {
      if (i + 1 == n) {
        Line().IacAtEnd = true;
        return false;
      }
      if (IsCommand(in[i + 1])) {
        StartTelnet();
        TelnetInput(Line().TelnetParse, in + i, n - i, data, replies);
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
  if (Line().Fd < 0 || Line().InputEnded || Line().Down) return;
  uint8_t buf[1024];
  std::string data, replies;
  bool started = false;
  for (int round = 0; round < kReadRounds; ++round) {
    ++Line().Receives;
    ssize_t n = recv(Line().Fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      if (Line().UseTelnet) {
        TelnetInput(Line().TelnetParse, buf, static_cast<size_t>(n), data, replies);
      } else {
        started = PlainInput(buf, static_cast<size_t>(n), data, replies) || started;
      }
      // A read that did not fill the buffer took all there was: no read
      // more that would only say so (an end after the data shows at the
      // next look, the wait's poll seeing it).
      if (static_cast<size_t>(n) < sizeof buf) break;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    Line().InputEnded = true;  // the peer's end of the stream, or a reset
    break;
  }
  RingStore(Line().Ring, reinterpret_cast<const uint8_t*>(data.data()), data.size());
  // The answers to what the peer asked come first, then the door's offer
  // of what is not yet agreed.
  if (started) replies += TelnetOffer(Line().TelnetParse);
  if (!replies.empty()) {
    QueueControl(replies);
    DrainControl();
  }
}

void SetCork(bool on) {
  int v = on ? 1 : 0;
  setsockopt(Line().Fd, IPPROTO_TCP, TCP_CORK, &v, sizeof v);  // fails harmlessly off TCP
}

// A TCP socket sends each flush at once, its last segment too (no wait for
// the peer's acknowledgement of the ones before): a screen that one send
// carries goes out whole with no cork around it. The BBS's own setting is
// kept, to be put back at the end.
void PushEachSend(int fd) {
  int v = 0;
  socklen_t len = sizeof v;
  if (getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &v, &len) != 0) return;
  Line().SavedNoDelay = v;
  if (v == 0) {
    v = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &v, sizeof v);
  }
}

// At the end of the program: the answers still pending go out if the
// socket takes them now, and the socket is left uncorked, with the BBS's
// own TCP_NODELAY, for the BBS.
void SocketExit() {
  if (Line().Fd < 0 || Line().Down) return;
  if (!Line().Broken) DrainControl();
  SetCork(false);
  if (Line().SavedNoDelay == 0) {
    int v = 0;
    setsockopt(Line().Fd, IPPROTO_TCP, TCP_NODELAY, &v, sizeof v);
  }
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

uint8_t OpenHandedLine(int fd, bool socket) {
  if (socket) {
    SocketLineAttach(fd, TelnetWanted());
    return 0;
  }
  // A terminal or serial device the BBS opened: the kit's own driver opens
  // it afresh through the process's descriptor table, with its own settings.
  if (!SerialDeviceAttach("/proc/self/fd/" + std::to_string(fd))) return kErrSerialDevice;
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

uint8_t OpenConnectBackUnix(const std::string& path) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  if (path.size() >= sizeof a.sun_path) return kErrConnectBack;
  memcpy(a.sun_path, path.data(), path.size());
  const int fd = ConnectTo(reinterpret_cast<sockaddr*>(&a), sizeof a, AF_UNIX);
  if (fd < 0) return kErrConnectBack;
  SocketLineAttach(fd, TelnetWanted());
  return 0;
}

void SocketLineAttach(int fd, TelnetMode mode) {
  const bool telnet = mode == TelnetMode::On;
  Line() = SocketLine{};
  Line().Fd = fd;
  Line().UseTelnet = telnet;
  Line().MayDetect = mode == TelnetMode::Detect;
  Line().Tcp = fd >= 0 && IsTcp(fd);
  if (Line().Tcp) PushEachSend(fd);
  RingClear(Line().Ring);
  Kit.line.CommType = CommType::Socket;
  Kit.line.CommInfo = (telnet ? " Telnet socket" : " Socket") + NodeText();
  Kit.line.CarrierLost = false;
  if (!Kit.process.SocketExitInstalled) {
    Kit.process.SocketExitInstalled = true;
    AddExitProc(SocketExit);
  }
  if (telnet && fd >= 0) {
    QueueControl(TelnetOffer(Line().TelnetParse));
    DrainControl();
  }
}

bool SocketCarrier() {
  if (Line().Fd < 0 || Line().Down || Line().Broken) return false;
  Fill();
  if (!Line().InputEnded) {
    pollfd p{Line().Fd, POLLOUT, 0};
    if (poll(&p, 1, 0) > 0) {
      if (p.revents & (POLLERR | POLLNVAL)) Line().Broken = true;
      if (p.revents & POLLHUP) Line().InputEnded = true;  // shut both ways: nothing more comes
    }
  }
  // What the caller sent before the connection went is still read first.
  return !Line().Broken && !(Line().InputEnded && Line().Ring.Count == 0);
}

void SocketHangUp() {
  if (Line().Fd < 0 || Line().Down) return;
  SetCork(false);
  shutdown(Line().Fd, SHUT_RDWR);
  Line().Down = true;
}

namespace {
// The connection broke during an offer: what was accepted before counts.
SendResult BrokenAfter(size_t accepted, size_t& n) {
  n = accepted;
  return accepted > 0 ? SendResult::Sent : SendResult::Broken;
}

// The program's bytes accepted already at the front of an offer: the 0xFF
// whose second half has just gone out with the control bytes.
size_t HeldIacSent(const char* data, size_t n) {
  if (!Line().HeldIac) return 0;
  Line().HeldIac = false;
  return n > 0 && static_cast<uint8_t>(data[0]) == kTelnetIac ? 1 : 0;
}

// Bytes from `accepted` on sent as they are: output without a 0xFF is its
// own wire form, telnet or not.
SendResult SendAsIs(const char* data, size_t accepted, size_t& n) {
  ssize_t w = accepted < n ? SendSome(data + accepted, n - accepted) : 0;
  if (w < 0) return BrokenAfter(accepted, n);
  n = accepted + static_cast<size_t>(w);
  return n > 0 ? SendResult::Sent : SendResult::Busy;
}

// Telnet's wire form of data[from, n), up to about kWireChunk bytes of it;
// end becomes the first of the program's bytes not encoded.
std::string EncodeWirePiece(const char* data, size_t from, size_t n, size_t& end) {
  std::string wire;
  end = from;
  while (end < n && wire.size() < kWireChunk) {
    wire += data[end];
    if (static_cast<uint8_t>(data[end]) == kTelnetIac) wire += data[end];
    ++end;
  }
  return wire;
}

// How far into data[from, end) the program's bytes went out whole in the
// first `sent` bytes of their wire form.
size_t CountWholeBytesSent(const char* data, size_t from, size_t end, size_t sent) {
  size_t pos = 0;
  size_t i = from;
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
      Line().Control.insert(0, 1, static_cast<char>(kTelnetIac));
      Line().HeldIac = true;
    }
    break;
  }
  return i;
}

// Telnet: encode a piece, send it, and count the program's bytes whose
// wire form went out whole.
SendResult SendTelnetPiece(const char* data, size_t accepted, size_t& n) {
  size_t end = accepted;
  std::string wire = EncodeWirePiece(data, accepted, n, end);
  ssize_t w = wire.empty() ? 0 : SendSome(wire.data(), wire.size());
  if (w < 0) return BrokenAfter(accepted, n);
  n = CountWholeBytesSent(data, accepted, end, static_cast<size_t>(w));
  return n > 0 ? SendResult::Sent : SendResult::Busy;
}
}  // namespace

SendResult SocketTrySend(const char* data, size_t& n) {
  if (Line().Fd < 0 || Line().Down || Line().Broken) {
    n = 0;
    return SendResult::Broken;
  }
  if (!DrainControl()) {
    n = 0;
    return Line().Broken ? SendResult::Broken : SendResult::Busy;
  }
  size_t accepted = HeldIacSent(data, n);
  if (!Line().UseTelnet || memchr(data + accepted, kTelnetIac, n - accepted) == nullptr)
    return SendAsIs(data, accepted, n);
  return SendTelnetPiece(data, accepted, n);
}

size_t SocketWaiting() {
  Fill();
  return Line().Ring.Count;
}

size_t SocketBuffered() { return Line().Ring.Count; }

char SocketReceive() {
  if (Line().Ring.Count == 0) Fill();
  char c = 0;
  return RingTake(Line().Ring, c) ? c : 0;
}

void SocketPurge() {
  Fill();
  RingPurge(Line().Ring);
}

int SocketInputFd() {
  if (Line().Fd < 0 || Line().Down || Line().Broken || Line().InputEnded) return -1;
  return Line().Fd;
}

int SocketOutputFd() {
  if (Line().Fd < 0 || Line().Down || Line().Broken) return -1;
  return Line().Fd;
}

size_t SocketSendCount() { return Line().Sends; }
size_t SocketReceiveCount() { return Line().Receives; }
const TelnetState& SocketTelnetState() { return Line().TelnetParse; }

namespace {
bool SocketHasWaiting() { return SocketWaiting() > 0; }
bool SocketHasBuffered() { return SocketBuffered() > 0; }

// A TCP socket is corked while a flush takes more than one send, or while
// a screen larger than the line's buffer goes out flush after flush; an
// uncork of a socket not corked costs nothing.
void SocketCork(bool on) {
  if (on) {
    if (Line().Corked || Line().Fd < 0 || Line().Down || Line().Broken || !Line().Tcp) return;
    SetCork(true);
    Line().Corked = true;
  } else if (Line().Corked) {
    Line().Corked = false;
    if (Line().Fd >= 0 && !Line().Down) SetCork(false);
  }
}
}  // namespace

const LineOps kSocketLineOps = {
    .Type = CommType::Socket,
    .OffStreams = true,
    .Carrier = SocketCarrier,
    .TrySend = SocketTrySend,
    .Waiting = SocketHasWaiting,
    .Buffered = SocketHasBuffered,
    .Ready = SocketHasWaiting,
    .Receive = SocketReceive,
    .Purge = SocketPurge,
    .HangUp = SocketHangUp,
    .InputFd = SocketInputFd,
    .OutputFd = SocketOutputFd,
    .Cork = SocketCork,
    .Polled = false,
};
