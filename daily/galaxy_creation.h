// Game start: the READY check of an open game, and the start of a ready or
// full one, which numbers the empires, draws a fair galaxy, writes its text
// map and the first section of the turn log and creates the game data file.
#ifndef AX_DAILY_GALAXY_CREATION_H_
#define AX_DAILY_GALAXY_CREATION_H_

#include <string>

#include "records/commit.h"

// Marks open game n READY when it has 4 or more players, and logs which.
void CheckPlayers(int game);

// Starts game n: a slot that is Open and Ready or Full becomes InProgress.
void StartGame(int game);

// Fills Night.Game afresh for game n from its slot and the player list, and gives
// each player record its empire number.
void InitialiseGameData(int game);

// Squared distance two home planets must exceed for a number of players.
int MinSeparation(int playerCount);

// Draws galaxies into Night.Game until the home fleets are even enough; returns
// the number of galaxies drawn.
int CreateGalaxy(int game);

// The home fleet score of home planet p in Night.Game (before the floor of 50).
double HomeFleetScore(int p);

// The map text of Night.Game's grid, 42 lines without their line ends.
void MapLines(std::string lines[42]);

// Writes AXGAMEn.MAP and the turn log's first section for game n: added to
// commit c (the game's start), or committed alone (a map on its own, as the
// tests write it).
void WriteMapFile(int game, Commit& c);
void WriteMapFile(int game);

#endif  // AX_DAILY_GALAXY_CREATION_H_
