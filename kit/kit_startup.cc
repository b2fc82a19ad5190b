#include "kit/kit_startup.h"

#include <ctype.h>
#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "kit/console.h"
#include "kit/drop_files.h"
#include "kit/kit_vars.h"
#include "kit/multitasker.h"
#include "kit/output.h"
#include "kit/runtime.h"
#include "kit/serial.h"
#include "kit/serial_device.h"
#include "kit/shared_files.h"
#include "kit/signals.h"

StartUpParse StartUp;
bool DropFileSaysLocal = false;

namespace {
// Set by SetFatalErrorHook and SetFatalErrorWait (tests and fuzzing only).
FatalErrorHook g_fatalHook = nullptr;
void (*g_fatalWait)() = nullptr;

constexpr uint16_t kPortTable[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr char kMarkers[] = "+-.=[]";
constexpr size_t kNameMax = 39;

uint8_t VectorOf(uint16_t irq) {
  irq &= 15;
  return static_cast<uint8_t>(irq < 8 ? 0x08 + irq : 0x70 + (irq - 8));
}

uint8_t MaskOf(uint16_t irq) {
  irq &= 15;
  return irq < 8 ? static_cast<uint8_t>(~(1u << irq)) : 0xFB;
}

void StartUpExit() {}  // the start-up step changes nothing the exit puts back

void FiveSecondWait() { std::this_thread::sleep_for(std::chrono::seconds(5)); }

// The value of a directive: what follows its letter, without one ":".
std::string ValueOf(const std::string& p) {
  std::string v = p.size() > 2 ? p.substr(2) : std::string();
  if (!v.empty() && v[0] == ':') v.erase(0, 1);
  return v;
}

// A whole number as a 16-bit integer takes it: false when it is not one.
bool ParseInt16(const std::string& text, int16_t& value) {
  int32_t v = 0;
  if (!ParseWholeNumber(text, v) || v < -32768 || v > 32767) return false;
  value = static_cast<int16_t>(v);
  return true;
}

int HexDigit(char c) {
  c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool EndsInSeparator(const std::string& s) {
  return !s.empty() && (s.back() == '/' || s.back() == ':');
}

void Once(bool& given) {
  if (given) KitFatalError(kErrDuplicate, "");
  given = true;
}

void PortDirective(const std::string& p) {
  if (StartUp.cOrISeen) KitFatalError(kErrDuplicate, "");
  StartUp.cOrISeen = true;
  if (DropFileSaysLocal) return;
  StartUp.cGiven = true;
  StartUp.handedFd = -1;  // the port named here replaces a line a drop file handed over
  if (StartUp.lGiven) KitFatalError(kErrLocalWithPort, "");
  LocalMode = false;
  char n = p.back();
  if (n < '1' || n > '8') KitFatalError(kErrBadPort, "");
  PortNumber = static_cast<uint16_t>(n - '1');
}

void UartDirective(const std::string& p) {
  if (StartUp.cOrISeen) KitFatalError(kErrDuplicate, "");
  StartUp.cOrISeen = true;
  if (DropFileSaysLocal) return;
  StartUp.iGiven = true;
  StartUp.handedFd = -1;
  if (StartUp.lGiven) KitFatalError(kErrLocalWithPort, "");
  LocalMode = false;
  CommFlags |= 1;
  std::string v = ValueOf(p);
  int irq = v.empty() ? -1 : HexDigit(v[0]);
  if (irq < 0) KitFatalError(kErrBadIrqFormat, "");
  IrqNumber = static_cast<uint16_t>(irq);
  IrqVector = VectorOf(IrqNumber);
  IrqMask = MaskOf(IrqNumber);
  if (v.size() < 2 || v[1] != ':') KitFatalError(kErrBadIrqFormat, "");
  std::string address = v.substr(2);
  if (address.size() != 4) KitFatalError(kErrBadIrqFormat, "");
  uint16_t base = 0;
  for (char c : address) {
    int d = HexDigit(c);
    if (d < 0) KitFatalError(kErrBadHexAddress, address);
    base = static_cast<uint16_t>(base * 16 + d);
  }
  PortBase = base;
}

void NameDirective(const std::string& p) {
  std::string v = ValueOf(p);
  if (v.empty()) return;
  Once(StartUp.nGiven);
  v = v.substr(0, kNameMax);
  std::replace(v.begin(), v.end(), '_', ' ');
  UserName = CleanName(v);
  UserNameKnown = true;
}

void HallOfFameLimitDirective(const std::string& p) {
  if (HallOfFameLimit < 20) KitFatalError(kErrDuplicate, "");
  if (p.size() < 3) KitFatalError(kErrBadArgument, "");
  int16_t n = 0;
  if (!ParseInt16(ValueOf(p), n)) KitFatalError(kErrBadHallOfFameNumber, "");
  uint8_t limit = static_cast<uint8_t>(n);
  if (limit < 1 || limit > 19) KitFatalError(kErrHallOfFameRange, "");
  HallOfFameLimit = limit;
}

void HallOfFamePathDirective(const std::string& p) {
  Once(StartUp.yGiven);
  if (p.size() < 3) KitFatalError(kErrBadArgument, "");
  std::string path = ValueOf(p);
  if (path.find('.') == std::string::npos) {
    if (!EndsInSeparator(path)) path += '/';
    path += HallOfFameName();
  }
  if (!PathUsable(path)) KitFatalError(kErrHallOfFamePath, "");
  HallOfFamePath = path;
}

// Time left after taking 2 minutes from a value, never below 0.
int LessTwo(int n) { return std::max(n - 2, 0); }

void SessionLengthDirective(const std::string& p) {
  Once(StartUp.zGiven);
  if (p.size() < 3) KitFatalError(kErrBadArgument, "");
  int16_t n = 0;
  if (!ParseInt16(ValueOf(p), n)) KitFatalError(kErrHallOfFamePath, "");
  StartUp.zValue = static_cast<uint8_t>(n);
  int z = LessTwo(StartUp.zValue);
  if (TimeLimited) {
    // A drop file has granted the time already.
    TimeLeft = static_cast<uint16_t>(std::min<int>(TimeLeft, z));
  } else {
    TimeLimited = true;
    TimeLeft = static_cast<uint16_t>(std::min(z, 90));
  }
}

void AParameterDirective(const std::string& p) {
  Once(StartUp.aGiven);
  std::string v = ValueOf(p);
  if (v.empty()) return;
  int16_t x = 0;
  if (!ParseInt16(v, x)) KitFatalError(kErrBadANumber, "");
  if (static_cast<uint16_t>(x) < 5) KitFatalError(kErrATooSmall, "");
}

void Directive(const std::string& p) {
  char letter = static_cast<char>(toupper(static_cast<unsigned char>(p[1])));
  if (IsDropFileDirective(letter)) {
    ReadDropFileDirective(p);
    return;
  }
  switch (letter) {
    case '0': KitFatalError(kErrFormatNotSupported, "XBBS ");
    case '3': KitFatalError(kErrFormatNotSupported, "Opus-CBCS 1.13 ");
    case '8': KitFatalError(kErrFormatNotSupported, "Sapphire BBS ");
    case 'G': KitFatalError(kErrFormatNotSupported, "Genesis ");
    case 'U': KitFatalError(kErrFormatNotSupported, "UBBS ");
    case 'A': AParameterDirective(p); break;
    case 'B': Once(StartUp.bGiven); break;
    case 'C': PortDirective(p); break;
    case 'I': UartDirective(p); break;
    case 'K': Once(StartUp.kGiven); CarrierCheck = false; break;
    case 'L': Once(StartUp.lGiven); break;
    case 'N': NameDirective(p); break;
    case 'Q': Once(StartUp.qGiven); NoLocalBells = true; break;
    case 'X': HallOfFameLimitDirective(p); break;
    case 'Y': HallOfFamePathDirective(p); break;
    case 'Z': SessionLengthDirective(p); break;
    default: break;  // E, J, V, punctuation: ignored
  }
}

// CONNECT:port, the connect-back line: the door connects to that TCP port
// on the loopback address and takes the connection as the caller's line.
// No directive starts so; a bad port is an incorrect argument.
bool ConnectParameter(const std::string& p) {
  static const std::string kWord = "CONNECT:";
  if (p.size() < kWord.size()) return false;
  for (size_t i = 0; i < kWord.size(); ++i)
    if (toupper(static_cast<unsigned char>(p[i])) != kWord[i]) return false;
  std::string v = p.substr(kWord.size());
  int32_t port = 0;
  bool digits = !v.empty() && v.size() <= 5 &&
                std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!digits || !ParseWholeNumber(v, port) || port < 1 || port > 65535)
    KitFatalError(kErrBadArgument, "");
  if (StartUp.connectPort != 0) KitFatalError(kErrDuplicate, "");
  StartUp.connectPort = static_cast<uint16_t>(port);
  return true;
}

void Parameter(const std::string& p) {
  char first = p.empty() ? '\0' : p[0];
  if (ConnectParameter(p)) return;
  if (first == '/' && p.size() >= 2) {
    Directive(p);
  } else if (first != '\0' && IsMarkerParameter(first)) {
    int& seen = StartUp.markerSeen[std::string(kMarkers).find(first)];
    if (seen) KitFatalError(kErrDuplicate, "");
    seen = 1;
  } else if (first == 'F' || first == 'f') {
    if (p.find('-') != std::string::npos)
      CommFlags |= 1;
    else if (p.find('+') != std::string::npos)
      CommFlags |= 2;
    if (p.find('@') != std::string::npos) CommFlags |= 4;
  } else if (first == 'A' || first == 'a') {
    if (p.find('+') != std::string::npos) PlusParameter = true;
  } else {
    KitFatalError(kErrBadArgument, "");
  }
}

// One line on the local screen.
void LocalLine(const std::string& s) { WriteLocal(s + "\r\n"); }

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

const std::string& ProgramTitle() {
  static const std::string s = "Astrarch";
  return s;
}
const std::string& ProgramVersion() {
  static const std::string s = "1.05";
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

bool IsMarkerParameter(char c) {
  return c != '\0' && std::string(kMarkers).find(c) != std::string::npos;
}

std::string CleanName(const std::string& name) {
  std::string s = name;
  for (char& c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) c = ' ';
  }
  return s;
}

void SetTimeFromDropFile(int16_t minutes) {
  TimeLimited = true;
  int t = minutes < 10 ? 8 : minutes - 2;
  if (StartUp.zGiven) t = std::min(t, LessTwo(StartUp.zValue));
  t = std::min(t, 90);
  TimeLeft = static_cast<uint16_t>(t);
}

void ParseDirectives(const std::vector<std::string>& params) {
  TimeLimited = false;
  UserNameKnown = false;
  UserLocationKnown = false;
  SessionOver = false;
  ScreenLines = 24;
  StartUp = StartUpParse{};
  DropFileSaysLocal = false;

  for (const std::string& p : params) Parameter(p);

  const bool connect = StartUp.connectPort != 0;
  if (StartUp.lGiven && (StartUp.cGiven || StartUp.iGiven || connect))
    KitFatalError(kErrLocalWithPort, "");
  if (StartUp.lGiven || DropFileSaysLocal) LocalMode = true;
  if (connect) {
    // The connect-back line is the caller's, whatever the drop file says.
    LocalMode = false;
    StartUp.handedFd = -1;
  }
  LocalEcho = !LocalMode;
  if (!LocalMode && !StartUp.iGiven) {
    // Ports beyond COM4 have no address of their own.
    PortBase = PortNumber < 4 ? kPortTable[PortNumber] : 0;
    IrqVector = VectorOf(IrqNumber);
    IrqMask = MaskOf(IrqNumber);
  }
  if (!StartUp.yGiven) HallOfFamePath = ProgramDirectory() + HallOfFameName();
  if (TimeLimited) SetTicksLeft(static_cast<int32_t>(TimeLeft) * 1092);
}

void ParseCommandLine(const std::vector<std::string>& params) {
  ParseDirectives(params);
  uint8_t result = OpenComm();
  if (result == kErrSerialDevice) KitFatalError(result, SerialDeviceError());
  if (result == kErrConnectBack) KitFatalError(result, std::to_string(StartUp.connectPort));
  if (result != 0) KitFatalError(result, "");
}

void KitStartUp(int argc, char** argv) {
  AddExitProc(StartUpExit);
  InstallSignalHandlers();
  std::vector<std::string> params;
  for (int i = 1; i < argc; ++i) params.emplace_back(argv[i] ? argv[i] : "");
  ParseCommandLine(params);
}

std::string FatalErrorMessage(uint8_t code, const std::string& text) {
  switch (code) {
    case 2: return "Unknown or incorrect argument on command line.";
    case 3: return text + " file format not supported yet.";
    case 4: return "Unable to find " + text + ".  Check implementation or notify Sysop.";
    case 5: return "Error in " + text + ".  Check implementation.";
    case 7: return "Duplicate directives.";
    case 8: return "Path/Filename for Hall of Fame is not valid.";
    case 9: return text + " is not a valid path.";
    case 11: return "Invalid or missing numeric in /X:nn.";
    case 12: return "Hall of Fame limit out of range, must be in 1-19.";
    case 13: return "Invalid or missing value in /C:n.  'n' should be 1-8";
    case 16: return "/L can not be used with either /C or /I";
    case 17: return "Invalid format in /I:i:nnnn.";
    case 18: return text + " is not a valid Hexadecimal address in /I statement.";
    case 19: return "Invalid numeric in /A:x.";
    case 20: return "/A timeleft should be at least 5.";
    case 31: return "Unable to find/initialize FOSSIL driver.";
    case 32: return "Unable to open serial device " + text + ".";
    case 33: return "Unable to connect to port " + text + " on the loopback address.";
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
  LocalLine(message);
  if (ok) ok = WriteAllTo(logFd, message + "\r\n\r\n");
  return ok;
}

void KitFatalError(uint8_t code, const std::string& text) {
  if (g_fatalHook) g_fatalHook(code, text);

  // A serial device or socket that could not be opened leaves no caller on
  // the standard streams: the sysop who started the door there sees why.
  if (!LocalMode && CommType == 0 &&
      ((CommFlags & 1) != 0 || StartUp.connectPort != 0 || StartUp.handedFd >= 0))
    LocalMode = true;

  // The clear-screen sequence; the console view is cleared its own way.
  if (LocalDisplay == DisplayMode::Avatar || LocalDisplay == DisplayMode::Direct)
    ConsoleClearWindow();
  else
    ConsoleWriteStream("\x1b[2J\x1b[1;1H");

  TextFile log;
  AssignText(log, ErrorLogName());
  OpenTextShared(log, kModeWriteDenyWrite, FileExists(ErrorLogName()) ? 2 : 1);
  bool logged = log.openResult == 0 && log.fd >= 0;

  std::string message = FatalErrorMessage(code, text);
  if (!message.empty()) logged = AppendErrorLog(logged ? log.fd : -1, code, message) && logged;

  LocalLine("");
  LocalLine("Check " + InfoDocName() + " for proper installation of this program.");
  LocalLine("Report error message to SysOp.");
  LocalLine("");
  if (logged)
    LocalLine("Error saved in " + ErrorLogName() + ".");
  else
    LocalLine("Error could not be saved in " + ErrorLogName() + ".");
  ConsoleFlush();
  (g_fatalWait ? g_fatalWait : FiveSecondWait)();
  LocalLine("Now returning to BBS.");
  ConsoleFlush();
  if (log.fd >= 0) CloseText(log);
  Halt(255);
}

void SetFatalErrorHook(FatalErrorHook hook) { g_fatalHook = hook; }
void SetFatalErrorWait(void (*wait)()) { g_fatalWait = wait; }

void ResetStartUp() {
  LocalMode = true;
  LocalEcho = false;
  UserName.clear();
  UserNameKnown = false;
  UserLocation.clear();
  UserLocationKnown = false;
  TimeLeft = 0;
  TimeLimited = false;
  ScreenLines = 24;
  SessionOver = false;
  PortNumber = 0;
  PortBase = 0x3F8;
  IrqNumber = 4;
  IrqVector = 0x0C;
  IrqMask = 0xEF;
  CommFlags = 0;
  CarrierCheck = true;
  NoLocalBells = false;
  PlusParameter = false;
  HallOfFameLimit = 20;
  HallOfFamePath.clear();
  SetTicksLeft(1572480);
  StartUp = StartUpParse{};
  DropFileSaysLocal = false;
}
