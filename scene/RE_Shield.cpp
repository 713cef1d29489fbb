/*
 * Fits an ellipsoid around a unit and finds where a segment enters it. The ellipsoid is kept as a
 * matrix that turns the unit sphere into the shield, set once by SetFromCM and read by Intersect
 * on each test. ShipShieldStep is the way in during a ship build: it asks the unit's game
 * operations for the shield object and feeds it the model's tree and template name.
 */
#include "scene/RE_Shield.h"

#include <cmath>

#include "core/Errors.h"
#include "render/RE_CMTree.h"
#include "render/RE_Geometry.h"
#include "render/RE_MeshTable.h"
#include "render/RE_RenderObject.h"
#include "scene/RE_Ship.h"

namespace {

// The matrix is read as sixteen floats in rows of four, so column 1 takes _12, _22 and _32.
float ColumnLength(const TD3DXMatrix& m, int column)
{
    const float* r = &m._11;
    const float x = r[column], y = r[4 + column], z = r[8 + column];
    return std::sqrt(x * x + y * y + z * z);
}

bool Finite(const TD3DXVector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

bool EllipsoidShieldClass::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_IEllipsoidShield) {
        *out = static_cast<IEllipsoidShield*>(this);
        return true;
    }
    if (iid == IID_ICreateCopy) {
        *out = static_cast<ICreateCopy*>(this);
        return true;
    }
    return ClamClass::QueryInterface(iid, out);
}

TEngineObject* EllipsoidShieldClass::CreateCopyFor(TBaseRenderUnit* unit)
{
    // The copy shares no state with this shield: a later SetFromCM on one leaves the other as it
    // was.
    auto* copy = new EllipsoidShieldClass(unit);
    copy->Ellipse_ = Ellipse_;
    copy->Template_ = Template_;
    return copy;
}

void EllipsoidShieldClass::SetFromCM(const TCMTreeRef& tree, const std::string& templ)
{
    GeomObjStruct* shield = nullptr;
    if (tree && tree->FindGeomObj("shield", shield) && shield) {
        Ellipse_ = shield->Matrix;
    } else {
        TBaseRenderUnit* unit = GetUnit();
        const auto* list = unit ? unit->GetROList() : nullptr;
        if (!list || list->empty() || !list->front()) {
            ReportError("ShipClass.GetEllipseMatrix: ROList.Count<1 [BASE]", "mhl");
            return;
        }
        const TRenderObject* ro = list->front();
        const TD3DXMatrix& local = unit->GetLocalMatrix();
        // The unit's scale goes in here and again with the local matrix in
        // Intersect: scaled ships have always had their shields so.
        Ellipse_ = IdentityMatrix;
        // The full box extent becomes the semi-axis, because Intersect works with a sphere of
        // radius 1. A box from -2 to 2 in x with a column length of 1.5 gives 4 * 1.5 = 6.
        Ellipse_._11 = (ro->BoxMax.x - ro->BoxMin.x) * ColumnLength(local, 0);
        Ellipse_._22 = (ro->BoxMax.y - ro->BoxMin.y) * ColumnLength(local, 1);
        Ellipse_._33 = (ro->BoxMax.z - ro->BoxMin.z) * ColumnLength(local, 2);
    }
    // With no name given, a template set earlier stays in place.
    if (templ.empty()) return;
    TBaseRenderUnit* found = TBaseRenderUnit::FindFXTemplate(templ, nullptr);
    Template_ = found ? found->Handle() : 0;
}

bool EllipsoidShieldClass::GetShieldTemplate(TBaseRenderUnit*& templ)
{
    // By handle: a reloaded effect library frees the old templates.
    templ = Template_ ? FindObjectByHandleAs<TBaseRenderUnit>(Template_) : nullptr;
    return templ != nullptr;
}

bool EllipsoidShieldClass::Intersect(const TD3DXVector3& start, const TD3DXVector3& end, TD3DXVector3& point)
{
    TBaseRenderUnit* unit = GetUnit();
    if (!unit) return false;
    BoundingSphereStruct* own = nullptr;
    unit->GetBoundingSphere(own);
    if (!own) return false;
    // The ellipsoid is centred on the bounding sphere's world centre, not on the unit's origin.
    const TD3DXVector3 c = own->WorldCentre;
    TD3DXVector3 a, b;
    VecSub(start, c, a);
    VecSub(end, c, b);
    TD3DXMatrix rotation = unit->GetLocalMatrix();
    // Both ends are already relative to the centre, so the unit's translation would shift the
    // ellipsoid a second time.
    rotation._41 = rotation._42 = rotation._43 = 0;
    TD3DXMatrix m, inverse;
    D3DXMatrixMultiply(m, Ellipse_, rotation);
    // A flat first render object gives a flat ellipse: its matrix has no
    // inverse, and the point would come out NaN.
    float determinant = 0;
    if (!D3DXMatrixInverse(inverse, &determinant, m) || !std::isfinite(determinant) || determinant == 0) return false;
    // The inverse takes the segment into the space where the ellipsoid is the unit sphere. The map
    // is affine, so the order of points along the line is kept and the hit found there is the
    // right one after transforming it back with m.
    D3DXVec3TransformCoord(a, a, inverse);
    D3DXVec3TransformCoord(b, b, inverse);
    if (!Finite(a) || !Finite(b)) return false;
    TD3DXVector3 hit;
    if (!IntersectSegmentSphere(a, b, {0, 0, 0}, 1.0f, nullptr, hit, nullptr)) return false;
    D3DXVec3TransformCoord(hit, hit, m);
    VecAdd(hit, c, point);
    return Finite(point);
}

void ShipShieldStep(const TShipBuildContext& c)
{
    IGameInterface* ops = c.Unit ? c.Unit->GetGameOps() : nullptr;
    if (!ops) return;
    TEngineObject* object = nullptr;
    ops->GetEllipsoidShield(object);
    void* p = nullptr;
    // A unit without game operations or without a shield object is passed over without a report.
    if (!object || !object->QueryInterface(IID_IEllipsoidShield, &p) || !p) return;
    static_cast<IEllipsoidShield*>(p)->SetFromCM(c.Tree, MeshChildText(c.Model, "shield"));
}
