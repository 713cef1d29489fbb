// Bytes as a profile name or save id: an accepted name resolves to one
// folder directly inside the profiles folder (never the folder itself, its
// parent or beyond), holds none of the refused bytes, and "default" in any
// letter case is known for what it is.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <stdlib.h>

#include "core/VarManager.h"
#include "game/ge_saves.h"
#include "platform/fs.h"

namespace {

namespace stdfs = std::filesystem;

std::string Root()
{
    static const std::string root = [] {
        char dir[] = "/tmp/yorv-fuzz-names-XXXXXX";
        std::string r = mkdtemp(dir) ? std::string(dir) : std::string("/tmp");
        std::error_code ec;
        // Folders a name might reach by case or by the resolver.
        for (const char* d : {"/data/profiles/Pilot/save", "/data/profiles/default", "/data/save"})
            stdfs::create_directories(r + d, ec);
        stdfs::create_directory_symlink(r + "/data", r + "/data/profiles/up", ec);
        DataPath = r + "/data/";
        ProfilesPath = DataPath + "profiles/";
        return r;
    }();
    return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string root = Root();
    const std::string name(reinterpret_cast<const char*>(data), size);
    const bool valid = ValidSaveName(name);
    const std::string folder = ProfileFolder(name);
    if (!valid) {
        if (!folder.empty()) std::abort();
        return 0;
    }
    for (unsigned char c : name)
        if (c < 0x20 || c == '/' || c == '\\' || c == ':' || c == '.') std::abort();
    if (name.front() == ' ' || name.back() == ' ') std::abort();
    if (folder.empty()) return 0;
    if (folder != ProfilesPath + name) std::abort();
    const std::string resolved = fs::Resolve(folder);
    const std::string inside = root + "/data/profiles/";
    if (resolved.compare(0, inside.size(), inside) != 0) std::abort();
    if (resolved.size() == inside.size() || resolved.find('/', inside.size()) != std::string::npos) std::abort();
    if (IsDefaultProfile(name) != (size == 7 && stdfs::path(resolved).filename() == "default")) std::abort();
    return 0;
}
