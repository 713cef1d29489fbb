/*
 * Turns hot-key text such as LCTRL+F5 into a key code and a set of modifier bits, using two name
 * tables. Setting the HOTKEY property or copying a node goes through SetHotKey, which strips the
 * modifier parts from the left and looks up what remains as the key. The text itself is kept
 * beside the parsed values, and reading the property returns that text.
 */
#include "interface/IE_HotKeyNode.h"

#include "interface/IE_desktop.h"
#include "interface/IE_iTools.h"
#include "platform/rtl.h"

namespace {

struct TKeyName {
    const char* Name;
    int32_t Code;
};

// DirectInput scan codes by the names hot-key texts use.
constexpr TKeyName KeyNames[] = {
    {"ESC", 1},       {"1", 2},          {"2", 3},          {"3", 4},         {"4", 5},
    {"5", 6},         {"6", 7},          {"7", 8},          {"8", 9},         {"9", 10},
    {"0", 11},        {"-", 12},         {"=", 13},         {"BACKSPACE", 14}, {"TAB", 15},
    {"Q", 16},        {"W", 17},         {"E", 18},         {"R", 19},        {"T", 20},
    {"Y", 21},        {"U", 22},         {"I", 23},         {"O", 24},        {"P", 25},
    {"[", 26},        {"]", 27},         {"ENTER", 28},     {"LCTRL", 29},    {"A", 30},
    {"S", 31},        {"D", 32},         {"F", 33},         {"G", 34},        {"H", 35},
    {"J", 36},        {"K", 37},         {"L", 38},         {";", 39},        {"'", 40},
    {"~", 41},        {"LSHIFT", 42},    {"\\", 43},        {"Z", 44},        {"X", 45},
    {"C", 46},        {"V", 47},         {"B", 48},         {"N", 49},        {"M", 50},
    {",", 51},        {".", 52},         {"/", 53},         {"RSHIFT", 54},   {"NP_STAR", 55},
    {"LALT", 56},     {"SPACE", 57},     {"F1", 59},        {"F2", 60},       {"F3", 61},
    {"F4", 62},       {"F5", 63},        {"F6", 64},        {"F7", 65},       {"F8", 66},
    {"F9", 67},       {"F10", 68},       {"NP_7", 71},      {"NP_8", 72},     {"NP_9", 73},
    {"NP_MINUS", 74}, {"NP_4", 75},      {"NP_5", 76},      {"NP_6", 77},     {"NP_PLUS", 78},
    {"NP_1", 79},     {"NP_2", 80},      {"NP_3", 81},      {"NP_0", 82},     {"NP_PERIOD", 83},
    {"F11", 87},      {"F12", 88},       {"NP_EQUALS", 141}, {"NP_ENTER", 156}, {"RCTRL", 157},
    {"NP_COMMA", 179}, {"NP_SLASH", 181}, {"RALT", 184},    {"HOME", 199},    {"UP", 200},
    {"PGUP", 201},    {"LEFT", 203},     {"RIGHT", 205},    {"END", 207},     {"DOWN", 208},
    {"PGDN", 209},    {"INSERT", 210},   {"DELETE", 211},
    {"JOYSTICK_SLIDER0_UP", 1032}, {"JOYSTICK_SLIDER0_DOWN", 1033},
    {"JOYSTICK_SLIDER1_UP", 1034}, {"JOYSTICK_SLIDER1_DOWN", 1035},
};

// In a hot key a shift stands for its side bit and the either-shift bit, as
// the desktop sets them while the key is down.
constexpr TKeyName ModifierNames[] = {
    {"RCTRL", MOD_RCTRL},
    {"LCTRL", MOD_LCTRL},
    {"RALT", MOD_RALT},
    {"LALT", MOD_LALT},
    {"RSHIFT", MOD_RSHIFT | MOD_SHIFT},
    {"LSHIFT", MOD_LSHIFT | MOD_SHIFT},
};

// Returns -1 for a name that is no modifier, so callers test the sign before using the bits.
int32_t ModifierBits(const std::string& name)
{
    for (const auto& m : ModifierNames)
        if (name == m.Name) return m.Code;
    return -1;
}

}  // namespace

// The table is tried first, then the numbered joystick buttons. The unknown result is -2 because
// SetHotKey stores -1 as the code for an empty key.
int32_t HotKeyCode(const std::string& name)
{
    for (const auto& k : KeyNames)
        if (name == k.Name) return k.Code;
    static const std::string joy = "JOYSTICK_BUTTON";
    // One or two characters must follow the prefix, which also keeps std::stoi within range.
    if (name.size() > joy.size() && name.size() <= joy.size() + 2 && name.rfind(joy, 0) == 0) {
        const std::string digits = name.substr(joy.size());
        bool allDigits = true;
        for (char c : digits) allDigits = allDigits && c >= '0' && c <= '9';
        if (allDigits) {
            const int32_t n = std::stoi(digits);
            // Converting back and comparing rejects leading zeros: JOYSTICK_BUTTON5 gives 1005,
            // while JOYSTICK_BUTTON05 and JOYSTICK_BUTTON32 are unknown.
            if (n <= 31 && rtl::IntToStr(n) == digits) return 1000 + n;
        }
    }
    return -2;
}

void THotKeyNode::SetHotKey(const std::string& text)
{
    HotKeyText = text;
    KeyModifiers = 0;
    std::string work = rtl::UpperCase(text);
    // A modifier standing alone is also the key: LCTRL sets its modifier bit here and gets code 29
    // below, so the exact modifier set includes the key's own bit.
    if (work.find('+') == std::string::npos) {
        if (const int32_t bits = ModifierBits(work); bits >= 0) KeyModifiers = static_cast<uint8_t>(bits);
    }
    // Each pass takes one modifier off the front. LCTRL+RSHIFT+F5 collects the LCTRL, RSHIFT and
    // either-shift bits and leaves F5, code 63.
    for (size_t plus; (plus = work.find('+')) != std::string::npos;) {
        const int32_t bits = ModifierBits(work.substr(0, plus));
        // A leading plus gives an empty name and ends here too. The key code is then left as it
        // was, with the modifiers collected so far.
        if (bits < 0) {
            if (iTools) iTools->ReportFault("THotKeyNode.SetHotKey fault - wrong param: " + work, 2);
            return;
        }
        KeyModifiers = static_cast<uint8_t>(KeyModifiers | bits);
        work.erase(0, plus + 1);
    }
    // Reached by empty text, or by text ending in a plus after valid modifiers.
    if (work.empty()) {
        KeyCode = -1;
        return;
    }
    if (const int32_t code = HotKeyCode(work); code != -2) KeyCode = code;
}

void THotKeyNode::Assign(TSimpleNode* target)
{
    TScriptNode::Assign(target);
    // The target parses the text again instead of receiving the code and bits; a target of another
    // class gets only the base copy.
    if (auto* t = dynamic_cast<THotKeyNode*>(target)) t->SetHotKey(HotKeyText);
}

bool THotKeyNode::SetProperty(const std::string& key, const std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    return GuardSetProperty("THotKeyNode", *this, k, value, [&] {
        if (k != "HOTKEY") return TScriptNode::SetProperty(k, value);
        // The result is true whether or not the text parsed, since SetHotKey returns nothing.
        SetHotKey(value);
        return true;
    });
}

bool THotKeyNode::GetProperty(const std::string& key, std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    return GuardGetProperty("THotKeyNode", *this, k, value, [&] {
        if (k != "HOTKEY") return TScriptNode::GetProperty(k, value);
        value = HotKeyText;
        return true;
    });
}
