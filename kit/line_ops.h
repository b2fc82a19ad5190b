// The operations of one back-end of the caller's line, and the parameters
// the line is opened with. Each back-end (standard I/O in kit/serial, the
// serial device in kit/serial_device, the socket in kit/socket_line) has
// one const table of them. Opening a back-end sets Kit.line.CommType, which
// picks its table; every operation of kit/serial goes through that table.
#ifndef AX_KIT_LINE_OPS_H_
#define AX_KIT_LINE_OPS_H_

#include <cstddef>
#include <cstdint>

// The back-end the line runs on, by the number the status line and the
// tests show.
enum class CommType : uint8_t { None = 0, Device = 2, Stdio = 3, Socket = 4 };

// What an offer of output to a back-end came to.
enum class SendResult { Sent, Busy, Broken };

struct LineOps {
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
  // Corks (true) and uncorks (false) the back-end for the length of one
  // flush of the line's buffer; nullptr when it has nothing of the kind.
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
    line_ops_none::Carrier,  line_ops_none::TrySend,  line_ops_none::Nothing,
    line_ops_none::Nothing,  line_ops_none::Nothing,  line_ops_none::NoByte,
    line_ops_none::NoAction, line_ops_none::NoAction, line_ops_none::NoFd,
    line_ops_none::NoFd,     nullptr,                 false,
};

// What the line is opened with: taken from the start-up's parse by
// kit_startup (StartUpLineParams).
struct LineParams {
  bool Local = true;          // no caller: nothing is opened
  uint16_t ConnectPort = 0;   // CONNECT:port, the connect-back line; 0 none
  int HandedFd = -1;          // the descriptor a drop file handed over, -1 none
  bool HandedSocket = false;  // ... and it is a stream socket
  int Node = 0;               // the BBS's node number, 0 when not given
  bool OwnDriver = false;     // the kit's own serial driver was asked for
  bool ByAddress = false;     // /I: the device at PortBase, else the one of PortNumber
  uint16_t PortBase = 0x3F8;  // base I/O address of the port
  uint16_t PortNumber = 0;    // 0-based, 0 = COM1
};

#endif  // AX_KIT_LINE_OPS_H_
