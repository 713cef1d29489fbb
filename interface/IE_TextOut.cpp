/*
 * Collects a frame's characters as pooled MetaDataStruct items and later draws them through the
 * rasteriser of each item's font. Init has to come first, because without the pool it creates Take
 * hands out nothing and the queueing calls do nothing. BeginFrame empties the queue, QueueChar
 * fills it with the font current at that moment, and Render walks it in queueing order. The slots
 * in Queue_ belong to the pool and go back to it in ClearQueue, not after drawing.
 */
#include "interface/IE_TextOut.h"

#include "core/Errors.h"
#include "platform/rtl.h"
#include "render/RE_D3D.h"

// The shadow fades together with its text: an outline alpha of 128 under a text alpha of 128 gives
// 64.25, rounded to 64, while an opaque outline simply takes the text's alpha.
uint32_t ShadowColour(uint32_t outlineColour, uint32_t textColour)
{
    const auto alpha = static_cast<uint32_t>(rtl::Round(double(outlineColour >> 24) * double(textColour >> 24) / 255.0));
    return (alpha & 255) << 24 | (outlineColour & 0xFFFFFF);
}

bool TextOutGDIClass::QueryInterface(const TGUID& iid, void** out)
{
    // The cast to the exact base matters: with several base classes each interface sits at its own
    // address, and the caller gets it back through an untyped pointer.
    if (iid == IID_ITextOutInterface) {
        *out = static_cast<ITextOutInterface*>(this);
        return true;
    }
    if (iid == IID_IManagedObjectInitiator) {
        *out = static_cast<IManagedObjectInitiator*>(this);
        return true;
    }
    return TEngineObject::QueryInterface(iid, out);
}

void TextOutGDIClass::Free()
{
    Queue_.clear();
    // The pool goes first: it holds this object as its initiator.
    if (Pool_) {
        ObjManagerClass* p = Pool_;
        // Pool_ is cleared before the call, so anything that comes back to this object while the
        // pool is going finds no pool.
        Pool_ = nullptr;
        p->Free();
    }
    TEngineObject::Free();
}

void TextOutGDIClass::Init()
{
    // The device is what the fonts' point lists are made on.
    if (!d3dd) {
        ReportError("TextOutGDIClass.Init: TEngine=nil", "mhl");
        return;
    }
    // Pool and font library are made only when absent, so a second Init keeps the ones in use.
    if (!Pool_) Pool_ = ObjManagerClass::Create(1000, 1000, "interface meta data", this, nullptr, nullptr);
    if (!gGDIFontLib) gGDIFontLib = new GDIFontLibClass();
    CurFontName = "Verdana";
    for (int32_t size = 12; size <= 22; ++size) gGDIFontLib->CreateFont(CurFontName, size);
    TEngineObject* font = nullptr;
    if (!gGDIFontLib->FindFont(CurFontName, 14, font)) {
        ReportError("not gGDIFontLib.GetFont(CurFontName,12,CurrentFont)", "mhl");
        return;
    }
    SetFont(dynamic_cast<IFontInterface*>(font));
}

// Gives a pool slot its payload, a default item, so that Take can read the slot's data as a
// MetaDataStruct.
bool TextOutGDIClass::InitObject(ManagedObjectClass* slot)
{
    const MetaDataStruct empty;
    slot->SetData2(&empty, sizeof empty);
    return true;
}

// Font and rasteriser change together. A null font clears both and is reported; QueueChar then
// queues nothing until a font is set.
void TextOutGDIClass::SetFont(IFontInterface* font)
{
    CurrentFont_ = font;
    CurrentRenderer_ = font ? font->GetRenderOps() : nullptr;
    if (!CurrentRenderer_)
        ReportError("TextOutGDIClass.SetFont: CurrentFont.GetRenderOps.QueryInterface(IID_IRenderSymbols...)", "mhl");
}

void TextOutGDIClass::BeginFrame(uintptr_t dc)
{
    if (FrameOpen_) {
        ReportError("TextOutGDIClass.BeginFrame: invalid call: already begin", "mhl");
        return;
    }
    FrameOpen_ = true;
    // The queue is emptied at the start of a frame and left alone by EndFrame, so its items can
    // still be rendered once the frame is closed.
    ClearQueue();
    // Nothing draws into a device context on this system; an own one is
    // only marked as held.
    DC_ = dc;
    DCHeld_ = dc == 0;
}

void TextOutGDIClass::EndFrame()
{
    if (!FrameOpen_) {
        ReportError("TextOutGDIClass.EndFrame: invalid call: call BeginFrame before", "mhl");
        return;
    }
    FrameOpen_ = false;
    DCHeld_ = false;
    DC_ = 0;
}

MetaDataStruct* TextOutGDIClass::Take()
{
    // A frame past the item limit queues nothing more.
    if (!Pool_ || static_cast<int32_t>(Queue_.size()) >= MaxItems) return nullptr;
    ManagedObjectClass* slot = nullptr;
    Pool_->GetObj(slot);
    // Without a free slot the item is dropped, so callers must expect null.
    if (!slot) return nullptr;
    Queue_.push_back(slot);
    // A reused slot still carries the item of an earlier use. It is reset here because callers
    // fill in only some fields; QueueLine sets nothing but Kind.
    auto* item = static_cast<MetaDataStruct*>(slot->GetData());
    *item = MetaDataStruct{};
    return item;
}

void TextOutGDIClass::QueueChar(uint32_t colour, char16_t code, float x, float y, uint8_t outlineMode,
                                uint32_t outlineColour)
{
    if (!CurrentFont_) return;
    MetaDataStruct* item = Take();
    if (!item) return;
    item->Kind = 1;
    item->X = x;
    item->Y = y;
    item->Colour = colour;
    item->Font = CurrentFont_;
    item->Character = CurrentFont_->GetSymbol(code);
    item->OutlineMode = outlineMode;
    item->OutlineColour = outlineColour;
}

void TextOutGDIClass::QueueLine(float, float, float, float, uint32_t)
{
    // The coordinates and colour are dropped, yet the item counts towards MaxItems.
    if (MetaDataStruct* item = Take()) item->Kind = 2;
}

void TextOutGDIClass::ClearQueue()
{
    for (ManagedObjectClass* slot : Queue_) {
        // The font pointer is wiped so that an idle slot does not go on pointing at a font.
        static_cast<MetaDataStruct*>(slot->GetData())->Font = nullptr;
        slot->FreeObj();
    }
    Queue_.clear();
}

void TextOutGDIClass::Render()
{
    if (!gGDIFontLib) return;
    // Begin needs a rasteriser even when the queue is empty, so a base font is made current first.
    // Render therefore changes the current font: whoever queues characters afterwards has to set a
    // font again.
    if (IFontInterface* base = gGDIFontLib->GetFont(10)) SetFont(base);
    if (!CurrentRenderer_) return;
    CurrentRenderer_->Begin();
    for (ManagedObjectClass* slot : Queue_) {
        auto* item = static_cast<MetaDataStruct*>(slot->GetData());
        if (item->Kind != 1 || !item->Font || !item->Character) continue;
        // The font is switched only when it differs from the previous item's, so runs of
        // characters in one font cost a single switch.
        if (item->Font != CurrentFont_) SetFont(item->Font);
        if (!CurrentRenderer_) return;
        // Positions become whole pixels before the shadow offsets are added, which keeps the
        // copies exactly one pixel away from the character.
        item->X = float(rtl::Round(item->X));
        item->Y = float(rtl::Round(item->Y));
        const auto x = int32_t(item->X), y = int32_t(item->Y);
        const char16_t code = item->Character->GetCode();
        const uint32_t shadow = ShadowColour(item->OutlineColour, item->Colour);
        // The dark copies go in before the character so that it lies on top of them. For a
        // character at (10, 20) the shadow is at (11, 21); the full outline adds (9, 19), (9, 21)
        // and (11, 19).
        if (item->OutlineMode == OUTLINE_SHADOW) {
            CurrentRenderer_->RenderSymbol(code, shadow, x + 1, y + 1);
        } else if (item->OutlineMode == OUTLINE_FULL) {
            CurrentRenderer_->RenderSymbol(code, shadow, x + 1, y + 1);
            CurrentRenderer_->RenderSymbol(code, shadow, x - 1, y - 1);
            CurrentRenderer_->RenderSymbol(code, shadow, x - 1, y + 1);
            CurrentRenderer_->RenderSymbol(code, shadow, x + 1, y - 1);
        }
        CurrentRenderer_->RenderSymbol(code, item->Colour, x, y);
    }
    CurrentRenderer_->End();
}
