// The kit's start-up: the command-line directives, the time rule and the
// opening of the caller's line (the fatal start-up error and the program's
// identity are kit/fatal_error's, the drop files kit/drop_files').
//
// The door's main calls, in this order: InitMultitasker(argv[0]);
// InitOutput(); KitStartUp(argc, argv); TakeOnDataDirectoryOwner
// (kit/privileges.h) with its program directory; then runs the game.
#ifndef AX_KIT_KIT_STARTUP_H_
#define AX_KIT_KIT_STARTUP_H_

#include <cstdint>
#include <string>
#include <vector>

#include "kit/drop_files.h"
#include "kit/fatal_error.h"
#include "kit/kit_state.h"

// ---- Start-up ------------------------------------------------------------

// Installs the hang-up and termination signal handlers, then parses the command line (argv[1] on)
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

// ---- The line's parameters --------------------------------------------------

// What the parse gives the line to open with (OpenComm): the session's
// LocalMode, the connect-back port, the descriptor a drop file handed over,
// the own driver's port. The parse itself is Kit.session.StartUp, and a
// drop file saying the session is local Kit.session.DropFileSaysLocal.
LineParams StartUpLineParams();

// ---- Tests and fuzzing -----------------------------------------------------

// Puts everything the start-up sets (StartUpState) back to its initial
// value, and the caller's time to kDefaultTicksLeft.
void ResetStartUp();

#endif  // AX_KIT_KIT_STARTUP_H_
