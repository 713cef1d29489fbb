#pragma once
// The HUD's node classes under their own names, so that screens create them
// and the desktop binds them. Each gets its behaviour with its own widget;
// until then it is the node it derives from.
#include <cstdint>
#include <string>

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

class TBaseGameObject;

#define YORV_HUD_NODE(T, Base)                                    \
    class T : public Base {                                       \
    public:                                                       \
        const char* ClassName() const override { return #T; }     \
                                                                  \
    protected:                                                    \
        ~T() override = default;                                  \
    }

// Registered at interface start-up.
YORV_HUD_NODE(TEnemyList, TMegaButton);
YORV_HUD_NODE(TFriendList, TMegaButton);
YORV_HUD_NODE(TTargetList, TMegaButton);
YORV_HUD_NODE(TMissionList, TMegaButton);

#undef YORV_HUD_NODE

// Every class above into the class registry.
void RegisterHudNodeClasses();
