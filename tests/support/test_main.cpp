// Test entry: every test program runs with the error reporter recording.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/TestSupport.h"

int main(int argc, char** argv)
{
    // Headless by default: no window, no sound device.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new yorv_test::TReporterEnvironment());
    return RUN_ALL_TESTS();
}
