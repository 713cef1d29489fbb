#pragma once
// Fonts by name and pixel size and single glyphs drawn into a small grey
// cell: what the interface's text needs of a font system.
// - the list of faces: full names (family and style), sorted, stable for a run;
//   only scalable faces, so every face fits every size;
// - "verdana.ttf" beside the program joins the list when it is there;
// - one UTF-16 code unit drawn anti-aliased into a 64 x 64 cell at (1, 1),
//   its baseline at 1 + the face's ascender;
// - a size is the cell height (ascender - descender) in pixels;
// - a fake source for tests: glyph c lit in columns 1..w(c).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace glyph {

inline constexpr int CellSize = 64;

// One grey level a pixel, the top row first; 0 is unlit.
struct TCell {
    uint8_t Grey[CellSize * CellSize] = {};
};

class ISource {
public:
    virtual ~ISource() = default;
    // Every face's full name, sorted.
    virtual const std::vector<std::string>& FullNames() = 0;
    // The face that stands in for a name no full name holds (empty: none).
    virtual std::string FallbackFace() = 0;
    // Clears the cell and draws code with the face of that full name at size
    // pixels. weight 700 and above asks for the family's boldest style; a
    // family without a bold style is emboldened. An unknown face draws nothing.
    virtual void Draw(const std::string& fullName, int32_t size, int32_t weight, char16_t code, TCell& cell) = 0;
};

// The source in use: FreeType and fontconfig, made on first use (the font
// in the game folder, sys::GameFolder()).
ISource& Source();
// Starts reading the system's font list on a thread of its own, for the
// real source made next to take (the same list it would read itself; the
// read's XML parsing then runs beside the caller's work). Nothing when a
// source is already made.
void ReadSystemFacesAhead();
// Replaces the source (tests); null returns to the real one.
void SetSource(std::unique_ptr<ISource> source);

// The real source over the given font file beside the program (may be missing).
std::unique_ptr<ISource> CreateFreeTypeSource(const std::string& besideProgram);

// Test glyphs: faces of the given names; glyph c lit with grey 255 in columns
// 1..width(c) of rows 1..min(size, 62). The fallback face is the first name
// that starts with "DejaVu Sans", if any.
std::unique_ptr<ISource> CreateFakeSource(std::vector<std::string> names, std::function<int(char16_t)> width);

// Draws UTF-8 text into 32-bit pixels (B, G, R, A bytes, pitch in bytes) with
// the source's fallback face at size pixels, blending colour (0xRRGGBB) by the
// grey level; the text's top-left cell corner at (x, y). Clipped to w x h.
void DrawText(uint8_t* pixels, int32_t w, int32_t h, int32_t pitch, int32_t x, int32_t y, int32_t size,
              uint32_t colour, const std::string& utf8);

}  // namespace glyph
