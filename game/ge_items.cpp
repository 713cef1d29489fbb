#include "game/ge_items.h"

#include "core/Errors.h"
#include "game/ge_events.h"
#include "game/ge_param.h"

YORV_REGISTER_GAME_CLASS(TGameSlot)
YORV_REGISTER_GAME_CLASS(TSlots)

void TGameSlot::MakeChildren()
{
    auto* events = NewGameNode<TGameEventList>("events", this);
    auto* created = NewGameNode<TonCreated>("onCreated", events);
    created->SetHandler([this](TEngineObject*, TEngineObject*) { onCreatedFunc(); });
    // An empty pool node waits inactive.
    if (IsDeleted()) created->Deactivate();
    NewGameNode<TonDestroyed>("onDestroyed", events)->SetHandler([this](TEngineObject*, TEngineObject*) {
        onDestroyedFunc();
    });
    NewGameNode<TGameObjectStringParam>("helper", this);
    NewGameNode<TGameObjectFreeLink>("helperHex", this);
    NewGameNode<TGameObjectStringParam>("class", this);
    NewGameNode<TGameObjectStringParam>("state", this);
    NewGameNode<TGameObjectIntParam>("itemType", this);
    NewGameNode<TGameObjectIntParam>("weaponType", this);
    // The item link proper (with its update events) comes with the items.
    auto* item = NewGameNode<TGameObjectDelayedLinkParam>("item", this);
    item->SetTable(GetRootList("items"));
    NewGameNode<TGameObjectStringParam>("mesh", this);
}

void TGameSlot::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    MakeChildren();
}

void TGameSlot::CreateEmpty()
{
    TBaseGameObjectList::CreateEmpty();
    MakeChildren();
}

void TGameSlot::onDestroyedFunc()
{
    ReportError("TGameSlot.onDestroyedFunc error: функция не прописана", "mhl");
}

void TSlots::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    SetDefaultChildClass(&TGameSlot::StaticClass());
}

void TSlots::CreateEmpty()
{
    TBaseGameObjectList::CreateEmpty();
    SetDefaultChildClass(&TGameSlot::StaticClass());
}
