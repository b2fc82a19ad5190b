// Numbers read from text: the drop files' whole and real numbers, and the
// numbers a caller types or a file gives in the same form (leading spaces,
// a sign, "$" for hexadecimal). Each returns false, leaving value alone,
// when the text is not such a number.
#ifndef AX_KIT_NUMBERS_H_
#define AX_KIT_NUMBERS_H_

#include <cstdint>
#include <string>
#include <string_view>

// A whole number of the drop files: an optional sign and decimal digits,
// within the signed 32-bit range.
bool ParseWholeNumber(const std::string& text, int32_t& value);

// A real number of the drop files: an optional sign, digits with an
// optional fraction, an optional exponent; finite.
bool ParseRealNumber(const std::string& text, double& value);

// A typed number: leading spaces, at most one sign, then decimal digits or
// "$" and hexadecimal digits (either case), within the signed 32-bit range;
// nothing else, nothing after.
bool ParseTypedNumber(std::string_view text, int32_t& value);

#endif  // AX_KIT_NUMBERS_H_
