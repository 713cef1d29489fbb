#pragma once
// CM trees: one CM model file held in memory, shared by every unit built from
// it, and the manager that keeps one tree per file name.
//
// CMTreeClass:
// - reads a file into record lists (objects, helpers, lights, cameras,
//   spheres, shapes, animation), every name resolved through the string table;
// - answers lookups by name: silent Find*, and getters whose miss is fatal;
// - builds the universal helpers (every named point of the file in one list);
// - builds render objects from its geometry objects and caches them by name;
// - lists an object's levels of detail.
// CMTreeManagerClass: the cache of loaded trees by file name.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "render/CMParser.h"
#include "render/RE_Math.h"

class TRenderObject;
class ROManagerClass;

// --- Records ----------------------------------------------------------------------
// Names are owned copies: the record's name, its second name, and its third
// name (the chunk's common name index).

struct DiffuseMapStruct {
    std::string Name, Name2;
};
struct SelfillumMapStruct {
    std::string Name, Name2;
};
struct OpacityMapStruct {
    std::string Name, Name2;
};

struct CMMaterialStruct {
    std::string Name, Name2, Name3;                // Name: the script material that draws the triangles
    uint32_t Value = 0;                            // kept
    TD3DColor Color1 = 0, Color2 = 0, Color3 = 0;  // kept
    std::optional<DiffuseMapStruct> DiffuseMap;
    std::optional<SelfillumMapStruct> SelfillumMap;
    std::optional<OpacityMapStruct> OpacityMap;
    uint32_t Reserved = 0;
    uint32_t IndexCount = 0;
    std::vector<uint32_t> Indices;  // into the object's vertices, three a triangle
};

struct CMAnimationRootStruct {
    std::string Name, Name2, Name3;
    float StartFrame = 0, EndFrame = 0;  // 30 frames a second
};

struct CMAnimationTrackStruct {
    std::string Name, Name2, Name3;
    float StartFrame = 0, EndFrame = 0;
    uint32_t Value = 0;  // kept
    uint32_t KeyCount = 0;
    std::vector<CMAnimationKEY> AnimationKeys;  // one a frame from the start frame on
};

struct GeomObjStruct {
    std::string Name, Name2, Name3;
    // 1 and 5 kept; 2 and 3 opposite corners of the bounding box; 4 the
    // reference point (the position of the object as a universal helper).
    TD3DXVector3 Vector1, Vector2, Vector3, Vector4, Vector5;
    TD3DXMatrix Matrix = IdentityMatrix;
    // Vertices the object reports; the cube-mode builder sets it to 36
    // without touching Vertices, so read Vertices by its own size.
    uint32_t VertexCount = 0;
    std::vector<CMVertex> Vertices;
    std::optional<std::vector<CMTexCoord>> TexCoords2;       // one a vertex, or none
    std::optional<std::vector<CMMaterialStruct>> Materials;  // none without material chunks
    TD3DColor Color = 0;
    std::unique_ptr<CMAnimationRootStruct> AnimationRoot;
    std::unique_ptr<CMAnimationTrackStruct> Track;
    std::vector<uint32_t> Indices;  // all the object's triangles
    uint32_t IndexCount = 0;
};

struct CMHelperStruct {
    std::string Name, Name2, Name3;
    TD3DXVector3 Position;
    TD3DXMatrix Matrix = IdentityMatrix;
    std::unique_ptr<CMAnimationTrackStruct> Track;
};

struct CMLightStruct {
    std::string Name, Name2, Name3;
    TD3DXVector3 Position;
    uint32_t Value = 0;  // kept
    TD3DXColor Color;
    std::unique_ptr<CMAnimationTrackStruct> Track;
};

struct BoundingSphereStruct {
    std::string Name, Name2, Name3;
    TD3DXVector3 Centre;       // local
    TD3DXVector3 WorldCentre;  // kept by the unit that uses the record
    float Radius = 0;
    float WorldRadius = 0;
    float CollisionRadius = 0;  // 0 until computed
    TD3DXMatrix Matrix = IdentityMatrix;
};

struct CMCameraStruct {
    std::string Name, Name2, Name3, Name4;
    uint32_t Values1[3] = {};             // kept
    TD3DXMatrix Matrix = IdentityMatrix;  // the camera's placement
    uint32_t Values2[3] = {};             // kept
    float Fov = 0;                        // degrees
    std::unique_ptr<CMAnimationTrackStruct> Track;
};

struct CMShapeStruct {
    std::string Name, Name2, Name3, Name4;
    uint32_t Values[6] = {};  // kept
    TD3DXMatrix Matrix = IdentityMatrix;
    uint32_t PointCount = 0;
    std::vector<TD3DXVector3> Points;
};

// A named point of the file: helper, sphere, object or shape point.
struct CMUniversalHelperStruct {
    std::string Name;
    TD3DXVector3 Position;
    TD3DXMatrix Matrix = IdentityMatrix;
    float Radius = 0;
};

// One level of detail: the render object shown from this distance measure on.
struct LodStruct {
    std::string Name;
    float Distance = 0;
    TRenderObject* RO = nullptr;  // not owned
};
using TLodList = std::vector<LodStruct>;

// --- The tree -----------------------------------------------------------------------

class CMTreeClass : public std::enable_shared_from_this<CMTreeClass> {
public:
    // Empty; cube mode when the variable "vis.cubemode" is "1".
    CMTreeClass();
    // Empty, already named (nothing is read).
    explicit CMTreeClass(std::string fileName);
    ~CMTreeClass();
    CMTreeClass(const CMTreeClass&) = delete;
    CMTreeClass& operator=(const CMTreeClass&) = delete;

    // Reads the file (".cm" appended when the name lacks it); every fault is
    // fatal ("mhl") and names the file.
    void LoadFromFile(const std::string& fileName);
    // The same from bytes already in memory; fileName is kept as the tree's
    // name and named in the messages.
    void LoadFromMemory(const std::string& fileName, std::string_view bytes);
    // For a file derived from another (a collision cache): false, with the
    // reason in why and the tree left empty, when it does not read back
    // whole. Nothing is reported.
    bool TryLoadFromFile(const std::string& fileName, std::string& why);

    // The string of index id; beyond the table a fatal report.
    const std::string& GetStrByID(uint32_t id) const;

    // First match ignoring case; false and null when there is none.
    bool FindGeomObj(const std::string& name, GeomObjStruct*& out) const;
    bool FindHelper(const std::string& name, CMHelperStruct*& out) const;
    bool FindHelper2(const std::string& name, CMHelperStruct*& out) const;
    bool FindLight(const std::string& name, CMLightStruct*& out) const;
    bool FindCamera(const std::string& name, CMCameraStruct*& out) const;
    // Among the scene tracks.
    bool FindAnimationTrack(const std::string& name, CMAnimationTrackStruct*& out) const;
    bool FindBoundingSphere(const std::string& name, BoundingSphereStruct*& out) const;

    // Exact names; a miss is fatal ("Light not found: ", "Object not found: ")
    // and answers zero should the reporter return.
    TD3DXVector3 GetLightPosition(const std::string& name) const;
    TD3DXColor GetLightColor(const std::string& name) const;
    TD3DXMatrix GetObjectMatrix(const std::string& name) const;
    TD3DColor GetSceneColor() const { return SceneColor; }
    // Ignoring case; a miss is fatal.
    void GetUniversalHelper(const std::string& name, TD3DXVector3& position, float& radius) const;

    const std::string& GetFileName() const { return FileName; }
    // The file's modification time in the packed DOS date-and-time form;
    // -1 until loaded.
    int32_t GetFileDate() const { return FileDate; }

    // The render object of geometry object name, built once and cached by
    // name (the flags of later calls are not looked at). v is handed to the
    // builder. A missing object is fatal.
    TRenderObject* CreateRO(const std::string& name, uint8_t v, uint64_t flags);
    // A new morph render object every call (RE_Morph).
    TRenderObject* CreateMorphRO(const std::string& name, uint8_t v, uint64_t flags);
    // The object name (distance 100) and every object whose name holds
    // name + "_lod_" followed by digits (the distance); null when none.
    std::unique_ptr<TLodList> GetLODList(const std::string& name, uint64_t flags);

    // Records, in file order. The tree owns them; pointers stay valid for the
    // tree's life.
    std::string SceneName;
    std::string FileName;
    int32_t FileSize = 0;
    TD3DColor SceneColor = 0;
    std::vector<std::string> StringsList;
    uint8_t CubeMode = 0;
    int32_t FileDate = -1;
    std::vector<std::unique_ptr<GeomObjStruct>> Objects;
    std::vector<std::unique_ptr<CMHelperStruct>> Helpers;
    std::vector<std::unique_ptr<CMLightStruct>> Lights;
    std::vector<std::unique_ptr<BoundingSphereStruct>> Spheres;
    std::vector<std::unique_ptr<CMCameraStruct>> CameraList;
    std::vector<std::unique_ptr<CMShapeStruct>> Shapes;
    std::vector<CMUniversalHelperStruct> UniversalHelpers;
    std::unique_ptr<CMAnimationRootStruct> SceneAnimationRoot;
    std::vector<std::unique_ptr<CMAnimationTrackStruct>> SceneTracks;

private:
    class TLoader;
    void Clear();
    // quiet: the format faults go there instead of being reported.
    bool Load(const std::string& fileName, std::string_view bytes, std::string* quiet);
    void BuildUniversalHelpers();

    std::unique_ptr<ROManagerClass> ROCache_;  // render objects by object name, not owned
};

// A unit's reference to its model: the tree lives while any unit (or the
// tree cache) holds it.
using TCMTreeRef = std::shared_ptr<CMTreeClass>;

// --- The manager ----------------------------------------------------------------------

struct CMTreeClassManageStruct {
    std::string FileName;  // as the caller gave it
    TCMTreeRef Tree;
};

// One tree per file name, compared ignoring case; trees stay until released.
class CMTreeManagerClass {
public:
    CMTreeManagerClass() = default;
    CMTreeManagerClass(const CMTreeManagerClass&) = delete;
    CMTreeManagerClass& operator=(const CMTreeManagerClass&) = delete;

    // The cached tree of that name, or a new one loaded from the file. A name
    // with and without ".cm" makes two entries.
    TCMTreeRef GetCMTree(const std::string& fileName);
    // Drops the entry (the tree goes when no unit holds it any more); an
    // unknown name is fatal.
    void ReleaseCMTree(const std::string& fileName);
    // Drops every entry.
    void Clear() { List_.clear(); }
    size_t Count() const { return List_.size(); }

private:
    std::vector<CMTreeClassManageStruct> List_;
};

// The one manager of the program.
CMTreeManagerClass& CMTreeManager();

// Build flags of CMTreeClass::CreateRO (only the low 32 bits are looked at).
inline constexpr uint64_t CMRO_SCALE_OUT = 0x1;           // undo the column scales of the object's matrix
inline constexpr uint64_t CMRO_UNTRANSLATE = 0x2;         // move by minus the matrix's translation
inline constexpr uint64_t CMRO_UNROTATE = 0x4;            // turn by the normalised inverse (normals too)
inline constexpr uint64_t CMRO_OWN_FRAME = 0x8;           // by the inverse matrix: vertices in the object's frame
inline constexpr uint64_t CMRO_MORPH_FIXED = 0x20000000;  // CreateMorphRO: result stream, fixed-function path

// Moves the vertices of obj in place as the low bits of flags say (the
// CMRO_ bits 1, 2, 4, 8). A matrix that cannot be inverted leaves the
// vertices where they are, and a zero column scale leaves that axis alone.
void CMBakeVertices(GeomObjStruct& obj, uint64_t flags);
