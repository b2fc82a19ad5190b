// The turn log viewer of the L command: choice of the first turn, colour
// markup, paging.
#ifndef AX_DOOR_LOG_VIEWER_H_
#define AX_DOOR_LOG_VIEWER_H_

#include <cstdint>

// The L command, for members and observers alike.
void ViewTurnLog();

// The first turn shown for a choice: 'C' (all), 'L' (last), 'S' (since the
// member's last visit), or a digit 1 to 9 (the last k turns).
uint16_t FirstTurnToShow(char choice);

#endif  // AX_DOOR_LOG_VIEWER_H_
