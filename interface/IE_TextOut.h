#pragma once
// The text output behind the text layer.
// - queues one item a visible character during a frame (font, character,
//   screen position, colour, shadow or outline), pooled and reused;
// - draws the queue through the fonts' rasterisers into the shared point
//   list, drawn once;
// - makes the font library on its creation and hands it out.
#include <cstdint>
#include <string>
#include <vector>

#include "core/eClasses.h"
#include "interface/IE_Fonts.h"
#include "render/RE_ObjManager.h"

inline constexpr TGUID IID_ITextOutInterface = {
    0x1F471155, 0xB0A9, 0x4307, {0xA8, 0x59, 0x76, 0x86, 0x04, 0xEB, 0xBF, 0x02}};

// Outline modes of queued characters.
enum : uint8_t { OUTLINE_NONE = 0, OUTLINE_SHADOW = 1, OUTLINE_FULL = 2 };

// One queued item (the payload of a pooled slot).
struct MetaDataStruct {
    int32_t Kind = 0;              // 1 character, 2 line
    float X = 0, Y = 0;            // screen pixels
    uint32_t Colour = 0;           // ARGB
    IFontInterface* Font = nullptr;
    const char* Text = nullptr;    // never set
    IMySymbol* Character = nullptr;
    uint8_t OutlineMode = 0;       // OUTLINE_...
    uint32_t OutlineColour = 0;    // ARGB
};

struct TTextRect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

class ITextOutInterface {
public:
    // The font and its rasteriser become current.
    virtual void SetFont(IFontInterface* font) = 0;
    virtual IFontLib* GetFontLib() = 0;
    // dc: a device context to use; 0 takes none here (no device contexts on
    // this system). A second BeginFrame is a fatal report.
    virtual void BeginFrame(uintptr_t dc) = 0;
    virtual void EndFrame() = 0;
    // Accepted and not drawn.
    virtual void FillRect(const TTextRect& rect, uint32_t colour) = 0;
    virtual void QueueChar(uint32_t colour, char16_t code, float x, float y, uint8_t outlineMode,
                           uint32_t outlineColour) = 0;
    // Queued and not drawn.
    virtual void QueueLine(float x1, float y1, float x2, float y2, uint32_t colour) = 0;
    virtual void ClearQueue() = 0;
    virtual void CheckVertexLimit(const std::string& prefix) = 0;
    virtual void Render() = 0;

protected:
    virtual ~ITextOutInterface() = default;
};

class TextOutGDIClass : public TEngineObject, public IManagedObjectInitiator, public ITextOutInterface {
public:
    // Queueing stops at this many items a frame.
    static constexpr int32_t MaxItems = 100000;

    TextOutGDIClass() = default;
    const char* ClassName() const override { return "TextOutGDIClass"; }
    bool QueryInterface(const TGUID& iid, void** out) override;
    void Free() override;

    // The pool, the font library when there is none yet, the "Verdana" fonts
    // of 12 to 22 pixels, then the 14-pixel one current.
    void Init();

    bool InitObject(ManagedObjectClass* slot) override;

    void SetFont(IFontInterface* font) override;
    IFontLib* GetFontLib() override { return gGDIFontLib; }
    void BeginFrame(uintptr_t dc) override;
    void EndFrame() override;
    void FillRect(const TTextRect&, uint32_t) override {}
    void QueueChar(uint32_t colour, char16_t code, float x, float y, uint8_t outlineMode,
                   uint32_t outlineColour) override;
    void QueueLine(float x1, float y1, float x2, float y2, uint32_t colour) override;
    void ClearQueue() override;
    void CheckVertexLimit(const std::string&) override {}
    void Render() override;

    // For checks.
    const std::vector<ManagedObjectClass*>& Queue() const { return Queue_; }
    IFontInterface* GetCurrentFont() const { return CurrentFont_; }
    bool FrameOpen() const { return FrameOpen_; }

    std::string CurFontName = "Verdana";

protected:
    ~TextOutGDIClass() override = default;

private:
    MetaDataStruct* Take();

    uintptr_t DC_ = 0;
    IFontInterface* CurrentFont_ = nullptr;
    IRenderSymbols* CurrentRenderer_ = nullptr;
    ObjManagerClass* Pool_ = nullptr;
    std::vector<ManagedObjectClass*> Queue_;
    bool FrameOpen_ = false;
    bool DCHeld_ = false;
};

// round(outline alpha x text alpha / 255) with the outline's red, green, blue.
uint32_t ShadowColour(uint32_t outlineColour, uint32_t textColour);
