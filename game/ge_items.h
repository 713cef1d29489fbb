#pragma once
// Items and the slots they are mounted in.
//
// - TGameItem: a piece of equipment with its own body (made by gun-model
//   type), effects that do its work, reload and charge; mounted, it binds to
//   the ship that carries it and is used by its trigger;
// - TGameItemLink: the link from a slot (or a cargo list) to its item; a
//   change of item unmounts the old one and mounts the new one;
// - TGameSlot: a named mount point of a ship's or an item's model;
// - TSlots: the list "slots"; starts and ends the use of every mounted item
//   of a class, through items' own slots.
#include <climits>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "game/ge_BGU.h"
#include "game/ge_objects.h"
#include "game/ge_param.h"
#include "scene/RE_Cannon.h"

class TBaseRenderUnit;
class TGameEvent;
class TGameSlot;
class TSlots;

class TGameItem : public TBaseGameSceneObject {
    YORV_GAME_CLASS(TGameItem)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    // The holding link drops the item; both bodies are released.
    void Delete() override;
    // The list's mirror (a save holds every item), made by MirrorSubtree.
    void UpdateToScript(const std::string& luaPath) override;
    // The mesh must be set.
    void onCreatedFunc(TEngineObject* eventObj, TEngineObject* eventData) override;

    virtual void onStartUseFunc(TEngineObject* eventObj, TEngineObject* eventData);
    virtual void onEndUseFunc(TEngineObject* eventObj, TEngineObject* eventData);
    virtual void onInSlotFunc(TEngineObject* eventObj, TEngineObject* eventData);
    virtual void onOutSlotFunc(TEngineObject* eventObj, TEngineObject* eventData);
    virtual void onEnableFunc(TEngineObject* eventObj, TEngineObject* eventData);
    virtual void onDisableFunc(TEngineObject* eventObj, TEngineObject* eventData);
    virtual void onUseFunc(TEngineObject*, TEngineObject*) {}
    virtual void onLoadItemFunc(TEngineObject* eventObj, TEngineObject* eventData);

    // Points the item at the link that now holds it (nullptr: none): leaves
    // the old slot, enters the new one.
    void setLinkPointer(TGameObjectLinkParam* link);
    TGameObjectLinkParam* HoldingLink() const;
    // The slot the item is mounted in, or nullptr.
    TGameSlot* Slot() const;
    // The ship that carries the item, or nullptr.
    TGameObject* ParentShip() const;
    // The "parentShip" link, as Find("parentShip") cast to it answers now.
    TGameObjectFreeLink* ParentShipLink() const;
    // The gun's "reloading", "charge" and second barrel "hex2", read by
    // its every tick.
    TGameObjectParam* ReloadingParam() const;
    TGameObjectParam* ChargeParam() const;
    TGameObjectFreeLink* SecondBarrel() const;
    // IntValue("bulletType"), read by every shot.
    int32_t BulletType() const;
    // The item and, once each, every item in its own slots below it.
    void SetParentShip(TGameObject* ship);
    TSlots* OwnSlots() const;
    TGameEvent* ItemEvent(const char* name) const;
    int32_t IntValue(const char* name) const;
    void SetIntValue(const char* name, int32_t v);
    std::string Mesh() const;

protected:
    ~TGameItem() override = default;
    void AddChildren();
    // A body of class className from the gun model gun, without a parent.
    TBaseRenderUnit* createBru(const std::string& className, const std::string& gun);
    // The gun model's "type".
    std::string GunModelType(const std::string& gun) const;

    uint32_t LinkHandle_ = 0;  // the holding link
    mutable TChildLink<TGameObjectFreeLink> ParentShipLink_, Hex2Link_;
    mutable TChildLink<TGameObjectParam> ReloadingLink_, ChargeLink_;
    mutable TChildLink<TGameObjectIntParam> BulletTypeLink_;
};

// The link from a slot or cargo list to an item of "items".
class TGameItemLink : public TGameObjectDelayedLinkParam {
    YORV_GAME_CLASS(TGameItemLink)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    // "onUpdate" (old, new) before the value changes.
    void SetValue(TEngineObject* obj) override;
    // Forgets the item without telling anyone.
    void ClearValue();
    virtual void onCreatedFunc(TEngineObject* eventObj, TEngineObject* eventData);
    virtual void onUpdateFunc(TEngineObject* eventObj, TEngineObject* eventData);
    TGameEvent* OnUpdate() const;

protected:
    ~TGameItemLink() override = default;
    void AddChildren();
};

// "events" (onCreated, onDestroyed), "helper", "helperHex", "class", "state",
// "itemType", "weaponType", "item", "mesh".
class TGameSlot : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGameSlot)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    // Bound again when it holds a mount unit already.
    void onCreatedFunc();
    // Always a fatal report: no slot may be destroyed this way.
    void onDestroyedFunc();
    // Makes the mount units at the owner's model objects "helper" (and
    // "helper2").
    void Bind();
    // The owner of the slot list: a ship or an item.
    TBaseGameObject* Owner() const;
    TGameItem* Item() const;
    TBaseRenderUnit* HelperUnit(const char* link = "helperHex") const;

protected:
    ~TGameSlot() override = default;
    void MakeChildren();
    // A mount unit at the model object of that name; reported when the model
    // has none.
    TBaseRenderUnit* MountAt(TBaseRenderUnit* body, TBaseGameObject* owner, const std::string& helper);
};

// The list "slots"; its entries are TGameSlot by default.
class TSlots : public TBaseGameObjectList {
    YORV_GAME_CLASS(TSlots)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    // Any class, for EndUse.
    static constexpr int32_t kAnyClass = INT32_MIN;
    // Every mounted, enabled item of class cls starts / ends its use; an item
    // in its own slots is visited once.
    void StartUse(int32_t cls, TEngineObject* eventData);
    void EndUse(int32_t cls, TEngineObject* eventData);

protected:
    ~TSlots() override = default;

private:
    void Use(int32_t cls, TEngineObject* eventData, bool start, std::set<uint32_t>& seen);
};

// The items mounted in a slot list, in list order.
std::vector<TGameItem*> MountedItems(const TBaseGameObject* slots);
