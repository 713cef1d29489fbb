#include "physics/PE_BasePhysicUnit.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <exception>
#include <typeinfo>

#include "core/Errors.h"
#include "core/misc.h"
#include "physics/PE_ObstacleGrid.h"
#include "physics/PE_Vectors.h"
#include "platform/rtl.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_Geometry.h"
#include "render/RE_TEngine.h"
#include "scene/RE_DynamicPosition.h"

namespace {
const TD3DXVector3 AxisX{1, 0, 0};
constexpr float Pi = 3.14159265358979f;

bool IsFinite(float x) { return std::isfinite(x); }

float Sign(float x) { return x > 0 ? 1.0f : x < 0 ? -1.0f : 0.0f; }

// a / b as the share of a lerp: a zero or negative b means "at once".
float LerpShare(float a, float b)
{
    if (!(b > 0)) return a > 0 ? 1.0f : 0.0f;
    return std::min(a / b, 1.0f);
}

TD3DXVector3 Scaled(const TD3DXVector3& v, float s)
{
    TD3DXVector3 r;
    VecScale(v, r, s);
    return r;
}

TD3DXVector3 Lerp(const TD3DXVector3& a, const TD3DXVector3& b, float t)
{
    TD3DXVector3 r;
    VecLerp(a, b, r, t);
    return r;
}

// isnan(VecLength(v)) without the root: the length sums squares, none
// negative, so it is NaN exactly when a component is.
bool LengthIsNaN(const TD3DXVector3& v) { return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z); }

// VecLength(v) == 0 without the root: the squares are summed in double,
// where no float's square is 0 unless the float is, and a NaN sum is not 0.
bool IsZero(const TD3DXVector3& v) { return v.x == 0 && v.y == 0 && v.z == 0; }

float Distance(const TD3DXVector3& a, const TD3DXVector3& b)
{
    TD3DXVector3 d;
    VecSub(a, b, d);
    return VecLength(d);
}

// Distance(a, b) < limit (or <= limit), the root taken only near the limit:
// a square beyond the limit by more than the root's rounding to float can
// move it gives the same answer, false. Most obstacles are far.
bool FarBeyond(const TD3DXVector3& a, const TD3DXVector3& b, float limit)
{
    TD3DXVector3 d;
    VecSub(a, b, d);
    const double d2 = double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z;
    const double bound = double(limit) * (1 + 1e-6);
    return limit > 0 && d2 > bound * bound;
}
// Four at a time: true only where FarBeyond(a, b, limit) is. In float the
// squared distance is within three roundings (a factor 1 +- 2e-7) of the
// exact one and the bound's square within three of limit^2 (1 + 1e-5)^2,
// so a float square beyond the bound is beyond limit^2 (1 + 1.9e-5), past
// FarBeyond's (1 + 1e-6)^2; a limit under 1e-6 keeps the squares clear of
// the float's smallest numbers, and an infinite square passes only a
// finite bound, which the exact square then exceeds too.
void SurelyFarBeyond(const TD3DXVector3& a, const float* x, const float* y, const float* z, const float* radius,
                     float reach, size_t n, bool* far)
{
    for (size_t j = 0; j < n; ++j) {
        const float dx = a.x - x[j], dy = a.y - y[j], dz = a.z - z[j];
        const float limit = radius[j] + reach + 150.0f;
        const float bound = limit * 1.00001f;
        far[j] = (limit > 1e-6f) & (dx * dx + dy * dy + dz * dz > bound * bound);
    }
}
bool Within(const TD3DXVector3& a, const TD3DXVector3& b, float limit)
{
    return !FarBeyond(a, b, limit) && Distance(a, b) < limit;
}

IOwnerPhObj* FlightUnitOf(TBaseRenderUnit* unit)
{
    TEngineObject* bpu = nullptr;
    if (!unit || !unit->GetBPU(bpu)) return nullptr;
    return CachedCast<IOwnerPhObj>(bpu);
}

// The unit's world sphere as its flight unit gives it; the render unit's own
// sphere when it has no flight unit: world centre and radius, read in place.
bool MainSphereWorld(TBaseRenderUnit* unit, IOwnerPhObj* flight, TD3DXVector3& centre, float& radius)
{
    if (flight) {
        flight->GetBoundingSphereWorld(centre, radius);
        return true;
    }
    BoundingSphereStruct* own = nullptr;
    unit->GetBoundingSphere(own);
    if (!own) return false;
    centre = own->WorldCentre;
    radius = own->WorldRadius;
    return true;
}

// A dynamic obstacle's flight unit and world sphere as FlightUnitOf and its
// GetBoundingSphereWorld give them, from the unit's copy while it holds;
// nullptr for none or the own flight unit (whose sphere is not read).
IOwnerPhObj* DynamicSphere(TFlightSpheres& copies, uint32_t slot, TBaseRenderUnit* unit, IOwnerPhObj* self,
                           TD3DXVector3& centre, float& radius)
{
    const TFlightSpheres::TCopy* copy = slot ? &copies[slot] : nullptr;
    if (copy && copy->Sphere) {
        if (copy->Flight == self) return nullptr;
        centre = copy->Centre;
        radius = copy->Radius;
        return copy->Flight;
    }
    IOwnerPhObj* other = FlightUnitOf(unit);
    if (!other || other == self) return nullptr;
    other->GetBoundingSphereWorld(centre, radius);
    // Copied from here on where each link of the chain is a plain field
    // read, so that leaving the calls out changes nothing.
    if (!copy || !unit->SpheresLikeBase()) return other;
    TEngineObject* bpu = nullptr;
    unit->GetBPU(bpu);
    auto* flight = CachedCast<BaseAIUnitClass>(bpu);
    if (!flight || typeid(*flight) != typeid(BaseAIUnitClass) || flight->OwnerBRU != unit ||
        static_cast<IOwnerPhObj*>(flight) != other)
        return other;
    BoundingSphereStruct* own = nullptr;
    unit->GetBoundingSphere(own);
    if (!own) return other;
    copies.Fill(slot, own, centre, radius, other);
    return other;
}

struct TObstacleRecord {
    TD3DXVector3 Offset;  // own centre - obstacle centre
    float Dist;
    float DetectRadius;
    float ContactDist;
    bool Static;
};

// Both ends of a link, each only when present: a unit may be held by two
// roles and lose one of them.
void UnlinkPair(TEngineObject* a, TEngineObject* b)
{
    if (a->IsSubscriber(b)) a->RemoveSubscriber(b);
    if (b->IsSubscriber(a)) b->RemoveSubscriber(a);
}

float SquaredDistance(const TD3DXVector3& a, const TD3DXVector3& b)
{
    TD3DXVector3 d;
    VecSub(a, b, d);
    return VecDot(d, d);
}

}  // namespace

void ReportStepError(const char* message) { ReportError(message, "mhl"); }

BaseAIUnitClass* FlightOf(TBaseRenderUnit* unit)
{
    TEngineObject* bpu = nullptr;
    if (!unit || !unit->GetBPU(bpu)) return nullptr;
    return CachedCast<BaseAIUnitClass>(bpu);
}

// --- TPhMovePoint ----------------------------------------------------------------------------

TPhMovePoint* TPhMovePoint::Create()
{
    ReportError("TPhMovePoint.Create();", "mhl");
    return nullptr;
}

void TPhMovePoint::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    try {
        if (msg == EM_SENDER_IS_NO_LONGER_EXISTS && sender && Target &&
            static_cast<TEngineObject*>(Target) == sender) {
            Target = nullptr;
            if (OnTargetLost) OnTargetLost(OnTargetLostData);
        }
        TEngineObject::Message(sender, msg, param);
    } catch (const EShutdownRequested&) {
        throw;
    } catch (const std::exception&) {
        ReportError("TPhMovePoint.Message AV", "mhl");
    }
}

void TPhMovePoint::Free()
{
    ReleaseTarget();
    OnTargetLost = nullptr;
    OnTargetLostData = nullptr;
    Owner = nullptr;
    TEngineObject::Free();
}

void TPhMovePoint::SetTarget(TBaseRenderUnit* unit)
{
    ReleaseTarget();
    Target = unit;
    if (Target) Link(Target);
}

void TPhMovePoint::ReleaseTarget()
{
    if (!Target) return;
    UnlinkPair(this, Target);
    Target = nullptr;
}

bool TPhMovePoint::GetTarget(TBaseRenderUnit*& out) const
{
    out = Target;
    return Target != nullptr;
}

void TPhMovePoint::SetPoint(const TD3DXVector3& p)
{
    ReleaseTarget();
    TargetPos = p;
}

void TPhMovePoint::GetTargetPos(TD3DXVector3& out)
{
    if (Target) Target->GetPosition(TargetPos);
    out = TargetPos;
}

bool TPhMovePoint::GetBPU(BaseAIUnitClass*& out) const
{
    // FlightOf(Target): an object at the same address is given through
    // SetBPU, which moves the epoch on.
    TEngineObject* bpu = nullptr;
    if (!Target || !Target->GetBPU(bpu)) {
        out = nullptr;
        return false;
    }
    const uint64_t epoch = FlightLinkEpoch();
    if (bpu != CastFrom_ || epoch != CastEpoch_) {
        CastTo_ = CachedCast<BaseAIUnitClass>(bpu);
        CastFrom_ = bpu;
        CastEpoch_ = epoch;
    }
    out = CastTo_;
    return out != nullptr;
}

bool TPhMovePoint::GetVelocity(TD3DXVector3& velocity, TD3DXVector3& direction, float& speed) const
{
    BaseAIUnitClass* flight = nullptr;
    if (!GetBPU(flight)) return false;
    flight->GetVelocity(&velocity, &direction, &speed);
    return true;
}

bool TPhMovePoint::GetAxes(TD3DXVector3& a, TD3DXVector3& b, TD3DXVector3& c) const
{
    if (!Target) return false;
    BaseAIUnitClass* flight = nullptr;
    if (GetBPU(flight)) {
        flight->GetAxes(&a, &b, &c);
        return true;
    }
    a = {1, 0, 0};
    b = {0, 1, 0};
    c = {0, 0, 1};
    return false;
}

bool TPhMovePoint::GetMatrix(TD3DXMatrix& out) const
{
    if (!Target) return false;
    BaseAIUnitClass* flight = nullptr;
    if (GetBPU(flight)) {
        flight->GetBasisMatrix(out);
        return true;
    }
    out = IdentityMatrix;
    return false;
}

bool TPhMovePoint::GetFollowPosition(TD3DXVector3& out) const
{
    if (!Target) return false;
    BaseAIUnitClass* flight = nullptr;
    if (GetBPU(flight)) {
        flight->GetFollowPosition(Owner, out);
        return true;
    }
    Target->GetPosition(out);
    return false;
}

// --- TPhDynamicTargetObj ---------------------------------------------------------------------

bool TPhDynamicTargetObj::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_IDynamicTargetObj) {
        *out = static_cast<IDynamicTargetObj*>(this);
        return true;
    }
    return TEngineObject::QueryInterface(iid, out);
}

void TPhDynamicTargetObj::DropTarget()
{
    ITarget = nullptr;
    DynamicTargetBRUClass* maker = Maker;
    Maker = nullptr;
    if (maker) maker->Free();
}

void TPhDynamicTargetObj::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    // The maker frees itself (and the position) when this object goes; one
    // freed otherwise must not be reached again.
    if (msg == EM_SENDER_IS_NO_LONGER_EXISTS && sender && Maker && static_cast<TEngineObject*>(Maker) == sender) {
        Maker = nullptr;
        ITarget = nullptr;
    }
    TEngineObject::Message(sender, msg, param);
}

void TPhDynamicTargetObj::Free()
{
    DropTarget();
    TEngineObject::Free();
}

bool TPhDynamicTargetObj::GetPos(TD3DXVector3& out)
{
    if (!ITarget) {
        ReportError("TPhDynamicTargetObj.GetPos: c_ITarget = nil", "mhl");
        return false;
    }
    return ITarget->GetPosition(out);
}

bool TPhDynamicTargetObj::GetVelocityVector(IPhVector*& out)
{
    if (!ITarget) {
        ReportError("TPhDynamicTargetObj.GetVelocity: c_ITarget = nil", "mhl");
        return false;
    }
    return ITarget->GetVelocityVector(out);
}

bool TPhDynamicTargetObj::GetVelocity(TD3DXVector3& out)
{
    if (!ITarget) {
        ReportError("TPhDynamicTargetObj.GetVelocity: c_ITarget = nil", "mhl");
        return false;
    }
    return ITarget->GetVelocity(out);
}

void TPhDynamicTargetObj::SetTarget(TBaseRenderUnit* unit)
{
    DropTarget();
    Maker = new DynamicTargetBRUClass();
    Maker->Init(this);
    IDynamicTargetPosition* position = nullptr;
    if (!Maker->GetIDynamicTargetPositionInterface(position, this, "", unit) || !position) {
        ReportError("TPhDynamicTargetObj.SetTarget : not dtc.GetIDynamicTargetPositionInterface", "mhl");
        return;
    }
    ITarget = position;
}

// --- Timer and speed ramps -------------------------------------------------------------------

void TPhTimer::SetPeriod(float p)
{
    Period = std::fabs(p);
    Reset();
}

void TPhTimer::Step(float dt)
{
    if (Stopped) return;
    Elapsed += dt;
    if (Elapsed < Period) return;
    Elapsed = Period;
    Stop();
    if (OnElapsed) OnElapsed(Data, Elapsed - Period);
}

void TPhVelocityAbs::Step(float dt)
{
    StepTime = dt;
    const float gap = Params->CurMaxVelocity - Speed;
    if (Params->AccelerateTime > 0) {
        Accel = Params->MaxVelocity / Params->AccelerateTime * Sign(gap);
        const float d = Accel * dt;
        if (std::fabs(d) <= std::fabs(gap))
            Speed += d;
        else
            Speed = Params->CurMaxVelocity;
    } else {
        // No accelerate time: an infinite rate, and a NaN speed at dt 0.
        Accel = 0;
        Speed = Params->CurMaxVelocity;
    }
    if (Speed < 0) Speed = 0;
}

TPhVelocity::TPhVelocity(const TShipPhysicParams* params) : Abs(params), Dir(new TPhVector()), Vel(new TPhVector())
{
    Dir->SetValue({1, 0, 0});
}

TPhVelocity::~TPhVelocity()
{
    Dir->Free();
    Vel->Free();
}

IPhVector* TPhVelocity::GetVelocityVector() { return Vel; }

void TPhVelocity::Compose()
{
    TD3DXVector3 v;
    Dir->GetScaled(v, Abs.GetSpeed());
    Vel->SetValue(v);
}

void TPhVelocity::Step(float dt)
{
    Abs.Step(dt);
    Compose();
}

void TPhVelocity::SetDirection(const TD3DXVector3& v)
{
    if (VecLength(v) == 0) return;
    Dir->SetDirection(v);
    Vel->SetDirection(v);
}

void TPhVelocity::SetSpeed(float s)
{
    Abs.SetSpeed(s);
    Compose();
}

void TPhVelocity::SetVelocity(const TD3DXVector3& v)
{
    SetDirection(v);
    SetSpeed(VecLength(v));
}

void TPhForsageVelocityControl::Reset()
{
    Value = Top = Floor = RateUp = RateDown = StepTime = 0;
    State = Idle;
}

void TPhForsageVelocityControl::Start(float startValue, float top, float floor, float accelTime, float decelTime)
{
    Reset();
    Value = startValue;
    Top = top;
    Floor = floor;
    RateUp = top / accelTime;
    RateDown = top / decelTime;
    State = Rising;
}

void TPhForsageVelocityControl::Step(float dt)
{
    StepTime = dt;
    if (State == Rising) {
        float d = RateUp * dt;
        // A zero time gives an infinite rate: at once, but not NaN at dt 0.
        if (std::isnan(d)) d = 0;
        Value = std::min(Value + d, Top);
    } else if (State == Falling) {
        float d = RateDown * dt;
        if (std::isnan(d)) d = 0;
        const float v = Value - d;
        if (v >= Floor) {
            Value = v;
        } else {
            State = Idle;
            if (OnDone) OnDone(Data);
        }
    }
}

// --- TPFObjectsManager -------------------------------------------------------------------

void TPFObjectsManager::Init(IOwnerPhObj* owner, int32_t a, int32_t b, float factor, TShipPhysicParams* params)
{
    Owner = owner;
    Unused1 = a;
    Unused2 = b;
    RegatherFactor = factor;
    Params = params;
    GatherCenter = {0, 0, 0};
    Position = {0, 0, 0};
    RegatherDistance = RegatherFactor * (Params ? Params->MaxVelocity : 0.0f);
    RegatherDistanceSq = RegatherDistance * RegatherDistance;
}

void TPFObjectsManager::UpdatePosition(const TD3DXVector3& p)
{
    Position = p;
    if (!(SquaredDistance(Position, GatherCenter) > RegatherDistanceSq)) return;
    GatherCenter = Position;
    // Every old obstacle is let go and the new ones taken; a unit in both
    // lists keeps its link (an unlink searches the unit's whole subscriber
    // list, and a station has one subscriber per ship around it).
    std::vector<TBaseRenderUnit*> old;
    old.swap(StaticList);
    Gather(StaticList, MT_BIG | MT_FIELD | MT_FIELD_NSC, RegatherDistance);
    for (TBaseRenderUnit* u : old)
        if (std::find(StaticList.begin(), StaticList.end(), u) == StaticList.end()) UnlinkPair(this, u);
    for (TBaseRenderUnit* u : StaticList)
        if (std::find(old.begin(), old.end(), u) == old.end()) Link(u);
}

void TPFObjectsManager::Gather(std::vector<TBaseRenderUnit*>& list, int32_t mask, float extra)
{
    list.clear();
    if (!TEngine || !Owner) return;
    IShipsOps* shipOps = TEngine->GetShipsOps();
    if (!shipOps) return;
    TBaseRenderUnit* own = Owner->GetOwnerBRU();
    TD3DXVector3 ownCentre;
    float r = 0;
    Owner->GetBoundingSphereWorld(ownCentre, r);
    // Ships only: turrets and wings have no flight unit of their own. The
    // grid leaves out only ships whose spheres are out of reach.
    const std::vector<TBaseRenderUnit*>& ships = shipOps->GetCachedShipsList(BRU_SHIP);
    TObstacleGrid& grid = ObstacleGrid();
    for (uint32_t i : grid.Near(ships, GatherCenter, r + extra)) {
        TBaseRenderUnit* unit = ships[i];
        if (!unit || unit == own) continue;
        // The sphere first: it is the cheap test, and most ships are far.
        BoundingSphereStruct* sphere = nullptr;
        unit->GetBoundingSphere(sphere);
        grid.Seen(i, sphere);
        if (!sphere) continue;
        const float reach = sphere->WorldRadius + r + extra;
        if (!(SquaredDistance(GatherCenter, sphere->WorldCentre) < reach * reach)) continue;
        BaseAIUnitClass* flight = FlightOf(unit);
        if (!flight || !(flight->GetMovementType() & mask) || !flight->PhysicParams.UseInFindWay) continue;
        if (std::find(list.begin(), list.end(), unit) == list.end()) list.push_back(unit);
    }
}

void TPFObjectsManager::AddDynamicObj(TBaseRenderUnit* unit)
{
    BoundingSphereStruct* sphere = nullptr;
    if (unit) unit->GetBoundingSphere(sphere);
    if (!sphere) {
        ReportError("TPFObjectsManager.AddDynamicObj : pSphere = nil", "mhl");
        return;
    }
    if (std::find(DynamicList.begin(), DynamicList.end(), unit) != DynamicList.end()) return;
    DynamicList.push_back(unit);
    Link(unit);
}

void TPFObjectsManager::AddStaticObj(TBaseRenderUnit* unit)
{
    if (!unit || std::find(StaticList.begin(), StaticList.end(), unit) != StaticList.end()) return;
    StaticList.push_back(unit);
    Link(unit);
}

bool TPFObjectsManager::GetStaticObj(int32_t i, TBaseRenderUnit*& out) const
{
    out = i >= 0 && size_t(i) < StaticList.size() ? StaticList[size_t(i)] : nullptr;
    return out != nullptr;
}

bool TPFObjectsManager::GetDynamicObj(int32_t i, TBaseRenderUnit*& out) const
{
    out = i >= 0 && size_t(i) < DynamicList.size() ? DynamicList[size_t(i)] : nullptr;
    return out != nullptr;
}

bool TPFObjectsManager::GetStaticSphere(int32_t i, BoundingSphereStruct*& out) const
{
    out = nullptr;
    TBaseRenderUnit* unit = nullptr;
    if (GetStaticObj(i, unit)) unit->GetBoundingSphere(out);
    return out != nullptr;
}

bool TPFObjectsManager::GetDynamicSphere(int32_t i, BoundingSphereStruct*& out) const
{
    out = nullptr;
    TBaseRenderUnit* unit = nullptr;
    if (GetDynamicObj(i, unit)) unit->GetBoundingSphere(out);
    return out != nullptr;
}

void TPFObjectsManager::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    try {
        if (msg == EM_SENDER_IS_NO_LONGER_EXISTS) {
            // A freed unit left in a list would be read as an obstacle next step.
            std::erase_if(StaticList, [&](TBaseRenderUnit* u) { return static_cast<TEngineObject*>(u) == sender; });
            std::erase_if(DynamicList, [&](TBaseRenderUnit* u) { return static_cast<TEngineObject*>(u) == sender; });
        }
        TEngineObject::Message(sender, msg, param);
    } catch (const EShutdownRequested&) {
        throw;
    } catch (const std::exception&) {
        ReportError("TPFObjectsManager.Message AV", "mhl");
    }
}

void TPFObjectsManager::Free()
{
    for (auto* list : {&StaticList, &DynamicList}) {
        for (TBaseRenderUnit* u : *list) UnlinkPair(this, u);
        list->clear();
    }
    Owner = nullptr;
    Params = nullptr;
    TEngineObject::Free();
}

// --- BasePhysicUnitClass -----------------------------------------------------------------

BasePhysicUnitClass::BasePhysicUnitClass(IOwnerPhObj* owner, TShipPhysicParams* params, IRollComponent* roll)
    : Velocity(owner->GetVelocityVector()),
      AngularVelocity(owner->GetAngularVector()),
      Roll(roll),
      Owner(owner),
      MovePoint(new TPhMovePoint(this)),
      Params(params),
      Obstacles(new TPFObjectsManager())
{
    Obstacles->Init(owner, 0, 0, 2.0f, params);
    static const std::pair<uint64_t, const char*> names[] = {
        {DOMOVETOPOINT, "DOMOVETOPOINT"},
        {STOPINPOINT, "STOPINPOINT"},
        {D0STOP, "D0STOP"},
        {DOFOLLOWTOOBJECT, "DOFOLLOWTOOBJECT"},
        {COLLDISABLE, "COLLDISABLE"},
        {PATHFINDERENABLE, "PATHFINDERENABLE"},
        {STATE_MOVEPOINTFORCEDISABLED, "STATE_MOVEPOINTFORCEDISABLED"},
        {STATE_ORIUSEVELOCITYDIR, "STATE_ORIUSEVELOCITYDIR"},
        {ORIUSEENDDIR, "ORIUSEENDDIR"},
        {HORIZONTALALIGN, "HORIZONTALALIGN"},
        {CONTAINERMOVE, "CONTAINERMOVE"},
        {HARDSETPOS, "HARDSETPOS"},
        {FOLLOWUSERUNDOWN, "FOLLOWUSERUNDOWN"},
        {DONOTDRAWJETS, "DONOTDRAWJETS"},
        {USEFLUCTUATIONMOVE, "USEFLUCTUATIONMOVE"},
        {VELOCITYBRAKE, "VELOCITYBRAKE"},
        {VELOCITYACCELERATE, "VELOCITYACCELERATE"},
    };
    for (const auto& [flag, name] : names) RegisterState(name, flag);
    rtl::Randomize();
}

void BasePhysicUnitClass::Free()
{
    Velocity = nullptr;
    AngularVelocity = nullptr;
    Roll = nullptr;
    Owner = nullptr;
    if (MovePoint) MovePoint->Free();
    MovePoint = nullptr;
    if (Obstacles) Obstacles->Free();
    Obstacles = nullptr;
    TEngineObject::Free();
}

float BasePhysicUnitClass::PerAccelerateTime(float v) const
{
    if (Params->AccelerateTime > 0) return v / Params->AccelerateTime;
    // No accelerate time: the limit is reached within the step (v / 0 would
    // be an infinite force that the accumulator drops, and the unit would
    // never move).
    return StepTime > 0 ? v / StepTime : 0.0f;
}

void BasePhysicUnitClass::OwnerPosition(TD3DXVector3& out) const { Owner->GetPosition(out); }

void BasePhysicUnitClass::SetOrientation(const TD3DXVector3& direction)
{
    if (MatrixClass* o = Owner->GetOrientation()) MatrixGetBasisForDirZUp(direction, o->Matrix);
}

void BasePhysicUnitClass::RegisterState(const std::string& name, uint64_t flag)
{
    for (const TStateStruct& s : StateNames)
        if (s.Flag & flag) {
            ReportError("BasePhysicUnitClass.RegisterState: такой флаг уже зарегистрирован: " + std::to_string(flag),
                        "mhl");
            return;
        }
    StateNames.push_back({flag, name});
}

std::string BasePhysicUnitClass::GetStateText() const
{
    std::string text;
    for (const TStateStruct& s : StateNames)
        if (States & s.Flag) text += s.Name + " #R ";
    return text;
}

void BasePhysicUnitClass::ForceAdd(const TD3DXVector3& v)
{
    if (ForceCount > MAX_FORCES_NUM) {
        ReportStepError("BasePhysicUnitClass.ForceAdd: ForceNum>MAX_FORCES_NUM");
        return;
    }
    if (!IsFinite(VecLength(v))) return;
    Forces[size_t(ForceCount)] = v;
    ++ForceCount;
}

void BasePhysicUnitClass::SetCurrentMaxVelocity(float v)
{
    // A NaN limit would pass every comparison and end in the velocity.
    if (std::isnan(v)) return;
    Params->CurMaxVelocity = std::min(v, Params->MaxVelocity);
}

void BasePhysicUnitClass::OnForsage(float v)
{
    if (!IsForsage()) SavedAccelerateTime = Params->AccelerateTime;
    if (v <= Params->CurMaxVelocity) return;
    Params->AccelerateTime = SavedAccelerateTime * 1.5f;
    ForsageVelocity = v;
    Params->CurMaxVelocity = v;
    Modes = (Modes & ~PHMODE_BRAKE) | PHMODE_FORSAGE | PHMODE_ACCELERATE;
}

void BasePhysicUnitClass::OffForsage(float v)
{
    if (!IsForsage()) return;
    BrakeTargetVelocity = v;
    Params->CurMaxVelocity = Velocity->GetLength();
    Modes = (Modes & ~PHMODE_ACCELERATE) | PHMODE_BRAKE;
}

void BasePhysicUnitClass::ForsageStep()
{
    if (!(Modes & PHMODE_BRAKE)) return;
    TShipPhysicParams& p = *Params;
    p.CurMaxVelocity -= PerAccelerateTime(ForsageVelocity) * StepTime;
    const float speed = Velocity->GetLength();
    if (BrakeTargetVelocity >= p.MaxVelocity) {
        if (speed < BrakeTargetVelocity) p.CurMaxVelocity = BrakeTargetVelocity;
        if (p.CurMaxVelocity <= BrakeTargetVelocity) {
            p.CurMaxVelocity = BrakeTargetVelocity;
            ForsageVelocity = BrakeTargetVelocity;
            Modes = (Modes & ~PHMODE_BRAKE) | PHMODE_ACCELERATE;
        }
    } else {
        if (speed < p.MaxVelocity) p.CurMaxVelocity = p.MaxVelocity;
        if (p.CurMaxVelocity <= p.MaxVelocity) {
            p.CurMaxVelocity = p.MaxVelocity;
            p.AccelerateTime = SavedAccelerateTime;
            Modes &= ~(PHMODE_BRAKE | PHMODE_FORSAGE);
        }
    }
}

void BasePhysicUnitClass::RampStep(float s)
{
    if (!RampActive) return;
    float w = Params->CurMaxVelocity - PerAccelerateTime(Params->MaxVelocity) * s;
    if (w < RampFloor) {
        w = RampFloor;
        RampActive = false;
    }
    SetCurrentMaxVelocity(w);
}

void BasePhysicUnitClass::StopMove()
{
    ClearForces();
    if (IsState(STOPINPOINT)) Velocity->SetLength(0);
    ClearAllStates();
    OnOrderDone();
}

void BasePhysicUnitClass::SetTargetPoint(const TD3DXVector3& p)
{
    TargetPoint = p;
    if (LengthIsNaN(p)) OwnerPosition(TargetPoint);
    TD3DXVector3 pos;
    OwnerPosition(pos);
    TD3DXVector3 v;
    VecSub(TargetPoint, pos, v);
    SetTargetVector(v);
}

void BasePhysicUnitClass::SetTargetVector(const TD3DXVector3& v)
{
    TargetVector = v;
    // The normalise's own length, taken once (unless v is the direction
    // written, whose length is then the normalised one's).
    const float length = VecLength(v);
    Vec3Divide(v, TargetDirection, length);
    TargetDistance = &v == &TargetDirection ? VecLength(v) : length;
}

void BasePhysicUnitClass::MoveStep(float s)
{
    if (!IsState(DOMOVETOPOINT | DOFOLLOWTOOBJECT)) return;
    if (IsState(DOFOLLOWTOOBJECT)) {
        TD3DXVector3 slot;
        if (!MovePoint->GetFollowPosition(slot)) {
            StopMove();
            return;
        }
        TargetPoint = slot;
    }
    if (IsState(DOMOVETOPOINT)) MovePoint->GetTargetPos(TargetPoint);
    SetTargetPoint(TargetPoint);
    MovePoint->GetEndDirection(EndDirection);
    FluctuationStep(s);
    SteerStep();
    if (IsState(DOFOLLOWTOOBJECT)) CalcFollowVelocity();
}

void BasePhysicUnitClass::FollowForsage()
{
    TD3DXVector3 lv, ldir;
    float lspeed = 0;
    if (!MovePoint->GetVelocity(lv, ldir, lspeed)) {
        ReportStepError("BasePhysicUnitClass.CalcFollowVelocity(): not c_PhMovePoint.GetVelocity");
        return;
    }
    FollowForsage(lspeed);
}

void BasePhysicUnitClass::FollowForsage(float lspeed)
{
    BaseAIUnitClass* leader = nullptr;
    if (!MovePoint->GetBPU(leader)) {
        ReportStepError("BasePhysicUnitClass.CalcFollowVelocity() : not c_PhMovePoint.GetBPU");
        return;
    }
    const TShipPhysicParams& lp = leader->PhysicParams;
    if (leader->IsForsage()) {
        OnForsage(std::min(2 * lp.CurMaxVelocity, 14000.0f));
    } else if (TargetDistance > 2500) {
        OnForsage(2 * std::max(lp.MaxVelocity, Params->MaxVelocity));
    } else if (lspeed < 0.9f * Params->MaxVelocity) {
        OffForsage(0);
    } else {
        const float v = 1.1f * lp.MaxVelocity;
        if (!IsForsage())
            OnForsage(v);
        else if (ForsageVelocity > v)
            OffForsage(v);
    }
}

void BasePhysicUnitClass::CalcFollowVelocity()
{
    // The slot's near band (A..B beyond C) and how far behind it speed is
    // matched rather than pushed.
    constexpr float A = 50, B = 100, C = 150;
    TD3DXVector3 lv, ldir;
    float leaderSpeed = 0;
    if (!MovePoint->GetVelocity(lv, ldir, leaderSpeed)) {
        ReportStepError("CalcFollowVelocity: TargetBPU = nil");
        return;
    }
    // The speed just read is the one FollowForsage() would read again.
    if (IsState(FOLLOWUSERUNDOWN)) FollowForsage(leaderSpeed);
    ClearForces();
    TD3DXVector3 pos, off;
    OwnerPosition(pos);
    VecSub(pos, TargetPoint, off);
    const float x = VecDot(off, ldir) + C;
    const float g = TargetDistance - C;
    const float d = Sign(x);
    ClearState(HARDSETPOS);
    if (A <= g && g < B && d < 0) {
        // Through (A d, leader speed) and (B d, own previous speed).
        const float x0 = A * d, x1 = B * d;
        const float y0 = leaderSpeed, y1 = Velocity->GetPrevLength();
        Velocity->SetLength(std::max(0.0f, y0 + (x - x0) * (y1 - y0) / (x1 - x0)));
    }
    const float speed = Velocity->GetLength();
    TD3DXVector3 dir;
    Velocity->GetDirection(dir);
    if (d < 0 || g > B) {
        if (g > A) ForceAdd(Scaled(SteerDirection, PerAccelerateTime(Mass * Params->CurMaxVelocity)));
    } else if (speed > leaderSpeed / 2) {
        ForceAdd(Scaled(dir, -speed / 4));
    }
    Velocity->SetDirection(Lerp(dir, SteerDirection, LerpShare(StepTime, Params->StaticRotate90Time)));
    ClearState(HARDSETPOS);
}

void BasePhysicUnitClass::Redraw()
{
    FluctuationPhase = float(rtl::RandomFloat() * 2 * Pi);
    FluctuationAmplitude =
        FluctuationMinAngle + float(rtl::RandomFloat()) * (FluctuationMaxAngle - FluctuationMinAngle);
}

void BasePhysicUnitClass::StartFluctuationMove(float period, float minAngleDeg, float maxAngleDeg, float minDistance)
{
    FluctuationPeriod = period;
    FluctuationMinAngle = DegToRad(minAngleDeg);
    FluctuationMaxAngle = DegToRad(maxAngleDeg);
    FluctuationMinDistance = minDistance;
    if (IsState(USEFLUCTUATIONMOVE)) return;
    FluctuationTime = 0;
    Redraw();
    SetState(USEFLUCTUATIONMOVE);
}

void BasePhysicUnitClass::FluctuationStep(float s)
{
    if (TargetDistance < FluctuationMinDistance) StopFluctuationMove();
    if (!IsState(USEFLUCTUATIONMOVE)) {
        SteerVector = TargetVector;
        SteerDirection = TargetDirection;
        return;
    }
    FluctuationTime += s;
    if (FluctuationTime > FluctuationPeriod) {
        Redraw();
        FluctuationTime = 0;
    }
    if (FluctuationPhase > 2 * Pi) FluctuationPhase = 0;
    TD3DXVector3 axis;
    VecCross(TargetDirection, AxisX, axis);
    VecRotateAroundAxis(TargetVector, axis, SteerVector, FluctuationAmplitude);
    VecRotateAroundAxis(TargetDirection, axis, SteerDirection, FluctuationAmplitude);
    VecRotateAroundAxis(SteerVector, TargetDirection, SteerVector, FluctuationPhase);
    VecRotateAroundAxis(SteerDirection, TargetDirection, SteerDirection, FluctuationPhase);
}

void BasePhysicUnitClass::SteerStep()
{
    if (!IsState(DOMOVETOPOINT) || TargetDistance == 0) return;
    ForceAdd(Scaled(SteerDirection, PerAccelerateTime(Mass * Params->CurMaxVelocity)));
    if (Params->MovementType != MT_SMALL) return;
    // Only the radius: the sphere record's copy with its names cost more.
    TD3DXVector3 centre;
    float radius = 0;
    Owner->GetBoundingSphereWorld(centre, radius);
    if (2 * radius > TargetDistance) StopMove();
}

void BasePhysicUnitClass::BrakeStep(float)
{
    if (!IsState(D0STOP)) return;
    const float speed = Velocity->GetLength();
    if (speed <= 1.0f) {
        StopMove();
        ClearForces();
        Velocity->SetLength(0);
        return;
    }
    TD3DXVector3 dir;
    Velocity->GetDirection(dir);
    TD3DXVector3 f = Scaled(dir, -PerAccelerateTime(Mass * Params->CurMaxVelocity));
    // Kept as it always was: the cut force takes the speed's length, not
    // speed / StepTime, so a slow unit loses the share StepTime of its speed
    // a step until it is at 1.
    if (VecLength(f) * StepTime > speed) f = Scaled(dir, -speed);
    ForceAdd(f);
}

void BasePhysicUnitClass::UpdateOrientation()
{
    TD3DXVector3 f;
    if (TBaseRenderUnit* unit = Owner->GetOwnerBRU()) {
        const TD3DXMatrix& local = unit->GetLocalMatrix();
        // The local matrix carries the unit's scale; the turn works on the
        // unit direction.
        VecNormalizeTo({local._11, local._12, local._13}, f);
    } else if (MatrixClass* o = Owner->GetOrientation()) {
        o->GetAxes(&f, nullptr, nullptr);
    }
    ClearState(DONOTDRAWJETS | STATE_MOVEPOINTFORCEDISABLED);
    TD3DXVector3 dir;
    Velocity->GetDirection(dir);
    const float speed = Velocity->GetLength();
    switch (Params->MovementType) {
        case MT_MISSILE:
            VelocityTurn(StepTime);
            Velocity->GetDirection(dir);
            // A speed within the zero tolerance has no direction either: the
            // basis would take the zero direction as +X and snap the nose.
            SetOrientation(VecLength(dir) == 0 ? PrevForward : dir);
            return;
        case MT_SMALL:
        case MT_BARGA:
        case MT_PLAYER:
            PrevForward = f;
            CalcOrientation(f);
            RollInput(StepTime);
            return;
        case MT_CONTAINER: {
            MatrixClass* o = Owner->GetOrientation();
            if (!o) return;
            TD3DXVector3 axis;
            AngularVelocity->GetValue(axis);
            // The rotation about a zero axis scales by the cosine: step by
            // step the orientation would shrink to nothing.
            if (VecLength(axis) == 0) return;
            TD3DXMatrix r;
            D3DXMatrixRotationAxis(r, axis, ContainerSpin * StepTime);
            r._41 = r._42 = r._43 = 0;
            TD3DXMatrix turned;
            MatrixMultiply(r, o->Matrix, turned);
            o->Matrix = turned;
            return;
        }
        default: {
            TD3DXVector3 aim = dir;
            if (speed == 0) {
                Velocity->GetPrevValue(aim);
                aim.z = 0;
                VecNormalize(aim);
                if (VecLength(aim) == 0) return;
            }
            TD3DXVector3 diff;
            VecSub(aim, f, diff);
            if (VecLength(diff) == 0) return;
            SetOrientation(Lerp(f, aim, std::min(1.0f, StepTime / 2)));
            return;
        }
    }
}

void BasePhysicUnitClass::VelocityTurn(float s)
{
    if (!(TargetDistance > 0.001f) || !(Velocity->GetLength() >= 0.001f)) return;
    TD3DXVector3 old;
    Velocity->GetDirection(old);
    Velocity->SetDirection(Lerp(old, SteerDirection, LerpShare(s, Params->StaticRotate90Time)));
    if (TargetDistance < Params->CurMaxVelocity)
        Velocity->SetDirection(Lerp(old, SteerDirection, 1 - TargetDistance / Params->CurMaxVelocity));
}

void BasePhysicUnitClass::CalcOrientation(const TD3DXVector3& f)
{
    if (States == 0) return;
    const TShipPhysicParams& prm = *Params;
    TD3DXVector3 p;
    if (IsState(STATE_ORIUSEVELOCITYDIR))
        Velocity->GetDirection(p);
    else if (IsState(ORIUSEENDDIR))
        p = EndDirection;
    else
        p = SteerDirection;
    float k = prm.RotateForceMultiply;
    if (IsState(HORIZONTALALIGN)) {
        ProjectOntoHorizontal(p, p);
        k = prm.RotateForceMultiply / 3;
    }
    if (LengthIsNaN(p)) p = f;
    // The aim's pitch limit (the projection only for an aim not clearly
    // within it).
    TD3DXVector3 h, axis;
    float e = 0;
    if (!PitchLimit_.LevelWithin(p, prm.MaxPitchAngle)) {
        ProjectOntoHorizontal(p, h);
        // An aim straight up or down has no horizontal part, and the turn
        // about the zero axis h x p would keep it vertical past the pitch
        // limit: the forward's heading stands in for it.
        if (IsZero(h)) ProjectOntoHorizontal(f, h);
        if (PitchLimit_.Exceeded(ClampedCosAngle(p, h), prm.MaxPitchAngle, e)) {
            VecCross(h, p, axis);
            VecRotateAroundAxis(p, axis, p, e - prm.MaxPitchAngle);
        }
    }
    // The normalise divides by this same length.
    if (const float length = VecLength(p); length > 1e-5f) Vec3Divide(p, p, length);
    // The turn direction perpendicular to f, scaled by the half-angle sine.
    TD3DXVector3 n, pf;
    VecSub(p, f, pf);
    VecCross(f, pf, n);
    VecCross(n, f, n);
    VecNormalize(n);
    VecScale(n, n, std::sin(VecAngleBetween(p, f) / 2));
    TD3DXVector3 t;
    VecCross(f, n, t);
    VecScale(t, t, k);
    // The torque's tilt limit.
    const float tilt = Pi / 2 - prm.MaxPitchAngle;
    if (!TiltLimit_.SteeperThan(t, tilt)) {
        ProjectOntoHorizontal(t, h);
        if (TiltLimit_.Under(ClampedCosAngle(t, h), tilt, e)) {
            VecCross(t, h, axis);
            VecRotateAroundAxis(t, axis, t, tilt - e);
        }
    }
    TD3DXVector3 r;
    AngularVelocity->Add(Scaled(t, StepTime), r);
    if (AngularVelocity->GetLength() > prm.MaxRotateVelocity) AngularVelocity->SetLength(prm.MaxRotateVelocity);
    TD3DXVector3 w, wf;
    AngularVelocity->GetValue(w);
    VecCross(w, f, wf);
    TD3DXVector3 f2;
    VecAdd(f, Scaled(wf, StepTime), f2);
    if (IsZero(f2)) {
        ReportStepError("BasePhysicUnitClass.CalcOrientation : v1 = 0");
        return;
    }
    SetOrientation(f2);
    Velocity->SetDirection(f2);
    AngularVelocity->SetLength(AngularVelocity->GetLength() * (1 - prm.RotateFading * StepTime));
}

void BasePhysicUnitClass::RollInput(float s)
{
    TD3DXVector3 a, b, c, w, pa;
    Roll->GetAxes(&a, &b, &c);
    ProjectOntoPlane(PrevForward, a, b, w);
    VecCross(PrevForward, a, pa);
    const float e = VecAngleBetween(a, w) * Sign(VecDot(pa, c));
    // A zero step has no rate to give.
    Roll->SetTurnRate(s, s > 0 ? e / s : 0.0f);
}

void BasePhysicUnitClass::ContainerStep()
{
    if (Params->MovementType != MT_CONTAINER || !IsState(CONTAINERMOVE)) return;
    const float speed = Velocity->GetLength();
    if (speed > 1) {
        const float k = Params->CurMaxVelocity == 0 ? 0.0f : speed / Params->CurMaxVelocity;
        ContainerSpin = k * Params->MaxRotateVelocity;
        TD3DXVector3 dir;
        Velocity->GetDirection(dir);
        ForceAdd(Scaled(dir, -PerAccelerateTime(k * Mass * Params->CurMaxVelocity)));
    } else {
        ClearState(CONTAINERMOVE);
        Velocity->SetLength(0);
    }
}

void BasePhysicUnitClass::AvoidObstacles()
{
    if (States == 0) return;
    if (Params->MovementType != MT_SMALL && Params->MovementType != MT_PLAYER) return;
    TD3DXVector3 centre;
    float r = 0;
    Owner->GetBoundingSphereWorld(centre, r);
    const float speed = Velocity->GetLength();
    const float push = PerAccelerateTime(speed * 6 * Mass);

    std::vector<TObstacleRecord> records;
    auto addRecord = [&](const TD3DXVector3& c, float radius, float margin, bool isStatic) {
        TObstacleRecord rec;
        VecSub(centre, c, rec.Offset);
        rec.Dist = VecLength(rec.Offset);
        rec.DetectRadius = r + margin + radius;
        rec.ContactDist = r + radius + 50;
        rec.Static = isStatic;
        records.push_back(rec);
    };
    auto addExtra = [&](TBaseRenderUnit::TSphereList& extra, float margin, bool isStatic) {
        for (const auto& e : extra)
            if (!FarBeyond(centre, e->WorldCentre, r + margin + e->WorldRadius) &&
                Distance(centre, e->WorldCentre) <= r + margin + e->WorldRadius)
                addRecord(e->WorldCentre, e->WorldRadius, margin, isStatic);
    };
    // While following, the leader is passed close and its other followers
    // are no obstacles.
    BaseAIUnitClass* leader = nullptr;
    if (IsState(DOFOLLOWTOOBJECT)) MovePoint->GetBPU(leader);
    // The spheres from their copies, a block at a time: first the copies
    // that are out of reach even at the wider margin are passed over in the
    // row of the list's copies (their walk would read them and go on), then
    // the rest is walked in order. A
    // copy written meanwhile (a unit's bounds made again) has the list's
    // rest sorted again.
    const std::vector<TBaseRenderUnit*>& dynamic = Obstacles->DynamicList;
    TFlightSpheres& copies = FlightSpheres();
    copies.Follow();
    constexpr size_t block = 64;
    uint32_t near[block];
    uint32_t nearSlot[block];
    bool far[block];
    for (size_t from = 0; from < dynamic.size();) {
        const size_t to = std::min(dynamic.size(), from + block);
        size_t count = 0;
        // Without a row every unit is read through its chain.
        const TFlightSpheres::TRow* row = copies.Kept() ? copies.RowFor(dynamic, from, to) : nullptr;
        if (row) {
            // An empty copy's centre is NaN: never beyond.
            SurelyFarBeyond(centre, row->X.data() + from, row->Y.data() + from, row->Z.data() + from,
                            row->Radius.data() + from, r, to - from, far);
            // Eight flags a word, the rest of the last word far: a word
            // gives only the places of its near ones, in order.
            const size_t n = to - from;
            for (size_t j = n; j < (n + 7) / 8 * 8; ++j) far[j] = true;
            const uint32_t* slots = row->Slots.data() + from;
            for (size_t j = 0; j < n; j += 8) {
                uint64_t eight;
                std::memcpy(&eight, &far[j], 8);
                for (uint64_t left = ~eight & 0x0101010101010101; left; left &= left - 1) {
                    const size_t k = j + size_t(std::countr_zero(left) / 8);
                    near[count] = uint32_t(from + k);
                    nearSlot[count++] = slots[k];
                }
            }
        } else {
            for (size_t i = from; i < to; ++i) {
                near[count] = uint32_t(i);
                nearSlot[count++] = 0;
            }
        }
        from = to;
        const uint64_t writes = copies.Writes();
        for (size_t n = 0; n < count; ++n) {
            const uint32_t i = near[n];
            TBaseRenderUnit* unit = dynamic[i];
            TD3DXVector3 c;
            float radius = 0;
            IOwnerPhObj* other = DynamicSphere(copies, nearSlot[n], unit, Owner, c, radius);
            if (other) {
                const float margin = leader && other == static_cast<IOwnerPhObj*>(leader) ? 25.0f : 150.0f;
                // After the distance: most obstacles are far, and these ask lists.
                if (Within(centre, c, radius + r + margin) && !Owner->IsFollower(other) &&
                    !(leader && leader->IsFollower(other))) {
                    const int32_t type = other->GetMovementType();
                    if (type == MT_PLAYER || type == MT_SMALL)
                        addRecord(c, radius, margin, false);
                    else if (auto* extra = unit->GetBoundingSpheres())
                        addExtra(*extra, margin, false);
                }
            }
            if (copies.Writes() != writes) {
                from = i + 1;
                break;
            }
        }
    }
    for (TBaseRenderUnit* unit : Obstacles->StaticList) {
        constexpr float margin = 200;
        TD3DXVector3 c;
        float radius = 0;
        if (!MainSphereWorld(unit, FlightUnitOf(unit), c, radius)) continue;
        if (!Within(centre, c, radius + r + margin)) continue;
        auto* extra = unit->GetBoundingSpheres();
        if (!extra) continue;
        if (extra->empty())
            addRecord(c, radius, margin, true);
        else
            addExtra(*extra, margin, true);
    }

    TD3DXVector3 v;
    Velocity->GetValue(v);
    for (const TObstacleRecord& rec : records) {
        float w;
        if (rec.Static) {
            w = speed * 1.5f * (1 - VecCosAngle(v, rec.Offset)) / 2;
        } else if (rec.Dist <= rec.ContactDist) {
            w = push;
        } else {
            const float span = rec.DetectRadius - rec.ContactDist;
            w = span > 0 ? push * std::clamp((rec.DetectRadius - rec.Dist) / span, 0.0f, 1.0f) : 0.0f;
        }
        TD3DXVector3 u;
        VecCross(v, rec.Offset, u);
        VecCross(v, u, u);
        if (VecLength(u) > 1e-6f) {
            VecNormalize(u);
            ForceAdd(Scaled(u, -w));
        } else {
            // Along the velocity (or at rest) there is no side to push to:
            // straight away from the obstacle.
            TD3DXVector3 away;
            VecNormalizeTo(rec.Offset, away);
            ForceAdd(Scaled(away, w));
        }
    }
}

void BasePhysicUnitClass::IntegrateVelocity()
{
    if (std::isnan(Velocity->GetLength())) Velocity->SetValue({0, 0, 0});
    ForceSum = {0, 0, 0};
    for (int32_t i = 0; i < ForceCount; ++i) VecAdd(ForceSum, Forces[size_t(i)], ForceSum);
    TD3DXVector3 r;
    Velocity->Add(Scaled(ForceSum, 1 / Mass * StepTime), r);
    if (Velocity->GetLength() > Params->CurMaxVelocity) Velocity->SetLength(Params->CurMaxVelocity);
}

void BasePhysicUnitClass::IntegratePosition()
{
    TD3DXVector3 v;
    Velocity->GetValue(v);
    TVector3d p;
    Owner->GetPositionD(p);
    p.x += double(v.x) * StepTime;
    p.y += double(v.y) * StepTime;
    p.z += double(v.z) * StepTime;
    Owner->SetPositionD(p);
}

void BasePhysicUnitClass::Tick(float dt)
{
    PrefetchStepLines();
    ClearState(STATE_ORIUSEVELOCITYDIR);
    if (IsForsage()) ForsageStep();
    const float s = dt / 1000;
    RampStep(s);
    ClearForces();
    const int32_t type = Params->MovementType;
    if (type == MT_SMALL || type == MT_BARGA || type == MT_PLAYER || type == MT_CONTAINER) {
        TD3DXVector3 pos;
        OwnerPosition(pos);
        Obstacles->UpdatePosition(pos);
    }
    MoveStep(s);
    BrakeStep(s);
    UpdateOrientation();
    ContainerStep();
    if (!IsState(COLLDISABLE)) AvoidObstacles();
    if (type == MT_MISSILE || type == MT_SMALL || type == MT_BARGA || type == MT_PLAYER || type == MT_CONTAINER) {
        IntegrateVelocity();
        IntegratePosition();
        TD3DXVector3 dir, up;
        Velocity->GetDirection(dir);
        // Tested on the direction, not the speed: a speed within the zero
        // tolerance would turn the nose to +X.
        if (VecLength(dir) != 0) {
            if (MatrixClass* o = Owner->GetOrientation()) {
                o->GetAxes(nullptr, nullptr, &up);
                o->GetBasisForDirection(dir, up);
            }
        }
    }
}

void BasePhysicUnitClass::PrefetchStepLines() const
{
    // Only orders read these: the move point in the move step, the turn's
    // angular velocity, and the dynamic obstacles' list in the avoidance
    // (by then its lines are in).
    if (!IsState(DOMOVETOPOINT | DOFOLLOWTOOBJECT) || !Obstacles) return;
    __builtin_prefetch(MovePoint);
    __builtin_prefetch(reinterpret_cast<const char*>(MovePoint) + 64);
    __builtin_prefetch(AngularVelocity);
    const std::vector<TBaseRenderUnit*>& dynamic = Obstacles->DynamicList;
    const char* at = reinterpret_cast<const char*>(dynamic.data());
    const char* end = reinterpret_cast<const char*>(dynamic.data() + dynamic.size());
    for (; at < end; at += 64) __builtin_prefetch(at);
}

void BasePhysicUnitClass::SetPosition(const TVector3d& p) { Owner->SetPositionD(p); }

void BasePhysicUnitClass::ResetMotion()
{
    AngularVelocity->SetValue({0, 0, 0});
    Roll->Reset();
    SetOrientation(AxisX);
}

void BasePhysicUnitClass::SetMatrix(const TD3DXMatrix& m)
{
    ResetMotion();
    Owner->SetMatrix(m);
    Owner->SetPosition({m._41, m._42, m._43});
    Owner->SetMoveDirection({m._11, m._12, m._13});
}
