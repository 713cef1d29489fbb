#pragma once
// The manager of async objects: the root render unit waits every frame until
// none of them is locked.
//
// - owns its objects and frees them with itself;
// - one instance, AsyncObjectsMan ("re_async_man"), made at start and freed
//   at shut-down.
#include <string>
#include <vector>

#include "core/LockedObj.h"
#include "core/misc.h"

class AsyncObjectsManClass : public AsyncLockedObjectClass {
public:
    explicit AsyncObjectsManClass(const std::string& name);
    const char* ClassName() const override { return "AsyncObjectsManClass"; }

    // True when any object is locked (the manager is locked while it looks).
    bool AnyLocked();
    // Yields the processor until no object is locked.
    void WaitAllUnlocked();
    // Waits for the objects, frees them, then itself.
    void Free() override;

    std::string Name;
    std::vector<AsyncLockedObjectClass*> Objects;  // owned
};

// The one manager; null after shut-down freed it.
extern AsyncObjectsManClass* AsyncObjectsMan;
