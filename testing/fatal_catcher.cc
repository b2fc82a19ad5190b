/*
 * Sets the kit's fatal-error hook to a function whose Caught exception unwinds to Catch, and null
 * on destruction.
 */
#include "testing/fatal_catcher.h"

#include "kit/kit_startup.h"

namespace axtest {

FatalCatcher::FatalCatcher() { Install(); }
FatalCatcher::~FatalCatcher() { SetFatalErrorHook(nullptr); }

void FatalCatcher::Install() { SetFatalErrorHook(Throw); }

void FatalCatcher::Throw(uint8_t code, const std::string& text) { throw Caught{code, text}; }

}  // namespace axtest
