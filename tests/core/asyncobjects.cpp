// Lockable async objects and their manager.
#include <atomic>
#include <thread>

#include "core/AsyncObjectsMan.h"
#include "platform/sys.h"
#include "support/TestSupport.h"

namespace {

// The tagged constructor makes a usable object, where the plain one throws. The caller owns the
// result and ends it with Free, or hands it to a manager's Objects list, whose Free ends it.
AsyncLockedObjectClass* MakeObj()
{
    return new AsyncLockedObjectClass(AsyncLockedObjectClass::InitTag{});
}

TEST(AsyncObjects, PlainConstructionIsRefused)
{
    EXPECT_THROW(new AsyncLockedObjectClass(), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("AsyncLockedObjectClass.Create: use Init"));
    EXPECT_EQ(yorv_test::Reports().at(0).Flags, "mhl");
}

TEST(AsyncObjects, LockAndUnlock)
{
    auto* obj = MakeObj();
    EXPECT_FALSE(obj->IsLocked());
    obj->Lock();
    EXPECT_TRUE(obj->IsLocked());
    obj->Unlock();
    EXPECT_FALSE(obj->IsLocked());
    obj->Free();
}

TEST(AsyncObjects, LockExcludesOtherThreads)
{
    auto* obj = MakeObj();
    int counter = 0;  // guarded by obj's lock only
    // The increment is not atomic, so without mutual exclusion the two threads could lose updates
    // and end below 2 * 20000 = 40000.
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            obj->Lock();
            ++counter;
            obj->Unlock();
        }
    };
    std::thread t1(work), t2(work);
    t1.join();
    t2.join();
    EXPECT_EQ(counter, 40000);
    obj->Free();
}

TEST(AsyncObjects, ManagerWaitsAndFreesItsObjects)
{
    auto* man = new AsyncObjectsManClass("test_man");
    EXPECT_EQ(man->Name, "test_man");
    EXPECT_FALSE(man->AnyLocked());

    auto* a = MakeObj();
    auto* b = MakeObj();
    man->Objects = {a, b};
    // Taken while a and b are alive: after man->Free() the pointers must not be followed, so the
    // handle lookup shows that the objects are gone.
    const uint32_t ha = a->Handle(), hb = b->Handle();
    EXPECT_FALSE(man->AnyLocked());
    // Locked here but unlocked by the worker, so the lock must allow release from another thread
    // than the one that took it.
    b->Lock();
    EXPECT_TRUE(man->AnyLocked());
    EXPECT_FALSE(man->IsLocked());  // the manager's own lock is given back

    std::atomic<bool> released{false};
    std::thread worker([&] {
        sys::SleepMs(20);
        // The flag is set before Unlock. In the other order WaitAllUnlocked could return while
        // released is still false.
        released = true;
        b->Unlock();
    });
    man->WaitAllUnlocked();
    EXPECT_TRUE(released);
    // Joined before man->Free(), since the worker may still be inside b->Unlock() when the wait
    // returns.
    worker.join();

    man->Free();
    EXPECT_EQ(FindObjectByHandle(ha), nullptr);
    EXPECT_EQ(FindObjectByHandle(hb), nullptr);
}

TEST(AsyncObjects, TheGlobalManager)
{
    ASSERT_NE(AsyncObjectsMan, nullptr);
    EXPECT_EQ(AsyncObjectsMan->Name, "re_async_man");
    EXPECT_TRUE(AsyncObjectsMan->Objects.empty());
    EXPECT_FALSE(AsyncObjectsMan->AnyLocked());
    EXPECT_EQ(FindObjectByHandle(AsyncObjectsMan->Handle()), AsyncObjectsMan);
}

TEST(AsyncObjects, TListAsmIsAPlainList)
{
    auto* obj = MakeObj();
    // The null entry counts too. The list still holds obj when it is freed below, so it must not
    // free its entries itself.
    TListAsm list{obj, nullptr};
    EXPECT_EQ(list.size(), 2u);
    obj->Free();
}

}  // namespace
