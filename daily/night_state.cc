/*
 * Defines the single state object that the daily modules share.
 */
#include "daily/night_state.h"

NightState Night;
