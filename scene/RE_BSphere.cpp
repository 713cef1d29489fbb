/*
 * Builds and maintains the sphere trees that units use for collision, with a piece of the low-poly
 * mesh cut to fit each sphere. The ship assembly calls two hooks: the first loads the low-poly
 * mesh, and the second, which needs that mesh, copies the model's stored template or builds a new
 * tree. A new tree takes its mesh pieces from a cache file beside the model, or cuts them and
 * writes that file. Afterwards SmartTransform keeps world centres and radii current and raises a
 * shared epoch when they change, while world vertices are computed on demand, once per render
 * frame.
 */
#include "scene/RE_BSphere.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/Errors.h"
#include "platform/fs.h"
#include "platform/gfx_consts.h"
#include "platform/rtl.h"
#include "render/CM_Writer.h"
#include "render/RE_Components.h"
#include "render/RE_Counters.h"
#include "render/RE_D3D.h"
#include "render/RE_FXServices.h"
#include "render/RE_Geometry.h"
#include "render/RE_MeshTable.h"
#include "render/RE_RenderObject.h"
#include "render/RE_TEngine.h"
#include "scene/RE_LuaAdapter.h"
#include "scene/RE_Ship.h"

using namespace bsvec;

namespace {

// Installs the hooks during static initialisation, without a call from elsewhere. Calling
// RE_InstallSphereTrees again does no harm, since it assigns the same values.
const bool kSphereTreesInstalled = [] {
    RE_InstallSphereTrees();
    return true;
}();

TD3DXVector3 SafeNormalize(const TD3DXVector3& v)
{
    TD3DXVector3 out;
    Vec3Normalize(v, out);
    return out;
}

// The largest axis length of the matrix's 3 x 3 part (rows are the axes).
float MaxAxisScale(const TD3DXMatrix& m)
{
    // Taking the longest axis keeps a sphere large enough under uneven scaling: axis lengths 1, 2
    // and 3 give 3.
    const float sx = std::sqrt(Len2({m._11, m._12, m._13}));
    const float sy = std::sqrt(Len2({m._21, m._22, m._23}));
    const float sz = std::sqrt(Len2({m._31, m._32, m._33}));
    return std::max(sx, std::max(sy, sz));
}

// --- Builder steps of the ship assembly ---

IMeshGeometry* UnitLowPoly(TBaseRenderUnit* unit)
{
    void* p = nullptr;
    if (!unit || !unit->QueryInterface(IID_IPhysicOps, &p) || !p) return nullptr;
    IMeshGeometry* mesh = nullptr;
    static_cast<IPhysicOps*>(p)->GetMeshGeometry(mesh);
    return mesh;
}

void BuildLowPoly(const TShipBuildContext& c)
{
    void* p = nullptr;
    if (!c.Unit || !c.Unit->QueryInterface(IID_IPhysicOps, &p) || !p) {
        ReportError("QueryInterface(IID_IPhysicOps, fPhOps)<>S_OK", "mhl");
        return;
    }
    // The result is ignored on purpose: a model without a "lowpoly" object leaves the mesh as it
    // was, and BuildSphereTree copes with a mesh that has no vertices.
    if (IMeshGeometry* mesh = UnitLowPoly(c.Unit)) mesh->LoadFromCM("lowpoly", c.Tree.get());
}

void BuildSphereTree(const TShipBuildContext& c)
{
    TBaseRenderUnit* unit = c.Unit;
    // Templates are kept per model, so later units of the same model get a copy and skip both the
    // cutting and the cache file.
    TEngineObject* link = GameMeshTable && c.Model ? GameMeshTable->GetBSContainer(c.Model) : nullptr;
    if (auto* templ = dynamic_cast<BSpheresContainerClass*>(link)) {
        auto* copy = dynamic_cast<BSphereClass*>(templ->CreateCopy(templ->GetClass(), unit));
        // The template was stored with its low-poly display switched off, so the copy has to take
        // the current global setting again.
        if (copy) copy->SetShowLowpoly(bShowLowpoly);
        unit->SetBSphereOps(copy);
        return;
    }
    auto* container = dynamic_cast<BSpheresContainerClass*>(unit->GetBSphereOps());
    if (!container) {
        ReportError("GetBSphereOps = nil, " + unit->GetName(), "mhl");
        return;
    }
    container->SetSphereName("main_sphere");
    GeomObjStruct* base = nullptr;
    // Half the distance between the object's two stored vectors: (-1, -2, -2) and (1, 2, 2) lie 6
    // apart, which gives 3. The container replaces this with a radius from its parent's box at its
    // next SmartTransform under a parent.
    if (c.Tree && c.Tree->FindGeomObj("base", base))
        container->SetRadius(std::sqrt(Len2(Sub(base->Vector3, base->Vector2))) * 0.5f);
    // A model without a "lowpoly" object has no mesh to cut: its spheres keep
    // their empty meshes and collide as spheres, and no cache is written.
    IMeshGeometry* lowpoly = UnitLowPoly(unit);
    if (lowpoly && lowpoly->GetVertexCount() <= 0) lowpoly = nullptr;
    // This must come before the template is copied below, so that the template carries the
    // finished mesh.
    container->AddSpheresFromCM(c.Tree, lowpoly, LuaAdapter.IsShowBSpheres());
    TBaseRenderUnit* root = TEngine ? static_cast<TBaseRenderUnit*>(TEngine) : unit->GetRoot();
    if (!root || !GameMeshTable || !c.Model) return;
    // The template lives in the tree, so it goes with the tree.
    auto* templ = dynamic_cast<BSphereClass*>(container->CreateCopy(container->GetClass(), root));
    if (!templ) return;
    // Shown, the template's meshes would be drawn at the root's origin.
    templ->SetShowLowpoly(false);
    root->AddChild(templ);
    GameMeshTable->SetBSContainer(c.Model, templ);
}

}  // namespace

void RE_InstallSphereTrees()
{
    BRUSphereContainerClass = &BSpheresContainerClass::Class();
    ShipBuildHooks().LowPoly = &BuildLowPoly;
    ShipBuildHooks().SphereTree = &BuildSphereTree;
}

// Finds where the way from a to b enters the sphere at c. An end point inside the sphere is itself
// the hit, a before b. Otherwise the closest point on the line is moved back towards a by half the
// chord. hit may be written even when the result is false, so read it only after true.
bool SegmentSphereHit(const TD3DXVector3& a, const TD3DXVector3& b, const TD3DXVector3& c, float r,
                      bool limitToSegment, TD3DXVector3& hit)
{
    const TD3DXVector3 ab = Sub(b, a);
    const float len = std::sqrt(Len2(ab));
    // A segment this short has no usable direction and counts as a miss, even inside the sphere;
    // it also keeps the division below away from zero.
    if (len <= 1e-6f) return false;
    const TD3DXVector3 u = Mul(Sub(a, b), 1.0f / len);
    const float r2 = r * r;
    const float da = Len2(Sub(a, c));
    const float db = Len2(Sub(b, c));
    if (da < r2) {
        hit = a;
        return true;
    }
    if (db < r2) {
        hit = b;
        return true;
    }
    float t = 0;
    TD3DXVector3 p;
    ClosestPointOnLine(a, b, c, t, p);
    hit = p;
    const float h2 = Len2(Sub(p, c));
    if (h2 > r2) return false;
    // Rejects a segment whose ends both lie on the same side of the closest point. An end at least
    // r * sqrt(2) away is seen from c at 45 degrees or more from that point, so two such ends on
    // opposite sides span at least 90 degrees and their dot product is not positive. A real
    // crossing is therefore not lost. A nearer end passes this test and is left to limitToSegment.
    if (Dot(Sub(a, c), Sub(b, c)) > 0 && !(da < 2 * r2) && !(db < 2 * r2)) return false;
    if (limitToSegment && (t < 0 || t > 1)) return false;
    // u points from b to a, so this is the entry point on a's side. With a = (-5, 0, 0), b = (5,
    // 0, 0), c = (0, 3, 0) and r = 5, p is the origin, h2 is 9 and the hit is (-4, 0, 0). The max
    // keeps rounding from giving a negative root.
    hit = Add(p, Mul(u, std::sqrt(std::max(0.0f, r2 - h2))));
    return true;
}

BSphereClass* AsSphere(IBoundingSphere2* sphere) { return dynamic_cast<BSphereClass*>(sphere); }

IBoundingSphere2* GetUnitSphereTree(TBaseRenderUnit* unit)
{
    TBaseRenderUnit* tree = unit ? unit->GetBSphereOps() : nullptr;
    if (!tree) return nullptr;
    // The two classes by their class records first: this runs for every
    // candidate of every collision test.
    const TBRUClass* cls = &tree->GetClass();
    if (cls == &BSpheresContainerClass::Class()) return static_cast<BSpheresContainerClass*>(tree);
    if (cls == &BSphereClass::Class()) return static_cast<BSphereClass*>(tree);
    // Other classes derived from the sphere are still found here, at the price of a type search;
    // an unrelated class gives null.
    auto* sphere = dynamic_cast<BSphereClass*>(tree);
    return sphere ? static_cast<IBoundingSphere2*>(sphere) : nullptr;
}

// --- MeshGeometryClass -------------------------------------------------------------------------

MeshGeometryClass::MeshGeometryClass(TBaseRenderUnit* owner, const std::string& name)
    : OwnerId_(owner ? owner->Handle() : 0), Name_(name)
{
}

bool MeshGeometryClass::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_IMeshGeometry) {
        *out = static_cast<IMeshGeometry*>(this);
        return true;
    }
    if (iid == IID_IClonable) {
        *out = static_cast<IClonable*>(this);
        return true;
    }
    return TEngineObject::QueryInterface(iid, out);
}

// The owner is stored as a handle and looked up at each call, so the mesh holds no pointer that
// could outlive the unit. Handle 0 means no owner.
TBaseRenderUnit* MeshGeometryClass::GetOwner() const
{
    return OwnerId_ ? FindObjectByHandleAs<TBaseRenderUnit>(OwnerId_) : nullptr;
}

void MeshGeometryClass::ClearData()
{
    IndexCount_ = 0;
    Indices_.clear();
    VertexCount_ = 0;
    WorldPositions_.clear();
    LocalPositions_.clear();
    WorldNormals_.clear();
    LocalNormals_.clear();
    Loaded_ = false;
    WorldStamp_ = -1;
}

// Computes the world arrays at most once per render frame. A matrix that changes later in the same
// frame is not picked up unless the stamp is reset. Data from SetVertexData leaves Loaded_ false,
// so the world arrays given there stay as they are.
void MeshGeometryClass::UpdateWorld(const TD3DXMatrix& world)
{
    const auto frame = static_cast<int64_t>(CurrentRenderFrame());
    if (frame == WorldStamp_ || !Loaded_) return;
    TD3DXMatrix rotation = world;
    MatrixClearTranslation(rotation);
    for (int32_t i = 0; i < VertexCount_; ++i) {
        D3DXVec3TransformCoord(WorldPositions_[size_t(i)], LocalPositions_[size_t(i)], world);
        TD3DXVector3 n;
        D3DXVec3TransformCoord(n, LocalNormals_[size_t(i)], rotation);
        // The rotation part may still carry scale: at scale 2 a unit normal comes out with length
        // 2 and is brought back to 1 here.
        WorldNormals_[size_t(i)] = SafeNormalize(n);
    }
    WorldStamp_ = frame;
}

// The pointers lead straight into the mesh's vectors and hold until the mesh is reloaded, cleared
// or collapsed. Without an owner the world arrays are handed out as last computed.
void MeshGeometryClass::GetWorldGeometry(const TD3DXVector3*& positions, const TD3DXVector3*& normals,
                                         const uint32_t*& indices, int32_t& indexCount)
{
    if (TBaseRenderUnit* owner = GetOwner()) UpdateWorld(owner->GetWorldMatrix());
    positions = WorldPositions_.empty() ? nullptr : WorldPositions_.data();
    normals = WorldNormals_.empty() ? nullptr : WorldNormals_.data();
    indices = Indices_.empty() ? nullptr : Indices_.data();
    indexCount = IndexCount_;
}

void MeshGeometryClass::GetLocalGeometry(const TD3DXVector3*& positions, const TD3DXVector3*& normals,
                                         const uint32_t*& indices, int32_t& indexCount)
{
    positions = LocalPositions_.empty() ? nullptr : LocalPositions_.data();
    normals = LocalNormals_.empty() ? nullptr : LocalNormals_.data();
    indices = Indices_.empty() ? nullptr : Indices_.data();
    indexCount = IndexCount_;
}

// Returns 0 on success and 1 on failure. All the checks stand before ClearData, so a failed load
// keeps the mesh's previous data.
int32_t MeshGeometryClass::LoadFromCM(const std::string& objectName, CMTreeClass* tree)
{
    GeomObjStruct* obj = nullptr;
    if (!tree || !tree->FindGeomObj(objectName, obj) || !obj) return 1;
    // The declared count and the stored vertices may differ; the smaller one keeps the copy loop
    // inside the array.
    const size_t n = std::min<size_t>(obj->VertexCount, obj->Vertices.size());
    if (n == 0 || n > size_t(INT32_MAX)) return 1;
    ClearData();
    VertexCount_ = int32_t(n);
    LocalPositions_.resize(n);
    LocalNormals_.resize(n);
    for (size_t i = 0; i < n; ++i) {
        LocalPositions_[i] = obj->Vertices[i].Position;
        LocalNormals_[i] = obj->Vertices[i].Normal;
    }
    // Gives the world arrays their size, which UpdateWorld relies on because it writes by index.
    // Until then they hold the local values.
    WorldPositions_ = LocalPositions_;
    WorldNormals_ = LocalNormals_;
    // The index lists of all materials are joined into one, as collision does not care about
    // materials. Two lists of 6 and 3 indices give three triangles.
    std::vector<uint32_t> all;
    if (obj->Materials && !obj->Materials->empty()) {
        for (const CMMaterialStruct& m : *obj->Materials) all.insert(all.end(), m.Indices.begin(), m.Indices.end());
    } else {
        all = obj->Indices;
    }
    // The file is outside data: a triangle naming a vertex the object does
    // not have would send every later test outside the vertex arrays.
    for (size_t i = 0; i + 2 < all.size(); i += 3)
        if (all[i] < n && all[i + 1] < n && all[i + 2] < n) Indices_.insert(Indices_.end(), &all[i], &all[i] + 3);
    IndexCount_ = int32_t(Indices_.size());
    Loaded_ = true;
    return 0;
}

// Measures from the local origin, not from the middle of the mesh. Squares are compared, so a
// single root at the end is enough.
float MeshGeometryClass::GetBoundingRadius()
{
    float best = 0;
    for (int32_t i = 0; i < VertexCount_ && size_t(i) < LocalPositions_.size(); ++i)
        best = std::max(best, Len2(LocalPositions_[size_t(i)]));
    return std::sqrt(best);
}

// Removes triangles marked with 0xFFFFFFFF and then the vertices that no index uses any more.
// Vertex order is not kept, but the indices are rewritten to match. An index outside the vertex
// range ends it before anything is changed.
void MeshGeometryClass::Collapse()
{
    if (VertexCount_ <= 0 || IndexCount_ <= 0) return;
    constexpr uint32_t Dropped = 0xFFFFFFFFu;
    const auto vc = uint32_t(VertexCount_);
    std::vector<uint32_t> kept;
    kept.reserve(size_t(IndexCount_));
    for (int32_t i = 0; i < IndexCount_; ++i) {
        const uint32_t index = Indices_[size_t(i)];
        if (index == Dropped) continue;
        // An index equal to the count lies outside the arrays as surely as
        // one above it.
        if (index >= vc) {
            ReportError("MeshGeometryClass.Collapse: pindices[i] > verticesCount: " + rtl::IntToStr(int64_t(index)),
                        "mhl");
            return;
        }
        kept.push_back(index);
    }
    // Every triangle dropped: an empty mesh rather than vertices no index uses.
    if (kept.empty()) {
        ClearData();
        return;
    }
    Indices_ = std::move(kept);
    IndexCount_ = int32_t(Indices_.size());

    std::vector<bool> used(vc, false);
    for (uint32_t index : Indices_) used[index] = true;
    // Each round moves the last used vertex into the first free slot. With 5 vertices of which 0,
    // 3 and 4 are used, 4 moves to 1 and then 3 moves to 2; the next free slot, 3, lies past the
    // last used vertex, 2, and the loop ends with 3 vertices.
    for (;;) {
        uint32_t u = 0;
        while (u < vc && used[u]) ++u;
        if (u == vc) break;
        int64_t v = int64_t(vc) - 1;
        while (v >= 0 && !used[size_t(v)]) --v;
        if (v < 0) {
            ReportError("MeshGeometryClass.Collapse: not FindUsableIndex(pVerticesUse, verticesCount, vUsableIndex)",
                        "mhl");
            return;
        }
        if (uint32_t(v) <= u) break;
        LocalPositions_[u] = LocalPositions_[size_t(v)];
        LocalNormals_[u] = LocalNormals_[size_t(v)];
        WorldPositions_[u] = WorldPositions_[size_t(v)];
        WorldNormals_[u] = WorldNormals_[size_t(v)];
        used[u] = true;
        used[size_t(v)] = false;
        // Every reference to the moved vertex has to follow it, since slot v is cut off by the
        // resize below.
        for (uint32_t& index : Indices_)
            if (index == uint32_t(v)) index = u;
    }
    uint32_t firstFree = 0;
    while (firstFree < vc && used[firstFree]) ++firstFree;
    VertexCount_ = int32_t(firstFree);
    WorldPositions_.resize(firstFree);
    LocalPositions_.resize(firstFree);
    WorldNormals_.resize(firstFree);
    LocalNormals_.resize(firstFree);
    // The world arrays no longer match the moved vertices.
    WorldStamp_ = -1;
}

int32_t MeshGeometryClass::CheckForValid(const std::string& context)
{
    const auto vc = size_t(std::max(VertexCount_, 0));
    if (VertexCount_ > 0 && (WorldPositions_.size() < vc || LocalPositions_.size() < vc ||
                             WorldNormals_.size() < vc || LocalNormals_.size() < vc)) {
        ReportError("MeshGeometryClass.CheckForValid: verticesCount>0, but one of pointer is nill, " + Name_ + ", " +
                        context,
                    "mhl");
        return 0;
    }
    // Has to precede the loop below, which reads Indices_ up to IndexCount_.
    if (IndexCount_ > 0 && Indices_.size() < size_t(IndexCount_)) {
        ReportError("MeshGeometryClass.CheckForValid: indicesCount>0, but array is nil, " + Name_ + ", " + context,
                    "mhl");
        return 0;
    }
    for (int32_t i = 0; i < IndexCount_; ++i)
        if (Indices_[size_t(i)] >= vc) {
            ReportError("MeshGeometryClass.CheckForValid: : pindices[i]>=verticesCount, " + context, "mhl");
            return 0;
        }
    return 0;
}

// Copies the four arrays, each of which must hold vertexCount entries; a negative count is taken
// as 0. Indices are cleared as well, so they have to be filled in after this call. The pointers
// must not lead into this mesh's own arrays, because ClearData empties those before the copy.
void MeshGeometryClass::SetVertexData(const TD3DXVector3* worldPositions, const TD3DXVector3* localPositions,
                                      const TD3DXVector3* worldNormals, const TD3DXVector3* localNormals,
                                      int32_t vertexCount)
{
    if (!worldPositions || !localPositions || !worldNormals || !localNormals) {
        ReportError("MeshGeometryClass.SetVertexData: invalid data, " + Name_, "mhl");
        return;
    }
    ClearData();
    const auto n = size_t(std::max(vertexCount, 0));
    VertexCount_ = int32_t(n);
    WorldPositions_.assign(worldPositions, worldPositions + n);
    LocalPositions_.assign(localPositions, localPositions + n);
    WorldNormals_.assign(worldNormals, worldNormals + n);
    LocalNormals_.assign(localNormals, localNormals + n);
}

// The link becomes the owner if it is a render unit; otherwise the clone has none and
// GetWorldGeometry does not transform it. The frame stamp is copied too, so arrays computed this
// frame count as current in the clone.
TEngineObject* MeshGeometryClass::Clone(TEngineObject* link)
{
    auto* copy = new MeshGeometryClass(dynamic_cast<TBaseRenderUnit*>(link), "_copy_" + Name_);
    copy->IndexCount_ = IndexCount_;
    copy->Indices_ = Indices_;
    copy->VertexCount_ = VertexCount_;
    copy->WorldPositions_ = WorldPositions_;
    copy->LocalPositions_ = LocalPositions_;
    copy->WorldNormals_ = WorldNormals_;
    copy->LocalNormals_ = LocalNormals_;
    copy->Loaded_ = Loaded_;
    copy->WorldStamp_ = WorldStamp_;
    return copy;
}

// --- BSphereClass --------------------------------------------------------------------------------

bool BSphereClass::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_IBSphereName) {
        *out = static_cast<IBSphereName*>(this);
        return true;
    }
    if (iid == IID_IBSphereLinks) {
        *out = static_cast<IBSphereLinks*>(this);
        return true;
    }
    if (iid == IID_IBSphereBuild) {
        *out = static_cast<IBSphereBuild*>(this);
        return true;
    }
    if (iid == IID_IBoundingSphere2) {
        *out = static_cast<IBoundingSphere2*>(this);
        return true;
    }
    return TBaseRenderUnit::QueryInterface(iid, out);
}

// The mesh and display object belong to the sphere and go before the base class part is freed.
void BSphereClass::Free()
{
    ClearMeshGeometry();
    FreeDisplay();
    Linked_.reset();
    TBaseRenderUnit::Free();
}

void BSphereClass::InitBRU(TBaseRenderUnit* parent)
{
    TBaseRenderUnit::InitBRU(parent);
    ShowLowpoly_ = bShowLowpoly;
    ClearMeshGeometry();
    // A sphere starts with an empty mesh of its own, which gives LoadCachedPiece something to load
    // into. The ClearMeshGeometry above releases a mesh left from an earlier use.
    Mesh_ = new MeshGeometryClass(this, GetName());
}

bool BSphereClass::DiscardBRU()
{
    Linked_.reset();
    return TBaseRenderUnit::DiscardBRU();
}

void BSphereClass::SmartTransform(const TD3DXMatrix* parentWorld)
{
    // The old values must be read before the base call, which moves World_. Turning the sphere
    // about its own centre changes none of the four and so does not raise the epoch.
    const float x = World_._41, y = World_._42, z = World_._43, r = WorldRadius_;
    TBaseRenderUnit::SmartTransform(parentWorld);
    WorldRadius_ = SphereRadius_ * MaxAxisScale(World_);
    // Compared as bits: a NaN that stays a NaN is no change either.
    auto moved = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) != 0; };
    if (moved(x, World_._41) || moved(y, World_._42) || moved(z, World_._43) || moved(r, WorldRadius_))
        ++CollisionGeometryEpoch();
}

// Linked objects are not carried over to the copy. If cls does not make a sphere, the base result
// is returned as it is.
TBaseRenderUnit* BSphereClass::CreateCopy(const TBRUClass& cls, TBaseRenderUnit* parent)
{
    TBaseRenderUnit* made = TBaseRenderUnit::CreateCopy(cls, parent);
    auto* copy = dynamic_cast<BSphereClass*>(made);
    if (!copy) return made;
    copy->SphereRadius_ = SphereRadius_;
    copy->WorldRadius_ = WorldRadius_;
    copy->SphereName_ = SphereName_;
    copy->ShowLowpoly_ = ShowLowpoly_;
    // The clone is created with the copy as its owner, so it follows the copy's world matrix;
    // SetMeshGeometry then releases the empty mesh that came from InitBRU.
    auto* clonable = dynamic_cast<IClonable*>(MeshObject(Mesh_));
    if (clonable)
        copy->SetMeshGeometry(dynamic_cast<IMeshGeometry*>(clonable->Clone(copy)));
    else
        // A copy's fresh empty mesh would make a sphere without triangles
        // collide where the template's sphere does not.
        copy->ClearMeshGeometry();
    if (Display_) copy->BuildDisplayMesh(0);
    return copy;
}

void BSphereClass::RenderInList(int16_t layer, uint16_t pass)
{
    if (!ShowLowpoly_) {
        ReportError("BSphereClass.RenderInList: bShowLowpoly", "mhl");
        return;
    }
    TBaseRenderUnit::RenderInList(layer, pass);
}

bool BSphereClass::GetContainer(BSphereClass*& container)
{
    container = nullptr;
    size_t guard = 0;
    for (TBaseRenderUnit* p = _PParent; p; p = p->_PParent) {
        // A parent chain that loops would climb for ever.
        if (++guard > 100000) {
            ReportError("BSphereClass.GetContainer: AV: " + GetObjStrInfo(), "mhl");
            return false;
        }
        // The search is handed on to the nearest sphere above. When no sphere is found among the
        // parents, the result is false and container stays null.
        if (auto* sphere = dynamic_cast<BSphereClass*>(p)) return sphere->GetContainer(container);
    }
    return false;
}

void BSphereClass::SetShowLowpoly(bool on)
{
    ShowLowpoly_ = on;
    for (TBaseRenderUnit* child : ChildsBRU)
        if (auto* sphere = dynamic_cast<BSphereClass*>(child)) sphere->SetShowLowpoly(on);
}

// Stores the handle, not the pointer. A null object is stored as 0 and still takes a place in the
// list, so later indices do not shift.
void BSphereClass::AddLinkedObject(TEngineObject* obj)
{
    if (!Linked_) Linked_ = std::make_unique<std::vector<uint32_t>>();
    Linked_->push_back(obj ? obj->Handle() : 0);
}

// True speaks for the index alone; obj is whatever the handle lookup gives, so it has to be tested
// as well.
bool BSphereClass::GetLinked(int32_t& index, TEngineObject*& obj)
{
    obj = nullptr;
    if (!Linked_ || index < 0 || size_t(index) >= Linked_->size()) return false;
    obj = FindObjectByHandle((*Linked_)[size_t(index)]);
    return true;
}

void BSphereClass::SpawnDebugSphere(float r)
{
    TBaseRenderUnit* templ = FindFXTemplate("fx_testsphere", nullptr);
    if (!templ) return;
    FXDescrStruct d;
    d.SphereRadius = r;
    d.SphereColor = Mesh_ ? 0xFFFFFFu : 0x00FF00u;
    d.SphereOpacity = 1.0f;
    SpawnEffect(templ, &d);
}

BSphereClass* BSphereClass::AddSphere(const TD3DXVector3& centre, float radius, bool showDebug)
{
    auto* sphere = static_cast<BSphereClass*>(BSphereClass::Class().Init(this));
    sphere->SetCenter(centre);
    sphere->SetRadius(radius);
    sphere->SetName("bs_" + sphere->GetHex());
    AddChild(sphere);
    if (showDebug) sphere->SpawnDebugSphere(radius);
    return sphere;
}

// Makes the child spheres first, then their mesh pieces, then the display meshes. The order
// matters: the builder looks up cached pieces by sphere name, and a display mesh is built from the
// finished piece.
void BSphereClass::AddSpheresFromCM(const TCMTreeRef& tree, IMeshGeometry* lowpoly, bool showDebug)
{
    if (!tree) return;
    for (const auto& record : tree->Spheres) {
        if (!record) continue;
        AddSphere(record->Centre, record->Radius, showDebug)->SetSphereName(record->Name);
    }
    if (lowpoly) {
        auto* builder = new BSMeshBuilderClass();
        builder->SetDate(tree->GetFileDate());
        // The cache lies beside the model under the same name with a 2 added, so "hull.cm" gets
        // "hull.cm2". The model's date goes along to tell a stale cache.
        builder->SetFileName(tree->GetFileName() + "2");
        builder->BuildMeshes(this, lowpoly);
        builder->Free();
    }
    if (showDebug) SpawnDebugSphere(SphereRadius_);
    if (ShowLowpoly_) {
        BuildDisplayMesh(0x00FF00);
        int32_t index = 0;
        IBoundingSphere2* child = nullptr;
        while (NextChild(index, child))
            if (BSphereClass* s = AsSphere(child)) s->BuildDisplayMesh(0);
    }
}

// Sets the local and the world centre to the same point; the parent's matrix comes in with the
// next SmartTransform. BuildSphereMesh depends on this, as it compares model-space vertices with
// the centre right after the spheres are added.
void BSphereClass::SetCenter(const TD3DXVector3& centre)
{
    Local_._41 = centre.x;
    Local_._42 = centre.y;
    Local_._43 = centre.z;
    SetWorldPosition(centre);
    ++CollisionGeometryEpoch();
}

void BSphereClass::SetRadius(float radius)
{
    SphereRadius_ = radius;
    // The world radius is unscaled until the next SmartTransform multiplies it by the largest axis
    // scale.
    WorldRadius_ = radius;
    ++CollisionGeometryEpoch();
}

// index is a cursor that starts at 0 and is left one past the child returned. For the children
// lamp, sphere, null, sphere it gives the sphere at 1 with index 2, then the one at 3 with index
// 4, then false. Adding or removing children during such a walk shifts the positions under the
// cursor.
bool BSphereClass::NextChild(int32_t& index, IBoundingSphere2*& child)
{
    child = nullptr;
    for (size_t i = size_t(std::max(index, 0)); i < ChildsBRU.size(); ++i) {
        TBaseRenderUnit* unit = ChildsBRU[i];
        // Exactly the sphere class (its class record, without a type-name
        // comparison).
        if (!unit || &unit->GetClass() != &BSphereClass::Class()) continue;
        child = static_cast<BSphereClass*>(unit);
        index = int32_t(i + 1);
        return true;
    }
    index = int32_t(ChildsBRU.size());
    return false;
}

MeshGeometryClass* BSphereClass::GetMeshObject() const { return dynamic_cast<MeshGeometryClass*>(MeshObject(Mesh_)); }

// Takes over the geometry: the sphere releases it when it is replaced or the sphere is freed. The
// previous mesh is released here, and null just clears.
void BSphereClass::SetMeshGeometry(IMeshGeometry* geometry)
{
    if (Mesh_ && geometry && MeshObject(Mesh_) == MeshObject(geometry)) {
        ReportError("BSphereClass.SetMeshGeometry: fMeshGeometry.GetSelf = _fMesh.GetSelf", "mhl");
        // Dropping it now would keep a released geometry.
        return;
    }
    ClearMeshGeometry();
    Mesh_ = geometry;
}

void BSphereClass::ClearMeshGeometry()
{
    if (!Mesh_) return;
    TEngineObject* object = MeshObject(Mesh_);
    // The member is cleared before the release, so nothing reached from Release finds the old mesh
    // here. An object already in the destroy list is not released a second time.
    Mesh_ = nullptr;
    if (object && !object->InDestroyList()) object->Release();
}

void BSphereClass::FreeDisplay()
{
    if (!Display_) return;
    TRenderObject* ro = Display_;
    Display_ = nullptr;
    ro->Free();
}

void BSphereClass::BuildDisplayMesh(int32_t colour)
{
    // The old display goes first, so a sphere whose mesh has become empty ends up with none.
    FreeDisplay();
    if (!Mesh_ || Mesh_->GetVertexCount() <= 0 || Mesh_->GetIndexCount() <= 0) return;
    _Set(BRU_SOLID);
    Display_ = new TRenderObject();
    auto* factory = new ROMeshGeometyFactory();
    // Colour 0 means no choice, and the factory keeps its own default.
    if (colour != 0) factory->SetColor(colour);
    factory->Build(Display_, Mesh_);
    factory->Free();
}

void BSphereClass::RenderSelf()
{
    if (!Display_) return;
    // The vertices are written below in world space, so the world matrix must be identity or the
    // sphere's transform would apply twice.
    if (d3dd) d3dd->SetTransform(gfx::D3DTS_WORLD, &IdentityMatrix._11);
    SetupLights(2);
    RenderExtra();
    // The buffer is rewritten only when its vertex count matches the mesh. After a change of mesh
    // the two can differ, and the copy would then read or write past an end.
    if (Mesh_ && Mesh_->GetVertexCount() > 0 && Display_->VertexCount == uint32_t(Mesh_->GetVertexCount())) {
        const TD3DXVector3* positions = nullptr;
        const TD3DXVector3* normals = nullptr;
        const uint32_t* indices = nullptr;
        int32_t indexCount = 0;
        Mesh_->GetWorldGeometry(positions, normals, indices, indexCount);
        void* data = nullptr;
        if (positions && normals && Display_->LockVertices(data, 0, Display_->VertexCount, 0) == gfx::D3D_OK &&
            data) {
            auto* v = static_cast<float*>(data);
            // Six floats per vertex, position then normal, so vertex 2 starts at float 12. The
            // display's vertex format has to match this layout.
            for (uint32_t i = 0; i < Display_->VertexCount; ++i, v += 6) {
                v[0] = positions[i].x;
                v[1] = positions[i].y;
                v[2] = positions[i].z;
                v[3] = normals[i].x;
                v[4] = normals[i].y;
                v[5] = normals[i].z;
            }
            Display_->UnlockVertices();
        }
    }
    Display_->Render();
    ResetLights();
}

// --- BSpheresContainerClass ---------------------------------------------------------------------

void BSpheresContainerClass::SmartTransform(const TD3DXMatrix* parentWorld)
{
    // The radius is half the diagonal of the parent's box, measured again only for another parent
    // or a new box epoch. A box from (0, 0, 0) to (2, 3, 6) has a diagonal of 7 and gives 3.5. It
    // is set before the base call, which scales it into the world radius.
    if (_PParent && (_PParent != RadiusOf_ || RadiusEpoch_ != BoxEpoch())) {
        TD3DXVector3 mn, mx;
        _PParent->GetWatchedBox(mn, mx);
        SphereRadius_ = std::sqrt(Len2(Sub(mx, mn))) * 0.5f;
        RadiusOf_ = _PParent;
        RadiusEpoch_ = BoxEpoch();
    }
    BSphereClass::SmartTransform(parentWorld);
}

void BSpheresContainerClass::SetRadius(float radius)
{
    // Forgetting the measured parent makes the next SmartTransform under a parent measure again,
    // so a radius set by hand holds until then.
    RadiusOf_ = nullptr;
    BSphereClass::SetRadius(radius);
}

void BSpheresContainerClass::InitBRU(TBaseRenderUnit* parent)
{
    RadiusOf_ = nullptr;
    BSphereClass::InitBRU(parent);
    SetName((parent ? parent->GetName() : std::string("NO_PARENT")) + ".BSC_" + GetHex());
}

void BSpheresContainerClass::OnAddedToParent(TBaseRenderUnit* parent)
{
    if (parent) Link(parent);
    BSphereClass::OnAddedToParent(parent);
}

void BSpheresContainerClass::RenderInList(int16_t layer, uint16_t pass)
{
    if (!ShowLowpoly_) return;
    BSphereClass::RenderInList(layer, pass);
}

// --- Builder, edge test, exporter -------------------------------------------------------------------

const BSSectionIntersectionDetectorClass& SectionIntersectionDetector()
{
    static const BSSectionIntersectionDetectorClass detector;
    return detector;
}

bool BSSectionIntersectionDetectorClass::Intersect(const TD3DXVector3& a, const TD3DXVector3& b,
                                                   IBoundingSphere2* sphere, TD3DXVector3& hit) const
{
    if (!sphere) return false;
    TD3DXVector3 c;
    sphere->GetCenter(c);
    // The segment limit is off, which errs towards keeping triangles. With r = 1, an edge running
    // outward from distance 1.2 to 5 on one ray still counts, because its near end is closer than
    // sqrt(2); one from 2 to 5 does not.
    return SegmentSphereHit(a, b, c, sphere->GetRadius(), false, hit);
}

namespace {

// f on every child sphere of the container, or on the container itself when
// it has none.
template <class F>
void ForEachSphereOrSelf(IBoundingSphere2* container, F&& f)
{
    // f must not add or remove children, since the cursor counts positions in the child list.
    int32_t index = 0;
    IBoundingSphere2* child = nullptr;
    bool any = false;
    container->FirstChild(index);
    while (container->NextChild(index, child)) {
        any = true;
        f(child);
    }
    if (!any) f(container);
}

std::string SphereNameOf(IBoundingSphere2* sphere)
{
    std::string name;
    if (BSphereClass* s = AsSphere(sphere)) s->GetSphereName(name);
    return name;
}

}  // namespace

// Writes the same spheres that BuildMeshes has cut, the children or else the container itself, and
// returns whether the file could be saved.
bool BSGeometryExporterClass::Export(IBoundingSphere2* container, const std::string& fileName)
{
    CMSceneClass scene;
    ForEachSphereOrSelf(container, [&](IBoundingSphere2* sphere) { ExportSphere(scene, sphere); });
    return scene.SaveToFile(fileName);
}

void BSGeometryExporterClass::ExportSphere(CMSceneClass& scene, IBoundingSphere2* sphere)
{
    auto* obj = new CMGeomObjClass(scene.GetStrings());
    obj->SetNames(SphereNameOf(sphere), "");
    IMeshGeometry* mesh = nullptr;
    sphere->GetMeshGeometry(mesh);
    // A sphere without a mesh is still written, as a named object with no vertices. LoadCache
    // needs this: it takes a missing name as a sign that the cache does not fit the model.
    if (mesh) {
        const TD3DXVector3* positions = nullptr;
        const TD3DXVector3* normals = nullptr;
        const uint32_t* indices = nullptr;
        int32_t indexCount = 0;
        // Local geometry is written because the pieces are stored relative to their sphere's
        // centre and do not depend on where the unit stands.
        mesh->GetLocalGeometry(positions, normals, indices, indexCount);
        const int32_t n = mesh->GetVertexCount();
        if (n > 0 && positions && normals) {
            obj->SetVertices(uint32_t(n));
            for (int32_t i = 0; i < n; ++i) obj->SetVertex(uint32_t(i), positions[i], normals[i], 0, 0);
        }
        if (indexCount > 0 && indices) {
            obj->SetIndices(uint32_t(indexCount));
            for (int32_t i = 0; i < indexCount; ++i) obj->SetIndex(uint32_t(i), indices[i]);
        }
    }
    scene.AddGeomObj(obj);
}

namespace {

// The cached piece of one sphere; a piece without vertices leaves the
// sphere without a mesh, as the build does when no triangle touches it.
void LoadCachedPiece(IBoundingSphere2* sphere, const std::string& name, CMTreeClass* tree)
{
    IMeshGeometry* mesh = nullptr;
    sphere->GetMeshGeometry(mesh);
    // The cached vertices already had the sphere's centre subtracted before they were saved, so
    // unlike in BuildSphereMesh nothing is shifted here.
    if (mesh && mesh->LoadFromCM(name, tree) != 0) sphere->ClearMeshGeometry();
}

}  // namespace

bool BSMeshBuilderClass::LoadCache(IBoundingSphere2* container)
{
    if (!fs::FileExists(FileName_)) return false;
    auto tree = std::make_shared<CMTreeClass>();
    // The cache is derived from the model: a damaged one ended the game with
    // the reader's fatal report, though the model can build it again.
    std::string why;
    if (!tree->TryLoadFromFile(FileName_, why)) {
        const std::string note = "The collision cache " + FileName_ + " is damaged (" + why + "); it is built again";
        std::fprintf(stderr, "%s\n", note.c_str());
        ReportError(note, "l");
        return false;
    }
    // The dates must be equal, so a model replaced by an older file also leads to a new build.
    if (tree->GetFileDate() != Date_) return false;
    GeomObjStruct* obj = nullptr;
    // This object is present when the container had no children at export time. Otherwise only the
    // children were written, and its absence is no error.
    if (tree->FindGeomObj("main_sphere", obj)) LoadCachedPiece(container, "main_sphere", tree.get());
    int32_t index = 0;
    IBoundingSphere2* child = nullptr;
    container->FirstChild(index);
    while (container->NextChild(index, child)) {
        const std::string name = SphereNameOf(child);
        if (!tree->FindGeomObj(name, obj)) {
            // The file does not know one of the spheres, so it is removed and false makes
            // BuildMeshes cut the pieces anew. Pieces already loaded into earlier children are
            // replaced then.
            fs::DeleteFile(FileName_);
            return false;
        }
        LoadCachedPiece(child, name, tree.get());
    }
    return true;
}

// Clones the whole low-poly mesh, marks triangles without an edge that meets the sphere, collapses
// the rest and shifts it to the sphere's centre. A triangle may end up in several spheres. False
// means that no piece was made.
bool BSMeshBuilderClass::BuildSphereMesh(IBoundingSphere2* sphere, IMeshGeometry* lowpoly)
{
    auto* source = dynamic_cast<IClonable*>(MeshObject(lowpoly));
    BSphereClass* owner = AsSphere(sphere);
    if (!source || !owner) return false;
    auto* copy = dynamic_cast<MeshGeometryClass*>(source->Clone(owner));
    if (!copy) return false;
    // From here on the sphere owns the copy, so the early exit below releases it through
    // ClearMeshGeometry, and copy must not be used after that.
    sphere->SetMeshGeometry(copy);
    const std::vector<TD3DXVector3>& local = copy->LocalPositions();
    std::vector<uint32_t>& indices = copy->Indices();
    const auto vc = size_t(std::max(copy->GetVertexCount(), 0));
    const auto n = std::min(size_t(std::max(copy->GetIndexCount(), 0)), indices.size());
    const BSSectionIntersectionDetectorClass& tester = SectionIntersectionDetector();
    bool any = false;
    TD3DXVector3 hit;
    size_t i = 0;
    // i + 2 < n: the last triangle's third index is the last one read.
    for (; i + 2 < n; i += 3) {
        const uint32_t i0 = indices[i], i1 = indices[i + 1], i2 = indices[i + 2];
        bool keep = false;
        // Indices outside the vertex array are not read through; their triangle is dropped, and
        // Collapse then finds no bad index to stop at.
        if (i0 < vc && i1 < vc && i2 < vc) {
            const TD3DXVector3 &p0 = local[i0], &p1 = local[i1], &p2 = local[i2];
            keep = tester.Intersect(p0, p1, sphere, hit) || tester.Intersect(p1, p2, sphere, hit) ||
                   tester.Intersect(p2, p0, sphere, hit);
        }
        if (keep)
            any = true;
        else
            indices[i] = indices[i + 1] = indices[i + 2] = 0xFFFFFFFFu;
    }
    for (; i < n; ++i) indices[i] = 0xFFFFFFFFu;  // a trailing part of a triangle
    if (!any) {
        sphere->ClearMeshGeometry();
        return false;
    }
    copy->Collapse();
    // Stored as model position minus the sphere's centre: the sphere's world
    // matrix, which carries the centre, then puts the triangles back where
    // the low-poly object lies.
    TD3DXVector3 c;
    sphere->GetCenter(c);
    // The shift has to wait until now because the edge tests need model positions. With the centre
    // at (9, 0, 0), a vertex at (10, 2, 0) is stored as (1, 2, 0).
    std::vector<TD3DXVector3>& positions = copy->LocalPositions();
    for (int32_t k = 0; k < copy->GetVertexCount(); ++k) positions[size_t(k)] = Sub(positions[size_t(k)], c);
    // The positions were changed directly, so the world arrays must be computed again even within
    // the same frame.
    copy->InvalidateWorld();
    return true;
}

// Tries the cache first and cuts the pieces only if that fails, whether the file is missing,
// damaged, out of date or lacking a sphere.
void BSMeshBuilderClass::BuildMeshes(IBoundingSphere2* container, IMeshGeometry* lowpoly)
{
    if (!container) return;
    if (LoadCache(container)) return;
    ForEachSphereOrSelf(container, [&](IBoundingSphere2* sphere) { BuildSphereMesh(sphere, lowpoly); });
    // A cache that cannot be written was shown by the writer; play goes on
    // and the next start builds again.
    BSGeometryExporterClass exporter;
    // The date is set after the export, as writing gives the file the current time and LoadCache
    // accepts nothing but the model's own date.
    if (exporter.Export(container, FileName_)) fs::SetFileDate(FileName_, Date_);
}
