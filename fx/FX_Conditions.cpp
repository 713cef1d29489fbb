/*
 * Keeps a list of borrowed records and polls them in the order they were added.
 */
#include "fx/FX_Conditions.h"

#include <algorithm>

int32_t EventConditionManagerClass::Add(TEventConditionRecord* record)
{
    Records_.push_back(record);
    return static_cast<int32_t>(Records_.size()) - 1;
}

int32_t EventConditionManagerClass::Remove(TEventConditionRecord* record)
{
    auto it = std::find(Records_.begin(), Records_.end(), record);
    if (it == Records_.end()) return -1;
    const auto index = static_cast<int32_t>(it - Records_.begin());
    // Later records move down by one, so indices that Add returned for them no longer fit.
    Records_.erase(it);
    return index;
}

void EventConditionManagerClass::Process()
{
    for (TEventConditionRecord* r : Records_) {
        if (!r || !r->Iterator) continue;
        // Without the restart a second poll would begin where the last walk ended.
        r->Iterator->Reset();
        TEngineObject* item = nullptr;
        while (r->Iterator->Next(item))
            if (r->Condition && r->Condition(item, r->Param) && r->Action) r->Action(item, r->Param);
    }
}
