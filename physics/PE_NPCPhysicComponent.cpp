/*
 * Turns orders into states, a target and a speed limit that the base class's step then works from.
 * The move, follow, stop, container and teleport orders go through StopOrder first, so an old
 * order's states are gone before new ones are set. Following is arranged by messages: the follower
 * links to its leader and sends EM_FOLLOW_ME, and the leader keeps the follower lists from which
 * GetFormationPosition works out slots. One done callback at a time is held beside the order, and
 * it leaves its field before it is called.
 */
#include "physics/PE_NPCPhysicComponent.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "core/Errors.h"
#include "platform/rtl.h"
#include "render/RE_Geometry.h"
#include "render/RE_TEngine.h"

namespace {

bool MovesAmongShips(int32_t type)
{
    return type == MT_SMALL || type == MT_BARGA || type == MT_PLAYER || type == MT_CONTAINER;
}

// Runs f; a fault other than a shut-down becomes the fatal report text.
template <class F>
void Guarded(const char* text, F&& f)
{
    // The shut-down handler stands first because handlers are tried in order; behind the general
    // one, a shut-down derived from std::exception would be reported as a fault and go no further.
    try {
        f();
    } catch (const EShutdownRequested&) {
        throw;
    } catch (const std::exception&) {
        ReportError(text, "mhl");
    }
}

}  // namespace

TNPCPhysicComponent::TNPCPhysicComponent(IOwnerPhObj* owner, TShipPhysicParams* params, IRollComponent* roll)
    : BasePhysicUnitClass(owner, params, roll)
{
    // The mask decides whom this unit avoids, and it need not be mutual: a container takes small
    // ships as obstacles, but a small ship's mask has no MT_CONTAINER. Other types return with
    // mask 0, so AddDynamicObstacle keeps nothing for them.
    switch (Params->MovementType) {
        case MT_SMALL:
        case MT_PLAYER:
            DynamicMask = MT_SMALL | MT_BARGA | MT_PLAYER;
            break;
        case MT_BARGA:
            DynamicMask = MT_BARGA;
            break;
        case MT_CONTAINER:
            DynamicMask = MT_SMALL | MT_BARGA | MT_PLAYER | MT_CONTAINER;
            break;
        default:
            return;
    }
    MeetCreatedShips();
}

// Introduces the new unit and the ships already created to each other, in both directions. Each
// side is offered only when the offered unit has UseInFindWay, and the receiver's
// AddDynamicObstacle still filters by its own mask. Without an engine or a ship list nothing is
// done.
void TNPCPhysicComponent::MeetCreatedShips()
{
    if (!TEngine) return;
    IShipsOps* ships = TEngine->GetShipsOps();
    if (!ships) return;
    TBaseRenderUnit* own = Owner->GetOwnerBRU();
    // A copy: adding obstacles links, and links must not run over the list.
    const std::vector<TBaseRenderUnit*> created = ships->GetCreatedShips();
    for (TBaseRenderUnit* unit : created) {
        if (!unit || unit == own) continue;
        BaseAIUnitClass* flight = FlightOf(unit);
        if (!flight || !MovesAmongShips(flight->GetMovementType()) || !flight->NPCComponent) continue;
        if (own && Params->UseInFindWay) flight->NPCComponent->AddDynamicObstacle(own);
        if (flight->PhysicParams.UseInFindWay) AddDynamicObstacle(unit);
    }
}

bool TNPCPhysicComponent::QueryInterface(const TGUID& iid, void** out)
{
    // The cast matters: INPCController is the second base, so its address inside the object
    // differs from that of this, and a plain this stored through void** would call through the
    // wrong table.
    if (iid == IID_INPCController) {
        *out = static_cast<INPCController*>(this);
        return true;
    }
    return BasePhysicUnitClass::QueryInterface(iid, out);
}

// --- The done callback -----------------------------------------------------------------------

void TNPCPhysicComponent::SetDoneCallback(TEngineObject* done)
{
    // Giving the same callback again keeps its link and its flag; going on would drop the link and
    // make it anew.
    if (done == DoneCallback) return;
    TakeDoneCallback();
    DoneCallback = done;
    // Held by a link: a freed task reads as code 1, never as a dangling call.
    DoneCallbackLinked = DoneCallback && !IsSubscriber(DoneCallback);
    if (DoneCallbackLinked) Link(DoneCallback);
}

// Empties the field and the flag before touching the links, then undoes the link on both sides,
// but only if SetDoneCallback made it. Returns null when no callback was set.
TEngineObject* TNPCPhysicComponent::TakeDoneCallback()
{
    TEngineObject* done = DoneCallback;
    const bool linked = DoneCallbackLinked;
    DoneCallback = nullptr;
    DoneCallbackLinked = false;
    if (!done) return nullptr;
    // A callback linked already in another role (a follower, a leader)
    // keeps that link.
    const bool otherRole = std::any_of(Followers.begin(), Followers.end(),
                                       [&](BasePhysicUnitClass* f) { return f == done; });
    if (linked && !otherRole) {
        // Either side may have let go already, so each is asked before it is removed.
        if (IsSubscriber(done)) RemoveSubscriber(done);
        if (done->IsSubscriber(this)) done->RemoveSubscriber(this);
    }
    return done;
}

void TNPCPhysicComponent::OnOrderDone()
{
    // Out of the field before the call: a stop, a teleport or a freed sender
    // ending the order again (or the callback giving a new order) must not
    // call it a second time.
    TEngineObject* done = TakeDoneCallback();
    // With no callback, or one that does not answer IOrderDoneCallback, the order ends silently.
    if (auto* callback = CachedCast<IOrderDoneCallback>(done)) callback->OrderDone();
}

// --- Step --------------------------------------------------------------------------------------

void TNPCPhysicComponent::Tick(float dt)
{
    if (!Owner || !Owner->GetOwnerBRU()) {
        ReportStepError("TNPCPhysicComponent.Tick: OwnerBRU=nil - tick was called after obj release");
        return;
    }
    Guarded("TNPCPhysicComponent.Tick: AV", [&] {
        // Milliseconds to seconds: 16 gives 0.016. A dt of 1000 gives exactly 1 and still runs,
        // while 1500 gives 1.5 and leaves before the base step.
        StepTime = dt * 0.001f;
        if (StepTime > 1) return;
        // Must be read before the base step, which may turn the unit; afterwards the old forward
        // axis would be lost.
        if (MatrixClass* o = Owner->GetOrientation()) o->GetAxes(&PrevForward, nullptr, nullptr);
        BasePhysicUnitClass::Tick(dt);
    });
}

void TNPCPhysicComponent::SetEnabled(bool on)
{
    Enabled = on;
    if (!on) {
        ClearAllStates();
        ClearModes();
    }
}

// --- Orders ------------------------------------------------------------------------------------

void TNPCPhysicComponent::StopOrder()
{
    // Sent while the links still stand: a leader that hears it takes this unit off its lists in
    // Message. This also lets a unit follow the same leader again without AddFollower reporting a
    // duplicate.
    NotifyAllSubscribers(EM_STOP_FOLLOWING, 0);
    ClearAllStates();
    OffForsage(0);
}

void TNPCPhysicComponent::ApproachToObjectByName(const std::string& name, const std::string&, const std::string&)
{
    TBaseRenderUnit* unit = nullptr;
    // An unknown name leaves the current order running, since StopOrder is reached only inside
    // MoveToObject.
    if (TEngine && TEngine->FindBRUByName(name, unit) && unit) MoveToObject(unit, nullptr);
}

void TNPCPhysicComponent::AddDynamicObstacle(TBaseRenderUnit* unit)
{
    BaseAIUnitClass* flight = FlightOf(unit);
    // Movement types are bits, tested against the mask. Going through uint32_t keeps a negative
    // type from being sign-extended into the upper 32 bits.
    if (flight && (DynamicMask & uint64_t(uint32_t(flight->GetMovementType())))) Obstacles->AddDynamicObj(unit);
}

void TNPCPhysicComponent::MoveToPoint(const TD3DXVector3& point, const TD3DXVector3* endDirection, float, float,
                                      const std::string&)
{
    MoveToPoint(point, endDirection, nullptr);
}

void TNPCPhysicComponent::MoveToPoint(const TD3DXVector3& point, const TD3DXVector3* endDirection,
                                      TEngineObject* done)
{
    StopOrder();
    SetState(DOMOVETOPOINT);
    MovePoint->SetPoint(point);
    MovePoint->SetEndDirection(endDirection);
    SetDoneCallback(done);
}

void TNPCPhysicComponent::MoveToObject(TBaseRenderUnit* unit, TEngineObject* done)
{
    StopOrder();
    SetState(DOMOVETOPOINT);
    SetDoneCallback(done);
    MovePoint->SetTarget(unit);
}

void TNPCPhysicComponent::FollowByName(const std::string& name, const std::string&, float distance, bool useForsage,
                                       int32_t kind)
{
    TBaseRenderUnit* unit = nullptr;
    if (TEngine && TEngine->FindBRUByName(name, unit) && unit)
        DoFollowToObject(unit, useForsage, nullptr, kind, distance);
}

void TNPCPhysicComponent::DoFollowToObject(TBaseRenderUnit* unit, bool useForsage, TEngineObject* done, int32_t kind,
                                           float distance)
{
    StopOrder();
    if (!unit) {
        ReportError("TNPCPhysicComponent.DoFollowToObject: bru = nil", "mhl");
        return;
    }
    TBaseRenderUnit* ship = unit;
    // FindShipBRU takes its argument by reference and may change it, hence the copy. Only a unit
    // that comes back as itself is followed; otherwise the call ends here with the earlier order
    // already stopped.
    if (!TEngine || !TEngine->FindShipBRU(ship) || ship != unit) return;
    BaseAIUnitClass* flight = FlightOf(unit);
    if (!flight) {
        ReportError("TNPCPhysicComponent.DoFollowToObject: bpu=nil: ", "mhl");
        return;
    }
    TNPCPhysicComponent* leader = flight->NPCComponent;
    // Following oneself would make the unit its own leader and follower,
    // chasing a slot that moves with it.
    if (leader == this) return;
    SetState(DOFOLLOWTOOBJECT);
    if (useForsage) SetState(FOLLOWUSERUNDOWN);
    MovePoint->SetTarget(unit);
    FollowDistance = distance;
    if (!leader) {
        ReportError("TNPCPhysicComponent.AIFollowToObj : not bpu.GetNPCControllerInterface( NPCController)", "mhl");
        return;
    }
    // The leader is linked before the callback is set. If both are the same object,
    // SetDoneCallback then finds the link there and does not count it as its own, so the end of
    // the order does not cut the leader's link.
    if (!leader->IsSubscriber(this)) Link(leader);
    SetDoneCallback(done);
    // An earlier SetVelocity may have left a lower limit; following starts from the unit's full
    // one.
    SetCurrentMaxVelocity(Params->MaxVelocity);
    // Called directly, so this unit is on the leader's lists when the order returns; kind decides
    // whether it also gets a formation slot.
    leader->Message(this, EM_FOLLOW_ME, kind);
}

void TNPCPhysicComponent::Stop()
{
    StopOrder();
    SetState(D0STOP);
}

void TNPCPhysicComponent::SetVelocity(TEngineObject* done, float v)
{
    v = std::max(v, 0.0f);
    const float speed = Velocity ? Velocity->GetLength() : 0.0f;
    // The ramp starts from the real speed, not the old limit. With limit 100, speed 80 and v 30,
    // the limit drops to 80 and RampFloor becomes 30. With speed 20 and v 30 there is nothing to
    // slow down, so the limit becomes 30 at once.
    if (v <= Params->CurMaxVelocity && v <= speed) {
        SetDoneCallback(done);
        SetCurrentMaxVelocity(speed);
        RampFloor = v;
        RampActive = true;
    } else {
        SetCurrentMaxVelocity(v);
        ClearState(D0STOP);
        RampActive = false;
    }
}

void TNPCPhysicComponent::ContainerStart()
{
    StopOrder();
    if (Params->MovementType != MT_CONTAINER) return;
    SetState(CONTAINERMOVE);
    // A container already moving at 1 or more keeps its course and spin; only a nearly still one
    // gets a new push.
    if (!(Velocity->GetLength() < 1.0f)) return;
    TD3DXVector3 r{float(rtl::RandomFloat()) - 0.5f, float(rtl::RandomFloat()) - 0.5f,
                   float(rtl::RandomFloat()) - 0.5f};
    // Three draws of exactly 0.5 give a zero vector, which has no direction to normalize, so a
    // fixed axis stands in.
    if (VecLength(r) == 0)
        r = {0, 0, 1};
    else
        VecNormalize(r);
    // The same unit vector serves as spin axis and, scaled to MaxVelocity, as drift, so the
    // container turns about its line of travel.
    AngularVelocity->SetValue(r);
    TD3DXVector3 v;
    VecScale(r, v, Params->MaxVelocity);
    Velocity->SetValue(v);
    SetTargetVector(v);
    ContainerSpin = Params->MaxRotateVelocity;
}

void TNPCPhysicComponent::SetPosition(double x, double y, double z)
{
    StopOrder();
    BasePhysicUnitClass::SetPosition(TVector3d{x, y, z});
}

void TNPCPhysicComponent::AITeleportToPoint(const TD3DXMatrix& m)
{
    StopOrder();
    SetMatrix(m);
}

// --- Followers ---------------------------------------------------------------------------------

void TNPCPhysicComponent::AddFollower(BasePhysicUnitClass* unit, int32_t kind)
{
    if (!unit) return;
    if (IsFollower(unit)) {
        ReportError("TNPCPhysicComponent.AddFollower - уже существует", "mhl");
        return;
    }
    Followers.push_back(unit);
    // Formation holds a subset of Followers; a follower of another kind is placed straight behind
    // the leader by GetFormationPosition.
    if (kind == FOLLOW_IN_FORMATION) Formation.push_back(unit);
}

bool TNPCPhysicComponent::RemoveFollower(BasePhysicUnitClass* unit)
{
    const auto it = std::find(Followers.begin(), Followers.end(), unit);
    if (!unit || it == Followers.end()) return false;
    Followers.erase(it);
    std::erase(Formation, unit);
    // Slots follow from the place in Formation, so a removal shifts those behind it: if the first
    // of three leaves, the third goes from s = -2 to s = 1. Clearing HARDSETPOS stops members
    // being held to their old places.
    for (BasePhysicUnitClass* member : Formation) member->ClearState(HARDSETPOS);
    return true;
}

bool TNPCPhysicComponent::IsFollower(const BasePhysicUnitClass* unit) const
{
    return unit && std::find(Followers.begin(), Followers.end(), unit) != Followers.end();
}

// Works in the leader's roll axes and adds the offset to the position passed in. With a null
// follower, or one without an owner, position stays as it was.
void TNPCPhysicComponent::GetFormationPosition(BasePhysicUnitClass* follower, TD3DXVector3& position)
{
    if (!follower || !follower->Owner) return;
    TD3DXVector3 a, b, c;
    Roll->GetAxes(&a, &b, &c);
    // Only the radii: a copy of the records would copy their names.
    TD3DXVector3 ownCentre, otherCentre;
    float r1 = 0, r2 = 0;
    Owner->GetBoundingSphereWorld(ownCentre, r1);
    follower->Owner->GetBoundingSphereWorld(otherCentre, r2);
    const auto it = std::find(Formation.begin(), Formation.end(), follower);
    if (it == Formation.end()) {
        // Straight behind, the two collision radii apart.
        const float c1 = Params->CollDist * r1, c2 = follower->Params->CollDist * r2;
        // With CollDist 1.5 on both and radii 10 and 20, the follower stands 15 + 30 = 45 behind.
        VecScale(a, a, -(c1 + c2));
        VecAdd(position, a, position);
        return;
    }
    // Slots alternate sides: i = 0, 1, 2, ... give s = -1, 1, -2, 2, ...
    const int32_t n = int32_t(it - Formation.begin()) + 1;
    const float s = n % 2 == 0 ? float(n / 2) : -float(n / 2 + 1);
    // The first pair has f = 0 and keeps the whole FormationAhead; each further pair falls back by
    // one forward spacing. With the default values, s = 2 gives f = -1, so 125 - 50 = 75 ahead.
    const float f = 1 - std::fabs(s);
    const float sign = s > 0 ? 1.0f : -1.0f;
    TD3DXVector3 offset, part;
    VecScale(a, offset, f * FormationSpacing.x + FormationAhead);
    // The radii are added once, on the slot's own side, so the gap holds for large hulls too. With
    // radii 10 and 20 and side spacing 100, s = -1 gives -130 and s = 2 gives 230.
    VecScale(b, part, sign * (r1 + r2) + s * FormationSpacing.y);
    VecAdd(offset, part, offset);
    VecScale(c, part, s * FormationSpacing.z);
    VecAdd(offset, part, offset);
    VecAdd(position, offset, position);
}

// --- Messages and end --------------------------------------------------------------------------

void TNPCPhysicComponent::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    Guarded("TNPCPhysicComponent.Message AV", [&] {
        // Null when the sender is not a physics unit, such as a task; AddFollower and
        // RemoveFollower both accept that.
        auto* unit = CachedCast<BasePhysicUnitClass>(sender);
        switch (msg) {
            case EM_SENDER_IS_NO_LONGER_EXISTS:
                // A freed callback is forgotten first: the order ends, but
                // nobody calls into the object being freed.
                if (ClearIntfIfSameObject(sender, DoneCallback)) DoneCallbackLinked = false;
                StopMove();
                RemoveFollower(unit);
                break;
            case EM_FOLLOW_ME:
                AddFollower(unit, param);
                break;
            case EM_STOP_FOLLOWING:
                // The follower took a new order; the link stays.
                RemoveFollower(unit);
                break;
            default:
                break;
        }
    });
    // The base class hears each code too, after the follower lists have been brought up to date.
    BasePhysicUnitClass::Message(sender, msg, param);
}

void TNPCPhysicComponent::Free()
{
    Guarded("TNPCPhysicComponent.Free: AV - c_FollowersList.Free", [&] { Followers.clear(); });
    Guarded("TNPCPhysicComponent.Free: AV - c_FormationList.Free", [&] { Formation.clear(); });
    // Dropped without a call and before the base Free, so an order ended from there has nobody
    // left to tell.
    DoneCallback = nullptr;
    Guarded("TNPCPhysicComponent.Free: AV - inherited Free", [&] { BasePhysicUnitClass::Free(); });
}
