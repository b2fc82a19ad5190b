// The caller's line on a network socket the BBS hands the door (CommType::Socket),
// and the telnet layer spoken on it.
//
// A BBS on a network names an open socket of the door's process in its
// DOOR32.SYS (the drop-file reader records it, OpenComm opens it here). The
// socket back-end keeps the operations of every line: a 1024-byte receive
// ring (bytes beyond it are lost until the program reads some), sends that
// never block (the one-minute stall limit is the line's, in serial.cc),
// carrier while the peer is connected (its end of the stream, a reset or an
// error is loss of carrier once the ring has been read), and hang-up by
// shutting the socket down in both directions, which ends the connection
// for the BBS too. The socket's own flags are never changed (sends and
// receives say "do not wait" each time), so the BBS gets it back as it was;
// the door's end of the program does not hang up, the BBS takes the caller
// back.
//
// Telnet: the line carries plain bytes unless the peer speaks telnet. The
// environment variable AXBBS_TELNET says which: "1" telnet from the start,
// "0" never (bytes as they come, 0xFF included); unset or any other value,
// plain bytes until the peer's bytes show telnet, an IAC followed by a
// command (240-254) arriving, and the layer is on from that IAC. Before that
// the door sends no negotiation of its own (a BBS that relays the caller
// itself would show it as text). Once on, the door offers to echo and to
// suppress go-ahead (IAC WILL ECHO, IAC WILL SGA: the caller's terminal goes
// to character mode without local echo) unless already agreed; it accepts
// the peer's DO of those two and its WILL SGA, and refuses every other
// option (DO x is answered WONT x, WILL x DONT x). An option gets at most
// kTelnetMaxReplies answers, so no peer can keep the negotiation going.
// Commands and subnegotiations are taken out of the input, IAC IAC is one
// 0xFF, and a CR followed by LF or NUL is one CR (Enter once). On output
// every 0xFF is doubled. Watching for telnet holds a 0xFF that ends what
// has arrived until the next byte shows what it is.
//
// Output goes out in few packets: the socket is corked for the length of a
// flush of the line's buffer (TCP_CORK) and uncorked at its end, so a
// screen leaves in full segments and its tail without delay.
#ifndef AX_KIT_SOCKET_LINE_H_
#define AX_KIT_SOCKET_LINE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "kit/kit_state.h"
#include "kit/line_ops.h"

// ---- Telnet ----------------------------------------------------------------

enum : uint8_t {
  kTelnetIac = 255,
  kTelnetDont = 254,
  kTelnetDo = 253,
  kTelnetWont = 252,
  kTelnetWill = 251,
  kTelnetSb = 250,
  kTelnetSe = 240,
  kTelnetOptionEcho = 1,
  kTelnetOptionSga = 3,
};

// Answers one option gets at most in a session.
constexpr uint8_t kTelnetMaxReplies = 8;
// Bytes of a subnegotiation after which it counts as ended (a peer that
// never sends IAC SE does not swallow the caller's input for ever).
constexpr uint16_t kTelnetMaxSubnegotiation = 512;

// The telnet state of one connection is a TelnetState (kit_state.h).

// The offer (IAC WILL ECHO, IAC WILL SGA) of the options not yet on or
// asked for; marks them as asked for.
std::string TelnetOffer(TelnetState& state);

// Takes received bytes: the caller's data is appended to data, the answers
// to the peer's negotiation to replies. Bytes may arrive in any pieces.
void TelnetInput(TelnetState& state, const uint8_t* in, size_t n, std::string& data,
                 std::string& replies);

// The program's output as it goes on the wire: every 0xFF doubled.
std::string TelnetEscape(const std::string& text);

// ---- The socket line ---------------------------------------------------------

// True when fd is an open stream socket of this process.
bool IsStreamSocket(int fd);

// True when fd is an open descriptor of this process.
bool IsOpenDescriptor(int fd);

// Opens the line a drop file handed over, descriptor fd: a stream socket
// (socket true) becomes the socket line; any other descriptor is the serial
// device (the kit's own driver, SerialDeviceAttach). Returns 0, or the
// serial device's error code when the descriptor cannot be used as a device.
uint8_t OpenHandedLine(int fd, bool socket);

// Connects to TCP port `port` on the loopback address (127.0.0.1, then
// ::1), waiting up to 10 seconds, and makes the connection the caller's
// line with the telnet mode of AXBBS_TELNET. Returns 0, or 33 when nothing
// there took the connection.
uint8_t OpenConnectBack(uint16_t port);

// Connects to the Unix stream socket at path (absolute, short enough for a
// socket's address), waiting up to 10 seconds, and makes the connection the
// caller's line as OpenConnectBack does. Returns 0, or 33 when nothing
// there took the connection.
uint8_t OpenConnectBackUnix(const std::string& path);

// When the telnet layer is on: from the start, never, or once the peer's
// bytes show telnet.
enum class TelnetMode : uint8_t { Off, Detect, On };

// Makes fd the caller's line: CommType::Socket, an empty ring, carrier
// present, CarrierLost cleared; with telnet on from the start, the offer is
// sent. CommInfo becomes " Telnet socket" (or " Socket" until telnet
// shows), with the node number the line was opened with (Kit.line.Node).
// Installs the back-end's exit procedure once.
void SocketLineAttach(int fd, TelnetMode mode);

// The telnet mode AXBBS_TELNET asks for (see above).
TelnetMode TelnetWanted();

// The back-end's operations (kSocketLineOps below holds them for the line).
bool SocketCarrier();
void SocketHangUp();
// Offers n bytes of output without waiting; n becomes the number of the
// program's bytes accepted. Sent (some accepted), Busy, or Broken: the
// connection is gone.
SendResult SocketTrySend(const char* data, size_t& n);
size_t SocketWaiting();
size_t SocketBuffered();  // what the ring holds, without reading the socket
char SocketReceive();
void SocketPurge();
// The descriptors the waiting loops poll for input and for room to send,
// -1 once there is nothing to wait for.
int SocketInputFd();
int SocketOutputFd();

// The socket's operations as the line's back-end (CommType::Socket): a TCP
// socket pushes each send (TCP_NODELAY, the BBS's setting put back at the
// end), and its cork holds the output while it takes more than one send.
extern const LineOps kSocketLineOps;

// Tests: send and receive calls made, and the telnet state of the
// connection.
size_t SocketSendCount();
size_t SocketReceiveCount();
const TelnetState& SocketTelnetState();

#endif  // AX_KIT_SOCKET_LINE_H_
