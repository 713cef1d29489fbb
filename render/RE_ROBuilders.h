#pragma once
// Render-object builders: fill an empty render object with vertices,
// materials and index ranges from a source geometry.
//
// - ROGenericFactory: a geometry object of a CM file (position, normal, one
//   texture-coordinate set), one script material per CM material;
// - ROLightMapFactory: the same with the second coordinate set (light maps);
// - ROCubeModeFactory: the object's bounding box instead of its triangles
//   (the cube view of a model tree);
// - ROMeshGeometyFactory: a collision mesh as a flat-coloured object for
//   display.
// The model tree makes one builder per render object, runs BuildVertexBuffer
// and then SetMaterialProperties, and frees the builder. Indices are checked
// against the object's vertices: a draw never reads outside its object.
#include <cstdint>
#include <string>

#include "core/eClasses.h"
#include "render/RE_Math.h"

class TRenderObject;
class CMTreeClass;
struct GeomObjStruct;

inline constexpr TGUID IID_IROBuilder = {0xBAF65888, 0x64A2, 0x42EF, {0xB0, 0x18, 0x39, 0x91, 0x5A, 0x1B, 0x79, 0xAB}};
inline constexpr TGUID IID_IMeshGeometry = {
    0x1D3464C4, 0x3711, 0x4CB1, {0xBC, 0xE2, 0xA1, 0x58, 0x65, 0x5A, 0x95, 0x78}};

class IROBuilder {
public:
    // The vertex chunk of ro from geometry (pool and usage of the chunk).
    virtual void BuildVertexBuffer(TRenderObject* ro, GeomObjStruct& geometry, uint32_t pool, uint32_t usage) = 0;
    // The materials and index chunks of ro; tree and v are not used.
    virtual void SetMaterialProperties(TRenderObject* ro, GeomObjStruct& geometry, CMTreeClass* tree, uint8_t v) = 0;

protected:
    virtual ~IROBuilder() = default;
};

// The collision mesh of a bounding sphere, as the scene's mesh geometry
// gives it. Arrays hold vertex-count entries (indices: index-count).
class IMeshGeometry {
public:
    virtual void UpdateWorld(const TD3DXMatrix& world) = 0;
    // Brought up to the owner's world matrix first.
    virtual void GetWorldGeometry(const TD3DXVector3*& positions, const TD3DXVector3*& normals,
                                  const uint32_t*& indices, int32_t& indexCount) = 0;
    virtual void GetLocalGeometry(const TD3DXVector3*& positions, const TD3DXVector3*& normals,
                                  const uint32_t*& indices, int32_t& indexCount) = 0;
    // 0 on success, 1 when the object is missing or has no vertices.
    virtual int32_t LoadFromCM(const std::string& objectName, CMTreeClass* tree) = 0;
    virtual float GetBoundingRadius() = 0;
    virtual void Collapse() = 0;
    virtual int32_t GetVertexCount() const = 0;
    virtual int32_t GetIndexCount() const = 0;
    virtual int32_t CheckForValid(const std::string& context) = 0;
    virtual void SetVertexData(const TD3DXVector3* worldPositions, const TD3DXVector3* localPositions,
                               const TD3DXVector3* worldNormals, const TD3DXVector3* localNormals,
                               int32_t vertexCount) = 0;

protected:
    virtual ~IMeshGeometry() = default;
};

class ROBuilderBase : public TEngineObject, public IROBuilder {
public:
    const char* ClassName() const override { return "ROBuilderBase"; }
    bool QueryInterface(const TGUID& iid, void** out) override;

protected:
    ~ROBuilderBase() override = default;
};

class ROGenericFactory : public ROBuilderBase {
public:
    const char* ClassName() const override { return "ROGenericFactory"; }
    // FVF_NORMAL_TEX1 vertices; v negated (the file's v axis points the other way).
    void BuildVertexBuffer(TRenderObject* ro, GeomObjStruct& geometry, uint32_t pool, uint32_t usage) override;
    // Per CM material: the script material of its name (or "checker" when it
    // has no diffuse map) and its indices, 16-bit unless one needs 32.
    void SetMaterialProperties(TRenderObject* ro, GeomObjStruct& geometry, CMTreeClass* tree, uint8_t v) override;

protected:
    ~ROGenericFactory() override = default;
};

class ROLightMapFactory : public ROGenericFactory {
public:
    const char* ClassName() const override { return "ROLightMapFactory"; }
    // FVF_NORMAL_TEX2 vertices; both v negated.
    void BuildVertexBuffer(TRenderObject* ro, GeomObjStruct& geometry, uint32_t pool, uint32_t usage) override;

protected:
    ~ROLightMapFactory() override = default;
};

class ROCubeModeFactory : public ROBuilderBase {
public:
    const char* ClassName() const override { return "ROCubeModeFactory"; }
    // 36 vertices of ro's bounding box (y and z exchanged); the geometry
    // record reports 36 vertices afterwards. Pool and usage are not used.
    void BuildVertexBuffer(TRenderObject* ro, GeomObjStruct& geometry, uint32_t pool, uint32_t usage) override;
    // One white, vertex-coloured material of 12 triangles.
    void SetMaterialProperties(TRenderObject* ro, GeomObjStruct& geometry, CMTreeClass* tree, uint8_t v) override;

protected:
    ~ROCubeModeFactory() override = default;
};

// The builder the model tree uses for geometry (free it after use).
ROBuilderBase* RE_MakeROBuilder(bool cubeMode, const GeomObjStruct& geometry);

class ROMeshGeometyFactory : public TEngineObject {
public:
    // Colour switch 0.
    ROMeshGeometyFactory() = default;
    const char* ClassName() const override { return "ROMeshGeometyFactory"; }
    // Non-zero: white; zero: full red with random green and blue.
    void SetColor(int32_t value) { ColorSwitch = value; }
    // The mesh's local triangles into ro, one material of technique 10.
    void Build(TRenderObject* ro, IMeshGeometry* mesh);

    int32_t ColorSwitch = 0;

protected:
    ~ROMeshGeometyFactory() override = default;
};
