/*
 * Keeps links to game objects in lists whose entries remove themselves, and gives remembered
 * objects their two fixed children. TSmartList creates a TSmartLink per added object and removes
 * it by setting its target to nullptr, which makes the link delete itself. A walk can therefore
 * still meet links that are empty but not deleted.
 */
#include "game/ge_objects.h"

YORV_REGISTER_GAME_CLASS(TSmartLink)
YORV_REGISTER_GAME_CLASS(TSmartList)
YORV_REGISTER_GAME_CLASS(TGameObjectMemory)
YORV_REGISTER_GAME_CLASS(TGameObjectMemoryNode)

// --- Smart lists -----------------------------------------------------------------------

void TSmartLink::Init(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObject::Init(name, parent);
    // The qualified call bypasses TSmartLink::SetValue, which would delete the node while it is
    // being set up.
    TGameObjectFreeLink::SetValue(nullptr);
}

void TSmartLink::SetValue(TEngineObject* obj)
{
    TGameObjectFreeLink::SetValue(obj);
    if (!obj) Delete();
}

void TSmartList::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    SetDefaultChildClass(&TSmartLink::StaticClass());
}

void TSmartList::CreateEmpty()
{
    TBaseGameObjectList::CreateEmpty();
    SetDefaultChildClass(&TSmartLink::StaticClass());
}

void TSmartList::AddObject(TEngineObject* obj)
{
    auto* node = CachedCast<TBaseGameObject>(obj);
    // No existing link is looked for, so adding an object twice makes two links, and RemoveObject
    // takes away one per call.
    NewGameNode<TSmartLink>(node ? node->Name() : std::string(), this)->SetValue(obj);
}

void TSmartList::RemoveObject(TEngineObject* obj)
{
    // Without this check nullptr would match a link whose target has gone.
    if (!obj) return;
    int32_t it;
    FirstChild(it);
    TBaseGameObject* child;
    while (NextChild(it, child)) {
        auto* link = CachedCast<TGameObjectFreeLink>(child);
        if (link && link->GetValue() == obj) {
            // The virtual call deletes a TSmartLink, so the walk stops here and does not step on
            // from a deleted child.
            link->SetValue(nullptr);
            return;
        }
    }
}

bool TSmartList::NextObject(int32_t& iterator, TEngineObject*& obj) const
{
    TBaseGameObject* child = nullptr;
    if (!NextChild(iterator, child)) return false;
    auto* link = CachedCast<TGameObjectFreeLink>(child);
    // The result may be nullptr while the walk goes on; callers must stop on the false return
    // instead.
    obj = link ? link->GetValue() : nullptr;
    return true;
}

// --- Memory --------------------------------------------------------------------------------

void TGameObjectMemoryNode::MakeChildren()
{
    NewGameNode<TGameObjectFreeLink>("obj", this);
    NewGameNode<TGameObjectSubParam>("range", this);
}

void TGameObjectMemoryNode::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    MakeChildren();
}

void TGameObjectMemoryNode::CreateEmpty()
{
    TBaseGameObjectList::CreateEmpty();
    MakeChildren();
}

TGameObjectFreeLink* TGameObjectMemoryNode::Obj() const
{
    return CachedCast<TGameObjectFreeLink>(const_cast<TGameObjectMemoryNode*>(this)->Find("obj"));
}

TGameObjectSubParam* TGameObjectMemoryNode::Range() const
{
    return CachedCast<TGameObjectSubParam>(const_cast<TGameObjectMemoryNode*>(this)->Find("range"));
}
