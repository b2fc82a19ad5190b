// The codes of the fatal start-up errors: KitFatalError (kit/fatal_error)
// shows them; the line's opening (OpenComm) returns its own.
#ifndef AX_KIT_ERROR_CODES_H_
#define AX_KIT_ERROR_CODES_H_

#include <cstdint>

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

#endif  // AX_KIT_ERROR_CODES_H_
