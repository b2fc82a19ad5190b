// Tests of the in-game screens: answer conversion, status screen, commands.
#include "door/in_game.h"

#include <gtest/gtest.h>

#include <climits>

TEST(ConvertAnswer, AcceptsSpacesSignAndHexadecimal) {
  struct Case {
    const char* answer;
    bool ok;
    int32_t value;
  } cases[] = {
      {"7", true, 7},
      {"   45", true, 45},
      {"+12", true, 12},
      {"-5", true, -5},
      {"0", true, 0},
      {"$2D", true, 45},
      {"$ff", true, 255},
      {"-$10", true, -16},
      {"  $7FFFFFFF", true, INT32_MAX},
      {"2147483647", true, INT32_MAX},
      {"-2147483648", true, INT32_MIN},
      {"000000000000000012", true, 12},
      {"", false, 0},
      {"   ", false, 0},
      {"abc", false, 0},
      {"12 ", false, 0},
      {"1 2", false, 0},
      {"+-3", false, 0},
      {"--3", false, 0},
      {"+", false, 0},
      {"$", false, 0},
      {"$G", false, 0},
      {"1A", false, 0},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"$80000000", false, 0},
      {"99999999999999999999", false, 0},
      {"4.5", false, 0},
  };
  for (const Case& c : cases) {
    int32_t value = 0;
    ASSERT_EQ(ConvertAnswer(c.answer, value), c.ok) << '"' << c.answer << '"';
    if (c.ok) ASSERT_EQ(value, c.value) << '"' << c.answer << '"';
  }
}
