#include "scene/RE_GameOps.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/Errors.h"
#include "platform/fs.h"
#include "platform/rtl.h"
#include "platform/sys.h"
#include "render/RE_CMTree.h"
#include "render/RE_Counters.h"
#include "scene/RE_Collise.h"
#include "scene/RE_Shield.h"
#include "scene/RE_Ship.h"
#include "scene/RE_Turret.h"

namespace {

constexpr int32_t E_NOINTERFACE_CODE = static_cast<int32_t>(0x80004002u);
constexpr double HitInterval = 0.25;  // seconds between two shown hits

void FreeObject(TEngineObject*& object)
{
    if (!object) return;
    TEngineObject* o = object;
    object = nullptr;
    if (!o->InDestroyList()) o->Free();
}

IGameInterface* MakeGameOps(TBaseRenderUnit* carrier)
{
    return new GameOpsClass(carrier);
}

const bool kMakerInstalled = [] {
    RE_InstallGameOpsMaker();
    return true;
}();

}  // namespace

TGameOpsClock& GameOpsClock()
{
    static TGameOpsClock clock{&sys::PerformanceCounter, &sys::PerformanceFrequency};
    return clock;
}

void RE_InstallGameOpsMaker()
{
    BRUComponentMakers().GameOps = &MakeGameOps;
}

GameOpsClass::GameOpsClass(TBaseRenderUnit* unit) : ClamClass(unit) {}

bool GameOpsClass::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_IDefectTemplate) {
        if (!GetDefectTemplate()) {
            *out = nullptr;
            return false;
        }
        *out = static_cast<IDefectTemplate*>(this);
        return true;
    }
    if (iid == IID_IGameRaysInit) {
        *out = static_cast<IGameRaysInit*>(MakeRayOps());
        return true;
    }
    if (iid == IID_IGameRaysController) {
        *out = RayOps_ ? static_cast<IGameRaysController*>(RayOps_) : nullptr;
        return *out != nullptr;
    }
    if (iid == IID_IGameInterface) {
        *out = static_cast<IGameInterface*>(this);
        return true;
    }
    if (iid == IID_ICreateCopy) {
        *out = static_cast<ICreateCopy*>(this);
        return true;
    }
    if (iid == IID_ICMTreeInfo) {
        *out = static_cast<ICMTreeInfo*>(this);
        return true;
    }
    if (iid == IID_IDefectSetup) {
        *out = static_cast<IDefectSetup*>(this);
        return true;
    }
    return ClamClass::QueryInterface(iid, out);
}

void GameOpsClass::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    if (msg == EM_SENDER_IS_NO_LONGER_EXISTS && sender) {
        // Objects freed elsewhere must not be freed again with us.
        if (sender == ShipsOps_) ShipsOps_ = nullptr;
        if (sender == CollDetector_) CollDetector_ = nullptr;
        if (sender == TargetOps_) TargetOps_ = nullptr;
        if (sender == Shield_) Shield_ = nullptr;
        if (sender == RayOps_) RayOps_ = nullptr;
    }
    ClamClass::Message(sender, msg, param);
}

void GameOpsClass::OnCarrierLost()
{
    CMTree_.reset();
}

void GameOpsClass::Free()
{
    FreeObject(ShipsOps_);
    FreeObject(CollDetector_);
    // Left to the unit, the target operations would outlive it for good.
    FreeObject(TargetOps_);
    FreeObject(Shield_);
    DefectTemplate_ = 0;
    // The ray operations hear of this and release themselves.
    RayOps_ = nullptr;
    CMTree_.reset();
    ClamClass::Free();
}

RayOpsClass* GameOpsClass::MakeRayOps()
{
    if (!RayOps_) RayOps_ = new RayOpsClass(this);
    return RayOps_;
}

bool GameOpsClass::GetParentShip(TBaseRenderUnit*& ship)
{
    ship = nullptr;
    TBaseRenderUnit* unit = GetUnit();
    if (!unit) return false;
    if (unit->_Is(BRU_SHIP)) ship = unit;
    size_t guard = 0;
    for (TBaseRenderUnit* p = unit->GetParent(); p; p = p->GetParent()) {
        // A parent chain that loops would otherwise climb for ever.
        if (++guard > 100000) {
            ReportError("GameOpsClass.GetParentShip AV: " + unit->GetObjStrInfo(), "mhl");
            return false;
        }
        if (p->_Is(BRU_SHIP)) {
            ship = p;
            break;
        }
    }
    return ship != nullptr;
}

namespace {

bool MakeSlot(TBaseRenderUnit* unit, const TCMTreeRef& tree, const std::string& name, TBaseRenderUnit*& slot,
              const char* method)
{
    slot = nullptr;
    GeomObjStruct* geom = nullptr;
    if (!unit || !tree || !tree->FindGeomObj(name, geom)) {
        ReportError(std::string("GameOpsClass.") + method + ": pgeomobj=nil; there is not  slot \"" + name +
                        "\" in [" + (unit ? unit->ClassName() : "nil") + "]\"" + (unit ? unit->GetName() : "") +
                        "\"",
                    "mhl");
        return false;
    }
    auto* s = static_cast<TurretSlotClass*>(TurretSlotClass::Class().Init(unit));
    unit->AddChild(s);
    s->SetBaseMatrix(geom->Matrix);
    s->SetName(name + "slot_" + s->GetHex());
    s->SetStrID(name);
    slot = s;
    return true;
}

}  // namespace

bool GameOpsClass::AttachSlot(const std::string& path, const std::string& name, TBaseRenderUnit*& slot)
{
    slot = nullptr;
    if (path.empty() || !fs::FileExists(path)) {
        ReportError("GameOpsClass.AttachSlot: (_CMPath=')or(not FileExists(_CMPath)): " + path, "mhl");
        return false;
    }
    return MakeSlot(GetUnit(), CMTreeManager().GetCMTree(path), name, slot, "AttachSlot");
}

bool GameOpsClass::AttachSlot2(const TCMTreeRef& tree, const std::string& name, TBaseRenderUnit*& slot)
{
    return MakeSlot(GetUnit(), tree, name, slot, "AttachSlot2");
}

bool GameOpsClass::CheckHitInterval()
{
    const TGameOpsClock& clock = GameOpsClock();
    const int64_t now = clock.Counter ? clock.Counter() : 0;
    const int64_t frequency = clock.Frequency ? clock.Frequency() : 0;
    // A stamp of 0 is a real time on a counter that starts at 0: the first
    // hit is shown whatever the clock reads.
    if (!Hit_) {
        Hit_ = true;
        LastHit_ = now;
        return true;
    }
    if (frequency <= 0) return false;
    if (static_cast<double>(now - LastHit_) / static_cast<double>(frequency) > HitInterval) {
        LastHit_ = now;
        return true;
    }
    return false;
}

void GameOpsClass::GetFileName(std::string& path)
{
    path.clear();
    TBaseRenderUnit* unit = GetUnit();
    void* p = nullptr;
    if (!unit || !unit->QueryInterface(IID_ICMTreeInfo, &p) || !p) {
        ReportHResult(E_NOINTERFACE_CODE, "GameOpsClass.GetFileName: ", "mhl");
        return;
    }
    TCMTreeRef tree = static_cast<ICMTreeInfo*>(p)->GetCMTree();
    if (!tree) {
        ReportError("GameOpsClass.GetFileName: fCMTreeInfo.GetCMTree", "mhl");
        return;
    }
    path = tree->GetFileName();
}

TEngineObject* GameOpsClass::MakeOnce(TEngineObject*& object, TEngineObject* (*make)(TBaseRenderUnit* unit))
{
    if (!object) {
        object = make(GetUnit());
        Link(object);
    }
    return object;
}

void GameOpsClass::GetShipsOps(TEngineObject*& ops)
{
    ops = MakeOnce(ShipsOps_, [](TBaseRenderUnit* unit) -> TEngineObject* { return new ShipsOpsClass(unit); });
}

void GameOpsClass::ClearShipsCache()
{
    // Only existing operations have a cache; asking must not make them.
    if (auto* ships = dynamic_cast<ShipsOpsClass*>(ShipsOps_)) ships->ClearShipsCache();
}

void GameOpsClass::GetEllipsoidShield(TEngineObject*& shield)
{
    shield = MakeOnce(Shield_, [](TBaseRenderUnit* unit) -> TEngineObject* { return new EllipsoidShieldClass(unit); });
}

void GameOpsClass::GetCollisionDetector(TEngineObject*& detector)
{
    if (!CollDetector_) {
        CollDetector_ = new CollDetectorClass(GetUnit());
        Link(CollDetector_);
    }
    detector = CollDetector_;
}

void GameOpsClass::GetTargetOps(TEngineObject*& target)
{
    target = MakeOnce(TargetOps_, [](TBaseRenderUnit* unit) -> TEngineObject* { return new TargetOpsClass(unit); });
}

TBaseRenderUnit* GameOpsClass::GetDefectTemplate()
{
    return DefectTemplate_ ? FindObjectByHandleAs<TBaseRenderUnit>(DefectTemplate_) : nullptr;
}

GameOpsClass* GameOpsClass::CreateCopyFor(TBaseRenderUnit* unit)
{
    auto* copy = new GameOpsClass(unit);
    if (auto* shield = dynamic_cast<IEllipsoidShield*>(Shield_)) {
        copy->Shield_ = shield->CreateCopyFor(unit);
        copy->Link(copy->Shield_);
    }
    copy->CMTree_ = CMTree_;
    return copy;
}

// --- ShipsOpsClass -----------------------------------------------------------------------------

ShipsOpsClass::ShipsOpsClass(TBaseRenderUnit* unit) : UnitId_(unit ? unit->Handle() : 0) {}

bool ShipsOpsClass::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_IShipsOps) {
        *out = static_cast<IShipsOps*>(this);
        return true;
    }
    return TEngineObject::QueryInterface(iid, out);
}

void ShipsOpsClass::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    if (msg == EM_SENDER_IS_NO_LONGER_EXISTS && sender && Linked_.erase(sender->Handle()) > 0) {
        if (CreatedIds_.erase(sender->Handle()) > 0)
            std::erase_if(Created_, [sender](TBaseRenderUnit* u) { return static_cast<TEngineObject*>(u) == sender; });
        // The caches are only dropped, to be rebuilt when next asked for:
        // taking units out one by one would cost a scan each, and a scene
        // of thousands going at once would pay that thousands of times.
        ClearShipsCache();
    }
    TEngineObject::Message(sender, msg, param);
}

void ShipsOpsClass::Free()
{
    ClearShipsCache();
    Caches_.clear();
    Created_.clear();
    CreatedIds_.clear();
    Linked_.clear();
    TEngineObject::Free();
}

void ShipsOpsClass::Subscribe(TBaseRenderUnit* unit)
{
    // A set of our own: the subscriber list is linear, and a scene of
    // thousands of ships would pay for it on every rebuild. Only we link
    // units with these operations, so the set knows every such link.
    if (Linked_.insert(unit->Handle()).second) Link(unit);
}

TBaseRenderUnit* ShipsOpsClass::CreateShipBRU(const std::string& model, const std::string& name)
{
    TBaseRenderUnit* unit = GetUnit();
    // A ship without a parent would belong to nobody.
    if (!unit) return nullptr;
    TBaseRenderUnit* ship = ShipClass::Class().Init(unit);
    ship->LoadModel(model, name, nullptr);
    unit->AddChild(ship);
    Created_.push_back(ship);
    CreatedIds_.insert(ship->Handle());
    Subscribe(ship);
    return ship;
}

void ShipsOpsClass::GetShipsList(std::vector<TBaseRenderUnit*>& list, uint64_t mask)
{
    TBaseRenderUnit* unit = GetUnit();
    list = unit ? unit->GetUnitsByFlags(mask) : std::vector<TBaseRenderUnit*>{};
    for (TBaseRenderUnit* u : list) Subscribe(u);
}

ShipsOpsClass::TCache& ShipsOpsClass::Cache(uint64_t mask)
{
    // Each mask has a cache of its own: a shared one would hand whichever
    // mask asked second the first one's units (physics got the wings too).
    for (auto& cache : Caches_)
        if (cache->Mask == mask) return *cache;
    Caches_.push_back(std::make_unique<TCache>());
    Caches_.back()->Mask = mask;
    return *Caches_.back();
}

namespace {
// The last stamp given to a cached list, of any ship-list operations.
uint64_t LastShipsListStamp = 0;
}  // namespace

void ShipsOpsClass::Rebuild(TCache& cache)
{
    // One walk takes both the units and their handles: a second pass would
    // miss the cache again.
    cache.Units.clear();
    cache.Stamp = ++LastShipsListStamp;
    cache.Ids.clear();
    cache.IdsSorted = true;
    cache.Valid = true;
    cache.Frame = CurrentRenderFrame();
    TBaseRenderUnit* unit = GetUnit();
    if (!unit) return;
    // Subtrees without a unit of the mask (helpers, spheres, effects) are
    // passed over by their summaries.
    unit->ForEachFlagged(cache.Mask, [&cache](TBaseRenderUnit* u) {
        if (u->_Is(BRU_UNDEFINED)) return;
        if (!cache.Ids.empty() && u->Handle() < cache.Ids.back()) cache.IdsSorted = false;
        cache.Units.push_back(u);
        cache.Ids.push_back(u->Handle());
    });
    for (TBaseRenderUnit* u : cache.Units) Subscribe(u);
}

bool ShipsOpsClass::Current(const TCache& cache)
{
    // A frame that does not draw the scene never reaches the root's clear:
    // the cache of an older frame would miss the ships made since.
    return cache.Valid && cache.Frame == CurrentRenderFrame();
}

bool ShipsOpsClass::Holds(TCache& cache, uint32_t id)
{
    // Sorted on the first check of a frame: the lists alone do not need it.
    if (!cache.IdsSorted) {
        std::sort(cache.Ids.begin(), cache.Ids.end());
        cache.IdsSorted = true;
    }
    return std::binary_search(cache.Ids.begin(), cache.Ids.end(), id);
}

const std::vector<TBaseRenderUnit*>& ShipsOpsClass::GetCachedShipsList(uint64_t mask)
{
    TCache& cache = Cache(mask);
    if (!Current(cache)) Rebuild(cache);
    return cache.Units;
}

uint64_t ShipsOpsClass::CachedShipsListStamp(uint64_t mask)
{
    for (auto& cache : Caches_)
        if (cache->Mask == mask) return Current(*cache) ? cache->Stamp : 0;
    return 0;
}

void ShipsOpsClass::Invalidate(TCache& cache)
{
    cache.Valid = false;
    cache.Stamp = ++LastShipsListStamp;
    cache.Units.clear();
    cache.Ids.clear();
}

void ShipsOpsClass::ClearShipsCache()
{
    for (auto& cache : Caches_) Invalidate(*cache);
}

namespace {

bool SameStrID(const std::string& strID, const std::string& text)
{
    return rtl::SameText(strID, text);
}
bool ExactStrID(const std::string& strID, const std::string& text)
{
    return strID == text;
}
bool StrIDContains(const std::string& strID, const std::string& text)
{
    return strID.find(text) != std::string::npos;
}

}  // namespace

bool ShipsOpsClass::FindByStrID(const std::string& text, TMatch first, TMatch second, TBaseRenderUnit*& unit)
{
    unit = nullptr;
    TCache& cache = Cache(BRU_SHIPLIKE);
    if (!Current(cache)) Rebuild(cache);
    for (TBaseRenderUnit* u : cache.Units) {
        if (first(u->GetStrID(), text) && !u->_Is(BRU_UNDEFINED)) {
            unit = u;
            return true;
        }
    }
    // Units made since the cache was built are found only by the second
    // pass's own comparison.
    Rebuild(cache);
    for (TBaseRenderUnit* u : cache.Units) {
        if (second(u->GetStrID(), text)) {
            unit = u;
            return true;
        }
    }
    return false;
}

bool ShipsOpsClass::FindBRUByName(const std::string& name, TBaseRenderUnit*& unit)
{
    return FindByStrID(name, &SameStrID, &ExactStrID, unit);
}

bool ShipsOpsClass::FindBRUByPartOfName(const std::string& text, TBaseRenderUnit*& unit)
{
    return FindByStrID(text, &StrIDContains, &StrIDContains, unit);
}

bool ShipsOpsClass::FindShipBRU(TBaseRenderUnit*& unit)
{
    if (!unit) {
        ReportError("ShipsOpsClass.FindShipBRU: _shipBRU=nil", "mhl");
        return false;
    }
    return FindShipBRUByHandle(unit->Handle(), unit);
}

bool ShipsOpsClass::FindShipBRUByHandle(uint32_t id, TBaseRenderUnit*& unit)
{
    // By handle, never by address: a freed ship's place may hold a new unit
    // by now, and an address check would take it for the ship.
    TCache& cache = Cache(BRU_SHIPLIKE);
    if (!Current(cache)) Rebuild(cache);
    if (Holds(cache, id)) {
        TBaseRenderUnit* u = FindObjectByHandleAs<TBaseRenderUnit>(id);
        if (u && !u->_Is(BRU_DEAD | BRU_UNDEFINED)) {
            unit = u;
            return true;
        }
    }
    Rebuild(cache);
    if (Holds(cache, id)) {
        TBaseRenderUnit* u = FindObjectByHandleAs<TBaseRenderUnit>(id);
        if (u && u->_Is(BRU_UNDEFINED)) {
            ReportError("ShipsOpsClass.FindShipBRU: _shipBRU._Is(BRU_UNDEFINED)", "mhl");
            unit = nullptr;
            return false;
        }
        if (u && !u->_Is(BRU_DEAD)) {
            unit = u;
            return true;
        }
    }
    unit = nullptr;
    return false;
}

// --- TargetOpsClass ----------------------------------------------------------------------------

TargetOpsClass::TargetOpsClass(TBaseRenderUnit* unit) : UnitId_(unit ? unit->Handle() : 0)
{
    if (!unit) return;
    if (TBaseRenderUnit* helper = unit->AddHelper("targetH_" + unit->GetHex(), {0, 0, 0})) {
        HelperId_ = helper->Handle();
        helper->SmartTransform(&unit->GetWorldMatrix());
    }
}

bool TargetOpsClass::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_ITargetOps) {
        *out = static_cast<ITargetOps*>(this);
        return true;
    }
    return TEngineObject::QueryInterface(iid, out);
}

bool TargetOpsClass::GetLeadPoint(TBaseRenderUnit* source, TD3DXVector3& point) const
{
    TBaseRenderUnit* unit = GetUnit();
    if (!unit) {
        point = {};
        return false;
    }
    TD3DXVector3 target;
    unit->GetPosition(target);
    point = target;
    if (!source) return true;
    TD3DXVector3 shooter;
    source->GetPosition(shooter);
    const TD3DXVector3 d{target.x - shooter.x, target.y - shooter.y, target.z - shooter.z};
    const float t = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) / TargetLeadProjectileSpeed;
    TEngineObject* bpu = nullptr;
    auto* flight = unit->GetBPU(bpu) ? dynamic_cast<IBRUFlightUnit*>(bpu) : nullptr;
    TD3DXVector3 v;
    if (flight && flight->GetSpeed() >= 1.0f && flight->GetVelocity(v))
        point = {target.x + v.x * t, target.y + v.y * t, target.z + v.z * t};
    return true;
}

TBaseRenderUnit* TargetOpsClass::PlaceHelper(TBaseRenderUnit* source, bool fromEye)
{
    TBaseRenderUnit* helper = GetHelper();
    TD3DXVector3 point;
    if (!helper || !GetLeadPoint(source, point)) return nullptr;
    const bool player = fromEye && source && source->GetStrID() == PlayerShipStrID;
    IViewportCamera* camera = player ? source->GetCamera() : nullptr;
    if (camera) {
        // The player sees from the camera, not from the ship: the marker
        // moves by the camera's offset.
        TD3DXVector3 eye, ship;
        camera->GetPosition(eye);
        source->GetPosition(ship);
        point = {point.x + eye.x - ship.x, point.y + eye.y - ship.y, point.z + eye.z - ship.z};
    }
    helper->SetWorldPosition(point);
    return helper;
}

bool TargetOpsClass::GetTargetTransform(TBaseRenderUnit* source, IBRUTransform*& out)
{
    out = PlaceHelper(source, false);
    return out != nullptr;
}

bool TargetOpsClass::GetTargetScreenOps(TBaseRenderUnit* source, IScreenOps*& out)
{
    out = PlaceHelper(source, true);
    return out != nullptr;
}
