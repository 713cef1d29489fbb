/*
 * On each tick, sets off the objects of two classes that stand within reach of a centre object, by
 * firing their "onDestroyed" event. Enabling stores the centre in "damagingObject" and starts the
 * tick. The tick reads centre and reach from the children again each time, so a change made
 * through IMagnitEffect takes effect on the next tick.
 */
#include "game/ge_magnet.h"

#include <vector>

#include "game/ge_env.h"
#include "game/ge_events.h"
#include "game/ge_objects.h"
#include "game/ge_param.h"

YORV_REGISTER_GAME_CLASS(TMagnitEffect)

void TMagnitEffect::AddChildren()
{
    NewGameNode<TGameObjectSubParam>("splash", this);
    NewGameNode<TGameObjectFreeLink>("damagingObject", this);
}

void TMagnitEffect::Create(const std::string& name, TBaseGameObject* parent)
{
    TGameObjectEffect::Create(name, parent);
    AddChildren();
}

void TMagnitEffect::CreateEmpty()
{
    TGameObjectEffect::CreateEmpty();
    AddChildren();
}

bool TMagnitEffect::QueryInterface(const TGUID& iid, void** out)
{
    // The cast matters: IMagnitEffect is a second base, so its address differs from that of the
    // effect, and the void pointer can't correct it later.
    if (iid == IID_IMagnitEffect) {
        *out = static_cast<IMagnitEffect*>(this);
        return true;
    }
    return TGameObjectEffect::QueryInterface(iid, out);
}

TGameObjectSubParam* TMagnitEffect::Splash() const
{
    return CachedCast<TGameObjectSubParam>(const_cast<TMagnitEffect*>(this)->Find("splash"));
}

TGameObjectFreeLink* TMagnitEffect::DamagingObject() const
{
    return CachedCast<TGameObjectFreeLink>(const_cast<TMagnitEffect*>(this)->Find("damagingObject"));
}

void TMagnitEffect::SetDamagingObject(TEngineObject* obj)
{
    if (TGameObjectFreeLink* link = DamagingObject()) link->SetValue(obj);
}

void TMagnitEffect::SetSplash(float splash)
{
    if (TGameObjectSubParam* value = Splash()) value->SetValue(splash);
}

void TMagnitEffect::onEnableFunc(TEngineObject*, TEngineObject* eventData)
{
    // Set before the tick is activated, because onTickFunc returns at once while the flag is
    // clear.
    Enabled_ = 1;
    SetDamagingObject(eventData);
    if (TonTick* tick = OnTick()) tick->Activate();
}

void TMagnitEffect::onTickFunc(TEngineObject*, TEngineObject*)
{
    // Disabling leaves the tick running (the item's tick switch owns it):
    // a switched-off magnet must not go on setting off rockets.
    if (!Enabled_) return;
    TGameObjectFreeLink* link = DamagingObject();
    auto* centre = link ? CachedCast<TBaseGameSceneObject>(link->GetValue()) : nullptr;
    TBaseRenderUnit* centreBody = centre ? centre->GetBRU() : nullptr;
    TBaseGameObject* objects = GetRootList("obj");
    if (!centreBody || !objects) return;
    // Without the child the reach is 0, and since the test below includes equality, bodies at
    // range 0 still count. With a reach of 50, a range of 50 is caught and 50.5 is not.
    const float splash = Splash() ? Splash()->GetValue() : 0.0f;
    // Found first, then told by handle: an explosion may change "obj" and
    // take other rockets with it.
    std::vector<uint32_t> caught;
    int32_t it;
    objects->FirstChild(it);
    TBaseGameObject* child;
    while (objects->NextChild(it, child)) {
        auto* obj = CachedCast<TBaseGameSceneObject>(child);
        // The centre lies at no distance from itself, so without this skip it could set itself
        // off.
        if (!obj || obj == centre) continue;
        const int32_t cls = obj->SOClass();
        if (cls != 3 && cls != 14) continue;
        TBaseRenderUnit* body = obj->GetBRU();
        if (body && GetHexRange(centreBody, body) <= splash) caught.push_back(obj->Handle());
    }
    for (uint32_t handle : caught) {
        auto* obj = FindObjectByHandleAs<TBaseGameSceneObject>(handle);
        if (!obj || obj->IsDeleted()) continue;
        if (TGameEvent* destroyed = obj->OnDestroyed()) {
            // The centre goes in before the event fires, so that handlers can tell what caused the
            // destruction.
            destroyed->SetEventData(centre);
            destroyed->Event();
        }
    }
}
