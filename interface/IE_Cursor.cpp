/*
 * Keeps a stored mouse position and a chosen image, and holds that image's node on the position. A
 * move is clamped, reported to Lua and then drawn; an image change goes through SetIndex, which
 * also decides which sibling is visible. Init has to run again for a newly loaded screen, because
 * the layer and image are held as handle ids of that screen's nodes. The sequencer shares no state
 * with the cursor and only switches its own layer on and off.
 */
#include "interface/IE_Cursor.h"

#include <algorithm>
#include <cmath>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "interface/IE_LabelNode.h"
#include "interface/IE_desktop.h"
#include "interface/IE_iTools.h"
#include "platform/rtl.h"

namespace {

constexpr int32_t CentreX = 511, CentreY = 383;
// While this image is current, GetX and GetY answer 511 and 383, but X and Y go on following the
// mouse underneath.
constexpr int32_t CentredImage = 1;

uint32_t IdOf(const TEngineObject* o)
{
    return o ? o->Handle() : 0;
}

}  // namespace

TICursor& ICursor()
{
    static TICursor cursor;
    return cursor;
}

TCursorSequencer& CursorSequencer()
{
    static TCursorSequencer sequencer;
    return sequencer;
}

TMegaButton* TICursor::Layer() const
{
    return LiveNodeById<TMegaButton>(LayerId_);
}

TMegaButton* TICursor::CurrentImage() const
{
    return LiveNodeById<TMegaButton>(ImageId_);
}

void TICursor::Reset()
{
    LayerId_ = ImageId_ = 0;
    ImageIndex = -1;
    ImageName.clear();
    X = static_cast<float>(CentreX);
    Y = static_cast<float>(CentreY);
}

void TICursor::Init()
{
    LayerId_ = ImageId_ = 0;
    bool notFound = false;
    TSimpleNode* found = DeskTop ? DeskTop->GetChild(notFound, "CursorLayer", true) : nullptr;
    // Reading on without the layer would go through a null node: the
    // lookup's report is all there is to say.
    if (!found) return;
    auto* layer = dynamic_cast<TMegaButton*>(found);
    if (!layer) {
        ReportError("TICursor.Init fault: CursorLayer is a " + std::string(found->ClassName()), "mhl");
        return;
    }
    LayerId_ = layer->Handle();
    // Images the screen has deleted stay listed until the frame ends.
    const bool noImage = std::none_of(layer->Children.begin(), layer->Children.end(),
                                      [](const TSimpleNode* c) { return !c->InDestroyList(); });
    // An empty child list also counts as no image, since none_of is true for an empty range.
    if (noImage) {
        ReportError("TICursor.Init fault: no cursor to load", "mhl");
        return;
    }
    // Each upload shows image 0 again, also when it was shown before.
    ImageIndex = -1;
    SetIndex(0);
}

void TICursor::SetIndex(int32_t i)
{
    if (i == ImageIndex) return;
    TMegaButton* layer = Layer();
    // Without a layer the index is still recorded, so GetX and GetY already follow it.
    if (!layer) {
        ImageIndex = i;
        return;
    }
    TSimpleNode* image = layer->GetChild(i);  // a bad index is a fault that ends the program
    // Set before PlaceImage, which reads it through GetX and GetY: switching to image 1 with X =
    // 200 puts the image at 511 at once.
    ImageIndex = i;
    ImageId_ = IdOf(dynamic_cast<TMegaButton*>(image));
    PlaceImage();
    for (TSimpleNode* child : layer->Children) {
        if (TSensNode* s = child->AsSens()) {
            const bool shown = child == image;
            s->SetVisible(shown);
            s->Ticked = shown;
        }
    }
}

void TICursor::Change(const std::string& name)
{
    if (name == ImageName) return;
    ImageName = name;
    TMegaButton* layer = Layer();
    // A missing layer gives -1 too, and so ends in the same report as an unknown name.
    const int32_t index = layer ? layer->IndexOfChild(name) : -1;
    if (index < 0) {
        ReportError("TICursor.Change fault: wrong cursor name - " + name, "mh");
        return;
    }
    SetIndex(index);
}

void TICursor::Show()
{
    if (TMegaButton* layer = Layer()) layer->SetVisible(true);
}

void TICursor::Hide()
{
    if (TMegaButton* layer = Layer()) layer->SetVisible(false);
}

// Neither clamps nor reports to Lua, unlike MoveBy.
void TICursor::SetX(int32_t x)
{
    X = static_cast<float>(x);
    PlaceImage();
}

void TICursor::SetY(int32_t y)
{
    Y = static_cast<float>(y);
    PlaceImage();
}

int32_t TICursor::GetX() const
{
    return ImageIndex == CentredImage ? CentreX : static_cast<int32_t>(rtl::Round(X));
}

int32_t TICursor::GetY() const
{
    return ImageIndex == CentredImage ? CentreY : static_cast<int32_t>(rtl::Round(Y));
}

// Fractions of a pixel add up over several moves, and the limits are inclusive: X = 1020 moved by
// 10 stops at 1023. The image is placed after the Lua call, so a position or image the script
// changes is already taken into account.
void TICursor::MoveBy(float dx, float dy)
{
    X = std::clamp(X + dx, 0.0f, 1023.0f);
    Y = std::clamp(Y + dy, 0.0f, 767.0f);
    ReportPosition();
    PlaceImage();
}

int32_t TICursor::DistanceTo(float px, float py) const
{
    const double ddx = static_cast<double>(X) - px, ddy = static_cast<double>(Y) - py;
    return static_cast<int32_t>(rtl::Round(std::sqrt(ddx * ddx + ddy * ddy)));
}

// With X = 611 and Y = 383 the answer is 100, even under the centred image, when GetX says 511.
int32_t TICursor::DistanceToCentre() const
{
    return DistanceTo(static_cast<float>(CentreX), static_cast<float>(CentreY));
}

void TICursor::ReportPosition() const
{
    if (!LuaMachine) return;
    // The position goes in as arguments: one compiled text serves every
    // move, where a text per position would churn the host's chunk cache.
    static const std::string text = "local x, y = ... iCursor.SetPos(tonumber(x), tonumber(y))";
    const std::exception_ptr fault =
        LuaMachine->DoStringWithArgs(text, {rtl::IntToStr(GetX()), rtl::IntToStr(GetY())});
    if (!fault) return;
    try {
        std::rethrow_exception(fault);
    } catch (const EShutdownRequested&) {
        // A shutdown request raised inside the script has to travel on to the caller; the
        // catch-all below would turn it into an error report.
        throw;
    } catch (...) {
        ReportError("TICursor.MoveBy - error while running iCursor.SetPos", "mhl");
    }
}

void TICursor::PlaceImage()
{
    TMegaButton* image = CurrentImage();
    if (!image) return;
    image->SetLeft(GetX());
    image->SetTop(GetY());
}

// --- TCursorSequencer --------------------------------------------------------------

void TCursorSequencer::Init()
{
    LayerId_ = 0;
    std::fill(std::begin(ElementIds_), std::end(ElementIds_), 0u);
    bool notFound = false;
    TSimpleNode* layer = DeskTop ? DeskTop->GetChild(notFound, "SequencerLayer", true) : nullptr;
    if (!layer) return;
    LayerId_ = layer->Handle();
    for (int32_t i = 0; i < Elements; ++i) {
        int32_t status = 0;
        // Names count from 1 and the array from 0: ElementIds_[0] belongs to Sequencer_1.
        TSimpleNode* element = layer->ChildByName(status, "Sequencer_" + rtl::IntToStr(i + 1), true);
        if (!element) {
            if (iTools) iTools->ReportFault("TCursorSequencer.Init fault: sequencer element not found", 2);
            return;
        }
        ElementIds_[i] = element->Handle();
    }
}

void TCursorSequencer::Show()
{
    SetShown(true);
}

void TCursorSequencer::Hide()
{
    SetShown(false);
}

void TCursorSequencer::SetShown(bool on)
{
    if (auto* layer = LiveNodeById<TSensNode>(LayerId_)) {
        layer->SetVisible(on);
        layer->Ticked = on;
    }
}
