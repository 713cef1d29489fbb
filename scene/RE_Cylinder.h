#pragma once
// The rotating rings of a ship (its model's "cylinders" records):
// - TCylinder: a level-of-detail mesh unit whose rotator stops while the
//   interface is paused (it answers the render pause with the global one);
// - SetRingCM: one ring built from its own model under a unit, lamps and
//   helpers included;
// - the ship builder's ring step over every record.
#include <cstdint>

#include "render/RE_BaseRenderUnit.h"

class TBRULOD;
class TEngineObject;
struct TShipBuildContext;

// Kind bit: a cylinder.
inline constexpr uint64_t BRU_CYLINDER = 0x200000ull << 32;

class TCylinder : public TBaseRenderUnit {
    YORV_BRU_CLASS(TCylinder)
public:
    bool QueryInterface(const TGUID& iid, void** out) override;
    void InitBRU(TBaseRenderUnit* parent) override;
    // The level of detail for its size on screen, lit by mask 2.
    void RenderSelf() override;
    void Free() override;

    TBRULOD* GetLOD() const { return LOD_; }

protected:
    ~TCylinder() override = default;

private:
    TBRULOD* LOD_ = nullptr;
};

// The ring of record (a "cylinders" child: mesh, frequency, type,
// onship_object) made under c.Unit from the ring's own model and turned as
// its type says; answers it (nullptr after a fatal report).
TCylinder* SetRingCM(const TShipBuildContext& c, TEngineObject* record);
