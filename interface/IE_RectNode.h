#pragma once
// Nodes with a place and a look that changes over time.
// - TRectNode: a rectangle relative to the parent's top-left corner and the
//   cursor hit test;
// - TOpacityNode: its own opacity or the parent's, and timed fades;
// - TFlashNode: blinking of its colours or its visibility, timed or endless.
// They hold state and hooks; the drawing classes turn them into pictures.
#include <cstdint>
#include <functional>
#include <string>

#include "interface/IE_Cursor.h"
#include "interface/IE_HotKeyNode.h"

struct TNodeRect {
    int32_t Left, Top, Right, Bottom;
    friend bool operator==(const TNodeRect&, const TNodeRect&) = default;
    // The hit test of every node and of the input index: left and top edges
    // inside, right and bottom outside.
    bool Contains(TNodePoint p) const { return p.X >= Left && p.X < Right && p.Y >= Top && p.Y < Bottom; }
};

class TRectNode : public THotKeyNode {
public:
    TRectNode() = default;
    const char* ClassName() const override { return "TRectNode"; }
    const TRectNode* AsRect() const override { return this; }

    void WriteProperties(std::string& out, const std::string& indent) const override;
    void Assign(TSimpleNode* target) override;
    bool SetProperty(const std::string& key, const std::string& value) override;
    bool GetProperty(const std::string& key, std::string& value) override;
    // The cursor inside the absolute rectangle (right and bottom excluded).
    // Final: the input index tests the same rectangle.
    bool IsMouseOver() const final;

    // Passes the change on to the rect children; the drawing classes mark
    // their pictures dirty here.
    virtual void LayoutChanged(bool flag);

    void SetLeft(int32_t v);
    void SetTop(int32_t v);
    void SetWidth(int32_t v);
    void SetHeight(int32_t v);
    TNodeRect GetRect() const { return {Left, Top, Left + Width, Top + Height}; }
    // Moved by the parents' corners up to the first ancestor that has none.
    TNodeRect GetAbsRect() const;
    void CenterAt(int32_t x, int32_t y);

    // interface units
    TNoted<int32_t> Left{this, 0}, Top{this, 0}, Width{this, 0}, Height{this, 0};
};

class TOpacityNode : public TRectNode {
public:
    enum : uint8_t { OT_SELF = 0, OT_PARENT = 1 };

    TOpacityNode() = default;
    const char* ClassName() const override { return "TOpacityNode"; }

    void Assign(TSimpleNode* target) override;
    bool SetProperty(const std::string& key, const std::string& value) override;
    bool GetProperty(const std::string& key, std::string& value) override;
    void ExeMethod(const std::string& name) override;
    // Opacity 1 or 0 with it; ends a running fade (with its handler).
    void SetVisible(bool flag) override;
    // ONTICK, then the fade's step.
    void NodeTick(int32_t dt) override;

    virtual void OnFadeInComplete() { RunHandler(OnFadeInCompleteText); }
    virtual void OnFadeOutComplete() { RunHandler(OnFadeOutCompleteText); }

    void SetOpacity(float x);
    void SetOpacityType(uint8_t type) { OpacityType = type; }
    // The parent's when the type is PARENT and there is a parent.
    float GetEffectiveOpacity() const;
    void FadeIn();
    void FadeOut();

    float Opacity = 1;                // 0..1
    uint8_t OpacityType = OT_PARENT;
    bool Fading = false;
    int32_t AlphaPause = 0;           // ms before a fade starts to run
    int32_t FadeRemaining = 0;        // ms
    int32_t AlphaTime = 0;            // ms a whole fade lasts
    bool FadeDirectionIn = false;
    std::string OnFadeInCompleteText, OnFadeOutCompleteText;

private:
    void StartFade(bool in);
};

class TFlashNode : public TOpacityNode {
public:
    TFlashNode() = default;
    const char* ClassName() const override { return "TFlashNode"; }

    void Assign(TSimpleNode* target) override;
    bool SetProperty(const std::string& key, const std::string& value) override;
    bool GetProperty(const std::string& key, std::string& value) override;
    // The fade, then the blinking.
    void NodeTick(int32_t dt) override;

    virtual void ToggleOn() { LayoutChanged(false); }
    virtual void ToggleOff() { LayoutChanged(false); }
    virtual void FlashStopped();

    void SetFlash(bool flag);
    // Blinks for FlashTime ms (without end at 0); renews a running one.
    void StartTimedFlash();

    bool Flashing = false;
    int32_t FlashFrequency = 0;  // ms between two phase changes
    bool Phase = false;
    float FlashAccumulated = 0;  // ms
    int32_t FlashTime = 0;       // ms of a timed flash
    int32_t FlashRemaining = 0;  // ms left of a timed flash; 0 untimed
    bool FlashVisible = false;   // blink the visibility instead of the colours
    std::function<void(TFlashNode*)> OnFlashStop;
};
