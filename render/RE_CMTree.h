#pragma once
// CM trees: one model file held in memory, shared by every unit built from it.
//
// Only what the render units hold so far: the tree itself (shared ownership,
// so a copy never outlives the tree it points to) and the bounding-sphere
// record. The file reader and the lookups join it with the model loader.
#include <memory>
#include <string>
#include <vector>

#include "render/RE_Math.h"

class CMTreeClass {
public:
    CMTreeClass() = default;
    explicit CMTreeClass(std::string fileName) : FileName_(std::move(fileName)) {}
    CMTreeClass(const CMTreeClass&) = delete;
    CMTreeClass& operator=(const CMTreeClass&) = delete;

    const std::string& GetFileName() const { return FileName_; }

private:
    std::string FileName_;
};

// A unit's reference to its model: the tree lives while any unit (or the
// tree cache) holds it.
using TCMTreeRef = std::shared_ptr<CMTreeClass>;

struct BoundingSphereStruct {
    std::string Name, Name2, Name3;
    TD3DXVector3 Centre;       // local
    TD3DXVector3 WorldCentre;  // kept by the unit that uses the record
    float Radius = 0;
    float WorldRadius = 0;
    float CollisionRadius = 0;  // 0 until computed
    TD3DXMatrix Matrix = IdentityMatrix;
};

// A geometry object of a CM file (its records join with the file reader).
struct GeomObjStruct;
