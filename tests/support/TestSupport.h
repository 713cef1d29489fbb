#pragma once
// Helpers shared by the tests: the recording error reporter and temp folders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Errors.h"

namespace yorv_test {

// Reports made by the code under test; cleared before every test.
std::vector<TReportRecord>& Reports();
// True when a report contains text.
bool Reported(const std::string& text);

class TReporterEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
};

// Clears Reports() before each test.
class TReportListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override;
};

// A fresh empty folder under the build's test tmp dir, named after the test.
std::string MakeTempDir();

}  // namespace yorv_test
