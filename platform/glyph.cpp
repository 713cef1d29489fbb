/*
 * Lists the system's scalable fonts through fontconfig, draws single characters through FreeType
 * into a small grey cell, and blends lines of text from those cells. One source object is shared
 * by the process: it is made at the first call of Source unless a caller has set another.
 * ReadSystemFacesAhead only helps when it runs before that, since the font source collects its
 * faces once, in its constructor, and takes the pending list there. DrawText goes through
 * whichever source is current, so with the fake source its output depends on no installed font.
 */
#include "platform/glyph.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SIZES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <future>
#include <iterator>
#include <map>
#include <system_error>
#include <tuple>

#include "platform/fs.h"
#include "platform/rtl.h"
#include "platform/sys.h"

namespace glyph {

namespace {

struct TFaceFile {
    std::string Family;
    std::string Style;
    std::string File;
    int Index = 0;
    int Weight = 400;  // fontconfig's scale turned into the usual 100..900
};

// Tests from the heaviest down, so a weight between two named values falls to the lower one:
// fontconfig's book weight of 75 lies under regular (80) and gives 300.
int WeightFromFc(int fc)
{
    if (fc >= FC_WEIGHT_BLACK) return 900;
    if (fc >= FC_WEIGHT_EXTRABOLD) return 800;
    if (fc >= FC_WEIGHT_BOLD) return 700;
    if (fc >= FC_WEIGHT_DEMIBOLD) return 600;
    if (fc >= FC_WEIGHT_MEDIUM) return 500;
    if (fc >= FC_WEIGHT_REGULAR) return 400;
    if (fc >= FC_WEIGHT_LIGHT) return 300;
    return 200;
}

// Every scalable face fontconfig lists, in its order.
std::vector<TFaceFile> ReadSystemFaces()
{
    std::vector<TFaceFile> faces;
    // Loads a configuration of its own instead of using the process-wide one, so it can be
    // destroyed at the end and the read can run on another thread.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return faces;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FILE, FC_INDEX, FC_WEIGHT, nullptr);
    FcFontSet* set = FcFontList(config, pattern, objects);
    if (set) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* family = nullptr;
            FcChar8* style = nullptr;
            FcChar8* file = nullptr;
            int index = 0, weight = FC_WEIGHT_REGULAR;
            // A face without a family or a file cannot be named or opened and is skipped. A
            // missing style, index or weight keeps its default.
            if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch) continue;
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
            FcPatternGetString(set->fonts[i], FC_STYLE, 0, &style);
            FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
            FcPatternGetInteger(set->fonts[i], FC_WEIGHT, 0, &weight);
            TFaceFile f;
            // The strings belong to the font set, so they are copied before the set is destroyed.
            f.Family = reinterpret_cast<const char*>(family);
            f.Style = style ? reinterpret_cast<const char*>(style) : "";
            f.File = reinterpret_cast<const char*>(file);
            f.Index = index;
            f.Weight = WeightFromFc(weight);
            faces.push_back(f);
        }
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return faces;
}

// The list being read ahead (ReadSystemFacesAhead), until a source takes it.
std::future<std::vector<TFaceFile>>& FacesAhead()
{
    static std::future<std::vector<TFaceFile>> ahead;
    return ahead;
}

std::vector<TFaceFile> TakeSystemFaces()
{
    // Waits for the read to finish if it is still running. Taking the result leaves the future
    // invalid, so a source made later reads the list afresh.
    if (FacesAhead().valid()) return FacesAhead().get();
    return ReadSystemFaces();
}

// Names_[i] is the full name of Faces_[i]; both are filled in the constructor and stay unchanged,
// which Draw relies on. FreeType faces are opened on demand and kept until the source is
// destroyed.
class TFreeTypeSource final : public ISource {
public:
    explicit TFreeTypeSource(const std::string& besideProgram)
    {
        // Without the library the names are still listed, but Draw only clears the cell.
        if (FT_Init_FreeType(&Library_) != 0) Library_ = nullptr;
        if (Library_ && !besideProgram.empty() && fs::FileExists(besideProgram)) AddFile(besideProgram);
        AddSystemFaces();
        // Faces with equal names keep the order they were found in, the file beside the program
        // first. The names are made after the sort so that both lists share their indices.
        std::stable_sort(Faces_.begin(), Faces_.end(),
                         [](const TFaceFile& a, const TFaceFile& b) { return FullName(a) < FullName(b); });
        for (const TFaceFile& f : Faces_) Names_.push_back(FullName(f));
    }
    ~TFreeTypeSource() override
    {
        // The faces go before the library, because closing the library frees any face still open
        // and would leave these handles dangling.
        for (auto& [key, face] : Open_) FT_Done_Face(face);
        if (Library_) FT_Done_FreeType(Library_);
    }
    TFreeTypeSource(const TFreeTypeSource&) = delete;
    TFreeTypeSource& operator=(const TFreeTypeSource&) = delete;

    const std::vector<std::string>& FullNames() override { return Names_; }

    std::string FallbackFace() override
    {
        // The plain upright style of the family.
        const TFaceFile* best = nullptr;
        // Picks the weight nearest 400; on a tie the first face stays. A bold at 700 is 300 away
        // and loses to a regular at 400.
        for (const TFaceFile& f : Faces_)
            if (f.Family == "DejaVu Sans" && !IsSlanted(f) && !IsCondensed(f) &&
                (!best || std::abs(f.Weight - 400) < std::abs(best->Weight - 400)))
                best = &f;
        return best ? FullName(*best) : std::string();
    }

    void Draw(const std::string& fullName, int32_t size, int32_t weight, char16_t code, TCell& cell) override
    {
        std::fill(std::begin(cell.Grey), std::end(cell.Grey), uint8_t(0));
        if (size <= 0 || !Library_) return;
        // The names are the faces' full names, made once (the last match wins).
        const TFaceFile* asked = nullptr;
        for (size_t i = 0; i < Faces_.size(); ++i)
            if (Names_[i] == fullName) asked = &Faces_[i];
        if (!asked) return;
        const TFaceFile* use = asked;
        bool embolden = false;
        // Starts from the asked face and moves only to heavier ones of the same slant and width. A
        // family with 400 and 700 draws with the 700 face; one with 400 alone is emboldened
        // instead.
        if (weight >= 700) {
            // The family's boldest upright style, as a bold request would get.
            for (const TFaceFile& f : Faces_)
                if (f.Family == asked->Family && f.Weight > use->Weight && IsSlanted(f) == IsSlanted(*asked) &&
                    IsCondensed(f) == IsCondensed(*asked))
                    use = &f;
            embolden = use->Weight < 700;
        }
        FT_Face face = OpenFace(*use, size);
        if (!face) return;
        if (FT_Load_Char(face, code, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return;
        FT_GlyphSlot slot = face->glyph;
        // The product is the em size in 1/64 pixel, so the strokes grow by 1/24 em: an em of 48
        // pixels is 3072, which gives 128, or 2 pixels. This must precede rendering, while the
        // glyph is still an outline.
        if (embolden && slot->format == FT_GLYPH_FORMAT_OUTLINE)
            FT_Outline_Embolden(&slot->outline, FT_MulFix(face->units_per_EM, face->size->metrics.y_scale) / 24);
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return;
        const FT_Bitmap& bm = slot->bitmap;
        // Adding 32 before the shift rounds 1/64 pixels to the nearest whole: 960 gives 15, so the
        // baseline is row 16. A bitmap_top of 12 then starts the glyph at row 4.
        const int baseline = 1 + int((face->size->metrics.ascender + 32) >> 6);
        const int left = 1 + slot->bitmap_left;
        const int top = baseline - slot->bitmap_top;
        for (unsigned r = 0; r < bm.rows; ++r) {
            const int y = top + int(r);
            if (y < 0 || y >= CellSize) continue;
            // The pitch may be negative, and the signed cast keeps the product from wrapping as
            // unsigned.
            const unsigned char* row = bm.buffer + std::ptrdiff_t(r) * bm.pitch;
            for (unsigned c = 0; c < bm.width; ++c) {
                const int x = left + int(c);
                if (x < 0 || x >= CellSize) continue;
                cell.Grey[y * CellSize + x] = std::max(cell.Grey[y * CellSize + x], row[c]);
            }
        }
    }

private:
    static std::string FullName(const TFaceFile& f) { return f.Style.empty() ? f.Family : f.Family + " " + f.Style; }
    static bool IsSlanted(const TFaceFile& f)
    {
        return f.Style.find("Italic") != std::string::npos || f.Style.find("Oblique") != std::string::npos;
    }

    static bool IsCondensed(const TFaceFile& f) { return f.Style.find("Condensed") != std::string::npos; }

    // Opens the file's first face only to read its names and bold flag, and closes it again. A
    // file that cannot be opened or scaled adds nothing.
    void AddFile(const std::string& file)
    {
        FT_Face face = nullptr;
        if (FT_New_Face(Library_, file.c_str(), 0, &face) != 0) return;
        if (FT_IS_SCALABLE(face) && face->family_name) {
            TFaceFile f;
            f.Family = face->family_name;
            f.Style = face->style_name ? face->style_name : "";
            f.File = file;
            f.Weight = (face->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
            Faces_.push_back(f);
        }
        FT_Done_Face(face);
    }

    void AddSystemFaces()
    {
        std::vector<TFaceFile> faces = TakeSystemFaces();
        Faces_.insert(Faces_.end(), std::make_move_iterator(faces.begin()), std::make_move_iterator(faces.end()));
    }

    FT_Face OpenFace(const TFaceFile& f, int32_t size)
    {
        // The size is part of the key because it is set on the face itself: one handle shared by
        // two sizes would need a new request at every switch. Failures are not stored, so the next
        // Draw tries again.
        const auto key = std::make_tuple(f.File, f.Index, size);
        auto it = Open_.find(key);
        if (it != Open_.end()) return it->second;
        FT_Face face = nullptr;
        if (FT_New_Face(Library_, f.File.c_str(), f.Index, &face) != 0) return nullptr;
        // The cell height, ascender to descender, is the size, as a
        // positive font height asks for.
        FT_Size_RequestRec req{};
        req.type = FT_SIZE_REQUEST_TYPE_CELL;
        req.width = 0;
        // Sizes are in 1/64 pixel: 16 becomes 1024.
        req.height = FT_Long(size) << 6;
        if (FT_Request_Size(face, &req) != 0) {
            FT_Done_Face(face);
            return nullptr;
        }
        Open_[key] = face;
        return face;
    }

    FT_Library Library_ = nullptr;
    std::vector<TFaceFile> Faces_;
    std::vector<std::string> Names_;
    std::map<std::tuple<std::string, int, int32_t>, FT_Face> Open_;
};

class TFakeSource final : public ISource {
public:
    TFakeSource(std::vector<std::string> names, std::function<int(char16_t)> width)
        : Names_(std::move(names)), Width_(std::move(width))
    {
        std::stable_sort(Names_.begin(), Names_.end());
        for (const std::string& n : Names_)
            if (Fallback_.empty() && n.rfind("DejaVu Sans", 0) == 0) Fallback_ = n;
    }
    const std::vector<std::string>& FullNames() override { return Names_; }
    std::string FallbackFace() override { return Fallback_; }
    void Draw(const std::string& fullName, int32_t size, int32_t, char16_t code, TCell& cell) override
    {
        std::fill(std::begin(cell.Grey), std::end(cell.Grey), uint8_t(0));
        if (std::find(Names_.begin(), Names_.end(), fullName) == Names_.end()) return;
        // Width 5 at size 10 lights columns 1 to 5 of rows 1 to 10. The limit of 62 leaves a dark
        // border, and no width function means a blank glyph.
        const int w = std::min(Width_ ? Width_(code) : 0, CellSize - 2);
        const int rows = std::min<int32_t>(size, CellSize - 2);
        for (int y = 1; y <= rows; ++y)
            for (int x = 1; x <= w; ++x) cell.Grey[y * CellSize + x] = 255;
    }

private:
    std::vector<std::string> Names_;
    std::string Fallback_;
    std::function<int(char16_t)> Width_;
};

std::unique_ptr<ISource>& Current()
{
    static std::unique_ptr<ISource> source;
    return source;
}

// UTF-8 to code units; broken bytes become '?'.
std::u16string Utf8ToUnits(const std::string& s)
{
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The defaults stand for any byte that starts no complete one-, two- or three-byte form.
        // Only that byte is skipped, so a four-byte sequence becomes four question marks.
        uint32_t cp = '?';
        size_t n = 1;
        if (b < 0x80) {
            cp = b;
        } else if ((b >> 5) == 6 && i + 1 < s.size()) {
            // Five bits of the lead byte and six of the next: C3 A9 gives 0xC0 | 0x29 = 0xE9.
            cp = (b & 0x1Fu) << 6 | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
            n = 2;
        } else if ((b >> 4) == 14 && i + 2 < s.size()) {
            cp = (b & 0x0Fu) << 12 | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6 |
                 (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
            n = 3;
        }
        out += static_cast<char16_t>(cp);
        i += n;
    }
    return out;
}

}  // namespace

ISource& Source()
{
    auto& s = Current();
    if (!s) s = CreateFreeTypeSource(sys::GameFolder() + "/verdana.ttf");
    return *s;
}

void ReadSystemFacesAhead()
{
    // A second call while a list is still waiting does nothing, so the fonts are not read twice.
    if (Current() || FacesAhead().valid()) return;
    try {
        FacesAhead() = std::async(std::launch::async, ReadSystemFaces);
    } catch (const std::system_error&) {
        // No thread to spare: the source reads the list itself.
    }
}

void SetSource(std::unique_ptr<ISource> source)
{
    // Destroys the former source, so references obtained from Source before this call are no
    // longer valid.
    Current() = std::move(source);
}

std::unique_ptr<ISource> CreateFreeTypeSource(const std::string& besideProgram)
{
    return std::make_unique<TFreeTypeSource>(besideProgram);
}

std::unique_ptr<ISource> CreateFakeSource(std::vector<std::string> names, std::function<int(char16_t)> width)
{
    return std::make_unique<TFakeSource>(std::move(names), std::move(width));
}

void DrawText(uint8_t* pixels, int32_t w, int32_t h, int32_t pitch, int32_t x, int32_t y, int32_t size,
              uint32_t colour, const std::string& utf8)
{
    ISource& source = Source();
    const std::string face = source.FallbackFace();
    if (face.empty() || !pixels) return;
    TCell cell;
    for (char16_t code : Utf8ToUnits(utf8)) {
        source.Draw(face, size, 400, code, cell);
        int right = 0;
        for (int cy = 0; cy < CellSize; ++cy)
            for (int cx = 0; cx < CellSize; ++cx) {
                const uint8_t g = cell.Grey[cy * CellSize + cx];
                if (!g) continue;
                // Measured before clipping, so characters outside the picture still move the
                // following ones along.
                right = std::max(right, cx);
                const int px = x + cx, py = y + cy;
                if (px < 0 || py < 0 || px >= w || py >= h) continue;
                uint8_t* p = pixels + std::ptrdiff_t(py) * pitch + std::ptrdiff_t(px) * 4;
                // The lowest byte of 0xRRGGBB is blue, which matches the B, G, R order of the
                // pixels.
                const uint32_t src[3] = {colour & 255, colour >> 8 & 255, colour >> 16 & 255};
                // Grey 255 replaces the pixel and lower levels mix: 255 over 0 at grey 128 gives
                // 128.
                for (int k = 0; k < 3; ++k) p[k] = uint8_t((src[k] * g + p[k] * (255u - g)) / 255u);
                p[3] = 255;
            }
        // The same advance as the interface's glyph analysis.
        x += right < 1 ? int32_t(rtl::Round(size * 0.5)) : right + int32_t(rtl::Round(right * 0.1 + 0.5));
    }
}

}  // namespace glyph
