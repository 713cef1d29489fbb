#include "physics/CA_GameCamera.h"

TGameCamera* GameCamera = nullptr;
