// The hot math operations: matrix products, point transforms, segment tests.
#include <benchmark/benchmark.h>

#include <vector>

#include "render/RE_Geometry.h"
#include "render/RE_Math.h"

namespace {

// Rotates, then translates, then projects, in row-vector order. The perspective factor makes the
// result a full 4x4 matrix, so transforming a point by it includes a real divide by w. The last
// product writes into its own first input, so D3DXMatrixMultiply must allow that.
TD3DXMatrix SomeMatrix()
{
    TD3DXMatrix r, t = IdentityMatrix, m, p;
    D3DXMatrixRotationAxis(r, {1, 2, 3}, 0.7f);
    MatrixSetTranslation(t, {4, -5, 6});
    D3DXMatrixMultiply(m, r, t);
    D3DXMatrixPerspectiveFovLH(p, 1.2f, -4.0f / 3, 1, 1000);
    D3DXMatrixMultiply(m, m, p);
    return m;
}

void BM_D3DXMatrixMultiply(benchmark::State& state)
{
    TD3DXMatrix a = SomeMatrix(), b = SomeMatrix(), out;
    for (auto _ : state) {
        D3DXMatrixMultiply(out, a, b);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_D3DXMatrixMultiply);

// Takes the same two inputs as BM_D3DXMatrixMultiply, so the two times can be set side by side.
void BM_MatrixMultiplyRev(benchmark::State& state)
{
    TD3DXMatrix a = SomeMatrix(), b = SomeMatrix(), out;
    for (auto _ : state) {
        MatrixMultiplyRev(a, b, out);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MatrixMultiplyRev);

// Builds its own matrix from rotation and translation alone: SomeMatrix has a perspective part,
// which an affine inverse cannot represent.
void BM_MatrixInverseAffine(benchmark::State& state)
{
    TD3DXMatrix r, m, out;
    D3DXMatrixRotationAxis(r, {1, 2, 3}, 0.7f);
    m = r;
    MatrixSetTranslation(m, {4, -5, 6});
    for (auto _ : state) {
        benchmark::DoNotOptimize(MatrixInverseAffine(out, m));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MatrixInverseAffine);

// The three periods are different primes, so no point repeats within the 10,000 used. Point 100 is
// (-45, -33, 27); z stays between 10 and 92.
std::vector<TD3DXVector3> Points(size_t n)
{
    std::vector<TD3DXVector3> pts(n);
    for (size_t i = 0; i < n; ++i)
        pts[i] = {static_cast<float>(i % 97) - 48, static_cast<float>(i % 89) - 44, 10 + static_cast<float>(i % 83)};
    return pts;
}

// One call per point. The output is sized beforehand, so the loop allocates nothing.
void BM_Vec3TransformCoord10k(benchmark::State& state)
{
    const TD3DXMatrix m = SomeMatrix();
    const std::vector<TD3DXVector3> in = Points(10000);
    std::vector<TD3DXVector3> out(in.size());
    for (auto _ : state) {
        for (size_t i = 0; i < in.size(); ++i) D3DXVec3TransformCoord(out[i], in[i], m);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}
BENCHMARK(BM_Vec3TransformCoord10k);

// The same points and matrix in a single call; both strides are the size of one vector, so the
// arrays are read and written without gaps.
void BM_Vec3TransformCoordArray10k(benchmark::State& state)
{
    const TD3DXMatrix m = SomeMatrix();
    const std::vector<TD3DXVector3> in = Points(10000);
    std::vector<TD3DXVector3> out(in.size());
    for (auto _ : state) {
        D3DXVec3TransformCoordArray(out.data(), sizeof(TD3DXVector3), in.data(), sizeof(TD3DXVector3), m,
                                    static_cast<uint32_t>(in.size()));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}
BENCHMARK(BM_Vec3TransformCoordArray10k);

// The triangle lies in the plane z = 0. The segment crosses it halfway, at (1.1, 0.95, 0), which
// is inside because x + y is below 4.
void BM_IntersectSegmentTriangleHit(benchmark::State& state)
{
    const TD3DXVector3 w0 = {0, 0, 0}, w1 = {4, 0, 0}, w2 = {0, 4, 0}, p = {1, 1, 5}, q = {1.2f, 0.9f, -5};
    TD3DXVector3 hit;
    for (auto _ : state) benchmark::DoNotOptimize(IntersectSegmentTriangle(p, q, w0, w1, w2, hit));
}
BENCHMARK(BM_IntersectSegmentTriangleHit);

// The crossing is at (3, 3, 0), where x + y = 6 is beyond the slanted edge x + y = 4.
void BM_IntersectSegmentTriangleMissOutside(benchmark::State& state)
{
    // Crosses the plane outside the triangle: the full angle-sum test runs.
    const TD3DXVector3 w0 = {0, 0, 0}, w1 = {4, 0, 0}, w2 = {0, 4, 0}, p = {3, 3, 5}, q = {3, 3, -5};
    TD3DXVector3 hit;
    for (auto _ : state) benchmark::DoNotOptimize(IntersectSegmentTriangle(p, q, w0, w1, w2, hit));
}
BENCHMARK(BM_IntersectSegmentTriangleMissOutside);

// z runs from 5 down to 1 and does not reach 0. Extended, the line would meet the triangle at (1,
// 1, 0), so only the segment's length makes this a miss.
void BM_IntersectSegmentTriangleMissShort(benchmark::State& state)
{
    // Ends before the plane: rejected after the plane test.
    const TD3DXVector3 w0 = {0, 0, 0}, w1 = {4, 0, 0}, w2 = {0, 4, 0}, p = {1, 1, 5}, q = {1, 1, 1};
    TD3DXVector3 hit;
    for (auto _ : state) benchmark::DoNotOptimize(IntersectSegmentTriangle(p, q, w0, w1, w2, hit));
}
BENCHMARK(BM_IntersectSegmentTriangleMissShort);

}  // namespace
