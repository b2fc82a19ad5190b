// The BBS drop-file readers: the caller's name, location, time, screen
// length and serial port from the one drop file a directive names. Eleven
// text formats share one table-driven reader; PCBoard.Sys (two layouts),
// Auntie.Sys and LastUser.Dat are binary; DOOR32.SYS (/T), the file of the
// BBS packages on networks, has a reader of its own. Any fault ends start-up through
// KitFatalError: 7 a second drop-file directive, 9 an unusable directory,
// 4 a missing file, 5 an unreadable line or number or a binary file too
// short for its fields.
#ifndef AX_KIT_DROP_FILES_H_
#define AX_KIT_DROP_FILES_H_

#include <cstdint>
#include <string>

// The extra step of a text format, run after the port step: the rest of
// the name, the location, or the local flag, from lines of the format's own.
enum class DropExtra : uint8_t {
  None,
  SurnameAndLocation,            // Jumper.Dat: line 6 after the name; the location line 3
  LocalFlagAndNumberedLocation,  // Chain.Txt: local if line 15 starts with 0; location "#" line 1, line 3
  NumberedLocationAndLocalFlag,  // SFDoors.Dat: location "#" line 1; local if line 5 starts with 0
  LocalWordOnLine2,              // Info.Txt: local if line 2 holds LOCAL
  Surname,                       // DoorInfo.Def: line 8 after the name
  LocalWordOnLine28,             // CallInfo.BBS: local if line 28 holds LOCAL
};

// One row of the text format table; a line number 0 means "not read".
struct TextDropFormat {
  char directive;
  const char* fileName;
  uint8_t nameLine;
  uint8_t timeLine;
  bool timeInSeconds;
  uint8_t screenLinesLine;
  uint8_t portLine;
  uint8_t portColumn;
  DropExtra extra;
};

// Field offsets and lengths of a record layout (PCBoard.Sys's second
// layout and LastUser.Dat).
struct RecordDropFormat {
  char directive;
  uint16_t nameOffset, nameLength;
  uint16_t timeOffset;
  bool lastUserLayout;  // LastUser.Dat: screen lines, port bytes, location
  uint16_t size;        // the bytes the layout needs: the end of its last field
};

// The text format row of a directive letter, nullptr when it has none.
const TextDropFormat* FindTextDropFormat(char directive);

// True for the letters of the drop-file directives (1 2 4 5 6 7 9 D F H M O P R S T W).
bool IsDropFileDirective(char directive);

// Handles a drop-file directive: param is the whole parameter with its
// letter upper-cased already in param[1] or not, and the optional
// directory after it.
void ReadDropFileDirective(const std::string& param);

// The common start of every reader: marks the drop-file directive handled
// (error 7 the second time), builds the path from the parameter's directory
// (the characters from prefixLength on, after an optional ":") and the file
// name, and checks the directory (error 9) and the file (error 4). Returns
// the path.
std::string DropFilePath(const std::string& param, size_t prefixLength,
                         const std::string& fileName);

// The DOOR32.SYS of /T: the value is the file's directory, or the path of
// the file itself when its last part is DOOR32.SYS in any case (as some
// BBS packages give it); checked as DropFilePath checks.
std::string Door32Path(const std::string& param);

// Reads line n (1-based) of the drop file afresh from its start; a line
// beyond the end reads as empty. A file that cannot be read is error 5.
std::string ReadDropLine(const std::string& path, int n);

// The three readers, each after DropFilePath.
void ReadTextDropFile(const std::string& path, const TextDropFormat& format);
void ReadRecordDropFile(const std::string& path, const RecordDropFormat& format);
void ReadFixedDropFile(const std::string& path);

// DOOR32.SYS ("Door32.Sys", /T). Lines: 1 comm type (0 local, 1 serial,
// 2 telnet; error 5 when not a number), 2 the comm handle, 6 the real name,
// 7 the alias, 9 the minutes left, 10 the emulation, 11 the node.
// - The name is the alias, or the real name when the alias is empty; a
//   name given by /N before stays.
// - Line 9 goes to SetTimeFromDropFile; a value above 1440 (a day) is
//   seconds, as some writers put it (error 5 when not a number).
// - Line 10 sets the caller's display mode until the caller picks one:
//   0 ASCII, 1 ANSI, 2 AVATAR, 3 (RIP) and 4 (full graphics) ANSI; other
//   values leave it. Line 11 is shown with the line on the status line.
// - The line, unless /C, /I or /L came before: a handle that is an open
//   stream socket of this process is the caller's line whatever line 1
//   says (Kit.session.StartUp.handedFd, which the start-up hands to
//   OpenComm). Otherwise comm type 0 says the session is local; 1 with an
//   open descriptor makes it the serial device; 1 without one, and 2 (or
//   any other type) with a handle of -1 or one that is not an open socket,
//   leave the caller on the standard input and output (or the serial
//   device of the F parameter with "-").
void ReadDoor32File(const std::string& path);

// A 4-byte Microsoft Binary Format single (byte 0 lowest mantissa byte,
// byte 2 highest with the sign bit, byte 3 the exponent) as a double.
double MbfSingleToDouble(const uint8_t bytes[4]);

// Leading and trailing spaces removed.
std::string TrimSpaces(const std::string& s);

// Gives the caller the minutes a drop file grants, by the time rule: at
// least 8, 2 in hand, at most the /Z value - 2 and at most 90.
void SetTimeFromDropFile(int16_t minutes);

// Minutes less the 2 kept in hand, never below 0.
int MinutesLessTwo(int minutes);

// A caller's name as the kit keeps it: control characters (below 32, and
// 127) become spaces.
std::string CleanName(const std::string& name);

#endif  // AX_KIT_DROP_FILES_H_
