// The kit's start-up: the program's identity, the command-line directives,
// the time rule, the opening of the caller's line and the fatal start-up
// error with its log PTCERR.LOG.
//
// The door's main calls, in this order: InitMultitasker(argv[0]);
// InitOutput(); KitStartUp(argc, argv); then runs the game.
#ifndef AX_KIT_KIT_STARTUP_H_
#define AX_KIT_KIT_STARTUP_H_

#include <cstdint>
#include <string>
#include <vector>

// ---- Program identity ----------------------------------------------------

const std::string& ProgramTitle();    // "Astrarch"
const std::string& ProgramVersion();  // "1.05"
const std::string& InfoDocName();     // "AXINFO.DOC"
const std::string& ErrorLogName();    // "PTCERR.LOG", in the current directory
const std::string& HallOfFameName();  // empty

// ---- Start-up ------------------------------------------------------------

// Installs the start-up step's exit procedure and the hang-up and
// termination signal handlers, then parses the command line (argv[1] on)
// and opens the line. Any error ends the program through KitFatalError.
void KitStartUp(int argc, char** argv);

// Parses the parameters in order, applies the rules that follow the last
// one and opens the caller's line unless the session is local.
//
// Besides the directives, the parameter CONNECT:port (any case, port
// 1-65535; else error 2, twice error 7) gives the connect-back line: the
// door connects to that TCP port on the loopback address and the
// connection is the caller's line (the socket back-end), whatever the drop
// file says of the line; with /L it is error 16, and nothing listening
// there ends start-up with error 33. A BBS that listens for its door and
// relays the caller to the first connection uses it.
void ParseCommandLine(const std::vector<std::string>& params);

// The same parse without opening the line (tests, fuzzing).
void ParseDirectives(const std::vector<std::string>& params);

// True for the six marker characters + - . = [ ].
bool IsMarkerParameter(char c);

// Gives the caller the minutes a drop file grants, by the time rule: at
// least 8, 2 in hand, at most the /Z value - 2 and at most 90.
void SetTimeFromDropFile(int16_t minutes);

// ---- Fatal errors ----------------------------------------------------------

// Error codes of start-up.
enum : uint8_t {
  kErrBadArgument = 2,
  kErrFormatNotSupported = 3,
  kErrDropFileMissing = 4,
  kErrDropFileBad = 5,
  kErrDuplicate = 7,
  kErrHallOfFamePath = 8,
  kErrBadPath = 9,
  kErrBadHallOfFameNumber = 11,
  kErrHallOfFameRange = 12,
  kErrBadPort = 13,
  kErrLocalWithPort = 16,
  kErrBadIrqFormat = 17,
  kErrBadHexAddress = 18,
  kErrBadANumber = 19,
  kErrATooSmall = 20,
  kErrNoFossil = 31,
  kErrSerialDevice = 32,  // the serial device could not be opened
  kErrConnectBack = 33,   // CONNECT:port found nothing listening
};

// The message of a code built from its text; empty for a code without one.
std::string FatalErrorMessage(uint8_t code, const std::string& text);

// Shows the error on the local screen, appends it to the error log, waits
// five seconds and ends the program with exit code 255.
[[noreturn]] void KitFatalError(uint8_t code, const std::string& text);

// Appends the record of a finished message to the open error log (logFd,
// -1 when it could not be opened) and writes the message line on the local
// screen. Returns false when the record was not written in full.
bool AppendErrorLog(int logFd, uint8_t code, const std::string& message);

// ---- Parse state shared with the drop-file readers -------------------------

// Set by ParseDirectives as it goes; reset at the start of each parse.
struct StartUpParse {
  bool zGiven = false;          // /Z was given
  uint8_t zValue = 0;           // its value (modulo 256)
  bool yGiven = false;
  bool cGiven = false;          // /C took effect
  bool iGiven = false;          // /I took effect
  bool cOrISeen = false;        // /C or /I appeared (taking effect or ignored)
  bool lGiven = false;
  bool nGiven = false;
  bool kGiven = false, qGiven = false, bGiven = false, aGiven = false;
  bool dropFileHandled = false; // a drop-file directive (or /9) was handled
  int handedFd = -1;            // DOOR32.SYS: the descriptor the BBS handed over, -1 none
  bool handedSocket = false;    // that descriptor is a stream socket
  int node = 0;                 // DOOR32.SYS: the BBS's node number, 0 when not given
  uint16_t connectPort = 0;     // CONNECT:port, the connect-back line; 0 none
  int markerSeen[6] = {};       // parameters begun by each marker character
};
extern StartUpParse StartUp;

// Set by a drop-file reader when the drop file says the session is local;
// makes the session local once the last parameter has been parsed.
extern bool DropFileSaysLocal;

// A caller's name as the kit keeps it: control characters (below 32, and
// 127) become spaces.
std::string CleanName(const std::string& name);

// ---- Tests and fuzzing -----------------------------------------------------

// When set, KitFatalError calls the hook instead of showing and logging the
// error; the hook must not return (it throws or exits).
using FatalErrorHook = void (*)(uint8_t code, const std::string& text);
void SetFatalErrorHook(FatalErrorHook hook);

// Replaces the five-second wait of the fatal-error screen (nullptr restores it).
void SetFatalErrorWait(void (*wait)());

// Puts every variable the start-up sets back to its initial value.
void ResetStartUp();

#endif  // AX_KIT_KIT_STARTUP_H_
