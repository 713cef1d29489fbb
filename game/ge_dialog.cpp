#include "game/ge_dialog.h"

TGameDialog* GameDialog = nullptr;
