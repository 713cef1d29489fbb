#pragma once
// Localisation files: UTF-16LE lines "[key]=text // comment" loaded into the
// Lua table strings. Texts travel through Lua as "@" + 4 hex digits per
// UTF-16 unit + "@", since Lua holds 8-bit text only.
#include <lua5.1/lua.hpp>

#include <string>
#include <vector>

class TLuaMachine;

// "@" + each unit as 4 upper-case hex digits + "@"; the empty text is "@@".
std::string WideStr2HexString(const std::u16string& text);
// Characters outside "@" marks are plain 8-bit characters, groups of 4 hex
// digits between marks are UTF-16 units; bad hex is a fatal report.
std::u16string HexStr2WideString(const std::string& text);

// 8-bit text in the system code page (Windows-1251) to UTF-16 and back; a
// unit the code page cannot hold becomes '?', as the system's conversion
// writes it.
std::u16string AnsiToWide(const std::string& text);
std::string WideToAnsi(const std::u16string& text);

// One accepted line of a localisation file.
struct TRefEntry {
    bool NumberKey = false;
    double Number = 0;      // the key when NumberKey
    std::string StringKey;  // the key otherwise (Windows-1251)
    std::u16string Text;
};

// The entries of a file's bytes (UTF-16LE, the first unit skipped as the
// byte-order mark; lines end with CR and one more unit). A key is either a
// Lua number or a string in double quotes; other lines are skipped.
std::vector<TRefEntry> ParseRefText(const std::string& bytes);

// Sets strings[key] to the hex text of every entry, through the Lua API; an
// entry Lua refuses (no strings table) is skipped silently.
void SetRefEntries(TLuaMachine& machine, const std::vector<TRefEntry>& entries);

// Sets strings[key] for every entry of the file; a file that cannot be read
// is skipped silently, and so is an entry Lua refuses (no strings table).
void ParseRefFile(TLuaMachine& machine, const std::string& fileName);
void ParseRefFile(const std::string& fileName);  // on LuaMachine

// Engine functions (run inside LuaSafe).
int engine_ParseRefFile(lua_State* L);
int engine_ParseRefFiles(lua_State* L);
