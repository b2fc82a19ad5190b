// The kit's state, in one place: the caller's session, the line, the output
// to both sides, the console view, the clock, what the process has
// installed, and the hooks through which the parts below the session reach
// it. Every part of the kit keeps its state here, each field with its
// default; `Kit.line = LineState{}` (and so on) puts a part back. Where only
// some of a part is put back, that some is a base of the part's struct,
// assigned alone: ResetStartUp (StartUpState), ResetOutputForTest
// (OutputScreens), ConsoleResetForTest (ViewDrawing). What the process
// holds for its whole run (Kit.process: the program's path, the exit chain,
// the random generator, the signals' flags and self-pipe, the user it runs
// as) is never put back as a whole.
//
// The session (LocalMode, the caller's name and time, the status line) is
// set by the start-up (kit_startup) from the command line and the drop
// file; its initial values are those the daily event keeps (local mode, no
// caller, no time limit).
#ifndef AX_KIT_KIT_STATE_H_
#define AX_KIT_KIT_STATE_H_

#include <signal.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kit/colours.h"
#include "kit/display_ops.h"
#include "kit/line_ops.h"
#include "kit/receive_ring.h"
#include "kit/ticks.h"

// ---- The session ----------------------------------------------------------

// What the start-up's parse notes as it goes (StartUp); reset at the start
// of each parse.
struct StartUpParse {
  bool zGiven = false;          // /Z was given
  uint8_t zValue = 0;           // its value (modulo 256)
  bool yGiven = false;          // /Y was given
  bool cGiven = false;          // /C took effect
  bool iGiven = false;          // /I took effect
  bool cOrISeen = false;        // /C or /I appeared (taking effect or ignored)
  bool lGiven = false;          // /L was given
  bool nGiven = false;          // /N named the caller
  bool kGiven = false, qGiven = false, bGiven = false, aGiven = false;  // each at most once
  bool dropFileHandled = false; // a drop-file directive (or /9) was handled
  int handedFd = -1;            // DOOR32.SYS: the descriptor the BBS handed over, -1 none
  bool handedSocket = false;    // that descriptor is a stream socket
  int node = 0;                 // DOOR32.SYS: the BBS's node number, 0 when not given
  uint16_t connectPort = 0;     // CONNECT:port, the connect-back line to a TCP port; 0 none
  std::string connectPath;      // CONNECT:/path, the connect-back line to a Unix socket; "" none
  int markerSeen[6] = {};       // parameters begun by each marker character
};

// The bits of StartUpState::CommFlags.
enum : uint8_t { kCommOwnDriver = 1, kCommFossilRequired = 2, kCommDeInit = 4 };

// What each parse of the directives starts afresh from (ParseDirectives
// assigns it alone); the rest of StartUpState carries over from a parse to
// the next.
struct StartUpEachParse {
  bool UserNameKnown = false;     // UserName was given
  bool UserLocationKnown = false; // UserLocation was given
  bool TimeLimited = false;       // the caller's time is limited
  uint8_t ScreenLines = 24;       // lines of the caller's screen
  bool SessionOver = false;       // set by the door when the caller's time is up
  StartUpParse StartUp;           // the parse as it goes
  bool DropFileSaysLocal = false; // a drop file said the session is local
};

// What the start-up sets from the command line and the drop file;
// ResetStartUp puts all of it back.
struct StartUpState : StartUpEachParse {
  bool LocalMode = true;          // no caller: only the local half runs
  bool LocalEcho = false;         // the local half runs with a caller too
  std::string UserName;           // at most 39 characters
  std::string UserLocation;       // at most 39 characters
  uint16_t TimeLeft = 0;          // minutes the drop file or /Z grants
  uint16_t PortNumber = 0;        // 0-based, 0 = COM1
  uint16_t PortBase = 0x3F8;      // base I/O address of the port
  uint8_t CommFlags = 0;          // kCommOwnDriver, kCommFossilRequired, kCommDeInit
  bool CarrierCheck = true;       // /K clears it
  bool NoLocalBells = false;      // /Q
  bool PlusParameter = false;     // an A parameter with "+"
  uint8_t HallOfFameLimit = 20;   // /X
  std::string HallOfFamePath;     // /Y, else the program directory's
};

// SessionState::KeyboardOverride when the sysop's keys come from the
// console's keyboard (SetLocalKeyboard).
constexpr int kUseConsoleKeyboard = -2;

// The keys read from both sides and not yet taken; SetLocalKeyboard puts
// them back.
struct KeyState {
  std::string Local;              // bytes read from the sysop's keyboard and not yet taken
  bool LocalEnded = false;        // the keyboard reached its end or hung up
  bool EscIsKey = false;          // the ESC in front has waited out the lone-ESC time
  bool LocalAfterCr = false;      // the last key taken from the sysop was CR
  bool CallerAfterCr = false;     // the last key taken from the caller was CR
  int CallerKey = -1;             // a character taken from the line and not yet returned
};

// What the status line shows at its right (SessionState::StatusLineState);
// F2 steps through them in turn.
enum StatusLineShows : uint8_t {
  kStatusShowsTime = 0,   // the caller's time left, when it is limited
  kStatusShowsLine = 1,   // the line's back-end (LineState::CommInfo)
  kStatusShowsVideo = 2,  // the caller's display mode
};

// The session: what the start-up set, the status line and the keys read
// from both sides.
struct SessionState : StartUpState {
  uint32_t StatusTick = 0;        // TickCount when the status line was last drawn
  uint8_t StatusLineState = kStatusShowsTime;  // a StatusLineShows

  int KeyboardOverride = kUseConsoleKeyboard;  // a test's keyboard descriptor, -1 none
  bool KeyboardRaw = false;       // the console's keyboard has been put in raw mode
  int KeyboardChecked = -1;       // the descriptor the foreground check was made for
  bool KeyboardIgnored = false;   // ... which is not in the terminal's foreground
  KeyState Keys;                  // the keys of both sides
};

// ---- The line --------------------------------------------------------------

// The standard-I/O back-end (AttachStdio).
struct StdioLine {
  int In = -1;              // the caller's input, -1 none
  int Out = -1;             // the output to the caller (may be In)
  int SavedInFlags = -1;    // descriptor flags before O_NONBLOCK was added
  int SavedOutFlags = -1;   // ... and of Out
  bool HaveTermios = false; // In is a terminal put in raw mode; Saved holds its settings
  termios Saved{};          // In's settings before raw mode
  bool InputEnded = false;  // end of input, a hang-up or a read error
  bool OutputBroken = false;// a broken pipe, a reset, or the reader gone
  bool Down = false;        // DropCarrier shut the stream down
  size_t Writes = 0;        // write calls made (tests)
  ReceiveRing Ring;         // received and not yet read
};

// The kit's own serial driver (SerialDeviceOpen).
struct SerialDeviceLine {
  int Fd = -1;              // the open device, -1 none
  bool HaveSettings = false;// the device is a terminal: Saved holds its settings
  termios Saved{};          // its settings before raw mode
  bool HungUp = false;      // the device reported a hang-up (EOF, EIO, POLLHUP)
  std::string Error;        // why the last open failed
  ReceiveRing Ring;         // received and not yet read
};

// Where the telnet parser stands in the peer's bytes.
enum class TelnetAt : uint8_t {
  Data,       // the caller's data
  AfterIac,   // after an IAC
  AfterVerb,  // after IAC and a WILL, WONT, DO or DONT: its option comes next
  InSub,      // in a subnegotiation (IAC SB)
  IacInSub,   // after an IAC in a subnegotiation
};

// One telnet option's state on one side.
enum TelnetOptionState : uint8_t {
  kOptionOff = 0,
  kOptionOn = 1,
  kOptionAsked = 2,  // asked for and not answered
};

// The telnet state of one connection: where the parser stands and each
// option's state on both sides.
struct TelnetState {
  TelnetAt Mode = TelnetAt::Data;      // where the parser stands
  uint8_t Verb = 0;                    // the WILL/WONT/DO/DONT awaiting its option
  bool AfterCr = false;                // the last data byte was CR
  uint16_t SubLength = 0;              // bytes of the current subnegotiation
  TelnetOptionState Us[256] = {};      // options on our side
  TelnetOptionState Him[256] = {};     // options on the peer's side
  uint8_t Replies[256] = {};           // answers given per option
};

// The socket back-end (SocketLineAttach).
struct SocketLine {
  int Fd = -1;               // the connection, -1 none
  bool UseTelnet = false;    // the peer speaks telnet
  bool MayDetect = false;    // plain bytes until an IAC command arrives
  bool IacAtEnd = false;     // plain: the last byte received was a 0xFF, held to see what follows
  bool Tcp = false;          // a TCP socket (corked when a flush takes more than one send)
  bool Corked = false;       // corked for the flushes under way
  int SavedNoDelay = -1;     // the socket's TCP_NODELAY as the BBS handed it over, -1 unknown
  bool InputEnded = false;   // the peer's end of the stream, a reset or an error
  bool Broken = false;       // a send failed: the connection is gone
  bool Down = false;         // SocketHangUp shut it down
  bool HeldIac = false;      // the program's 0xFF at the front of the next offer is half sent
  std::string Control;       // bytes to go before the program's next output (answers, the
                             // second half of a split IAC IAC)
  TelnetState TelnetParse;   // the telnet layer's state
  size_t Sends = 0;          // send calls made (tests)
  size_t Receives = 0;       // receive calls made (tests)
  ReceiveRing Ring;          // received and not yet read
};

// Bytes collected for the caller before they go out in one write: enough
// for a whole coloured screen in a few writes.
constexpr size_t kLineBufferSize = 8192;

struct LineState {
  LineChoice CommType = ::CommType::None;  // the back-end the line runs on, with its LineOps
  std::string CommInfo = " No Comm";       // the back-end as the status line names it
  bool CarrierLost = false;                // a carrier check has found the caller gone
  int Node = 0;                            // the BBS's node number the line was opened with
  bool Opened = false;                     // OpenComm has run
  bool Ending = false;                     // the program is ending: a dead line drops its output
  bool Flushing = false;                   // FlushLine runs (it may be reached again on exit)

  // Output collected for the caller by SendChar and sent by FlushLine.
  char Send[kLineBufferSize];              // the bytes
  size_t SendLength = 0;                   // ... how many
  uint64_t SendSince = 0;                  // ClockMicroseconds when the first of them came

  StdioLine Stdio;                         // the standard-I/O back-end
  SerialDeviceLine Device;                 // the serial device
  SocketLine Socket;                       // the socket
};

// ---- The output --------------------------------------------------------------

// What the output has set on the two screens; ResetOutputForTest puts it
// back.
struct OutputScreens {
  // The attribute last set on each side; both start as the local screen's
  // attribute at start-up, light grey on black.
  uint8_t RemoteAttr = kNormalAttribute;  // the caller's
  uint8_t LocalAttr = kNormalAttribute;   // the sysop's
  // The text window both byte-stream sides work in; set by SetWindow.
  uint8_t WinLeft = 1;     // its left column
  uint8_t WinTop = 1;      // its top line
  uint8_t WinRight = 80;   // its right column
  uint8_t WinBottom = 24;  // its bottom line
  // Nesting depth of SaveCursor on each AVATAR side.
  uint8_t RemoteDepth = 0;  // the caller's
  uint8_t LocalDepth = 0;   // the sysop's
};

// The output: each side's display mode and colour choice (the start-up's
// and the caller's), and what has been set on the screens.
struct OutputState : OutputScreens {
  CallerDisplay RemoteDisplay = DisplayMode::Ansi;  // the caller's, with its DisplayOps
  SysopDisplay LocalDisplay = DisplayMode::Direct;  // the sysop's, with its DisplayOps
  bool RemoteColour = false;   // the caller sees colours
  bool LocalColour = false;    // the sysop sees colours
};

// ---- The console view ----------------------------------------------------------

constexpr int kViewColumns = 80;
constexpr int kViewLines = 25;

// One cell of the console view: a CP437 character and its PC attribute.
struct ConsoleCell {
  char ch = ' ';                   // the character
  uint8_t attr = kNormalAttribute;  // foreground, background, blink
};

// One AVATAR window: its box, attribute and cursor.
struct AvatarWindow {
  bool defined = false;                          // opened (window 0 always is)
  int left = 0, top = 0, right = 0, bottom = 0;  // its box, whole-screen coordinates
  uint8_t attr = 0;                              // its attribute
  int x = 0, y = 0;                              // its cursor while another is current
};

// What one AVATAR command may expand to at most (characters shown and codes
// carried out, nested repeats included).
constexpr int kAvatarExpansionMax = 4096;

// The view and its drawing: the cells, the direct screen's window and
// cursor, what the terminal shows, the bytes waiting for it, and the AVATAR
// windows. ConsoleResetForTest puts it back.
struct ViewDrawing {
  ConsoleCell Cells[kViewLines][kViewColumns];  // the view itself
  ConsoleCell Shown[kViewLines][kViewColumns];  // what the terminal shows (valid where Known)
  bool Known[kViewLines] = {};                  // the terminal's line matches Shown
  bool Touched[kViewLines] = {};                // the line was written since the last drawing

  // The direct screen (whole-screen coordinates, 1-based).
  int Left = 1;                    // its window's left column
  int Top = 1;                     // ... top line
  int Right = kViewColumns;        // ... right column
  int Bottom = kViewLines;         // ... bottom line
  int X = 1, Y = 1;                // its cursor
  uint8_t Attr = kNormalAttribute; // its text attribute
  int SavedX = 1, SavedY = 1;      // the cursor SaveCursor kept

  // The terminal as the renderer left it.
  int TermX = 0, TermY = 0;        // its cursor, 0 unknown
  int TermAttr = -1;               // its colours, -1 unknown

  std::string Pending;             // bytes waiting for the sink
  bool Dirty = false;              // something has been waiting since DirtySince
  std::chrono::steady_clock::time_point DirtySince{};  // when the oldest of it came
  bool LineOpen = false;           // plain-line output: a line is started and not ended
  bool ViewShown = true;           // the view was shown at the last flush
  bool Owned = false;              // the default sink is a terminal the view has taken over
  bool Stalled = false;            // the sink took nothing for a while: skipped until it can

  // AVATAR interpretation.
  AvatarWindow Avatar[256] = {{true, 1, 1, kViewColumns, kViewLines, kNormalAttribute, 1, 1}};  // windows 0-255
  int AvatarCurrent = 0;                   // the current window
  std::string AvatarTail;                  // bytes of an incomplete sequence
  int AvatarBudget = kAvatarExpansionMax;  // what the command under way may still expand to
};

// The console view, and the sysop's terminal it is drawn on: where the local
// output goes, the keyboard and its raw mode (kept by ConsoleResetForTest,
// which would otherwise leave descriptors open and a terminal in raw mode).
struct ViewState : ViewDrawing {
  // Where the local output goes: decided from LocalMode, or set by ConsoleUseSink.
  bool Decided = false;            // the sink and keyboard have been chosen
  bool DecidedFor = true;          // the LocalMode value the decision was made for
  bool DecidedOffStreams = false;  // ... and whether the caller was off the standard streams
  bool ExplicitSink = false;       // ConsoleUseSink chose the sink
  int SinkFd = -1;                 // where the local output is written, -1 nowhere
  bool SinkTerminal = false;       // ... a terminal (the view is drawn, not listed)
  int TtyFd = -1;                  // /dev/tty when opened for a caller's session
  int KeyboardFd = -1;             // the sysop's keyboard, -1 none
  bool KeyboardTerminal = false;   // ... a terminal (raw mode applies)

  bool Finishing = false;          // the program is ending: a failed write no longer ends it
  size_t WriteCount = 0;           // write calls made to the sink

  bool Raw = false;                // the keyboard is in raw mode (ConsoleRawMode)
  termios SavedTermios{};          // ... and its settings before
};

// ---- The clock ---------------------------------------------------------------

// The date and time at start (DayOfWeek 0 is Sunday).
struct StartDateTime {
  int Year, Month, Day;            // the date
  int DayOfWeek;                   // 0 Sunday to 6 Saturday
  int Hour, Minute, Second;        // the time of day
  int Hundredths;                  // ... and its hundredths of a second
};

struct ClockState {
  bool Initialised = false;        // InitMultitasker has run
  std::chrono::steady_clock::time_point Start = std::chrono::steady_clock::now();  // tick 0
  uint32_t (*Source)() = nullptr;  // a test's clock; nullptr for the real one
  uint32_t IdleValue = 0;          // IdleTicks as last set
  uint32_t IdleBase = 0;           // ... and the TickCount then
  int32_t TicksLeftValue = kDefaultTicksLeft;  // TicksLeft as last set
  uint32_t TicksLeftBase = 0;      // ... and the TickCount then
  StartDateTime StartTime{};       // the date and time at start
};

// ---- The process ---------------------------------------------------------------

// The generator's state (xoshiro256**).
struct RandomState {
  uint64_t s[4];  // the four words of state
};

// The test-only fault hook of the file layer (AXFAULT, read at the first
// change to a file).
struct FaultHook {
  bool read = false;  // AXFAULT has been read
  bool kill = false;  // the change is to stop the program, not fail
  bool torn = false;  // ... and a write it is reaches the file only in part
  long at = 0;     // the change it acts on, 1-based; 0 none
  long count = 0;  // changes made so far
};

// The signals noted by the handlers. The handlers write only the two flags
// (volatile sig_atomic_t) and the self-pipe, which is made once and never
// reset.
struct SignalState {
  volatile sig_atomic_t HangUp = 0;     // SIGHUP has arrived
  volatile sig_atomic_t Terminate = 0;  // SIGTERM has arrived
  volatile sig_atomic_t Acting = 0;     // ServiceSignals runs the exit for one
  int Pipe[2] = {-1, -1};               // the self-pipe that wakes the waits
  int OutputHolds = 0;                  // holds of the servicing in output
};

// Who the program runs as (kit/privileges.h).
enum class RunAs : uint8_t {
  kAsStarted,             // not started as root (or not looked at yet): nothing changed
  kRootOnRootsDirectory,  // started as root on a directory of root's: root it stays
  kDirectoryOwner,        // started as root: now the data directory's owner and group
};

struct IdentityState {
  RunAs As = RunAs::kAsStarted;  // what became of the user started as
  uint32_t Uid = 0;    // the user taken on (kDirectoryOwner)
  uint32_t Gid = 0;    // ... and the group
  std::string User;    // the user's name, cleaned; "" when the system has none
  std::string Group;   // ... and the group's
};

// What the process holds for its whole run, whichever session it serves:
// never put back as a whole (RandomizeWith seeds the generator again, a test
// may put back the fault hook).
struct ProcessState {
  std::string ProgramPath;         // argv[0] made absolute (InitMultitasker)
  std::string ProgramDirectory;    // ... its directory, ending in "/"
  std::string ProgramName;         // ... its file name
  std::vector<void (*)()> ExitChain;  // the exit procedures (AddExitProc), run from the back
  bool ExitRun = false;            // the exit chain has been run
  RandomState Random = {{0x9E3779B97F4A7C15ull, 0xBF58476D1CE4E5B9ull, 0x94D049BB133111EBull,
                         0x2545F4914F6CDD1Dull}};  // the run's generator
  SignalState Signals;             // the hang-up and termination signals
  FaultHook Fault;                 // the file layer's fault setting (tests)
  IdentityState Identity;          // the user and group the program runs as
  // Exit procedures installed once each.
  bool OutputExitInstalled = false;
  bool LineExitInstalled = false;
  bool DeviceExitInstalled = false;
  bool SocketExitInstalled = false;
  bool ConsoleAtExitSet = false;   // the console's raw mode is turned off at exit()
};

// ---- Hooks ---------------------------------------------------------------------

using FatalErrorHook = void (*)(uint8_t code, const std::string& text);

// The session's routines the parts below it call (SessionHooks, put in
// the state by kit/kit.cc), and the tests' replacements.
struct KitHooks {
  void (*StatusLine)() = nullptr;        // draws the status line (ShowStatusLine)
  void (*Timeout)(bool bell) = nullptr;  // idle time-out or lost carrier (TimeoutExit); no return
  void (*Terminate)() = nullptr;         // the sysop's termination, as F10; no return
  FatalErrorHook FatalError = nullptr;   // tests: replaces KitFatalError's screen and log
  void (*FatalWait)() = nullptr;         // tests: replaces the fatal error's five-second wait
  void (*Wait)(int32_t ticks) = nullptr; // tests: replaces blocking in the line's waits
};

struct KitState {
  SessionState session;  // the caller's session (kit_startup, drop_files, session)
  LineState line;        // the caller's line (serial and its back-ends)
  OutputState output;    // both sides' display modes, colours and windows (output)
  ViewState view;        // the console view and the sysop's terminal (console)
  ClockState clock;      // ticks, idle time, time left (multitasker)
  ProcessState process;  // what the process holds for its whole run: never put back whole
  KitHooks hooks;        // the session's routines, and the tests' replacements
};

// Defined in kit/kit.cc, with the session's hooks.
extern KitState Kit;

#endif  // AX_KIT_KIT_STATE_H_
