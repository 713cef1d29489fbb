#include "scene/RE_Turret.h"
