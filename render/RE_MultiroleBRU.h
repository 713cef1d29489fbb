#pragma once
// The multi-role unit: a general unit whose role is chosen by flag bits.
//
// - the mesh role: a static model part drawn from its render-object list
//   (sub-objects of ships, rays and cannons), optionally without fog and
//   without user clip planes, device states put back as they were found;
// - the dead placeholder of a removed child (no role);
// - ambient colour and fog switch, kept by copies.
// - the viewport role: the holder of a preview viewport, drawing its own
//   subtree (layer 2) into its own viewport with its own camera.
#include <cstdint>

#include "render/RE_BaseRenderUnit.h"

// Flag word 1: kind bit of multi-role units.
inline constexpr uint64_t BRU_MULTIROLE = 1ull << 61;
// Flag word 1: viewport role (RenderAfter resets the device ambient colour).
inline constexpr uint64_t BRU_MR_VIEWPORT = 1ull << 62;
// Flag word 1: mesh role (RenderSelf draws the render-object list).
inline constexpr uint64_t BRU_MR_MESH = 1ull << 63;
// Flag word 2: the unit transforms itself before drawing.
inline constexpr uint64_t BRU2_MR_SELFTRANSFORM = 1ull << 62;

class MultiroleBRUClass : public TBaseRenderUnit {
    YORV_BRU_CLASS(MultiroleBRUClass)

    void InitBRU(TBaseRenderUnit* parent) override;
    TBaseRenderUnit* CreateCopy(const TBRUClass& cls, TBaseRenderUnit* parent) override;
    // The mesh role's drawing; clip-plane and fog states read back and restored.
    void RenderSelf() override;
    // Inherited; the viewport role sets the device ambient colour to 0.
    void RenderAfter() override;

    // Clears all of flag word 1, then the kind and mesh-role bits.
    void SetMeshRole();
    // Clears all of flag word 1, then the kind and viewport-role bits; flags2
    // into flag word 2; the viewport key; order key 1000000; layer 2 for the
    // subtree (the root's own passes never list it).
    void SetViewportRole(int32_t viewportKey, uint64_t flags2);
    // Draws the subtree into the unit's viewport, after the root's list was
    // run: clear (colour kept with BRU2_SHIPPREVIEW), lights, ambient, layer 2
    // solid then blended, then the root's viewport back.
    void RenderViewport();

    void SetAmbientColor(uint32_t color) { AmbientColor_ = color; }
    uint32_t GetAmbientColor() const { return AmbientColor_; }
    void SetFogEnabled(bool enabled) { FogDisabled_ = !enabled; }
    bool IsFogDisabled() const { return FogDisabled_; }

protected:
    ~MultiroleBRUClass() override = default;

private:
    uint32_t AmbientColor_ = 0;  // ARGB of the unit's preview viewport
    bool FogDisabled_ = false;
};
