#pragma once
// Helpers shared by the tests: the recording error reporter and temp folders.
#include <gtest/gtest.h>

#include <clocale>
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

// Switches the process to a German locale (decimal comma) for one scope;
// Active is false when the machine has none.
class GermanLocale {
public:
    GermanLocale()
    {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
            if (std::setlocale(LC_ALL, name)) {
                Active = std::localeconv()->decimal_point[0] == ',';
                if (Active) return;
            }
        }
        std::setlocale(LC_ALL, "C");
    }
    ~GermanLocale() { std::setlocale(LC_ALL, "C"); }
    bool Active = false;
};

// A whole file as bytes (empty when it cannot be read), and its writing.
std::string ReadText(const std::string& path);
void WriteText(const std::string& path, const std::string& text);

// A fresh empty folder under the build's test tmp dir, named after the test.
std::string MakeTempDir();

}  // namespace yorv_test
