/*
 * Turns characters into small sets of points and draws the text of a frame as one point list. On
 * the first request for a character its renderer has the glyph source draw it into a shared cell,
 * keeps the lit pixels in a vertex buffer and hands the advance width to the font's symbol.
 * Between Begin and End, RenderSymbol appends moved and tinted copies to a staging array, which
 * End uploads and draws in screen pixels. Cells, list and staging are common to all renderers, so
 * only one Begin and End pair can be open at a time.
 */
#include "interface/IE_Fonts.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "core/CoreServices.h"
#include "core/Errors.h"
#include "interface/IE_GlyphCells.h"
#include "platform/fs.h"
#include "platform/gfx.h"
#include "platform/glyph.h"
#include "platform/rtl.h"
#include "render/RE_D3D.h"
#include "render/RE_Materials.h"
#include "render/RE_RenderObject.h"
#include "render/RE_Shader.h"

GDIFontLibClass* gGDIFontLib = nullptr;

namespace {

// The cells every rasteriser shares: drawn into, then copied for analysis.
struct TPixelFontsContainer {
    bool Made = false;
    glyph::TCell Drawing;
    glyph::TCell Analysis;
};
TPixelFontsContainer& Surfaces()
{
    static TPixelFontsContainer c;
    return c;
}

// The one point list of the frame and the points written into it since Begin.
struct TSharedPoints {
    TRenderObject* List = nullptr;
    uint32_t Capacity = 0;              // the list's points
    std::vector<TPointVertex> Staging;  // the locked points
    TPointVertex* Locked = nullptr;     // nullptr outside Begin and End
};

// The list starts at a few glyphs and grows to what a frame draws: made at
// MaxPoints up front it cost start-up 32 MB of zeroed memory, and every draw
// handed the driver the whole buffer. A game whose first screens draw no
// text at all pays for no more than this.
constexpr uint32_t FirstPointCapacity = 2048;
TSharedPoints& Shared()
{
    static TSharedPoints s;
    return s;
}

void CreateSurfaces()
{
    if (Surfaces().Made) return;
    if (!d3dd) {
        ReportError("PixelFontsContainer.CreateSurfaces: d3dd=nil", "mhl");
        return;
    }
    Surfaces().Made = true;
}

// Does nothing while a list exists, so every new renderer may call it. Replacing a list means
// clearing List first.
void CreatePointList(uint32_t capacity = FirstPointCapacity)
{
    TSharedPoints& s = Shared();
    if (s.List) return;
    s.List = TRenderObject::CreateByFlags(gfx::D3DPOOL_MANAGED, RS_ZENABLE_OFF | RS_ZWRITE_OFF | RS_LIGHTING_OFF,
                                          RS_ZENABLE_ON | RS_ZWRITE_ON | RS_LIGHTING_ON, RO_POINTLIST, 0, capacity,
                                          gfx::D3DUSAGE_DYNAMIC | gfx::D3DUSAGE_WRITEONLY);
    s.Capacity = capacity;
    if (ROMaterialClass* m = s.List->GetMaterial(0)) m->SetTexturingTechnique(90);
}

// A list of at least count points in place of the one there (count at most
// MaxPoints); the points of the frame are in the staging copy.
void GrowPointList(uint32_t count)
{
    TSharedPoints& s = Shared();
    if (!s.List || count <= s.Capacity) return;
    uint32_t capacity = s.Capacity;
    while (capacity < count) capacity *= 2;
    // Doubling from 2048 passes the maximum at 524288, which is cut to 500000. Since count is at
    // most MaxPoints, the cut capacity still holds it.
    capacity = std::min(capacity, PixelAnalizerClass::MaxPoints);
    s.List->Free();
    // CreatePointList returns early on a list that is still set. The material goes with the old
    // list, so pointers to it and its primitive count must be fetched or set again.
    s.List = nullptr;
    CreatePointList(capacity);
}

}  // namespace

// --- Symbols and fonts ------------------------------------------------------------

SymbolClass::SymbolClass(char16_t code) : Code(code), ByteCode(static_cast<uint8_t>(code & 0xFF)) {}

bool SymbolClass::QueryInterface(const TGUID& iid, void** out)
{
    // With several base classes the interface part can lie at another address than the object, so
    // the cast must come before the pointer is stored as void*.
    if (iid == IID_IMySymbol) {
        *out = static_cast<IMySymbol*>(this);
        return true;
    }
    return TEngineObject::QueryInterface(iid, out);
}

FontClass::FontClass() = default;

bool FontClass::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_IFontInterface) {
        *out = static_cast<IFontInterface*>(this);
        return true;
    }
    return TEngineObject::QueryInterface(iid, out);
}

// Also the end of the renderer, which the font owns. Both renderer pointers are cleared before it
// is freed, so the font never points at a freed one.
void FontClass::Free()
{
    Symbols_.ForEach([](SymbolClass*& s) {
        if (s) {
            s->Free();
            s = nullptr;
        }
    });
    if (RendererObject_) {
        TEngineObject* r = RendererObject_;
        RendererObject_ = nullptr;
        Renderer_ = nullptr;
        r->Free();
    }
    TEngineObject::Free();
}

void FontClass::SetRenderOps(TEngineObject* renderer)
{
    if (RendererObject_) RendererObject_->Free();
    RendererObject_ = renderer;
    // Both pointers name the same object: RendererObject_ is kept to free it, Renderer_ to call
    // it. An object without the interface is still owned, but GetRenderOps then returns nullptr.
    Renderer_ = nullptr;
    void* p = nullptr;
    if (renderer && renderer->QueryInterface(IID_IRenderSymbols, &p)) Renderer_ = static_cast<IRenderSymbols*>(p);
}

IMySymbol* FontClass::GetSymbol(char16_t code)
{
    // A reference into the table, so the assignment below fills the entry itself. Entries of a new
    // page start as nullptr.
    SymbolClass*& s = Symbols_[code];
    if (!s) s = CreateSymbol(code);
    return s;
}

float FontClass::GetAdvance(char16_t code)
{
    return GetSymbol(code)->GetWidth();
}

bool GDIFontClass::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_IGDIFontInterface) {
        *out = static_cast<IFontInterface*>(this);
        return true;
    }
    return FontClass::QueryInterface(iid, out);
}

SymbolClass* GDIFontClass::CreateSymbol(char16_t code)
{
    return new GDISymbolClass(code);
}

float GDIFontClass::GetAdvance(char16_t code)
{
    // AnalyseSymbol sets the width during this call. Without a renderer a new symbol still has its
    // initial width of 0.
    if (IRenderSymbols* r = GetRenderOps()) r->EnsureSymbol(code);
    return FontClass::GetAdvance(code);
}

// --- Points ---------------------------------------------------------------------------

PixelSymbolClass::~PixelSymbolClass()
{
    // The pools may already be gone at the end of the process.
    if (Buffer && BuffersMan) Buffer->FreeChunk();
}

// Meant for one call per object: a second would overwrite Buffer without giving its chunk back.
void PixelSymbolClass::CreateBuffer(int32_t count)
{
    FVF = FVF_DIFFUSE_TEX2;
    VertexSize = FVFVertexSize(FVF);
    Count = count;
    Buffer = BuffersMan->GetVB(uint32_t(count), FVF, gfx::D3DPOOL_MANAGED, gfx::D3DUSAGE_WRITEONLY, nullptr);
}

void PixelSymbolClass::Lock()
{
    // Stays nullptr without a buffer, which leaves Locked empty and makes GetVertex report instead
    // of returning an address.
    void* data = nullptr;
    if (Buffer) ReportHResult(Buffer->Lock(data, 0, uint32_t(Count), 0), "PixelSymbolClass.Lock", "mhl");
    Locked = static_cast<TPointVertex*>(data);
}

void PixelSymbolClass::Unlock()
{
    if (Buffer && Locked) Buffer->Unlock();
    Locked = nullptr;
}

TPointVertex* PixelSymbolClass::GetVertex(int32_t i)
{
    if (!Buffer || !Locked) {
        ReportError("PixelSymbolClass.GetVertex: fvb=nil", "mhl");
        return nullptr;
    }
    if (i < 0 || i >= Count) {
        ReportError("PixelSymbolClass.GetVertex: _index>=count", "mhl");
        return nullptr;
    }
    return Locked + i;
}

// --- The rasteriser ----------------------------------------------------------------------

PixelAnalizerClass::PixelAnalizerClass(GDIFontClass* font) : Font_(font)
{
    CreateSurfaces();
    CreatePointList();
}

bool PixelAnalizerClass::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_IRenderSymbols) {
        *out = static_cast<IRenderSymbols*>(this);
        return true;
    }
    return TEngineObject::QueryInterface(iid, out);
}

// Renderers that still exist stay usable but draw nothing: Begin, RenderSymbol and End return when
// there is no list. The next renderer constructed makes a new one.
void PixelAnalizerClass::ReleaseShared()
{
    TSharedPoints& s = Shared();
    if (s.List) s.List->Free();
    s.List = nullptr;
    s.Capacity = 0;
    s.Locked = nullptr;
    s.Staging = {};
    Surfaces().Made = false;
}

uint32_t PixelAnalizerClass::QueuedPoints()
{
    const TSharedPoints& s = Shared();
    if (!s.List || !s.Locked) return 0;
    // One point is one primitive, so the material's count is also the write position in the
    // staging array. After RenderSymbol has flushed a full list it starts again from 0.
    return s.List->GetMaterial(0)->GetPrimitiveCount();
}

// Do not keep the pointer across End, which may replace the list with a larger one.
TRenderObject* PixelAnalizerClass::SharedPointList()
{
    return Shared().List;
}

// The three steps hand the character on through the shared cells, Drawing to Analysis to points,
// so they must run in this order with no other character in between.
void PixelAnalizerClass::EnsureSymbol(char16_t code)
{
    if (Points(code)) return;
    DrawSymbol(code);
    SmoothSymbol();
    AnalyseSymbol(code);
}

void PixelAnalizerClass::DrawSymbol(char16_t code)
{
    glyph::Source().Draw(Font_->FaceFullName, int32_t(rtl::Round(Font_->GetSize())), Font_->Weight, code,
                         Surfaces().Drawing);
}

// Copies the grey levels unchanged, without any blurring. The copy never reaches the border, so
// only the clearing sets it to zero.
void PixelAnalizerClass::SmoothSymbol()
{
    // Rows and columns 1..62 only: the border stays clear.
    glyph::TCell& to = Surfaces().Analysis;
    const glyph::TCell& from = Surfaces().Drawing;
    std::memset(to.Grey, 0, sizeof to.Grey);
    for (int y = 1; y < glyph::CellSize - 1; ++y)
        std::memcpy(&to.Grey[y * glyph::CellSize + 1], &from.Grey[y * glyph::CellSize + 1], glyph::CellSize - 2);
}

void PixelAnalizerClass::AnalyseSymbol(char16_t code)
{
    const glyph::TCell& cell = Surfaces().Analysis;
    const glyph_cells::TLit measured = glyph_cells::Measure(cell);
    const int right = measured.Right;
    const int32_t lit = measured.Count;
    // Right 12 gives 12 + Round(1.7) = 14, a gap that grows with the glyph. A blank character has
    // no extent to measure and takes half the font size, 10 at size 20.
    const float advance = right < 1 ? float(rtl::Round(Font_->GetSize() * 0.5))
                                    : float(right + rtl::Round(right * 0.1 + 0.5));
    Font_->GetSymbol(code)->SetWidth(advance);
    // Kept even without points, so the character is analysed only once.
    auto points = std::make_unique<PixelSymbolClass>();
    if (lit > 0) {
        points->CreateBuffer(lit);
        points->Lock();
        int32_t i = 0;
        // Measure and ForEachLit must agree on what is lit: the buffer holds exactly the measured
        // count, and i walks through it once.
        glyph_cells::ForEachLit(cell, [&](int x, int y, uint8_t grey) {
            const uint32_t g = grey;
            // A white glyph on black: the grey level is colour and alpha.
            MakeVertexDiffuseTex2(TD3DXVector3{float(x), float(y), 0.0f}, g << 24 | g << 16 | g << 8 | g,
                                  *points->GetVertex(i++), 0, 0, 0, 0);
        });
        points->Unlock();
    }
    Symbols_[code] = std::move(points);
}

void PixelAnalizerClass::RenderSymbol(char16_t code, uint32_t colour, int32_t x, int32_t y)
{
    EnsureSymbol(code);
    PixelSymbolClass* points = Points(code);
    TSharedPoints& s = Shared();
    if (!points || points->Count == 0 || !s.List) return;
    // Locked doubles as the mark of an open frame.
    if (!s.Locked) {
        ReportError("PixelAnalizerClass.RenderSymbol: pVertsBuffer=nil, call Begin()", "mhl");
        return;
    }
    ROMaterialClass* m = s.List->GetMaterial(0);
    // A frame with more points than the list holds is drawn in parts, never
    // written past the list's end.
    if (m->GetPrimitiveCount() + uint32_t(points->Count) > MaxPoints) {
        // With 499900 points queued, a glyph of 200 would make 500100, so the queued points are
        // drawn now and the glyph starts an empty batch.
        End();
        Begin();
        // End may have put a larger list in place of the old one.
        m = s.List->GetMaterial(0);
    }
    const size_t needed = size_t(m->GetPrimitiveCount()) + size_t(points->Count);
    if (s.Staging.size() < needed) {
        // With 2048 held and 2100 needed this grows to 4096. Resizing keeps the points already
        // written but may move them, so Locked has to be fetched again.
        s.Staging.resize(std::min(std::max(needed, s.Staging.size() * 2), size_t(MaxPoints)));
        s.Locked = s.Staging.data();
    }
    void* data = nullptr;
    // On failure the count has not moved yet, so the character is left out and the queue stays
    // intact.
    if (points->Buffer->Lock(data, 0, uint32_t(points->Count), gfx::D3DLOCK_READONLY) != 0 || !data) return;
    const auto* from = static_cast<const TPointVertex*>(data);
    TPointVertex* to = s.Locked + m->GetPrimitiveCount();
    const uint32_t cb = colour & 255, cg = colour >> 8 & 255, cr = colour >> 16 & 255, ca = colour >> 24;
    for (int32_t i = 0; i < points->Count; ++i) {
        const TPointVertex& p = from[i];
        // AnalyseSymbol put the grey level in all four bytes, so the lowest one is enough.
        const uint32_t grey = p.diffuse & 255;
        to[i] = p;
        to[i].x = p.x + float(x);
        to[i].y = p.y + float(y);
        // Dividing by 256 keeps each channel within its byte: 255 at grey 255 gives 65025 / 256 =
        // 254, and 128 gives 127. Alpha is scaled too, so faint edge pixels are also more
        // transparent.
        to[i].diffuse = (cb * grey / 256) | (cg * grey / 256) << 8 | (cr * grey / 256) << 16 | (ca * grey / 256) << 24;
    }
    points->Buffer->Unlock();
    m->AddPrimitiveCount(uint32_t(points->Count));
}

void PixelAnalizerClass::Begin()
{
    TSharedPoints& s = Shared();
    if (!s.List) return;
    // Points queued by a Begin that was never followed by End are dropped here.
    s.List->GetMaterial(0)->SetPrimitiveCount(0);
    // The points are gathered here and copied into the list's buffer at End,
    // only as many as were written.
    if (s.Staging.empty()) s.Staging.resize(FirstPointCapacity);
    // The staging array is never empty at this point, so the pointer is not nullptr and the frame
    // counts as open.
    s.Locked = s.Staging.data();
}

void PixelAnalizerClass::End()
{
    TSharedPoints& s = Shared();
    if (!s.List || !s.Locked) return;
    // Closed before the early returns, so a failed lock or a missing device still ends the frame.
    s.Locked = nullptr;
    // Read before GrowPointList, because a replaced list brings a new material whose count must be
    // set again.
    const uint32_t count = s.List->GetMaterial(0)->GetPrimitiveCount();
    if (count == 0 || !d3dd) return;
    GrowPointList(count);
    s.List->GetMaterial(0)->SetPrimitiveCount(count);
    void* data = nullptr;
    if (s.List->LockVertices(data, 0, count, gfx::D3DLOCK_NOOVERWRITE) != 0 || !data) return;
    std::memcpy(data, s.Staging.data(), size_t(count) * sizeof(TPointVertex));
    s.List->UnlockVertices();

    // The points carry target pixels: identity world and view and a
    // projection that puts (x, y) on pixel (x, y) of the viewport.
    float world[16], view[16], projection[16];
    // Saved here and put back after the draw, so the text leaves the scene's transforms as they
    // were.
    d3dd->GetTransform(gfx::D3DTS_WORLD, world);
    d3dd->GetTransform(gfx::D3DTS_VIEW, view);
    d3dd->GetTransform(gfx::D3DTS_PROJECTION, projection);
    gfx::TViewport vp;
    d3dd->GetViewport(vp);
    // An empty viewport counts as 1 x 1 to avoid dividing by zero.
    const float w = vp.Width ? float(vp.Width) : 1.0f, h = vp.Height ? float(vp.Height) : 1.0f;
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // For an 800 x 600 viewport at (0, 0), point (400, 150) lands at x = 400 * 2 / 800 - 1 = 0 and
    // y = 1 - 150 * 2 / 600 = 0.5. The y scale is negative because clip space points up; the last
    // row also takes off the viewport's origin.
    const float pixels[16] = {2.0f / w, 0, 0, 0, 0, -2.0f / h, 0, 0, 0, 0, 1, 0,
                              -1.0f - 2.0f * float(vp.X) / w, 1.0f + 2.0f * float(vp.Y) / h, 0, 1};
    d3dd->SetTransform(gfx::D3DTS_WORLD, identity);
    d3dd->SetTransform(gfx::D3DTS_VIEW, identity);
    d3dd->SetTransform(gfx::D3DTS_PROJECTION, pixels);
    s.List->Render();
    d3dd->SetTransform(gfx::D3DTS_WORLD, world);
    d3dd->SetTransform(gfx::D3DTS_VIEW, view);
    d3dd->SetTransform(gfx::D3DTS_PROJECTION, projection);
}

// --- The library ---------------------------------------------------------------------------

GDIFontLibClass::GDIFontLibClass() : FontList_(glyph::Source().FullNames())
{
    SetDefaultFace("Verdana");
}

bool GDIFontLibClass::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_IFontLib) {
        *out = static_cast<IFontLib*>(this);
        return true;
    }
    return TEngineObject::QueryInterface(iid, out);
}

void GDIFontLibClass::Free()
{
    if (gGDIFontLib == this) gGDIFontLib = nullptr;
    // Cached fonts are in AllFonts_ as well, so the cache is only cleared and the loop below frees
    // each font.
    SizeCache_.fill(nullptr);
    for (GDIFontClass* f : AllFonts_) f->Free();
    AllFonts_.clear();
    TEngineObject::Free();
}

TEngineObject* GDIFontLibClass::CreateFont(const std::string& name, int32_t size)
{
    size = std::min(size, MaxFontSize);
    std::string listing = "Fonts\n";
    std::string face;
    // Every face here is scalable, so each one fits any size.
    for (const std::string& fullName : FontList_) {
        listing += fullName + "\n";
        if (!name.empty() && fullName.find(name) != std::string::npos) {
            face = fullName;
            break;
        }
    }
    // A face missing here is drawn with the stand-in face of the glyph source.
    if (face.empty() && !FontList_.empty()) face = glyph::Source().FallbackFace();
    if (face.empty()) {
        std::ofstream(fs::WritePath("FontlistError.txt"), std::ios::binary) << listing;
        ReportError("GDIFontLibClass.CreateFont: cant find font \"" + name + "\" size:" + rtl::IntToStr(size), "mhl");
        return nullptr;
    }
    auto* font = new GDIFontClass();
    // Listed before loading, so the library frees the font even when Load fails.
    AllFonts_.push_back(font);
    // The name asked for, not the matched face, because FindFont compares with it.
    font->SetName(name);
    font->SetSize(size);
    font->SetHandle(face, 1000);
    if (!font->Load(name)) {
        ReportError("GDIFontLibClass.CreateFont: not fc.Load(" + name + ")", "mhl");
        return nullptr;
    }
    font->SetRenderOps(new PixelAnalizerClass(font));
    return font;
}

// Hands the font to the library, whose Free will free it. Add a font once only, and not one from
// CreateFont, which is listed already. Other object types are ignored.
void GDIFontLibClass::AddFont(TEngineObject* font)
{
    if (auto* f = dynamic_cast<GDIFontClass*>(font)) AllFonts_.push_back(f);
}

// True means a font of that name exists, not that the size fits. Without an exact match the
// nearest size is returned, and on a tie the one added first: of 10 and 14, asked for 12, the 10
// if it came earlier.
bool GDIFontLibClass::FindFont(const std::string& name, int32_t size, TEngineObject*& font)
{
    font = nullptr;
    int32_t best = 0;
    for (GDIFontClass* f : AllFonts_) {
        if (f->GetName() != name) continue;
        if (f->GetSize() == size) {
            font = f;
            return true;
        }
        const int32_t d = std::abs(f->GetSize() - size);
        if (!font || d < best) {
            font = f;
            best = d;
        }
    }
    return font != nullptr;
}

IFontInterface* GDIFontLibClass::GetFont(float size)
{
    if (size < 5) size = 5;
    // Size 12 at a scale of 1.5 uses entry 18. Entries above 32 are separate fonts, but CreateFont
    // limits them all to size 32.
    int64_t index = rtl::Round(double(size) * double(ScreenScaleX));
    if (index >= CacheSize) index = CacheSize - 1;
    // A scale below 0 would index before the cache.
    if (index < 0) index = 0;
    GDIFontClass*& entry = SizeCache_[size_t(index)];
    // A failed creation leaves the entry empty, so the next call tries again.
    if (!entry) entry = static_cast<GDIFontClass*>(CreateFont(DefaultFace_, int32_t(index)));
    return entry;
}

void GDIFontLibClass::SetDefaultFace(const std::string& name)
{
    if (name == DefaultFace_) return;
    DefaultFace_ = name;
    // The cached fonts have the old face. They stay in AllFonts_ until the library is freed, so
    // pointers handed out earlier remain valid.
    SizeCache_.fill(nullptr);
}
