// Fuzzes the parsing of the numbers a caller types (planets, ship counts)
// and of the numbers in drop files. Each parse must accept exactly what a
// plain model accepts, with the same value: for a caller's answer leading
// spaces, a sign, "$" for hexadecimal and digits within the 32-bit range.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "door/in_game.h"
#include "door/key_input.h"
#include "kit/numbers.h"

namespace {

std::optional<int64_t> ModelAnswer(const std::string& s) {
  size_t i = s.find_first_not_of(' ');
  if (i == std::string::npos) return std::nullopt;
  bool negative = false;
  if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
  int base = 10;
  if (i < s.size() && s[i] == '$') {
    base = 16;
    ++i;
  }
  if (i >= s.size()) return std::nullopt;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    int digit;
    if (std::isdigit(c)) digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return std::nullopt;
    v = v * base + digit;
    if (v > int64_t{1} << 31) return std::nullopt;
  }
  if (negative) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  int32_t value = 12345;
  const bool ok = ConvertAnswer(text, value);
  const std::optional<int64_t> model = ModelAnswer(text);
  if (ok != model.has_value()) abort();
  if (ok && value != *model) abort();
  if (!ok && value != 12345) abort();  // a refused answer leaves the value alone

  int32_t whole = 0;
  if (ParseWholeNumber(text, whole)) {
    // Accepted: an optional sign and decimal digits only.
    size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    if (i >= text.size()) abort();
    for (; i < text.size(); ++i)
      if (!std::isdigit(static_cast<unsigned char>(text[i]))) abort();
    if (std::to_string(whole) != std::to_string(std::stoll(text))) abort();
  }
  double real = 0;
  ParseRealNumber(text, real);
  return 0;
}
