// Read-only views of the game: the player listing (P), the screen map with
// its blinking highlight (M) and the printer map (G).
#ifndef AX_DOOR_MAPS_H_
#define AX_DOOR_MAPS_H_

// Lists the empires with their planet counts; waits for a key.
void ShowPlayers();

// Draws the galaxy; a player's digit makes that empire's planets blink, any
// other key ends the map.
void ShowMap();

// One key of the screen map: a player's digit moves the blinking highlight
// to that empire's planets (when it has any and is not highlighted yet) and
// returns true; any other key returns false, which ends the map.
bool MapKey(char key);

// Sends a plain text map for the caller's printer or log, then redraws the
// status screen.
void PrinterMap();

#endif  // AX_DOOR_MAPS_H_
