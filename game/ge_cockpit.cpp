/*
 * Switches the player's view from the outside of the ship into a cockpit body and back, and turns
 * the view while inside. Starting use hides the ship's body, shows the cockpit's and passes it to
 * the pilot links with two camera helpers; ending use undoes this. The item's "used" value guards
 * both, so they take effect in turn. The component turns the view through the same links, by
 * script command or by summed input.
 */
#include "game/ge_cockpit.h"

#include <algorithm>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "game/ge_regimes.h"
#include "render/RE_BaseRenderUnit.h"

YORV_REGISTER_GAME_CLASS(TGameItemCockpit)

// --- TGameItemCockpit -----------------------------------------------------------------------

namespace {

bool InUse(const TGameItem& item)
{
    return item.IntValue("used") == 1;
}

TGameObjectParam* Charge(const TGameItem& item)
{
    return CachedCast<TGameObjectParam>(const_cast<TGameItem&>(item).Find("charge"));
}

void SetVisible(TBaseRenderUnit* unit, bool visible)
{
    if (unit) unit->SetVisibleRecursive(visible);
}

}  // namespace

TBaseRenderUnit* TGameItemCockpit::CameraHelper(TBaseRenderUnit* body, const char* name)
{
    TBaseRenderUnit* helper = nullptr;
    if (body && body->GetHelper(name, helper) && helper) return helper;
    ReportError("TGameItemCockpit.onStartUseFunc error: в кокпите " + GetDebugPath() +
                    " не приписан один из хелперов камеры (" + name + ")",
                "mhl");
    return nullptr;
}

void TGameItemCockpit::onStartUseFunc(TEngineObject* eventObj, TEngineObject* eventData)
{
    if (InUse(*this)) return;
    // Only a start that puts the item in use may switch the view: with
    // charge 0 the item stays unused, its end of use would do nothing, and
    // the player would be left inside with the ship hidden.
    TGameObjectParam* charge = Charge(*this);
    if (!charge || !charge->Cur() || charge->Cur()->GetValue() == 0) {
        TGameItem::onStartUseFunc(eventObj, eventData);
        return;
    }
    TBaseRenderUnit* body = GetBRU();
    TBaseRenderUnit* eye = CameraHelper(body, "cam_pos");
    // Both helpers are fetched before anything is hidden. If one is missing the base handler isn't
    // called either, so the view stays outside.
    if (!eye) return;
    TBaseRenderUnit* direction = CameraHelper(body, "cam_dir");
    if (!direction) return;
    // Without a ship there is no outer model to hide and no flight unit for
    // the camera to ride on.
    if (TGameObject* ship = ParentShip()) {
        SetVisible(ship->GetBRU(), false);
        SetVisible(body, true);
        PilotLinks().SetCockpitMode(body, eye, direction, 0.5f, 2.0f);
    }
    TGameItem::onStartUseFunc(eventObj, eventData);
}

void TGameItemCockpit::onEndUseFunc(TEngineObject* eventObj, TEngineObject* eventData)
{
    // An end without a start must not touch the view, as this item has hidden nothing then.
    if (!InUse(*this)) return;
    if (TGameObject* ship = ParentShip()) {
        SetVisible(ship->GetBRU(), true);
        SetVisible(GetBRU(), false);
        PilotLinks().ResetCockpitMode();
    }
    TGameItem::onEndUseFunc(eventObj, eventData);
}

void TGameItemCockpit::onInSlotFunc(TEngineObject* eventObj, TEngineObject* eventData)
{
    TGameItem::onInSlotFunc(eventObj, eventData);
    // The cockpit body stays hidden in the slot until a start of use shows it.
    SetVisible(GetBRU(), false);
}

// --- TGameCockpitComponent ------------------------------------------------------------------

int TGameCockpitComponent::Execute(lua_State* L)
{
    Action(LuaArgStr(L, 2), static_cast<float>(LuaArgNum(L, 3)));
    return 0;
}

// Passes the amount straight on and leaves the sums kept by Look alone, except for "center", which
// clears them so that the next Look starts from 0.
void TGameCockpitComponent::Action(const std::string& action, float amount)
{
    IPilotLinks& camera = PilotLinks();
    if (action == "up") {
        camera.RotateUp(amount);
    } else if (action == "down") {
        camera.RotateDown(amount);
    } else if (action == "left") {
        camera.RotateLeft(amount);
    } else if (action == "right") {
        camera.RotateRight(amount);
    } else if (action == "center") {
        Vertical_ = 0;
        Horizontal_ = 0;
        camera.RotateReset();
    } else {
        ReportError("TGameCockpitComponent.Execute error: action- \"" + action + "\" не используется", "mhl");
    }
}

// Sends the sum so far, not the single step. With Horizontal_ at 0.8, h = 0.5 gives 1.3, held at
// 1, so RotateRight gets 1; a following h = -0.4 sends 0.6. Negative sums are negated, so the
// links get positive amounts, and a sum of 0 sends nothing.
void TGameCockpitComponent::Look(float h, float v)
{
    Horizontal_ = std::clamp(Horizontal_ + h, -1.0f, 1.0f);
    Vertical_ = std::clamp(Vertical_ + v, -1.0f, 1.0f);
    IPilotLinks& camera = PilotLinks();
    if (Horizontal_ > 0) camera.RotateRight(Horizontal_);
    if (Horizontal_ < 0) camera.RotateLeft(-Horizontal_);
    if (Vertical_ < 0) camera.RotateDown(-Vertical_);
    if (Vertical_ > 0) camera.RotateUp(Vertical_);
}
