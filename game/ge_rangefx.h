#pragma once
// Range effects: how many objects of one list are within reach of the
// objects of another, counted every tick, and script events from the counts.
//
// - TGameObjectRangedLink: an entry of such a list, an object link "obj"
//   and its reach "radius" (0: the body's bounding radius, taken at the
//   first count);
// - TGameObjsLinksList: a list of ranged links;
// - TGameRangeEffect: counts the entries of "objs2" touched by at least one
//   entry of "objs1" ("inRadiusAll") and by none ("outRadiusAll");
// - TGameUniversalRangeEffect: fires "onNoneInRange", "onAllInRange" or
//   "onOneInRange" once, when that event has Lua text, and deletes itself.
#include <cstdint>
#include <vector>

#include "game/ge_effects.h"
#include "render/RE_Math.h"

class TGameObjectIntParam;
class TGameObjectLinkParam;
class TGameObjectSubParam;

class TGameObjectRangedLink : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGameObjectRangedLink)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    TGameObjectLinkParam* Obj() const;
    TGameObjectSubParam* Radius() const;

protected:
    ~TGameObjectRangedLink() override = default;
    void AddChildren();
};

// Its entries are TGameObjectRangedLink by default.
class TGameObjsLinksList : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGameObjsLinksList)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    // Deletes every entry whose "obj" is empty and packs the holes.
    void DropEmpty();

protected:
    ~TGameObjsLinksList() override = default;
};

class TGameRangeEffect : public TGameObjectEffect {
    YORV_GAME_CLASS(TGameRangeEffect)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    void onEnableFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    void onDisableFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    // The counts of this tick.
    void onTickFunc(TEngineObject* eventObj, TEngineObject* eventData) override;

    TGameObjsLinksList* Objs1() const;
    TGameObjsLinksList* Objs2() const;
    int32_t InRadiusAll() const;
    int32_t OutRadiusAll() const;

protected:
    ~TGameRangeEffect() override = default;
    void AddChildren();
    TGameObjectIntParam* Count(const char* name) const;

    // An entry's body position and reach; one without a body is out of reach.
    struct TEntry {
        TD3DXVector3 Position;
        float Radius;
        bool Body;
    };
    // The entries of list, in order.
    void Gather(TGameObjsLinksList* list, std::vector<TEntry>& out) const;
    std::vector<TEntry> Entries1_, Entries2_;  // reused from tick to tick
};

class TGameUniversalRangeEffect : public TGameRangeEffect {
    YORV_GAME_CLASS(TGameUniversalRangeEffect)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    // The counts, then at most one event, then the effect is gone.
    void onTickFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    virtual void onAllInRangeFunc(TEngineObject*, TEngineObject*) {}
    virtual void onOneInRangeFunc(TEngineObject*, TEngineObject*) {}
    virtual void onNoneInRangeFunc(TEngineObject*, TEngineObject*) {}

protected:
    ~TGameUniversalRangeEffect() override = default;
    void AddEvents();
};

// Whether an entry at distance d (rounded) touches another: d - (r1 + r2),
// rounded, below 0.
bool RangedTouch(const TD3DXVector3& a, float ra, const TD3DXVector3& b, float rb);
