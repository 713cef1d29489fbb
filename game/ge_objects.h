#pragma once
// Small lists of game objects.
//
// - TSmartList of TSmartLink: links to game objects ("targeted",
//   "targetedRocketList"); removing an object deletes its link, the death of
//   the object only empties it, and the walk yields nil for such a link;
// - TGameObjectMemory of TGameObjectMemoryNode: objects remembered with a
//   range (an AI model's "memory", the base of anchors).
#include "game/ge_BGU.h"
#include "game/ge_param.h"

// A free link that deletes itself when its target is set to nil.
class TSmartLink : public TGameObjectFreeLink {
    YORV_GAME_CLASS(TSmartLink)
public:
    // Reset to no target without deleting itself.
    void Init(const std::string& name, TBaseGameObject* parent) override;
    void SetValue(TEngineObject* obj) override;

protected:
    ~TSmartLink() override = default;
};

class TSmartList : public TBaseGameObjectList {
    YORV_GAME_CLASS(TSmartList)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    // A link named like the object, targeting it.
    void AddObject(TEngineObject* obj);
    // Deletes the first link to the object.
    void RemoveObject(TEngineObject* obj);
    // The next child (FirstChild starts the walk) and the object its link
    // holds: nullptr for a link whose target has gone.
    bool NextObject(int32_t& iterator, TEngineObject*& obj) const;

protected:
    ~TSmartList() override = default;
};

class TGameObjectMemory : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGameObjectMemory)
protected:
    ~TGameObjectMemory() override = default;
};

// Children "obj" (free link) and "range" (float).
class TGameObjectMemoryNode : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGameObjectMemoryNode)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    TGameObjectFreeLink* Obj() const;
    TGameObjectSubParam* Range() const;

protected:
    ~TGameObjectMemoryNode() override = default;

private:
    void MakeChildren();
};
