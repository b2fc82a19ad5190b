// Catching the kit's fatal errors in the test process: while a
// FatalCatcher lives, KitFatalError throws instead of showing its screen,
// logging and ending the program, and Catch hands back the code and text.
#ifndef AX_TESTING_FATAL_CATCHER_H_
#define AX_TESTING_FATAL_CATCHER_H_

#include <cstdint>
#include <string>

namespace axtest {

class FatalCatcher {
 public:
  FatalCatcher();   // installs the kit's fatal-error hook
  ~FatalCatcher();  // and takes it away again
  FatalCatcher(const FatalCatcher&) = delete;
  FatalCatcher& operator=(const FatalCatcher&) = delete;

  // Runs body (the hook installed afresh, in case a reset of the kit's
  // state took it away); the code of the fatal error it raised, 0 when none.
  template <typename F>
  int Catch(F body) {
    code = 0;
    text.clear();
    Install();
    try {
      body();
    } catch (const Caught& f) {
      code = f.code;
      text = f.text;
    }
    return code;
  }

  // The last fatal error caught (0 and "" when the last body raised none).
  uint8_t code = 0;
  std::string text;

 private:
  struct Caught {
    uint8_t code;
    std::string text;
  };
  static void Install();
  static void Throw(uint8_t code, const std::string& text);
};

}  // namespace axtest

#endif  // AX_TESTING_FATAL_CATCHER_H_
