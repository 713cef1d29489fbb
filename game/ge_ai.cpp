#include "game/ge_ai.h"

#include "game/ge_param.h"

YORV_REGISTER_GAME_CLASS(TGameObjectEmptyShipAIModel)
YORV_REGISTER_GAME_CLASS(TGameObjectAiModelLink)
YORV_REGISTER_GAME_CLASS(TGameObjTaskManager)

void TGameObjectEmptyShipAIModel::MakeChildren()
{
    for (const char* name : {"onDamage", "onDamaged"}) {
        auto* ev = NewGameNode<TGameEvent>(name, this);
        // The model's own reactions come with the AI; the Lua text still runs.
        ev->SetHandler([](TEngineObject*, TEngineObject*) {});
    }
}

void TGameObjectEmptyShipAIModel::Create(const std::string& name, TBaseGameObject* parent)
{
    TGameEventList::Create(name, parent);
    MakeChildren();
}

void TGameObjectEmptyShipAIModel::CreateEmpty()
{
    TGameEventList::CreateEmpty();
    MakeChildren();
}

TGameEvent* TGameObjectEmptyShipAIModel::OnDamage() const
{
    return dynamic_cast<TGameEvent*>(const_cast<TGameObjectEmptyShipAIModel*>(this)->Find("onDamage"));
}

TGameEvent* TGameObjectEmptyShipAIModel::OnDamaged() const
{
    return dynamic_cast<TGameEvent*>(const_cast<TGameObjectEmptyShipAIModel*>(this)->Find("onDamaged"));
}

void TGameObjTaskManager::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    NewGameNode<TGameObjectStringParam>("curTask", this);
}

void TGameObjTaskManager::CreateEmpty()
{
    TBaseGameObjectList::CreateEmpty();
    NewGameNode<TGameObjectStringParam>("curTask", this);
}
