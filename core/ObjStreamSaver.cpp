/*
 * Turns registered fields into hexadecimal text and back. AddField records address, size and kind;
 * SaveToString and LoadFromString walk that list in order of registration. The text carries no
 * names or kinds, so both sides must register the same fields in the same order. A raw or string
 * field is eight hex digits of byte count, then two digits a byte: the string "AB" becomes
 * 000000024142. Nested objects write their fields in place and share the stream's read position.
 */
#include "core/ObjStreamSaver.h"

#include <cstdio>
#include <cstring>

#include "core/Errors.h"

std::string TStringStream::Read(size_t n)
{
    // Pos_ never passes the end, since Seek clamps it and this adds no more than is left, so the
    // subtraction cannot wrap. Pos_ + n could, for a huge n.
    size_t take = n < Data_.size() - Pos_ ? n : Data_.size() - Pos_;
    std::string out = Data_.substr(Pos_, take);
    Pos_ += take;
    return out;
}

TSaveDataClass::TSaveDataClass()
{
    ReportError("TSaveDataClass.Create: use init", "mhl");
}

TSaveDataClass::TSaveDataClass(InitTag) {}

// Keeps the address, not a copy: the data must stay there for as long as the object saves or
// loads.
void TSaveDataClass::AddField(void* data, int32_t size, int32_t kind)
{
    Fields.push_back({data, size, kind});
}

namespace {

const char HexDigits[] = "0123456789ABCDEF";

std::string Hex8(uint32_t v)
{
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08X", v);
    return buf;
}

std::string HexBytes(const uint8_t* p, size_t n)
{
    std::string s;
    s.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        s += HexDigits[p[i] >> 4];
        s += HexDigits[p[i] & 15];
    }
    return s;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Exactly 8 hex digits; false for short or non-hex text.
bool ParseHex8(const std::string& s, uint32_t& out)
{
    if (s.size() != 8) return false;
    out = 0;
    for (char c : s) {
        int v = HexValue(c);
        if (v < 0) return false;
        out = out << 4 | static_cast<uint32_t>(v);
    }
    return true;
}

bool ParseHexBytes(const std::string& s, size_t n, std::string& out)
{
    // The exact length catches truncated text, as Read returns fewer characters at the end of the
    // stream.
    if (s.size() != n * 2) return false;
    out.resize(n);
    for (size_t i = 0; i < n; ++i) {
        int hi = HexValue(s[2 * i]), lo = HexValue(s[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        out[i] = static_cast<char>(hi << 4 | lo);
    }
    return true;
}

}  // namespace

void TSaveDataClass::SaveToString(TStringStream& stream)
{
    Stream = &stream;
    for (const TSaveField& f : Fields) {
        switch (f.Kind) {
        case sfkObject:
            static_cast<TSaveDataClass*>(f.Data)->SaveToString(stream);
            break;
        case sfkString: {
            const std::string& s = *static_cast<const std::string*>(f.Data);
            stream.Write(Hex8(static_cast<uint32_t>(s.size())) +
                         HexBytes(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
            break;
        }
        case sfkSkip:
            break;
        // Any kind not named above is saved as raw bytes in memory order, so a number's text
        // follows the machine's byte order, unlike the count.
        default:
            stream.Write(Hex8(static_cast<uint32_t>(f.Size)) +
                         HexBytes(static_cast<const uint8_t*>(f.Data), static_cast<size_t>(f.Size)));
            break;
        }
    }
}

bool TSaveDataClass::LoadFromString(TStringStream& stream)
{
    if (stream.Size() == 0) {
        ReportError("TSaveDataClass.LoadFromString : _pStringStream - пуст  ", "mhl");
        return false;
    }
    Stream = &stream;
    const std::string where = std::string("TSaveDataClass.LoadFromString: ") + ClassName();
    for (TSaveField& f : Fields) {
        if (f.Kind == sfkSkip) continue;
        if (f.Kind == sfkObject) {
            // A failure in the nested object ends this load too; fields already read keep their
            // new values.
            if (!static_cast<TSaveDataClass*>(f.Data)->LoadFromString(stream)) return false;
            continue;
        }
        uint32_t n = 0;
        if (!ParseHex8(stream.Read(8), n)) {
            ReportError(where + ": bad or truncated field size", "mhl");
            return false;
        }
        // A raw field has a fixed size in memory: a larger stored count would
        // write past it, so it is refused and the field stays as it was.
        if (f.Kind != sfkString && n > static_cast<uint32_t>(f.Size)) {
            ReportError(where + ": stored size " + std::to_string(n) + " exceeds field size " +
                            std::to_string(f.Size),
                        "mhl");
            return false;
        }
        // Size() is the whole text, not the rest of it: a coarse cap that stops a wild count
        // before memory is taken for it. ParseHexBytes catches a count that is only slightly too
        // large.
        if (n > stream.Size()) {
            ReportError(where + ": bad or truncated field data", "mhl");
            return false;
        }
        std::string bytes;
        if (!ParseHexBytes(stream.Read(2 * static_cast<size_t>(n)), n, bytes)) {
            ReportError(where + ": bad or truncated field data", "mhl");
            return false;
        }
        if (f.Kind == sfkString) {
            f.Size = static_cast<int32_t>(n);
            *static_cast<std::string*>(f.Data) = bytes;
        } else {
            // The declared size stays: shrinking it would refuse the next
            // full-size load of the same object.
            std::memcpy(f.Data, bytes.data(), n);
        }
    }
    return true;
}
