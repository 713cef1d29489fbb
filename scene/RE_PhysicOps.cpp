/*
 * Answers physics and collision queries about a render unit and advances its spin angles. The
 * install function puts two makers into a shared table, through which the components are created
 * for a carrier. Queries read the unit's current state on each call and fall back to empty or zero
 * results once the unit is gone. For spin, Tick turns speeds into angles and stores one matrix per
 * axis, and ApplyRotation later multiplies the flagged ones into a world matrix, so a matrix shows
 * the angle of the last tick.
 */
#include "scene/RE_PhysicOps.h"

#include <algorithm>
#include <cmath>

#include "core/Errors.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_Geometry.h"
#include "render/RE_TEngine.h"
#include "scene/RE_BSphere.h"

namespace {
constexpr float TwoPi = 6.28318530717958647692f;

IPhysicOps* MakePhysicOps(TBaseRenderUnit* carrier) { return new PhysicOpsClass(carrier); }
IRotator* MakeRotator(TBaseRenderUnit* carrier) { return new RotatorClass(carrier); }

// One step of an angle; kept in [0, 2 pi) for either sign of the speed.
float TurnAngle(float angle, float speed, float dt)
{
    // Speed is in turns per second and dt in milliseconds, hence the 2 pi and the 0.001. At speed
    // 1 a dt of 100 adds about 0.628 rad, so 6.2 becomes 6.828 and wraps to about 0.545.
    angle = static_cast<float>(angle + speed * dt * 2 * 3.14159265358979 * 0.001);
    // A long pause or a large speed may carry it round more than once.
    angle = std::fmod(angle, TwoPi);
    // fmod keeps the sign of its input, so a backward turn can leave a negative rest: -0.528
    // becomes about 5.755.
    if (angle < 0) angle += TwoPi;
    // A tiny negative rest plus TwoPi can round to TwoPi itself in float, which would break the
    // half-open range.
    if (angle >= TwoPi) angle = 0;
    return angle;
}

}  // namespace

// Overwrites just these two slots of the table; a second call stores the same pointers again.
void RE_InstallPhysicOpsMakers()
{
    BRUComponentMakers().PhysicOps = &MakePhysicOps;
    BRUComponentMakers().Rotator = &MakeRotator;
}

// --- PhysicOpsClass ----------------------------------------------------------------------------

PhysicOpsClass::PhysicOpsClass(TBaseRenderUnit* unit) : ClamClass(unit), Unit(unit)
{
    // One mesh is held through two pointers: MeshGeometry for reading its geometry, MeshObject for
    // releasing it. A null unit gives the mesh an empty name.
    auto* mesh = new MeshGeometryClass(unit, unit ? unit->GetObjStrInfo() : std::string());
    MeshObject = mesh;
    MeshGeometry = mesh;
}

bool PhysicOpsClass::QueryInterface(const TGUID& iid, void** out)
{
    // The cast comes before the store into void* because each base of this class may lie at a
    // different address; storing plain this would hand out the wrong face.
    if (iid == IID_ICollisionBRU) {
        *out = static_cast<ICollisionBRU*>(this);
        return true;
    }
    if (iid == IID_IOwnerBRU) {
        *out = static_cast<IOwnerBRU*>(this);
        return true;
    }
    if (iid == IID_IOwnerBBInfo) {
        *out = static_cast<IOwnerBBInfo*>(this);
        return true;
    }
    if (iid == IID_IPhysicOps) {
        *out = static_cast<IPhysicOps*>(this);
        return true;
    }
    return ClamClass::QueryInterface(iid, out);
}

void PhysicOpsClass::Free()
{
    // The collision code hands the mesh over as an engine object.
    if (MeshObject) MeshObject->Release();
    // Both pointers name the same mesh, so both are cleared; GetTriangles then returns empty
    // lists.
    MeshObject = nullptr;
    MeshGeometry = nullptr;
    ClamClass::Free();
}

bool PhysicOpsClass::GetSphere(TD3DXVector3& centre, float& radius)
{
    // Zeroed first, so a missing unit or sphere yields radius 0. The result is true even then, and
    // callers must tell by the radius.
    centre = {};
    radius = 0;
    BoundingSphereStruct* own = nullptr;
    if (Unit) Unit->GetBoundingSphere(own);
    if (own) {
        centre = own->WorldCentre;
        radius = own->WorldRadius;
    }
    return true;
}

void PhysicOpsClass::GetTriangles(std::vector<TD3DXVector3>& positions, std::vector<int32_t>& indices,
                                  int32_t& count)
{
    // Cleared before the early returns, so a caller's reused vectors never keep old triangles.
    positions.clear();
    indices.clear();
    count = 0;
    if (!MeshGeometry) return;
    const TD3DXVector3* p = nullptr;
    const TD3DXVector3* n = nullptr;
    const uint32_t* idx = nullptr;
    int32_t indexCount = 0;
    MeshGeometry->GetWorldGeometry(p, n, idx, indexCount);
    if (!p || !idx || indexCount <= 0) return;
    positions.assign(p, p + MeshGeometry->GetVertexCount());
    indices.assign(idx, idx + indexCount);
    // Counts indices, not triangles: 12 triangles give 36.
    count = indexCount;
}

void PhysicOpsClass::GetPosition(TD3DXVector3& out)
{
    out = {};
    if (Unit) Unit->GetPosition(out);
}

void PhysicOpsClass::GetCollisionEvent(IGameCollisionEvent*& out) { out = Unit ? Unit->GetCollisionEvent() : nullptr; }

void PhysicOpsClass::GetBRUListWithSpecFlag() { ReportError("PhysicOpsClass.GetBRUListWithSpecFlag: XEP", "mhl"); }

int32_t PhysicOpsClass::GetBRUList(std::vector<TBaseRenderUnit*>* list)
{
    if (!list) {
        ReportError("PhysicOpsClass.GetBRUList: _BRUList", "mhl");
        return 0;
    }
    list->clear();
    // Without an engine or ship operations the list stays empty and 0 is returned.
    if (IShipsOps* ships = TEngine ? TEngine->GetShipsOps() : nullptr) *list = ships->GetCachedShipsList(BRU_SHIP);
    list->erase(std::remove(list->begin(), list->end(), Unit), list->end());
    return static_cast<int32_t>(list->size());
}

bool PhysicOpsClass::GetBBInfo(TD3DXMatrix& m, TD3DXVector3& size)
{
    m = Unit ? Unit->GetWorldMatrix() : IdentityMatrix;
    // Works on the caller's copy, so the unit's own matrix keeps its scale.
    MatrixNormalizeAxes(m);
    TD3DXVector3 mn, mx;
    if (Unit) {
        // The box is brought up to date once a frame by the bounds.
        Unit->GetBounds(nullptr, nullptr, nullptr);
        Unit->GetBox(mn, mx);
    }
    else {
        mn = mx = {};
    }
    size = {mx.x - mn.x, mx.y - mn.y, mx.z - mn.z};
    return true;
}

// --- RotatorClass ------------------------------------------------------------------------------

RotatorClass::RotatorClass(TBaseRenderUnit* carrier) : ClamClass(carrier), CarrierFlags(carrier) {}

bool RotatorClass::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_IRotator || iid == IID_ICreateCopy) {
        *out = static_cast<IRotator*>(this);
        return true;
    }
    return ClamClass::QueryInterface(iid, out);
}

void RotatorClass::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    // The flags face is not an engine object pointer, so the sender is compared with what GetSelf
    // returns. Afterwards Tick goes by AxisFlags alone.
    if (msg == EM_SENDER_IS_NO_LONGER_EXISTS && CarrierFlags && sender == CarrierFlags->GetSelf())
        CarrierFlags = nullptr;
    ClamClass::Message(sender, msg, param);
}

TEngineObject* RotatorClass::CreateCopy(TBaseRenderUnit* carrier)
{
    auto* copy = new RotatorClass(carrier);
    copy->AxisFlags = AxisFlags;
    copy->XAngle = XAngle;
    copy->XSpeed = XSpeed;
    copy->YAngle = YAngle;
    copy->YSpeed = YSpeed;
    copy->ZAngle = ZAngle;
    copy->ZSpeed = ZSpeed;
    // The matrices go along with the angles, so these three axes show the same turn before the
    // copy's first tick.
    copy->XMatrix = XMatrix;
    copy->YMatrix = YMatrix;
    copy->ZMatrix = ZMatrix;
    return copy;
}

void RotatorClass::Tick(float dt)
{
    // The carrier's flag advances angles even for axes missing from AxisFlags; ApplyRotation
    // ignores it and still applies just the flagged axes.
    const bool all = CarrierFlags && CarrierFlags->_Is2(BRU2_ROTATEALL);
    if (all || (AxisFlags & ROT_X)) {
        XAngle = TurnAngle(XAngle, XSpeed, dt);
        D3DXMatrixRotationX(XMatrix, XAngle);
    }
    if (all || (AxisFlags & ROT_Y)) {
        YAngle = TurnAngle(YAngle, YSpeed, dt);
        D3DXMatrixRotationY(YMatrix, YAngle);
    }
    if (all || (AxisFlags & ROT_Z)) {
        ZAngle = TurnAngle(ZAngle, ZSpeed, dt);
        D3DXMatrixRotationZ(ZMatrix, ZAngle);
    }
    if (all || (AxisFlags & ROT_FREE)) {
        FreeAngle = TurnAngle(FreeAngle, FreeSpeed, dt);
        // A zero axis has no rotation: the identity, not a matrix of NaNs.
        if (Vec3Length(FreeAxis) > 0)
            D3DXMatrixRotationAxis(FreeMatrix, FreeAxis, FreeAngle);
        else
            FreeMatrix = IdentityMatrix;
    }
}

void RotatorClass::ApplyRotation(TD3DXMatrix& m)
{
    // m is both input and output of the final product, so its old value is kept apart.
    const TD3DXMatrix copy = m;
    TD3DXMatrix turn = IdentityMatrix;
    bool any = false;
    const std::pair<uint16_t, const TD3DXMatrix*> axes[] = {
        {ROT_X, &XMatrix}, {ROT_Y, &YMatrix}, {ROT_Z, &ZMatrix}, {ROT_FREE, &FreeMatrix}};
    // Several flags chain in this order (row vectors: X turns first), all in
    // the unit's own space before its world transform.
    for (const auto& [flag, rot] : axes) {
        if (!(AxisFlags & flag)) continue;
        TD3DXMatrix next;
        D3DXMatrixMultiply(next, turn, *rot);
        turn = next;
        any = true;
    }
    // With no axis flagged, m is left exactly as it came.
    if (any) D3DXMatrixMultiply(m, turn, copy);
}
