#pragma once
// Texture files for the texture and material tests, written by the tests
// themselves (24-bit BMP, DDS), and a data folder whose path has a dot in it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/StbImageWrite.h"

#include "core/VarManager.h"
#include "platform/fs.h"
#include "render/RE_TextureMan.h"
#include "support/TestSupport.h"

namespace texkit {

inline void Put16(std::vector<uint8_t>& f, size_t at, uint32_t v)
{
    f[at] = uint8_t(v);
    f[at + 1] = uint8_t(v >> 8);
}
inline void Put32(std::vector<uint8_t>& f, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) f[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// A 24-bit bottom-up BMP of ARGB texels given top row first (alpha dropped).
inline std::vector<uint8_t> Bmp(uint32_t w, uint32_t h, const std::vector<uint32_t>& texels)
{
    const uint32_t pitch = (w * 3 + 3) & ~3u;
    std::vector<uint8_t> f(54 + size_t(pitch) * h, 0);
    f[0] = 'B';
    f[1] = 'M';
    Put32(f, 2, uint32_t(f.size()));
    Put32(f, 10, 54);
    Put32(f, 14, 40);
    Put32(f, 18, w);
    Put32(f, 22, h);
    Put16(f, 26, 1);
    Put16(f, 28, 24);
    Put32(f, 34, pitch * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t c = texels[size_t(y) * w + x];
            uint8_t* p = &f[54 + size_t(h - 1 - y) * pitch + size_t(x) * 3];
            p[0] = uint8_t(c);
            p[1] = uint8_t(c >> 8);
            p[2] = uint8_t(c >> 16);
        }
    return f;
}

inline std::vector<uint8_t> Bmp(uint32_t w, uint32_t h, uint32_t colour)
{
    return Bmp(w, h, std::vector<uint32_t>(size_t(w) * h, colour));
}

// An uncompressed 32-bit TGA, rows top first.
inline std::vector<uint8_t> Tga(uint32_t w, uint32_t h, const std::vector<uint32_t>& texels)
{
    std::vector<uint8_t> f(18 + size_t(w) * h * 4, 0);
    f[2] = 2;  // true colour
    Put16(f, 12, w);
    Put16(f, 14, h);
    f[16] = 32;
    f[17] = 0x28;  // 8 alpha bits, origin top left
    for (size_t i = 0; i < texels.size(); ++i) Put32(f, 18 + i * 4, texels[i]);  // B, G, R, A
    return f;
}

// A baseline JPEG of one colour.
inline std::vector<uint8_t> Jpeg(uint32_t w, uint32_t h, uint32_t colour)
{
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        rgb[i * 3] = uint8_t(colour >> 16);
        rgb[i * 3 + 1] = uint8_t(colour >> 8);
        rgb[i * 3 + 2] = uint8_t(colour);
    }
    std::vector<uint8_t> out;
    stbi_write_jpg_to_func(
        [](void* ctx, void* data, int size) {
            auto* o = static_cast<std::vector<uint8_t>*>(ctx);
            o->insert(o->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        },
        &out, int(w), int(h), 3, rgb.data(), 100);
    return out;
}

// DDS pixel formats the tests write.
enum class TDDSKind { A8R8G8B8, DXT1 };

// A DDS file: header fields as given, then data bytes (the real size of the
// levels unless dataBytes says otherwise; -1 = exact).
inline std::vector<uint8_t> Dds(TDDSKind kind, uint32_t w, uint32_t h, uint32_t mips = 1, int64_t dataBytes = -1,
                                uint32_t fill = 0xFF336699)
{
    size_t exact = 0;
    for (uint32_t i = 0; i < mips; ++i) {
        const uint32_t lw = std::max(1u, w >> i), lh = std::max(1u, h >> i);
        exact += kind == TDDSKind::DXT1 ? size_t((lw + 3) / 4) * ((lh + 3) / 4) * 8 : size_t(lw) * lh * 4;
    }
    const size_t bytes = dataBytes < 0 ? exact : size_t(dataBytes);
    std::vector<uint8_t> f(128 + bytes, 0);
    std::memcpy(f.data(), "DDS ", 4);
    Put32(f, 4, 124);
    Put32(f, 8, 0x1007 | (mips > 1 ? 0x20000u : 0u));
    Put32(f, 12, h);
    Put32(f, 16, w);
    Put32(f, 28, mips);
    Put32(f, 76, 32);
    if (kind == TDDSKind::DXT1) {
        Put32(f, 80, 0x4);  // FourCC
        std::memcpy(&f[84], "DXT1", 4);
        // Every block one colour: colour 0 = colour 1, all indices 0.
        const uint32_t r = (fill >> 19) & 31, g = (fill >> 10) & 63, b = (fill >> 3) & 31;
        const uint32_t c565 = r << 11 | g << 5 | b;
        for (size_t at = 128; at + 8 <= f.size(); at += 8) {
            Put16(f, at, c565);
            Put16(f, at + 2, c565);
        }
    } else {
        Put32(f, 80, 0x41);  // RGB with alpha
        Put32(f, 88, 32);
        Put32(f, 92, 0xFF0000);
        Put32(f, 96, 0xFF00);
        Put32(f, 100, 0xFF);
        Put32(f, 104, 0xFF000000u);
        for (size_t at = 128; at + 4 <= f.size(); at += 4) Put32(f, at, fill);
    }
    return f;
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
    out.close();
    fs::FlushCache();
}

// A data folder "<tmp>/Game.Data/" (a dot in its path, as Linux data folders
// often have) set as DataPath, a fresh texture manager, the checker bitmap.
class TDataFolder {
public:
    void Make()
    {
        SavedDataPath_ = DataPath;
        Dir = yorv_test::MakeTempDir() + "/Game.Data/";
        std::filesystem::create_directories(Dir);
        DataPath = Dir;
        RE_ResetTextureManager();
        Write("textures/general/checker.bmp", Bmp(2, 2, {0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFFFFFFFF}));
        Made_ = true;
    }
    void Drop()
    {
        if (!Made_) return;
        Made_ = false;
        RE_ResetTextureManager();
        DataPath = SavedDataPath_;
        fs::FlushCache();
    }
    // path relative to the data folder.
    void Write(const std::string& path, const std::vector<uint8_t>& bytes) { WriteBytes(Dir + path, bytes); }
    void Remove(const std::string& path)
    {
        std::filesystem::remove(Dir + path);
        fs::FlushCache();
    }

    std::string Dir;

private:
    bool Made_ = false;
    std::string SavedDataPath_;
};

}  // namespace texkit
