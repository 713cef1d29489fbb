#pragma once
// The HUD's node classes under their own names, so that screens create them
// and the desktop binds them. Each gets its behaviour with its own widget;
// until then it is the node it derives from (the map, radar, layer and
// panel draw as images, the timer as a label).
#include <cstdint>
#include <string>

#include "interface/IE_LabelNode.h"
#include "interface/IE_GameTimer.h"
#include "interface/IE_NoiseGenerator.h"
#include "interface/IE_Variator.h"
#include "interface/IE_ViewPortList.h"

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
YORV_HUD_NODE(TMovingNode, TMegaButton);
YORV_HUD_NODE(TActiveHelperBar, TMegaButton);
YORV_HUD_NODE(TAHObjParamBar, TActiveHelperBar);
YORV_HUD_NODE(TAHObjComplexParamBar, TActiveHelperBar);
YORV_HUD_NODE(TAHSpeed, TMegaButton);
YORV_HUD_NODE(TAHRange, TMegaButton);

// The helper-marker layer "spaceAH".
class TAHLayer : public TImageNode {
public:
    const char* ClassName() const override { return "TAHLayer"; }
    // Binds the marker layers (with the marker widgets).
    void BindLayers() {}

protected:
    ~TAHLayer() override = default;
};

// Registered by their modules.
YORV_HUD_NODE(TIndicator, TOpacityNode);

// The wingman-order panel; the desktop ticks the one it bound.
class TCommandPanel : public TImageNode {
public:
    const char* ClassName() const override { return "TCommandPanel"; }
    // Binds the order buttons (with the panel).
    void BindButtons() {}
    void PanelTick(int32_t) { ++Ticks; }

    int32_t Ticks = 0;  // panel ticks so far

protected:
    ~TCommandPanel() override = default;
};

YORV_HUD_NODE(TViewportNode, TPolygonNode);

// A video clip in a viewport with a Lua text at its end. Clips do not play
// here yet: the desktop runs the end text as soon as one starts.
class TVideoNode : public TViewportNode {
public:
    const char* ClassName() const override { return "TVideoNode"; }
    // The end-of-video Lua text; "LOOP" lets the clip loop instead.
    void SetCallback(const std::string& text) { Callback = text; }
    // Starts the clip (the empty name stops it).
    void SetSource(const std::string& file) { Source = file; }

    bool ShipMode = false;
    bool Loop = false;
    std::string Callback;
    std::string Source;

protected:
    ~TVideoNode() override = default;
};

#undef YORV_HUD_NODE

// Every class above into the class registry.
void RegisterHudNodeClasses();
