#pragma once
// CM files with key tracks on every kind of record, for the key-animation
// tests and the fuzz corpus.
#include <cstdint>
#include <string>
#include <vector>

#include "render/CMTestKit.h"

namespace keykit {

using cmkit::F;
using cmkit::Join;
using cmkit::MatrixWords;
using cmkit::TCMFile;
using cmkit::Words;

// One 88-byte key whose matrix is a scale and a translation.
inline std::string Key(float tx, float ty = 0, float tz = 0, float scale = 1)
{
    return Words(Join({{0, 0, F(0), 0, 0}, MatrixWords(tx, ty, tz, scale), {F(1), F(1), F(1), F(1)}, {F(1)}}));
}

// A track chunk and its end; key i moves to (i, 0, 0) with the given scale.
inline void Track(TCMFile& f, const std::string& name, float start, float end, uint32_t keys, float scale = 1)
{
    std::string data;
    for (uint32_t i = 0; i < keys; ++i) data += Key(float(i), 0, 0, scale);
    f.Chunk(0x20000000, {f.S(name), f.S(name + "_2"), F(start), F(end), 0, keys}, data);
    f.End(0x40000000);
}

struct THelperSpec {
    std::string Name;
    bool HasTrack = true;
    float Start = 0, End = 30;
    uint32_t Keys = 31;
    float Scale = 1;
};

inline void Helper(TCMFile& f, const THelperSpec& h)
{
    f.Chunk(0x800, Join({{f.S(h.Name), f.S(h.Name + "_2"), F(0), F(0), F(0)}, MatrixWords()}));
    if (h.HasTrack) Track(f, h.Name + "track", h.Start, h.End, h.Keys, h.Scale);
    f.End(0x1000);
}

// "part": a geometry object without a track, and a helper of that name with
// one; "dish" (frames 0..30, 31 keys), "flip" (keys scaled by 2), "still"
// (zero length), "wild" (non-finite frames), "huge" (a frame count beyond 32
// bits); the light "lamp", the camera "cam", the scene track "spin".
inline std::string TracksFile()
{
    const float inf = __builtin_inff();
    TCMFile f;
    f.Scene("tracks");
    f.Triangle("part");
    f.Chunk(0x8000);
    for (const THelperSpec& h : std::vector<THelperSpec>{{"part"},
                                                        {"dish"},
                                                        {"flip", true, 0, 30, 31, 2},
                                                        {"still", true, 5, 5, 1},
                                                        {"wild", true, -inf, inf, 3},
                                                        {"nan", true, __builtin_nanf(""), 30, 3},
                                                        {"huge", true, 0, 1e12f, 3},
                                                        {"bare", false}})
        Helper(f, h);
    f.End(0x10000);
    f.Chunk(0x40000);
    f.Chunk(0x100000, {f.S("lamp"), f.S("lamp_2"), F(1), F(2), F(3), 0, F(1), F(1), F(1), F(1)});
    Track(f, "lamptrack", 0, 30, 31);
    f.End(0x200000);
    f.End(0x80000);
    f.Chunk(0x4000000);
    f.Chunk(0x1000000, Join({{f.S("cam"), f.S("cam_2"), f.S("cam_4"), 0, 0, 0, 0, 0, 0}, MatrixWords(), {0, 0, 0, F(60)}}));
    Track(f, "camtrack", 0, 30, 31);
    f.End(0x2000000);
    f.End(0x8000000);
    f.Chunk(0x40000002);
    f.Chunk(0x10000000, {f.S("root"), 0, F(0), F(30)});
    Track(f, "spin", 0, 60, 61);
    f.StringTable();
    f.Eof();
    return f.Bytes();
}

}  // namespace keykit
