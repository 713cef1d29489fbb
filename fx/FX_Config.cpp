/*
 * Each configuration gathers what one effect launch needs and answers queries about it. The caller
 * takes one from the factory and fills it with a SetData call, which hands it back through the
 * config reference. Queries for the initiator or target build a new position source tied to the
 * owner, so SetOwner has to come before them. The two burst kinds also hang a helper unit on the
 * scene at query time and place the source on that helper when the burst is not attached. Units
 * and collision data are held as plain pointers and have to stay alive while the configuration is
 * in use.
 */
#include "fx/FX_Config.h"

#include <cstring>

#include "core/Errors.h"
#include "fx/FX_Library.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_Math.h"
#include "scene/RE_Collise.h"
#include "scene/RE_DynamicPosition.h"

namespace {

FXConfiguratorClass TheConfigurator;

}  // namespace

// Initialised with the address of a static object, which is a constant, so it already points there
// when constructors of other static objects run.
FXConfiguratorClass* FXConfigurator = &TheConfigurator;

TEngineObject* FXConfigObject(IFXConfigBase* config)
{
    // Asked twice for every bullet launched: the answer per class is remembered.
    return CachedCast<TEngineObject>(config);
}

// --- FXConfigBase ---------------------------------------------------------------------------

void FXConfigBase::Free()
{
    // The owner is a borrowed pointer, so forgetting it is the whole of the cleanup here.
    Owner_ = nullptr;
    TEngineObject::Free();
}

TEngineObject* FXConfigBase::GetOwner()
{
    // The method goes on after the report: if ReportError returns, the caller gets nullptr and has
    // to test for it, as NewPosition does.
    if (!Owner_) ReportError("FXConfigBase.GetOwner: Owner = nil: use set owner", "mhl");
    return Owner_;
}

// Answers the kind's own id and the common base id with one pointer. The caller passes self
// already converted to the interface, because under multiple inheritance the interface part lies
// at another address than the engine object, and a void pointer can't be adjusted later.
bool FXConfigBase::AnswerConfig(const TGUID& iid, const TGUID& own, IFXConfigBase* self, void** out)
{
    if (iid != own && iid != IID_IFXConfigBase) return false;
    *out = self;
    return true;
}

void* FXConfigBase::NewPosition(const std::string& helper, TBaseRenderUnit* unit)
{
    // GetOwner reports a missing owner itself, so a null result here just makes the query fail.
    // The source is cast to its interface before it turns into void*, for the same address reason
    // as in AnswerConfig.
    TEngineObject* owner = GetOwner();
    if (!owner) return nullptr;
    auto* p = new DynamicPositionClass();
    p->Init(owner, helper, unit);
    return static_cast<IDynamicTargetPosition*>(p);
}

// False has three meanings: the burst is attached, the owner is another kind, or there is no
// owner. Both callers therefore test Owner_ again afterwards.
bool FXConfigBase::OwnerNotAttached(const char* who)
{
    TEngineObject* owner = GetOwner();
    auto* burst = dynamic_cast<FXBurstClass*>(owner);
    // Read as a burst, anything else would be misread.
    if (owner && !burst)
        ReportError(std::string(who) + ": owner is no burst: " + owner->ClassName(), "mhl");
    return burst && burst->IsNotAttached();
}

namespace {

// A helper for a burst to ride on, gone with the burst: helpers would
// otherwise pile up on the unit with every hit.
TBaseRenderUnit* BurstHelper(TBaseRenderUnit* on, const std::string& name, const TD3DXVector3& at, TEngineObject* burst)
{
    // A null unit gives no helper, and the callers turn that into a failed query. AttachKiller is
    // what ties the helper's end to the burst.
    TBaseRenderUnit* helper = on ? on->AddHelper(name, at) : nullptr;
    if (auto* link = dynamic_cast<TBaseRenderUnit*>(burst); helper && link) helper->AttachKiller(link);
    return helper;
}

}  // namespace

// --- Bullet ----------------------------------------------------------------------------------

bool FXConfigBulletClass::QueryInterface(const TGUID& iid, void** out)
{
    if (AnswerConfig(iid, IID_IFXConfigBullet, static_cast<IFXConfigBullet*>(this), out)) return true;
    // The initiator sits at the named helper of the gun, the target on the unit itself, hence the
    // empty name. The query succeeds only if a source was made.
    if (iid == IID_IFXInitiator) return (*out = NewPosition(Helper_, Initiator_)) != nullptr;
    if (iid == IID_IFXTarget) return (*out = NewPosition("", Target_)) != nullptr;
    return TEngineObject::QueryInterface(iid, out);
}

TBaseRenderUnit* FXConfigBulletClass::GetParent()
{
    // Gives the top of the gun's unit tree rather than the gun, and null while SetData has
    // supplied no unit.
    return Initiator_ ? Initiator_->GetRoot() : nullptr;
}

void FXConfigBulletClass::SetData(TBaseRenderUnit* gunUnit, const std::string& helperName, IFXConfigBase*& config,
                                  TBaseRenderUnit* target)
{
    // The gun itself is the default, and a turret without a "burel" descendant keeps it.
    Initiator_ = gunUnit;
    // The exact class only: a kind derived from the turret keeps its own unit.
    if (gunUnit && std::strcmp(gunUnit->ClassName(), "TurretClass") == 0)
        if (TBaseRenderUnit* barrel = gunUnit->FindChildBRU("burel")) Initiator_ = barrel;
    Helper_ = helperName;
    Target_ = target;
    config = this;
}

// --- Burst at a collision ---------------------------------------------------------------------

bool FXConfigBurstClass::QueryInterface(const TGUID& iid, void** out)
{
    if (AnswerConfig(iid, IID_IFXConfigBurst, static_cast<IFXConfigBurst*>(this), out)) return true;
    if (iid == IID_IFXInitiator) {
        *out = nullptr;
        // Called before the Owner_ test on purpose of order: GetOwner inside it reports a missing
        // owner, which the quiet return below would otherwise hide.
        const bool notAttached = OwnerNotAttached("FXConfigBurstClass.QueryInterface");
        if (!Info_ || !Owner_) return false;
        TD3DXVector3 point{};
        Info_->GetPoint(point);
        // A collision that names no hit unit has no frame to ride in.
        TBaseRenderUnit* hit = Info_->GetOtherBRU();
        TBaseRenderUnit* helper = nullptr;
        // A detached burst gets its helper under the root, an attached one under the hit unit,
        // where the point must be in that unit's own space to follow it. With an unrotated unit at
        // (100, 0, 0), a hit at (103, 2, 0) becomes (3, 2, 0).
        if (notAttached || !hit) {
            helper = BurstHelper(Root_, "!attached", point, Owner_);
        } else {
            TD3DXMatrix inverse;
            D3DXMatrixInverse(inverse, nullptr, hit->GetWorldMatrix());
            TD3DXVector3 local{};
            D3DXVec3TransformCoord(local, point, inverse);
            helper = BurstHelper(hit, "attached", local, Owner_);
        }
        *out = helper ? NewPosition("", helper) : nullptr;
        return *out != nullptr;
    }
    return TEngineObject::QueryInterface(iid, out);
}

void FXConfigBurstClass::SetDataCollise(TBaseRenderUnit* unit, IBRUCollisionInfo* info, IFXConfigBase*& config)
{
    Root_ = unit ? unit->GetRoot() : nullptr;
    // A missing root is reported, yet the data is still stored and the configuration handed out; a
    // detached query then fails for want of a helper.
    if (!Root_)
        ReportError("FXConfigBurstClass.SetData:  = nil: no root for " + (unit ? unit->GetObjStrInfo() : "nil"),
                    "mhl");
    Info_ = info;
    config = this;
}

void FXConfigBurstClass::SetDataDynamicPos(TBaseRenderUnit*, const std::string&, IFXConfigBase*& config)
{
    // Cleared before the report, so the caller can't go on with a configuration left in the
    // variable from earlier.
    config = nullptr;
    ReportError("FXConfigBurstClass.SetDataDynamicPos: not supported", "mhl");
}

// --- Burst on a carrier -------------------------------------------------------------------------

bool FXConfigBurstDynamicPosClass::QueryInterface(const TGUID& iid, void** out)
{
    if (AnswerConfig(iid, IID_IFXConfigBurst, static_cast<IFXConfigBurst*>(this), out)) return true;
    if (iid == IID_IFXInitiator) {
        *out = nullptr;
        const bool notAttached = OwnerNotAttached("FXConfigBurstDynamicPosClass.QueryInterface");
        if (!Owner_) return false;
        if (notAttached) {
            TD3DXVector3 at{};
            // The carrier is asked at query time, so a detached burst starts where the carrier is
            // now and stays behind when it moves on. Helper_ plays no part in this branch.
            if (Carrier_) Carrier_->GetPosition(at);
            TBaseRenderUnit* helper = BurstHelper(Root_, "!attached", at, Owner_);
            *out = helper ? NewPosition("", helper) : nullptr;
        } else {
            *out = NewPosition(Helper_, Carrier_);
        }
        return *out != nullptr;
    }
    return TEngineObject::QueryInterface(iid, out);
}

void FXConfigBurstDynamicPosClass::SetDataDynamicPos(TBaseRenderUnit* unit, const std::string& helperName,
                                                     IFXConfigBase*& config)
{
    Carrier_ = unit;
    Helper_ = helperName;
    Root_ = unit ? unit->GetRoot() : nullptr;
    if (!Root_)
        ReportError("FXConfigBurstDynamicPosClass.SetData:  = nil: no root for " +
                        (unit ? unit->GetObjStrInfo() : "nil"),
                    "mhl");
    config = this;
}

void FXConfigBurstDynamicPosClass::SetDataCollise(TBaseRenderUnit*, IBRUCollisionInfo*, IFXConfigBase*& config)
{
    config = nullptr;
    ReportError("FXConfigBurstDynamicPosClass.SetDataCollise: not supported", "mhl");
}

// --- Defect --------------------------------------------------------------------------------------

bool FXConfigDefectClass::QueryInterface(const TGUID& iid, void** out)
{
    if (AnswerConfig(iid, IID_IFXConfigDefect, static_cast<IFXConfigDefect*>(this), out)) return true;
    // Hands out the borrowed pointer itself; with no collision the answer is false and *out is
    // null.
    if (iid == IID_IBRUCollisionInfo) {
        *out = Info_;
        return Info_ != nullptr;
    }
    return TEngineObject::QueryInterface(iid, out);
}

void FXConfigDefectClass::SetData(TBaseRenderUnit* parent, IBRUCollisionInfo* info, IFXConfigBase*& config, float size)
{
    Parent_ = parent;
    Info_ = info;
    Size_ = size;
    config = this;
}

// --- Factory ---------------------------------------------------------------------------------------

IFXConfigBullet* FXConfiguratorClass::CreateBulletConfig()
{
    // Creator_ stores just the pointer, so the text passed has to last as long as the object,
    // which a literal does.
    return new FXConfigBulletClass("FXConfiguratorClass");
}

IFXConfigBurst* FXConfiguratorClass::CreateBurstConfig()
{
    return new FXConfigBurstClass("FXConfiguratorClass");
}

IFXConfigBurst* FXConfiguratorClass::CreateBurstDynamicPosConfig()
{
    return new FXConfigBurstDynamicPosClass("FXConfiguratorClass");
}

IFXConfigDefect* FXConfiguratorClass::CreateDefectConfig()
{
    return new FXConfigDefectClass("FXConfiguratorClass");
}
