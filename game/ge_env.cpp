/*
 * Gives scene objects their render bodies and flight units, steps the flight, and answers
 * questions of distance and attitude. TEnv holds one planet system at a time and a counter for
 * unit names; what AddObjectAdv builds, TickPhys later drives, flight unit first and body after
 * it. The range and attitude classes keep what they read about one object against many, so they
 * hold only while nothing they have read changes. Triggers get their body when their creation
 * event fires: one looks up an existing helper through Lua, the other adds a new one at a ship's
 * position.
 */
#include "game/ge_env.h"

#include <cmath>
#include <exception>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/misc.h"
#include "game/ge_param.h"
#include "game/ge_player.h"
#include "physics/PE_BaseAIUnit.h"
#include "physics/PE_BasePhysicUnit.h"
#include "physics/PE_NPCPhysicComponent.h"
#include "platform/rtl.h"
#include "render/RE_Geometry.h"
#include "render/RE_Scene.h"
#include "render/RE_TEngine.h"
#include "scene/WE_PlanetSystem.h"

TEnv Env;

YORV_REGISTER_GAME_CLASS(TGameTrigger)

TEnv::~TEnv()
{
    // At the end of the run the engine that holds its units may be gone:
    // only forget it.
    PlanetSystem_ = nullptr;
}

bool TEnv::GetPlanetSystem(TBaseRenderUnit*& out) const
{
    // Written even when nothing is loaded, so a caller that ignores the result holds null and not
    // an old pointer.
    out = PlanetSystem_;
    return out != nullptr;
}

void TEnv::DestroyPlanetSystem()
{
    if (!PlanetSystem_) return;
    // Logged before the free, while the object can still be asked for its handle.
    WriteLog("DBG DestroyPlanetSystem: " + PlanetSystem_->GetHex());
    WEPlanetSystemClass* psys = PlanetSystem_;
    // Cleared first: what the free asks of the environment finds none.
    PlanetSystem_ = nullptr;
    psys->Free();
}

bool TEnv::LoadPlanetSystem(const std::string& name)
{
    DestroyPlanetSystem();
    auto* psys = static_cast<WEPlanetSystemClass*>(WEPlanetSystemClass::Class().Init(nullptr));
    // Stored before the load, so GetPlanetSystem already gives the new system while its file is
    // being read.
    PlanetSystem_ = psys;
    psys->LoadFromFile(name);
    return true;
}

bool TEnv::AddObjectAdv(TBaseGameSceneObject* o)
{
    if (!o) return false;
    void* p = nullptr;
    TEngineObject* mesh = nullptr;
    // An object without this interface leaves mesh null and ends in the same report as one whose
    // mesh is empty.
    if (o->QueryInterface(IID_IGameMeshedObject, &p) && p) mesh = static_cast<IGameMeshedObject*>(p)->GetGameMesh();
    auto* meshNode = CachedCast<TBaseGameObject>(mesh);
    // Without a mesh there is no template to build from.
    if (!meshNode) {
        ReportError("TEnv.AddObjectAdv : " + o->GetDebugPath() + " has no mesh", "mhl");
        return false;
    }
    const std::string m = meshNode->Name();
    // The number keeps units of one mesh apart: mesh "ship" with the counter at 7 gives "ship7".
    // The object's own name replaces this once the unit is set up.
    TBaseRenderUnit* unit = TEngine ? TEngine->CreateShipBRU(m, m + rtl::IntToStr(Counter_)) : nullptr;
    // Advances even when no unit was made, so a failed attempt uses up its number.
    ++Counter_;
    if (!unit) {
        ReportError("TEnv.AddObjectAdv : CreateShipBRU(\"" + m + "\") = nil for " + o->GetDebugPath(), "mhl");
        return false;
    }
    o->SetBRUHex(unit);
    unit->SetVisibleRecursive(true);
    auto* config = new PhConfigObjClass();
    config->Init(o, unit);
    auto* flight = new BaseAIUnitClass();
    flight->Init(unit, config);
    // Hands the flight unit to the object, which TickPhys asks for it on each step.
    if (TGameObjectFreeLink* ph = o->LinkChild("ph")) ph->SetValue(flight);
    // The configuration is temporary: it has to live through flight->Init and is not needed
    // afterwards.
    config->Free();
    unit->SetName(o->Name());
    // The look-ups by name (follow, approach, the player's ship) compare the
    // string id: without it no order by name ever found a ship.
    unit->SetStrID(o->Name());
    if (flight->GetMovementType() == MT_CONTAINER) {
        INPCController* controller = nullptr;
        if (!flight->GetNPCControllerInterface(controller) || !controller) {
            ReportError("TEnv.AddObjectAdv : NewObj.ph.GetNPCControllerInterface( NPCControl) = false", "mhl");
            // Body and flight unit exist by now, so the object counts as made; it only misses its
            // ContainerStart.
            return true;
        }
        controller->ContainerStart();
    }
    return true;
}

void TEnv::TickPhys(float dt)
{
    TBaseGameObject* obj = GetRootList("obj");
    if (!obj) return;
    // Each object's chain (node, links, body, flight unit) waits on memory:
    // the next objects' are asked for while this one flies.
    const TGameChildList* objects = obj->Children();
    // Near the end of the list the positions asked for run past the last object, so this checks
    // the bounds and gives null there.
    auto objectAt = [&](int32_t i) -> TBaseGameObject* {
        return objects && i >= 0 && static_cast<size_t>(i) < objects->size() ? (*objects)[static_cast<size_t>(i)]
                                                                              : nullptr;
    };
    int32_t it;
    obj->FirstChild(it);
    TBaseGameObject* child;
    while (obj->NextChild(it, child)) {
        // NextChild has already moved the cursor on. With child at 4, it is 5: the node of 6 is
        // asked for now, and the body of 5, whose node was asked for one round earlier.
        if (TBaseGameObject* later = objectAt(it + 1)) TBaseGameSceneObject::PrefetchNode(later);
        if (auto* next = CachedCast<TBaseGameSceneObject>(objectAt(it))) next->PrefetchBody(true);
        auto* o = CachedCast<TBaseGameSceneObject>(child);
        if (!o) continue;
        // The guard sits inside the loop, so a failure is reported with the name of its object and
        // the loop can go on to the others.
        try {
            BaseAIUnitClass* flight = o->GetPh();
            if (!flight) continue;
            flight->Tick(dt);
            // After the Tick, or the body would show the previous step.
            if (TBaseRenderUnit* body = o->GetBRU()) body->SyncFromBPU();
        } catch (const EShutdownRequested&) {
            // A shutdown has to leave the loop; the handler below would take it for an object's
            // error.
            throw;
        } catch (...) {
            ReportError("TEnv.TickPhys: AV: BaseAIUnitClass(_p.ph.value): " + o->Name(), "mhl");
        }
    }
}

void TEnv::ControlPlayerShip()
{
    TPlayer* player = GamePlayer();
    auto* ship = player ? CachedCast<TBaseGameSceneObject>(player->getShip()) : nullptr;
    // Steering needs a ship with a body and a control value of exactly 1; otherwise the ship is
    // left alone.
    if (!ship || !ship->GetBRU() || player->SelfShipControl() != 1) return;
    if (RenderPause && RenderPause->IsPaused()) return;
    try {
        if (GameHudLinks().ApplyToShip) GameHudLinks().ApplyToShip(ship);
    } catch (const EShutdownRequested&) {
        throw;
    } catch (...) {
        ReportError("OrderToAllSelected_MoveToPoint AV", "mhl");
    }
}

// --- Distances ---------------------------------------------------------------------------

namespace {
float BoundingRadius(TBaseRenderUnit* u)
{
    // Starts at 0, so the result is defined even if GetBounds writes nothing.
    float r = 0;
    u->GetBounds(nullptr, nullptr, &r);
    return r;
}

// RangeOf and Beyond both measure through here, which keeps their answers in step. The order of
// the points does not matter, as the differences are squared.
double Between(const TD3DXVector3& pa, const TD3DXVector3& pb)
{
    const double dx = pa.x - pb.x, dy = pa.y - pb.y, dz = pa.z - pb.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

double Distance(TBaseRenderUnit* a, TBaseRenderUnit* b)
{
    TD3DXVector3 pa, pb;
    a->GetPosition(pa);
    b->GetPosition(pb);
    return Between(pa, pb);
}

// Large, so that a test against an ordinary limit finds a missing unit out of reach.
constexpr int32_t kNoRange = 999999999;

void ReportNoUnit()
{
    ReportError("GetHexRange error: AV", "mhl");
}
}  // namespace

int32_t GetHexDistance(TBaseRenderUnit* a, TBaseRenderUnit* b)
{
    // Halves go to the even number: 10.5 gives 10, and 11.5 gives 12.
    return static_cast<int32_t>(rtl::Round(Distance(a, b)));
}

int32_t GetHexRange(TBaseRenderUnit* a, TBaseRenderUnit* b)
{
    return THexRangesTo(b).RangeOf(a);
}

// Centres 100 apart with radii 12 and 8.5 leave 79.5, which rounds to 80.
int32_t THexRangesTo::RangeOf(TBaseRenderUnit* to)
{
    if (!to || !From_) {
        ReportNoUnit();
        return kNoRange;
    }
    TD3DXVector3 at;
    to->GetPosition(at);
    if (!Read_) {
        From_->GetPosition(At_);
        Radius_ = BoundingRadius(From_);
        Read_ = true;
    }
    // The same terms in the same order as from each pair's own reads.
    return static_cast<int32_t>(rtl::Round(Between(at, At_) - BoundingRadius(to) - Radius_));
}

THexReach::THexReach(TBaseRenderUnit* from, float limit, TKind kind) : From_(from), Limit_(limit), Kind_(kind)
{
    // With |range| < 1e9 the rounded range r fits int32, and with |limit| <
    // 1e6 "float(r) > limit" is "r > limit" (float is exact to 2^24, beyond
    // that both sides agree anyway), so "r >= k" for k = floor(limit) + 1:
    // halves to even make that "range > k - 0.5, or equal and k even".
    if (limit > -1e6f && limit < 1e6f) {
        // For a limit of 50, k is 51 and the edge 50.5, which is left out: 50.5 rounds to 50, not
        // over the limit. For 51.7, k is 52 and the edge 51.5 counts, since it rounds to 52.
        const double k = std::floor(static_cast<double>(limit)) + 1.0;
        Plain_ = true;
        Edge_ = k - 0.5;
        // The test also holds below zero, where fmod keeps the sign: -3 gives -1, and -4 gives -0,
        // which equals 0.
        EdgeIn_ = std::fmod(k, 2.0) == 0.0;
    }
}

void THexReach::ReadFrom()
{
    // There is no Forget here: once the unit has moved, a new THexReach is needed.
    if (Read_) return;
    From_->GetPosition(At_);
    if (Kind_ == TKind::Hull) Radius_ = BoundingRadius(From_);
    Read_ = true;
}

THexReach::TPlace THexReach::PlaceOf(TBaseRenderUnit* unit, TKind kind)
{
    TPlace place;
    unit->GetPosition(place.At);
    // The kind must match that of the THexReach that gets the place. A Centres place has radius 0
    // and would make a Hull range too long.
    if (kind == TKind::Hull) place.Radius = BoundingRadius(unit);
    return place;
}

bool THexReach::Beyond(TBaseRenderUnit* to)
{
    // Only Hull tests for null, as GetHexRange does; for Centres both units must exist, as for
    // GetHexDistance.
    if (Kind_ == TKind::Hull && (!From_ || !to)) {
        ReportNoUnit();
        return static_cast<float>(kNoRange) > Limit_;
    }
    ReadFrom();
    return Beyond(PlaceOf(to, Kind_));
}

bool THexReach::Beyond(const TPlace& to)
{
    if (Kind_ == TKind::Hull && !From_) {
        ReportNoUnit();
        return static_cast<float>(kNoRange) > Limit_;
    }
    ReadFrom();
    double range = Between(At_, to.At);
    // The radii come off in the order GetHexRange(from, to) takes them, from's first; another
    // order could change the last bits and so a result on the edge.
    if (Kind_ == TKind::Hull) range = range - Radius_ - to.Radius;
    if (Plain_ && range > -1e9 && range < 1e9) return range > Edge_ || (range == Edge_ && EdgeIn_);
    // Outside the plain bounds the definition is followed literally: round, convert, compare as
    // float.
    return static_cast<float>(static_cast<int32_t>(rtl::Round(range))) > Limit_;
}

bool TAttitudesFrom::Known(TBaseGameSceneObject* to) const
{
    TFractionLink* link = to ? to->FractionLink() : nullptr;
    if (!link) return true;
    // An empty link is never kept, so it gives false here and To looks it up each time.
    TEngineObject* side = link->GetValue();
    if (side)
        for (const TKept& k : Kept_)
            if (k.Side == side) return true;
    return false;
}

float TAttitudesFrom::To(TBaseGameSceneObject* to)
{
    TFractionLink* link = to ? to->FractionLink() : nullptr;
    TEngineObject* side = link ? link->GetValue() : nullptr;
    if (side)
        for (const TKept& k : Kept_)
            if (k.Side == side) return k.Attitude;
    const float attitude = FractionAttitude(From_, to);
    // A side whose look-up failed has ended the program with its report.
    if (side) {
        // Four sides are kept in a ring: a fifth overwrites the first. A side that was pushed out
        // is simply looked up again.
        Kept_[Next_] = {side, attitude};
        Next_ = (Next_ + 1) % 4;
    }
    return attitude;
}

TBaseRenderUnit* SpawnAsmHelper(const TD3DXVector3& p, const TD3DXVector3& t, float a, float b)
{
    if (!TEngine) return nullptr;
    TD3DXVector3 d{t.x - p.x, t.y - p.y, t.z - p.z};
    const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // With p and t in one place there is no direction, so +z stands in and nothing is divided by
    // zero.
    d = len > 0 ? TD3DXVector3{d.x / len, d.y / len, d.z / len} : TD3DXVector3{0, 0, 1};
    TD3DXVector3 r{};
    RandomVectorInCone(d, r, b);
    // The offset starts at t. With p at the origin, t at (0,0,100), a of 10 and r of (0,0,1), the
    // helper lands at (0,0,110), beyond t as seen from p.
    return TEngine->AddHelper("asmhelper", {t.x + a * r.x, t.y + a * r.y, t.z + a * r.z});
}

// --- Triggers ----------------------------------------------------------------------------

void TGameTrigger::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameSceneObject::Create(name, parent);
    NewGameNode<TGameObjectStringParam>("max_name", this);
}

void TGameTrigger::CreateEmpty()
{
    TBaseGameSceneObject::CreateEmpty();
    NewGameNode<TGameObjectStringParam>("max_name", this);
}

void TGameTrigger::Init(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameSceneObject::Init(name, parent);
    // The name has to be filled in between Init and the creation event, because onCreatedFunc
    // reads it there.
    if (TGameObjectStringParam* maxName = StringChild("max_name")) maxName->SetValue("");
}

void TGameTrigger::Delete()
{
    if (Deleted_ || Deleting_) return;
    // Detached first, so the base Delete finds no body on this trigger.
    SetBRUHex(nullptr);
    TBaseGameSceneObject::Delete();
}

void TGameTrigger::onCreatedFunc(TEngineObject*, TEngineObject*)
{
    // A missing child goes into the Lua call as an empty string.
    TGameObjectStringParam* maxName = StringChild("max_name");
    TGameObjectStringParam* location = StringChild("location");
    // Quoted: a helper or location name is data, never Lua code.
    const std::string text = LuaEvalStr("getHelperHex(" + LuaQuote(maxName ? maxName->GetValue() : "") + "," +
                                        LuaQuote(location ? location->GetValue() : "") + ")");
    const std::string context = "TGameTrigger.onCreatedFunc error: " + GetDebugPath();
    const int32_t handle = ads2i(text, context);
    // A number is not yet a body: one that names no live render unit would
    // be taken for one.
    auto* unit = FindObjectByHandleAs<TBaseRenderUnit>(static_cast<uint32_t>(handle));
    if (!unit) {
        ReportError(context + ": no live render unit has the handle " + text, "mhl");
        return;
    }
    SetBRUHex(unit);
}

void TGameDinamicTrigger::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameSceneObject::Create(name, parent);
    NewGameNode<TGameObjectFreeLink>("parentShip", this);
}

void TGameDinamicTrigger::CreateEmpty()
{
    TBaseGameSceneObject::CreateEmpty();
    NewGameNode<TGameObjectFreeLink>("parentShip", this);
}

void TGameDinamicTrigger::Init(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameSceneObject::Init(name, parent);
    // A reused trigger would otherwise take its point from the last user's ship.
    if (TGameObjectFreeLink* ship = LinkChild("parentShip")) ship->SetValue(nullptr);
}

void TGameDinamicTrigger::onCreatedFunc(TEngineObject*, TEngineObject*)
{
    TGameObjectFreeLink* link = LinkChild("parentShip");
    auto* ship = link ? CachedCast<TBaseGameSceneObject>(link->GetValue()) : nullptr;
    if (!ship || !TEngine) return;
    // A ship without a body leaves this at the origin, and the helper is placed there.
    TD3DXVector3 at{};
    if (TBaseRenderUnit* body = ship->GetBRU()) body->GetPosition(at);
    // The position is taken once; nothing here moves the helper along with the ship later.
    TBaseRenderUnit* helper = TEngine->AddHelper(Name(), at);
    if (!helper) return;
    SetBRUHex(helper);
    helper->SetPosition(at);
    helper->SmartTransform(nullptr);
}
