// The caller's line. Back-ends: the standard-I/O stream the BBS hands the
// door (the resident driver of a Linux door, CommType::Stdio, CommInfo
// " Standard I/O") and the kit's own serial-device driver (CommType::Device,
// kit/serial_device), and a network socket the BBS hands over
// (CommType::Socket, kit/socket_line). All keep a 1024-byte receive ring and
// the one-minute send limit.
//
// How a back-end plugs in: it has one const table of operations (LineOps,
// kit/line_ops.h: carrier, hang-up, try-send, waiting, receive, purge, the
// descriptors the waiting loops poll, corking); opening it sets
// Kit.line.CommType, which picks its table there and keeps it, and every
// operation below goes through that table. Output
// to the caller is collected here in one buffer whatever the back-end, and
// handed to the back-end by FlushLine.
//
// When the output goes: before every wait for input (GetKey and everything
// that waits through it), when the buffer is full, when the program ends,
// and from a look for a waiting key (KeyWaiting, through FlushLineIfStale)
// only once the oldest unsent byte has waited a tick. So a screen leaves in
// one write, and a long listing on a slow line still shows while it is
// written. The clock is read when a byte enters an empty buffer and once by
// each flush that sends, never per byte.
//
// The standard-I/O back-end: input is read without blocking into the ring
// (bytes beyond its 1024 are lost until the program reads some); end of
// input, a hang-up of the stream or a broken pipe is loss of carrier (once
// every byte received before it has been read); a stream that takes nothing
// for a minute ends the program (the time-out without bell); DropCarrier
// shuts the stream down. When the stream is a terminal it is put in raw mode
// for the session. Descriptor flags and terminal settings are restored by
// the line's exit procedure. A stalled or dead line ends the program through
// the session's time-out hook (Kit.hooks.Timeout).
#ifndef AX_KIT_SERIAL_H_
#define AX_KIT_SERIAL_H_

#include <cstddef>
#include <cstdint>

#include "kit/kit_state.h"
#include "kit/line_ops.h"
#include "kit/ticks.h"

// The line's output buffer holds kLineBufferSize bytes (kit_state.h).

// How long the oldest unsent byte may wait before a look for a key sends
// the buffer: one tick, in microseconds.
constexpr uint64_t kLineFlushAge = kMicrosecondsPerTenSeconds / kTicksPerTenSeconds;

// Opens the line once at the end of start-up with the start-up's
// parameters (StartUpLineParams): nothing for a local session; else the
// connect-back line, the descriptor a drop file handed over, the kit's own
// serial driver, or the standard input and output, in that order. Returns
// 0 opened (or local), 32 the serial device could not be opened, 33 the
// connect-back line found nothing listening, 255 called a second time.
uint8_t OpenComm(const LineParams& params);

// True in local mode, with /K, and while the caller is connected; sets
// CarrierLost when the answer is false.
bool CarrierDetect();

// Sends what is buffered (for at most about 2 seconds), then hangs up.
void DropCarrier();

// Queues one character for the caller; a full buffer is sent at once.
// IdleTicks becomes 1 when the buffer goes out.
void SendChar(char c);

// SendChar for each of n characters.
void SendChars(const char* data, size_t n);

// A character from the caller is waiting (takes what the line has received).
bool CharWaiting();

// A character from the caller is waiting among what the line has already
// taken in; the line itself is not read (no system call).
bool CharBuffered();

// Output for the caller is waiting in the buffer.
bool LineOutputPending();

// The next character from the caller; 0 when nothing is waiting.
char ReceiveChar();

// Discards everything the caller has sent and the program has not read.
void PurgeInput();

// Sends everything buffered for the caller. A line that takes nothing for a
// minute (kTicksPerMinute), or that has lost carrier, ends the program
// through the session's time-out without bell — except once the program is ending, when the
// rest is dropped instead.
void FlushLine();

// FlushLine once the oldest byte in the buffer has waited kLineFlushAge;
// otherwise nothing.
void FlushLineIfStale();

// Tells the line the program is ending: from now on a stalled or dead line
// drops what is left to send instead of ending the program again.
void SetLineEnding();

// Blocks until input may be waiting from the caller or on localFd (-1 for
// none), a signal has arrived, or `ticks` ticks have passed (negative: no
// limit). Returns at once when something is already waiting. The waiting
// loops call it in place of a busy poll.
void WaitForInput(int localFd, int32_t ticks);

// Ticks as milliseconds of real time, rounded up (for poll time-outs).
int TicksToMilliseconds(int32_t ticks);

// ---- Tests ---------------------------------------------------------------

// Makes the standard-I/O back-end the line on the given descriptors (in for
// the caller's input, out for the output; they may be the same): CommType::Stdio,
// an empty ring and send buffer, carrier present, CarrierLost cleared. The
// line's exit procedure is installed once.
void SetLineDescriptors(int in, int out);

// Replaces blocking in the waiting loops: when nothing is ready, hook(ticks)
// is called instead of sleeping (ticks as passed to the wait, -1 for no
// limit); the hook advances the test's clock or supplies input. nullptr
// restores real waiting.
void SetWaitHook(void (*hook)(int32_t ticks));

// Number of write calls the standard-I/O back-end has made (coalescing).
size_t LineWriteCount();

#endif  // AX_KIT_SERIAL_H_
