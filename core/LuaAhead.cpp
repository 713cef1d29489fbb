#include "core/LuaAhead.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace luaahead {

namespace {

namespace stdfs = std::filesystem;

// Lua 5.1's binary chunk: a 12-byte header, then the main function, whose
// first field is its source name (a size_t with the terminating zero, then
// the bytes). Nested functions share that name and store none.
constexpr size_t HeaderSize = 12;
// The name chunks are compiled under; a load puts the file's own in.
constexpr char Placeholder[] = "=";
constexpr size_t PlaceholderField = sizeof(size_t) + sizeof Placeholder;
// Beyond these the thread reads no more: scripts are small.
constexpr uintmax_t MaxFileBytes = uintmax_t(1) << 20;
constexpr size_t MaxTotalBytes = size_t(16) << 20;

struct TKept {
    std::mutex Lock;  // over Header and Chunks, which the thread fills one by one
    std::thread Worker;
    std::atomic<bool> Stop{false};
    bool Started = false;
    std::string Header;
    // A file's text -> its chunk after the source name.
    std::unordered_map<std::string, std::string> Chunks;
};

// Never destroyed: a worker still running at exit must not be destroyed
// joinable.
TKept& Kept()
{
    static TKept* kept = new TKept();
    return *kept;
}

bool ReadWhole(const char* path, std::string& text)
{
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    char buffer[16384];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

int Append(lua_State*, const void* p, size_t size, void* out)
{
    static_cast<std::string*>(out)->append(static_cast<const char*>(p), size);
    return 0;
}

// A text luaL_loadfile reads as it stands: no first line it skips, not
// binary.
bool PlainText(const std::string& text)
{
    return !text.empty() && text[0] != '#' && text[0] != LUA_SIGNATURE[0];
}

void CompileAll(const std::string& dir, TKept& kept)
{
    std::vector<stdfs::path> files;
    std::error_code ec;
    for (auto it = stdfs::recursive_directory_iterator(dir, ec); !ec && it != stdfs::recursive_directory_iterator();
         it.increment(ec)) {
        std::error_code e;
        if (it->is_regular_file(e) && it->path().extension() == ".lua" && it->file_size(e) <= MaxFileBytes)
            files.push_back(it->path());
    }
    if (files.empty()) return;
    lua_State* L = luaL_newstate();
    if (!L) return;
    size_t total = 0;
    for (const stdfs::path& file : files) {
        if (kept.Stop) break;
        std::string text;
        if (!ReadWhole(file.c_str(), text) || !PlainText(text)) continue;
        if (luaL_loadbuffer(L, text.data(), text.size(), Placeholder) == 0) {
            std::string chunk;
            lua_dump(L, Append, &chunk);
            size_t field = 0;
            if (chunk.size() > HeaderSize + PlaceholderField)
                std::memcpy(&field, chunk.data() + HeaderSize, sizeof field);
            const bool named = field == sizeof Placeholder &&
                               std::memcmp(chunk.data() + HeaderSize + sizeof field, Placeholder, sizeof Placeholder) == 0;
            std::lock_guard<std::mutex> hold(kept.Lock);
            if (named && (kept.Header.empty() || chunk.compare(0, HeaderSize, kept.Header) == 0)) {
                if (kept.Header.empty()) kept.Header.assign(chunk, 0, HeaderSize);
                total += text.size() + chunk.size();
                kept.Chunks.emplace(std::move(text), chunk.substr(HeaderSize + PlaceholderField));
            }
        }
        lua_settop(L, 0);
        // The next file's parse reuses this one's memory: fresh pages cost.
        lua_gc(L, LUA_GCCOLLECT, 0);
        if (total > MaxTotalBytes) break;
    }
    lua_close(L);
}

void Join(TKept& kept)
{
    if (kept.Worker.joinable()) kept.Worker.join();
}

}  // namespace

void CompileAhead(const std::string& dir)
{
    TKept& kept = Kept();
    if (kept.Started) return;
    kept.Started = true;
    kept.Stop = false;
    try {
        kept.Worker = std::thread([dir, &kept] { CompileAll(dir, kept); });
    } catch (...) {
        // No thread: every file is parsed where it is loaded.
    }
}

int LoadFile(lua_State* L, const char* filename)
{
    TKept& kept = Kept();
    std::string text;
    // What the thread has not compiled yet is parsed here: nothing waits.
    if (filename && kept.Started && ReadWhole(filename, text) && PlainText(text)) {
        const std::string name = std::string("@") + filename;
        std::string chunk;
        {
            std::lock_guard<std::mutex> hold(kept.Lock);
            const auto found = kept.Chunks.find(text);
            if (found != kept.Chunks.end()) {
                const size_t field = name.size() + 1;
                chunk = kept.Header;
                chunk.append(reinterpret_cast<const char*>(&field), sizeof field);
                chunk.append(name.c_str(), field);
                chunk += found->second;
            }
        }
        if (!chunk.empty()) {
            if (luaL_loadbuffer(L, chunk.data(), chunk.size(), name.c_str()) == 0) return 0;
            lua_pop(L, 1);
        }
        // The text is read already: parsed as luaL_loadfile would parse it.
        return luaL_loadbuffer(L, text.data(), text.size(), name.c_str());
    }
    return luaL_loadfile(L, filename);
}

void Drop()
{
    TKept& kept = Kept();
    kept.Stop = true;
    Join(kept);
    std::lock_guard<std::mutex> hold(kept.Lock);
    kept.Chunks = {};
    kept.Header.clear();
    kept.Started = false;
}

size_t KeptCount()
{
    TKept& kept = Kept();
    Join(kept);
    std::lock_guard<std::mutex> hold(kept.Lock);
    return kept.Chunks.size();
}

}  // namespace luaahead
