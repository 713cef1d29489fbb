/*
 * Spin lock on one atomic flag; a thread that calls Lock again while holding it waits forever.
 */
#include "core/LockedObj.h"

#include "core/Errors.h"
#include "platform/sys.h"

AsyncLockedObjectClass::AsyncLockedObjectClass()
{
    ReportError("AsyncLockedObjectClass.Create: use Init", "mhl");
}

AsyncLockedObjectClass::AsyncLockedObjectClass(InitTag) {}

bool AsyncLockedObjectClass::IsLocked() const
{
    return Locked.load(std::memory_order_acquire);
}

void AsyncLockedObjectClass::Lock()
{
    while (Locked.exchange(true, std::memory_order_acquire)) sys::YieldThread();
}

void AsyncLockedObjectClass::Unlock()
{
    // Release pairs with the acquire in Lock, so the next holder sees this one's writes.
    Locked.store(false, std::memory_order_release);
}
