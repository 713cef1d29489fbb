/*
 * Keeps the one list of reports that the code under test records into. SetUp hands its address to
 * the recorder, and a listener empties it before each test, so Reported searches only what came
 * since. The rest reads and writes whole files and makes per-test folders.
 */
#include "support/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace yorv_test {

std::vector<TReportRecord>& Reports()
{
    static std::vector<TReportRecord> reports;
    return reports;
}

bool Reported(const std::string& text)
{
    for (const auto& r : Reports())
        if (r.Message.find(text) != std::string::npos) return true;
    return false;
}

void TReporterEnvironment::SetUp()
{
    MarkMainThread();
    SetReportRecorder(&Reports());
    ::testing::UnitTest::GetInstance()->listeners().Append(new TReportListener());
}

void TReportListener::OnTestStart(const ::testing::TestInfo&)
{
    Reports().clear();
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string MakeTempDir()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "tmp";
    // The read-back programs run twice, once on the framebuffer-object path,
    // possibly at the same time: each run gets folders of its own.
    if (const char* backBuffer = std::getenv("YORV_GFX_BACKBUFFER"); backBuffer && *backBuffer)
        name = std::string(backBuffer) + "." + name;
    // Parameterised tests have slashes in their names: "Suite.Case/0" becomes "Suite.Case_0", one
    // folder and not two nested ones.
    for (char& c : name)
        if (c == '/') c = '_';
    std::filesystem::path dir = std::filesystem::path(YORV_TEST_TMP) / name;
    // Also empties the folder when one test calls this twice.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

}  // namespace yorv_test
