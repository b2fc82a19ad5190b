// A board's part in a league, as its league file AXLEAGUE.CFG gives it
// (records/league_file.h reads the file): the records layer keeps the one
// the program read in its state (Records.League), and the league's
// routines take it as it is.
#ifndef AX_RECORDS_LEAGUE_CONFIG_H_
#define AX_RECORDS_LEAGUE_CONFIG_H_

#include <cstddef>
#include <string>
#include <vector>

#include "records/record_format.h"

constexpr size_t kBoardTagMax = 8;

struct LeagueLink {
  std::string Tag;       // the board at the other end
  std::string Outbound;  // where packets for it are put for the mailer
  std::string Inbound;   // where the mailer puts packets from it
  std::string KeyFile;   // the link's shared secret
  // The key as the league program read it from KeyFile once for its run
  // (RunLeague's check of every link); the transport reads KeyFile itself
  // for a link whose key was not loaded so.
  bool KeyLoaded = false;
  std::string Key;
};

struct LeagueConfig {
  bool Present = false;  // a league file was found
  std::string League, Board, Hub;
  bool Slot[kGameSlots + 1] = {};  // [1..8]: a league slot; [0] unused
  std::vector<LeagueLink> Links;
  bool IsHub() const { return Present && Board == Hub; }
  bool IsMember() const { return Present && Board != Hub; }
  bool IsLeagueSlot(int game) const { return Present && game >= 1 && game <= kGameSlots && Slot[game]; }
};

#endif  // AX_RECORDS_LEAGUE_CONFIG_H_
