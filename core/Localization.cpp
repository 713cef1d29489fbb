#include "core/Localization.h"

#include <stdexcept>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/misc.h"
#include "platform/fs.h"
#include "platform/rtl.h"

namespace {

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const std::u16string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

std::string TrimBlanks(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// A Lua numeral with an optional minus sign: decimal with an optional
// fraction and exponent, or 0x hexadecimal.
bool ParseNumberKey(const std::string& s, double& out)
{
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && s[i] == '-') {
        negative = true;
        i = s.find_first_not_of(" \t", i + 1);
        if (i == std::string::npos) return false;
    }
    const std::string rest = s.substr(i);
    if (rest.empty()) return false;
    double value = 0;
    if (rest.size() > 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        if (rest.size() > 2 + 15) return false;  // beyond what a double holds exactly
        for (size_t k = 2; k < rest.size(); ++k) {
            const char c = rest[k];
            if (!IsHexDigit(c)) return false;
            const int d = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
            value = value * 16 + d;
        }
    } else {
        if (!((rest[0] >= '0' && rest[0] <= '9') || rest[0] == '.')) return false;
        auto v = rtl::ParseFloat(rest);
        if (!v) return false;
        value = *v;
    }
    out = negative ? -value : value;
    return true;
}

// A Lua string literal in double quotes, its escapes decoded.
bool ParseStringKey(const std::string& s, std::string& out)
{
    if (s.size() < 2 || s.front() != '"' || s.back() != '"') return false;
    const size_t end = s.size() - 1;  // the closing quote
    out.clear();
    for (size_t i = 1; i < end; ++i) {
        const char c = s[i];
        if (c == '"' || c == '\n' || c == '\r') return false;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i >= end) return false;  // the backslash would escape the closing quote
        // A line holds no carriage return, so an escaped line feed is one byte.
        const size_t took = LuaStringEscape(s.data() + i, s.data() + end, out);
        if (took == 0) return false;
        i += took - 1;
    }
    return true;
}

// The entry of one line, or false when the line is not of an accepted form.
bool ParseLine(const std::u16string& line, TRefEntry& entry)
{
    const size_t open = line.find(u'[');
    const size_t close = line.find(u"]=");
    if (open == std::u16string::npos || close == std::u16string::npos || close < open) return false;
    const std::string key = TrimBlanks(rtl::Utf8ToCp1251(Utf16ToUtf8(line.substr(open + 1, close - open - 1))));
    // The key becomes a table key through the Lua API, never Lua text: only
    // a number or a quoted string is taken, so a data file cannot run code.
    entry = TRefEntry{};
    if (ParseNumberKey(key, entry.Number))
        entry.NumberKey = true;
    else if (!ParseStringKey(key, entry.StringKey))
        return false;
    const size_t start = close + 2;
    const size_t comment = line.find(u"//", start);
    entry.Text = line.substr(start, comment == std::u16string::npos ? std::u16string::npos : comment - start);
    return true;
}

// strings[key] = value, with key and value as arguments 1 and 2.
int SetStringsEntry(lua_State* L)
{
    lua_getglobal(L, "strings");
    lua_insert(L, 1);
    lua_settable(L, 1);
    return 0;
}

TLuaMachine& MachineOf(lua_State* L)
{
    TLuaMachine* m = TLuaMachine::FromState(L);
    if (!m) throw std::runtime_error("no Lua host for this state");
    return *m;
}

}  // namespace

std::string WideStr2HexString(const std::u16string& text)
{
    std::string out = "@";
    out.reserve(text.size() * 4 + 2);
    for (char16_t u : text) out += rtl::IntToHex(u, 4);
    out += '@';
    return out;
}

std::u16string HexStr2WideString(const std::string& text)
{
    std::u16string out;
    bool hex = false;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '@') {
            hex = !hex;
            ++i;
        } else if (hex && i + 1 != text.size()) {
            const std::string group = text.substr(i, 4);
            bool ok = true;
            for (char c : group) ok = ok && IsHexDigit(c);
            if (!ok)
                ReportError("HexStr2WideString: we try convert \"" + group + "\" into hex (\"" + text + "\")", "mhl");
            else
                out += static_cast<char16_t>(ads2i("$" + group, "HexStr2WideString"));
            i += 4;
        } else {
            out += static_cast<char16_t>(static_cast<unsigned char>(text[i]));
            ++i;
        }
    }
    return out;
}

std::u16string AnsiToWide(const std::string& text)
{
    std::u16string out;
    out.reserve(text.size());
    for (char c : text) out += rtl::Cp1251ToWide(static_cast<unsigned char>(c));
    return out;
}

std::string WideToAnsi(const std::u16string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char16_t u : text) {
        const int32_t b = rtl::WideToCp1251(u);
        out += b < 0 ? '?' : static_cast<char>(b);
    }
    return out;
}

std::vector<TRefEntry> ParseRefText(const std::string& bytes)
{
    std::vector<TRefEntry> entries;
    const size_t units = bytes.size() / 2;  // an odd last byte is no unit
    auto unitAt = [&](size_t k) {
        return static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * k]) |
                                     static_cast<unsigned char>(bytes[2 * k + 1]) << 8);
    };
    std::u16string line;
    // Unit 0 is the byte-order mark.
    for (size_t k = 1; k < units; ++k) {
        const char16_t c = unitAt(k);
        if (c != 13) {
            line += c;
            continue;
        }
        ++k;  // the line feed after the carriage return
        TRefEntry entry;
        if (ParseLine(line, entry)) entries.push_back(std::move(entry));
        line.clear();
    }
    // A last line without its line end is not used.
    return entries;
}

void SetRefEntries(TLuaMachine& machine, const std::vector<TRefEntry>& entries)
{
    lua_State* L = machine.State();
    if (!L) return;
    const int top = lua_gettop(L);
    for (const TRefEntry& e : entries) {
        lua_pushcfunction(L, SetStringsEntry);
        if (e.NumberKey)
            lua_pushnumber(L, e.Number);
        else
            LuaPushStr(L, e.StringKey);
        LuaPushStr(L, WideStr2HexString(e.Text));
        // A missing strings table fails in Lua, which is not acted on.
        lua_pcall(L, 2, 0, 0);
        lua_settop(L, top);
    }
}

void ParseRefFile(TLuaMachine& machine, const std::string& fileName)
{
    std::string bytes;
    if (!fs::ReadFile(fs::Resolve(fileName), bytes)) return;
    SetRefEntries(machine, ParseRefText(bytes));
}

void ParseRefFile(const std::string& fileName)
{
    if (LuaMachine) ParseRefFile(*LuaMachine, fileName);
}

int engine_ParseRefFile(lua_State* L)
{
    ParseRefFile(MachineOf(L), LuaArgStr(L, 1));
    return 0;
}

int engine_ParseRefFiles(lua_State* L)
{
    TLuaMachine& m = MachineOf(L);
    try {
        const std::string dir = LuaArgStr(L, 1);
        for (const auto& e : fs::ListDir(dir, LuaArgStr(L, 2) + "*.txt"))
            if (!e.IsDir) ParseRefFile(m, dir + "/" + e.Name);
    } catch (const EShutdownRequested&) {
        throw;
    } catch (...) {
        ReportError("ParseRefFiles fault", "mhl");
    }
    return 0;
}
