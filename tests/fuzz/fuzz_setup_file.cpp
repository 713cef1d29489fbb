// config.bin from any bytes, read from the file as the start-up reads it (any
// size). Only a file of the record's size is taken; any other leaves the
// record at the setup tool's defaults and asks for the tool once, naming
// the file. What is taken saves and reads back to the same record, and the
// read never changes the file.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "GameLuaKit.h"
#include "core/VarManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/yorv_fuzz_setup_" + std::to_string(getpid()) + ".bin";
    static int asked = 0;
    static std::string reason;
    StartSetupToolAndEnd() = [](const std::string& why) {
        ++asked;
        reason = why;
    };
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
    asked = 0;
    reason.clear();
    const TSetupLoadResult result = LoadSetup(path);
    if (fuzzkit::ReadAll(path) != bytes) std::abort();
    if (size != SetupConfigFileSize) {
        if (result == TSetupLoadResult::Ok || asked != 1) std::abort();
        if (reason.find(path) == std::string::npos) std::abort();
        if (!(SetupConfig == DefaultSetupConfig())) std::abort();
    }
    if (result == TSetupLoadResult::Ok) {
        TSetupConfig taken = SetupConfig;
        if (!SaveSetupFile(path, taken)) std::abort();
        // The writer keeps a zero byte at the end of the description.
        if (taken.AdapterDescription.size() == SetupAdapterDescriptionSize) taken.AdapterDescription.pop_back();
        asked = 0;
        if (LoadSetup(path) != TSetupLoadResult::Ok || asked != 0) std::abort();
        if (!(SetupConfig == taken)) std::abort();
    }
    std::remove(path.c_str());
    return 0;
}
