// The fatal start-up error with its log PTCERR.LOG, and the program's
// identity it shows.
#ifndef AX_KIT_FATAL_ERROR_H_
#define AX_KIT_FATAL_ERROR_H_

#include <cstdint>
#include <string>

#include "kit/error_codes.h"
#include "kit/kit_state.h"

// ---- Program identity ----------------------------------------------------

const std::string& ProgramTitle();    // "Astrarch"
const std::string& ProgramVersion();  // "1.05"
const std::string& InfoDocName();     // "AXINFO.DOC"
const std::string& ErrorLogName();    // "PTCERR.LOG", in the current directory
const std::string& HallOfFameName();  // empty

// ---- Fatal errors ----------------------------------------------------------

// The message of a code built from its text; empty for a code without one.
std::string FatalErrorMessage(uint8_t code, const std::string& text);

// Shows the error on the local screen, appends it to the error log, waits
// five seconds and ends the program with exit code 255.
[[noreturn]] void KitFatalError(uint8_t code, const std::string& text);

// Appends the record of a finished message to the open error log (logFd,
// -1 when it could not be opened) and writes the message line on the local
// screen. Returns false when the record was not written in full.
bool AppendErrorLog(int logFd, uint8_t code, const std::string& message);

// ---- Tests and fuzzing -----------------------------------------------------

// When set, KitFatalError calls the hook instead of showing and logging the
// error; the hook must not return (it throws or exits).
void SetFatalErrorHook(FatalErrorHook hook);

// Replaces the five-second wait of the fatal-error screen (nullptr restores it).
void SetFatalErrorWait(void (*wait)());

#endif  // AX_KIT_FATAL_ERROR_H_
