#pragma once
// The one path resolver: backslashes become '/', every component is matched
// ignoring case, so data files and scripts written for a case-blind file
// system are found.
//
// - the folder listings used for matching are cached; a name not found in a
//   cached listing re-reads that folder once, so files made later are found;
// - listings come sorted ignoring case, as the original file system gave them;
// - deleting never follows a symlinked folder: the link goes, not the
//   contents of its target.
// Names are matched ignoring the case of ASCII letters only: file names on
// disk are UTF-8, and folding other bytes would join different names.
#include <cstdint>
#include <string>
#include <vector>

namespace fs {

// Backslashes to '/', repeated separators folded.
std::string NormalizeSlashes(const std::string& path);
// The existing path whose components match path ignoring case; for a path
// that does not exist, the existing prefix resolved and the rest as given.
// A relative path missing here is looked up in the game folder (below).
std::string Resolve(const std::string& path);
bool FileExists(const std::string& path);    // a regular file, any case
bool DirExists(const std::string& path);     // a folder, any case
bool IsSymlink(const std::string& path);     // a symbolic link, any case
int64_t FileSize(const std::string& path);   // -1 when missing

// Reads a whole file; false when it cannot be read.
bool ReadFile(const std::string& path, std::string& out);
// Writes through a temporary file and a rename, so a failed write never
// leaves a broken file.
bool WriteFileAtomic(const std::string& path, const std::string& data);

// True when name matches mask ('*' and '?'), ignoring case. "*.*" and an
// empty mask match every name, with or without a dot.
bool MatchMask(const std::string& name, const std::string& mask);
// Orders names ignoring case (ties by the bytes): <0, 0, >0.
int CompareNames(const std::string& a, const std::string& b);

struct TDirEntry {
    std::string Name;
    bool IsDir;            // a folder, or a link to one
    bool IsLink = false;   // a symbolic link (to anything)
};
// Entries of a folder whose names match mask, sorted ignoring case;
// "." and ".." are never listed.
std::vector<TDirEntry> ListDir(const std::string& dir, const std::string& mask = "*");

bool CreateDir(const std::string& path);      // with parents; true when it exists after
// One folder; false when it exists already or its parent is missing.
bool MakeDir(const std::string& path);
// Removes an empty folder, or a link to a folder (the link only).
bool RemoveDir(const std::string& path);
// Deletes the folder and its contents; never follows a symlinked folder
// (the link itself is removed).
bool DeleteTree(const std::string& path);
// A file or a link; false for a folder or a missing file.
bool DeleteFile(const std::string& path);
// Copies a file, replacing the target.
bool CopyFile(const std::string& from, const std::string& to);
// The file's modification time in the packed DOS date-and-time form (local
// time, two-second steps: date in the high word, time in the low word); -1
// when it cannot be had.
int32_t FileDate(const std::string& path);
// Sets the file's modification time from the packed form; false for a
// missing file or a value that names no time.
bool SetFileDate(const std::string& path, int32_t packed);
// Renames a file or folder; false when to exists already or either side
// is missing.
bool RenameEntry(const std::string& from, const std::string& to);
// Renames a file over to (replacing it in one step).
bool ReplaceFile(const std::string& from, const std::string& to);
// Swaps two existing folders in one step (renameat2 with RENAME_EXCHANGE),
// so either both names hold their old contents or both their new ones.
enum class TExchange { Done, Unsupported, Failed };
TExchange ExchangeDirs(const std::string& a, const std::string& b);
// Tests of the fallback path and file systems known to lack the exchange.
void SetExchangeDisabled(bool disabled);
// Flushes a file's contents (fsync) / a folder's entries to the disk: a
// rename is only durable once the folder holding it is synced.
bool SyncFile(const std::string& path);
bool SyncDir(const std::string& path);
// Forgets cached listings (after files were made or removed behind our back).
void FlushCache();

// --- The game folder and the player's folder ---
// The engine names its files relative to the working folder. When the
// player's folder is not the game folder, the process works in the player's
// folder and the game folder is set here: a relative name missing in the
// player's folder is then read from the game folder (a player's file wins
// over the shipped one), folder listings hold both, and the write helpers
// above resolve in the player's folder only, so nothing is written into the
// game folder. Empty game folder (the default): one folder, as ever.
void SetGameFolder(const std::string& absoluteDir);
std::string GameFolder();
// Tests of a game folder the program cannot change (CI runs as root): every
// write helper refuses a target inside the game folder.
void SetGameReadOnly(bool readOnly);
bool GameReadOnly();
// Where an engine-relative name is written: resolved, ignoring case, in the
// working (player's) folder only; its folder is made there when only the game
// folder has it (the write helpers above do the same). Every file the program
// writes goes here; Resolve is for reading. Empty when refused.
std::string WritePath(const std::string& name);
// A name the player gave (profile, save, capture or screenshot path, dump
// name) must stay inside the player's folder: empty when it is relative and
// climbs out with no "..", otherwise the reason it is refused.
std::string PlayerPathFault(const std::string& name);

}  // namespace fs
