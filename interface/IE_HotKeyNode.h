#pragma once
// THotKeyNode: binds a node's ONKEYDOWN / ONKEYUP to one key with an exact set
// of modifier keys, written as text such as LCTRL+RSHIFT+F5 (any case).
#include <cstdint>
#include <string>

#include "interface/IE_ScriptNode.h"

class THotKeyNode : public TScriptNode {
public:
    THotKeyNode() = default;
    const char* ClassName() const override { return "THotKeyNode"; }

    void Assign(TSimpleNode* target) override;
    bool SetProperty(const std::string& key, const std::string& value) override;
    bool GetProperty(const std::string& key, std::string& value) override;

    // Parses text into the key code and modifier flags. A part before a "+"
    // that is no modifier name is an interface fault; an unknown key name
    // keeps the previous key code.
    void SetHotKey(const std::string& text);

    std::string HotKeyText;  // as set, case kept
};

// The key code of a hot-key key name (upper case); -2 for an unknown name.
int32_t HotKeyCode(const std::string& upperName);
