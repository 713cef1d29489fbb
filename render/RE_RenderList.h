#pragma once
// The render list: each frame the root flattens the unit tree into entries,
// layer by layer and pass by pass, and runs them in order.
//
// - RenderListUnitClass: one entry (draw a unit, restore after its subtree,
//   or apply its render states for the subtree); the root keeps them by
//   value in a list whose storage is reused every frame;
// - SetPassFromMaterial: the pass (solid or blended) a unit's model part
//   belongs to, from the part's first material.
#include <cstdint>

#include "render/RE_BaseRenderUnit.h"

class TRenderObject;

// Passes of the render list.
inline constexpr uint16_t PASS_SOLID = 2;
inline constexpr uint16_t PASS_BLENDED = 1;

class RenderListUnitClass {
public:
    enum : uint16_t {
        KindBefore = 1,  // RenderBefore: draw the unit
        KindAfter = 2,   // RenderAfter: restore what the unit changed
        KindExtra = 8,   // RenderExtra: the unit's states for its whole subtree
    };

    void SetUnit(TBaseRenderUnit* unit, uint16_t kind)
    {
        Unit = unit;
        Kind = kind;
    }
    // Runs the entry's action; any other kind does nothing.
    void Execute();
    // One stage of the memory the entry will read (TBaseRenderUnit::PrefetchForList).
    static constexpr int PrefetchStages = 8;
    inline void Prefetch(int stage) const;  // render/RE_Prefetch.h

    uint16_t Kind = 0;
    // Valid while the list runs: dead units leave the tree only in the
    // clean-up after the list.
    TBaseRenderUnit* Unit = nullptr;
};

// Blended techniques put the unit in the blended pass with depth writes off
// while the object is drawn (true); any other technique puts it in the solid
// pass (false). false and nothing changed without a material 0.
bool SetPassFromMaterial(TBaseRenderUnit* unit, TRenderObject* renderObject, IFlags* flags);
// True for the texturing techniques drawn in the blended pass.
bool IsBlendedTechnique(int32_t code);
