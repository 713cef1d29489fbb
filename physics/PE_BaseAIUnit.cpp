/*
 * Keeps a ship's position, orientation, scale and velocity and turns them into a world matrix.
 * Init takes its settings from PhConfigObjClass, which reads them from the mesh's physic_params
 * node, and sets up a player and an NPC component around shared flight state; PlayerControl
 * decides which of the two steps in a Tick. After the step ComposeMatrix builds WorldMatrix, and
 * UpdateBRUMatrix or CopyMatrixToOwnerUnit passes it to the render unit. TRollComponent works on
 * two bases: its own, without the automatic bank, and the ship's Orientation, which receives that
 * bank on top.
 */
#include "physics/PE_BaseAIUnit.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <optional>

#include "core/Errors.h"
#include "core/misc.h"
#include "physics/PE_NPCPhysicComponent.h"
#include "physics/PE_PlayerPhysicComponentUnit.h"
#include "physics/PE_Vectors.h"
#include "render/RE_MeshTable.h"
#include "scene/RE_PhysicOps.h"

namespace {
const TD3DXVector3 WorldUp{0, 0, 1};

float Sign(float x) { return x > 0 ? 1.0f : x < 0 ? -1.0f : 0.0f; }
}  // namespace

// Owns Basis, but only borrows the orientation and the parameters. Both have to outlive this
// component, and later changes to the parameters take effect in the next step.
TRollComponent::TRollComponent(MatrixClass* orientation, const TShipPhysicParams* params)
    : Basis(new MatrixClass()), UserRollMax(DegToRad(90)), Orientation(orientation), Params(params)
{
}

bool TRollComponent::QueryInterface(const TGUID& iid, void** out)
{
    // The cast selects the address of that interface inside the object; a bare this stored as
    // void* need not point at it.
    if (iid == IID_IRollComponent) {
        *out = static_cast<IRollComponent*>(this);
        return true;
    }
    if (iid == IID_IRollBasis) {
        *out = static_cast<IRollBasis*>(this);
        return true;
    }
    return TEngineObject::QueryInterface(iid, out);
}

void TRollComponent::Free()
{
    if (Basis) Basis->Free();
    Basis = nullptr;
    TEngineObject::Free();
}

// More than a setter: it runs a whole step of levelling and banking, so two calls in one frame
// roll the ship twice.
void TRollComponent::SetTurnRate(float stepTime, float turnRate)
{
    StepTime = stepTime;
    AutoRollStep(turnRate);
}

// Gives the basis without the automatic bank, which AutoRollStep writes to Orientation only.
void TRollComponent::GetMatrix(TD3DXMatrix& out) { out = Basis->Matrix; }

void TRollComponent::GetAxes(TD3DXVector3* forward, TD3DXVector3* side, TD3DXVector3* up)
{
    Basis->GetAxes(forward, side, up);
}

// Clears the automatic bank only; the user's roll, its target and BaseUp stay as they are.
void TRollComponent::Reset()
{
    StepTime = 0;
    RollRate = 0;
    RollAngle = 0;
}

// x is a share of UserRollMax, and 0 stands for all of it: with a maximum of 90 degrees, 0 and 1
// both aim at 90 and 0.5 aims at 45. RollRight does the same with the opposite sign.
void TRollComponent::RollLeft(float x) { UserRollTarget = x == 0 ? UserRollMax : x * UserRollMax; }
void TRollComponent::RollRight(float x) { UserRollTarget = x == 0 ? -UserRollMax : -x * UserRollMax; }

// Squares the remembered up vector to the forward direction (u), does the same with the world's up
// (w), and measures the angle between them. With levelling on, up is turned toward w by the share
// StepTime of that angle; otherwise it is turned by the user's roll. The result goes out through
// up and is kept in BaseUp.
void TRollComponent::LevelStep(const TD3DXVector3& f, TD3DXVector3& up)
{
    // Closes the share StepTime of the gap: a gap of 90 degrees with a step of 0.1 shrinks by 9.
    // This goes on while levelling is on, although the roll is not applied then.
    UserRoll += (UserRollTarget - UserRoll) * StepTime;
    TD3DXVector3 s, u, w, n;
    VecCross(BaseUp, f, s);
    VecNormalize(s);
    VecCross(f, s, u);
    VecNormalize(u);
    VecCross(WorldUp, f, w);
    VecCross(f, w, w);
    const float theta = VecAngleBetween(u, w);
    VecCross(w, u, n);
    VecNormalize(n);
    // n points along f or against it, depending on the side to which the ship leans, and so gives
    // the turn its direction.
    const float g = Sign(VecDot(f, n));
    // Turning by -a about f is the axis-rotation helper's turn by a.
    VecRotateAroundAxis(u, f, up, Levelling ? theta * StepTime * g : UserRoll * StepTime);
    VecNormalize(up);
    Basis->GetBasisForDirection(f, up);
    // Forward along the level up leaves no up to level: the basis's own
    // substitute keeps one, where a zero BaseUp would stay zero for good.
    if (VecLength(up) == 0) Basis->GetAxes(nullptr, nullptr, &up);
    // The next step starts from here, so turns add up from step to step. The automatic bank is
    // added later to a separate vector and does not get in.
    BaseUp = up;
}

void TRollComponent::AutoRollStep(float x)
{
    // Without auto roll the bank still follows the turns, but only up to a third of the limit: 45
    // degrees become 15.
    const float m = AutoRoll ? Params->MaxRollAngle : Params->MaxRollAngle / 3;
    TD3DXVector3 f, up;
    Orientation->GetAxes(&f, nullptr, nullptr);
    LevelStep(f, up);
    // A mesh without a rotate-velocity limit has 0 here: no turn is then no
    // bank, where 0 / 0 would push a NaN through the clamp into the angle.
    float desired;
    // The wanted bank is in proportion to the turn rate: half the maximum rate with a limit of 30
    // degrees wants 15, and twice the maximum is held at 30. The clamp uses the absolute value
    // because its lower bound must not lie above the upper one.
    if (Params->MaxRotateVelocity == 0 || std::isnan(x))
        desired = x > 0 ? m : x < 0 ? -m : 0.0f;
    else
        desired = std::clamp(x / Params->MaxRotateVelocity * m, -std::fabs(m), std::fabs(m));
    // Works like a damped spring: the gap to the wanted bank changes the rate, the rate changes
    // the angle, and only then does the rate fade. A fading of 5 with a step of 0.02 leaves 90
    // percent of it.
    RollRate += (desired - RollAngle) * Params->RollForceMultiply * StepTime;
    const float a = RollAngle + RollRate * StepTime;
    RollRate *= 1 - (AutoRoll ? Params->RollFading : 5.0f) * StepTime;
    TD3DXVector3 banked;
    VecRotateAroundAxis(up, f, banked, a);
    RollAngle = a;
    // Only Orientation gets the banked up vector. Writing it into Basis as well would make
    // LevelStep level the bank away and the next step add it again.
    Orientation->GetBasisForDirection(f, banked);
}

// --- PhConfigObjClass --------------------------------------------------------------------------

namespace {
// "true"/"false" in any case, or a number (non-zero is true); nullopt for
// any other text.
std::optional<bool> BooleanText(const std::string& text)
{
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "true") return true;
    if (lower == "false") return false;
    // strtod skips leading white space by itself, so text such as " 1" has to be refused here.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return std::nullopt;
    char* end = nullptr;
    // strtod sets errno on overflow but does not clear it on success, so an older error would
    // otherwise be taken for this number's.
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    // The number has to use up the whole text: "1" passes, "1x" does not.
    if (end != text.c_str() + text.size() || errno == ERANGE || std::isnan(v)) return std::nullopt;
    return v != 0;
}

// min + (max - min) x percent / 100 of the child name of a minmax node.
float MinMaxValue(TEngineObject* node, const char* name, float percent)
{
    TEngineObject* pair = GameMeshTable->GetChild(node, name);
    const float mn = MeshChildFloat(pair, "min");
    const float mx = MeshChildFloat(pair, "max");
    // With min 10, max 30 and 25 percent the result is 15. A max below min works too: 30 and 10
    // give 25. The percentage is not limited here; callers pass it through Percent.
    return mn + (mx - mn) * percent / 100;
}

// NaN needs its own case because clamp would let it through.
float Percent(float p) { return std::isnan(p) ? 0.0f : std::clamp(p, 0.0f, 100.0f); }
}  // namespace

int32_t MovementTypeFromText(const std::string& text)
{
    static const std::pair<const char*, int32_t> names[] = {
        {"missile", MT_MISSILE}, {"small", MT_SMALL},         {"barga", MT_BARGA},
        {"big", MT_BIG},         {"player", MT_PLAYER},       {"field", MT_FIELD},
        {"container", MT_CONTAINER}, {"field_nsc", MT_FIELD_NSC}};
    std::string lower = text;
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can hold.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& [name, type] : names)
        if (lower == name) return type;
    return 0;
}

// A limit belongs to the larger class: radius 10 is MT_SMALL, 100 is MT_BARGA and 700 is MT_BIG.
// The first test is written so that NaN gives 0 as well. The field, player and container types
// cannot come from a radius, only from ph_Type.
int32_t MovementTypeFromRadius(float r)
{
    if (!(r > 0)) return 0;
    if (r < 10) return MT_MISSILE;
    if (r < 100) return MT_SMALL;
    if (r < 700) return MT_BARGA;
    return MT_BIG;
}

bool PhConfigObjClass::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_IPhysicConfig) {
        *out = static_cast<IPhysicConfig*>(this);
        return true;
    }
    return TEngineObject::QueryInterface(iid, out);
}

void PhConfigObjClass::Init(TEngineObject* object, TBaseRenderUnit* unit)
{
    // Reset before the first possible return, so a failed Init leaves the defaults and nothing of
    // an earlier mesh.
    Data = TShipPhysicParams{};
    float r = 0;
    // The unit serves only for its radius and may be nil; the radius is then 0, which the
    // fallbacks below allow for.
    if (unit) unit->GetBounds(nullptr, nullptr, &r);
    IGameMeshedObject* meshed = nullptr;
    if (!object || !object->QueryInterface(IID_IGameMeshedObject, reinterpret_cast<void**>(&meshed)) || !meshed) {
        ReportError("PhConfigObjClass.Init: the object has no game mesh", "mhl");
        return;
    }
    TEngineObject* mesh = meshed->GetGameMesh();
    TEngineObject* node = GameMeshTable && mesh ? GameMeshTable->GetChild(mesh, "physic_params") : nullptr;
    auto f = [node](const char* name) { return MeshChildFloat(node, name); };
    Data.StaticRotate90Time = f("ph_StaticRotate90Time");
    // Stored as the cosine of the angle, not the angle: 60 degrees become 0.5.
    Data.StartMoveCos = std::cos(DegToRad(f("ph_StartMoveAngle")));
    Data.MaxPitchAngle = DegToRad(f("ph_MaxPitchAngle"));
    Data.MaxVelocity = Data.CurMaxVelocity = f("ph_MaxVelocity");
    Data.AccelerateTime = f("ph_AccelerateTime");
    Data.RotateForceMultiply = f("ph_RotateForceMultiply");
    Data.RotateFading = f("ph_RotateFading");
    Data.MaxRotateVelocity = DegToRad(f("ph_MaxRotateVelocity"));
    Data.RollForceMultiply = f("ph_RollForceMultiply");
    Data.RollFading = f("ph_RollFading");
    Data.MaxRollAngle = DegToRad(f("ph_MaxRollAngle"));

    const std::string meshName = GameMeshTable && mesh ? GameMeshTable->GetNodeName(mesh) : std::string();
    // An empty text is a mesh that leaves the key out: not an obstacle.
    const std::string findWay = MeshChildText(node, "ph_UseInFindWay");
    if (!findWay.empty()) {
        const std::optional<bool> b = BooleanText(findWay);
        if (!b)
            ReportError("PhConfigObjClass.Init: mesh \"" + meshName + "\": ph_UseInFindWay is not a Boolean: \"" +
                            findWay + "\"",
                        "mhl");
        // Text that is not a Boolean counts as false after the report.
        Data.UseInFindWay = b.value_or(false);
    }

    const std::string type = MeshChildText(node, "ph_Type");
    // A type in the mesh wins over the radius. One that is not recognised gives 0 and does not
    // fall back to the radius.
    Data.MovementType = type.empty() ? MovementTypeFromRadius(r) : MovementTypeFromText(type);

    // The fallback is for an absent key only; a key that is present is converted, and the text
    // passed along names the mesh and the key. For ph_collDist a radius of 50 falls back to 75 /
    // 50 + 1.2 = 2.7.
    auto optional = [&](const char* name, float fallback) {
        TEngineObject* child = GameMeshTable && node ? GameMeshTable->GetChild(node, name) : nullptr;
        if (!child) return fallback;
        return static_cast<float>(
            ads2f(GameMeshTable->GetText(child), "PhConfigObjClass.Init: mesh \"" + meshName + "\": " + name));
    };
    // Without a radius 75 / r would be infinite (or negative): the plain
    // margin alone.
    Data.CollDist = optional("ph_collDist", r > 0 ? 75 / r + 1.2f : 1.2f);
    Data.PathFinderDist = optional("ph_PathFinderDist", 10);
}

void PhConfigObjClass::GetData(TShipPhysicParams& out, size_t size)
{
    // The size stands in for a check that both sides mean the same record; on a mismatch out is
    // left untouched.
    if (size != sizeof(TShipPhysicParams)) {
        ReportError("PhConfigObjClass.GetData: _size <> sizeof(TShipPhysicParams)", "mhl");
        return;
    }
    out = Data;
}

// --- BaseAIUnitClass ---------------------------------------------------------------------------

bool BaseAIUnitClass::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_IOwnerPhObj || iid == IID_IPhObjInfo) {
        *out = static_cast<IOwnerPhObj*>(this);
        return true;
    }
    return TSaveDataClass::QueryInterface(iid, out);
}

// Can run again on the same object: the parameters and matrices are reset, while vectors and
// components are created only if absent. That matters because the player component holds pointers
// to the position, the vectors, the orientation and the parameters, so these have to exist before
// it and stay where they are.
void BaseAIUnitClass::Init(TBaseRenderUnit* unit, IPhysicConfig* config)
{
    if (!unit || !config) {
        ReportError("BaseAIUnitClass.Init: unit or config = nil", "mhl");
        return;
    }
    PlayerControl = false;
    Stepped = false;
    SetOwnerBRU(unit);
    unit->SetBPU(this);
    config->GetData(PhysicParams, sizeof(PhysicParams));
    BaseMatrix = unit->GetLocalMatrix();
    if (!Orientation) Orientation = new MatrixClass();
    // Only the scale is taken over from the unit's matrix. The ship starts unrotated at the origin
    // until SetMatrix or SetPositionD places it.
    Orientation->Matrix = IdentityMatrix;
    WorldMatrix = IdentityMatrix;
    Position = PrevPosition = {};
    MatrixGetScale(BaseMatrix, Scale);
    ComposeMatrix();
    PhysicParams.Reserved0 = 3.0f;
    // Has to come after GetData, which overwrites the whole record. ApplyVersatility can replace
    // this value later.
    PhysicParams.RotateMass = 0.25f;
    if (!VelocityVector) VelocityVector = new TPhVector();
    if (!AngularVector) AngularVector = new TPhVector();
    if (!RollComponent) RollComponent = new TRollComponent(Orientation, &PhysicParams);
    IPhysicOps* ops = nullptr;
    // If this fails in a first Init, the ship has no player and no NPC component. The other
    // methods therefore test these pointers before using them.
    if (!unit->QueryInterface(IID_IPhysicOps, reinterpret_cast<void**>(&ops)) || !ops) {
        ReportError("BaseAIUnitClass.Init: c_OwnerBRU.QueryInterface(IID_IPhysicOps, PhysOpsInterface)<>S_OK", "mhl");
        return;
    }
    if (!PlayerComponent) {
        IOwnerBRU* owner = nullptr;
        ops->GetOwnerBRU(owner);
        PlayerComponent = new TPlayerCollisionPhysicComponent(owner, RollComponent, &Position, VelocityVector,
                                                              AngularVector, Orientation, &PhysicParams);
    }
    if (!NPCComponent) NPCComponent = new TNPCPhysicComponent(this, &PhysicParams, RollComponent);
    NPCComponent->SetEnabled(true);
    EnginesAlwaysGlow = false;
    PlayerControl = false;
}

// The NPC and player components go first, because they were given pointers to the roll component
// and the player's also to the vectors and the orientation; the roll component in turn goes before
// the orientation it uses.
void BaseAIUnitClass::Free()
{
    if (NPCComponent) NPCComponent->Free();
    NPCComponent = nullptr;
    if (PlayerComponent) PlayerComponent->Free();
    PlayerComponent = nullptr;
    if (VelocityVector) VelocityVector->Free();
    VelocityVector = nullptr;
    if (AngularVector) AngularVector->Free();
    AngularVector = nullptr;
    if (RollComponent) RollComponent->Free();
    RollComponent = nullptr;
    if (Orientation) Orientation->Free();
    Orientation = nullptr;
    // Freed before its unit: the unit must not reach a freed flight unit.
    if (OwnerBRU) {
        TEngineObject* bpu = nullptr;
        // The link is cleared only if it still leads here, so a flight unit given to the render
        // unit since then keeps its place.
        if (OwnerBRU->GetBPU(bpu) && bpu == this) OwnerBRU->SetBPU(nullptr);
    }
    SetOwnerBRU(nullptr);
    TSaveDataClass::Free();
}

// The Russian text says "not implemented". Nothing is written to the stream; LoadFromString
// reports the same and returns false.
void BaseAIUnitClass::SaveToString(TStringStream&)
{
    ReportError("BaseAIUnitClass.SaveToString - не реализована", "mhl");
}

bool BaseAIUnitClass::LoadFromString(TStringStream&)
{
    ReportError("BaseAIUnitClass.LoadFromString - не риализована", "mhl");
    return false;
}

void BaseAIUnitClass::Tick(float dt)
{
    try {
        const int32_t type = PhysicParams.MovementType;
        // These types do not step at all: neither controller runs, and the world matrix stays as
        // it was last set.
        if (type == MT_BIG || type == MT_FIELD || type == MT_FIELD_NSC) return;
        // Fetched anew each tick and cleared first, so without a render unit it is null and not a
        // leftover pointer.
        OwnSphere = nullptr;
        if (OwnerBRU) OwnerBRU->GetBoundingSphere(OwnSphere);
        Stepped = false;
        if (PlayerControl) {
            // The player component counts in seconds and the NPC component in milliseconds: a dt
            // of 20 arrives as 0.02 here and as 20 below.
            if (PlayerComponent) PlayerComponent->Tick(dt / 1000);
        } else if (NPCComponent) {
            NPCComponent->Tick(dt);
        }
        // Set only after the controller has finished, so a step that throws leaves it false. It
        // has to be true before UpdateEngineJets, which shows no thrust from speed otherwise.
        Stepped = true;
        ComposeMatrix();
        UpdateEngineJets();
    } catch (const EShutdownRequested&) {
        throw;
    } catch (const std::exception&) {
        // Only standard exceptions end in this report; those of other types go on to the caller.
        ReportError("BaseAIUnitClass.Tick: AV [1]", "mhl");
    }
}

void BaseAIUnitClass::ComposeMatrix()
{
    // A NaN in one coordinate makes the sum NaN, so a single test covers all three. The previous
    // position then steps in; if that is no better, WorldMatrix keeps its last value.
    if (std::isnan(Position.x + Position.y + Position.z)) {
        Position = PrevPosition;
        if (std::isnan(Position.x + Position.y + Position.z)) return;
    }
    TD3DXMatrix m = Orientation ? Orientation->Matrix : IdentityMatrix;
    // Orientation holds plain unit axes, so the scale is applied to a copy. Scaling the original
    // would multiply it again with every call.
    MatrixScaleAxes(m, Scale);
    m._41 = static_cast<float>(Position.x);
    m._42 = static_cast<float>(Position.y);
    m._43 = static_cast<float>(Position.z);
    m._14 = m._24 = m._34 = 0;
    m._44 = 1;
    WorldMatrix = m;
}

void BaseAIUnitClass::UpdateEngineJets()
{
    if (!OwnerBRU) return;
    INozzlesControl* jets = nullptr;
    if (!OwnerBRU->QueryInterface(IID_INozzlesControl, reinterpret_cast<void**>(&jets)) || !jets) return;
    // Thrust is speed over the current limit: 30 with a limit of 60 gives 0.5, and 90 gives 1.5,
    // as nothing caps it here.
    const float speed = GetSpeed();
    if (speed > 1 && Stepped) {
        // A zero limit while moving (throttle 0, or an afterburner from it)
        // would give an infinite thrust: full thrust instead.
        const float cur = PhysicParams.CurMaxVelocity;
        jets->SetThrust(cur > 0 ? speed / cur : 1.0f, 1.0f, 0.1f);
    } else {
        jets->SetThrust(EnginesAlwaysGlow ? 1.0f : 0.0f, 0.1f, 0.1f);
    }
}

// Copies WorldMatrix as it stands. After a change of position or orientation use UpdateBRUMatrix,
// which composes it first.
void BaseAIUnitClass::CopyMatrixToOwnerUnit()
{
    if (OwnerBRU) OwnerBRU->SetLocalMatrix(WorldMatrix);
}

void BaseAIUnitClass::UpdateBRUMatrix()
{
    ComposeMatrix();
    CopyMatrixToOwnerUnit();
}

// Takes m apart into scale, unit axes and position, the pieces from which ComposeMatrix builds the
// world matrix again. Orientation is changed in place, because the roll and player components hold
// its address. Both positions become the same, so no movement is left over from the old place.
void BaseAIUnitClass::SetMatrix(const TD3DXMatrix& m)
{
    WorldMatrix = m;
    BaseMatrix = m;
    MatrixGetScale(m, Scale);
    if (Orientation) {
        Orientation->Matrix = m;
        MatrixNormalizeAxes(Orientation->Matrix);
        MatrixClearTranslation(Orientation->Matrix);
    }
    Position = PrevPosition = {m._41, m._42, m._43};
    if (OwnerBRU) OwnerBRU->SetBaseMatrix(m);
}

bool BaseAIUnitClass::IsForsage()
{
    if (PlayerControl) return PlayerComponent && PlayerComponent->IsForsage();
    return NPCComponent && NPCComponent->IsForsage();
}

float BaseAIUnitClass::GetForsageVelocity()
{
    // Asks the component that is flying the ship at the moment; 0 when there is none.
    if (PlayerControl) return PlayerComponent ? PlayerComponent->GetForsageTop() : 0.0f;
    return NPCComponent ? NPCComponent->GetForsageVelocity() : 0.0f;
}

IPhVector* BaseAIUnitClass::GetVelocityVector() { return VelocityVector; }
IPhVector* BaseAIUnitClass::GetAngularVector() { return AngularVector; }

void BaseAIUnitClass::GetPosition(TD3DXVector3& out)
{
    out = {static_cast<float>(Position.x), static_cast<float>(Position.y), static_cast<float>(Position.z)};
}

void BaseAIUnitClass::GetPrevPosition(TD3DXVector3& out)
{
    out = {static_cast<float>(PrevPosition.x), static_cast<float>(PrevPosition.y),
           static_cast<float>(PrevPosition.z)};
}

// These axes come from the roll component's basis, so they lack the automatic bank that
// WorldMatrix shows.
void BaseAIUnitClass::GetAxes(TD3DXVector3* forward, TD3DXVector3* side, TD3DXVector3* up)
{
    if (RollComponent) RollComponent->GetAxes(forward, side, up);
}

void BaseAIUnitClass::GetBasisMatrix(TD3DXMatrix& out)
{
    // Stays the identity if there is no roll component.
    out = IdentityMatrix;
    if (RollComponent) RollComponent->GetMatrix(out);
}

void BaseAIUnitClass::SetAutoRoll(bool on)
{
    if (RollComponent) RollComponent->SetAutoRoll(on);
}

void BaseAIUnitClass::GetBoundingSphere(BoundingSphereStruct& out)
{
    BoundingSphereStruct* own = nullptr;
    if (OwnerBRU) OwnerBRU->GetBoundingSphere(own);
    out = own ? *own : BoundingSphereStruct{};
}

void BaseAIUnitClass::GetBoundingSphereWorld(TD3DXVector3& centre, float& radius)
{
    BoundingSphereStruct* own = nullptr;
    if (OwnerBRU) OwnerBRU->GetBoundingSphere(own);
    // Without a unit or a sphere both results are zero, so callers do not read leftover values.
    centre = own ? own->WorldCentre : TD3DXVector3{};
    radius = own ? own->WorldRadius : 0.0f;
}

void BaseAIUnitClass::SetPositionD(const TVector3d& p)
{
    // The old position becomes the one ComposeMatrix falls back to. WorldMatrix does not change
    // until that runs again.
    PrevPosition = Position;
    Position = p;
}

void BaseAIUnitClass::SetMoveDirection(const TD3DXVector3& v)
{
    if (VelocityVector) VelocityVector->SetDirection(v);
    // The player component is told even while the NPC component flies the ship.
    if (PlayerComponent) PlayerComponent->SetDirection(v);
}

// False unless both ships have an NPC component; the question is then settled between those two.
bool BaseAIUnitClass::IsFollower(IOwnerPhObj* other)
{
    auto* flight = CachedCast<BaseAIUnitClass>(other);
    return NPCComponent && flight && flight->NPCComponent && NPCComponent->IsFollower(flight->NPCComponent);
}

bool BaseAIUnitClass::GetVelocity(TD3DXVector3& out)
{
    out = {};
    if (!VelocityVector) return false;
    VelocityVector->GetValue(out);
    return true;
}

float BaseAIUnitClass::GetSpeed() { return VelocityVector ? VelocityVector->GetLength() : 0.0f; }

void BaseAIUnitClass::GetVelocity(TD3DXVector3* velocity, TD3DXVector3* direction, float* speed)
{
    if (velocity) GetVelocity(*velocity);
    if (direction) {
        *direction = {};
        if (VelocityVector) VelocityVector->GetDirection(*direction);
    }
    if (speed) *speed = GetSpeed();
}

bool BaseAIUnitClass::GetNPCControllerInterface(INPCController*& out)
{
    out = NPCComponent;
    return out != nullptr;
}

bool BaseAIUnitClass::GetNPCPhysicComponent(TNPCPhysicComponent*& out)
{
    out = NPCComponent;
    return out != nullptr;
}

bool BaseAIUnitClass::GetPlayerControllerInterface(IPlayerController*& out)
{
    out = PlayerComponent;
    return out != nullptr;
}

void BaseAIUnitClass::GetCollisionPosition(TD3DXVector3& out)
{
    // The ship's own position is the default; the player component is asked for its contact point
    // only while it has control.
    GetPosition(out);
    if (PlayerControl && PlayerComponent) PlayerComponent->GetContactPoint(out);
}

void BaseAIUnitClass::TurnRight()
{
    // The first argument gives the side, 1 for right and -1 for left. While the NPC component has
    // control the call is dropped.
    if (PlayerControl && PlayerComponent) PlayerComponent->Turn180(1, 0);
}

void BaseAIUnitClass::TurnLeft()
{
    if (PlayerControl && PlayerComponent) PlayerComponent->Turn180(-1, 0);
}

// Unlike the turns, strafing does not test PlayerControl: the player component receives it in
// either mode.
void BaseAIUnitClass::StrafeLeft()
{
    if (PlayerComponent) PlayerComponent->SetStrafe(1);
}

void BaseAIUnitClass::StrafeRight()
{
    if (PlayerComponent) PlayerComponent->SetStrafeReverse(1);
}

void BaseAIUnitClass::StrafeStop()
{
    if (PlayerComponent) PlayerComponent->StopStrafe();
}

void BaseAIUnitClass::SetVelocityVector(const TD3DXVector3& v)
{
    if (VelocityVector) VelocityVector->SetValue(v);
}

void BaseAIUnitClass::GetFollowPosition(BasePhysicUnitClass* follower, TD3DXVector3& out)
{
    GetPosition(out);
    // Only an NPC leader assigns a place in formation. Behind a ship under player control the
    // follower gets the ship's own position.
    if (!PlayerControl && NPCComponent) NPCComponent->GetFormationPosition(follower, out);
}

void BaseAIUnitClass::SetGameObjectInterface(TEngineObject* object)
{
    // The object is lost if there is no NPC component yet, so this belongs after Init.
    if (NPCComponent) NPCComponent->GameObject = object;
}

void BaseAIUnitClass::OnForsage(float v)
{
    if (!PlayerControl && NPCComponent) NPCComponent->OnForsage(v);
}

void BaseAIUnitClass::OffForsage(float v)
{
    if (!PlayerControl && NPCComponent) NPCComponent->OffForsage(v);
}

void BaseAIUnitClass::SetThrottleVelocity(float v)
{
    if (PlayerControl) {
        // Only the upper end is limited: with a maximum of 80, 100 becomes 80. For an NPC the
        // value goes to its component, and CurMaxVelocity is not changed here.
        PhysicParams.CurMaxVelocity = std::min(v, PhysicParams.MaxVelocity);
    } else if (NPCComponent) {
        NPCComponent->SetVelocity(nullptr, v);
    }
}

void BaseAIUnitClass::SetThrottlePercent(float p)
{
    // The sign is dropped and the share stops at 1: with a maximum of 80, both 50 and -50 give 40,
    // and 150 gives 80.
    SetThrottleVelocity(PhysicParams.MaxVelocity * std::min(std::fabs(p) / 100, 1.0f));
}

void BaseAIUnitClass::SetPShipPhType()
{
    if (PlayerControl) return;
    // Has to be set before the throttle is restored, or SetThrottleVelocity would send the
    // player's value to the NPC component.
    PlayerControl = true;
    SetThrottleVelocity(SavedThrottle);
    if (NPCComponent) NPCComponent->SetEnabled(false);
    if (RollComponent) RollComponent->SetLevelling(false);
}

void BaseAIUnitClass::SetNPCPhType()
{
    // A repeated call must not get past here, or it would overwrite the player's saved throttle
    // with the limit in use under NPC control.
    if (!PlayerControl) return;
    SavedThrottle = PhysicParams.CurMaxVelocity;
    PlayerControl = false;
    if (NPCComponent) NPCComponent->SetEnabled(true);
    if (RollComponent) RollComponent->SetLevelling(true);
}

void BaseAIUnitClass::RotateLeft(float x)
{
    // The roll target is accepted in either mode, but LevelStep turns the ship by it only while
    // levelling is off.
    if (RollComponent) RollComponent->RollLeft(x);
}

void BaseAIUnitClass::RotateRight(float x)
{
    if (RollComponent) RollComponent->RollRight(x);
}

void BaseAIUnitClass::StopRotate()
{
    if (RollComponent) RollComponent->StopRoll();
}

void BaseAIUnitClass::ApplyVersatility(TEngineObject* node, float v)
{
    // Without the limits table there is nothing to pick between.
    if (!GameMeshTable || !node) return;
    // Limited to 0 to 100, so the results stay between each pair's min and max: 150 counts as 100
    // and NaN as 0.
    v = Percent(v);
    PhysicParams.RollForceMultiply = MinMaxValue(node, "rollForceMultiply", v);
    PhysicParams.RollFading = MinMaxValue(node, "rollFading", v);
    PhysicParams.MaxRollAngle = DegToRad(MinMaxValue(node, "rollAngle", v));
    PhysicParams.MaxRotateVelocity = DegToRad(MinMaxValue(node, "rotateVelocity", v));
    PhysicParams.RotateMass = MinMaxValue(node, "rotateMass", v);
    // Comes after all five values are written, so the player component works from the complete new
    // set. The roll component needs no call, as it reads the record through its pointer.
    if (PlayerComponent) PlayerComponent->ApplyRotationParams();
}

void BaseAIUnitClass::ApplyEnginePower(TEngineObject* node, float maxVelocityPercent, float accelerateTimePercent)
{
    if (!GameMeshTable || !node) return;
    PhysicParams.MaxVelocity = MinMaxValue(node, "maxVelocity", Percent(maxVelocityPercent));
    PhysicParams.AccelerateTime = MinMaxValue(node, "accelerateTime", Percent(accelerateTimePercent));
    // The current limit is only ever lowered here: at 60 it drops to 40 with a new maximum of 40,
    // but stays 60 when the maximum rises to 100.
    if (PhysicParams.CurMaxVelocity > PhysicParams.MaxVelocity) PhysicParams.CurMaxVelocity = PhysicParams.MaxVelocity;
}
