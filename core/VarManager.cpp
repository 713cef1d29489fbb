#include "core/VarManager.h"

TSetupConfig SetupConfig;
