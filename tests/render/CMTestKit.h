#pragma once
// Hand-made CM files for the tests: chunks laid out word by word, so a test
// can write any header, any count and any lie a file could tell.
#include <bit>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace cmkit {

inline uint32_t F(float x)
{
    return std::bit_cast<uint32_t>(x);
}

// Little-endian words and bytes.
inline void PutWord(std::string& out, uint32_t w)
{
    for (int i = 0; i < 4; ++i) out.push_back(char((w >> (8 * i)) & 0xFF));
}
inline std::string Words(const std::vector<uint32_t>& words)
{
    std::string s;
    for (uint32_t w : words) PutWord(s, w);
    return s;
}

// 12 matrix words: rows 1 to 3 and the translation.
inline std::vector<uint32_t> MatrixWords(float tx = 0, float ty = 0, float tz = 0, float scale = 1)
{
    return {F(scale), F(0), F(0), F(0), F(scale), F(0), F(0), F(0), F(scale), F(tx), F(ty), F(tz)};
}

inline std::vector<uint32_t> Join(std::initializer_list<std::vector<uint32_t>> parts)
{
    std::vector<uint32_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct TVertex {
    float x, y, z, nx, ny, nz, u, v;
};

// A file of chunks. The string table goes where StringTable() was called,
// holding every string named before Bytes() (index 0 is the empty string).
class TCMFile {
public:
    TCMFile() { Strings_.push_back(""); }

    // The index of s, added on first use.
    uint32_t S(const std::string& s)
    {
        for (size_t i = 0; i < Strings_.size(); ++i)
            if (Strings_[i] == s) return uint32_t(i);
        Strings_.push_back(s);
        return uint32_t(Strings_.size() - 1);
    }
    // A second entry even when s is there already.
    uint32_t AddDuplicate(const std::string& s)
    {
        Strings_.push_back(s);
        return uint32_t(Strings_.size() - 1);
    }

    // A chunk: the type's own header words after the common 20 bytes, then
    // data. headerSize and dataSize replace the true values when given.
    TCMFile& Chunk(uint32_t type, const std::vector<uint32_t>& fields = {}, const std::string& data = {},
                   uint32_t nameId = 0, std::optional<uint32_t> headerSize = {}, std::optional<uint32_t> dataSize = {})
    {
        std::string c;
        PutWord(c, headerSize.value_or(20 + uint32_t(fields.size()) * 4));
        PutWord(c, dataSize.value_or(uint32_t(data.size())));
        PutWord(c, type);
        PutWord(c, 1);
        PutWord(c, nameId);
        for (uint32_t w : fields) PutWord(c, w);
        c += data;
        Parts_.push_back({c, false});
        return *this;
    }
    TCMFile& Raw(const std::string& bytes)
    {
        Parts_.push_back({bytes, false});
        return *this;
    }
    TCMFile& StringTable()
    {
        Parts_.push_back({{}, true});
        return *this;
    }

    // Common chunks.
    TCMFile& Scene(const std::string& name = "", float r = 0, float g = 0, float b = 0, float a = 0)
    {
        std::vector<uint32_t> f = {S(name), F(r), F(g), F(b), F(a), 0, 0, 0, 0, 0};
        return Chunk(0x20, f);
    }
    // Object begin with vectors 1 to 5, a matrix (12 words) and a colour.
    TCMFile& ObjectBegin(const std::string& name, const std::string& name2 = "",
                         std::vector<uint32_t> matrix = MatrixWords(), std::vector<uint32_t> vectors = {},
                         std::vector<uint32_t> colour = {0, 0, 0, 0}, uint32_t nameId = 0)
    {
        vectors.resize(15, F(0));
        std::vector<uint32_t> f = Join({{S(name), S(name2)}, vectors, matrix, colour});
        return Chunk(0x4, f, {}, nameId);
    }
    TCMFile& VertexList(const std::vector<TVertex>& v, uint32_t vertexSize = 32)
    {
        std::vector<uint32_t> w;
        for (const auto& x : v) w.insert(w.end(), {F(x.x), F(x.y), F(x.z), F(x.nx), F(x.ny), F(x.nz), F(x.u), F(x.v)});
        return Chunk(0x10, {uint32_t(v.size()), vertexSize}, Words(w));
    }
    TCMFile& IndexList(const std::vector<uint32_t>& idx) { return Chunk(0x80, {uint32_t(idx.size()), 0}, Words(idx)); }
    TCMFile& End(uint32_t type) { return Chunk(type); }
    TCMFile& Eof() { return Chunk(0x400000); }

    // A plain object: three vertices, one triangle.
    TCMFile& Triangle(const std::string& name, float dx = 0)
    {
        ObjectBegin(name);
        VertexList({{dx, 0, 0, 0, 0, 1, 0, 0}, {dx + 1, 0, 0, 0, 0, 1, 1, 0}, {dx, 1, 0, 0, 0, 1, 0, 1}});
        IndexList({0, 1, 2});
        return End(0x8);
    }

    std::string Bytes() const
    {
        std::string out;
        for (const auto& p : Parts_) {
            if (!p.Table) {
                out += p.Bytes;
                continue;
            }
            out += Words({20, 0, 0x2000, 1, 0});
            for (const auto& s : Strings_) {
                const uint32_t size = s.empty() ? 1 : uint32_t(s.size()) + 1;
                out += Words({20, size, 0x40, 1, 0});
                out += s;
                out.push_back('\0');
            }
            out += Words({20, 0, 0x4000, 1, 0});
        }
        return out;
    }
    void Save(const std::string& path) const
    {
        std::ofstream f(path, std::ios::binary);
        const std::string b = Bytes();
        f.write(b.data(), std::streamsize(b.size()));
    }

private:
    struct TPart {
        std::string Bytes;
        bool Table;
    };
    std::vector<std::string> Strings_;
    std::vector<TPart> Parts_;
};

// A model of one object "base" spanning the box (x0, y0, z0)-(x1, y1, z1)
// with one triangle, and with extra given an empty object of that name and
// matrix words (12).
inline std::string BoxModelBytes(float x0, float y0, float z0, float x1, float y1, float z1,
                                 const std::string& extra = "", const std::vector<uint32_t>& extraMatrix = {})
{
    TCMFile f;
    f.Scene("box");
    f.ObjectBegin("base", "", MatrixWords(), {0, 0, 0, F(x0), F(y0), F(z0), F(x1), F(y1), F(z1)});
    f.VertexList({{x0, y0, z0, 0, 0, 1, 0, 0}, {x1, y0, z1, 0, 0, 1, 1, 0}, {0, y1, 0, 0, 0, 1, 0, 1}});
    f.IndexList({0, 1, 2});
    f.End(0x8);
    if (!extra.empty()) {
        f.ObjectBegin(extra, "", extraMatrix);
        f.End(0x8);
    }
    f.Chunk(0x8000);
    f.Chunk(0x10000);
    f.Chunk(0x40000);
    f.End(0x200000);
    f.End(0x80000);
    f.StringTable().Eof();
    return f.Bytes();
}

}  // namespace cmkit
