// Test entry: every test program runs with the error reporter recording.
#include <gtest/gtest.h>

#include "support/TestSupport.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new yorv_test::TReporterEnvironment());
    return RUN_ALL_TESTS();
}
