/*
 * Tracks objects that may be locked by other work and frees them once none is. Free waits through
 * AnyLocked first, so no object is freed while it still reports itself locked.
 */
#include "core/AsyncObjectsMan.h"

#include "platform/sys.h"

AsyncObjectsManClass* AsyncObjectsMan = new AsyncObjectsManClass("re_async_man");

AsyncObjectsManClass::AsyncObjectsManClass(const std::string& name)
    : AsyncLockedObjectClass(InitTag{}), Name(name)
{
}

bool AsyncObjectsManClass::AnyLocked()
{
    Lock();
    bool any = false;
    for (const auto* obj : Objects)
        if (obj && obj->IsLocked()) any = true;
    Unlock();
    return any;
}

void AsyncObjectsManClass::WaitAllUnlocked()
{
    while (AnyLocked()) sys::YieldThread();
}

void AsyncObjectsManClass::Free()
{
    WaitAllUnlocked();
    std::vector<AsyncLockedObjectClass*> objects;
    // Objects is already empty while the objects' own Free runs.
    objects.swap(Objects);
    for (auto* obj : objects)
        if (obj) obj->Free();
    if (AsyncObjectsMan == this) AsyncObjectsMan = nullptr;
    AsyncLockedObjectClass::Free();
}
