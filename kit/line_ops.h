// The operations of one back-end of the caller's line, and the parameters
// the line is opened with. Each back-end (standard I/O in kit/serial, the
// serial device in kit/serial_device, the socket in kit/socket_line) has
// one const table of them, written with designated initialisers. Opening a
// back-end sets Kit.line.CommType, a LineChoice: the assignment picks the
// back-end's table (LineOpsFor) and the line keeps it; every operation of
// kit/serial goes through that table.
//
// Adding a back-end: its value in CommType below, its module with its table
// (kit/serial_device and kit/socket_line are the models), and in
// kit/serial its place in the list of tables and its opening in OpenComm.
#ifndef AX_KIT_LINE_OPS_H_
#define AX_KIT_LINE_OPS_H_

#include <cstddef>
#include <cstdint>

#include "kit/ops_choice.h"

// The back-end the line runs on, by the number the status line and the
// tests show.
enum class CommType : uint8_t { None = 0, Device = 2, Stdio = 3, Socket = 4 };

// What an offer of output to a back-end came to.
enum class SendResult { Sent, Busy, Broken };

struct LineOps {
  // The back-end the table is for.
  CommType Type;
  // The caller is not on the standard input and output (the sysop's
  // console is then looked for on them, kit/console).
  bool OffStreams;
  // Carrier: the caller is still connected (what the caller sent before it
  // went is read first).
  bool (*Carrier)();
  // Offers n bytes without waiting; n becomes the number accepted.
  SendResult (*TrySend)(const char* data, size_t& n);
  // A byte is waiting, after taking what the back-end has received.
  bool (*Waiting)();
  // A byte is waiting among what has already been taken in (no system call).
  bool (*Buffered)();
  // Input is there to be read without waiting (WaitForInput returns at once).
  bool (*Ready)();
  // The next byte, 0 when none is waiting.
  char (*Receive)();
  // Drops everything received and not yet read.
  void (*Purge)();
  // Hangs up.
  void (*HangUp)();
  // The descriptors the waiting loops poll for input and for room to send,
  // -1 for none.
  int (*InputFd)();
  int (*OutputFd)();
  // Corks (true) and uncorks (false) the back-end while output takes more
  // than one send (so that it goes out in full segments); nullptr when it
  // has nothing of the kind. An uncork when not corked does nothing.
  void (*Cork)(bool on);
  // The back-end has no descriptor to poll: the waits look at it every 50 ms.
  bool Polled;
};

namespace line_ops_none {
inline bool Carrier() { return true; }  // no line: nothing to watch
inline SendResult TrySend(const char*, size_t&) { return SendResult::Sent; }  // output goes nowhere
inline bool Nothing() { return false; }
inline char NoByte() { return 0; }
inline void NoAction() {}
inline int NoFd() { return -1; }
}  // namespace line_ops_none

// The line of a local session, and of one not yet opened.
inline constexpr LineOps kNoLineOps = {
    .Type = CommType::None,
    .OffStreams = false,
    .Carrier = line_ops_none::Carrier,
    .TrySend = line_ops_none::TrySend,
    .Waiting = line_ops_none::Nothing,
    .Buffered = line_ops_none::Nothing,
    .Ready = line_ops_none::Nothing,
    .Receive = line_ops_none::NoByte,
    .Purge = line_ops_none::NoAction,
    .HangUp = line_ops_none::NoAction,
    .InputFd = line_ops_none::NoFd,
    .OutputFd = line_ops_none::NoFd,
    .Cork = nullptr,
    .Polled = false,
};

// The table of a back-end (kit/serial); kNoLineOps for None and for a
// number that is no back-end.
const LineOps& LineOpsFor(CommType type);

// The line's back-end and its table (Kit.line.CommType).
using LineChoice = OpsChoice<CommType, LineOps, LineOpsFor>;

// What the line is opened with: taken from the start-up's parse by
// kit_startup (StartUpLineParams).
struct LineParams {
  bool Local = true;          // no caller: nothing is opened
  uint16_t ConnectPort = 0;   // CONNECT:port, the connect-back line to a TCP port; 0 none
  std::string ConnectPath;    // CONNECT:/path, the connect-back line to a Unix socket; "" none
  int HandedFd = -1;          // the descriptor a drop file handed over, -1 none
  bool HandedSocket = false;  // ... and it is a stream socket
  int Node = 0;               // the BBS's node number, 0 when not given
  bool OwnDriver = false;     // the kit's own serial driver was asked for
  bool ByAddress = false;     // /I: the device at PortBase, else the one of PortNumber
  uint16_t PortBase = 0x3F8;  // base I/O address of the port
  uint16_t PortNumber = 0;    // 0-based, 0 = COM1
};

#endif  // AX_KIT_LINE_OPS_H_
