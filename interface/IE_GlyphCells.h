#pragma once
// The lit pixels of a glyph's cell, visited in rows from the top and left to
// right in a row. A cell is mostly unlit: eight pixels are tested at a time.
#include <cstdint>
#include <cstring>

#include "platform/glyph.h"

namespace glyph_cells {

static_assert(glyph::CellSize % 8 == 0, "a row is a whole number of words");

// f(x, y, grey) for every pixel whose grey level is not 0.
template <class F>
void ForEachLit(const glyph::TCell& cell, F&& f)
{
    constexpr int Pixels = glyph::CellSize * glyph::CellSize;
    for (int i = 0; i < Pixels; i += 8) {
        uint64_t word;
        std::memcpy(&word, cell.Grey + i, sizeof word);
        if (word == 0) continue;
        for (int k = i; k < i + 8; ++k)
            if (const uint8_t g = cell.Grey[k]) f(k % glyph::CellSize, k / glyph::CellSize, g);
    }
}

struct TLit {
    int Right = 0;     // the rightmost lit column, 0 when none is
    int32_t Count = 0;
};

inline TLit Measure(const glyph::TCell& cell)
{
    TLit lit;
    ForEachLit(cell, [&lit](int x, int, uint8_t) {
        if (x > lit.Right) lit.Right = x;
        ++lit.Count;
    });
    return lit;
}

}  // namespace glyph_cells
