/*
 * Turns the command line into session settings and opens the caller's line from them.
 * ParseDirectives hands the parameters in order to Parameter, which passes slash directives on to
 * their handlers or to the drop-file reader; the results go into the shared Kit.session. Handlers
 * can judge only what came before them, so local mode, echo, port address and clock are settled
 * after the last parameter. ParseCommandLine then gives OpenComm the outcome through
 * StartUpLineParams. Errors go to KitFatalError, which does not return, so the code after a check
 * may rely on it.
 */
#include "kit/kit_startup.h"

#include <ctype.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>

#include "kit/console.h"
#include "kit/drop_files.h"
#include "kit/fatal_error.h"
#include "kit/kit_state.h"
#include "kit/multitasker.h"
#include "kit/numbers.h"
#include "kit/output.h"
#include "kit/runtime.h"
#include "kit/serial.h"
#include "kit/serial_device.h"
#include "kit/shared_files.h"
#include "kit/signals.h"

namespace {
// Base addresses of COM1 to COM4, indexed by the zero-based PortNumber.
constexpr uint16_t kPortTable[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
// The position of a character here is its index in StartUp.markerSeen, so the array needs a place
// for each character added.
constexpr char kMarkers[] = "+-.=[]";
// Longest name kept from /N, in characters; a longer one is cut, not refused.
constexpr size_t kNameMax = 39;

// The value of a directive: what follows its letter, without one ":".
std::string ValueOf(const std::string& p) {
  // "/N:Ann" and "/NAnn" both give "Ann"; a bare "/N" gives an empty string. Only the first colon
  // goes, so "/N::x" gives ":x".
  std::string v = p.size() > 2 ? p.substr(2) : std::string();
  if (!v.empty() && v[0] == ':') v.erase(0, 1);
  return v;
}

// A whole number as a 16-bit integer takes it: false when it is not one.
bool ParseInt16(const std::string& text, int16_t& value) {
  // Parsed as 32 bits first so that a number such as 40000 is refused instead of wrapping. On
  // failure value is left as it was.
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
  // A colon counts as a separator, so a bare drive such as "C:" gets no slash added. An empty
  // string does not end in one.
  return !s.empty() && (s.back() == '/' || s.back() == ':');
}

// Guards a directive that may be given once: the first call sets its flag, a second one with the
// same flag ends start-up.
void Once(bool& given) {
  if (given) KitFatalError(kErrDuplicate, "");
  given = true;
}

void PortDirective(const std::string& p) {
  // /C and /I share this flag, so either one after the other is a duplicate. It is set before the
  // drop file's local flag is looked at, so a repeat is an error even when the port itself is
  // ignored.
  if (Kit.session.StartUp.cOrISeen) KitFatalError(kErrDuplicate, "");
  Kit.session.StartUp.cOrISeen = true;
  if (Kit.session.DropFileSaysLocal) return;
  Kit.session.StartUp.cGiven = true;
  Kit.session.StartUp.handedFd = -1;  // the port named here replaces a line a drop file handed over
  // Catches only an /L that came earlier; one that follows is caught at the end of
  // ParseDirectives.
  if (Kit.session.StartUp.lGiven) KitFatalError(kErrLocalWithPort, "");
  Kit.session.LocalMode = false;
  // The last character is the port: "/C:2" stores PortNumber 1. A bare "/C" ends in its own letter
  // and fails the range check.
  char n = p.back();
  if (n < '1' || n > '8') KitFatalError(kErrBadPort, "");
  Kit.session.PortNumber = static_cast<uint16_t>(n - '1');
}

void UartDirective(const std::string& p) {
  if (Kit.session.StartUp.cOrISeen) KitFatalError(kErrDuplicate, "");
  Kit.session.StartUp.cOrISeen = true;
  if (Kit.session.DropFileSaysLocal) return;
  Kit.session.StartUp.iGiven = true;
  Kit.session.StartUp.handedFd = -1;
  if (Kit.session.StartUp.lGiven) KitFatalError(kErrLocalWithPort, "");
  Kit.session.LocalMode = false;
  Kit.session.CommFlags |= kCommOwnDriver;
  // The form is one hexadecimal digit, a colon and four more digits. "/I:4:03F8" leaves "4:03F8",
  // whose address part is "03F8".
  std::string v = ValueOf(p);
  // The interrupt is checked and not kept: the device is found by its address.
  if (v.empty() || HexDigit(v[0]) < 0) KitFatalError(kErrBadIrqFormat, "");
  if (v.size() < 2 || v[1] != ':') KitFatalError(kErrBadIrqFormat, "");
  std::string address = v.substr(2);
  // Exactly four digits also keeps the sum below within 16 bits. For "03F8" base goes 0, 3, 0x3F,
  // 0x3F8.
  if (address.size() != 4) KitFatalError(kErrBadIrqFormat, "");
  uint16_t base = 0;
  for (char c : address) {
    int d = HexDigit(c);
    if (d < 0) KitFatalError(kErrBadHexAddress, address);
    base = static_cast<uint16_t>(base * 16 + d);
  }
  Kit.session.PortBase = base;
}

void NameDirective(const std::string& p) {
  std::string v = ValueOf(p);
  // An empty /N returns before Once, so it neither clears a known name nor counts as the first of
  // two.
  if (v.empty()) return;
  Once(Kit.session.StartUp.nGiven);
  v = v.substr(0, kNameMax);
  // Underscores stand for spaces, which lets a full name travel as one parameter: "/N:Ann_Lee"
  // becomes "Ann Lee".
  std::replace(v.begin(), v.end(), '_', ' ');
  Kit.session.UserName = CleanName(v);
  Kit.session.UserNameKnown = true;
}

void HallOfFameLimitDirective(const std::string& p) {
  // The limit doubles as its own flag: accepted values are 1 to 19, so one below 20 means /X was
  // given before. This holds only while the starting value is 20 or more.
  if (Kit.session.HallOfFameLimit < 20) KitFatalError(kErrDuplicate, "");
  if (p.size() < 3) KitFatalError(kErrBadArgument, "");
  int16_t n = 0;
  if (!ParseInt16(ValueOf(p), n)) KitFatalError(kErrBadHallOfFameNumber, "");
  uint8_t limit = static_cast<uint8_t>(n);
  if (limit < 1 || limit > 19) KitFatalError(kErrHallOfFameRange, "");
  Kit.session.HallOfFameLimit = limit;
}

void HallOfFamePathDirective(const std::string& p) {
  Once(Kit.session.StartUp.yGiven);
  if (p.size() < 3) KitFatalError(kErrBadArgument, "");
  std::string path = ValueOf(p);
  // A value without a dot is taken as a directory and gets the file name added; one with a dot
  // anywhere is taken as the whole path.
  if (path.find('.') == std::string::npos) {
    if (!EndsInSeparator(path)) path += '/';
    path += HallOfFameName();
  }
  if (!PathUsable(path)) KitFatalError(kErrHallOfFamePath, "");
  Kit.session.HallOfFamePath = path;
}

void SessionLengthDirective(const std::string& p) {
  Once(Kit.session.StartUp.zGiven);
  if (p.size() < 3) KitFatalError(kErrBadArgument, "");
  int16_t n = 0;
  if (!ParseInt16(ValueOf(p), n)) KitFatalError(kErrHallOfFamePath, "");
  Kit.session.StartUp.zValue = static_cast<uint8_t>(n);
  // "/Z:60" gives 58. Without a drop file the caller gets 58 minutes, and "/Z:120" is held to 90;
  // after a drop file that granted 40, the 40 stays, since /Z can only shorten a grant.
  int z = MinutesLessTwo(Kit.session.StartUp.zValue);
  if (Kit.session.TimeLimited) {
    // A drop file has granted the time already.
    Kit.session.TimeLeft = static_cast<uint16_t>(std::min<int>(Kit.session.TimeLeft, z));
  } else {
    Kit.session.TimeLimited = true;
    Kit.session.TimeLeft = static_cast<uint16_t>(std::min(z, 90));
  }
}

void AParameterDirective(const std::string& p) {
  Once(Kit.session.StartUp.aGiven);
  // A bare /A is accepted. A number is checked but not stored.
  std::string v = ValueOf(p);
  if (v.empty()) return;
  int16_t x = 0;
  if (!ParseInt16(v, x)) KitFatalError(kErrBadANumber, "");
  if (static_cast<uint16_t>(x) < 5) KitFatalError(kErrATooSmall, "");
}

// Needs at least two characters, which Parameter has checked. Drop-file letters are taken out
// first, so the switch sees only the rest.
void Directive(const std::string& p) {
  char letter = static_cast<char>(toupper(static_cast<unsigned char>(p[1])));
  if (IsDropFileDirective(letter)) {
    ReadDropFileDirective(p);
    return;
  }
  switch (letter) {
    // These cases need no break because KitFatalError does not return.
    case '0': KitFatalError(kErrFormatNotSupported, "XBBS ");
    case '3': KitFatalError(kErrFormatNotSupported, "Opus-CBCS 1.13 ");
    case '8': KitFatalError(kErrFormatNotSupported, "Sapphire BBS ");
    case 'G': KitFatalError(kErrFormatNotSupported, "Genesis ");
    case 'U': KitFatalError(kErrFormatNotSupported, "UBBS ");
    case 'A': AParameterDirective(p); break;
    case 'B': Once(Kit.session.StartUp.bGiven); break;
    case 'C': PortDirective(p); break;
    case 'I': UartDirective(p); break;
    case 'K': Once(Kit.session.StartUp.kGiven); Kit.session.CarrierCheck = false; break;
    // Only noted here; ParseDirectives sets LocalMode after the last parameter, when it can be
    // weighed against the port directives and the connect-back line.
    case 'L': Once(Kit.session.StartUp.lGiven); break;
    case 'N': NameDirective(p); break;
    case 'Q': Once(Kit.session.StartUp.qGiven); Kit.session.NoLocalBells = true; break;
    case 'X': HallOfFameLimitDirective(p); break;
    case 'Y': HallOfFamePathDirective(p); break;
    case 'Z': SessionLengthDirective(p); break;
    default: break;  // E, J, V, punctuation: ignored
  }
}

// The longest path a Unix socket's address holds (sun_path less its NUL).
constexpr size_t kUnixPathMax = sizeof(sockaddr_un{}.sun_path) - 1;

// True when the connect-back line was given.
bool ConnectGiven() {
  return Kit.session.StartUp.connectPort != 0 || !Kit.session.StartUp.connectPath.empty();
}

// The connect-back line as it was given, for a message: "CONNECT:4711".
std::string ConnectText() {
  const StartUpParse& s = Kit.session.StartUp;
  return "CONNECT:" + (s.connectPath.empty() ? std::to_string(s.connectPort) : s.connectPath);
}

// CONNECT:port or CONNECT:/path, the connect-back line: the door connects
// to that TCP port on the loopback address, or to the Unix socket at that
// absolute path, and takes the connection as the caller's line. No
// directive starts so; a bad port, a path too long for a socket's address
// or holding a control character is an incorrect argument.
bool ConnectParameter(const std::string& p) {
  static const std::string kWord = "CONNECT:";
  if (p.size() < kWord.size()) return false;
  // The word is matched in any case: the parameter's letters are upper-cased one by one against
  // the capitals of kWord.
  for (size_t i = 0; i < kWord.size(); ++i)
    if (toupper(static_cast<unsigned char>(p[i])) != kWord[i]) return false;
  std::string v = p.substr(kWord.size());
  if (!v.empty() && v[0] == '/') {
    const bool clean = std::none_of(v.begin(), v.end(), [](char c) { return static_cast<unsigned char>(c) < 32; });
    if (v.size() > kUnixPathMax || !clean) KitFatalError(kErrBadArgument, "");
    if (ConnectGiven()) KitFatalError(kErrDuplicate, "");
    Kit.session.StartUp.connectPath = v;
    return true;
  }
  int32_t port = 0;
  // Signs and spaces are refused here, before the number is parsed. Five digits still allow 65536
  // to 99999, which the range check below turns away.
  bool digits = !v.empty() && v.size() <= 5 &&
                std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!digits || !ParseWholeNumber(v, port) || port < 1 || port > 65535)
    KitFatalError(kErrBadArgument, "");
  if (ConnectGiven()) KitFatalError(kErrDuplicate, "");
  Kit.session.StartUp.connectPort = static_cast<uint16_t>(port);
  return true;
}

void Parameter(const std::string& p) {
  // An empty parameter gets a NUL here, matches no branch and ends as an incorrect argument, as
  // does a lone "/".
  char first = p.empty() ? '\0' : p[0];
  if (ConnectParameter(p)) return;
  if (first == '/' && p.size() >= 2) {
    Directive(p);
  } else if (first != '\0' && IsMarkerParameter(first)) {
    // IsMarkerParameter has just found the character in kMarkers, so find cannot miss and the
    // index is valid.
    int& seen = Kit.session.StartUp.markerSeen[std::string(kMarkers).find(first)];
    if (seen) KitFatalError(kErrDuplicate, "");
    seen = 1;
  } else if (first == 'F' || first == 'f') {
    // With both signs present "-" wins. The "@" is tested on its own, so "F-@" sets two flags.
    if (p.find('-') != std::string::npos)
      Kit.session.CommFlags |= kCommOwnDriver;
    else if (p.find('+') != std::string::npos)
      Kit.session.CommFlags |= kCommFossilRequired;
    if (p.find('@') != std::string::npos) Kit.session.CommFlags |= kCommDeInit;
  } else if (first == 'A' || first == 'a') {
    if (p.find('+') != std::string::npos) Kit.session.PlusParameter = true;
  } else {
    KitFatalError(kErrBadArgument, "");
  }
}

}  // namespace

bool IsMarkerParameter(char c) {
  return c != '\0' && std::string(kMarkers).find(c) != std::string::npos;
}

void ParseDirectives(const std::vector<std::string>& params) {
  // Assigns only the StartUpEachParse part of the session, so a second parse starts with that part
  // fresh while the rest keeps its values; ResetStartUp clears the wider StartUpState.
  static_cast<StartUpEachParse&>(Kit.session) = StartUpEachParse{};

  for (const std::string& p : params) Parameter(p);

  const bool connect = ConnectGiven();
  // Repeats the handlers' test for an /L given after the port. cGiven and iGiven stay unset when
  // an earlier drop file said local, so /L beside such an ignored port is accepted.
  if (Kit.session.StartUp.lGiven &&
      (Kit.session.StartUp.cGiven || Kit.session.StartUp.iGiven || connect))
    KitFatalError(kErrLocalWithPort, connect ? ConnectText() : "");
  if (Kit.session.StartUp.lGiven || Kit.session.DropFileSaysLocal) Kit.session.LocalMode = true;
  if (connect) {
    // The connect-back line is the caller's, whatever the drop file says.
    Kit.session.LocalMode = false;
    Kit.session.StartUp.handedFd = -1;
  }
  // Must follow the last change of LocalMode, as the echo is always its opposite.
  Kit.session.LocalEcho = !Kit.session.LocalMode;
  if (!Kit.session.LocalMode && !Kit.session.StartUp.iGiven) {
    // Ports beyond COM4 have no address of their own.
    Kit.session.PortBase = Kit.session.PortNumber < 4 ? kPortTable[Kit.session.PortNumber] : 0;
  }
  if (!Kit.session.StartUp.yGiven)
    Kit.session.HallOfFamePath = ProgramDirectory() + HallOfFameName();
  // Done last because a drop file and /Z may both have changed TimeLeft. Without a time limit the
  // clock is left alone.
  if (Kit.session.TimeLimited)
    SetTicksLeft(static_cast<int32_t>(Kit.session.TimeLeft) *
                 static_cast<int32_t>(kTicksPerMinute));
}

void ParseCommandLine(const std::vector<std::string>& params) {
  ParseDirectives(params);
  uint8_t result = OpenComm(StartUpLineParams());
  // These two codes carry a text for their message, the device error or the port or path tried;
  // the other failures are reported by code alone.
  if (result == kErrSerialDevice) KitFatalError(result, SerialDeviceError());
  if (result == kErrConnectBack)
    KitFatalError(result, Kit.session.StartUp.connectPath.empty() ? std::to_string(Kit.session.StartUp.connectPort)
                                                                  : Kit.session.StartUp.connectPath);
  if (result != 0) KitFatalError(result, "");
}

// Copies the settings as they stand, so it has to be called after ParseDirectives has settled
// LocalMode and PortBase.
LineParams StartUpLineParams() {
  const StartUpState& s = Kit.session;
  LineParams p;
  p.Local = s.LocalMode;
  p.ConnectPort = s.StartUp.connectPort;
  p.ConnectPath = s.StartUp.connectPath;
  p.HandedFd = s.StartUp.handedFd;
  p.HandedSocket = s.StartUp.handedSocket;
  p.Node = s.StartUp.node;
  p.OwnDriver = (s.CommFlags & kCommOwnDriver) != 0;
  p.ByAddress = s.StartUp.iGiven;
  p.PortBase = s.PortBase;
  p.PortNumber = s.PortNumber;
  return p;
}

void KitStartUp(int argc, char** argv) {
  // The handlers are in place before any drop file is read or the line is opened.
  InstallSignalHandlers();
  std::vector<std::string> params;
  // Skips the program's name. A null argument becomes an empty string, which Parameter refuses.
  for (int i = 1; i < argc; ++i) params.emplace_back(argv[i] ? argv[i] : "");
  ParseCommandLine(params);
}

void ResetStartUp() {
  static_cast<StartUpState&>(Kit.session) = StartUpState{};
  // The clock is set apart from the session state, so it has to be put back by its own call.
  SetTicksLeft(kDefaultTicksLeft);
}
