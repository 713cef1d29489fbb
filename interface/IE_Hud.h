#pragma once
// The HUD's widgets in one include, and the registration of those made
// at interface start-up.
#include "interface/IE_LabelNode.h"
#include "interface/IE_Bars.h"
#include "interface/IE_Counters.h"
#include "interface/IE_GameTimer.h"
#include "interface/IE_Helpers.h"
#include "interface/IE_Indicator.h"
#include "interface/IE_NoiseGenerator.h"
#include "interface/IE_Variator.h"
#include "interface/IE_ViewPortList.h"
#include "interface/IE_ViewportNode.h"

// The HUD classes registered at interface start-up.
void RegisterHudNodeClasses();
