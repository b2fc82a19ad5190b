// The fatal start-up error and its log; the program's identity.
#include "kit/fatal_error.h"
#include "kit/program_info.h"

#include <errno.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "kit/console.h"
#include "kit/kit_state.h"
#include "kit/multitasker.h"
#include "kit/output.h"
#include "kit/runtime.h"
#include "kit/shared_files.h"

namespace {
void FiveSecondWait() { std::this_thread::sleep_for(std::chrono::seconds(5)); }

// One line on the local screen.
void LocalLine(const std::string& s) { WriteLocal(s + "\r\n"); }

// Repeats the write until the whole string is out, since one call may take only part of it. An
// interrupted call is tried again; any other failure, or a write of zero bytes, gives false and
// may leave the first part in the file. An empty string gives true without a write.
bool WriteAllTo(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t n = write(fd, s.data() + done, s.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}
}  // namespace

// The string is built on the first call and lives until the program ends, so the returned
// reference stays valid and does not depend on the order in which static objects are built.
const std::string& ProgramTitle() {
  static const std::string s = "Astrarch";
  return s;
}
const std::string& ProgramVersion() {
  static const std::string s = kAstrarchVersion;
  return s;
}
const std::string& InfoDocName() {
  static const std::string s = "AXINFO.DOC";
  return s;
}
const std::string& ErrorLogName() {
  static const std::string s = "PTCERR.LOG";
  return s;
}
const std::string& HallOfFameName() {
  static const std::string s;
  return s;
}

// What text means depends on the code: a file, a directory, an address, a device or a port. Codes
// whose message has no room for it ignore it.
std::string FatalErrorMessage(uint8_t code, const std::string& text) {
  switch (code) {
    case kErrBadArgument: return "Unknown or incorrect argument on command line.";
    case kErrFormatNotSupported: return text + " file format not supported yet.";
    case kErrDropFileMissing: return "Unable to find " + text + ".  Check implementation or notify Sysop.";
    case kErrDropFileBad: return "Error in " + text + ".  Check implementation.";
    case kErrDuplicate: return "Duplicate directives.";
    case kErrHallOfFamePath: return "Path/Filename for Hall of Fame is not valid.";
    case kErrBadPath: return text + " is not a valid path.";
    case kErrBadHallOfFameNumber: return "Invalid or missing numeric in /X:nn.";
    case kErrHallOfFameRange: return "Hall of Fame limit out of range, must be in 1-19.";
    case kErrBadPort: return "Invalid or missing value in /C:n.  'n' should be 1-8";
    // Two conflicts share this code and are told apart by text: ParseDirectives passes the
    // connect-back line, such as "CONNECT:4711", and an empty text stands for a port directive.
    case kErrLocalWithPort:
      return text.empty() ? "/L can not be used with either /C or /I"
                          : "/L can not be used with the connect-back line " + text + ".";
    case kErrBadIrqFormat: return "Invalid format in /I:i:nnnn.";
    case kErrBadHexAddress: return text + " is not a valid Hexadecimal address in /I statement.";
    case kErrBadANumber: return "Invalid numeric in /A:x.";
    case kErrATooSmall: return "/A timeleft should be at least 5.";
    case kErrNoFossil: return "Unable to find/initialize FOSSIL driver.";
    case kErrSerialDevice: return "Unable to open serial device " + text + ".";
    case kErrConnectBack:
      // ParseCommandLine passes either a port number or an absolute socket path, so the leading
      // slash is enough to choose the wording.
      if (!text.empty() && text[0] == '/') return "Unable to connect to the Unix socket " + text + ".";
      return "Unable to connect to port " + text + " on the loopback address.";
    default: return "";
  }
}

bool AppendErrorLog(int logFd, uint8_t code, const std::string& message) {
  const StartDateTime& t = StartTime();
  std::string head = ProgramTitle() + "\r\n" + "Abnormal termination of program at " +
                     std::to_string(t.Hour) + ":" + std::to_string(t.Minute) + ":" +
                     std::to_string(t.Second) + "  " + std::to_string(t.Month) + "/" +
                     std::to_string(t.Day) + "/" + std::to_string(t.Year) + ".\r\n" +
                     "ERROR " + std::to_string(code) + "\r\n";
  bool ok = logFd >= 0 && WriteAllTo(logFd, head);
  // Stands outside the test of ok, so the sysop sees the message even when there is no log or its
  // heading could not be written.
  LocalLine(message);
  if (ok) ok = WriteAllTo(logFd, message + "\r\n\r\n");
  return ok;
}

void KitFatalError(uint8_t code, const std::string& text) {
  // Runs before local mode is changed or the screen cleared, so a hook that throws leaves the
  // session as the error found it.
  if (Kit.hooks.FatalError) Kit.hooks.FatalError(code, text);

  // A serial device or socket that could not be opened leaves no caller on
  // the standard streams: the sysop who started the door there sees why.
  if (!Kit.session.LocalMode && Kit.line.CommType == CommType::None &&
      ((Kit.session.CommFlags & kCommOwnDriver) != 0 || Kit.session.StartUp.connectPort != 0 ||
       !Kit.session.StartUp.connectPath.empty() ||
       Kit.session.StartUp.handedFd >= 0))
    Kit.session.LocalMode = true;

  // The clear-screen sequence; the console view is cleared its own way.
  if (Kit.output.LocalDisplay.Ops().View)
    ConsoleClearWindow();
  else
    ConsoleWriteStream("\x1b[2J\x1b[1;1H");

  TextFile log;
  AssignText(log, ErrorLogName());
  OpenTextShared(log, kModeWriteDenyWrite, FileExists(ErrorLogName()) ? 2 : 1);
  // A log that does not open never stops the report; it only makes AppendErrorLog get -1 and
  // changes the closing line.
  bool logged = log.openResult == 0 && log.fd >= 0;

  std::string message = FatalErrorMessage(code, text);
  // AppendErrorLog has to stay left of the &&: it also shows the message, and with logged first a
  // failed open would skip the call.
  if (!message.empty()) logged = AppendErrorLog(logged ? log.fd : -1, code, message) && logged;

  LocalLine("");
  LocalLine("Check " + InfoDocName() + " for proper installation of this program.");
  LocalLine("Report error message to SysOp.");
  LocalLine("");
  if (logged)
    LocalLine("Error saved in " + ErrorLogName() + ".");
  else
    LocalLine("Error could not be saved in " + ErrorLogName() + ".");
  // Brings the lines out before the wait; otherwise they could still sit in a buffer while the
  // sysop is meant to read them.
  ConsoleFlush();
  (Kit.hooks.FatalWait ? Kit.hooks.FatalWait : FiveSecondWait)();
  LocalLine("Now returning to BBS.");
  ConsoleFlush();
  // Tests the descriptor and not logged, so a log that opened but took only part of the record is
  // closed too.
  if (log.fd >= 0) CloseText(log);
  Halt(255);
}

void SetFatalErrorHook(FatalErrorHook hook) { Kit.hooks.FatalError = hook; }
void SetFatalErrorWait(void (*wait)()) { Kit.hooks.FatalWait = wait; }
