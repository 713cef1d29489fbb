/*
 * Turns the script's fx table into effect templates and script spawn requests into live effects.
 * LoadFxTemplates builds a template for each entry of a known type, puts it in FXTemplateList and
 * writes its handle back into the entry. The script later hands that handle to FXSpawn, which
 * accepts it only if it belongs to a listed template. The template's exact class then decides how
 * the remaining items are read into a descriptor, and the parent unit spawns the effect from both.
 * A bad request yields nullptr, in most cases after a report.
 */
#include "fx/FX_Library.h"

#include <algorithm>
#include <optional>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/misc.h"
#include "fx/FX_Bullet.h"
#include "fx/FX_Jets.h"
#include "fx/FX_ModifyEffect.h"
#include "fx/FX_Particles.h"
#include "render/RE_Components.h"
#include "render/RE_MeshTable.h"
#include "render/RE_TEngine.h"
#include "scene/RE_Helper.h"
#include "scene/WE_Location.h"
#include "sound/SE_SoundEngine.h"

namespace {

TBaseRenderUnit* MakeUnit(const TBRUClass& cls)
{
    return BRUMan ? BRUMan->CreateUnit(cls, nullptr) : cls.Init(nullptr);
}

// fx[<name>].hex = "<handle>", both as chunk arguments.
void WriteHandle(TBaseRenderUnit* templ)
{
    if (!LuaMachine) return;
    // Passed as arguments, a quote in a name cannot break the chunk. The name must be a key of fx,
    // since indexing a missing entry is a Lua error. The handle goes out as a signed number,
    // 0x80000001 as -2147483647, and the readers cast it back to unsigned.
    LuaMachine->DoStringWithArgs("local name, hex = ... fx[name].hex = hex",
                                 {templ->GetName(), IntToStr32(static_cast<int32_t>(templ->Handle()))});
}

void AddTemplate(TBaseRenderUnit* templ)
{
    WriteHandle(templ);
    FXTemplateList().push_back(templ);
}

// The second-pass templates by type; nullptr for a type the library does not know.
TBaseRenderUnit* MakeTemplate(const std::string& type, const std::string& key)
{
    struct TRow {
        const char* Type;
        // The function is stored rather than its result, so a class is asked for only when its
        // type matches.
        const TBRUClass& (*Class)();
    };
    static const TRow rows[] = {
        {"burst", &FXBurstClass::Class},   {"sound", &FXSoundClass::Class},   {"nozzlejet", &FXJetClass::Class},
        {"bullet", &FXBulletClass::Class}, {"laser", &FXLaserClass::Class},   {"shield", &FXShieldClass::Class},
        {"glow", &FXGlowClass::Class},     {"sphere", &FXSphereClass::Class}, {"defect", &FXDefectClass::Class},
        {"mesh", &FXMeshClass::Class},     {"directed_mesh", &FXDirectedMeshClass::Class},
    };
    // This type and the smoke ones share a class with different presets, so they cannot be plain
    // table rows. The preset is made before LoadFxTemplates calls CreateFromLua on the unit.
    if (type == "particle_alpha") {
        auto* p = static_cast<FXParticleClass*>(MakeUnit(FXParticleClass::Class()));
        p->SetMaterialType(4);
        return p;
    }
    if (type == "smoke_blend" || type == "smoke_alpha") {
        auto* s = static_cast<FXSmokeClass*>(MakeUnit(FXSmokeClass::Class()));
        s->SetBlendMode(type == "smoke_blend" ? 3 : 4);
        return s;
    }
    if (type == "portal") {
        const std::string entry = FxEntryExpr(key);
        auto* portal = static_cast<FXPortalClass*>(MakeUnit(FXPortalClass::Class()));
        // A portal takes its fields straight from its entry here, by table key, instead of leaving
        // them all to CreateFromLua.
        portal->LoadFromFx(LuaEvalStr(entry + ".mesh"), LuaEvalStr(entry + ".id"));
        portal->SetTimes(static_cast<float>(ads2f(LuaEvalStr(entry + ".t1"), "LoadFxTemplates: " + entry + ".t1")),
                         static_cast<float>(ads2f(LuaEvalStr(entry + ".t2"), "LoadFxTemplates: " + entry + ".t2")));
        return portal;
    }
    // The comparison is exact, so "Burst" with a capital finds nothing.
    for (const TRow& r : rows)
        if (type == r.Type) return MakeUnit(r.Class());
    return nullptr;
}

}  // namespace

// Particles get a pass of their own, so all of them are listed before any other kind is made.
// Nothing here empties the list: a second call adds new templates beside the old ones, and each
// entry's hex then names the newest.
void LoadFxTemplates()
{
    const std::vector<std::string> keys = LuaGetGameTable("fx");
    auto value = [](const std::string& key, const char* field) { return LuaEvalStr(FxEntryExpr(key) + "." + field); };
    for (const std::string& key : keys) {
        if (value(key, "type") != "particle") continue;
        auto* p = static_cast<FXParticleClass*>(MakeUnit(FXParticleClass::Class()));
        p->CreateFromLua(value(key, "id"));
        AddTemplate(p);
    }
    for (const std::string& key : keys) {
        const std::string type = value(key, "type");
        if (type == "particle") continue;
        TBaseRenderUnit* templ = MakeTemplate(type, key);
        // Entries of unknown type are passed over without a report.
        if (!templ) continue;
        // Not every template need be an FXBaseClass, hence the cast. The entry's id field is
        // passed, not its table key.
        if (auto* fx = dynamic_cast<FXBaseClass*>(templ)) fx->CreateFromLua(value(key, "id"));
        // Jets stand in both lists, so FXSpawn can still recognise their handles.
        if (type == "nozzlejet") FXNozzleJetList().push_back(templ);
        AddTemplate(templ);
    }
}

// The walk starts at the unit itself, so a template counts as inside itself; a null unit gives
// false.
bool FXInsideTemplate(const TBaseRenderUnit* unit)
{
    const auto& list = FXTemplateList();
    for (; unit; unit = unit->_PParent)
        if (std::find(list.begin(), list.end(), unit) != list.end()) return true;
    return false;
}

// --- FXSpawn ---------------------------------------------------------------------------------

namespace {


// The items of one spawn list; every read checks the item is there and
// names the item in its report.
class TSpawnItems {
public:
    // Only a reference is kept, so the list must outlive this object.
    explicit TSpawnItems(const std::vector<std::string>& list) : List_(list)
    {
        Trace_ = "FXSpawn: ";
        for (const std::string& s : list) Trace_ += s + ", ";
    }
    bool Has(size_t i) const { return i < List_.size(); }
    // Returns a pointer into the list. An empty string is a valid item; only a missing one gives
    // nullptr, after a report.
    const std::string* Text(size_t i)
    {
        if (Has(i)) return &List_[i];
        Fail("item " + std::to_string(i) + " missing");
        return nullptr;
    }
    // A live render unit by handle; a unit gone, a forged handle or an
    // object of another kind is refused.
    TBaseRenderUnit* Unit(size_t i, const std::string& context)
    {
        const std::string* t = Text(i);
        if (!t) return nullptr;
        const int32_t h = ads2i(*t, context);
        auto* unit = FindObjectByHandleAs<TBaseRenderUnit>(static_cast<uint32_t>(h));
        if (!unit || unit->_Is(BRU_DEAD | BRU_UNDEFINED)) {
            Fail("item " + std::to_string(i) + " is no live render unit: " + *t);
            return nullptr;
        }
        return unit;
    }
    void Fail(const std::string& why) { ReportError(Trace_ + why, "mhl"); }
    size_t Count() const { return List_.size(); }

private:
    const std::vector<std::string>& List_;
    std::string Trace_;
};

// The live template of item 1, else nullptr after a report.
TBaseRenderUnit* SpawnTemplate(TSpawnItems& items)
{
    const std::string* t = items.Text(1);
    if (!t) return nullptr;
    const int32_t h = ads2i(*t, "FXSpawn: template: " + *t + ", fxtype: ");
    TEngineObject* obj = FindObjectByHandle(static_cast<uint32_t>(h));
    const auto& list = FXTemplateList();
    // Searching the list refuses a live object that is not a template. The list's own pointer is
    // returned, so no cast is needed.
    auto it = obj ? std::find(list.begin(), list.end(), obj) : list.end();
    if (it == list.end()) {
        items.Fail("item 1 is no live effect template: " + *t);
        return nullptr;
    }
    return *it;
}

// A ship may fire by itself; a unit with these flags needs a parent ship, which the laser later
// uses as its source position.
bool LaserStartAllowed(TSpawnItems& items, TBaseRenderUnit* start)
{
    if (start->_Is(BRU_SHIP)) return true;
    if (start->_Is(0x40002)) {
        TBaseRenderUnit* ship = nullptr;
        IGameInterface* ops = start->GetGameOps();
        if (ops && ops->GetParentShip(ship) && ship) return true;
        items.Fail("not fgo.GetParentShip(TObject(bru))");
        return false;
    }
    items.Fail("unknown attaker obj type");
    return false;
}

}  // namespace

TBaseRenderUnit* FXSpawn(const std::vector<std::string>& list)
{
    TSpawnItems items(list);
    // Item 0 is the script's error text and must be empty, item 1 the template's handle, item 2
    // the unit concerned. For a laser, {"", "1234", "77", "gun", "78"} fires template 1234 from
    // helper "gun" of unit 77 at unit 78.
    const std::string* error = items.Text(0);
    if (!error) return nullptr;
    if (!error->empty()) {
        ReportError("FXSpawn: [" + *error + "][" + (items.Has(1) ? list[1] : std::string()) + "] script must give hex",
                    "mhl");
        return nullptr;
    }
    TBaseRenderUnit* templ = SpawnTemplate(items);
    if (!templ || !TEngine) return nullptr;
    FXDescrStruct d;
    // Effects hang under the engine unless a branch below picks a unit; shields and spheres do.
    TBaseRenderUnit* parent = TEngine;
    enum class TName { Hex, Smoke, Keep } naming = TName::Hex;
    bool movesOut = false;
    // The optional keeps a missing item, which stops the spawn, apart from an empty one, which is
    // a valid helper name.
    auto text = [&items](size_t i) {
        const std::string* t = items.Text(i);
        return t ? std::optional<std::string>(*t) : std::nullopt;
    };

    // The matches are exact, so the order of the branches does not matter and a derived class
    // falls through to the last one.
    if (IsExactClass(templ, FXShieldClass::Class())) {
        if (!(d.ShieldBRU = items.Unit(2, "template.ClassType=FXShieldClass 0xbad"))) return nullptr;
        if (!(d.ShieldBRUSpawner = items.Unit(3, "FXSpawn: shield: spawner"))) return nullptr;
        parent = d.ShieldBRU;
    } else if (IsExactClass(templ, FXBurstClass::Class())) {
        if (!(d.BurstTargetBRU = items.Unit(2, "fxdesc.BurstTargetBRU"))) return nullptr;
        auto h = text(3);
        if (!h) return nullptr;
        d.BurstHelper = *h;
    } else if (IsExactClass(templ, FXSoundClass::Class())) {
        // Asked before any item is read: with sound off the request ends quietly, with no report.
        if (!SoundEngine || !SoundEngine->IsEnabled()) return nullptr;
        if (!(d.SoundTargetBRU = items.Unit(2, "fxdesc.SoundTargetBRU"))) return nullptr;
    } else if (IsExactClass(templ, FXLaserClass::Class())) {
        if (!(d.LaserStartBRU = items.Unit(2, "FXSpawn: laser: start"))) return nullptr;
        auto h1 = text(3);
        if (!h1) return nullptr;
        d.LaserStartHelper = *h1;
        if (!(d.LaserObjToBRU = items.Unit(4, "FXSpawn: laser: end"))) return nullptr;
        // A shot's muzzle spawn gives five items: the end helper (unused) may be missing.
        if (items.Has(5)) d.LaserEndHelper = list[5];
        if (!LaserStartAllowed(items, d.LaserStartBRU)) return nullptr;
    } else if (IsExactClass(templ, FXSphereClass::Class())) {
        // The exact count makes the direct reads of list[3] to list[5] valid.
        if (items.Count() != 6) {
            items.Fail("sphere takes 6 items, not " + std::to_string(items.Count()));
            return nullptr;
        }
        if (!(d.SphereBRU = items.Unit(2, "FXSpawn:  sphere: SphereBRU"))) return nullptr;
        d.SphereRadius = static_cast<float>(ads2f(list[3], "FXSpawn:  sphere: SphereRadius"));
        d.SphereColor = static_cast<uint32_t>(ads2i("$" + list[4], "FXSpawn:  sphere: SphereColor"));
        d.SphereOpacity = static_cast<float>(ads2f(list[5], "FXSpawn:  sphere: SphereOpacity"));
        parent = d.SphereBRU;
        naming = TName::Keep;
        // Decided here but carried out after the spawn, when there is a unit to move.
        movesOut = IsExactClass(d.SphereBRU, UniHelperClass::Class()) || IsExactClass(d.SphereBRU, WELocationClass::Class());
    } else if (IsExactClass(templ, FXSmokeClass::Class())) {
        if (!(d.SmokeTargetBRU = items.Unit(2, "fxdesc.SmokeTargetBRU"))) return nullptr;
        auto h = text(3);
        if (!h) return nullptr;
        d.SmokeHelper = *h;
        naming = TName::Smoke;
    } else if (IsExactClass(templ, FXMeshClass::Class())) {
        if (!(d.MeshTargetBRU = items.Unit(2, "fxdesc.MeshTargetBRU(1)"))) return nullptr;
        auto h = text(3);
        if (!h) return nullptr;
        d.MeshHelper = *h;
    } else if (IsExactClass(templ, FXDirectedMeshClass::Class())) {
        if (!(d.MeshTargetBRU = items.Unit(2, "fxdesc.MeshTargetBRU(2)"))) return nullptr;
        auto h = text(3);
        if (!h) return nullptr;
        d.MeshHelper = *h;
        if (!(d.MeshDestBRU = items.Unit(4, "fxdesc.MeshDestBRU(2)"))) return nullptr;
        d.DirectedMesh = 0;
    } else {
        // Templates without a branch, such as bullets and glows, are not spawned this way, and no
        // report is made.
        return nullptr;
    }

    // An effect hung under a template would be copied with it at every later
    // spawn, doubling each time.
    if (FXInsideTemplate(parent)) {
        // Item 2 is present here, because the branches that change the parent have already read
        // it.
        items.Fail("item 2 is part of an effect template: " + list[2]);
        return nullptr;
    }
    // The descriptor lives only until this function returns, so the effect must copy whatever it
    // keeps from it.
    TBaseRenderUnit* unit = parent->SpawnEffect(templ, &d);
    if (!unit) return nullptr;
    // The handle in hex gives each live effect a name of its own; a sphere keeps the name it was
    // spawned with.
    if (naming == TName::Hex) unit->SetName(unit->GetHex());
    if (naming == TName::Smoke) unit->SetName("smoke_" + unit->GetHex());
    if (movesOut) {
        TD3DXVector3 at{};
        d.SphereBRU->GetPosition(at);
        TBaseRenderUnit* helper = TEngine->AddHelper("dbg_ve", at);
        // The effect is taken from its old parent before the helper gets it, so it never has two
        // parents. Without a helper, or if the drop fails, it stays where it was spawned.
        if (helper && d.SphereBRU->DropChild(unit)) {
            helper->AddChild(unit);
            unit->_PParent = helper;
        }
    }
    return unit;
}

// --- Script functions ---------------------------------------------------------------------------

namespace {

int engine_ReloadFx(lua_State*)
{
    LoadFxTemplates();
    // The count of Lua results: none.
    return 0;
}

}  // namespace

void FX_RegisterScriptFunctions()
{
    // Scripts call these functions by the quoted names, so renaming one breaks its callers.
    SetEngineFunction("engine_ReloadFx", LuaSafe<engine_ReloadFx>);
    SetEngineFunction("engine_ModifyVEffect", LuaSafe<engine_ModifyVEffect>);
}
