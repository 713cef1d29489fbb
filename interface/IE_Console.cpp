/*
 * Keeps the console's lines, mirrors them to Lua and interprets the commands typed into it or read
 * from a file. Execute is the centre: it tries the fixed commands first, then a listing if the
 * line holds a '*', and otherwise reads or sets a variable. Parsing goes through the shared
 * ParseText and ParsePos, which must be set again before a line is read from its start. Results
 * and errors go out through AddMessage, which wraps them, stores them and passes them to Lua in
 * the same order.
 */
#include "interface/IE_Console.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <variant>

#include "core/CoreServices.h"
#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/VarManager.h"
#include "core/misc.h"
#include "platform/fs.h"
#include "platform/rtl.h"
#include "platform/sys.h"

TConsole Console;

namespace {

// The run-time library's Trim: every character up to the blank goes.
std::string Trim(const std::string& s)
{
    // The two ends close in on each other and stop when they meet, so a text of blanks only gives
    // an empty string. The casts matter: as signed characters, bytes from 128 up would be negative
    // and be cut off as blanks.
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

std::string ValueText(const TVariant& v)
{
    // An empty variant gets a visible mark, so it can be told from an empty string in a listing.
    return std::holds_alternative<std::monostate>(v) ? "#NULL#" : VarToText(v);
}

enum class TConvResult { Ok, InvalidNumber, Overflow };

// text as a value of the type current holds.
TConvResult ConvertLike(const TVariant& current, const std::string& text, TVariant& out)
{
    if (std::holds_alternative<int32_t>(current)) {
        if (auto i = rtl::ParseInt(text)) {
            out = *i;
            return TConvResult::Ok;
        }
        // A whole number may also be written as a fraction and is then rounded, so "2.6" is stored
        // as 3.
        auto d = rtl::ParseFloat(text);
        if (!d) return TConvResult::InvalidNumber;
        // Tested before the cast, which is undefined outside the range. The half on each side
        // allows for the rounding: 2147483647.3 still fits, 3e9 does not.
        if (*d < std::numeric_limits<int32_t>::min() - 0.5 || *d > std::numeric_limits<int32_t>::max() + 0.5)
            return TConvResult::Overflow;
        out = static_cast<int32_t>(rtl::Round(*d));
        return TConvResult::Ok;
    }
    if (std::holds_alternative<float>(current)) {
        auto d = rtl::ParseFloat(text);
        if (!d) return TConvResult::InvalidNumber;
        if (std::fabs(*d) > FLT_MAX) return TConvResult::Overflow;
        out = static_cast<float>(*d);
        return TConvResult::Ok;
    }
    // For a variable holding anything else, also an empty one, the text is stored as it is and
    // cannot fail.
    out = text;
    return TConvResult::Ok;
}

const char* ConvMessage(TConvResult r)
{
    return r == TConvResult::Overflow ? "ERROR: Variant type overflow" : "ERROR: Ivalid numeric input";
}

}  // namespace

void TConsole::RunLua(const std::string& text)
{
    // Without a Lua machine the call does nothing, while the lines are still kept on this side.
    if (LuaMachine) LuaMachine->RunCommand(text);
}

void TConsole::AddMessage(const std::string& text)
{
    if (!Wrapper_) return;
    for (const std::string& line : Wrapper_(text, WrapWidth)) {
        if (LineCount() == MaxLines) Clear();
        Lines_.push_back(line);
        // The quoting makes the line a Lua string literal, so quotes or backslashes in a message
        // cannot break the call.
        RunLua("iConsole.AddLine(" + LuaQuote(line) + ")");
    }
}

void TConsole::Clear()
{
    Lines_.clear();
    RunLua("iConsole.Clear()");
}

void TConsole::Tick(float dt)
{
    // The time is gathered in seconds: at 16 ms per tick the refresh comes at the 94th tick, at
    // about 1.504 s. The excess is dropped by the reset to 0.
    ScrollTimer_ += dt / 1000.0f;
    if (ScrollTimer_ < 1.5f) return;
    RunLua("iConsole.MoveDownText()");
    RunLua("iConsole.MoveUpText()");
    RunLua("iConsole.MoveEndText()");
    RunLua("iConsole.MoveHomeText()");
    ScrollTimer_ = 0;
}

void TConsole::ExecuteFile(const std::string& name)
{
    ExecuteFileIn(sys::GameFolder(), name);
}

void TConsole::ExecuteFileIn(const std::string& folder, const std::string& name)
{
    const std::string path = folder + "/" + name;
    std::string text;
    // A file that exists but cannot be read gives the same message as a missing one.
    if (!fs::FileExists(path) || !fs::ReadFile(fs::Resolve(path), text)) {
        AddMessage("ERROR: Console file not exists: " + path);
        return;
    }
    // Lines end at CR LF, LF or a lone CR.
    size_t pos = 0;
    // Each round takes one line and then steps over one line end, with CR LF counted as one: in
    // "a\r\nb" pos goes from 0 to 3. Only a ';' as the very first character marks a comment, as
    // the line is not trimmed yet.
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line[0] != ';') Execute(line);
        pos = end;
        if (pos < text.size() && text[pos] == '\r') ++pos;
        if (pos < text.size() && text[pos] == '\n') ++pos;
    }
}

void TConsole::Execute(const std::string& line)
{
    const std::string trimmed = Trim(line);
    if (trimmed.empty()) return;
    ParseText = trimmed + "\r";
    ParsePos = 1;
    // With '.' and '[' as delimiters a dotted variable name yields only its first part here.
    // ReadOrSetVariable therefore parses the trimmed line again from the beginning.
    const std::string command = ParseNextToken(" .[" + ParseLineEnd);
    if (command == "debug") {
        const std::string arg = ParseNextToken(" " + ParseLineEnd);
        if (arg == "on") RunLua("iDebug.SetVisible(true)");
        else if (arg == "off") RunLua("iDebug.SetVisible(false)");
        else AddMessage(arg);
        return;
    }
    if (command == "quit" || command == "exit") CoreShutdown(0);
    if (command == "lua") {
        // The console's own Lua: the rest of the line is the argument of log.
        const size_t from = static_cast<size_t>(std::max(ParsePos, 1) - 1);
        // ParsePos counts from 1, hence the shift to a string index. The CR appended above ends
        // the argument and is left out of it.
        const size_t cr = ParseText.find('\r', from);
        const std::string rest = from < ParseText.size() ? ParseText.substr(from, cr - from) : std::string();
        RunLua("log(" + rest + ")");
        return;
    }
    if (command == "clear") {
        Clear();
        return;
    }
    if (command == "clearlog") {
        ClearLogs();
        AddMessage("Logfile cleared...");
        return;
    }
    // Reached only when no command matched, so a '*' in the argument of lua is not taken for a
    // listing.
    if (trimmed.find('*') != std::string::npos) {
        ListVariables(trimmed);
        return;
    }
    ReadOrSetVariable(trimmed);
}

void TConsole::ListVariables(const std::string& line)
{
    std::string rest = line;
    // The line must contain a '*', as Execute has checked; erase would throw without one. Only the
    // first is removed and the rest is searched for anywhere in a name, case included: "ship*"
    // also finds "mothership", and "*" alone lists everything.
    rest.erase(rest.find('*'), 1);
    const std::string pattern = Trim(rest);
    AddMessage(pattern + "* ...");
    for (const TVarList* list : VarLists) {
        for (const std::string& name : list->Names()) {
            if (!pattern.empty() && name.find(pattern) == std::string::npos) continue;
            AddMessage("  " + name + "=" + ValueText(list->Get(name)));
        }
    }
    AddMessage("");
}

void TConsole::ReadOrSetVariable(const std::string& trimmed)
{
    ParseText = trimmed + "\r";
    ParsePos = 1;
    const std::string name = ParseNextToken(" =" + ParseLineEnd);
    const std::string value = ParseNextToken("(" + ParseLineEnd);
    TVarList* list = nullptr;
    for (TVarList* l : VarLists) {
        // A vector is recognised by its component name.x, since it need not exist under its plain
        // name. The first list that knows the name is used.
        if (l->Exists(name) || l->Exists(name + ".x")) {
            list = l;
            break;
        }
    }
    if (!list) {
        AddMessage("unknown variable name: " + name);
        return;
    }
    const bool isVector = list->Exists(name + ".x");
    // A name without a value is a question: the current value is shown and nothing changes.
    if (value.empty()) {
        if (isVector) {
            TVarVector v;
            list->GetVector(name, v);
            AddMessage(name + "=" + VectorToStrV(v.x, v.y, v.z, 1));
        } else {
            AddMessage(name + "=" + ValueText(list->Get(name)));
        }
        return;
    }
    // In "pos=v(1 2 3)" the value token ends at the '(' and is just "v"; the numbers are read
    // next. All three must convert before PutVector runs, so a bad one leaves the vector as it
    // was.
    if (value == "v") {
        float xyz[3] = {};
        for (float& c : xyz) {
            const auto d = rtl::ParseFloat(ParseNextToken(" )" + ParseLineEnd));
            TConvResult r = !d ? TConvResult::InvalidNumber
                            : std::fabs(*d) > FLT_MAX ? TConvResult::Overflow
                                                      : TConvResult::Ok;
            if (r != TConvResult::Ok) {
                AddMessage(trimmed);
                AddMessage(ConvMessage(r));
                return;
            }
            c = static_cast<float>(*d);
        }
        // A name without a vector fails in the list itself, which ends the
        // program with its own report.
        list->PutVector(name, {xyz[0], xyz[1], xyz[2]});
        AddMessage(trimmed);
        return;
    }
    // Catches a plain value for a name that exists only through its components, such as "pos=5"
    // where there is just pos.x.
    if (!list->Exists(name)) {
        AddMessage("ERROR: " + trimmed);
        return;
    }
    TVariant converted;
    // The type the variable holds now decides how the text is read, so an assignment does not turn
    // a number into a string.
    const TConvResult r = ConvertLike(list->Get(name), value, converted);
    if (r != TConvResult::Ok) {
        AddMessage(trimmed);
        AddMessage(ConvMessage(r));
        return;
    }
    list->Put(name, converted);
    AddMessage(trimmed);
}
