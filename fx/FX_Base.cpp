#include "fx/FX_Base.h"

BRUManClass* BRUManager = nullptr;
