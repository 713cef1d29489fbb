#include "platform/fs.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace fs {

namespace {

namespace stdfs = std::filesystem;

char FoldChar(char c)
{
    // Upper case, not lower: '_' then sorts after the letters, as the
    // original file system listed names.
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

std::string Fold(const std::string& s)
{
    std::string out(s);
    for (char& c : out) c = FoldChar(c);
    return out;
}

bool EntryExists(const std::string& path)
{
    std::error_code ec;
    auto type = stdfs::symlink_status(path, ec).type();
    return type != stdfs::file_type::not_found && type != stdfs::file_type::none;
}

std::string Join(const std::string& dir, const std::string& name)
{
    if (dir.empty() || dir == ".") return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

// Without trailing separators: a trailing '/' would make the system follow
// a symlink we mean to look at (or remove) itself.
std::string StripTrailing(std::string p)
{
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// Folded name -> the name on disk, per folder.
using TListing = std::unordered_map<std::string, std::string>;

std::mutex CacheMutex;
std::unordered_map<std::string, TListing> Cache;

TListing ReadListing(const std::string& dir)
{
    TListing listing;
    std::error_code ec;
    stdfs::directory_iterator it(dir.empty() ? "." : dir, stdfs::directory_options::skip_permission_denied, ec);
    if (ec) return listing;
    for (; it != stdfs::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        auto [pos, added] = listing.emplace(Fold(name), name);
        // Names that differ only in case: the first in byte order wins, so
        // the choice does not depend on the order the system gives.
        if (!added && name < pos->second) pos->second = name;
        if (ec) break;
    }
    return listing;
}

std::optional<std::string> MatchInDir(const std::string& dir, const std::string& name)
{
    const std::string key = dir.empty() ? "." : dir;
    const std::string folded = Fold(name);
    std::lock_guard<std::mutex> lock(CacheMutex);
    auto it = Cache.find(key);
    if (it != Cache.end()) {
        auto hit = it->second.find(folded);
        if (hit != it->second.end() && EntryExists(Join(dir, hit->second))) return hit->second;
    }
    // A miss, or a stale entry: the folder is read again (once), so a file
    // made after the listing was cached is found.
    TListing& listing = Cache[key] = ReadListing(key);
    auto hit = listing.find(folded);
    if (hit != listing.end()) return hit->second;
    return std::nullopt;
}

bool MatchMaskAt(const std::string& name, const std::string& mask)
{
    size_t n = 0, m = 0;
    size_t starM = std::string::npos, starN = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            starM = m++;
            starN = n;
        } else if (m < mask.size() && (mask[m] == '?' || FoldChar(mask[m]) == FoldChar(name[n]))) {
            ++m;
            ++n;
        } else if (starM != std::string::npos) {
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    return m == mask.size();
}

std::atomic<unsigned> TempCounter{0};

// The tree under path, which is a real folder (not a link).
bool DeleteTreeAt(const stdfs::path& path)
{
    std::error_code ec;
    std::vector<stdfs::path> entries;
    for (stdfs::directory_iterator it(path, ec); !ec && it != stdfs::directory_iterator(); it.increment(ec))
        entries.push_back(it->path());
    for (const auto& e : entries) {
        std::error_code sec;
        auto st = stdfs::symlink_status(e, sec);
        // symlink_status, not status: a link to a folder is removed as a
        // link, its target's contents are left alone.
        if (st.type() == stdfs::file_type::directory)
            DeleteTreeAt(e);
        else
            stdfs::remove(e, sec);
    }
    stdfs::remove(path, ec);
    return !ec && !EntryExists(path.string());
}

}  // namespace

std::string NormalizeSlashes(const std::string& path)
{
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        if (c == '\\') c = '/';
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out += c;
    }
    return out;
}

namespace {

// Set at start-up, before any other thread runs.
std::string GameDir;
std::atomic<bool> GameIsReadOnly{false};

// The path resolved against the working folder only.
std::string ResolveHere(const std::string& path)
{
    const std::string p = NormalizeSlashes(path);
    if (p.empty()) return p;
    const bool trailing = p.size() > 1 && p.back() == '/';
    std::string out = p[0] == '/' ? "/" : "";
    bool lost = false;  // once a component is missing, the rest is kept as given
    size_t start = 0;
    while (start < p.size()) {
        size_t end = p.find('/', start);
        if (end == std::string::npos) end = p.size();
        std::string comp = p.substr(start, end - start);
        start = end + 1;
        if (comp.empty()) continue;
        std::string name = comp;
        if (!lost && comp != "." && comp != "..") {
            if (!EntryExists(Join(out, comp))) {
                if (auto match = MatchInDir(out, comp))
                    name = *match;
                else
                    lost = true;
            }
        }
        out = Join(out, name);
    }
    if (trailing && out.back() != '/') out += '/';
    return out;
}

bool IsRelative(const std::string& normalized)
{
    return !normalized.empty() && normalized[0] != '/';
}

bool Inside(const stdfs::path& p, const stdfs::path& dir)
{
    auto d = dir.begin(), e = p.begin();
    for (; d != dir.end() && !d->empty(); ++d, ++e)
        if (e == p.end() || *e != *d) return false;
    return true;
}

// A write target the read-only test switch refuses: inside the game
// folder and not inside the working (player's) folder.
bool RefusedTarget(const std::string& resolved)
{
    if (!GameIsReadOnly || GameDir.empty()) return false;
    std::error_code ec;
    const stdfs::path abs = stdfs::absolute(resolved, ec).lexically_normal();
    if (ec) return true;
    const stdfs::path here = stdfs::current_path(ec).lexically_normal();
    return Inside(abs, stdfs::path(GameDir).lexically_normal()) && (ec || !Inside(abs, here));
}

// The target of a write helper: in the working folder only; empty when
// the game folder must not be changed. A new file's folder that only the
// game folder has is made here first: a cache beside a shipped model
// could not be written otherwise.
std::string WriteTarget(const std::string& path, bool makes = false)
{
    std::string r = ResolveHere(path);
    if (RefusedTarget(r)) return {};
    const std::string p = NormalizeSlashes(path);
    if (makes && !GameDir.empty() && IsRelative(p)) {
        const stdfs::path parent = stdfs::path(StripTrailing(r)).parent_path();
        std::error_code ec;
        if (!parent.empty() && !stdfs::is_directory(parent, ec)) {
            const std::string rel = stdfs::path(StripTrailing(p)).parent_path().string();
            if (stdfs::is_directory(ResolveHere(Join(GameDir, rel)), ec)) {
                stdfs::create_directories(parent, ec);
                r = ResolveHere(path);
            }
        }
    }
    return r;
}

}  // namespace

std::string Resolve(const std::string& path)
{
    std::string here = ResolveHere(path);
    if (GameDir.empty() || !IsRelative(NormalizeSlashes(path)) || EntryExists(StripTrailing(here))) return here;
    std::string shipped = ResolveHere(Join(GameDir, NormalizeSlashes(path)));
    return EntryExists(StripTrailing(shipped)) ? shipped : here;
}

void SetGameFolder(const std::string& absoluteDir)
{
    GameDir = StripTrailing(NormalizeSlashes(absoluteDir));
}

std::string GameFolder()
{
    return GameDir;
}

void SetGameReadOnly(bool readOnly)
{
    GameIsReadOnly = readOnly;
}

bool GameReadOnly()
{
    return GameIsReadOnly;
}

std::string WritePath(const std::string& name)
{
    return WriteTarget(name, true);
}

std::string PlayerPathFault(const std::string& name)
{
    const std::string p = NormalizeSlashes(name);
    if (p.empty()) return "an empty path is refused";
    // "C:" names a drive on the system the data was written for: absolute.
    if (p[0] == '/' || (p.size() > 1 && p[1] == ':'))
        return "\"" + name + "\" is refused: an absolute path lies outside the player's folder";
    size_t start = 0;
    while (start <= p.size()) {
        size_t end = p.find('/', start);
        if (end == std::string::npos) end = p.size();
        if (p.compare(start, end - start, "..") == 0)
            return "\"" + name + "\" is refused: \"..\" leads outside the player's folder";
        start = end + 1;
    }
    return {};
}

bool FileExists(const std::string& path)
{
    std::error_code ec;
    return stdfs::is_regular_file(Resolve(path), ec);
}

bool DirExists(const std::string& path)
{
    std::error_code ec;
    return stdfs::is_directory(Resolve(path), ec);
}

bool IsSymlink(const std::string& path)
{
    std::error_code ec;
    return stdfs::is_symlink(stdfs::symlink_status(StripTrailing(Resolve(path)), ec));
}

int64_t FileSize(const std::string& path)
{
    std::error_code ec;
    std::string r = Resolve(path);
    if (!stdfs::is_regular_file(r, ec)) return -1;
    auto size = stdfs::file_size(r, ec);
    return ec ? -1 : static_cast<int64_t>(size);
}

bool ReadFile(const std::string& path, std::string& out)
{
    std::string r = Resolve(path);
    std::error_code ec;
    if (!stdfs::is_regular_file(r, ec)) return false;
    std::ifstream f(r, std::ios::binary);
    if (!f) return false;
    // Read in place at the size the file has: through a string stream a
    // save's 3.5 MB of items were written three times over before the
    // check read them. A file that grew meanwhile is read on to its end.
    const auto size = stdfs::file_size(r, ec);
    std::string data(ec ? 0 : static_cast<size_t>(size), '\0');
    f.read(data.data(), static_cast<std::streamsize>(data.size()));
    data.resize(static_cast<size_t>(f.gcount()));
    if (f.bad()) return false;
    if (f) {
        std::ostringstream rest;
        rest << f.rdbuf();
        if (f.bad()) return false;
        data += rest.str();
    }
    out = std::move(data);
    return true;
}

bool WriteFileAtomic(const std::string& path, const std::string& data)
{
    // Resolved first, so an existing file of another letter case is replaced
    // rather than joined by a second one.
    const std::string target = StripTrailing(WriteTarget(path, true));
    if (target.empty() || target == "/") return false;
    std::error_code st;
    const auto status = stdfs::status(target, st);
    if (!st && stdfs::exists(status) && !stdfs::is_regular_file(status)) {
        // A device, pipe or folder is written into (or refused), never
        // renamed over: as root a rename would replace the device node.
        if (stdfs::is_directory(status)) return false;
        std::FILE* d = std::fopen(target.c_str(), "wb");
        if (!d) return false;
        bool written = std::fwrite(data.data(), 1, data.size(), d) == data.size();
        return (std::fclose(d) == 0) && written;
    }
    const std::string temp = target + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(TempCounter++);
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    ok = std::fflush(f) == 0 && ok;
    ok = fsync(fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    std::error_code ec;
    if (ok) {
        stdfs::rename(temp, target, ec);
        ok = !ec;
    }
    if (!ok) stdfs::remove(temp, ec);
    return ok;
}

bool MatchMask(const std::string& name, const std::string& mask)
{
    if (mask.empty() || mask == "*" || mask == "*.*") return true;
    return MatchMaskAt(name, mask);
}

int CompareNames(const std::string& a, const std::string& b)
{
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        auto ca = static_cast<unsigned char>(FoldChar(a[i]));
        auto cb = static_cast<unsigned char>(FoldChar(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

namespace {
// Adds the entries of folder r not listed yet (ignoring case).
void ListInto(std::string r, const std::string& mask, std::vector<TDirEntry>& out)
{
    if (r.empty()) r = ".";
    std::error_code ec;
    std::unordered_set<std::string> listed;
    for (const TDirEntry& e : out) listed.insert(Fold(e.Name));
    for (stdfs::directory_iterator it(r, stdfs::directory_options::skip_permission_denied, ec);
         !ec && it != stdfs::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name == "." || name == ".." || !MatchMask(name, mask)) continue;
        if (!listed.empty() && listed.count(Fold(name))) continue;
        std::error_code sec;
        TDirEntry e{name, it->is_directory(sec)};
        e.IsLink = it->is_symlink(sec);
        out.push_back(std::move(e));
    }
}
}  // namespace

std::vector<TDirEntry> ListDir(const std::string& dir, const std::string& mask)
{
    std::vector<TDirEntry> out;
    const std::string p = NormalizeSlashes(dir);
    if (GameDir.empty() || (!p.empty() && p[0] == '/')) {
        ListInto(Resolve(dir), mask, out);
    } else {
        // The player's entries first: a name in both is the player's.
        const std::string here = ResolveHere(dir);
        if (p.empty() || stdfs::is_directory(here.empty() ? "." : here)) ListInto(here, mask, out);
        const std::string shipped = ResolveHere(Join(GameDir, p));
        std::error_code ec;
        if (stdfs::is_directory(shipped, ec)) ListInto(shipped, mask, out);
    }
    std::sort(out.begin(), out.end(),
              [](const TDirEntry& a, const TDirEntry& b) { return CompareNames(a.Name, b.Name) < 0; });
    return out;
}

bool CreateDir(const std::string& path)
{
    std::string r = WriteTarget(path);
    if (r.empty()) return false;
    std::error_code ec;
    stdfs::create_directories(r, ec);
    return stdfs::is_directory(r, ec);
}

bool MakeDir(const std::string& path)
{
    std::string r = StripTrailing(WriteTarget(path, true));
    if (r.empty()) return false;
    std::error_code ec;
    bool made = stdfs::create_directory(r, ec);
    return made && !ec;
}

bool RemoveDir(const std::string& path)
{
    std::string r = StripTrailing(WriteTarget(path));
    if (r.empty() || r == "/") return false;
    std::error_code ec;
    auto st = stdfs::symlink_status(r, ec);
    if (st.type() == stdfs::file_type::symlink) {
        if (!stdfs::is_directory(r, ec)) return false;
    } else if (st.type() != stdfs::file_type::directory) {
        return false;
    }
    // remove() takes a link as a link and a folder only when it is empty.
    return stdfs::remove(r, ec) && !ec;
}

bool DeleteTree(const std::string& path)
{
    std::string r = StripTrailing(WriteTarget(path));
    if (r.empty() || r == "/") return false;
    std::error_code ec;
    auto st = stdfs::symlink_status(r, ec);
    switch (st.type()) {
    case stdfs::file_type::not_found:
    case stdfs::file_type::none:
        return false;
    case stdfs::file_type::directory:
        return DeleteTreeAt(r);
    default:
        // A link (to a folder or not) or a file: only the entry itself goes.
        return stdfs::remove(r, ec) && !ec;
    }
}

bool DeleteFile(const std::string& path)
{
    std::string r = StripTrailing(WriteTarget(path));
    if (r.empty()) return false;
    std::error_code ec;
    auto type = stdfs::symlink_status(r, ec).type();
    if (type == stdfs::file_type::not_found || type == stdfs::file_type::none ||
        type == stdfs::file_type::directory)
        return false;
    return stdfs::remove(r, ec) && !ec;
}

bool CopyFile(const std::string& from, const std::string& to)
{
    std::string src = Resolve(from);
    std::string dst = StripTrailing(WriteTarget(to, true));
    std::error_code ec;
    if (!stdfs::is_regular_file(src, ec) || dst.empty()) return false;
    stdfs::copy_file(src, dst, stdfs::copy_options::overwrite_existing, ec);
    return !ec;
}

int32_t FileDate(const std::string& path)
{
    std::error_code ec;
    const auto t = stdfs::last_write_time(Resolve(path), ec);
    if (ec) return -1;
    const auto sys = std::chrono::file_clock::to_sys(t);
    const std::time_t tt =
        std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::system_clock::duration>(sys));
    std::tm tm{};
    if (!localtime_r(&tt, &tm) || tm.tm_year < 80) return -1;
    const uint32_t date = uint32_t(tm.tm_year - 80) << 9 | uint32_t(tm.tm_mon + 1) << 5 | uint32_t(tm.tm_mday);
    const uint32_t time = uint32_t(tm.tm_hour) << 11 | uint32_t(tm.tm_min) << 5 | uint32_t(tm.tm_sec / 2);
    return int32_t(date << 16 | time);
}

bool SetFileDate(const std::string& path, int32_t packed)
{
    const std::string resolved = WriteTarget(path);
    std::error_code ec;
    if (packed == -1 || !stdfs::is_regular_file(resolved, ec)) return false;
    const uint32_t v = uint32_t(packed);
    std::tm tm{};
    tm.tm_year = int((v >> 25) & 0x7F) + 80;
    tm.tm_mon = int((v >> 21) & 0x0F) - 1;
    tm.tm_mday = int((v >> 16) & 0x1F);
    tm.tm_hour = int((v >> 11) & 0x1F);
    tm.tm_min = int((v >> 5) & 0x3F);
    tm.tm_sec = int(v & 0x1F) * 2;
    tm.tm_isdst = -1;
    // A packed value with a month or day out of range names no time.
    if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 59)
        return false;
    const std::time_t tt = std::mktime(&tm);
    if (tt == std::time_t(-1)) return false;
    const auto sys = std::chrono::system_clock::from_time_t(tt);
    stdfs::last_write_time(resolved, std::chrono::file_clock::from_sys(sys), ec);
    return !ec;
}

bool RenameEntry(const std::string& from, const std::string& to)
{
    const std::string src = StripTrailing(WriteTarget(from));
    const std::string dst = StripTrailing(WriteTarget(to));
    if (src.empty() || dst.empty() || !EntryExists(src) || EntryExists(dst)) return false;
    // rename(2) would replace an empty folder or a file silently.
    return std::rename(src.c_str(), dst.c_str()) == 0;
}

bool ReplaceFile(const std::string& from, const std::string& to)
{
    const std::string src = StripTrailing(WriteTarget(from));
    const std::string dst = StripTrailing(WriteTarget(to));
    std::error_code ec;
    if (src.empty() || dst.empty() || !stdfs::is_regular_file(stdfs::symlink_status(src, ec))) return false;
    if (stdfs::is_directory(stdfs::symlink_status(dst, ec))) return false;
    return std::rename(src.c_str(), dst.c_str()) == 0;
}

namespace {
std::atomic<bool> ExchangeDisabled{false};
}  // namespace

void SetExchangeDisabled(bool disabled)
{
    ExchangeDisabled = disabled;
}

TExchange ExchangeDirs(const std::string& a, const std::string& b)
{
    const std::string pa = StripTrailing(WriteTarget(a));
    const std::string pb = StripTrailing(WriteTarget(b));
    std::error_code ec;
    if (pa.empty() || pb.empty() || !stdfs::is_directory(stdfs::symlink_status(pa, ec)) ||
        !stdfs::is_directory(stdfs::symlink_status(pb, ec)))
        return TExchange::Failed;
    if (ExchangeDisabled) return TExchange::Unsupported;
#if defined(SYS_renameat2)
    constexpr unsigned kRenameExchange = 1u << 1;  // RENAME_EXCHANGE
    if (syscall(SYS_renameat2, AT_FDCWD, pa.c_str(), AT_FDCWD, pb.c_str(), kRenameExchange) == 0)
        return TExchange::Done;
    // Old kernels and some file systems (overlay, network) lack it.
    if (errno == ENOSYS || errno == EINVAL || errno == ENOTSUP) return TExchange::Unsupported;
    return TExchange::Failed;
#else
    return TExchange::Unsupported;
#endif
}

namespace {
bool SyncPath(const std::string& path, int flags)
{
    const std::string r = StripTrailing(Resolve(path));
    if (r.empty()) return false;
    const int fd = ::open(r.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    return (::close(fd) == 0) && ok;
}
}  // namespace

bool SyncFile(const std::string& path)
{
    return SyncPath(path, O_RDONLY);
}

bool SyncDir(const std::string& path)
{
    return SyncPath(path, O_RDONLY | O_DIRECTORY);
}

void FlushCache()
{
    std::lock_guard<std::mutex> lock(CacheMutex);
    Cache.clear();
}

}  // namespace fs
