/*
 * Keeps a model's detail records in ascending distance order and picks one for a distance measure.
 * Both ways of adding records sort again, and the lookups rely on that order without checking it.
 */
#include "render/RE_LOD.h"

#include <algorithm>

#include "render/RE_RenderObject.h"

bool TBRULOD::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_IBRULOD) {
        *out = this;
        return true;
    }
    return TEngineObject::QueryInterface(iid, out);
}

void TBRULOD::Free()
{
    LodList_.clear();
    TEngineObject::Free();
}

void TBRULOD::Sort()
{
    std::stable_sort(LodList_.begin(), LodList_.end(),
                     [](const LodStruct& a, const LodStruct& b) { return a.Distance < b.Distance; });
}

void TBRULOD::Add(const std::string& name, TRenderObject* ro, float distance)
{
    LodList_.push_back({name, distance, ro});
    Sort();
}

void TBRULOD::AddList(std::unique_ptr<TLodList> list)
{
    if (!list) return;
    for (auto& r : *list) LodList_.push_back(std::move(r));
    Sort();
}

bool TBRULOD::SelectRO(float x, TRenderObject*& ro, int32_t& triangles) const
{
    ro = nullptr;
    triangles = 0;
    // With distances 10, 50 and 200, x = 30 passes 10 and stops at 50: ro is the second object and
    // triangles the sum of both. An x of 200 or more ends on the last record.
    for (const LodStruct& r : LodList_) {
        ro = r.RO;
        if (r.RO) triangles += int32_t(r.RO->TriangleCount);
        if (r.Distance > x) break;
    }
    return !LodList_.empty();
}

bool TBRULOD::GetRO(uint32_t index, TRenderObject*& ro) const
{
    if (index >= LodList_.size()) {
        ro = nullptr;
        return false;
    }
    ro = LodList_[index].RO;
    return true;
}
