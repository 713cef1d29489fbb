#include "game/ge_damage.h"

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/misc.h"
#include "game/ge_events.h"
#include "game/ge_param.h"

YORV_REGISTER_GAME_CLASS(TGameObjectFxLink)
YORV_REGISTER_GAME_CLASS(TGameObjectDamageFxLink)
YORV_REGISTER_GAME_CLASS(TGameObjectFx)
YORV_REGISTER_GAME_CLASS(TDestroyFxLink)
YORV_REGISTER_GAME_CLASS(TDestroyFxAbandonedLink)
YORV_REGISTER_GAME_CLASS(TDamageEffect)
YORV_REGISTER_GAME_CLASS(TGameObjectFxLinkList)


// --- Effect links --------------------------------------------------------------------------

void TGameObjectFxLink::MakeChildren()
{
    NewGameNode<TGameObjectStringParam>("fx", this);
    NewGameNode<TGameObjectLink>("objId", this);
    NewGameNode<TGameObjectStringParam>("helperId", this);
    NewGameNode<TGameObjectFreeLink>("fxLink", this);
    auto* ev = NewGameNode<TonCreated>("onCreated", this);
    ev->SetHandler([this](TEngineObject*, TEngineObject*) { onCreatedFunc(); });
    // An empty pool node waits inactive.
    if (IsDeleted()) ev->Deactivate();
    NewGameNode<TGameObjectFreeLink>("fxPointer", this);
}

void TGameObjectFxLink::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    MakeChildren();
}

void TGameObjectFxLink::CreateEmpty()
{
    TBaseGameObjectList::CreateEmpty();
    MakeChildren();
}

void TGameObjectFxLink::onCreatedFunc()
{
    auto* fx = dynamic_cast<TGameObjectStringParam*>(Find("fx"));
    const std::string name = fx ? fx->GetValue() : std::string();
    const std::string context = "TGameObjectFxLink.onCreatedFunc error: (" + GetDebugPath() +
                                ") визуального эффекта \"" + name + "\" не существует";
    const int32_t handle = ads2i(LuaEvalStr(FxEntryExpr(name) + ".hex"), context);
    if (auto* pointer = dynamic_cast<TGameObjectFreeLink*>(Find("fxPointer"))) pointer->stringUpdate(IntToStr32(handle));
}

void TGameObjectDamageFxLink::AddChildren()
{
    NewGameNode<TGameObjectStringParam>("param", this)->SetValue("armor");
    NewGameNode<TGameObjectSubParam>("procent", this);
}

void TGameObjectDamageFxLink::Create(const std::string& name, TBaseGameObject* parent)
{
    TGameObjectFxLink::Create(name, parent);
    AddChildren();
}

void TGameObjectDamageFxLink::CreateEmpty()
{
    TGameObjectFxLink::CreateEmpty();
    AddChildren();
}

void TDestroyFxLink::Create(const std::string& name, TBaseGameObject* parent)
{
    TGameObjectFxLink::Create(name, parent);
    NewGameNode<TGameObjectSubParam>("time", this);
}

void TDestroyFxLink::CreateEmpty()
{
    TGameObjectFxLink::CreateEmpty();
    NewGameNode<TGameObjectSubParam>("time", this);
}

void TDestroyFxAbandonedLink::AddChildren()
{
    NewGameNode<TGameObjectSubParam>("time", this);
    NewGameNode<TGameObjectSubParam>("lifetime", this);
    NewGameNode<TGameMeshLink>("mesh", this);
}

void TDestroyFxAbandonedLink::Create(const std::string& name, TBaseGameObject* parent)
{
    TGameObjectFxLink::Create(name, parent);
    AddChildren();
}

void TDestroyFxAbandonedLink::CreateEmpty()
{
    TGameObjectFxLink::CreateEmpty();
    AddChildren();
}

// --- Effect objects ------------------------------------------------------------------------

void TGameObjectFx::MakeChildren()
{
    NewGameNode<TGameObjectStringParam>("fxId", this);
    NewGameNode<TGameObjectFreeLink>("fxLink", this);
    NewGameNode<TGameObjectStringParam>("helperId", this);
    NewGameNode<TGameObjectLink>("objId", this);
    NewGameNode<TGameObjectFreeLink>("hexId", this);
    auto* ev = NewGameNode<TonCreated>("onCreated", this);
    ev->SetHandler([this](TEngineObject*, TEngineObject*) { onCreatedFunc(); });
    // An empty pool node waits inactive.
    if (IsDeleted()) ev->Deactivate();
}

void TGameObjectFx::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    MakeChildren();
}

void TGameObjectFx::CreateEmpty()
{
    TBaseGameObjectList::CreateEmpty();
    MakeChildren();
}

TonCreated* TGameObjectFx::OnCreated() const
{
    return dynamic_cast<TonCreated*>(const_cast<TGameObjectFx*>(this)->Find("onCreated"));
}

void TGameObjectDestroyFx::Create(const std::string& name, TBaseGameObject* parent)
{
    TGameObjectFx::Create(name, parent);
    NewGameNode<TGameObjectSubParam>("time", this);
}

void TGameObjectDestroyFx::CreateEmpty()
{
    TGameObjectFx::CreateEmpty();
    NewGameNode<TGameObjectSubParam>("time", this);
}

void TAbandonedDestroyFx::AddChildren()
{
    NewGameNode<TGameObjectIntParam>("isDeleted", this);
    NewGameNode<TGameMeshLink>("mesh", this);
    NewGameNode<TGameObjectSubParam>("lifetime", this);
    // Deleting the wreck is part of its drift, still to come.
    auto* ev = NewGameNode<TGameEvent>("onDeleted", this);
    ev->SetHandler([](TEngineObject*, TEngineObject*) {});
}

void TAbandonedDestroyFx::Create(const std::string& name, TBaseGameObject* parent)
{
    TGameObjectDestroyFx::Create(name, parent);
    AddChildren();
}

void TAbandonedDestroyFx::CreateEmpty()
{
    TGameObjectDestroyFx::CreateEmpty();
    AddChildren();
}

bool TAbandonedDestroyFx::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_IGameMeshedObject) {
        *out = static_cast<IGameMeshedObject*>(this);
        return true;
    }
    return TGameObjectDestroyFx::QueryInterface(iid, out);
}

TEngineObject* TAbandonedDestroyFx::GetGameMesh()
{
    auto* link = dynamic_cast<TGameMeshLink*>(Find("mesh"));
    return link ? link->GetValue() : nullptr;
}

// --- Damage effects ------------------------------------------------------------------------

void TDamageEffect::AddChildren()
{
    for (const char* name : {"damage", "shieldDamage", "armorDamage", "splash"})
        NewGameNode<TGameObjectSubParam>(name, this);
}

void TDamageEffect::Create(const std::string& name, TBaseGameObject* parent)
{
    TGameObjectEffect::Create(name, parent);
    AddChildren();
}

void TDamageEffect::CreateEmpty()
{
    TGameObjectEffect::CreateEmpty();
    AddChildren();
}

TGameObjectSubParam* TDamageEffect::Value(const std::string& name) const
{
    return dynamic_cast<TGameObjectSubParam*>(const_cast<TDamageEffect*>(this)->Find(name));
}
