/*
 * Turns node rectangles, polygons and pictures into screen-space vertices and draws them. Property
 * texts and setters change fields and raise dirty flags; Rebuild then writes the marked fill,
 * frame and picture into render objects made on first use, and Render draws those objects. A
 * change therefore shows only after a Rebuild. The image node runs the polygon's step before its
 * own, which puts the picture above fill and outline. Blinking swaps the current colours for the
 * toggle colours, and the base colours are kept apart to return to when it stops.
 */
#include "interface/IE_PolygonNode.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/CoreServices.h"
#include "core/misc.h"
#include "interface/IE_Start.h"
#include "interface/IE_iTools.h"
#include "render/RE_Buffers.h"
#include "render/RE_Materials.h"
#include "render/RE_RenderObject.h"
#include "render/RE_Shader.h"
#include "render/RE_TextureMan.h"
#include "platform/rtl.h"

namespace {

constexpr float Depth = 0.9f;
// RestoreStates mirrors SetStates: a state switched off in one has to be switched on in the other,
// or it would stay off for what is drawn next.
constexpr uint64_t SetStates = RS_ZENABLE_OFF | RS_ZWRITE_OFF | RS_LIGHTING_OFF;
constexpr uint64_t RestoreStates = RS_ZENABLE_ON | RS_ZWRITE_ON | RS_LIGHTING_ON;

// Scales the top byte and leaves the other three alone. The product is cut to a whole number:
// alpha 255 at opacity 0.5 gives 127. Results above 255 are held there so that the shift loses no
// bits.
uint32_t WithAlpha(uint32_t color, float opacity)
{
    const auto a = static_cast<uint32_t>(opacity * static_cast<float>(color >> 24));
    return (std::min<uint32_t>(a, 255) << 24) | (color & 0xFFFFFF);
}

TRenderObject* MakeObject(uint64_t builder, uint32_t count)
{
    TRenderObject* o = TRenderObject::CreateByFlags(gfx::D3DPOOL_MANAGED, SetStates, RestoreStates, builder, 0, count,
                                                    gfx::D3DUSAGE_DYNAMIC | gfx::D3DUSAGE_WRITEONLY);
    if (ROMaterialClass* m = o->GetMaterial(0)) {
        m->SetTexturingTechnique(90);
        if (TexturePropertiesClass* t = m->GetTextureProp(0)) t->SetMipMapLODBias(-20);
    }
    return o;
}

void FreeObject(TRenderObject*& o)
{
    if (o) o->Free();
    o = nullptr;
}

// Reads up to three characters after the letter, so X12 gives 12. Indices run from 0 to 19; the
// array's extra entry is room for a closing point and is refused here.
int32_t PointIndex(const std::string& key)
{
    const int32_t i = ads2i(key.substr(1, 3), "TMegaButton.SetProperty ");
    if (i < 0 || i >= TPolygonNode::MaxPointInPoly) throw std::out_of_range("point index");
    return i;
}

}  // namespace

// --- TPolygonNode --------------------------------------------------------------------

TPolygonNode::~TPolygonNode()
{
    FreeObject(FrameObject);
    FreeObject(FillObject);
}

void TPolygonNode::SetColor(uint32_t c)
{
    if (c == FillColor) return;
    FillColor = c;
    FillDirty = true;
}

void TPolygonNode::SetFrameColor(uint32_t c)
{
    if (c == FrameColor) return;
    FrameColor = c;
    FrameDirty = true;
}

void TPolygonNode::SetAlpha(uint32_t& color, int32_t percent)
{
    if (percent < 0 || percent > 100) {
        if (iTools) iTools->ReportFault("TPolygonNode.SetAlpha fault: alpha=" + rtl::IntToStr(percent), 2);
        return;
    }
    // The added 0.5 rounds to the nearest byte: 50 per cent is 127.5, which becomes 128.
    const auto a = static_cast<uint32_t>(static_cast<float>(percent) / 100.0f * 255.0f + 0.5f);
    color = (a << 24) | (color & 0xFFFFFF);
}

int32_t TPolygonNode::GetAlphaPercent(uint32_t color)
{
    // Cut, not rounded: 128 gives 50.19 and reads 50, 127 gives 49.8 and reads 49.
    return static_cast<int32_t>(static_cast<float>(color >> 24) / 255.0f * 100.0f);
}

// Marks nothing dirty, so the caller has to. PointCount must be final before point 0 is set,
// because the closing copy goes to that index.
void TPolygonNode::SetPoint(int32_t i, const TPolyPoint& p)
{
    Points[static_cast<size_t>(i)] = p;
    // With the count at -1 (the rectangle) there is no closing slot: writing
    // one would land before the array.
    if (i == 0 && PointCount >= 0) Points[static_cast<size_t>(PointCount)] = p;
}

void TPolygonNode::SetRectPoints(const TNodeRect& rect)
{
    const int32_t w = rect.Right - rect.Left, h = rect.Bottom - rect.Top;
    // Bottom-left, bottom-right, top-right, top-left and bottom-left again, with y growing
    // downward. A node of 100 by 40 gives (0,40), (100,40), (100,0), (0,0), (0,40).
    const int32_t xy[5][2] = {{0, h}, {w, h}, {w, 0}, {0, 0}, {0, h}};
    for (int i = 0; i < 5; ++i) Points[static_cast<size_t>(i)] = {xy[i][0], xy[i][1], FillColor, FrameColor};
    // The count stops being -1 here, which is why the builders take 5 as the rectangle too and
    // write the corners anew after a resize.
    PointCount = 5;
}

void TPolygonNode::Place(float X, float Y, float& x, float& y) const
{
    const TNodeRect r = GetAbsRect();
    const float cx = static_cast<float>(r.Left) + static_cast<float>(Width) / 2;
    const float cy = static_cast<float>(r.Top) + static_cast<float>(Height) / 2;
    const float c = std::cos(Angle), s = std::sin(Angle);
    // Offsets run from the point to the centre, so half a turn is the neutral angle: with cx 50
    // and X 80, a cosine of -1 gives 50 + (-30)(-1) = 80, while angle 0 would give 20. Scaling
    // comes last, so the turn is done in interface units.
    x = (cx + (cx - X) * c - (cy - Y) * s) * ScreenScaleX;
    y = (cy + (cx - X) * s + (cy - Y) * c) * ScreenScaleY;
}

uint32_t TPolygonNode::Faded(uint32_t color) const
{
    return WithAlpha(color, GetEffectiveOpacity());
}

bool TPolygonNode::WritePoints(TRenderObject* ro, int32_t n, uint32_t color) const
{
    void* data = nullptr;
    if (ro->LockVertices(data, 0, static_cast<uint32_t>(n), 0) < 0 || !data) return false;
    auto* v = static_cast<TVertexTL*>(data);
    const TNodeRect r = GetAbsRect();
    for (int32_t i = 0; i < n; ++i) {
        const TPolyPoint& p = Points[static_cast<size_t>(i)];
        float x = 0, y = 0;
        Place(static_cast<float>(r.Left + p.X), static_cast<float>(r.Top + p.Y), x, y);
        v[i].specular = 0;
        MakeVertexTL(v[i], color, x, y, Depth, 1.0f, 0, 0);
    }
    ro->UnlockVertices();
    return true;
}

void TPolygonNode::BuildFill()
{
    if ((FillColor >> 24) == 0) return;  // stays dirty
    const uint32_t color = Faded(FillColor);
    if (FillDirty) {
        FillDirty = false;
        if (PointCount < 0 || PointCount == 5) SetRectPoints(GetAbsRect());
    }
    // Room for every point a polygon may have.
    if (!FillObject) FillObject = MakeObject(RO_TLFAN, MaxPointInPoly + 1);
    ROMaterialClass* m = FillObject->GetMaterial(0);
    // Fewer than three points make no triangle: a single point would hand
    // the device a negative primitive count.
    if (PointCount < 3) {
        m->SetPrimitiveCount(0);
        return;
    }
    // A fan of n points makes n - 2 triangles: the rectangle's 5 points give 3, the last one flat
    // because its first and last points coincide.
    if (WritePoints(FillObject, PointCount, color)) m->SetPrimitiveCount(static_cast<uint32_t>(PointCount - 2));
}

void TPolygonNode::BuildFrame()
{
    // Cleared before the transparency test, unlike the fill's flag; a later change of colour marks
    // the frame again.
    FrameDirty = false;
    if ((FrameColor >> 24) == 0) return;
    const uint32_t color = Faded(FrameColor);
    if (PointCount < 0 || PointCount == 5) SetRectPoints(GetAbsRect());
    if (!FrameObject) FrameObject = MakeObject(RO_TLLINESTRIP, 32);
    ROMaterialClass* m = FrameObject->GetMaterial(0);
    // A strip of n lines needs n + 1 vertices, so the entry at index PointCount is written too: 3
    // points take 3 lines and 4 vertices. A count of -1 cannot get here, as SetRectPoints has made
    // it 5.
    m->SetPrimitiveCount(static_cast<uint32_t>(PointCount));
    if (PointCount == 0) return;
    WritePoints(FrameObject, PointCount + 1, color);
}

void TPolygonNode::LayoutChanged(bool flag)
{
    // The vertices hold final screen positions and faded colours, so a move or a turn makes both
    // stale. SetAngle gets here through the virtual call.
    FillDirty = FrameDirty = true;
    TTransformNode::LayoutChanged(flag);
}

void TPolygonNode::Rebuild()
{
    if (FillDirty) BuildFill();
    if (FrameDirty) BuildFrame();
}

void TPolygonNode::Render()
{
    // The alpha is tested again because the builders leave an existing object untouched when its
    // colour is fully transparent; without the test the earlier shape would still be drawn.
    if (FillObject && (FillColor >> 24) != 0) FillObject->Render();
    if (FrameObject && (FrameColor >> 24) != 0) FrameObject->Render();
}

// Toggle colours start at 0, which is fully transparent: a node that was never given them shows no
// fill or frame in that phase.
void TPolygonNode::ToggleOn()
{
    TTransformNode::ToggleOn();
    SetColor(ToggleOnFillColor);
    SetFrameColor(ToggleOnFrameColor);
}

void TPolygonNode::ToggleOff()
{
    TTransformNode::ToggleOff();
    SetColor(ToggleOffFillColor);
    SetFrameColor(ToggleOffFrameColor);
}

void TPolygonNode::FlashStopped()
{
    TTransformNode::FlashStopped();
    SetColor(BaseFillColor);
    SetFrameColor(BaseFrameColor);
}

void TPolygonNode::Assign(TSimpleNode* target)
{
    TTransformNode::Assign(target);
    auto* t = dynamic_cast<TPolygonNode*>(target);
    if (!t) return;
    // The count goes first since SetPoint uses it to place the closing copy. The loop runs up to
    // the count itself, so the source's closing entry is copied last; at -1 it copies nothing.
    t->PointCount = PointCount;
    for (int32_t i = 0; i <= PointCount; ++i) t->SetPoint(i, Points[static_cast<size_t>(i)]);
    if (PointCount > 0) t->FillDirty = t->FrameDirty = true;
    t->SetFrameColor(FrameColor);
    t->SetColor(FillColor);
    t->BaseFillColor = BaseFillColor;
    t->BaseFrameColor = BaseFrameColor;
    t->SetAngle(Angle);
    t->ToggleOnFillColor = ToggleOnFillColor;
    t->ToggleOnFrameColor = ToggleOnFrameColor;
    t->ToggleOffFillColor = ToggleOffFillColor;
    t->ToggleOffFrameColor = ToggleOffFrameColor;
}

bool TPolygonNode::SetProperty(const std::string& key, const std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    return GuardSetProperty("TPolygonNode", *this, k, value, [&] {
        if (k == "COLOR") {
            // COLOR sets the base as well. ALPHA below changes only the current colour, so
            // FlashStopped returns to the alpha held in the base.
            FillColor = BaseFillColor = ColorFromText(value);
            FillDirty = true;
        } else if (k == "ALPHA") {
            SetAlpha(FillColor, PropInt(value));
            FillDirty = true;
        } else if (k == "FRAMECOLOR") {
            FrameColor = BaseFrameColor = ColorFromText(value);
            FrameDirty = true;
        } else if (k == "FRAMEALPHA") {
            SetAlpha(FrameColor, PropInt(value));
            FrameDirty = true;
        } else if (k == "TOGGLEONCOLOR") ToggleOnFillColor = ColorFromText(value);
        else if (k == "TOGGLEONFRAMECOLOR") ToggleOnFrameColor = ColorFromText(value);
        else if (k == "TOGGLEOFFCOLOR") ToggleOffFillColor = ColorFromText(value);
        else if (k == "TOGGLEOFFFRAMECOLOR") ToggleOffFrameColor = ColorFromText(value);
        else if (k == "POINTCOUNT") {
            const int32_t n = ads2i(value, "TMegaButton.SetProperty ");
            // The largest count is 19, which keeps the closing entry inside the array; -1 brings
            // back the rectangle.
            if (n < -1 || n >= MaxPointInPoly) throw std::out_of_range("point count");
            PointCount = n;
            FillDirty = FrameDirty = true;
        } else if (!k.empty() && k[0] == 'X') {
            // Whatever begins with X or Y and was not matched above is taken as a point, so a base
            // class key with such a first letter would not be reached.
            TPolyPoint& p = Points[static_cast<size_t>(PointIndex(k))];
            p.X = ads2i(value, "TMegaButton.SetProperty ");
            p.FillColor = FillColor;
            p.FrameColor = FrameColor;
            FillDirty = FrameDirty = true;
        } else if (!k.empty() && k[0] == 'Y') {
            Points[static_cast<size_t>(PointIndex(k))].Y = ads2i(value, "TMegaButton.SetProperty ");
            FillDirty = FrameDirty = true;
        } else
            return TTransformNode::SetProperty(k, value);
        return true;
    });
}

// --- TImageNode ----------------------------------------------------------------------

TImageNode::~TImageNode()
{
    FreeObject(ImageObject);
}

void TImageNode::SetImage(const std::string& name)
{
    if (name == ImageFile) return;
    ImageFile = name;
    if (name.empty()) {
        Texture = nullptr;
        return;
    }
    Texture = TextureManager()->GetTexture(name, 0, false);
    ImageDirty = true;
}

void TImageNode::SetImageColor(uint32_t c)
{
    if (c == ImageColor) return;
    ImageColor = c;
    ImageDirty = true;
}

// The clips are kept as fractions, so a new width or height scales the cut with it: a left clip of
// 0.25 cuts 25 of 100 and 50 of 200.
#define IMAGE_SETTER(Fn, Field)     \
    void TImageNode::Fn(int32_t v)  \
    {                               \
        if (v == Field) return;     \
        Field = v;                  \
        ImageDirty = true;          \
    }
IMAGE_SETTER(SetImageLeft, ImageLeft)
IMAGE_SETTER(SetImageTop, ImageTop)
IMAGE_SETTER(SetImageWidth, ImageWidth)
IMAGE_SETTER(SetImageHeight, ImageHeight)
#undef IMAGE_SETTER

void TImageNode::SetImageAlpha(int32_t percent)
{
    SetAlpha(ImageColor, percent);
    ImageDirty = true;
}

// Turns a distance into a fraction of the current image size, so the size has to be set first: 64
// of 256 gives 0.25. Distances beyond the size are held at 1.
void TImageNode::SetClip(float& clip, int32_t n, int32_t size)
{
    // Checked before the division: a zero size would make the clip NaN or
    // infinite and the quad vanish.
    if (size == 0) throw std::domain_error("image size 0");
    const float f = static_cast<float>(std::min(size, n)) / static_cast<float>(size);
    if (f == clip) return;
    clip = f;
    LayoutChanged(true);
}

void TImageNode::SetClipTop(int32_t n)
{
    SetClip(ClipTop, n, ImageHeight);
}
void TImageNode::SetClipBottom(int32_t n)
{
    SetClip(ClipBottom, n, ImageHeight);
}
void TImageNode::SetClipLeft(int32_t n)
{
    SetClip(ClipLeft, n, ImageWidth);
}
void TImageNode::SetClipRight(int32_t n)
{
    SetClip(ClipRight, n, ImageWidth);
}

void TImageNode::BuildImage()
{
    // The quad shrinks by what is clipped while the texture coordinates take the same fractions,
    // so the picture is cut and not squeezed. Height 200 with clips 0.25 and 0.75 loses 50 at the
    // top and 50 at the bottom.
    const auto cutTop = static_cast<int32_t>(static_cast<float>(ImageHeight) * ClipTop);
    const auto cutBottom = static_cast<int32_t>((1 - ClipBottom) * static_cast<float>(ImageHeight));
    const auto cutLeft = static_cast<int32_t>(static_cast<float>(ImageWidth) * ClipLeft);
    const auto cutRight = static_cast<int32_t>((1 - ClipRight) * static_cast<float>(ImageWidth));
    ImageDirty = false;
    const uint32_t color = Faded(ImageColor);
    if (!ImageObject) {
        ImageObject = TRenderObject::CreateByFlags(gfx::D3DPOOL_MANAGED, SetStates, RestoreStates, RO_TLQUAD, 0, 1,
                                                   gfx::D3DUSAGE_DYNAMIC | gfx::D3DUSAGE_WRITEONLY);
        ImageObject->GetMaterial(0)->SetTwoSided();
        ImageObject->SetName(Name);
    }
    ROMaterialClass* m = ImageObject->GetMaterial(0);
    // The technique first: changing it makes new stages, which would drop
    // the texture and the bias set before.
    const int32_t technique = AlphaTechnique ? 80 : 60;
    if (m->GetTexturingTechnique() != technique) {
        m->SetTexturingTechnique(technique);
        if (TexturePropertiesClass* t = m->GetTextureProp(0)) t->SetMipMapLODBias(-20);
    }
    m->SetTexture(0, Texture);
    if (!m->GetTexture(0)) {
        m->SetPrimitiveCount(0);
        return;
    }
    m->SetPrimitiveCount(2);
    const TNodeRect r = GetAbsRect();
    // The centre is the node's, not the picture's, so an offset image swings round the node.
    // Centre and corners are scaled before the turn, which is therefore done in screen pixels.
    const float cx = (static_cast<float>(r.Left) + static_cast<float>(Width) / 2) * ScreenScaleX;
    const float cy = (static_cast<float>(r.Top) + static_cast<float>(Height) / 2) * ScreenScaleY;
    const float x0 = static_cast<float>(r.Left + ImageLeft + cutLeft) * ScreenScaleX;
    const float y0 = static_cast<float>(r.Top + ImageTop + cutTop) * ScreenScaleY;
    const float x1 = static_cast<float>(r.Left + ImageLeft + ImageWidth - cutRight) * ScreenScaleX;
    const float y1 = static_cast<float>(r.Top + ImageTop + ImageHeight - cutBottom) * ScreenScaleY;
    const float c = std::cos(Angle), s = std::sin(Angle);
    // Top-left, bottom-left, top-right, bottom-right. The clip fractions stay with their corner as
    // texture coordinates, so the picture follows when the corners turn.
    const float corners[4][4] = {{x0, y0, ClipLeft, ClipTop},
                                 {x0, y1, ClipLeft, ClipBottom},
                                 {x1, y0, ClipRight, ClipTop},
                                 {x1, y1, ClipRight, ClipBottom}};
    void* data = nullptr;
    if (ImageObject->LockVertices(data, 0, 4, 0) < 0 || !data) return;
    auto* v = static_cast<TVertexTL*>(data);
    for (int i = 0; i < 4; ++i) {
        const float X = corners[i][0], Y = corners[i][1];
        // Whole pixels plus a half put texel centres on pixel centres.
        const float x = std::nearbyint(cx + (cx - X) * c - (cy - Y) * s) + 0.5f;
        const float y = std::nearbyint(cy + (cx - X) * s + (cy - Y) * c) + 0.5f;
        v[i].specular = 0;
        MakeVertexTL(v[i], color, x, y, Depth, 1.0f, corners[i][2], corners[i][3]);
    }
    ImageObject->UnlockVertices();
}

void TImageNode::LayoutChanged(bool flag)
{
    ImageDirty = true;
    TPolygonNode::LayoutChanged(flag);
}

void TImageNode::Rebuild()
{
    TPolygonNode::Rebuild();
    if (ImageDirty) BuildImage();
}

void TImageNode::Render()
{
    TPolygonNode::Render();
    if (!ImageObject) return;
    ROMaterialClass* m = ImageObject->GetMaterial(0);
    if (m && m->GetTexture(0)) ImageObject->Render();
}

void TImageNode::ToggleOn()
{
    TPolygonNode::ToggleOn();
    SetImageColor(ToggleOnImageColor);
}

void TImageNode::ToggleOff()
{
    TPolygonNode::ToggleOff();
    SetImageColor(ToggleOffImageColor);
}

void TImageNode::FlashStopped()
{
    TPolygonNode::FlashStopped();
    SetImageColor(BaseImageColor);
}

void TImageNode::Assign(TSimpleNode* target)
{
    TPolygonNode::Assign(target);
    auto* t = dynamic_cast<TImageNode*>(target);
    if (!t) return;
    t->ImageLeft = ImageLeft;
    t->ImageTop = ImageTop;
    t->ImageWidth = ImageWidth;
    t->ImageHeight = ImageHeight;
    t->Texture = Texture;
    t->ImageFile = ImageFile;
    // The fields above were written without their setters, so the flag is raised by hand.
    if (Texture) t->ImageDirty = true;
    t->SetImageColor(ImageColor);
    t->BaseImageColor = BaseImageColor;
    t->ToggleOnImageColor = ToggleOnImageColor;
    t->ToggleOffImageColor = ToggleOffImageColor;
}

bool TImageNode::SetProperty(const std::string& key, const std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    return GuardSetProperty("TImageNode", *this, k, value, [&] {
        if (k == "TOGGLEONIMAGECOLOR") ToggleOnImageColor = ColorFromText(value);
        else if (k == "TOGGLEOFFIMAGECOLOR") ToggleOffImageColor = ColorFromText(value);
        else if (k == "IMAGE") {
            SetImage(value);
            // SetImage leaves the flag alone for an empty name; raised here, it makes the rebuild
            // hand the null texture to the material, and the old picture goes.
            ImageDirty = true;
        } else if (k == "IMAGELEFT") SetImageLeft(PropInt(value));
        else if (k == "IMAGETOP") SetImageTop(PropInt(value));
        else if (k == "IMAGEWIDTH") SetImageWidth(PropInt(value));
        else if (k == "IMAGEHEIGHT") SetImageHeight(PropInt(value));
        else if (k == "IMAGEALPHA") SetImageAlpha(PropInt(value));
        else if (k == "IMAGECOLOR") {
            ImageColor = BaseImageColor = ColorFromText(value);
            ImageDirty = true;
        } else if (k == "IMAGECLIPTOP") SetClipTop(PropInt(value));
        else if (k == "IMAGECLIPBOTTOM") SetClipBottom(PropInt(value));
        else if (k == "IMAGECLIPLEFT") SetClipLeft(PropInt(value));
        else if (k == "IMAGECLIPRIGHT") SetClipRight(PropInt(value));
        else if (k == "TEXTECH") {
            // Only the key is upper-cased: the value must read exactly ALPHA or BLEND, and other
            // texts throw.
            if (value == "ALPHA") AlphaTechnique = 1;
            else if (value == "BLEND") AlphaTechnique = 0;
            else throw std::invalid_argument("texturing technique");
        } else
            return TPolygonNode::SetProperty(k, value);
        return true;
    });
}
