/*
 * Defines the session globals once for the whole program; the numbers, flags and modes are
 * constant-initialised, so they hold their values before any static constructor runs.
 */
#include "kit/kit_vars.h"

bool LocalMode = true;
bool LocalEcho = false;
std::string UserName;
bool UserNameKnown = false;
std::string UserLocation;
bool UserLocationKnown = false;
uint16_t TimeLeft = 0;
bool TimeLimited = false;
uint8_t ScreenLines = 24;
bool SessionOver = false;
uint16_t PortNumber = 0;
uint16_t PortBase = 0x3F8;
uint16_t IrqNumber = 4;
// IRQ 4 gives vector 0x08 + 4 = 0x0C, and mask 0xEF has bit 4 alone clear.
uint8_t IrqVector = 0x0C;
uint8_t IrqMask = 0xEF;
uint8_t CommFlags = 0;
bool CarrierCheck = true;
bool NoLocalBells = false;
bool PlusParameter = false;
uint8_t HallOfFameLimit = 20;
std::string HallOfFamePath;

DisplayMode RemoteDisplay = DisplayMode::Ansi;
DisplayMode LocalDisplay = DisplayMode::Direct;
bool RemoteColour = false;
bool LocalColour = false;

uint32_t StatusTick = 0;
uint8_t StatusLineState = 0;
std::string CommInfo = " No Comm";
uint8_t CommType = 0;
bool CarrierLost = false;
