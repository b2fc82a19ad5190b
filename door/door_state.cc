// The door's state (door_state.h).
#include "door/door_state.h"

DoorState Door;
