#pragma once
// TScriptNode: Lua handler texts on the node's input, tick and method hooks.
// - 18 handler texts, each run with the Lua global slf set to the node's name;
// - a key code and modifier flags that the keys must match exactly (set
//   through HOTKEY by THotKeyNode);
// - a periodic ONTICK every TICKTIME ms (every tick when 0);
// - named methods (ExeMethod), which the drawing classes extend.
#include <array>
#include <cstdint>
#include <string>

#include "interface/IE_SensNode.h"

class TScriptNode : public TSensNode {
public:
    // The handler keys in field order.
    enum THandler : uint8_t {
        ONMOUSECLICK, ONMOUSEDBLCLICK, ONMOUSEDOWN, ONLMOUSEDOWN, ONMMOUSEDOWN, ONRMOUSEDOWN,
        ONMOUSEUP, ONLMOUSEUP, ONMMOUSEUP, ONRMOUSEUP, ONMOUSEOVER, ONMOUSEOUT,
        ONMOUSEWHEELUP, ONMOUSEWHEELDOWN, ONMOUSEMOVE, ONKEYDOWN, ONKEYUP, ONTICK,
        HandlerCount
    };
    static const char* HandlerKey(THandler h);

    TScriptNode() = default;
    const char* ClassName() const override { return "TScriptNode"; }

    void Assign(TSimpleNode* target) override;
    bool SetProperty(const std::string& key, const std::string& value) override;
    bool GetProperty(const std::string& key, std::string& value) override;

    void OnMouseOver() override;
    void OnMouseOut() override;
    void OnNodeMouseMove(int32_t x, int32_t y) override;
    void OnWheelUp() override;
    void OnWheelDown() override;
    void OnClick(int32_t x, int32_t y, int32_t button) override;
    void OnDblClick(int32_t x, int32_t y, int32_t button) override;
    void OnMouseDown(int32_t x, int32_t y, int32_t button) override;
    void OnMouseUp(int32_t x, int32_t y, int32_t button) override;
    bool AcceptsWheel() const override;
    bool OnKeyDown(int32_t code) override;
    bool OnKeyUp(int32_t code) override;
    // Only a node with a key code can take a key (its code).
    bool MayTakeKeys() const override { return KeyCode != -1; }
    // The countdown; ONTICK when it runs out (or every tick at TICKTIME 0).
    void NodeTick(int32_t dt) override;

    // A named method; unknown names are an interface fault.
    virtual void ExeMethod(const std::string& name);

    // The text as this node's handler (nothing when empty or once the node
    // is released).
    void RunHandler(const std::string& text);
    void RunHandler(THandler h) { RunHandler(Handlers[h]); }
    // "ON..." names run the handler of that key, others are methods.
    void CallMethod(const std::string& name);
    void SetTickTime(int32_t ms)
    {
        TickTime = ms;
        TickCountdown = ms;
    }

    std::array<std::string, HandlerCount> Handlers;
    TNoted<int32_t> KeyCode{this, -1};  // scan code (joystick codes from 1000); -1 none
    uint8_t KeyModifiers = 0;   // MOD_... bits the desktop's flags must equal
    int32_t TickTime = 0;       // ms between two ONTICK runs
    int32_t TickCountdown = 0;  // ms

private:
    bool TakeKey(int32_t code, THandler h);
};
