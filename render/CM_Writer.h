#pragma once
// The CM file writer: builds a CM model file from geometry the program
// computes (the collision meshes), so that it loads like any other model.
// It writes the scene chunk, geometry objects with their vertices and
// indices, the string table and the end chunk, nothing else.
//
// Use: make a CMSceneClass, make each CMGeomObjClass with the scene's
// strings, set its names, vertices and indices, add it, save, destroy.
// Helpers, lights and bounding spheres are plain records of the scene
// (generated worlds and their tests place them).
//
// A save goes through a temporary file beside the target and a rename, so the
// target is never left half written; the first failure shows one "CM Err"
// box and ends the save (the program goes on).
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/eClasses.h"
#include "render/CMParser.h"
#include "render/RE_Math.h"

// A message box with the caption "CM Err"; the program goes on.
void CMErrorBox(const std::string& text);

class CMStringsClass;

// One chunk: the common header, the type's own fields and the data, in one
// zero-filled buffer.
class CMHeaderClass {
public:
    CMHeaderClass() = default;
    CMHeaderClass(const CMHeaderClass&) = delete;
    CMHeaderClass& operator=(const CMHeaderClass&) = delete;

    // Makes the buffer and fills the common header; name_id is the index of
    // name in strings (every caller passes the empty name, index 0).
    void Init(CMStringsClass* strings, uint32_t value, const std::string& name, uint32_t dataSize, uint32_t headerSize,
              uint32_t type);
    uint8_t* GetHeader() { return Buffer_.data(); }
    uint8_t* GetData() { return Buffer_.data() + HeaderSize_; }
    uint32_t HeaderSize() const { return HeaderSize_; }
    uint32_t DataSize() const { return DataSize_; }
    // The whole buffer with one write; false (and the box) after a short one.
    bool WriteToFile(std::FILE* f) const;

private:
    uint32_t HeaderSize_ = 0;
    uint32_t DataSize_ = 0;
    std::vector<uint8_t> Buffer_;
};

// Chunks written in the order added.
class CMFileStream {
public:
    void Add(std::unique_ptr<CMHeaderClass> chunk) { Chunks_.push_back(std::move(chunk)); }
    // Stops at the first failed chunk.
    bool WriteToFile(std::FILE* f) const;
    size_t Count() const { return Chunks_.size(); }

private:
    std::vector<std::unique_ptr<CMHeaderClass>> Chunks_;
};

// The scene's string table: one CHUNK_STRING a string handed out.
class CMStringsClass {
public:
    // The empty text is 0 once any string exists; any other text gets the
    // next index, even when it is already in the table.
    uint32_t AddString(const std::string& text);
    uint32_t Count() const { return Count_; }
    // The list begin chunk, every string in index order, the list end chunk.
    bool WriteToFile(std::FILE* f);

private:
    CMFileStream Strings_;
    uint32_t Count_ = 0;
};

// One geometry object to be written.
class CMGeomObjClass : public TEngineObject {
public:
    explicit CMGeomObjClass(CMStringsClass* strings);
    const char* ClassName() const override { return "CMGeomObjClass"; }
    void Free() override { TEngineObject::Free(); }

    void SetNames(const std::string& name, const std::string& name2);
    // Allocates n zeroed vertices (a second call shows its box first).
    void SetVertices(uint32_t n);
    void SetVertex(uint32_t i, const TD3DXVector3& position, const TD3DXVector3& normal, float u, float v);
    void SetIndices(uint32_t n);
    void SetIndex(uint32_t i, uint32_t value);
    // Object begin, vertex list, index list, object end; each chunk written
    // as soon as it is filled. False at the first failed chunk.
    bool WriteToFile(std::FILE* f);

    const std::string& GetName() const { return Name_; }
    uint32_t GetVertexCount() const { return uint32_t(Vertices_.size()); }
    uint32_t GetIndexCount() const { return uint32_t(Indices_.size()); }

    // Written as they stand: vectors 1 to 5 (2 and 3 the bounding box, 4 the
    // reference point), rows 1 to 3 of the matrix (its translation is not
    // written), the colour.
    TD3DXVector3 Vectors[5];
    TD3DXMatrix Matrix = IdentityMatrix;
    // The translation row is written only when asked (the reader takes it):
    // objects that place something, like a planet's place.
    bool KeepTranslation = false;
    TD3DColor Color = 0;
    // Materials written after the index list: the script material's name, a
    // diffuse map name ("" for none) and the material's triangles.
    struct TMaterial {
        std::string Name;
        std::string DiffuseMap;
        std::vector<uint32_t> Indices;
    };
    std::vector<TMaterial> Materials;

protected:
    ~CMGeomObjClass() override = default;

private:
    std::string Name_, Name2_;
    std::vector<CMVertex> Vertices_;
    std::vector<uint32_t> Indices_;
    bool HasVertices_ = false, HasIndices_ = false;
    CMStringsClass* Strings_;
};

// The scene: its string table and its objects, written as one file.
class CMSceneClass {
public:
    CMSceneClass() = default;
    // Frees every object.
    ~CMSceneClass();
    CMSceneClass(const CMSceneClass&) = delete;
    CMSceneClass& operator=(const CMSceneClass&) = delete;

    CMStringsClass* GetStrings() { return &Strings_; }
    // The scene takes the object over.
    void AddGeomObj(CMGeomObjClass* obj);
    // Writes the file through a temporary beside it and a rename; false after
    // a failure (one box shown, no file left under the name).
    bool SaveToFile(const std::string& fileName);
    // Writes the scene chunk, the objects, the string table and the end chunk
    // to f, then closes f. False at the first failure (box shown).
    bool WriteToHandle(std::FILE* f);

    struct THelper {
        std::string Name;
        TD3DXVector3 Position;
    };
    struct TLight {
        std::string Name;
        TD3DXVector3 Position;
        TD3DXColor Color;
    };
    struct TSphere {
        std::string Name;
        TD3DXVector3 Centre;
        float Radius = 0;
    };

    std::string SceneName;
    std::string FileName;
    TD3DColor SceneColor = 0;
    // Written after the objects, in this order.
    std::vector<THelper> Helpers;
    std::vector<TLight> Lights;
    std::vector<TSphere> Spheres;
    const std::vector<CMGeomObjClass*>& Objects() const { return Objects_; }

private:
    bool WriteRecords(std::FILE* f);

    CMStringsClass Strings_;
    std::vector<CMGeomObjClass*> Objects_;
};
