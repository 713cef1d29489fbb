// The one-instance lock: its file under the runtime folder, safe for any
// caption, and refused to a second holder while the first lives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/sys.h"
#include "support/TestSupport.h"

namespace {

// Characters such as the space, dot and slash become % and two hex digits, so "../up" turns into
// "%2E%2E%2Fup" and cannot climb out of the folder.
TEST(InstanceLock, TheFileIsNamedSafelyUnderTheRuntimeFolder)
{
    const std::string dir = yorv_test::MakeTempDir();
    ASSERT_EQ(setenv("XDG_RUNTIME_DIR", dir.c_str(), 1), 0);
    const struct {
        const char* Caption;
        const char* File;
    } cases[] = {
        {"Game", "yorv-Game.lock"},
        {"my game 2", "yorv-my%20game%202.lock"},
        {"../up", "yorv-%2E%2E%2Fup.lock"},
    };
    for (const auto& c : cases) EXPECT_EQ(sys::InstanceLockPath("yorv", c.Caption), dir + "/" + c.File);
    // An empty variable must count as no folder at all: the path then falls back to /tmp, not to
    // "/yorv-x.lock" at the root.
    ASSERT_EQ(setenv("XDG_RUNTIME_DIR", "", 1), 0);
    EXPECT_EQ(sys::InstanceLockPath("yorv", "x"), "/tmp/yorv-x.lock");
}

TEST(InstanceLock, ASecondHolderIsRefusedAtTheSamePath)
{
    const std::string dir = yorv_test::MakeTempDir();
    ASSERT_EQ(setenv("XDG_RUNTIME_DIR", dir.c_str(), 1), 0);
    EXPECT_TRUE(sys::AcquireInstanceLock("yorv", "one"));
    EXPECT_TRUE(std::filesystem::exists(sys::InstanceLockPath("yorv", "one")));
    // The lock stays held after the call returns, with no handle to keep, and even the same
    // process is refused.
    EXPECT_FALSE(sys::AcquireInstanceLock("yorv", "one"));
    EXPECT_TRUE(sys::AcquireInstanceLock("yorv", "two")) << "another caption is another game";
}

}  // namespace
