#pragma once
// Levels of detail of a render unit's model.
//
// TBRULOD:
// - keeps the versions of a model (LodStruct: name, distance, render object)
//   sorted by distance, ascending;
// - answers which render object to draw for a distance measure;
// - owns its records, never the render objects (the CM tree's cache or their
//   creator keeps those).
#include <cstdint>
#include <memory>
#include <string>

#include "core/eClasses.h"
#include "render/RE_CMTree.h"

class TRenderObject;

inline constexpr TGUID IID_IBRULOD = {0xD4645B67, 0x7558, 0x4D4F, {0xB4, 0xAA, 0x25, 0xAA, 0x2C, 0x8C, 0xB4, 0x4C}};

class TBRULOD : public TEngineObject {
public:
    TBRULOD() = default;
    const char* ClassName() const override { return "TBRULOD"; }
    // IBRULOD is this object.
    bool QueryInterface(const TGUID& iid, void** out) override;
    void Free() override;

    // Appends a record and sorts.
    void Add(const std::string& name, TRenderObject* ro, float distance);
    // Takes the records of list over and sorts; null does nothing. This is
    // how CMTreeClass::GetLODList's result is taken in.
    void AddList(std::unique_ptr<TLodList> list);
    // Walks the records in ascending order: each one's render object becomes
    // the answer and its triangles are added to triangles; the walk stops
    // right after the first record farther than x. False only when empty.
    bool SelectRO(float x, TRenderObject*& ro, int32_t& triangles) const;
    // The render object of record index; false past the end.
    bool GetRO(uint32_t index, TRenderObject*& ro) const;

    const TLodList& Records() const { return LodList_; }

protected:
    ~TBRULOD() override = default;

private:
    void Sort();
    TLodList LodList_;
};
