// The league file AXLEAGUE.CFG: a board's part in a league, the only
// configuration a league adds. A board without the file plays its games
// alone, exactly as before.
//
// Text lines of a keyword and its values, separated by blanks; ';' starts
// a comment; keywords are read whatever their letter case. A value that
// holds blanks or ';' (a path such as "/srv/my boxes/in") is written in
// double quotes, which are not part of it; a value cannot hold a double
// quote itself.
//   League  Orion            the league's name (for logs)
//   Board   NORTH            this board's tag
//   Hub     HUB              the hub's tag (this board's own on the hub)
//   Slots   7 8              the league slots, 1 to 8
//   Link    HUB  <outbound dir>  <inbound dir>  <key file>
// A board tag is 1 to 8 characters A-Z and 0-9 (read in capitals). A
// member has one link, to the hub; the hub one per member. The key file
// holds the link's shared secret; the file names no secret itself.
#ifndef AX_RECORDS_LEAGUE_FILE_H_
#define AX_RECORDS_LEAGUE_FILE_H_

#include <string>

#include "records/league_config.h"

// "AXLEAGUE.CFG" with the data directory in front.
std::string LeagueFileName();

// Reads the league file of the data directory. No file: true, Present
// false. A file that cannot be read or says something wrong (an unknown
// keyword, a bad tag or slot, no Board or Hub, a member without a link to
// its hub, a link to itself or twice to one board): false, error naming
// the line, and config left without Present.
bool ReadLeagueFile(LeagueConfig& config, std::string& error);

// Parses the league file's text (as ReadLeagueFile does with the file's).
bool ParseLeagueFile(const std::string& text, LeagueConfig& config, std::string& error);

// A board tag as the file may give it: 1 to 8 of A-Z, 0-9 (after capitals).
bool ValidBoardTag(const std::string& tag);

// The league's name for a caller of a board: the name, cut so that "@" and
// the tag follow within the 39 characters of a record's name.
std::string LeagueCallerName(const std::string& name, const std::string& board);

#endif  // AX_RECORDS_LEAGUE_FILE_H_
