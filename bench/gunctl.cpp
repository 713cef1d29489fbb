// One panel refresh of the gun controller (five guns, five launchers and a
// container holding four usable items in the player ship's slots, the HUD's
// buttons bound) against a bare walk over the same slots reading the same
// item fields. Per tick.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/LuaMachine.h"
#include "game/ge_items.h"
#include "game/ge_mesh.h"
#include "game/ge_objects.h"
#include "game/ge_player.h"
#include "game/ge_pools.h"
#include "interface/IE_GunController.h"
#include "interface/IE_LabelNode.h"
#include "interface/IE_Start.h"
#include "interface/IE_desktop.h"
#include "scene/RE_Ship.h"

namespace {

// The fitted ship and its HUD, shared by both benchmarks. Make must come before any use and Free
// after the last one, because no destructor takes the world down.
struct TFitting {
    TLuaMachine M;
    TGameObject* Ship = nullptr;
    TDeskTop* Desk = nullptr;
    // Every body in order of creation, kept so that Free can detach and release them.
    std::vector<TBaseRenderUnit*> Units;
    TGunController Guns;

    // Makes a unit at the origin and gives it to obj. With a null obj it stays a loose unit, as
    // the slots' helper points need.
    ShipClass* Body(TBaseGameSceneObject* obj)
    {
        auto* u = new ShipClass();
        u->InitBRU(nullptr);
        u->SetBaseMatrix(IdentityMatrix);
        u->SmartTransform(nullptr);
        Units.push_back(u);
        if (obj) obj->SetBRUHex(u);
        return u;
    }
    // Makes a slot under slots and an item in the global "items" list, then joins them. The slot's
    // itemType and the item's class get the same number.
    TGameItem* Item(TBaseGameObject* slots, const std::string& name, int32_t cls, int32_t bulletType, int32_t ft)
    {
        auto* slot = NewGameNode<TGameSlot>("slot_" + name, slots);
        slot->Find("class")->stringUpdate("gun");
        slot->Find("itemType")->stringUpdate(std::to_string(cls));
        static_cast<TGameObjectFreeLink*>(slot->Find("helperHex"))->SetValue(Body(nullptr));
        auto* item = NewGameNode<TGameItem>(name, GetRootList("items"));
        // "g1" is the key of the one entry in the gunmodel table that Make gives to Lua.
        item->Find("mesh")->stringUpdate("g1");
        item->Find("class")->stringUpdate(std::to_string(cls));
        item->Find("bulletType")->stringUpdate(std::to_string(bulletType));
        item->Find("functionalType")->stringUpdate(std::to_string(ft));
        item->Find("status")->stringUpdate("1");
        Body(item);
        // The link comes last, once the item has its fields and its body.
        static_cast<TGameItemLink*>(slot->Find("item"))->SetValue(item);
        return item;
    }
    void Button(const std::string& name, const char* key, const std::string& value)
    {
        auto* b = new TMegaButton();
        b->Name = name;
        Desk->AddChild(b, false);
        b->SetProperty(key, value);
    }
    void Make()
    {
        IE_RegisterScriptFunctions();
        GE_InstallMeshTable();
        RE_InstallSceneUnits();
        M.Init();
        M.SetErrorEcho(false);
        LuaMachine = &M;
        // The script side is reduced to one gun model, an empty sound table and a play_ex that
        // does nothing, so no real script work enters the timing.
        M.RunCommand("gunmodel = { g1 = { type = 'gun' } } i_sound = {} function play_ex(s) end");
        CreateObjManagers();
        CreateGlobalObjects();
        CreateGlobalLists();
        Ship = NewGameNode<TGameObject>("s", GetRootList("obj"));
        GamePlayer()->Find("ship")->stringUpdate("s");
        // One pass of the lists while the ship is the only object made here. The slots and items
        // below come later, and neither benchmark ticks the lists again.
        for (const char* list : {"created", "linked", "created2", "ticked", "deleted"})
            if (TBaseGameObject* l = GetRootList(list)) l->Tick(125);
        Desk = new TDeskTop();
        Desk->Create();
        DeskTop = Desk;
        Desk->SetMode(IMGAME);
        for (int i = 0; i < 5; ++i) {
            const std::string n = std::to_string(i);
            Button("Gun_" + n, "TOP", std::to_string(100 + 10 * i));
            Button("Gun_Bar_" + n, "IMAGELEFT", "40");
            Button("Rocket_" + n, "TOP", std::to_string(200 + 10 * i));
            Button("Rocket_Bar_" + n, "IMAGELEFT", "40");
        }
        Button("dataWeaponOn", "COLOR", "FF00FF00");
        Button("dataWeaponOff", "COLOR", "FF808080");
        TBaseGameObject* slots = Ship->Find("slots");
        // Guns and launchers differ only in bulletType: 2 for a gun, 1 for a launcher.
        for (int i = 0; i < 5; ++i) {
            Item(slots, "gun" + std::to_string(i), 1, 2, 0);
            Item(slots, "rocket" + std::to_string(i), 1, 1, 0);
        }
        // The box sits in a ship slot and the four kits sit in the box's own slots, with
        // functionalType 1 to 4. The walk over the items must go one level down to find them.
        TGameItem* box = Item(slots, "box", 2, 0, 0);
        for (int i = 0; i < 4; ++i) Item(box->OwnSlots(), "kit" + std::to_string(i), 2, 0, i + 1);
        // Binding waits until the desktop holds all the buttons and the slots are filled.
        Guns.Bind();
    }
    void Free()
    {
        // The global pointer is cleared first, so nothing that runs during the teardown reaches a
        // freed desktop through it.
        DeskTop = nullptr;
        Desk->Free();
        // Newest first, so the kits' bodies come off before the box's. This happens while the game
        // objects still exist.
        for (auto u = Units.rbegin(); u != Units.rend(); ++u)
            if ((*u)->GetAttachCount() > 0) (*u)->Detach();
        FreeGlobalObjects();
        for (TBaseRenderUnit* u : Units)
            if (u->DiscardBRU()) u->Free();
        FreeObjManagers();
        EODestroyManager().Process();
        // M dies with this struct, so the global must not go on pointing at it.
        LuaMachine = nullptr;
    }
};

void BM_GunControllerUpdate(benchmark::State& state)
{
    TFitting f;
    f.Make();
    for (auto _ : state) {
        f.Guns.Update();
        benchmark::DoNotOptimize(f.Guns.GunCount);
    }
    // These counters show whether the controller recognised the fitting: a refresh that found no
    // guns would be fast but worthless.
    state.counters["guns"] = f.Guns.GunCount;
    state.counters["rockets"] = f.Guns.RocketCount;
    state.counters["item"] = f.Guns.ShownItem;
    f.Free();
}
BENCHMARK(BM_GunControllerUpdate)->Unit(benchmark::kMicrosecond);

// The same items found and their kind fields read, nothing shown.
int32_t BareWalk(const TBaseGameObject* slots)
{
    // The sum gives every field read a use. A gun adds 0 + 1 + 2 + 1 = 4, a launcher 0 + 1 + 1 + 1
    // = 3.
    int32_t n = 0;
    for (TGameItem* item : MountedItems(slots)) {
        n += item->IntValue("functionalType") + item->IntValue("class") + item->IntValue("bulletType") +
             item->IntValue("status");
        // Only an item with slots of its own is entered, so the recursion ends at items without
        // any.
        if (TSlots* inner = item->OwnSlots()) n += BareWalk(inner);
    }
    return n;
}

void BM_BareSlotWalk(benchmark::State& state)
{
    TFitting f;
    f.Make();
    const TBaseGameObject* slots = f.Ship->Find("slots");
    // The set-up is the same as for the controller, so the difference between the two times is
    // what the controller adds to finding and reading the items.
    for (auto _ : state) benchmark::DoNotOptimize(BareWalk(slots));
    f.Free();
}
BENCHMARK(BM_BareSlotWalk)->Unit(benchmark::kMicrosecond);

}  // namespace
