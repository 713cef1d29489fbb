#pragma once
// Item slots, in the form the mesh records need so far: a ship's or item's
// list "slots" and its slot descriptions with their children. Mounting items
// (binding the mount units, the fit checks, the use of items) is still to
// come.
#include <string>

#include "game/ge_BGU.h"

// "events" (onCreated, onDestroyed), "helper", "helperHex", "class", "state",
// "itemType", "weaponType", "item", "mesh".
class TGameSlot : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGameSlot)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    // Binding a slot again is not built yet: nothing.
    void onCreatedFunc() {}
    // Always a fatal report: no slot may be destroyed this way.
    void onDestroyedFunc();

protected:
    ~TGameSlot() override = default;
    void MakeChildren();
};

// The list "slots"; its entries are TGameSlot by default.
class TSlots : public TBaseGameObjectList {
    YORV_GAME_CLASS(TSlots)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;

protected:
    ~TSlots() override = default;
};
