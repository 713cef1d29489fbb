#pragma once
// Text inside nodes.
// - TLabelNode: the text decoded once, cut into lines at "#R" and wrapped in
//   its text rectangle, aligned, scrolled, queued on the text layer;
// - TEditNode: a one-line entry whose caret "|" lives inside the text;
// - TMegaButton: the class screens use for ordinary controls;
// - TTestPoint: a debug marker over the first "bullet_" unit.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "interface/IE_PolygonNode.h"
#include "interface/IE_TextLayer.h"

class TLabelNode : public TImageNode {
public:
    enum : uint8_t { VA_TOP = 0, VA_CENTER = 1, VA_BOTTOM = 2 };
    enum : uint8_t { TS_NORMAL = 0, TS_SHADOW = 1, TS_OUTLINE = 2 };

    TLabelNode() = default;
    const char* ClassName() const override { return "TLabelNode"; }

    void Assign(TSimpleNode* target) override;
    bool SetProperty(const std::string& key, const std::string& value) override;
    void ExeMethod(const std::string& name) override;
    void Render() override;
    void ToggleOn() override;
    void ToggleOff() override;
    void FlashStopped() override;

    // A script's or a caller's text; the edit node keeps its caret in it.
    virtual void SetText(const std::string& text) { LayText(text); }
    const std::string& GetText() const { return Text; }
    void SetTextTop(int32_t v) { TextTop = v; }
    void SetTextLeft(int32_t v) { TextLeft = v; }
    // Lay the stored text out again when the value changes.
    void SetTextWidth(int32_t v);
    void SetTextHeight(int32_t v);
    void SetTextColor(uint32_t c) { TextColor = c; }
    TTextRect GetTextRect() const;
    int32_t VisibleLineCount() const;
    int32_t LineCount() const { return static_cast<int32_t>(Lines.size()); }
    void ScrollUp();
    // Goes on until only the last line shows.
    void ScrollDown();

    uint8_t TextAlign = TA_LEFT;
    uint8_t VertAlign = VA_TOP;
    int32_t TextTop = 0, TextLeft = 0, TextWidth = 0, TextHeight = 0;
    int32_t FontSize = 12;  // the line height is FontSize + 2
    uint32_t TextColor = 0, BaseTextColor = 0;
    bool Wrap = false;
    uint32_t ToggleOffTextColor = 0, ToggleOnTextColor = 0;
    std::unique_ptr<TSmartText> Smart;
    std::string Text;  // decoded 8-bit text
    std::vector<std::string> Lines;
    int32_t FirstLine = 0;
    uint8_t TextStyle = TS_SHADOW;
    uint32_t ShadowColor = 0x99000000;

protected:
    ~TLabelNode() override = default;
    // Decode and lay out the text as it stands.
    void LayText(const std::string& text);

private:
    void AddWrappedLines(const std::string& piece);
    void SetLayerFont(uint32_t colour);
    TSmartTextLabel SmartLabel_;
};

class TEditNode : public TLabelNode {
public:
    static constexpr size_t MaxText = 20;  // caret included

    TEditNode() = default;
    const char* ClassName() const override { return "TEditNode"; }

    void Assign(TSimpleNode* target) override;
    bool SetProperty(const std::string& key, const std::string& value) override;
    void ExeMethod(const std::string& name) override;
    bool OnKeyDown(int32_t code) override;
    bool MayTakeKeys() const override { return Edit || TLabelNode::MayTakeKeys(); }
    // While editing, the caret goes to the end of the new text.
    void SetText(const std::string& text) override;

    void SetEdit(bool flag);
    void SetCaret(int32_t index);
    void CaretLeft();
    void CaretRight();
    void CaretHome();
    void CaretEnd();
    void Backspace();
    void DeleteChar();
    void InsertChar(int32_t code);
    void Enter();
    void Escape();

    TNoted<bool> Edit{this, false};
    int32_t Caret = -1;  // index of "|" in the text; -1 none
    std::string OnEnterText, OnEscText;
    std::function<void(TSimpleNode*)> OnEnter, OnEsc;

protected:
    ~TEditNode() override = default;

private:
    // The typed text (the caret left out) into EditText, then the handler.
    void Finish(const std::function<void(TSimpleNode*)>& native, const std::string& handler);
    // Lay out an edited text whose "|" stands at caret; the caret follows the
    // "|" when the layout's decoding moved it.
    void LayEdited(const std::string& text, int32_t caret);
    int32_t Length() const { return static_cast<int32_t>(Text.size()); }
};

class TMegaButton : public TEditNode {
public:
    TMegaButton() = default;
    const char* ClassName() const override { return "TMegaButton"; }

protected:
    ~TMegaButton() override = default;
};

class TTestPoint : public TMegaButton {
public:
    TTestPoint();
    const char* ClassName() const override { return "TTestPoint"; }
    void NodeTick(int32_t dt) override;

protected:
    ~TTestPoint() override = default;
};

// Registers the node classes screens create by name.
void RegisterDrawingNodeClasses();
