/*
 * Turns interface strings, cp1251 text with UTF-16 units written as hex between '@' signs, into
 * wide text and lays it out for drawing. TTextLayer stores positioned lines together with the font
 * size and colour in force when each was added. Flush replays them into the output object's queue
 * if lines were added, then renders. The '#' codes stay in the text: measuring skips them, and the
 * replay or the word layout acts on them. TSmartText instead splits a label's text into coloured,
 * placed words, measuring through the global layer, which changes that layer's Size and
 * CurrentFont.
 */
#include "interface/IE_TextLayer.h"

#include "core/CoreServices.h"
#include "core/Errors.h"
#include "interface/IE_Start.h"
#include "platform/rtl.h"

TTextLayer* TextLayer = nullptr;

namespace {

bool IsHex(char16_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Expects a character that IsHex has accepted; anything outside the two tested ranges is taken as
// an upper-case digit.
int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// Reads four hex digits, highest first, so "0041" gives 0x0041, the letter A. The caller must have
// checked that all four exist and are hex digits.
char16_t Unit(const std::string& text, size_t at)
{
    char16_t u = 0;
    for (size_t k = 0; k < 4; ++k) u = char16_t(u << 4 | HexValue(text[at + k]));
    return u;
}

// Strips spaces only, not tabs or line ends. A text of nothing but spaces gives an empty string,
// because the second loop stops at a.
std::u16string Trimmed(const std::u16string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && s[a] == u' ') ++a;
    while (b > a && s[b - 1] == u' ') --b;
    return s.substr(a, b - a);
}

// Top byte from the first colour, the rest from the second: 0x80FFFFFF and 0xFF112233 give
// 0x80112233.
uint32_t WithAlphaOf(uint32_t alphaFrom, uint32_t rgbFrom)
{
    return (alphaFrom & 0xFF000000u) | (rgbFrom & 0x00FFFFFFu);
}

// Opaque white stands in while there is no colour table.
uint32_t TableColour(int32_t index)
{
    return SysColorTable ? SysColorTable->GetColor(index) : 0xFFFFFFFFu;
}

}  // namespace

std::u16string DecodeInterfaceText(const std::string& text, bool strict)
{
    std::u16string out;
    if (strict) {
        // The script functions' decoder: '@' switches hex groups on and off,
        // and a group that is no hex number ends the program.
        bool hex = false;
        size_t i = 0;
        while (i < text.size()) {
            if (text[i] == '@') {
                hex = !hex;
                // Only the sign is skipped here, so several groups may stand between one pair:
                // "@00410042@" gives two characters.
                ++i;
            } else if (hex && i + 1 != text.size()) {
                const std::string group = text.substr(i, 4);
                bool ok = group.size() == 4;
                for (char c : group) ok = ok && IsHex(char16_t(static_cast<unsigned char>(c)));
                if (!ok) {
                    ReportError("HexStr2WideString: we try convert \"" + group + "\" into hex (\"" + text + "\")",
                                "mhl");
                    return out;
                }
                out += Unit(text, i);
                i += 4;
            } else {
                out += rtl::Cp1251ToWide(static_cast<unsigned char>(text[i]));
                ++i;
            }
        }
        return out;
    }
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '@') {
            const size_t close = text.find('@', i + 1);
            // The digits must fill whole groups of four. "@@" passes with none and gives no
            // output.
            bool ok = close != std::string::npos && (close - i - 1) % 4 == 0;
            for (size_t k = i + 1; ok && k < close; ++k) ok = IsHex(char16_t(static_cast<unsigned char>(text[k])));
            if (ok) {
                for (size_t k = i + 1; k < close; k += 4) out += Unit(text, k);
                i = close + 1;
                continue;
            }
            // Shown as it stands: a broken group is text, not a fault.
        }
        // After a broken group only the '@' is consumed, so its digits follow as plain text and
        // the next '@' is tried as a new opening sign.
        out += rtl::Cp1251ToWide(static_cast<unsigned char>(text[i]));
        ++i;
    }
    return out;
}

// The reverse of the lenient decoding. A character outside cp1251 gets a hex group of its own, and
// so does '@' itself, as "@0040@", since a bare one could be read back as the start of a group.
std::string EncodeInterfaceText(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text) {
        const int32_t b = rtl::WideToCp1251(c);
        if (b >= 0 && c != u'@') {
            out += static_cast<char>(b);
        } else {
            out += "@" + rtl::IntToHex(c, 4) + "@";
        }
    }
    return out;
}

// --- TTextLayer ---------------------------------------------------------------------------

TTextLayer::~TTextLayer()
{
    // The global is cleared only if it still points here, so destroying an older layer leaves a
    // newer one in place.
    if (TextLayer == this) TextLayer = nullptr;
    if (TextOutObj_) TextOutObj_->Free();
}

void TTextLayer::Create(uint8_t mode)
{
    Mode = mode;
    // Any other mode sets up no output object or font, which is why the other methods test
    // TextOut_ and CurrentFont before use.
    if (mode != 1) return;
    Size = 11;
    FaceName = "Verdana";
    Colour = 0xFFFFFFFF;
    // A repeated call keeps the output object it already has.
    if (!TextOutObj_) {
        TextOutObj_ = new TextOutGDIClass();
        TextOutObj_->Init();
    }
    TextOut_ = TextOutObj_;
    TEngineObject* font = nullptr;
    if (!TextOut_->GetFontLib() || !TextOut_->GetFontLib()->FindFont(FaceName, Size, font)) {
        ReportError("TTextLayer.Create: tlGDI: not fTextOut.GetFontLib.GetFont(" + FaceName + ")", "mhl");
        return;
    }
    CurrentFont = dynamic_cast<IFontInterface*>(font);
}

// Shared by SetFont, GetLineWidth and ReparseLines, so the error text names GetLineWidth whichever
// of them asked. Callers must cope with nullptr.
IFontInterface* TTextLayer::FontOfSize(int32_t size)
{
    IFontInterface* font = TextOut_ && TextOut_->GetFontLib() ? TextOut_->GetFontLib()->GetFont(float(size)) : nullptr;
    if (!font) ReportError("TTextLayer.GetLineWidth", "mhl");
    return font;
}

void TTextLayer::SetFont(uint32_t colour, float size)
{
    Colour = colour;
    Size = int32_t(rtl::Round(size));
    // If the lookup fails the previous font stays, so measuring still works.
    if (IFontInterface* f = FontOfSize(Size)) CurrentFont = f;
    // Size changes after the lookup, so the font is requested for -1 while lines added later are
    // stored with 13.
    if (size == -1) Size = 13;
}

void TTextLayer::AddLine(int32_t x, int32_t y, float extraSpacing, bool continueColour, const std::string& text)
{
    AddLine(x, y, extraSpacing, continueColour, DecodeInterfaceText(text, false));
}

// The line takes a copy of the current size, colour, face and outline, so later changes to the
// layer don't touch lines already added. LinesAdded makes the next Flush rebuild the queue.
void TTextLayer::AddLine(int32_t x, int32_t y, float extraSpacing, bool continueColour, std::u16string text)
{
    if (TextOut_) TextOut_->CheckVertexLimit("TTextLayer.AddLine fault - out of vertex limit: ");
    auto line = std::make_unique<TALine>();
    line->X = x;
    line->Y = y;
    line->Text = std::move(text);
    line->Size = float(Size);
    line->Colour = Colour;
    line->ContinueColour = continueColour;
    line->ExtraSpacing = extraSpacing;
    line->FaceName = FaceName;
    line->OutlineMode = OutlineMode;
    line->OutlineColour = OutlineColour;
    Lines_.push_back(std::move(line));
    LinesAdded = true;
}

void TTextLayer::AddAlignedLine(const TTextRect& rect, const std::string& text, bool continueColour,
                                int32_t alignment)
{
    AddAlignedLine(rect, DecodeInterfaceText(text, false), continueColour, alignment);
}

void TTextLayer::AddAlignedLine(const TTextRect& rect, const std::u16string& text, bool continueColour,
                                int32_t alignment)
{
    // Measured with CurrentFont, so the wanted font must be set before the call.
    const auto width = int32_t(rtl::Round(TextWidth(text)));
    int32_t x = rect.Left;
    float extra = 0;
    switch (alignment) {
    case TA_RIGHT: x = rect.Right - width; break;
    // For a rectangle from 100 to 300 and a text 50 wide, x is 100 + (200 - 50) / 2 = 175.
    case TA_CENTER: x = rect.Left + (rect.Right - rect.Left - width) / 2; break;
    case TA_JUSTIFY: {
        int32_t spaces = 0;
        for (char16_t c : text) spaces += c == u' ';
        // Without spaces the line stays left-aligned.
        extra = spaces ? float(rect.Right - rect.Left - width) / float(spaces) : 0.0f;
        break;
    }
    default: break;
    }
    AddLine(x, rect.Top, extra, continueColour, text);
}

// Wrapped words keep their trailing space; trimming stops it from shifting right-aligned or
// centred lines and from counting as a gap when justifying.
void TTextLayer::EmitLine(const TTextRect& rect, const std::u16string& text, bool continueColour, int32_t alignment)
{
    AddAlignedLine(rect, Trimmed(text), continueColour, alignment);
}

// Wraps the text at spaces and at the codes #< and #R, and returns the height used. With
// measureOnly the same steps run but no line is added, so a caller can learn the height first.
int32_t TTextLayer::AddText(const TTextRect& rect, const std::string& source, bool measureOnly, int32_t alignment)
{
    std::u16string text = DecodeInterfaceText(source, false);
    if (text.empty()) return 0;
    // A '#' with no partner is left out where the program used to end.
    if (text.back() == u'#') text.pop_back();

    std::vector<TIdiom> idioms;
    std::u16string word;
    auto endWord = [&](bool breakAfter) {
        idioms.push_back({word, TextWidth(word), breakAfter});
        word.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'#' && i + 1 < text.size()) {
            const char16_t p = text[i + 1];
            ++i;
            if (p == u'<' || p == u'R') {
                // Ends the word even when it is empty, so "a#R#Rb" gives a blank line between a
                // and b.
                endWord(true);
            } else {
                // Other codes stay inside the word for ReparseLines to act on; TextWidth gives
                // them no width.
                word += c;
                word += p;
            }
        } else if (c == u' ') {
            word += c;
            endWord(false);
        } else {
            word += c;
        }
    }
    if (!word.empty()) endWord(false);
    if (idioms.empty()) return 0;

    const int32_t width = rect.Right - rect.Left;
    int32_t y = rect.Top;
    bool first = true;
    std::u16string line = idioms[0].Text;
    float lineWidth = idioms[0].Width;
    auto emit = [&]() {
        // Lines after the first continue the colour, so a colour code still holds after a wrap.
        if (!measureOnly)
            EmitLine({rect.Left, y, rect.Left + width, y + 20}, line, !first, alignment);
        first = false;
        y = int32_t(rtl::Round(double(y) + LineHeight(float(Size))));
        line.clear();
        lineWidth = 0;
    };
    for (size_t k = 1; k < idioms.size(); ++k) {
        const TIdiom& prev = idioms[k - 1];
        const TIdiom& next = idioms[k];
        // A line already wider than the rectangle, as after one overlong word, takes nothing more;
        // words are not split. Otherwise the next word must fit: 60 and then 50 in a width of 100
        // makes 110, so the 50 starts a new line.
        if (float(width) >= lineWidth && !prev.BreakAfter) {
            if (lineWidth + next.Width > float(width)) emit();
        } else {
            emit();
        }
        line += next.Text;
        lineWidth += next.Width;
    }
    emit();
    return y - rect.Top;
}

// Result in interface units: advances are in screen pixels, hence the division by ScreenScaleX. A
// '#' and the character after it count as nothing, even for codes that move or draw something.
// Without a font the width is 0.
float TTextLayer::TextWidth(const std::u16string& text)
{
    if (!CurrentFont) return 0;
    float sum = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'#') {
            ++i;
            continue;
        }
        sum += CurrentFont->GetAdvance(text[i]) / ScreenScaleX;
    }
    return sum;
}

float TTextLayer::GetLineWidth(const std::string& text, float size)
{
    return GetLineWidth(DecodeInterfaceText(text, false), size);
}

// Leaves Size and CurrentFont changed, so lines added afterwards take this size unless SetFont is
// called again.
float TTextLayer::GetLineWidth(const std::u16string& text, float size)
{
    Size = int32_t(rtl::Round(size));
    if (IFontInterface* f = FontOfSize(Size)) CurrentFont = f;
    return TextWidth(text);
}

// Cuts between characters, not words, and encodes each piece again. The character that reaches the
// width stays in its piece: with advances of 10 and a width of 30, pieces hold three characters.
// Advances are summed without the screen scale that TextWidth divides out.
void TTextLayer::WrapByWidth(const std::string& source, int32_t width, std::vector<std::string>& list)
{
    list.clear();
    const std::u16string text = DecodeInterfaceText(source, false);
    IFontInterface* font = WrapFont_ ? WrapFont_ : CurrentFont;
    std::u16string collected;
    float running = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        collected += text[i];
        if (text[i] == u'#') {
            // A code is copied whole, so a cut can't separate '#' from its character.
            if (i + 1 < text.size()) collected += text[++i];
            continue;
        }
        if (font) running += font->GetAdvance(text[i]);
        if (float(width) <= running) {
            list.push_back(EncodeInterfaceText(collected));
            collected.clear();
            running = 0;
        }
    }
    if (!collected.empty()) list.push_back(EncodeInterfaceText(collected));
}

void TTextLayer::Clear()
{
    Lines_.clear();
    if (TextOut_) TextOut_->ClearQueue();
}

void TTextLayer::Flush()
{
    if (!TextOut_) return;
    if (LinesAdded) ReparseLines();
    TextOut_->Render();
}

// Rebuilds the whole queue from the stored lines, turning interface units into screen pixels.
// ReparseColour_ outlives each line, so a line with ContinueColour starts in the colour the one
// before ended with; lines must therefore be replayed in the order they were added.
void TTextLayer::ReparseLines()
{
    TextOut_->CheckVertexLimit("TTextLayer.ReparseLines fault - out of vertex limit: ");
    LinesAdded = false;
    TextOut_->BeginFrame(0);
    for (const auto& line : Lines_) {
        float x = float(line->X) * ScreenScaleX;
        const float y = float(line->Y) * ScreenScaleY;
        // Set before the font test, so a line skipped for want of a font still passes its colour
        // on.
        if (!line->ContinueColour) ReparseColour_ = line->Colour;
        IFontInterface* font = FontOfSize(int32_t(rtl::Round(line->Size)));
        if (!font) continue;
        CurrentFont = font;
        TextOut_->SetFont(font);
        const std::u16string& t = line->Text;
        bool stop = false;
        for (size_t i = 0; i < t.size() && !stop; ++i) {
            const char16_t c = t[i];
            // Justified lines widen here, at each space, on top of the space's own advance.
            if (c == u' ') x += line->ExtraSpacing;
            if (c == u'#') {
                if (++i >= t.size()) break;  // a trailing '#' draws nothing
                const char16_t p = t[i];
                if (p == u'0') {
                    ReparseColour_ = line->Colour;
                } else if (p >= u'1' && p <= u'9') {
                    // The table supplies only the colour; the line's own alpha is kept, so a faded
                    // line fades as a whole.
                    ReparseColour_ = WithAlphaOf(line->Colour, TableColour(p - u'0'));
                } else if (p == u't') {
                    for (int k = 0; k < 2; ++k) {
                        TextOut_->QueueChar(ReparseColour_, u' ', x, y, line->OutlineMode, line->OutlineColour);
                        x += font->GetAdvance(u' ');
                    }
                } else if (p == u'F') {
                    const auto side = int32_t(rtl::Round(line->Size * ScreenScaleX));
                    const auto left = int32_t(rtl::Round(x)), top = int32_t(rtl::Round(y));
                    TextOut_->FillRect({left, top, left + side, top + side}, ReparseColour_);
                    // The rest of the line is dropped after the filled square, as it is after the
                    // grid.
                    stop = true;
                } else if (p == u'G') {
                    DrawGrid();
                    stop = true;
                }
                // Codes not listed above are swallowed along with their '#'.
                continue;
            }
            TextOut_->QueueChar(ReparseColour_, c, x, y, line->OutlineMode, line->OutlineColour);
            x += font->GetAdvance(c);
        }
    }
    TextOut_->EndFrame();
}

// Lines every 10 interface units, x from 0 to 1020 and y from 0 to 760, with every tenth one more
// opaque.
void TTextLayer::DrawGrid()
{
    for (int i = 0; i <= 102; ++i) {
        const float x = float(i) * 10.0f * ScreenScaleX;
        TextOut_->QueueLine(x, 0, x, 767.0f * ScreenScaleY, i % 10 == 0 ? 0x7F7FFF7Fu : 0x2F7FFF7Fu);
    }
    for (int i = 0; i <= 76; ++i) {
        const float y = float(i) * 10.0f * ScreenScaleY;
        TextOut_->QueueLine(0, y, 1023.0f * ScreenScaleX, y, i % 10 == 0 ? 0x7F7FFF7Fu : 0x2F7FFF7Fu);
    }
}

// --- TSmartText ------------------------------------------------------------------------------

void TSmartText::SetText(const std::u16string& text)
{
    // The same text again costs nothing, but a change to the label alone doesn't cause a new
    // layout here.
    if (text == Text) return;
    Text = text;
    if (!Text.empty()) Layout();
}

// Works in three passes: cut the text into words, give each a line number and x, then turn line
// numbers into rows. Each word has a single colour, because every '#' code ends the word before
// it.
void TSmartText::Layout()
{
    Words.clear();
    if (!Label) return;
    const TSmartTextLabel& label = *Label;
    uint32_t colour = label.Colour;
    bool startsLine = false;
    std::u16string word;
    auto endWord = [&]() {
        if (word.empty()) return;
        TScreenLine w;
        w.Text = word;
        w.Colour = colour;
        w.StartsLine = startsLine;
        // The mark waits for the next non-empty word, so several #R in a row make one break,
        // unlike in AddText.
        startsLine = false;
        w.Width = TextLayer ? int32_t(rtl::Round(TextLayer->GetLineWidth(word, label.FontSize))) : 0;
        Words.push_back(std::move(w));
        word.clear();
    };
    for (size_t i = 0; i < Text.size(); ++i) {
        const char16_t c = Text[i];
        if (c == u'#') {
            endWord();
            if (++i >= Text.size()) break;
            const char16_t p = Text[i];
            if (p == u'0') colour = label.Colour;
            else if (p >= u'1' && p <= u'9') colour = TableColour(p - u'0');
            else if (p == u'R') startsLine = true;
        } else if (c == u' ') {
            endWord();
            // A space becomes a word of its own, with its own width, and can be wrapped like one.
            word.assign(1, u' ');  // assigning the literal set off GCC 12's false overlap warning
            endWord();
        } else {
            word += c;
        }
    }
    endWord();

    // Lines: numbers, and x from the alignment.
    int32_t number = 0, lineWidth = 0;
    size_t lineStart = 0;
    // Places the words from lineStart up to end. It reads lineWidth, so it has to run before that
    // is reset for the next line.
    auto finish = [&](size_t end) {
        int32_t x = 0;
        if (label.Alignment == 1) x = label.TextWidth - lineWidth;
        else if (label.Alignment == 2) x = (label.TextWidth - lineWidth) / 2;
        for (size_t k = lineStart; k < end; ++k) {
            Words[k].X = x;
            x += Words[k].Width;
        }
        lineStart = end;
    };
    for (size_t k = 0; k < Words.size(); ++k) {
        TScreenLine& w = Words[k];
        if (w.StartsLine) {
            finish(k);
            ++number;
            lineWidth = 0;
        }
        // The test on lineStart keeps an overlong word from leaving an empty line before it. With
        // widths 60, 10 and 50 in 100, the third would reach 120 and opens the next line.
        if (lineWidth + w.Width > label.TextWidth && k > lineStart) {
            finish(k);
            ++number;
            lineWidth = w.Width;
        } else {
            lineWidth += w.Width;
        }
        w.LineNumber = number;
    }
    finish(Words.size());

    // Rows.
    const auto size = int32_t(rtl::Round(label.FontSize));
    int32_t y = 0;
    if (label.VAlignment == 1) y = (label.TextHeight - number * size) / 2;
    else if (label.VAlignment == 2) y = label.TextHeight - number * size;
    // Starts from the first word's own number, which is 1 after a leading #R, so that word doesn't
    // step down a row.
    int32_t previous = Words.empty() ? 0 : Words[0].LineNumber;
    for (TScreenLine& w : Words) {
        w.Visible = 0 <= y && y <= label.TextHeight;
        if (w.LineNumber != previous) y += size;
        previous = w.LineNumber;
        w.Y = y;
        w.ScreenX = label.Left + w.X + label.TextX;
        w.ScreenY = label.Top + w.Y + label.TextY;
    }
}
