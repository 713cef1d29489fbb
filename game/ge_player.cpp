#include "game/ge_player.h"

YORV_REGISTER_GAME_CLASS(TPlayerSettings)
YORV_REGISTER_GAME_CLASS(TPlayer)
