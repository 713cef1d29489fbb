#include "scene/RE_Turret.h"

#include <cmath>
#include <cstdlib>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/eClassManager.h"
#include "render/RE_CMTree.h"
#include "render/RE_RenderObject.h"
#include "render/RE_MeshTable.h"
#include "scene/RE_GameOps.h"
#include "scene/RE_Nozzles.h"
#include "scene/RE_Ship.h"

// --- MeshClass --------------------------------------------------------------------------------

void MeshClass::InitBRU(TBaseRenderUnit* parent)
{
    InitEquipment(parent, BRU_SOLID, BRU2_TRANSFORMSPHERES);
}

bool MeshClass::LoadFromFile(const std::string& path, const std::string& unitName, const std::string& strId)
{
    const TCMTreeRef tree = CMTreeManager().GetCMTree(path);
    SetName(unitName);
    SetStrID(strId);
    AddBoundingSpheres(tree);
    AddHelpersFromCM(tree);
    return true;
}

bool MeshClass::AddROFromCM(const std::string& path, const std::string& objectName)
{
    const TCMTreeRef tree = CMTreeManager().GetCMTree(path);
    GeomObjStruct* geom = nullptr;
    if (!tree || !tree->FindGeomObj(objectName, geom)) {
        ReportError("MeshClass.AddROFromCM: ro not found. " + path + ", " + objectName, "mhl");
        return false;
    }
    TRenderObject* ro = AddModelRO(tree, objectName, 194);
    if (!ro) return false;
    SetBaseMatrix(ro->LocalMatrix);
    return true;
}

// --- TurretClass ------------------------------------------------------------------------------

void TurretClass::InitBRU(TBaseRenderUnit* parent)
{
    InitEquipment(parent, BRU_SOLID | BRU_TURRET | BRU_SLOTMOUNTED, BRU2_ENVAMBIENT | BRU2_TRANSFORMSPHERES);
    // The full circle is judged once, on the defaults.
    FullCircle_ = std::abs(2 * 3.14159265f - (RightLimit_ - LeftLimit_)) <= 0.05f;
}

void TurretClass::LoadFromFile(const std::string& gun)
{
    const std::string model = GunModelValue(gun, "mesh");
    const std::string dir = EquipmentMeshPath(model);
    // An empty path would look for the model at the file system's root.
    if (dir.empty()) {
        ReportError("TurretClass.LoadFromFile: mesh not found: " + model, "mhl");
        return;
    }
    const std::string path = dir + "/" + gun;
    const TCMTreeRef tree = CMTreeManager().GetCMTree(path);
    if (!AddModelRO(tree, "base", 64)) return;
    AddBoundingSpheres(tree);
    AddHelpersFromCM(tree);
    if (!Barrel_) {
        Barrel_ = static_cast<MeshClass*>(MeshClass::Class().Init(this));
        Barrel_->_Set(BRU_SLOTMOUNTED);
        AddChild(Barrel_);
    }
    Barrel_->LoadFromFile(path, "burel", "burel");
    Barrel_->AddROFromCM(path, "cannon");
    const struct {
        const char* Key;
        float* Value;
    } params[] = {{"TurretRotV", &YawSpeed_},       {"BurrelRotV", &PitchSpeed_},    {"RighTurretAngle", &RightLimit_},
                  {"LefTurretAngle", &LeftLimit_}, {"UpBurrelAngle", &UpLimit_}, {"DownBurrelAngle", &DownLimit_}};
    for (const auto& p : params) {
        const std::string text = LuaEvalStr("(((gunmodel or {})[" + LuaQuote(gun) + "] or {}).physic_params or {})[" +
                                            LuaQuote(p.Key) + "]");
        if (text.empty()) continue;
        char* end = nullptr;
        const float degrees = std::strtof(text.c_str(), &end);
        // Text that is no number leaves the default rather than a zero sector.
        if (end == text.c_str()) continue;
        *p.Value = degrees / TURRET_DEGREES;
    }
}

void TurretClass::OnAttach(TBaseRenderUnit* parent)
{
    if (!Barrel_) {
        ReportError("TurretClass.OnAttach: not FindChildBRU(burel)", "mhl");
        return;
    }
    ScaleMuzzles(Barrel_, parent);
}

bool TurretClass::LoadItemModel(const std::string& gun)
{
    LoadFromFile(gun);
    return Barrel_ != nullptr;
}

// --- WingClass --------------------------------------------------------------------------------

void WingClass::InitBRU(TBaseRenderUnit* parent)
{
    InitEquipment(parent, BRU_SOLID | BRU_EQUIPMENT | BRU_SLOTMOUNTED, BRU2_ENVAMBIENT | BRU2_TRANSFORMSPHERES);
    ViewTest_ = false;
}

bool WingClass::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_ICMTreeInfo) {
        auto* ops = dynamic_cast<TEngineObject*>(GetGameOps());
        if (ops) return ops->QueryInterface(iid, out);
        *out = nullptr;
        return false;
    }
    if (iid == IID_INozzles || iid == IID_INozzlesControl)
        return QueryNozzles(this, Nozzles_, iid == IID_INozzles, iid, out);
    return TEquipmentUnit::QueryInterface(iid, out);
}

int32_t WingClass::LoadFromFile(const std::string& model, const std::string& unitName)
{
    auto* builder = new BRUBuilderClass();
    // The nozzles come with the attachment: built here as well, each jet
    // and lamp would be made twice.
    builder->Init(this, BRUB_CREATE_BASE | BRUB_CREATE_SUBOBJECTS | BRUB_CREATE_HELPERSOUNDS | BRUB_CREATE_LOCALFOG |
                            BRUB_CREATE_HELPERS | BRUB_CREATE_BSPHERES,
                  unitName, model);
    builder->Build();
    builder->Free();
    MeshName_ = model;
    return 0;
}

bool WingClass::LoadItemModel(const std::string& gun)
{
    LoadFromFile(gun, GetName());
    return true;
}

namespace {

INozzles* ShipNozzles(TBaseRenderUnit* wing, TBaseRenderUnit*& ship)
{
    ship = nullptr;
    IGameInterface* ops = wing->GetGameOps();
    if (!ops || !ops->GetParentShip(ship) || !ship || ship == wing) return nullptr;
    void* p = nullptr;
    return ship->QueryInterface(IID_INozzles, &p) ? static_cast<INozzles*>(p) : nullptr;
}

}  // namespace

void WingClass::OnAttach(TBaseRenderUnit* parent)
{
    if (parent) SmartTransform(&parent->GetWorldMatrix());
    Attached_ = true;
    void* p = nullptr;
    if (!QueryNozzles(this, Nozzles_, true, IID_INozzles, &p) || !p) return;
    auto* own = static_cast<INozzles*>(p);
    if (!MeshName_.empty() && GameMeshTable) {
        TEngineObject* model = GameMeshTable->GetMesh(MeshName_);
        if (!model) return;
        const std::string path = MeshChildText(model, "path") + "/" + MeshChildText(model, "name") + ".cm";
        own->CreateNozzles(model, CMTreeManager().GetCMTree(path));
    }
    TBaseRenderUnit* ship = nullptr;
    INozzles* theirs = ShipNozzles(this, ship);
    if (!ship) return;
    if (!theirs) {
        ReportHResult(-1, "WingClass.OnAttach: " + GetObjStrInfo(), "mhl");
        return;
    }
    theirs->AddJets(&own->GetJets());
    theirs->AddLamps(&own->GetLamps());
}

void WingClass::OnDetach()
{
    if (!Attached_) return;
    Attached_ = false;
    void* p = nullptr;
    auto* own = QueryNozzles(this, Nozzles_, false, IID_INozzles, &p) ? static_cast<INozzles*>(p) : nullptr;
    TBaseRenderUnit* ship = nullptr;
    IGameInterface* ops = GetGameOps();
    if (own && ops && ops->GetParentShip(ship) && ship && ship != this) {
        // A ship being torn down has let go of its controller already, and
        // asking it now would make a new one on a dying ship.
        void* q = nullptr;
        if (ship->QueryInterface(IID_INozzlesControl, &q) && q) {
            INozzles* theirs = ShipNozzles(this, ship);
            if (!theirs) {
                ReportHResult(-1, "WingClass.OnDetach: " + GetObjStrInfo(), "mhl");
                return;
            }
            theirs->RemoveJets(own->GetJets());
            theirs->RemoveLamps(own->GetLamps());
        }
    }
    // Without a ship to hand them back to, the wing's jets die out as well.
    if (own) own->RemoveJets(own->GetJets());
    ForgetNozzles(Nozzles_);
}

bool WingClass::DiscardBRU()
{
    OnDetach();
    ForgetNozzles(Nozzles_);
    return TEquipmentUnit::DiscardBRU();
}

// --- registration -----------------------------------------------------------------------------

void RE_InstallItemBodies()
{
    ClassManager().RegisterClass({"CannonClass", []() -> TEngineObject* { return new CannonClass(); }});
    ClassManager().RegisterClass({"TurretClass", []() -> TEngineObject* { return new TurretClass(); }});
    ClassManager().RegisterClass({"WingClass", []() -> TEngineObject* { return new WingClass(); }});
}
