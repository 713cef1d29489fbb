#pragma once
// The one path resolver: backslashes become '/', every component is matched
// ignoring case, so data files and scripts written for a case-blind file
// system are found.
#include <cstdint>
#include <string>
#include <vector>

namespace fs {

// Backslashes to '/', repeated separators folded.
std::string NormalizeSlashes(const std::string& path);
// The existing path whose components match path ignoring case; for a path
// that does not exist, the existing prefix resolved and the rest as given.
std::string Resolve(const std::string& path);
bool FileExists(const std::string& path);    // a regular file, any case
bool DirExists(const std::string& path);     // a folder, any case
int64_t FileSize(const std::string& path);   // -1 when missing

// Reads a whole file; false when it cannot be read.
bool ReadFile(const std::string& path, std::string& out);
// Writes through a temporary file and a rename, so a failed write never
// leaves a broken file.
bool WriteFileAtomic(const std::string& path, const std::string& data);

// True when name matches mask ('*' and '?'), ignoring case.
bool MatchMask(const std::string& name, const std::string& mask);

struct TDirEntry {
    std::string Name;
    bool IsDir;
};
// Entries of a folder whose names match mask, sorted ignoring case;
// "." and ".." are never listed.
std::vector<TDirEntry> ListDir(const std::string& dir, const std::string& mask = "*");

bool CreateDir(const std::string& path);      // with parents
// Deletes the folder and its contents; never follows a symlinked folder
// (the link itself is removed).
bool DeleteTree(const std::string& path);
bool DeleteFile(const std::string& path);
bool CopyFile(const std::string& from, const std::string& to);
// Forgets cached listings (after files were made or removed behind our back).
void FlushCache();

}  // namespace fs
