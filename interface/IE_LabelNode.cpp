/*
 * Lays out, draws and edits text in interface nodes. LayText decodes a text, keeps its 8-bit form
 * in Text and splits that into Lines, which Render draws from FirstLine on. The edit node keeps
 * its caret as a real '|' inside Text at index Caret, with -1 for no caret, so each edit rebuilds
 * the string and lays it out again through LayEdited. The test point is a label that follows a
 * bullet on the screen, and the last function registers the node classes by name.
 */
#include "interface/IE_LabelNode.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/LuaMachine.h"
#include "core/eClassManager.h"
#include "interface/IE_DInput.h"
#include "interface/IE_Start.h"
#include "interface/IE_desktop.h"
#include "interface/IE_iTools.h"
#include "platform/rtl.h"
#include "render/RE_Math.h"
#include "render/RE_TEngine.h"

namespace {

// Decoded text back to 8 bits: Windows-1251 bytes, '@' as it stands (what
// was typed stays byte for byte), other units as '@' groups so nothing is
// lost to '?'.
std::string EightBit(const std::u16string& text)
{
    // A unit that has a Windows-1251 byte takes one char; U+4E2D, which has none, becomes the six
    // chars "@4E2D@", which a later layout can decode again.
    std::string out;
    for (char16_t c : text) {
        const int32_t b = rtl::WideToCp1251(c);
        if (b >= 0) out += static_cast<char>(b);
        else out += "@" + rtl::IntToHex(c, 4) + "@";
    }
    return out;
}

// The position in the list is the stored value, so the order of the words must agree with the
// alignment and style constants: "center" gives 2 for TEXTALIGN but 1 for TEXTVERTALIGN. An
// unknown word throws before the caller's assignment, which leaves the field as it was.
uint8_t WordIndex(const std::string& value, std::initializer_list<const char*> words)
{
    const std::string v = rtl::UpperCase(value);
    uint8_t i = 0;
    for (const char* w : words) {
        if (v == w) return i;
        ++i;
    }
    throw std::invalid_argument("unknown word");
}

}  // namespace

// --- TLabelNode ----------------------------------------------------------------------

void TLabelNode::SetLayerFont(uint32_t colour)
{
    // TextLayer is used unchecked here; callers test it first.
    TextLayer->SetFont(colour, static_cast<float>(FontSize));
    TextLayer->SetOutlineMode(TextStyle);
    TextLayer->SetOutlineColour(ShadowColor);
}

void TLabelNode::LayText(const std::string& text)
{
    // The argument may be Text itself, as SetTextWidth passes it. The decoded copy is taken first,
    // so overwriting Text further down does no harm.
    const std::u16string wide = DecodeInterfaceText(text, false);
    SmartLabel_.FontSize = static_cast<float>(FontSize);
    SmartLabel_.Colour = TextColor;
    SmartLabel_.TextWidth = TextWidth;
    SmartLabel_.TextHeight = TextHeight;
    SmartLabel_.TextX = TextLeft;
    SmartLabel_.TextY = TextTop;
    // Smart is built on a pointer to SmartLabel_, so the fields above are filled in before it is
    // made or given a text.
    if (!Smart) Smart = std::make_unique<TSmartText>(&SmartLabel_);
    Smart->SetText(wide);
    Text = EightBit(wide);
    // Any new layout scrolls back to the top, as the old FirstLine may lie past the new lines.
    FirstLine = 0;
    Lines.clear();
    if (TextLayer) SetLayerFont(TextColor);
    // "#R" or "#r" forces a line break: "AB#RCD" gives "AB" with start moved to 4, then "CD" as
    // the rest. An empty text still gives one empty line, and i + 1 < size() keeps the size from
    // wrapping below zero.
    size_t start = 0;
    for (size_t i = 0; i + 1 < Text.size(); ++i)
        if (Text[i] == '#' && (Text[i + 1] == 'R' || Text[i + 1] == 'r')) {
            AddWrappedLines(Text.substr(start, i - start));
            start = i + 2;
            ++i;
        }
    AddWrappedLines(Text.substr(start));
}

void TLabelNode::AddWrappedLines(const std::string& piece)
{
    // Without a layer no width can be measured, so the piece stays one line even when Wrap is set.
    if (!Wrap || !TextLayer) {
        Lines.push_back(piece);
        return;
    }
    std::string line, word;
    for (size_t i = 0; i < piece.size(); ++i) {
        word += piece[i];
        // A word ends after its space or at the end of the piece, and the space is measured with
        // it.
        if (piece[i] != ' ' && i + 1 < piece.size()) continue;
        const auto width = static_cast<int32_t>(TextLayer->GetLineWidth(line + word, static_cast<float>(FontSize)));
        // With a TextWidth of 100 and three words of 40 each, the sums 40 and 80 fit, while 120
        // closes the line and the third word starts the next. A word is not split, so one wider
        // than TextWidth runs over.
        if (TextWidth < width) {
            Lines.push_back(line);
            line = word;
        } else {
            line += word;
        }
        word.clear();
    }
    Lines.push_back(line);
}

void TLabelNode::SetTextWidth(int32_t v)
{
    if (v == TextWidth) return;
    TextWidth = v;
    // LayText, not SetText: while a node is being edited Text already holds the '|', and
    // TEditNode::SetText would add another.
    LayText(Text);
}

void TLabelNode::SetTextHeight(int32_t v)
{
    if (v == TextHeight) return;
    TextHeight = v;
    LayText(Text);
}

TTextRect TLabelNode::GetTextRect() const
{
    const TNodeRect r = GetAbsRect();
    const int32_t left = r.Left + TextLeft, top = r.Top + TextTop;
    return {left, top, left + TextWidth, top + TextHeight};
}

int32_t TLabelNode::VisibleLineCount() const
{
    // Whole lines only: a height of 100 at font size 12 gives 100 / 14 = 7. Render moves down by
    // the same FontSize + 2, so the two must change together.
    return TextHeight / (FontSize + 2);
}

void TLabelNode::ScrollUp()
{
    if (FirstLine > 0) --FirstLine;
}

void TLabelNode::ScrollDown()
{
    // Stops with the last line at the top, so FirstLine remains a valid index into Lines.
    if (FirstLine < LineCount() - 1) ++FirstLine;
}

void TLabelNode::ExeMethod(const std::string& name)
{
    const std::string n = rtl::UpperCase(name);
    if (n == "SCROLLUP") ScrollUp();
    else if (n == "SCROLLDOWN") ScrollDown();
    else TImageNode::ExeMethod(name);
}

void TLabelNode::Render()
{
    TImageNode::Render();
    if (!TextLayer) return;
    bool empty = true;
    for (const auto& l : Lines)
        if (!l.empty()) empty = false;
    if (empty) return;
    // Set again at each drawing, since other code such as TTestPoint::NodeTick also sets the
    // layer's font, and the fade may have changed the colour.
    SetLayerFont(Faded(TextColor));
    TTextRect rect = GetTextRect();
    const int32_t step = FontSize + 2;
    // Counts all lines, scrolled out or not.
    const int32_t used = LineCount() * step;
    if (VertAlign == VA_CENTER) {
        // For a height of 100 and three lines of 14, used is 42 and spare 58, so both edges move
        // in by 29.
        const int32_t spare = (rect.Bottom - rect.Top) - used;
        rect.Top += spare / 2;
        rect.Bottom -= spare / 2;
    } else if (VertAlign == VA_BOTTOM) {
        rect.Top = rect.Bottom - used;
    }
    const int32_t last = std::min(LineCount(), FirstLine + VisibleLineCount());
    for (int32_t i = FirstLine; i < last; ++i) {
        TextLayer->AddText(rect, Lines[static_cast<size_t>(i)], false, TextAlign);
        rect.Top += step;
        rect.Bottom += step;
    }
}

void TLabelNode::ToggleOn()
{
    TImageNode::ToggleOn();
    SetTextColor(ToggleOnTextColor);
}

void TLabelNode::ToggleOff()
{
    TImageNode::ToggleOff();
    SetTextColor(ToggleOffTextColor);
}

void TLabelNode::FlashStopped()
{
    TImageNode::FlashStopped();
    // Goes back to BaseTextColor, which TEXTCOLOR and TEXTALPHA write together with TextColor for
    // this purpose.
    SetTextColor(BaseTextColor);
}

void TLabelNode::Assign(TSimpleNode* target)
{
    // Copies from this node into target, not the other way round. A target that is no label gets
    // just what TImageNode hands over.
    TImageNode::Assign(target);
    auto* t = dynamic_cast<TLabelNode*>(target);
    if (!t) return;
    t->TextAlign = TextAlign;
    t->VertAlign = VertAlign;
    // Laid out with the target's own font size and wrap (12, off): a copy
    // shows its text unwrapped until the text is set again.
    t->SetText(Text);
    t->SetTextTop(TextTop);
    t->SetTextLeft(TextLeft);
    t->SetTextWidth(TextWidth);
    t->SetTextHeight(TextHeight);
    t->FontSize = FontSize;
    t->SetTextColor(TextColor);
    t->BaseTextColor = BaseTextColor;
    t->Wrap = Wrap;
    t->ToggleOffTextColor = ToggleOffTextColor;
    t->ToggleOnTextColor = ToggleOnTextColor;
    t->TextStyle = TextStyle;
    t->ShadowColor = ShadowColor;
}

bool TLabelNode::SetProperty(const std::string& key, const std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    // FONTSIZE, TEXTWRAP and TEXTSTYLE are only stored and do not split the lines again, so they
    // belong before TEXT; a changed TEXTWIDTH or TEXTHEIGHT does lay the text out anew.
    return GuardSetProperty("TLabelNode", *this, k, value, [&] {
        if (k == "TEXT") SetText(value);
        else if (k == "TOGGLEONTEXTCOLOR") ToggleOnTextColor = ColorFromText(value);
        else if (k == "TOGGLEOFFTEXTCOLOR") ToggleOffTextColor = ColorFromText(value);
        else if (k == "TEXTCOLOR") TextColor = BaseTextColor = ColorFromText(value);
        else if (k == "TEXTALPHA") {
            // Both colours take the alpha, or the end of a flash would bring the old one back.
            SetAlpha(TextColor, PropInt(value));
            SetAlpha(BaseTextColor, PropInt(value));
        } else if (k == "TEXTALIGN") TextAlign = WordIndex(value, {"LEFT", "RIGHT", "CENTER", "WIDTH"});
        else if (k == "TEXTVERTALIGN") VertAlign = WordIndex(value, {"TOP", "CENTER", "BOTTOM"});
        else if (k == "FONTSIZE") FontSize = PropInt(value);
        else if (k == "TEXTLEFT") SetTextLeft(PropInt(value));
        else if (k == "TEXTTOP") SetTextTop(PropInt(value));
        else if (k == "TEXTWIDTH") SetTextWidth(PropInt(value));
        else if (k == "TEXTHEIGHT") SetTextHeight(PropInt(value));
        else if (k == "TEXTWRAP") Wrap = value == "1";
        else if (k == "TEXTSTYLE") TextStyle = WordIndex(value, {"NORMAL", "SHADOW", "OUTLINE"});
        else if (k == "SHADOWCOLOR") ShadowColor = ColorFromText(value);
        else return TImageNode::SetProperty(k, value);
        return true;
    });
}

// --- TEditNode -----------------------------------------------------------------------

void TEditNode::SetEdit(bool flag)
{
    // A repeated EDIT changes nothing, so the caret stays where the user left it.
    if (flag == Edit) return;
    Edit = flag;
    if (flag) {
        SetCaret(Length());
        CaretEnd();
    } else {
        SetCaret(-1);
    }
}

void TEditNode::SetText(const std::string& text)
{
    if (Caret < 0) {
        LayText(text);
        return;
    }
    // A text set while editing replaced the "|" too: left at its old index the
    // caret would erase a letter of the new text, and the next key would reach
    // past its end.
    LayText(text);
    LayEdited(Text + "|", Length());
}

void TEditNode::LayEdited(const std::string& text, int32_t caret)
{
    Caret = caret;
    LayText(text);
    // Done if the bar stands where the caret says, or if there is no caret to place.
    if (Caret < 0 || (Caret < Length() && Text[static_cast<size_t>(Caret)] == '|')) return;
    // Typed '@' and hex digits can close into a group that the layout decodes
    // to one letter, moving the "|" left of the caret index: find it again.
    const size_t from = static_cast<size_t>(std::max(0, std::min(Caret, Length() - 1)));
    // When '@' closes "@0416@|", the layout leaves one letter and the bar, while Caret is still 6.
    // The search starts at the last index, 1, and finds the bar there. It runs leftwards because
    // decoding shortens the text.
    const size_t bar = Text.empty() ? std::string::npos : Text.rfind('|', from);
    if (bar != std::string::npos) {
        Caret = static_cast<int32_t>(bar);
    } else {
        // No bar was found, so a new one goes at the end, where Caret already points.
        Caret = Length();
        LayText(Text + "|");
    }
}

void TEditNode::SetCaret(int32_t index)
{
    if (index == Caret) return;
    std::string t = Text;
    // The old bar comes out first, so index counts in the plain text: "ab|c" with index 1 becomes
    // "abc", then "a|bc". A negative index just takes the bar out, and one past the end is clamped
    // to the end.
    if (Caret >= 0 && Caret < static_cast<int32_t>(t.size())) t.erase(static_cast<size_t>(Caret), 1);
    const int32_t caret = index < 0 ? -1 : std::min(index, static_cast<int32_t>(t.size()));
    if (caret >= 0) t.insert(static_cast<size_t>(caret), 1, '|');
    LayEdited(t, caret);
}

void TEditNode::CaretLeft()
{
    if (Caret > 0) SetCaret(Caret - 1);
}

void TEditNode::CaretRight()
{
    // The bar itself counts in Length(), so Length() - 1 is its rightmost place.
    if (Caret < Length() - 1) SetCaret(Caret + 1);
}

void TEditNode::CaretHome()
{
    // With Caret at -1 this would put a bar in, so it is meant for edit mode; OnKeyDown checks
    // Edit before calling it.
    SetCaret(0);
}

void TEditNode::CaretEnd()
{
    SetCaret(Length() - 1);
}

void TEditNode::Backspace()
{
    // Covers both no caret and a caret with nothing to its left.
    if (Caret <= 0) return;
    CaretLeft();
    std::string t = Text;
    // CaretLeft has carried the bar over the letter, which now stands right of it: "ab|" becomes
    // "a|b", then "a|".
    t.erase(static_cast<size_t>(Caret) + 1, 1);
    LayEdited(t, Caret);
}

void TEditNode::DeleteChar()
{
    // At Length() - 1 the bar is the last char and nothing follows it to delete.
    if (Caret < 0 || Caret >= Length() - 1) return;
    std::string t = Text;
    t.erase(static_cast<size_t>(Caret) + 1, 1);
    LayEdited(t, Caret);
}

void TEditNode::InsertChar(int32_t code)
{
    // The bar counts towards MaxText while editing.
    if (Caret < 0 || Text.size() >= MaxText) return;
    const bool shifted = DeskTop && (DeskTop->ModifierFlags & MOD_SHIFT);
    const char c = KeyToChar(code, shifted);
    if (c == 0) return;
    std::string t = Text;
    // Inserting at the bar's index pushes the bar right, hence Caret + 1: "a|" with 'b' gives
    // "ab|" and caret 2.
    t.insert(static_cast<size_t>(Caret), 1, c);
    LayEdited(t, Caret + 1);
}

void TEditNode::Finish(const std::function<void(TSimpleNode*)>& native, const std::string& handler)
{
    // The native callback runs first, and also when there is no script handler; at that point Text
    // may still hold the bar.
    if (native) native(this);
    if (handler.empty()) return;
    const int32_t caret = Caret;
    // The bar is taken out so that EditText gets the plain text, and put back before the handler
    // runs, which then finds the node in its editing state.
    SetCaret(-1);
    // Quoted whole: typed text must never become Lua code.
    RunHandler("EditText = " + LuaQuote(Text));
    SetCaret(caret);
    RunHandler(handler);
}

void TEditNode::Enter()
{
    Finish(OnEnter, OnEnterText);
}

void TEditNode::Escape()
{
    Finish(OnEsc, OnEscText);
}

void TEditNode::ExeMethod(const std::string& name)
{
    if (rtl::UpperCase(name) == "ENTER") Enter();
    else TLabelNode::ExeMethod(name);
}

bool TEditNode::OnKeyDown(int32_t code)
{
    // The base class sees each key first, in edit mode or not.
    const bool taken = TLabelNode::OnKeyDown(code);
    if (!Edit) return taken;
    switch (code) {
    case 1: Escape(); break;
    case 14: Backspace(); break;
    case 28:
    case 156: Enter(); break;
    case 199: CaretHome(); break;
    case 203: CaretLeft(); break;
    case 205: CaretRight(); break;
    case 207: CaretEnd(); break;
    case 211: DeleteChar(); break;
    // Codes that give no character are dropped by InsertChar.
    default: InsertChar(code); break;
    }
    // While editing, every key counts as taken, even one that changed nothing, so
    // TInputIndex::KeyWalk stops here and offers it to no other node.
    return true;
}

void TEditNode::Assign(TSimpleNode* target)
{
    TLabelNode::Assign(target);
    auto* t = dynamic_cast<TEditNode*>(target);
    if (!t) return;
    // The two script handlers are copied below, but the native OnEnter and OnEsc callbacks are
    // not.
    t->SetEdit(Edit);
    t->OnEnterText = OnEnterText;
    t->OnEscText = OnEscText;
}

bool TEditNode::SetProperty(const std::string& key, const std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    return GuardSetProperty("TEditNode", *this, k, value, [&] {
        // Only "1" switches editing on; any other value switches it off and removes the caret.
        if (k == "EDIT") SetEdit(value == "1");
        else if (k == "ONENTER") OnEnterText = value;
        else if (k == "ONESC") OnEscText = value;
        else return TLabelNode::SetProperty(k, value);
        return true;
    });
}

// --- TTestPoint ----------------------------------------------------------------------

TTestPoint::TTestPoint()
{
    Ticked = true;
    Visible = true;
    Width = Height = 10;
    FillColor = BaseFillColor = 0x9FFF0000;
    FrameColor = BaseFrameColor = 0xFFFFFFFF;
}

void TTestPoint::NodeTick(int32_t dt)
{
    TMegaButton::NodeTick(dt);
    TBaseRenderUnit* bullet = nullptr;
    IShipsOps* ops = TEngine ? TEngine->GetShipsOps() : nullptr;
    if (!ops || !ops->FindBRUByPartOfName("bullet_", bullet) || !bullet) {
        // With no bullet to follow, the point is moved off the screen and the label keeps its last
        // text.
        CenterAt(-500, -300);
        return;
    }
    // The identity matrix serves as the view when the bullet has no camera.
    TD3DXMatrix view = IdentityMatrix;
    if (IViewportCamera* camera = bullet->GetCamera()) camera->GetViewMatrix(view);
    float cosAz = 0, sinAz = 0, distance = 0, sinElev = 0, azimuth = 0, elevation = 0;
    bullet->GetSphericalCoords(view, cosAz, sinAz, distance, sinElev, &azimuth, &elevation);
    // The sines are spread 300 pixels around (512, 384): sinAz 0.5 and sinElev 0 put the point at
    // (362, 384), so positive values move it left and up.
    CenterAt(static_cast<int32_t>(512 - 300 * sinAz), static_cast<int32_t>(384 - 300 * sinElev));
    constexpr float DegreesPerRadian = 57.3f;
    if (TextLayer) {
        TextLayer->SetFont(0xFFFFFFFF, 20);
        TextLayer->AddLine(100, 100, 0, false, std::to_string(azimuth * DegreesPerRadian));
        TextLayer->AddLine(100, 120, 0, false, std::to_string(elevation * DegreesPerRadian));
    }
    // Set before the setters and SetText below, as the layout reads FontSize when it runs.
    FontSize = 12;
    SetTextLeft(20);
    SetTextTop(30);
    SetTextWidth(100);
    SetTextHeight(100);
    SetTextColor(0xFFFFFFFF);
    // Rounded to whole degrees, where the lines above show the fraction: an azimuth of 0.5 is
    // 28.65 there and 29 here.
    SetText(std::to_string(std::lround(azimuth * DegreesPerRadian)) + "   " +
            std::to_string(std::lround(elevation * DegreesPerRadian)));
}

// --- Registration --------------------------------------------------------------------

void RegisterDrawingNodeClasses()
{
    // Registration builds no node: each entry pairs a name with a factory that makes a new object
    // per call. A name must be registered before nodes can be created by it.
    ClassManager().RegisterClass({"TImageNode", []() -> TEngineObject* { return new TImageNode(); }});
    ClassManager().RegisterClass({"TLabelNode", []() -> TEngineObject* { return new TLabelNode(); }});
    ClassManager().RegisterClass({"TEditNode", []() -> TEngineObject* { return new TEditNode(); }});
    ClassManager().RegisterClass({"TMegaButton", []() -> TEngineObject* { return new TMegaButton(); }});
    ClassManager().RegisterClass({"TTestPoint", []() -> TEngineObject* { return new TTestPoint(); }});
}
