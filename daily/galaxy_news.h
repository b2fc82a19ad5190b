// The galaxy news of a turn: strikes, abdications, rebellions, surrenders
// and the conquest that ends a game; each reported in the turn log.
#ifndef AX_DAILY_GALAXY_NEWS_H_
#define AX_DAILY_GALAXY_NEWS_H_

#include <string>

// Draws whether the shipbuilders strike this turn; writes the news when
// they do and returns true.
bool CheckStrike();

// The strike chance of turn t with n empires.
double StrikeChance(int turn, int playerCount);

// Empire e's admiral gives up: its planets go to the Null empire, the
// admiral is released in the player list, Night.Game is saved (both in the
// turn's change, Night.GameChange), the news written.
void Abdicate(int e);

// The news of empire e's abdication in the turn log, its quotation drawn
// (Abdicate's news; axsysop's when it takes a robot out of a game in
// progress by the rule book's RemoveRobot).
void TellAbdication(int e);

// Draws whether rebels take over a planet this turn, and carries it out.
void CheckRebellion();

// Carries out every surrender asked for in the door.
void ProcessSurrenders();

// Ends the game when at most one empire is left in play.
void CheckConquest();

// One of the ten rebel hiding places, drawn at random.
std::string PickRebelHideout();

#endif  // AX_DAILY_GALAXY_NEWS_H_
