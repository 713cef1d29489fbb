#pragma once
// The render object: the unit of drawing.
//
// Only what the render units use so far: the flag set, the object name, the
// sort key and the bounding box. Buffers, materials and drawing join it with
// the device resources.
#include <cstdint>
#include <string>

#include "core/eClasses.h"
#include "render/RE_Math.h"

// ROFlags: the object is hidden and draws nothing (bit 63).
inline constexpr uint64_t RO_HIDDEN = 0x8000000000000000ull;

class TRenderObject : public TEngineObject {
public:
    TRenderObject() = default;
    explicit TRenderObject(std::string name) : Name(std::move(name)) {}
    const char* ClassName() const override { return "TRenderObject"; }

    const std::string& GetName() const { return Name; }
    void SetName(const std::string& name) { Name = name; }

    uint64_t ROFlags = 0;
    std::string Name;      // object name
    float SortKey = 1.0f;  // render units draw their objects ascending by it
    TD3DXVector3 BoxMin;   // bounding box, lower corner
    TD3DXVector3 BoxMax;   // upper corner

protected:
    ~TRenderObject() override = default;
};
