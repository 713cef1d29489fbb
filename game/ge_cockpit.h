#pragma once
// The cockpit view.
//
// - TGameItemCockpit: an item whose body is the cockpit model; its use
//   hides the ship, shows the cockpit and puts the camera into cockpit view
//   at the model's helpers "cam_pos" (the eye) and "cam_dir" (a point ahead);
//   its end of use brings the outside view back; mounted, it stays hidden;
// - TGameCockpitComponent: the player's child "cockpit", through which the
//   scripts and the mouse turn the pilot's head.
#include <string>

#include "game/ge_items.h"

class TGameItemCockpit : public TGameItem {
    YORV_GAME_CLASS(TGameItemCockpit)
public:
    void onStartUseFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    void onEndUseFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    void onInSlotFunc(TEngineObject* eventObj, TEngineObject* eventData) override;

protected:
    ~TGameItemCockpit() override = default;
    // The helper of the body; a missing one is reported.
    TBaseRenderUnit* CameraHelper(TBaseRenderUnit* body, const char* name);
};

class TGameCockpitComponent : public TBaseGameObject {
    YORV_GAME_CLASS(TGameCockpitComponent)
public:
    // "up", "down", "left", "right" (amount), "center"; no Lua results.
    int Execute(lua_State* L) override;
    // The look offsets moved by (h, v), each kept within -1..1, and the head
    // turned to them.
    void Look(float h, float v);
    // The script actions with their amount.
    void Action(const std::string& action, float amount);

    float Horizontal() const { return Horizontal_; }
    float Vertical() const { return Vertical_; }

protected:
    ~TGameCockpitComponent() override = default;

private:
    float Vertical_ = 0, Horizontal_ = 0;
};
