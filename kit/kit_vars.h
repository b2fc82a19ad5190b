// The kit's session variables, shared by its parts and read by the door.
// Initial values are those the daily event keeps (local mode, no caller, no
// time limit); the door's start-up (kit_startup) sets them from the command
// line and the drop file.
#ifndef AX_KIT_KIT_VARS_H_
#define AX_KIT_KIT_VARS_H_

#include <cstdint>
#include <string>

#include "kit/colours.h"

// Set by the start-up parse and the drop-file readers.
extern bool LocalMode;            // [true] no caller: only the local half runs
extern bool LocalEcho;            // [false] the local half runs with a caller too
extern std::string UserName;      // at most 39 characters
extern bool UserNameKnown;
extern std::string UserLocation;  // at most 39 characters
extern bool UserLocationKnown;
extern uint16_t TimeLeft;         // minutes
extern bool TimeLimited;
extern uint8_t ScreenLines;       // [24]
extern bool SessionOver;          // set by the door when the caller's time is up
extern uint16_t PortNumber;       // 0-based, 0 = COM1
extern uint16_t PortBase;         // [0x3F8]
extern uint16_t IrqNumber;        // [4]
extern uint8_t IrqVector;         // [0x0C]
extern uint8_t IrqMask;           // [0xEF]
extern uint8_t CommFlags;         // bit 0 own driver, bit 1 FOSSIL required, bit 2 de-init
extern bool CarrierCheck;         // [true] /K clears it
extern bool NoLocalBells;         // [false] /Q
extern bool PlusParameter;        // [false] A parameter with "+"
extern uint8_t HallOfFameLimit;   // [20]
extern std::string HallOfFamePath;

// Output: how each side is rendered.
extern DisplayMode RemoteDisplay;  // [Ansi]
extern DisplayMode LocalDisplay;   // [Direct]
extern bool RemoteColour;         // [false]
extern bool LocalColour;          // [false]

// Session and line.
extern uint32_t StatusTick;       // [0]
extern uint8_t StatusLineState;   // [0] 0 time, 1 comm driver, 2 display mode
extern std::string CommInfo;      // [" No Comm"]
extern uint8_t CommType;          // [0] 0 none, 2 serial device, 3 standard I/O, 4 socket
extern bool CarrierLost;          // [false]

#endif  // AX_KIT_KIT_VARS_H_
