#include "scene/RE_DynamicPosition.h"

#include <cstring>
#include <type_traits>
#include <typeinfo>

#include "core/Errors.h"
#include "render/RE_Components.h"
#include "scene/RE_Cannon.h"
#include "scene/RE_Cursor.h"
#include "scene/RE_Helper.h"
#include "scene/RE_Ship.h"
#include "scene/RE_Turret.h"

namespace {

template <class T>
constexpr bool PositionLikeBase()
{
    return std::is_same_v<decltype(&T::GetPosition), void (TBaseRenderUnit::*)(TD3DXVector3&)>;
}

template <class T>
constexpr bool FlightLinkLikeBase()
{
    return std::is_same_v<decltype(&T::GetBPU), bool (TBaseRenderUnit::*)(TEngineObject*&)>;
}

// What a tracked unit's class takes from the base unchanged.
constexpr uint8_t BasePosition = 1, BaseFlightLink = 2;
// A helper's own GetBPU, called without reading the helper's class pointer.
constexpr uint8_t HelperFlightLink = 4;

// The classes positions track most (beam ends, lamps, targets): what each
// takes from the base unchanged (its exact class, not a subclass).
uint8_t BaseReadsOf(const TBaseRenderUnit& unit)
{
    static_assert(PositionLikeBase<TBaseRenderUnit>() && PositionLikeBase<ShipClass>() &&
                  PositionLikeBase<HelperClass>() && PositionLikeBase<MeshClass>() &&
                  PositionLikeBase<CannonClass>() && PositionLikeBase<CursorClass>());
    static_assert(FlightLinkLikeBase<TBaseRenderUnit>() && FlightLinkLikeBase<ShipClass>() &&
                  FlightLinkLikeBase<CursorClass>());
    const std::type_info& type = typeid(unit);
    if (type == typeid(ShipClass) || type == typeid(TBaseRenderUnit) || type == typeid(CursorClass))
        return BasePosition | BaseFlightLink;
    if (type == typeid(HelperClass)) return BasePosition | HelperFlightLink;
    if (type == typeid(MeshClass) || type == typeid(CannonClass)) return BasePosition;
    return 0;
}

}  // namespace

// --- Shared reads ---------------------------------------------------------------------------

bool TDynamicPositionCache::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_IDynamicTargetPosition) {
        *out = static_cast<IDynamicTargetPosition*>(this);
        return true;
    }
    return TEngineObject::QueryInterface(iid, out);
}

IBRUFlightUnit* TDynamicPositionCache::FlightUnit() const
{
    if (!Tracked_) return nullptr;
    TEngineObject* bpu = nullptr;
    bool linked;
    if (BaseReads_ & BaseFlightLink)
        linked = Tracked_->TBaseRenderUnit::GetBPU(bpu);
    else if (BaseReads_ & HelperFlightLink)
        linked = static_cast<HelperClass*>(Tracked_)->HelperClass::GetBPU(bpu);
    else
        linked = Tracked_->GetBPU(bpu);
    return linked ? CachedCast<IBRUFlightUnit>(bpu) : nullptr;
}

namespace {
// The row's 12 bytes in two moves, written to both.
void CopyRow(const TD3DXMatrix& world, TD3DXVector3& kept, TD3DXVector3& out)
{
    uint64_t xy;
    uint32_t z;
    std::memcpy(&xy, &world._41, sizeof xy);
    std::memcpy(&z, &world._43, sizeof z);
    for (TD3DXVector3* to : {&kept, &out}) {
        std::memcpy(&to->x, &xy, sizeof xy);
        std::memcpy(&to->z, &z, sizeof z);
    }
}
}  // namespace

bool TDynamicPositionCache::GetPosition(TD3DXVector3& out)
{
    // A made world's row without a call, so the common read keeps nothing
    // on the stack; the other cases each in a call of its own.
    if (!Tracked_ || !(BaseReads_ & BasePosition)) return ReadPositionFromClass(out);
    if (!Tracked_->WorldIsMade()) return ReadPositionMakingWorld(out);
    CopyRow(Tracked_->GetWorldMatrix(), Position_, out);
    return true;
}

bool TDynamicPositionCache::ReadPositionMakingWorld(TD3DXVector3& out)
{
    CopyRow(Tracked_->GetWorldMatrix(), Position_, out);
    return Tracked_ != nullptr;
}

bool TDynamicPositionCache::ReadPositionFromClass(TD3DXVector3& out)
{
    const bool live = Tracked_ != nullptr;
    if (live) Tracked_->GetPosition(Position_);
    out = Position_;
    return live;
}

bool TDynamicPositionCache::GetHelperBRU(TBaseRenderUnit*& out)
{
    out = Tracked_;
    return out != nullptr;
}

bool TDynamicPositionCache::GetVelocity(TD3DXVector3& out)
{
    IBRUFlightUnit* flight = FlightUnit();
    bool ok = false;
    if (flight) ok = flight->GetVelocity(Velocity_);
    if (!ok) Velocity_ = {};
    out = Velocity_;
    return ok;
}

bool TDynamicPositionCache::GetVelocityVector(IPhVector*& out)
{
    IBRUFlightUnit* flight = FlightUnit();
    out = flight ? flight->GetVelocityPhVector() : nullptr;
    return out != nullptr;
}

bool TDynamicPositionCache::GetMatrix(TD3DXMatrix& out)
{
    const bool live = Tracked_ != nullptr;
    if (live) Matrix_ = Tracked_->GetWorldMatrix();
    out = Matrix_;
    return live;
}

bool TDynamicPositionCache::GetDirection(TD3DXVector3& out)
{
    IBRUFlightUnit* flight = FlightUnit();
    if (!flight) {
        out = {0, 0, 1};
        return false;
    }
    flight->GetUnitAxes(nullptr, nullptr, &out);
    return true;
}

TBaseRenderUnit* TDynamicPositionCache::ResolveTracked(TBaseRenderUnit* unit, const std::string& name)
{
    if (name.empty()) return unit;
    TBaseRenderUnit* helper = nullptr;
    if (!unit->GetHelper(name, helper)) return nullptr;
    return helper;
}

void TDynamicPositionCache::SetTracked(TBaseRenderUnit* unit)
{
    Tracked_ = unit;
    BaseReads_ = unit ? BaseReadsOf(*unit) : 0;
}

void TDynamicPositionCache::Track(TBaseRenderUnit* unit)
{
    SetTracked(unit);
    if (Tracked_) Link(Tracked_);
    TD3DXVector3 v;
    TD3DXMatrix m;
    GetPosition(v);
    GetVelocity(v);
    GetMatrix(m);
}

void TDynamicPositionCache::CopyCachesFrom(const TDynamicPositionCache& other)
{
    Position_ = other.Position_;
    Velocity_ = other.Velocity_;
    Matrix_ = other.Matrix_;
}

// --- DynamicPositionClass -------------------------------------------------------------------

bool DynamicPositionClass::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_IClonable) {
        *out = static_cast<IClonable*>(this);
        return true;
    }
    return TDynamicPositionCache::QueryInterface(iid, out);
}

void DynamicPositionClass::InitLinkOnly(TEngineObject* link)
{
    Link_ = link;
    if (Link_) Link(Link_);
}

void DynamicPositionClass::Init(TEngineObject* link, const std::string& name, TBaseRenderUnit* unit)
{
    // Without a client nobody would ever free the position.
    if (!link) {
        ReportError("DynamicPositionClass.Init: LINK av", "mhl");
        return;
    }
    InitLinkOnly(link);
    HelperName_ = name;
    if (!name.empty() && !unit) {
        ReportError("DynamicPositionClass.Init: bru=nil)", "mhl");
        return;
    }
    TBaseRenderUnit* tracked = unit ? ResolveTracked(unit, name) : nullptr;
    if (unit && !tracked) {
        // Told only when it fails: every bullet's launch makes two positions.
        ReportError("DynamicPositionClass.Init: not [" + unit->GetObjStrInfo() + "].GetHelper(\"" + name + "\",pHelper)",
                    "mhl");
        return;
    }
    Track(tracked);
}

TEngineObject* DynamicPositionClass::Clone(TEngineObject* link)
{
    auto* copy = new DynamicPositionClass();
    copy->InitLinkOnly(link);
    copy->SetTracked(Tracked_);
    if (Tracked_) copy->Link(Tracked_);
    copy->CopyCachesFrom(*this);
    copy->HelperName_ = HelperName_;
    return copy;
}

void DynamicPositionClass::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    // The inherited handling comes first: a client told of the loss may free
    // this position in its handler, and nothing here may touch it afterwards.
    TDynamicPositionCache::Message(sender, msg, param);
    if (msg != EM_SENDER_IS_NO_LONGER_EXISTS || !sender) return;
    // A client tracking itself hits both rules.
    const bool client = ClearLinkIfSender(sender, Link_);
    // The client is gone: forgotten first, so nothing between now and the end
    // of the frame can reach it through this position.
    if (client && !InDestroyList()) Release();
    if (ClearLinkIfSender(sender, Tracked_)) NotifyAllSubscribers(EM_TARGET_LOST, 0);
}

void DynamicPositionClass::Free()
{
    Link_ = nullptr;
    TDynamicPositionCache::Free();
}

// --- DynamicTargetPositionClass -------------------------------------------------------------

void DynamicTargetPositionClass::Init(TEngineObject* target, const std::string& name, TBaseRenderUnit* unit)
{
    Target_ = target;
    if (Target_) Link(Target_);
    if (!name.empty() && !unit) {
        ReportError("DynamicTargetPositionClass.Init: bru=nil)", "mhl");
        return;
    }
    TBaseRenderUnit* tracked = unit ? ResolveTracked(unit, name) : nullptr;
    if (unit && !tracked) {
        ReportError("DynamicTargetPositionClass.Init: not bru.GetHelper(\"" + name + "\",pHelper)", "mhl");
        return;
    }
    Track(tracked);
}

void DynamicTargetPositionClass::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    TDynamicPositionCache::Message(sender, msg, param);
    if (msg != EM_SENDER_IS_NO_LONGER_EXISTS || !sender) return;
    ClearLinkIfSender(sender, Target_);
    if (sender == Tracked_) {
        // Told while the unit still answers, then forgotten.
        NotifyAllSubscribers(EM_TARGET_LOST, 0);
        Tracked_ = nullptr;
    }
}

void DynamicTargetPositionClass::Free()
{
    Target_ = nullptr;
    TDynamicPositionCache::Free();
}

// --- DynamicTargetBRUClass ------------------------------------------------------------------

void DynamicTargetBRUClass::Init(TEngineObject* target)
{
    Target_ = target;
    if (Target_) Link(Target_);
}

bool DynamicTargetBRUClass::GetIDynamicTargetPositionInterface(IDynamicTargetPosition*& out, TEngineObject* target,
                                                               const std::string& name, TBaseRenderUnit* unit)
{
    if (!Position_) {
        Position_ = new DynamicTargetPositionClass();
        Position_->Init(target, name, unit);
    }
    out = Position_;
    return out != nullptr;
}

void DynamicTargetBRUClass::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    TEngineObject::Message(sender, msg, param);
    if (msg == EM_SENDER_IS_NO_LONGER_EXISTS && Target_) {
        if (sender == Target_) {
            DynamicTargetPositionClass* position = Position_;
            Position_ = nullptr;
            if (position) position->Free();
        }
        // Forgetting the target makes a later code 1 release nothing twice.
        Target_ = nullptr;
        if (!InDestroyList()) Release();
    }
}

void DynamicTargetBRUClass::Free()
{
    // The position it made would otherwise outlive every retarget, still
    // telling the target object its unit was lost.
    DynamicTargetPositionClass* position = Position_;
    Position_ = nullptr;
    Target_ = nullptr;
    if (position) position->Free();
    TEngineObject::Free();
}
