#pragma once
// The condition list of an effect: records that walk a set of items, test a
// condition on each and run an action on every item that passes. Effects
// poll it on their steps; the records belong to whoever adds them.
#include <cstdint>
#include <functional>
#include <vector>

#include "core/eClasses.h"

class IConditionIterator {
public:
    // Restarts the walk.
    virtual void Reset() = 0;
    // The next item; false when the walk is over.
    virtual bool Next(TEngineObject*& item) = 0;

protected:
    virtual ~IConditionIterator() = default;
};

struct TEventConditionRecord {
    std::function<bool(TEngineObject* item, int32_t param)> Condition;
    std::function<void(TEngineObject* item, int32_t param)> Action;
    IConditionIterator* Iterator = nullptr;
    int32_t Param = 0;
};

class EventConditionManagerClass {
public:
    EventConditionManagerClass() = default;
    EventConditionManagerClass(const EventConditionManagerClass&) = delete;
    EventConditionManagerClass& operator=(const EventConditionManagerClass&) = delete;

    // The record is neither copied nor freed; answers its index.
    int32_t Add(TEventConditionRecord* record);
    // Answers the former index, -1 when it was not listed.
    int32_t Remove(TEventConditionRecord* record);
    int32_t Count() const { return static_cast<int32_t>(Records_.size()); }
    // One poll: every record in order, every item its iterator yields.
    // Actions must not add or remove records meanwhile.
    void Process();

private:
    std::vector<TEventConditionRecord*> Records_;
};
