/*
 * Turns the drop file that a BBS leaves for the program it starts into session settings: the
 * caller's name, location, minutes, screen lines and line or port. ReadDropFileDirective takes one
 * startup parameter, DropFilePath finds the file, and a reader for text, fixed binary or
 * DOOR32.SYS layouts stores the values in Kit.session. Text layouts are rows of a table, while the
 * readers share the steps for cleaning names, limiting time and setting the port. One drop file
 * directive is accepted per session; a second is a fatal error, as is a file that is missing or
 * malformed.
 */
#include "kit/drop_files.h"

#include <ctype.h>
#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <vector>

#include "kit/fatal_error.h"
#include "kit/kit_state.h"
#include "kit/numbers.h"
#include "kit/shared_files.h"
#include "kit/socket_line.h"

namespace {
// Longest name or location kept from a text format; a longer one loses its end.
constexpr size_t kTextMax = 39;
// The most of a text drop file that is read: its lines are all near its
// start, and a file of no end (a link to /dev/zero) ends there.
constexpr uint64_t kDropFileReadLimit = 64 * 1024;

// The text formats, one row per directive.
constexpr TextDropFormat kTextFormats[] = {
    {'2', "Jumper.Dat", 5, 8, false, 0, 9, 4, DropExtra::SurnameAndLocation},
    {'4', "Chain.Txt", 2, 16, true, 10, 21, 1, DropExtra::LocalFlagAndNumberedLocation},
    {'5', "CurrUser.BBS", 1, 13, false, 0, 6, 1, DropExtra::None},
    {'6', "SFDoors.Dat", 2, 7, false, 0, 6, 1, DropExtra::NumberedLocationAndLocalFlag},
    {'D', "Door.Sys", 1, 4, false, 0, 2, 1, DropExtra::None},
    {'F', "UserInfo.Txt", 1, 4, true, 0, 5, 1, DropExtra::None},
    {'H', "Info.Txt", 1, 7, false, 0, 3, 1, DropExtra::LocalWordOnLine2},
    {'M', "Number.Txt", 1, 4, true, 0, 5, 1, DropExtra::None},
    {'R', "DoorInfo.Def", 7, 12, false, 0, 4, 4, DropExtra::Surname},
    {'S', "Door.Sys", 10, 19, false, 21, 1, 4, DropExtra::None},
    {'W', "CallInfo.BBS", 1, 5, false, 23, 29, 4, DropExtra::LocalWordOnLine28},
};

// PCBoard.Sys in its second layout: name 84-108, minutes 109-110, port 125.
constexpr RecordDropFormat kPcBoardSecond = {'P', 84, 25, 109, false, 126};
// LastUser.Dat: location 0-35, name 104-135, screen lines 173, local flag
// 1024, port 1026, minutes 1030-1031.
constexpr RecordDropFormat kLastUser = {'O', 104, 32, 1030, true, 1032};
// PCBoard.Sys in its first layout and Auntie.Sys: local flag 10, name
// 14-38, seconds 76-79.
constexpr uint16_t kFixedSize = 80;

bool PortStepAllowed() {
  return !Kit.session.StartUp.cGiven && !Kit.session.StartUp.iGiven && !Kit.session.StartUp.lGiven;
}

std::string Cut(const std::string& s, size_t n) { return s.size() > n ? s.substr(0, n) : s; }

// Minutes as the time rule takes them: truncated, within the 16-bit range.
int16_t WholeMinutes(double minutes) {
  // The range is tested before the cast because converting an out-of-range double to int16_t is
  // undefined. 5399 seconds come in as 89.98 and leave as 89.
  if (minutes >= 32767.0) return 32767;
  if (minutes <= -32768.0) return -32768;
  return static_cast<int16_t>(trunc(minutes));
}

void SetPort(int port) {  // port 1-4
  // The session counts ports from zero, so port 1 is stored as 0 and port 4 as 3.
  Kit.session.LocalMode = false;
  Kit.session.PortNumber = static_cast<uint16_t>(port - 1);
}

// A binary field as text: cut before the first NUL at or after position
// `from`, else without its trailing spaces.
std::string FieldText(const std::vector<uint8_t>& data, size_t offset, size_t length,
                      size_t from) {
  // The caller must keep offset + length within data; nothing here checks it. Text ended by a NUL
  // keeps the spaces before that NUL, as trimming happens only when none is found.
  std::string s(reinterpret_cast<const char*>(data.data()) + offset, length);
  size_t nul = s.find('\0', from);
  if (nul != std::string::npos) return s.substr(0, nul);
  size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

// The first `size` bytes of a binary drop file; error 5 when it is shorter.
std::vector<uint8_t> ReadWhole(const std::string& path, uint16_t size) {
  SharedFile f;
  AssignFile(f, path);
  f.followLink = true;  // the BBS's own file, wherever it keeps it
  // The record size is the whole length wanted, so a count below one means the file is too short,
  // and a single ReadRecord fills the buffer. Longer files pass, their remainder unread.
  if (OpenShared(f, size, kModeReadDenyNone, 0) != 0) KitFatalError(kErrDropFileBad, path);
  if (FileSizeInRecords(f) < 1) {
    CloseFile(f);
    KitFatalError(kErrDropFileBad, path);
  }
  std::vector<uint8_t> data(size);
  ReadRecord(f, data.data());
  CloseFile(f);
  return data;
}

// Low byte first: 3C 00 gives 60, and FF FF gives -1. The byte at offset + 1 must exist too.
int16_t Int16At(const std::vector<uint8_t>& data, size_t offset) {
  return static_cast<int16_t>(data[offset] | (data[offset + 1] << 8));
}

// Counts above 24 lose one line, so 25 becomes 24, while 24 and below stay as they are.
void SetScreenLines(uint8_t lines) { Kit.session.ScreenLines = lines > 24 ? lines - 1 : lines; }
}  // namespace

// The pointer is into the static table and must not be freed. ReadDropFileDirective uses the
// result for 'R' without a null test, so that row has to stay.
const TextDropFormat* FindTextDropFormat(char directive) {
  for (const TextDropFormat& f : kTextFormats)
    if (f.directive == directive) return &f;
  return nullptr;
}

// Upper case only, unlike ReadDropFileDirective, which folds case itself. The list joins the
// letters of kTextFormats with those that have their own case there, so a new row needs its letter
// here as well.
bool IsDropFileDirective(char directive) {
  return std::string("1245679DFHMOPRSTW").find(directive) != std::string::npos &&
         directive != '\0';
}

// Strips spaces alone; tabs stay. Text of nothing but spaces comes back empty.
std::string TrimSpaces(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

// Microsoft Binary Format: b[3] is the exponent, zero meaning the value 0, and the top bit of b[2]
// is the sign. That bit's place belongs to an implied leading 1, which the OR restores. The 152 is
// the exponent bias of 128 plus 24 mantissa bits. Bytes 00 00 61 8C give mantissa 14745600 times
// 2^-12, which is 3600.
double MbfSingleToDouble(const uint8_t b[4]) {
  if (b[3] == 0) return 0.0;
  uint32_t mantissa = (static_cast<uint32_t>(b[2] | 0x80) << 16) | (b[1] << 8) | b[0];
  double v = ldexp(static_cast<double>(mantissa), b[3] - 152);
  return (b[2] & 0x80) ? -v : v;
}

std::string DropFilePath(const std::string& param, size_t prefixLength,
                         const std::string& fileName) {
  // The flag is shared by all directives and set before the file is looked for, so a second
  // directive stops here whatever its format.
  if (Kit.session.StartUp.dropFileHandled) KitFatalError(kErrDuplicate, "");
  Kit.session.StartUp.dropFileHandled = true;
  std::string path = fileName;
  if (param.size() > prefixLength) {
    std::string dir = param.substr(prefixLength);
    // The colon after the letter is optional: "/D:bbs" and "/Dbbs" both give "bbs/Door.Sys". With
    // nothing after the prefix, the bare file name is used, relative to the current directory.
    if (dir[0] == ':') dir.erase(0, 1);
    if (!dir.empty()) {
      if (dir.back() != '/' && dir.back() != ':') dir += '/';
      path = dir + fileName;
      if (!PathUsable(path)) KitFatalError(kErrBadPath, dir);
    }
  }
  if (!FileExists(path)) KitFatalError(kErrDropFileMissing, path);
  return path;
}

// Accepts either a directory or the file itself. "/T:bbs/DOOR32.SYS" is split into "bbs/" and
// "DOOR32.SYS"; the name is compared without regard to case but opened as typed, which matters
// where file names are case-sensitive.
std::string Door32Path(const std::string& param) {
  std::string value = param.size() > 2 ? param.substr(2) : std::string();
  if (!value.empty() && value[0] == ':') value.erase(0, 1);
  size_t slash = value.find_last_of('/');
  std::string base = slash == std::string::npos ? value : value.substr(slash + 1);
  std::string lower = base;
  for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  if (lower != "door32.sys") return DropFilePath(param, 2, "Door32.Sys");
  // The file itself: its directory, then its name as given.
  std::string dir = slash == std::string::npos ? std::string() : value.substr(0, slash + 1);
  return DropFilePath("/T" + dir, 2, base);
}

// Lines count from 1. Each call opens the file again and reads from the top, so callers may ask
// for lines in whatever order suits them. An empty result can mean a blank line or one past the
// end.
std::string ReadDropLine(const std::string& path, int n) {
  TextFile t;
  AssignText(t, path);
  t.readLimit = kDropFileReadLimit;
  t.followLink = true;  // the BBS's own file, wherever it keeps it
  if (OpenTextShared(t, kModeReadDenyNone, 0) != 0) KitFatalError(kErrDropFileBad, path);
  std::string line;
  for (int i = 1; i <= n; ++i) {
    if (!ReadTextLine(t, line)) {
      line.clear();  // beyond the end: an empty line
      break;
    }
  }
  CloseText(t);
  return line;
}

namespace {
// The number on line n; error 5 when it is not one.
double RealNumberLine(const std::string& path, int n) {
  double number = 0;
  if (!ParseRealNumber(TrimSpaces(ReadDropLine(path, n)), number))
    KitFatalError(kErrDropFileBad, path);
  return number;
}

// For lines the format cannot do without; ParseWholeNumberLine serves the optional ones.
int32_t WholeNumberLine(const std::string& path, int n) {
  int32_t number = 0;
  if (!ParseWholeNumber(TrimSpaces(ReadDropLine(path, n)), number))
    KitFatalError(kErrDropFileBad, path);
  return number;
}

// The same, false (value left alone) when it is not one.
bool ParseWholeNumberLine(const std::string& path, int n, int32_t& value) {
  return ParseWholeNumber(TrimSpaces(ReadDropLine(path, n)), value);
}

// Marks the location as known even when the text is empty.
void SetLocation(const std::string& location) {
  Kit.session.UserLocation = Cut(location, kTextMax);
  Kit.session.UserLocationKnown = true;
}

// The caller's name and, after a space, line n (a surname or the like).
void AppendNameLine(const std::string& path, int n) {
  // UserName must already hold the first part, so this has to run after the name step. The limit
  // applies to the joined text, and a long surname is what gets cut.
  Kit.session.UserName =
      CleanName(Cut(Kit.session.UserName + " " + ReadDropLine(path, n), kTextMax));
}

// Sets the flag but does not clear it, so a local session found by the port step stands.
void MarkLocalIf(bool local) {
  if (local) Kit.session.DropFileSaysLocal = true;
}

bool StartsWithZero(const std::string& s) { return !s.empty() && s[0] == '0'; }

bool HasLocalWord(const std::string& line) { return line.find("LOCAL") != std::string::npos; }

// The port step of a text format: the character in the port line's port
// column, "0" a local session, "1"-"4" the port.
void ReadTextPort(const std::string& path, const TextDropFormat& format) {
  std::string line = ReadDropLine(path, format.portLine);
  // Columns count from 1. A line too short to reach the column leaves port and local flag alone.
  // With column 4, "COM2:" yields '2', stored as port number 1.
  if (format.portColumn < 1 || format.portColumn > line.size()) return;
  char c = line[format.portColumn - 1];
  if (c == '0')
    Kit.session.DropFileSaysLocal = true;
  else if (c >= '1' && c <= '4')
    SetPort(c - '0');
}

// The extra step of a text format: the rest of the name, the location, or
// the local flag from lines of its own.
void ReadTextExtra(const std::string& path, DropExtra extra) {
  switch (extra) {
    case DropExtra::None:
      break;
    case DropExtra::SurnameAndLocation:
      AppendNameLine(path, 6);
      SetLocation(ReadDropLine(path, 3));
      break;
    case DropExtra::LocalFlagAndNumberedLocation: {
      MarkLocalIf(StartsWithZero(TrimSpaces(ReadDropLine(path, 15))));
      std::string location = Cut(ReadDropLine(path, 3), kTextMax);
      SetLocation("#" + ReadDropLine(path, 1) + " " + location);
      break;
    }
    case DropExtra::NumberedLocationAndLocalFlag:
      SetLocation("#" + ReadDropLine(path, 1));
      MarkLocalIf(StartsWithZero(ReadDropLine(path, 5)));
      break;
    case DropExtra::LocalWordOnLine2:
      MarkLocalIf(HasLocalWord(ReadDropLine(path, 2)));
      break;
    case DropExtra::Surname:
      AppendNameLine(path, 8);
      break;
    case DropExtra::LocalWordOnLine28:
      MarkLocalIf(HasLocalWord(ReadDropLine(path, 28)));
      break;
  }
}
}  // namespace

void ReadTextDropFile(const std::string& path, const TextDropFormat& format) {
  std::string name = ReadDropLine(path, format.nameLine);
  Kit.session.UserNameKnown = true;
  Kit.session.UserName = CleanName(Cut(name, kTextMax));

  double timeGiven = RealNumberLine(path, format.timeLine);
  // 5400 seconds become 90 minutes here, and SetTimeFromDropFile then grants 88.
  SetTimeFromDropFile(WholeMinutes(format.timeInSeconds ? timeGiven / 60.0 : timeGiven));

  // Zero marks a format without a screen lines entry. The mask keeps the low byte, so 281 would
  // count as 25.
  if (format.screenLinesLine != 0)
    SetScreenLines(static_cast<uint8_t>(WholeNumberLine(path, format.screenLinesLine) & 0xFF));

  if (PortStepAllowed()) ReadTextPort(path, format);
  ReadTextExtra(path, format.extra);
}

void ReadRecordDropFile(const std::string& path, const RecordDropFormat& format) {
  std::vector<uint8_t> data = ReadWhole(path, format.size);
  // A name given at startup wins over the one in the file.
  if (!Kit.session.StartUp.nGiven) {
    Kit.session.UserName =
        CleanName(Cut(FieldText(data, format.nameOffset, format.nameLength, 0), kTextMax));
    Kit.session.UserNameKnown = true;
  }
  SetTimeFromDropFile(Int16At(data, format.timeOffset));
  // The stored byte is two short of the count SetScreenLines expects: 23 becomes 25, which it then
  // lowers to 24.
  if (format.lastUserLayout) SetScreenLines(static_cast<uint8_t>(data[173] + 2));

  if (PortStepAllowed()) {
    if (format.lastUserLayout) {
      if (data[1024] == 0) {
        Kit.session.DropFileSaysLocal = true;
      } else {
        Kit.session.LocalMode = false;
        // Taken as stored, without the subtraction SetPort makes.
        Kit.session.PortNumber = data[1026];
      }
    } else {
      // The port may be a binary value or a digit character: 2 and '2' both end as port number 1.
      // Other values change nothing.
      uint8_t c = data[125];
      if (c == 0 || c == '0' || c == 'L')
        Kit.session.DropFileSaysLocal = true;
      else if (c >= 1 && c <= 4)
        SetPort(c);
      else if (c >= '1' && c <= '4')
        SetPort(c - '0');
    }
  }

  if (format.lastUserLayout) {
    Kit.session.UserLocation = Cut(FieldText(data, 0, 36, 0), kTextMax);
    if (!Kit.session.UserLocation.empty()) {
      // When the name is empty, the location text stands in for it and is not marked as known.
      if (Kit.session.UserName.empty())
        Kit.session.UserName = CleanName(Kit.session.UserLocation);
      else
        Kit.session.UserLocationKnown = true;
    }
  }
}

void ReadFixedDropFile(const std::string& path) {
  std::vector<uint8_t> data = ReadWhole(path, kFixedSize);
  // The NUL search starts at position 1, so a NUL in the first byte does not empty the name;
  // CleanName turns it into a space.
  Kit.session.UserName = CleanName(FieldText(data, 14, 25, 1));
  Kit.session.UserNameKnown = true;
  SetTimeFromDropFile(WholeMinutes(MbfSingleToDouble(&data[76]) / 60.0));
  if (PortStepAllowed() && data[10] == 'L') Kit.session.DropFileSaysLocal = true;
}

namespace {
// DOOR32.SYS's name: the alias, else the real name.
void ReadDoor32Name(const std::string& path) {
  std::string name = ReadDropLine(path, 7);
  if (TrimSpaces(name).empty()) name = ReadDropLine(path, 6);
  Kit.session.UserName = CleanName(Cut(name, kTextMax));
  Kit.session.UserNameKnown = true;
}

// DOOR32.SYS's emulation as the caller's display mode; a value that names
// none leaves it.
void ReadDoor32Emulation(const std::string& path) {
  int32_t emulation = 0;
  if (!ParseWholeNumberLine(path, 10, emulation)) return;
  switch (emulation) {
    case 0: Kit.output.RemoteDisplay = DisplayMode::Ascii; break;
    case 1: case 3: case 4: Kit.output.RemoteDisplay = DisplayMode::Ansi; break;
    case 2: Kit.output.RemoteDisplay = DisplayMode::Avatar; break;
    default: break;
  }
}

// DOOR32.SYS's line: its comm type and the handle the BBS hands over.
void ReadDoor32Line(const std::string& path) {
  int32_t type = WholeNumberLine(path, 1);
  int32_t handle = -1;
  ParseWholeNumberLine(path, 2, handle);
  if (IsStreamSocket(handle)) {
    Kit.session.LocalMode = false;
    Kit.session.StartUp.handedFd = handle;
    Kit.session.StartUp.handedSocket = true;
  } else if (type == 0) {
    Kit.session.DropFileSaysLocal = true;
  } else {
    Kit.session.LocalMode = false;
    if (type == 1 && IsOpenDescriptor(handle)) {
      Kit.session.StartUp.handedFd = handle;
      Kit.session.StartUp.handedSocket = false;
    }
  }
}
}  // namespace

void ReadDoor32File(const std::string& path) {
  if (!Kit.session.StartUp.nGiven) ReadDoor32Name(path);

  double timeGiven = RealNumberLine(path, 9);
  // More than 1440, the minutes in a day, is taken as seconds: 3600 becomes 60 minutes, while 1440
  // stays as minutes.
  SetTimeFromDropFile(WholeMinutes(timeGiven > 1440.0 ? timeGiven / 60.0 : timeGiven));

  ReadDoor32Emulation(path);
  int32_t node = 0;
  if (ParseWholeNumberLine(path, 11, node) && node > 0) Kit.session.StartUp.node = node;

  if (PortStepAllowed()) ReadDoor32Line(path);
}

// The parameter needs at least two characters, a switch mark and then the letter. A letter without
// a format is ignored.
void ReadDropFileDirective(const std::string& param) {
  char letter = static_cast<char>(toupper(static_cast<unsigned char>(param[1])));
  switch (letter) {
    case '9':
      if (Kit.session.StartUp.dropFileHandled) KitFatalError(kErrDuplicate, "");
      // Reads no file, yet uses up the one directive allowed.
      Kit.session.StartUp.dropFileHandled = true;
      return;
    case '1':
      ReadFixedDropFile(DropFilePath(param, 2, "PCBoard.Sys"));
      return;
    case '7':
      ReadFixedDropFile(DropFilePath(param, 2, "Auntie.Sys"));
      return;
    case 'P':
      ReadRecordDropFile(DropFilePath(param, 2, "PCBoard.Sys"), kPcBoardSecond);
      return;
    case 'O': {
      // Two hex digits after the letter choose a numbered file: "/O1A" reads LastUS1A.Dat. A
      // directory that begins with two such digits needs the colon, as in "/O:bad", or they are
      // taken as the number.
      bool hex = param.size() >= 4 && isxdigit(static_cast<unsigned char>(param[2])) &&
                 isxdigit(static_cast<unsigned char>(param[3]));
      std::string name = hex ? "LastUS" + param.substr(2, 2) + ".Dat" : "LastUser.Dat";
      ReadRecordDropFile(DropFilePath(param, hex ? 4 : 2, name), kLastUser);
      return;
    }
    case 'T':
      ReadDoor32File(Door32Path(param));
      return;
    case 'R': {
      // "/R1" reads DorInfo1.Def and "/R" reads DoorInfo.Def, both by the same table row. The
      // digit counts as prefix, so a directory follows it.
      bool digit = param.size() >= 3 && isdigit(static_cast<unsigned char>(param[2]));
      std::string name = digit ? std::string("DorInfo") + param[2] + ".Def" : "DoorInfo.Def";
      ReadTextDropFile(DropFilePath(param, digit ? 3 : 2, name), *FindTextDropFormat('R'));
      return;
    }
    default:
      if (const TextDropFormat* format = FindTextDropFormat(letter))
        ReadTextDropFile(DropFilePath(param, 2, format->fileName), *format);
      return;
  }
}

int MinutesLessTwo(int minutes) { return std::max(minutes - 2, 0); }

std::string CleanName(const std::string& name) {
  std::string s = name;
  for (char& c : s) {
    // Without the unsigned cast, bytes from 128 up would be negative where char is signed and
    // would be blanked too.
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) c = ' ';
  }
  return s;
}

void SetTimeFromDropFile(int16_t minutes) {
  Kit.session.TimeLimited = true;
  // Two minutes are held back, but a value below 10, zero and negatives included, still gives 8.
  // So 60 gives 58 and 3 gives 8.
  int t = minutes < 10 ? 8 : minutes - 2;
  // The Z limit can go below that 8: a zValue of 5 leaves 3, and 2 or less leaves 0. The cap of 90
  // comes last, so the result fits the unsigned field.
  if (Kit.session.StartUp.zGiven) t = std::min(t, MinutesLessTwo(Kit.session.StartUp.zValue));
  t = std::min(t, 90);
  Kit.session.TimeLeft = static_cast<uint16_t>(t);
}
