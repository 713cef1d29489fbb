#pragma once
// The text layer: the one place interface text is laid out and drawn.
// - lines added during the desktop's draw, turned into character items of
//   the text output at the end of it;
// - the inline markup (#0..#9 colours, #R and #< breaks, #t, #F, #G);
// - word wrapping in a rectangle, alignment, line height, text width, and
//   character wrapping for the console.
// Text is decoded once from the interface's 8-bit form ('@'-delimited
// UTF-16 hex groups) and stays UTF-16 down to the glyphs.
// TSmartText is the word-level layout every label keeps of its text.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interface/IE_TextOut.h"

// Interface text to UTF-16: bytes as Windows-1251, groups of four hex digits
// between '@' marks as code units. strict: a bad group is the fatal report of
// the script functions; otherwise an '@' that opens no good group is shown as
// it stands.
std::u16string DecodeInterfaceText(const std::string& text, bool strict);
// Back to the 8-bit form: units Windows-1251 holds as bytes, the rest as
// '@' groups, so nothing turns into '?'.
std::string EncodeInterfaceText(const std::u16string& text);

struct TALine {
    int32_t X = 0, Y = 0;          // interface pixels
    std::u16string Text;
    float Size = 0;                // interface pixels
    uint32_t Colour = 0;           // ARGB
    bool ContinueColour = false;   // keep the colour the previous line ended with
    float ExtraSpacing = 0;        // added at every space (justified lines)
    std::string FaceName;
    uint8_t OutlineMode = 0;
    uint32_t OutlineColour = 0;
};

struct TIdiom {
    std::u16string Text;
    float Width = 0;
    bool BreakAfter = false;
};

// Alignments of AddAlignedLine and AddText.
enum : int32_t { TA_LEFT = 0, TA_RIGHT = 1, TA_CENTER = 2, TA_JUSTIFY = 3 };

class TTextLayer {
public:
    TTextLayer() = default;
    ~TTextLayer();
    TTextLayer(const TTextLayer&) = delete;
    TTextLayer& operator=(const TTextLayer&) = delete;

    // Mode 1 (the only one): size 11, "Verdana", white; makes the text output
    // and takes the font of that face and size.
    void Create(uint8_t mode);
    // Colour and round(size) become the layer's; the font of that size
    // becomes current. A size of -1 then leaves the size at 13.
    void SetFont(uint32_t colour, float size);
    void SetOutlineMode(uint8_t mode) { OutlineMode = mode; }
    void SetOutlineColour(uint32_t argb) { OutlineColour = argb; }
    void AddLine(int32_t x, int32_t y, float extraSpacing, bool continueColour, const std::string& text);
    void AddLine(int32_t x, int32_t y, float extraSpacing, bool continueColour, std::u16string text);
    void AddAlignedLine(const TTextRect& rect, const std::string& text, bool continueColour, int32_t alignment);
    void AddAlignedLine(const TTextRect& rect, const std::u16string& text, bool continueColour, int32_t alignment);
    // Word-wraps the text into the rectangle's width; the height used.
    // measureOnly queues nothing.
    int32_t AddText(const TTextRect& rect, const std::string& text, bool measureOnly, int32_t alignment);
    float LineHeight(float size) const { return size * 1.1f; }
    // Interface pixels, '#' pairs left out.
    float TextWidth(const std::u16string& text);
    // Size and font of round(size) become current and stay so.
    float GetLineWidth(const std::string& text, float size);
    float GetLineWidth(const std::u16string& text, float size);
    // Character wrapping for the console, with the font pinned at the
    // desktop's creation (PinWrapFont), whatever was measured since.
    void WrapByWidth(const std::string& text, int32_t width, std::vector<std::string>& list);
    void PinWrapFont() { WrapFont_ = CurrentFont; }
    void Clear();
    void Flush();
    void ReparseLines();
    void DrawGrid();

    ITextOutInterface* TextOut() const { return TextOut_; }
    const std::vector<std::unique_ptr<TALine>>& Lines() const { return Lines_; }

    IFontInterface* CurrentFont = nullptr;
    bool LinesAdded = false;
    uint8_t Mode = 1;
    int32_t Size = 11;           // interface pixels
    std::string FaceName = "Verdana";
    uint32_t Colour = 0xFFFFFFFF;
    uint8_t OutlineMode = 0;
    uint32_t OutlineColour = 0;

private:
    IFontInterface* FontOfSize(int32_t size);
    void EmitLine(const TTextRect& rect, const std::u16string& text, bool continueColour, int32_t alignment);

    std::vector<std::unique_ptr<TALine>> Lines_;
    TextOutGDIClass* TextOutObj_ = nullptr;
    ITextOutInterface* TextOut_ = nullptr;
    IFontInterface* WrapFont_ = nullptr;
    uint32_t ReparseColour_ = 0xFFFFFFFF;  // the colour in effect at the end of the last line
};

// The desktop's text layer (null before the desktop exists).
extern TTextLayer* TextLayer;

// --- The label's word layout --------------------------------------------------------------

struct TScreenLine {
    int32_t ScreenX = 0, ScreenY = 0;
    int32_t X = 0, Y = 0;        // inside the label
    bool Visible = false;
    int32_t Width = 0;
    std::u16string Text;
    uint32_t Colour = 0;
    bool StartsLine = false;
    int32_t LineNumber = 0;
};

// What a label shows its layout.
struct TSmartTextLabel {
    int32_t Left = 0, Top = 0;        // interface pixels
    uint32_t Colour = 0xFFFFFFFF;
    float FontSize = 11;
    int32_t TextWidth = 0, TextHeight = 0;
    int32_t TextX = 0, TextY = 0;     // text offsets
    int32_t Alignment = 0;            // 0 left, 1 right, 2 centre
    int32_t VAlignment = 0;           // 0 top, 1 middle, 2 bottom
};

class TSmartText {
public:
    explicit TSmartText(const TSmartTextLabel* label) : Label(label) {}
    // Lays the text out when it differs from the stored one and is not empty.
    void SetText(const std::u16string& text);

    std::u16string Text;
    const TSmartTextLabel* Label;  // not owned
    std::vector<TScreenLine> Words;

private:
    void Layout();
};
