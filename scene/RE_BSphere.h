#pragma once
// Bounding-sphere trees and their collision meshes.
//
// - BSphereClass: one sphere of a unit's tree, a render unit whose local
//   translation is its centre, so the ordinary world transform carries it;
//   keeps its name, local and world radius, its piece of the low-poly mesh,
//   objects linked to it and, with the low-poly display on, a display object;
// - BSpheresContainerClass: the root of a unit's tree, a child of the unit:
//   its radius follows the unit's box, it is never ticked;
// - MeshGeometryClass: a triangle mesh in local and world space, the world
//   arrays recomputed at most once a render frame;
// - BSMeshBuilderClass: cuts each sphere's triangles out of the low-poly
//   mesh, or loads them from the cache file beside the model ("<model>2",
//   dated like the model); BSSectionIntersectionDetectorClass tests an edge
//   against a sphere; BSGeometryExporterClass writes the cache.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/RE_BaseRenderUnit.h"
#include "render/RE_Buffers.h"
#include "render/RE_CMTree.h"
#include "render/RE_Math.h"
#include "render/RE_ROBuilders.h"

class TRenderObject;
class CMSceneClass;

// --- Small vector helpers shared by the sphere and collision code -------------------------
namespace bsvec {
inline TD3DXVector3 Add(const TD3DXVector3& a, const TD3DXVector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline TD3DXVector3 Sub(const TD3DXVector3& a, const TD3DXVector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline TD3DXVector3 Mul(const TD3DXVector3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float Dot(const TD3DXVector3& a, const TD3DXVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline TD3DXVector3 Cross(const TD3DXVector3& a, const TD3DXVector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Len2(const TD3DXVector3& a) { return Dot(a, a); }
}  // namespace bsvec

// The segment A-B against the sphere (C, r): the detector's test. A start
// inside gives A, an end inside gives B; otherwise the entry point on A's
// side of the line. Two endpoints beyond the centre on the same side, both
// farther than r * sqrt(2), miss. limitToSegment: the nearest point of the
// line must lie between A and B. Segments of length 1e-6 or less miss.
bool SegmentSphereHit(const TD3DXVector3& a, const TD3DXVector3& b, const TD3DXVector3& c, float r,
                      bool limitToSegment, TD3DXVector3& hit);

// --- Interfaces ------------------------------------------------------------------------------

inline constexpr TGUID IID_IBSphereName = {0x0D296FF2, 0x96D0, 0x486A, {0x85, 0x59, 0x49, 0xAC, 0xE8, 0x1D, 0xB1, 0x11}};
inline constexpr TGUID IID_IBSphereLinks = {
    0xD88E08FD, 0x3568, 0x476C, {0xBE, 0x11, 0x2E, 0x49, 0xE8, 0x8F, 0x33, 0xB5}};
inline constexpr TGUID IID_IBSphereBuild = {
    0xDF72EEA1, 0x84B1, 0x47DA, {0x89, 0xA5, 0x25, 0xEF, 0xE4, 0x91, 0x26, 0xEC}};
inline constexpr TGUID IID_IBoundingSphere2 = {
    0xA62FEBD3, 0xCB1D, 0x428F, {0xAD, 0x29, 0x68, 0x3B, 0x07, 0xA1, 0x3F, 0x62}};

class IBSphereName {
public:
    virtual void GetSphereName(std::string& name) = 0;

protected:
    virtual ~IBSphereName() = default;
};

class IBSphereLinks {
public:
    virtual void AddLinkedObject(TEngineObject* obj) = 0;
    virtual void FirstLinked(int32_t& index) = 0;
    // Item index (nullptr once it is freed) and true while index is below
    // the count; the index is not advanced.
    virtual bool GetLinked(int32_t& index, TEngineObject*& obj) = 0;

protected:
    virtual ~IBSphereLinks() = default;
};

class BSphereClass;

class IBSphereBuild {
public:
    virtual BSphereClass* AddSphere(const TD3DXVector3& centre, float radius, bool showDebug) = 0;
    // lowpoly: the unit's low-poly mesh (nullptr: no collision meshes).
    virtual void AddSpheresFromCM(const TCMTreeRef& tree, IMeshGeometry* lowpoly, bool showDebug) = 0;
    virtual void SetCenter(const TD3DXVector3& centre) = 0;
    virtual void SetRadius(float radius) = 0;
    virtual void SetSphereName(const std::string& name) = 0;

protected:
    virtual ~IBSphereBuild() = default;
};

class IBoundingSphere2 {
public:
    virtual float GetWorldRadius() = 0;
    virtual void GetWorldCenter(TD3DXVector3& centre) = 0;
    virtual void GetCenter(TD3DXVector3& centre) = 0;
    virtual float GetRadius() = 0;
    virtual void FirstChild(int32_t& index) = 0;
    // The next child sphere (exactly BSphereClass) from index; index just
    // past it. False at the end.
    virtual bool NextChild(int32_t& index, IBoundingSphere2*& child) = 0;
    virtual void GetMeshGeometry(IMeshGeometry*& geometry) = 0;
    // Takes the geometry over (its engine object) and drops the current one.
    virtual void SetMeshGeometry(IMeshGeometry* geometry) = 0;
    virtual void ClearMeshGeometry() = 0;
    virtual void Kill() = 0;

protected:
    virtual ~IBoundingSphere2() = default;
};

// The sphere behind a tree interface (nullptr for anything else).
BSphereClass* AsSphere(IBoundingSphere2* sphere);
// The tree of a unit (its container's IBoundingSphere2), or nullptr.
IBoundingSphere2* GetUnitSphereTree(TBaseRenderUnit* unit);

// --- MeshGeometryClass --------------------------------------------------------------------------

class MeshGeometryClass : public TEngineObject, public IClonable, public IMeshGeometry {
public:
    // Empty: counts 0, not loaded, never updated. owner places the mesh.
    MeshGeometryClass(TBaseRenderUnit* owner, const std::string& name);
    const char* ClassName() const override { return "MeshGeometryClass"; }
    bool QueryInterface(const TGUID& iid, void** out) override;

    // IMeshGeometry
    // Once a render frame, and only for loaded data.
    void UpdateWorld(const TD3DXMatrix& world) override;
    void GetWorldGeometry(const TD3DXVector3*& positions, const TD3DXVector3*& normals, const uint32_t*& indices,
                          int32_t& indexCount) override;
    void GetLocalGeometry(const TD3DXVector3*& positions, const TD3DXVector3*& normals, const uint32_t*& indices,
                          int32_t& indexCount) override;
    int32_t LoadFromCM(const std::string& objectName, CMTreeClass* tree) override;
    float GetBoundingRadius() override;
    // Drops triangles marked -1 and the vertices no triangle uses.
    void Collapse() override;
    int32_t GetVertexCount() const override { return VertexCount_; }
    int32_t GetIndexCount() const override { return IndexCount_; }
    int32_t CheckForValid(const std::string& context) override;
    // Copies of the four arrays; the data counts as not loaded (UpdateWorld
    // leaves the given world arrays alone) and holds no indices.
    void SetVertexData(const TD3DXVector3* worldPositions, const TD3DXVector3* localPositions,
                       const TD3DXVector3* worldNormals, const TD3DXVector3* localNormals, int32_t vertexCount) override;

    // IClonable: a copy owned by link (a render unit), named "_copy_" + name.
    TEngineObject* Clone(TEngineObject* link) override;

    const std::string& GetName() const { return Name_; }
    bool IsLoaded() const { return Loaded_; }
    int64_t GetWorldStamp() const { return WorldStamp_; }
    // The indices, for the builder's marks (-1 drops a triangle).
    std::vector<uint32_t>& Indices() { return Indices_; }
    std::vector<TD3DXVector3>& LocalPositions() { return LocalPositions_; }
    // The next GetWorldGeometry recomputes the world arrays.
    void InvalidateWorld() { WorldStamp_ = -1; }
    TBaseRenderUnit* GetOwner() const;

protected:
    ~MeshGeometryClass() override = default;

private:
    void ClearData();

    uint32_t OwnerId_ = 0;  // handle of the owner unit
    int32_t IndexCount_ = 0;
    std::vector<uint32_t> Indices_;
    int32_t VertexCount_ = 0;
    std::vector<TD3DXVector3> WorldPositions_, LocalPositions_, WorldNormals_, LocalNormals_;
    bool Loaded_ = false;
    int64_t WorldStamp_ = -1;  // render frame of the last world update
    std::string Name_;
};

// The engine object of a mesh geometry interface.
inline TEngineObject* MeshObject(IMeshGeometry* mesh) { return dynamic_cast<TEngineObject*>(mesh); }

// --- Spheres --------------------------------------------------------------------------------------

// The low-poly display switch, from the settings at start-up: ships draw
// nothing and the collision meshes are drawn instead.
extern bool bShowLowpoly;

class BSphereClass : public TBaseRenderUnit,
                     public IBSphereName,
                     public IBSphereLinks,
                     public IBSphereBuild,
                     public IBoundingSphere2 {
    YORV_BRU_CLASS(BSphereClass)
public:
    bool QueryInterface(const TGUID& iid, void** out) override;
    void Free() override;
    void RenderSelf() override;
    // Inherited, then the world radius.
    void SmartTransform(const TD3DXMatrix* parentWorld) override;
    // Show low-poly copied, an empty mesh geometry made.
    void InitBRU(TBaseRenderUnit* parent) override;
    bool DiscardBRU() override;
    // The base copy, then radii, name, show low-poly, a clone of the mesh
    // (none when this sphere has none) and a display object when this has one.
    TBaseRenderUnit* CreateCopy(const TBRUClass& cls, TBaseRenderUnit* parent) override;
    // Only with show low-poly set; otherwise a fatal report.
    void RenderInList(int16_t layer, uint16_t pass) override;
    // The nearest container above (a container answers itself).
    virtual bool GetContainer(BSphereClass*& container);

    // IBSphereName
    void GetSphereName(std::string& name) override { name = SphereName_; }
    // IBSphereLinks
    void AddLinkedObject(TEngineObject* obj) override;
    void FirstLinked(int32_t& index) override { index = 0; }
    bool GetLinked(int32_t& index, TEngineObject*& obj) override;
    // IBSphereBuild
    BSphereClass* AddSphere(const TD3DXVector3& centre, float radius, bool showDebug) override;
    void AddSpheresFromCM(const TCMTreeRef& tree, IMeshGeometry* lowpoly, bool showDebug) override;
    void SetCenter(const TD3DXVector3& centre) override;
    void SetRadius(float radius) override;
    void SetSphereName(const std::string& name) override { SphereName_ = name; }
    // IBoundingSphere2
    float GetWorldRadius() override { return WorldRadius_; }
    void GetWorldCenter(TD3DXVector3& centre) override { GetPosition(centre); }
    void GetCenter(TD3DXVector3& centre) override { centre = {Local_._41, Local_._42, Local_._43}; }
    float GetRadius() override { return SphereRadius_; }
    void FirstChild(int32_t& index) override { index = 0; }
    bool NextChild(int32_t& index, IBoundingSphere2*& child) override;
    void GetMeshGeometry(IMeshGeometry*& geometry) override { geometry = Mesh_; }
    void SetMeshGeometry(IMeshGeometry* geometry) override;
    void ClearMeshGeometry() override;
    void Kill() override { ReleaseSelf(); }

    // The display object of the mesh (colour 0: the factory's default).
    void BuildDisplayMesh(int32_t colour);
    TRenderObject* GetDisplayObject() const { return Display_; }
    bool GetShowLowpoly() const { return ShowLowpoly_; }
    // For this sphere and every sphere below it.
    void SetShowLowpoly(bool on);
    MeshGeometryClass* GetMeshObject() const;

protected:
    ~BSphereClass() override = default;
    // "fx_testsphere" on this sphere with radius r.
    void SpawnDebugSphere(float r);
    void FreeDisplay();

    std::string SphereName_;
    float SphereRadius_ = 0;
    float WorldRadius_ = 0;
    // A container's: the parent and BoxEpoch its radius was last worked out
    // with, beside the radius (the parent's box lies on a line the walk
    // reads for nothing else).
    const TBaseRenderUnit* RadiusOf_ = nullptr;
    uint64_t RadiusEpoch_ = 0;
    IMeshGeometry* Mesh_ = nullptr;
    std::unique_ptr<std::vector<uint32_t>> Linked_;  // handles, made on first use
    TRenderObject* Display_ = nullptr;
    bool ShowLowpoly_ = false;
};

class BSpheresContainerClass : public BSphereClass {
    YORV_BRU_CLASS(BSpheresContainerClass)
public:
    // Radius := half the parent's box diagonal first.
    void SmartTransform(const TD3DXMatrix* parentWorld) override;
    // Until the next transform, which works it out from the box again.
    void SetRadius(float radius) override;
    // As a sphere, then named parent name + ".BSC_" + hex.
    void InitBRU(TBaseRenderUnit* parent) override;
    // Links itself with the parent.
    void OnAddedToParent(TBaseRenderUnit* parent) override;
    // The tree is never ticked: the tick walk may pass it over.
    void MakeTicks(float) override { LeaveOutOfTicks(); }
    // Nothing at all while show low-poly is off.
    void RenderInList(int16_t layer, uint16_t pass) override;
    bool GetContainer(BSphereClass*& container) override
    {
        container = this;
        return true;
    }

protected:
    ~BSpheresContainerClass() override = default;
};

// --- Collision-mesh builder and cache ---------------------------------------------------------------

class BSSectionIntersectionDetectorClass {
public:
    // The edge A-B against the sphere's local centre and radius.
    bool Intersect(const TD3DXVector3& a, const TD3DXVector3& b, IBoundingSphere2* sphere, TD3DXVector3& hit) const;
};
// The one edge tester of the process.
const BSSectionIntersectionDetectorClass& SectionIntersectionDetector();

class BSGeometryExporterClass {
public:
    // Every child sphere, or the container itself when it has none; false
    // when the file could not be written (the writer showed its box).
    bool Export(IBoundingSphere2* container, const std::string& fileName);
    void ExportSphere(CMSceneClass& scene, IBoundingSphere2* sphere);
};

class BSMeshBuilderClass : public TEngineObject {
public:
    const char* ClassName() const override { return "BSMeshBuilderClass"; }
    void SetFileName(const std::string& name) { FileName_ = name; }
    // The model file's packed date (CMTreeClass::GetFileDate).
    void SetDate(int32_t date) { Date_ = date; }
    // The cache when it is there with the model's date and every sphere;
    // otherwise the meshes are cut and the cache is written.
    void BuildMeshes(IBoundingSphere2* container, IMeshGeometry* lowpoly);
    bool LoadCache(IBoundingSphere2* container);
    // The triangles of lowpoly that touch the sphere, centred on it; false
    // (and no mesh) when none does.
    bool BuildSphereMesh(IBoundingSphere2* sphere, IMeshGeometry* lowpoly);

protected:
    ~BSMeshBuilderClass() override = default;

private:
    std::string FileName_;
    int32_t Date_ = -1;
};

// The sphere container class for the render engine, the builder's low-poly
// and sphere-tree steps (done when the module initialises; tests may call it
// again).
void RE_InstallSphereTrees();
