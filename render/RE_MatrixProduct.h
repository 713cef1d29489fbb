#pragma once
// The matrix product in line, for the transform walk: it makes two worlds a
// moving ship, and the call and the copy of the result cost a fifth of the
// arithmetic again. D3DXMatrixMultiply gives the same bits.
#include <array>
#include <bit>

#include "render/RE_Math.h"

// x * y in the row-vector sense (x applied first); the sum runs k = 0..3 from
// zero, so both products give bit-identical results for swapped operands.
inline TD3DXMatrix MatrixProduct(const TD3DXMatrix& x, const TD3DXMatrix& y)
{
    using TMat = std::array<float, 16>;  // row-major: element (r, c) at r * 4 + c
    const TMat a = std::bit_cast<TMat>(x);
    const TMat b = std::bit_cast<TMat>(y);
    TMat r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a[i * 4 + k] * b[k * 4 + j];
            r[i * 4 + j] = s;
        }
    return std::bit_cast<TD3DXMatrix>(r);
}
