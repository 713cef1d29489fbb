#pragma once
// The prefetch chain of a drawing entry: what a unit's draw will read, one
// depth of its pointer chain a stage (TBaseRenderUnit::PrefetchForList, and
// the render object's, material slot's and material's parts of it). Inline,
// for the render list's loop alone: it runs them for every drawing entry a
// frame, eight stages each, and calls would cost more than the asking.
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_Materials.h"
#include "render/RE_RenderList.h"
#include "render/RE_RenderObject.h"
#include "render/RE_Shader.h"

[[gnu::always_inline]] inline void MaterialClass::PrefetchForApply(int stage) const
{
    if (stage == 0) {
        __builtin_prefetch(&PrimitiveCount);
        __builtin_prefetch(&AfterSteps_);
        __builtin_prefetch(&AlwaysSteps_ + 1);
        __builtin_prefetch(&D3DMaterial);
        __builtin_prefetch(reinterpret_cast<const char*>(&D3DMaterial) + sizeof(D3DMaterial) - 1);
    } else if (stage == 1) {
        // Stale steps are still a valid array: asking for them is harmless.
        const char* steps = reinterpret_cast<const char*>(Steps_.data());
        const size_t bytes = Steps_.size() * sizeof(TStep);
        for (size_t at = 0; at < bytes; at += 64) __builtin_prefetch(steps + at);
        if (bytes) __builtin_prefetch(steps + bytes - 1);
        __builtin_prefetch(AfterSteps_.data());
        __builtin_prefetch(AlwaysSteps_.data());
    }
}

[[gnu::always_inline]] inline void ROMaterialClass::PrefetchForApply(int stage) const
{
    if (stage == 0) {
        __builtin_prefetch(&Material_);
        __builtin_prefetch(&IB_);
    } else if (stage == 1) {
        if (Material_) Material_->PrefetchForApply(0);
        // The chunk's id sits just before the interface's table pointer, its
        // index range and manager after it: often three lines.
        if (IB_) {
            __builtin_prefetch(reinterpret_cast<const char*>(IB_) - 8);
            __builtin_prefetch(IB_);
            __builtin_prefetch(reinterpret_cast<const char*>(IB_) + 47);
        }
    } else if (Material_) {
        Material_->PrefetchForApply(stage - 1);
    }
}

[[gnu::always_inline]] inline void TRenderObject::PrefetchForRender(int stage) const
{
    // The object, its lists, then the material slots' stages.
    static_assert(PrefetchStages == 2 + 1 + MaterialClass::PrefetchStages);
    if (stage == 0) {
        __builtin_prefetch(&ROFlags);
        __builtin_prefetch(&PrimitiveType);
        __builtin_prefetch(&RenderStates_);
        __builtin_prefetch(&VB_);
        __builtin_prefetch(reinterpret_cast<const char*>(&Materials_) + sizeof(Materials_) - 1);
        __builtin_prefetch(&ShaderConstants_);  // cleared after every draw
        return;
    }
    if (ROFlags & RO_HIDDEN) return;
    if (stage == 1) {
        if (RenderStates_) RenderStates_->PrefetchLists();
        // The chunk's start, stride and manager lie past the interface's
        // table pointer, often on the next line.
        if (VB_) {
            __builtin_prefetch(VB_);
            __builtin_prefetch(reinterpret_cast<const char*>(VB_) + 47);
        }
        __builtin_prefetch(Materials_.data());
        return;
    }
    if (stage == 2 && RenderStates_) {
        __builtin_prefetch(RenderStates_->GetSetStates().data());
        __builtin_prefetch(RenderStates_->GetRestoreStates().data());
    }
    for (const ROMaterialClass* m : Materials_) m->PrefetchForApply(stage - 2);
}

[[gnu::always_inline]] inline void TBaseRenderUnit::PrefetchForList(uint16_t kind, int stage) const
{
    static_assert(RenderListUnitClass::PrefetchStages == 3 + TRenderObject::PrefetchStages);
    // Restoring and extra entries read the unit's render states only.
    if (kind != RenderListUnitClass::KindBefore) {
        if (stage == 0) __builtin_prefetch(&RenderStates_);
        if (stage == 1) __builtin_prefetch(RenderStates_);
        return;
    }
    if (stage == 0) {
        __builtin_prefetch(this);  // the table pointer of the entry's virtual call
        __builtin_prefetch(&Flags_);
        __builtin_prefetch(&ROList);
        __builtin_prefetch(&World_);
        __builtin_prefetch(&Render_);
        __builtin_prefetch(reinterpret_cast<const char*>(&Render_) + sizeof(Render_) - 1);
        __builtin_prefetch(&RenderStates_);
        return;
    }
    // Hidden and dead units draw nothing: their objects are not asked for.
    if (!_Is(BRU_VISIBLE) || _Is(BRU_DEAD) || !ROList) return;
    if (stage == 1) {
        __builtin_prefetch(ROList.get());
    } else if (stage == 2) {
        __builtin_prefetch(ROList->data());
    } else {
        for (const TRenderObject* ro : *ROList)
            if (ro) ro->PrefetchForRender(stage - 3);
    }
}

[[gnu::always_inline]] inline void RenderListUnitClass::Prefetch(int stage) const
{
    // Only drawing entries go deeper than the unit's render states.
    if (Unit && (stage < 2 || Kind == KindBefore)) Unit->PrefetchForList(Kind, stage);
}
