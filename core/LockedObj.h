#pragma once
// An engine object that a thread takes for a while (Lock / Unlock).
#include <atomic>

#include "core/eClasses.h"

class AsyncLockedObjectClass : public TEngineObject {
public:
    // Plain construction is refused: use the tagged constructor (Init).
    struct InitTag {};
    AsyncLockedObjectClass();
    explicit AsyncLockedObjectClass(InitTag);
    const char* ClassName() const override { return "AsyncLockedObjectClass"; }

    virtual bool IsLocked() const;
    // Waits, yielding the processor, until the object is free, then takes it
    // (test and set in one step).
    virtual void Lock();
    virtual void Unlock();

private:
    std::atomic<bool> Locked{false};
};
