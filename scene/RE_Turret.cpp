/*
 * Implements the parts mounted on a ship: slots, plain meshes, turrets and wings, with their
 * script functions and class registration. A turret loads a base and a barrel child; SetTarget
 * gives it a point to follow, and Tick turns that point into angles, steps towards them at limited
 * speed and calls back once on target. Losing the target or its sector sends it back to rest
 * through ResetTarget. A wing makes its nozzles on attachment, lends jets and lamps to the parent
 * ship's controller and takes them back on detachment, so its model must be loaded before
 * OnAttach.
 */
#include "scene/RE_Turret.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <stdexcept>
#include <typeinfo>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/eClassManager.h"
#include "core/misc.h"
#include "render/RE_CMTree.h"
#include "render/RE_MeshTable.h"
#include "render/RE_RenderObject.h"
#include "render/RE_Scene.h"
#include "render/RE_TEngine.h"
#include "scene/RE_DynamicPosition.h"
#include "scene/RE_GameOps.h"
#include "scene/RE_Nozzles.h"
#include "scene/RE_Ship.h"

// --- TurretSlotClass --------------------------------------------------------------------------

void TurretSlotClass::InitBRU(TBaseRenderUnit* parent)
{
    TBaseRenderUnit::InitBRU(parent);
    _Set(BRU_TURRETSLOT | BRU_SLOTMOUNTED);
    _Set2(BRU2_TRANSFORMSPHERES);
}

// --- MeshClass --------------------------------------------------------------------------------

void MeshClass::InitBRU(TBaseRenderUnit* parent)
{
    InitEquipment(parent, BRU_SOLID, BRU2_TRANSFORMSPHERES);
}

// Loads names, spheres and helpers but nothing to draw; that takes AddROFromCM. The unit name
// matters to turrets, which find their barrel by it.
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
    // A missing tree, an unknown object and a failed creation all end in the same report below.
    TRenderObject* ro = tree && tree->FindGeomObj(objectName, geom) ? AddModelRO(tree, objectName, 194) : nullptr;
    if (!ro) {
        ReportError("MeshClass.AddROFromCM: ro not found. " + path + ", " + objectName, "mhl");
        return false;
    }
    // The object's place in the model becomes the unit's mount. TransformTurret puts the elevation
    // in front of this matrix, so the barrel tilts about its own pivot.
    SetBaseMatrix(ro->LocalMatrix);
    return true;
}

// --- TurretClass ------------------------------------------------------------------------------

void TurretClass::InitBRU(TBaseRenderUnit* parent)
{
    InitEquipment(parent, BRU_SOLID | BRU_TURRET | BRU_SLOTMOUNTED, BRU2_ENVAMBIENT | BRU2_TRANSFORMSPHERES);
    // A unit made again starts at rest, with no target.
    ResetTarget();
    // Must follow ResetTarget, which has just set this to 1.
    Returning_ = 0;
    CurYaw_ = CurPitch_ = 0;
    // The full circle is judged once, on the defaults.
    FullCircle_ = std::abs(2 * 3.14159265f - (RightLimit_ - LeftLimit_)) <= 0.05f;
}

// Takes base and barrel from one model file, then replaces the default speeds and limits with
// those the gun's script entry gives. An early return leaves the defaults and makes no barrel,
// which LoadItemModel relies on.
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
    // A barrel from an earlier load is used again, so loading twice does not add a second child.
    if (!Barrel()) {
        Barrel_ = static_cast<MeshClass*>(MeshClass::Class().Init(this));
        Barrel_->_Set(BRU_SLOTMOUNTED);
        AddChild(Barrel_);
    }
    // The name has to stay the one Barrel searches for.
    Barrel_->LoadFromFile(path, "burel", "burel");
    Barrel_->AddROFromCM(path, "cannon");
    const struct {
        const char* Key;
        float* Value;
    } params[] = {{"TurretRotV", &YawSpeed_},       {"BurrelRotV", &PitchSpeed_},    {"RighTurretAngle", &RightLimit_},
                  {"LefTurretAngle", &LeftLimit_}, {"UpBurrelAngle", &UpLimit_}, {"DownBurrelAngle", &DownLimit_}};
    for (const auto& p : params) {
        // The "or {}" parts let a missing table, gun or parameter set come out as empty text
        // instead of an indexing error.
        const std::string text = LuaEvalStr("(((gunmodel or {})[" + LuaQuote(gun) + "] or {}).physic_params or {})[" +
                                            LuaQuote(p.Key) + "]");
        if (text.empty()) continue;
        char* end = nullptr;
        // Reads a leading number and ignores what follows it. The script's values are degrees; the
        // members hold radians.
        const float degrees = std::strtof(text.c_str(), &end);
        // Text that is no number leaves the default rather than a zero sector.
        if (end == text.c_str()) continue;
        *p.Value = degrees / TURRET_DEGREES;
    }
}

// Looks the child up by name until one is found and then keeps the pointer.
MeshClass* TurretClass::Barrel()
{
    if (!Barrel_) Barrel_ = dynamic_cast<MeshClass*>(FindChildBRU("burel"));
    return Barrel_;
}

void TurretClass::OnAttach(TBaseRenderUnit* parent)
{
    MeshClass* barrel = Barrel();
    if (!barrel) {
        ReportError("TurretClass.OnAttach: not FindChildBRU(burel)", "mhl");
        return;
    }
    ScaleMuzzles(barrel, parent);
}

// The index order is a contract with engine_SetTurretParams, whose arguments 2 to 7 arrive here as
// 0 to 5. An index outside that range is ignored.
void TurretClass::SetTurningValue(int index, float radians)
{
    float* values[] = {&YawSpeed_, &PitchSpeed_, &RightLimit_, &LeftLimit_, &UpLimit_, &DownLimit_};
    if (index >= 0 && index < 6) *values[index] = radians;
}

// --- Aiming -----------------------------------------------------------------------------------

namespace {

constexpr float Pi = std::numbers::pi_v<float>;

// The step of d allowed at most limit, either way.
float Clamped(float d, float limit)
{
    // A remainder within the limit is returned whole, so the last step lands on the target instead
    // of swinging past it. With limit 0.1, a difference of -0.5 gives -0.1.
    if (std::abs(d) <= limit) return d;
    return d > 0 ? limit : -limit;
}

}  // namespace

// Yaw is measured in the turret's frame, pitch in that of the barrel's mount. Both use base
// matrices, not the turned ones, so the angles do not depend on where the turret points now. A
// point at (0, 5, 0) in the turret's frame has yaw Pi/2. Without a barrel the outputs are zero and
// the answer is false.
bool TurretClass::GetObjSphericalCoord(const TD3DXVector3& point, TD3DXVector3& local, float& distance, float& yaw,
                                       float& pitch)
{
    local = {};
    distance = yaw = pitch = 0;
    MeshClass* barrel = Barrel();
    if (!barrel) {
        ReportError("TurretClass.GetObjSphericalCoord: ChildBurrel = nil", "mhl");
        return false;
    }
    TD3DXMatrix t = Base_;
    // Without a parent the base matrix alone places the turret in the world.
    if (_PParent) D3DXMatrixMultiply(t, Base_, _PParent->GetWorldMatrix());
    TD3DXMatrix inv;
    D3DXMatrixInverse(inv, nullptr, t);
    TD3DXVector3 q;
    D3DXVec3TransformCoord(q, point, inv);
    // By atan2: arccos of x over the planar length divided by zero straight
    // above, and sign(0) put a target dead behind at yaw 0, inside any sector.
    yaw = std::atan2(q.y, q.x);
    TD3DXMatrix b;
    D3DXMatrixMultiply(b, barrel->GetBaseMatrix(), t);
    D3DXMatrixInverse(inv, nullptr, b);
    D3DXVec3TransformCoord(local, point, inv);
    distance = Vec3Length(local);
    // arccos of a rounded ratio past 1 gave NaN, which no sector test refuses.
    pitch = distance <= 0.0001f ? 0.0f : std::atan2(local.z, std::hypot(local.x, local.y));
    return true;
}

bool TurretClass::InSector(float yaw, float pitch) const
{
    // Limits are inclusive, and NaN fails the comparisons. Since yaw runs from -Pi to Pi, the
    // sector is one unbroken range that cannot reach across the dead-behind direction.
    return LeftLimit_ <= yaw && yaw <= RightLimit_ && DownLimit_ <= pitch && pitch <= UpLimit_;
}

bool TurretClass::AnglesOf(const TD3DXVector3& point, float& yaw, float& pitch)
{
    TD3DXVector3 local;
    float distance = 0;
    return GetObjSphericalCoord(point, local, distance, yaw, pitch);
}

bool TurretClass::IsInSector(const TD3DXVector3& point)
{
    float yaw = 0, pitch = 0;
    return AnglesOf(point, yaw, pitch) && InSector(yaw, pitch);
}

bool TurretClass::IsTargetInSector(TBaseRenderUnit* unit)
{
    if (!unit) return false;
    TD3DXVector3 p;
    unit->GetPosition(p);
    return IsInSector(p);
}

bool TurretClass::IsTurretTurget(TurretClass* turret, TBaseRenderUnit* unit)
{
    if (!turret) {
        ReportError("IsTurretTurget : _turret = nil", "mhl");
        return false;
    }
    return turret->IsTargetInSector(unit);
}

void TurretClass::DropMovePoint()
{
    // The member is cleared before the point is unlinked and released: Message compares senders
    // with it, so a message sent meanwhile cannot start a second reset.
    DynamicTargetPositionClass* point = MovePoint_;
    MovePoint_ = nullptr;
    if (!point) return;
    if (IsSubscriber(point)) Unlink(point);
    // A point already queued for destruction must not be given up a second time.
    if (!point->InDestroyList()) point->Release();
}

bool TurretClass::FollowedPosition(TD3DXVector3& out)
{
    return MovePoint_ && MovePoint_->GetPosition(out);
}

void TurretClass::ResetTarget()
{
    TargetYaw_ = 0;
    TargetPitch_ = 0;
    Callback_ = nullptr;
    CallbackOwner_ = 0;
    HasCallbackOwner_ = false;
    // Lets Tick turn the turret back to zero yaw and pitch once no point is followed.
    Returning_ = 1;
    Aimed_ = 0;
    DropMovePoint();
}

void TurretClass::SetTarget(TBaseRenderUnit* unit, TTurretCallback callback, TEngineObject* owner)
{
    // The old target goes even when the new one is refused. A null unit or one outside the sector
    // therefore just sends the turret back to rest.
    ResetTarget();
    if (!IsTargetInSector(unit)) return;
    Callback_ = callback;
    // Kept by handle: an owner freed before the turret is on target is never
    // called (a stored pointer would call into freed memory).
    CallbackOwner_ = owner ? owner->Handle() : 0;
    HasCallbackOwner_ = owner != nullptr;
    // The point is made with this turret as its parent and reports to it through Message. While it
    // exists, Tick follows it and leaves Returning_ alone.
    MovePoint_ = new DynamicTargetPositionClass();
    MovePoint_->Init(this, "", unit);
    UpdateTargetAngles();
}

void TurretClass::UpdateTargetAngles()
{
    TD3DXVector3 p;
    float yaw = 0, pitch = 0;
    // On failure the previous angles stay; dropping the target is left to Tick.
    if (!FollowedPosition(p) || !AnglesOf(p, yaw, pitch) || !InSector(yaw, pitch)) return;
    TargetYaw_ = yaw;
    TargetPitch_ = pitch;
}

void TurretClass::TransformTurret()
{
    float d = TargetYaw_ - CurYaw_;
    // On a full circle the shorter way is taken: from 3.0 to -3.0 the difference of -6.0 becomes
    // +0.283. A limited turret keeps the long way, because the short one would lead through the
    // directions outside its sector.
    if (FullCircle_ && std::abs(d) > Pi) d = (d > 0 ? -1.0f : 1.0f) * (2 * Pi - std::abs(d));
    // Speed in radians per second times the step in seconds that Tick has stored, so StepTime_
    // must be set before this runs.
    CurYaw_ += Clamped(d, YawSpeed_ * StepTime_);
    // Brings the yaw back into -Pi to Pi after a step across the seam: 3.2 becomes about -3.083.
    if (std::abs(CurYaw_) > Pi) CurYaw_ = (CurYaw_ > 0 ? -1.0f : 1.0f) * (2 * Pi - std::abs(CurYaw_));
    // The barrel's turn about Y tilts +X downwards for positive angles.
    CurPitch_ += Clamped(-TargetPitch_ - CurPitch_, PitchSpeed_ * StepTime_);

    TD3DXMatrix rz, ry;
    D3DXMatrixRotationZ(rz, CurYaw_);
    D3DXMatrixMultiply(Local_, Base_, rz);
    D3DXMatrixRotationY(ry, CurPitch_);
    if (MeshClass* barrel = Barrel()) {
        TD3DXMatrix m;
        D3DXMatrixMultiply(m, ry, barrel->GetBaseMatrix());
        barrel->SetLocalMatrix(m);
    }
    // The turret's own helpers follow the barrel's elevation until the next
    // transform pass.
    if (TBaseRenderUnit* helpers = GetHelpersContainer()) {
        TD3DXMatrix m;
        D3DXMatrixMultiply(m, ry, World_);
        helpers->SmartTransform(&m);
    }
}

void TurretClass::Tick(float dt)
{
    // dt comes in milliseconds.
    StepTime_ = dt * 0.001f;
    TEquipmentUnit::Tick(dt);
    // A pause stops the aiming but not the inherited tick above.
    if (RenderPause && RenderPause->IsPaused()) return;
    if (MovePoint_) {
        TD3DXVector3 p;
        float yaw = 0, pitch = 0;
        // The target is checked again each tick, as ship and target both move. Once it is out of
        // the sector, the turn back starts with the next tick.
        if (!FollowedPosition(p) || !AnglesOf(p, yaw, pitch) || !InSector(yaw, pitch)) {
            ResetTarget();
            return;
        }
        // The target angles as UpdateTargetAngles takes them, from the
        // coordinates just read.
        TargetYaw_ = yaw;
        TargetPitch_ = pitch;
        TransformTurret();
        // Both angles have to be within 0.01 radians, about 0.6 degrees. Aimed_ keeps the callback
        // to one call per target; ResetTarget arms it again.
        if (std::abs(TargetYaw_ - CurYaw_) <= 0.01f && std::abs(TargetPitch_ + CurPitch_) <= 0.01f && !Aimed_) {
            Aimed_ = 1;
            TTurretCallback callback = Callback_;
            TEngineObject* owner = HasCallbackOwner_ ? FindObjectByHandle(CallbackOwner_) : nullptr;
            // The turret goes on following the target here; just the notice to the vanished owner
            // is given up.
            if (HasCallbackOwner_ && !owner) {
                Callback_ = nullptr;
                return;
            }
            // Nothing of the turret is read after this call, so the callback may set a new target
            // or clear the present one. The owner is null if none was given.
            if (callback) callback(owner, this);
        }
        return;
    }
    if (Returning_) {
        TransformTurret();
        // Rest is judged within 0.001 radians; after that the turret is not transformed until a
        // target is set or reset.
        if (std::abs(CurYaw_) <= 0.001f && std::abs(CurPitch_) <= 0.001f) Returning_ = 0;
    }
}

void TurretClass::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    if (msg == EM_TARGET_LOST && sender && sender == MovePoint_) ResetTarget();
    // The point is going away by itself, so the pointer is just forgotten; DropMovePoint would
    // unlink and release it.
    if (msg == EM_SENDER_IS_NO_LONGER_EXISTS && sender && sender == MovePoint_) MovePoint_ = nullptr;
    TEquipmentUnit::Message(sender, msg, param);
}

bool TurretClass::DiscardBRU()
{
    // Gives the followed point back before the inherited discard.
    ResetTarget();
    return TEquipmentUnit::DiscardBRU();
}

void TurretClass::Free()
{
    // Freed at once unless it is already queued: nobody else would free it.
    DynamicTargetPositionClass* point = MovePoint_;
    MovePoint_ = nullptr;
    if (point) {
        if (IsSubscriber(point)) Unlink(point);
        if (!point->InDestroyList()) point->Free();
    }
    TEquipmentUnit::Free();
}

bool TurretClass::LoadItemModel(const std::string& gun)
{
    // LoadFromFile has no result of its own; the barrel, made after the base was found, is the
    // sign of success.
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
    // Just INozzles may create the controller. INozzlesControl asks for an existing one, which
    // lets a caller find out without making it.
    if (iid == IID_INozzles || iid == IID_INozzlesControl)
        return QueryNozzles(this, Nozzles_, iid == IID_INozzles, iid, out);
    return TEquipmentUnit::QueryInterface(iid, out);
}

// Builds with the base mesh in place of levels of detail. The builder serves one build and is
// freed here; the model name is kept because OnAttach needs it for the nozzles. The result is 0 in
// any case.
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

// Gives two answers: ship says whether there is a parent ship, the result whether its controller
// could be had. OnAttach stays silent without a ship but reports a ship without a controller.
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
    // Brings the wing to its place on the parent before nozzles are made.
    if (parent) SmartTransform(&parent->GetWorldMatrix());
    // Set ahead of the early returns, so OnDetach also tidies up after an attachment that stopped
    // halfway.
    Attached_ = true;
    void* p = nullptr;
    if (!QueryNozzles(this, Nozzles_, true, IID_INozzles, &p) || !p) return;
    auto* own = static_cast<INozzles*>(p);
    if (!MeshName_.empty() && GameMeshTable) {
        TEngineObject* model = GameMeshTable->GetMesh(MeshName_);
        // A mesh unknown to the table ends the attachment, and the ship is given nothing.
        if (!model) return;
        const std::string path = MeshModelFile(MeshChildText(model, "path"), MeshChildText(model, "name"));
        own->CreateNozzles(model, CMTreeManager().GetCMTree(path));
    }
    TBaseRenderUnit* ship = nullptr;
    INozzles* theirs = ShipNozzles(this, ship);
    // With no ship the wing simply keeps its jets and lamps to itself.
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
    // DiscardBRU calls this too, so a wing already detached must pass through without effect.
    if (!Attached_) return;
    Attached_ = false;
    void* p = nullptr;
    // Asks without creating: a wing that never got a controller has nothing to take back.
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
    // Comes last, because own was obtained through this handle and is used up to the line above.
    ForgetNozzles(Nozzles_);
}

bool WingClass::DiscardBRU()
{
    OnDetach();
    // Needed besides OnDetach, which returns at once for an unattached wing; QueryInterface can
    // have made a controller for such a wing as well.
    ForgetNozzles(Nozzles_);
    return TEquipmentUnit::DiscardBRU();
}

// --- registration -----------------------------------------------------------------------------

// --- script functions -------------------------------------------------------------------------

namespace {

// A decimal integer and nothing else; anything more is a fault of the script.
int32_t TurretArgInt(const std::string& text, int i)
{
    int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, value);
    // Both tests are needed: the first catches empty text and overflow, the second leftovers.
    // "-30" passes, while "12.5", "12 " and "+5" throw.
    if (ec != std::errc() || p != end)
        throw std::invalid_argument("engine_SetTurretParams: not an integer: " + text + " (argument " +
                                    std::to_string(i) + ")");
    return value;
}

// Takes the turret's handle and six whole numbers in degrees, in the order of SetTurningValue.
// Empty text leaves that value as it is. Nothing is returned to the script, whether the call works
// or not.
int engine_SetTurretParams(lua_State* L)
{
    if (LuaArgCount(L) != 7) {
        ReportError("engine_SetTurretParams: NumElements<>7", "mhl");
        return 0;
    }
    const int32_t id = ads2i(LuaArgStr(L, 1), "engine_SetTurretParams: turret");
    auto* unit = FindObjectByHandleAs<TBaseRenderUnit>(static_cast<uint32_t>(id));
    // Exactly a turret of the root's tree: any other unit of the tree had
    // turret fields written over its own.
    auto* turret = unit && typeid(*unit) == typeid(TurretClass) && TEngine && TEngine->ContainsBRU(unit)
                       ? static_cast<TurretClass*>(unit)
                       : nullptr;
    if (!turret) {
        ReportError("engine_SetTurretParams : not TEngine.FindShipBRU( TBaseRenderUnit(turret))", "mhl");
        return 0;
    }
    // Every value is read before any is stored: a bad one changes nothing.
    float values[6] = {};
    // Tells an omitted value from a given 0, which is a valid limit or speed.
    bool given[6] = {};
    for (int i = 0; i < 6; ++i) {
        const std::string text = LuaArgStr(L, i + 2);
        if (text.empty()) continue;
        // A value of 90 is stored as about 1.571. A throw from here leaves before the storing loop
        // has begun.
        values[i] = DegToRad(static_cast<float>(TurretArgInt(text, i + 2)));
        given[i] = true;
    }
    for (int i = 0; i < 6; ++i)
        if (given[i]) turret->SetTurningValue(i, values[i]);
    return 0;
}

// Each text makes its own function, so a script that still calls one of these names gets a report
// under that name.
template <const char* Text>
int Retired(lua_State*)
{
    ReportError(Text, "mhl");
    return 0;
}

// Named arrays, because a string literal cannot be a template argument.
constexpr char CreateVEffectText[] = "engine_CreateVEffect: no more supported";
constexpr char AddSlotText[] = "engine_AddSlot: NO MORE SUPPORTED";
constexpr char AddTurretToSlotText[] = "engine_AddTurretToSlot: NO MORE SUPPORTED";
constexpr char AddGunToSlotText[] = "engine_AddGunToSlot: NO MORE SUPPORTED";

}  // namespace

void RE_RegisterTurretScriptFunctions()
{
    SetEngineFunction("engine_SetTurretParams", LuaSafe<engine_SetTurretParams>);
    SetEngineFunction("engine_CreateVEffect", LuaSafe<Retired<CreateVEffectText>>);
    SetEngineFunction("engine_AddSlot", LuaSafe<Retired<AddSlotText>>);
    SetEngineFunction("engine_AddTurretToSlot", LuaSafe<Retired<AddTurretToSlotText>>);
    SetEngineFunction("engine_AddGunToSlot", LuaSafe<Retired<AddGunToSlotText>>);
}

void RE_InstallItemBodies()
{
    // The names are the keys under which the class manager finds these makers, so they must match
    // what callers ask for.
    ClassManager().RegisterClass({"CannonClass", []() -> TEngineObject* { return new CannonClass(); }});
    ClassManager().RegisterClass({"TurretClass", []() -> TEngineObject* { return new TurretClass(); }});
    ClassManager().RegisterClass({"WingClass", []() -> TEngineObject* { return new WingClass(); }});
}
