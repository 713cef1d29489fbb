#include "platform/gfxx_shader.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <vector>

namespace gfxx {

namespace {

std::string Lower(std::string s)
{
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

std::string FloatText(float v)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, r.ptr);
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

// Removes /* */ comments (keeping line breaks) and // and ; comments.
std::vector<std::string> Lines(const std::string& text)
{
    std::string clean;
    clean.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            i += 2;
            while (i < text.size() && !(text[i] == '*' && i + 1 < text.size() && text[i + 1] == '/')) {
                if (text[i] == '\n') clean += '\n';
                ++i;
            }
            ++i;
            continue;
        }
        clean += text[i];
    }
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= clean.size()) {
        size_t end = clean.find('\n', start);
        if (end == std::string::npos) end = clean.size();
        std::string line = clean.substr(start, end - start);
        size_t cut = std::min(line.find("//"), line.find(';'));
        if (cut != std::string::npos) line.resize(cut);
        lines.push_back(Trim(line));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> SplitOperands(const std::string& s)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        size_t comma = s.find(',', start);
        out.push_back(Trim(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (out.size() == 1 && out[0].empty()) out.clear();
    return out;
}

struct TSource {
    std::string Expr;
    bool Swizzled = false;
    // The one component a scalar instruction reads.
    std::string Scalar() const { return "(" + Expr + ")" + (Swizzled ? ".x" : ".w"); }
};

class TAssembler {
public:
    bool Run(const std::string& text, gfx::TPixelShaderCode& out, std::string& errors);

private:
    bool Fail(const std::string& message)
    {
        Error_ = "line " + std::to_string(Line_) + ": " + message;
        return false;
    }
    bool V14() const { return Major_ == 1 && Minor_ == 4; }
    bool V1x() const { return Major_ == 1 && Minor_ < 4; }
    bool V20() const { return Major_ == 2; }
    bool ParseVersion(const std::string& line);
    bool Instruction(std::string line);
    bool ParseRegister(const std::string& text, char& kind, int& index, std::string& rest);
    bool Source(const std::string& text, TSource& src);
    bool Dest(const std::string& text, std::string& name, std::string& mask);
    bool CoordOf(const std::string& text, std::string& expr);
    void Emit(const std::string& compute, const std::string& write, bool coissue);

    int Line_ = 0;
    int Major_ = 0, Minor_ = 0;
    std::string Error_;
    std::string Body_;
    std::string PendingCompute_, PendingWrite_;
    int Serial_ = 0;
    bool Defined_[32] = {};
    float Def_[32][4] = {};
    uint32_t UsedConst_ = 0;
    uint32_t UsedTexRegs_ = 0;
    uint32_t TexCoords_ = 0, Samplers_ = 0;
    bool WroteOutput_ = false;
};

bool TAssembler::ParseVersion(const std::string& line)
{
    const std::string v = Lower(line);
    static const struct {
        const char* dot;
        const char* under;
        int major, minor;
    } versions[] = {{"ps.1.1", "ps_1_1", 1, 1}, {"ps.1.2", "ps_1_2", 1, 2}, {"ps.1.3", "ps_1_3", 1, 3},
                    {"ps.1.4", "ps_1_4", 1, 4}, {"ps.2.0", "ps_2_0", 2, 0}};
    for (const auto& ver : versions) {
        if (v == ver.dot || v == ver.under) {
            Major_ = ver.major;
            Minor_ = ver.minor;
            return true;
        }
    }
    return Fail("unsupported shader version '" + line + "'");
}

bool TAssembler::ParseRegister(const std::string& text, char& kind, int& index, std::string& rest)
{
    std::string t = Lower(text);
    size_t i = 0;
    std::string letters;
    while (i < t.size() && std::isalpha(static_cast<unsigned char>(t[i]))) letters += t[i++];
    size_t digitsStart = i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
    if (letters.empty() || digitsStart == i || i - digitsStart > 2) return Fail("bad register '" + text + "'");
    index = std::stoi(t.substr(digitsStart, i - digitsStart));
    rest = t.substr(i);
    if (letters == "oc") kind = 'o';
    else if (letters.size() == 1 && std::string("rctvs").find(letters[0]) != std::string::npos) kind = letters[0];
    else return Fail("unknown register '" + text + "'");
    if (index > 31) return Fail("register out of range '" + text + "'");
    return true;
}

// A component list in x, y, z, w (or r, g, b, a) order; false for other letters.
bool Components(const std::string& s, std::string& out)
{
    out.clear();
    for (char c : s) {
        switch (c) {
        case 'x': case 'r': out += 'x'; break;
        case 'y': case 'g': out += 'y'; break;
        case 'z': case 'b': out += 'z'; break;
        case 'w': case 'a': out += 'w'; break;
        default: return false;
        }
    }
    return !out.empty() && out.size() <= 4;
}

bool TAssembler::Source(const std::string& text, TSource& src)
{
    std::string t = Trim(text);
    bool negate = false, complement = false;
    if (!t.empty() && t[0] == '-') {
        negate = true;
        t = Trim(t.substr(1));
    } else if (t.size() > 2 && t[0] == '1' && t[1] == '-') {
        complement = true;
        t = Trim(t.substr(2));
    }
    char kind;
    int index;
    std::string rest;
    if (!ParseRegister(t, kind, index, rest)) return false;
    std::string reg;
    switch (kind) {
    case 'r':
        if (index >= (V20() ? 12 : V14() ? 6 : 2)) return Fail("temporary register out of range");
        reg = "r" + std::to_string(index);
        break;
    case 'c':
        if (index >= (V20() ? 32 : 8)) return Fail("constant register out of range");
        reg = "c" + std::to_string(index);
        UsedConst_ |= 1u << index;
        break;
    case 't':
        if (index >= (V20() ? 8 : V14() ? 6 : 4)) return Fail("texture register out of range");
        if (V1x()) {
            reg = "t" + std::to_string(index);
            UsedTexRegs_ |= 1u << index;
        } else {
            reg = "psTexCoord[" + std::to_string(index) + "]";
            TexCoords_ |= 1u << index;
        }
        break;
    case 'v':
        if (index > 1) return Fail("colour register out of range");
        reg = index == 0 ? "psDiffuse" : "psSpecular";
        break;
    default: return Fail("register cannot be read here '" + text + "'");
    }
    std::string value = reg;
    std::vector<std::string> mods;
    std::string swizzle;
    while (!rest.empty()) {
        if (rest[0] == '_') {
            size_t end = rest.find_first_of("._", 1);
            mods.push_back(rest.substr(1, end == std::string::npos ? std::string::npos : end - 1));
            rest = end == std::string::npos ? "" : rest.substr(end);
        } else if (rest[0] == '.') {
            size_t end = rest.find('_', 1);
            swizzle = rest.substr(1, end == std::string::npos ? std::string::npos : end - 1);
            rest = end == std::string::npos ? "" : rest.substr(end);
        } else {
            return Fail("bad source '" + text + "'");
        }
    }
    if (!swizzle.empty()) {
        std::string comps;
        if (!Components(swizzle, comps)) return Fail("bad swizzle '" + swizzle + "'");
        while (comps.size() < 4) comps += comps.back();
        if (comps != "xyzw") {
            value = "(" + value + ")." + comps;
            src.Swizzled = true;
        }
    }
    for (const std::string& m : mods) {
        if (m == "bias") value = "(" + value + " - vec4(0.5))";
        else if (m == "bx2") value = "(2.0 * (" + value + " - vec4(0.5)))";
        else if (m == "x2" && !V1x()) value = "(2.0 * " + value + ")";
        else return Fail("unsupported source modifier '_" + m + "'");
    }
    if (complement) value = "(vec4(1.0) - " + value + ")";
    if (negate) value = "(-" + value + ")";
    src.Expr = value;
    return true;
}

bool TAssembler::Dest(const std::string& text, std::string& name, std::string& mask)
{
    char kind;
    int index;
    std::string rest;
    if (!ParseRegister(Trim(text), kind, index, rest)) return false;
    if (kind == 'r') {
        if (index >= (V20() ? 12 : V14() ? 6 : 2)) return Fail("temporary register out of range");
        name = "r" + std::to_string(index);
    } else if (kind == 't' && V1x()) {
        if (index >= 4) return Fail("texture register out of range");
        name = "t" + std::to_string(index);
        UsedTexRegs_ |= 1u << index;
    } else if (kind == 'o' && V20() && index == 0) {
        name = "oC0";
        WroteOutput_ = true;
    } else {
        return Fail("register cannot be written '" + text + "'");
    }
    mask = "xyzw";
    if (!rest.empty()) {
        if (rest[0] != '.' || !Components(rest.substr(1), mask)) return Fail("bad write mask '" + rest + "'");
        const std::string order = "xyzw";
        for (size_t i = 1; i < mask.size(); ++i)
            if (order.find(mask[i]) <= order.find(mask[i - 1])) return Fail("bad write mask '" + rest + "'");
    }
    return true;
}

// The coordinate a texture instruction reads: a t register's coordinates or
// (1.4 second phase, 2.0) any source.
bool TAssembler::CoordOf(const std::string& text, std::string& expr)
{
    TSource s;
    if (!Source(text, s)) return false;
    expr = s.Expr;
    return true;
}

void TAssembler::Emit(const std::string& compute, const std::string& write, bool coissue)
{
    // A co-issued pair reads its sources before either writes.
    if (coissue) {
        Body_ += PendingCompute_ + compute + PendingWrite_ + write;
        PendingCompute_.clear();
        PendingWrite_.clear();
        return;
    }
    Body_ += PendingCompute_ + PendingWrite_;
    PendingCompute_ = compute;
    PendingWrite_ = write;
}

bool TAssembler::Instruction(std::string line)
{
    bool coissue = false;
    if (line[0] == '+') {
        coissue = true;
        line = Trim(line.substr(1));
        if (Major_ != 1) return Fail("co-issue needs a 1.x shader");
        if (PendingCompute_.empty()) return Fail("co-issue without a first instruction");
    }
    size_t space = line.find_first_of(" \t");
    std::string opcode = Lower(line.substr(0, space));
    const std::vector<std::string> ops = SplitOperands(space == std::string::npos ? "" : line.substr(space + 1));
    std::vector<std::string> mods;
    {
        size_t u = opcode.find('_');
        std::string base = opcode.substr(0, u);
        while (u != std::string::npos) {
            size_t next = opcode.find('_', u + 1);
            mods.push_back(opcode.substr(u + 1, next == std::string::npos ? std::string::npos : next - u - 1));
            u = next;
        }
        opcode = base;
    }
    auto need = [&](size_t n) {
        if (ops.size() != n) return Fail("'" + opcode + "' takes " + std::to_string(n) + " operands");
        return true;
    };

    if (opcode == "def") {
        if (!need(5)) return false;
        char kind;
        int index;
        std::string rest;
        if (!ParseRegister(ops[0], kind, index, rest) || kind != 'c' || !rest.empty() || index >= (V20() ? 32 : 8))
            return Fail("def needs a constant register");
        for (int i = 0; i < 4; ++i) {
            std::string n = ops[1 + i];
            if (!n.empty() && (n.back() == 'f' || n.back() == 'F')) n.pop_back();
            float v = 0;
            auto r = std::from_chars(n.data(), n.data() + n.size(), v);
            if (r.ec != std::errc() || r.ptr != n.data() + n.size() || !std::isfinite(v))
                return Fail("bad number '" + ops[1 + i] + "'");
            Def_[index][i] = v;
        }
        Defined_[index] = true;
        return true;
    }
    if (opcode == "dcl") {
        if (!V20()) return Fail("dcl needs a 2.0 shader");
        if (!need(1)) return false;
        char kind;
        int index;
        std::string rest;
        if (!ParseRegister(ops[0], kind, index, rest)) return false;
        if (kind == 's') {
            if (mods.size() != 1 || mods[0] != "2d") return Fail("only 2D samplers are supported");
            if (index >= 8) return Fail("sampler out of range");
            return true;
        }
        if ((kind == 't' && index < 8) || (kind == 'v' && index < 2)) return true;
        return Fail("bad declaration '" + ops[0] + "'");
    }
    if (opcode == "phase" || opcode == "nop") return true;

    // Instruction modifiers.
    float scale = 1;
    bool sat = false;
    for (const std::string& m : mods) {
        if (m == "sat") sat = true;
        else if (m == "pp") {}
        else if (m == "x2" && Major_ == 1) scale = 2;
        else if (m == "x4" && Major_ == 1) scale = 4;
        else if (m == "x8" && V14()) scale = 8;
        else if (m == "d2" && Major_ == 1) scale = 0.5f;
        else if (m == "d4" && V14()) scale = 0.25f;
        else if (m == "d8" && V14()) scale = 0.125f;
        else return Fail("unsupported instruction modifier '_" + m + "'");
    }
    const std::string tmp = "_i" + std::to_string(Serial_++);
    auto write = [&](const std::string& name, const std::string& mask) {
        return "  " + name + "." + mask + " = " + tmp + "." + mask + ";\n";
    };
    auto compute = [&](const std::string& expr) {
        std::string e = expr;
        if (scale != 1) e = "(" + e + ") * " + FloatText(scale);
        if (sat) e = "clamp(" + e + ", 0.0, 1.0)";
        return "  vec4 " + tmp + " = " + e + ";\n";
    };

    // Texture instructions.
    if (opcode == "tex" || opcode == "texcoord") {
        if (!V1x()) return Fail("'" + opcode + "' needs a 1.1 to 1.3 shader");
        if (!need(1)) return false;
        char kind;
        int index;
        std::string rest;
        if (!ParseRegister(ops[0], kind, index, rest) || kind != 't' || index >= 4 || !rest.empty())
            return Fail("'" + opcode + "' needs a texture register");
        const std::string n = std::to_string(index);
        UsedTexRegs_ |= 1u << index;
        TexCoords_ |= 1u << index;
        std::string e;
        if (opcode == "tex") {
            Samplers_ |= 1u << index;
            e = "texture(psSampler" + n + ", psTexCoord[" + n + "].xy)";
        } else {
            e = "vec4(clamp(psTexCoord[" + n + "].xyz, 0.0, 1.0), 1.0)";
        }
        Emit(compute(e), write("t" + n, "xyzw"), coissue);
        return true;
    }
    if (opcode == "texcrd" || (opcode == "texld" && V14())) {
        if (!V14()) return Fail("'texcrd' needs a 1.4 shader");
        if (!need(2)) return false;
        std::string name, mask, coord;
        if (!Dest(ops[0], name, mask) || name[0] != 'r') return Fail("'" + opcode + "' writes a temporary register");
        if (!CoordOf(ops[1], coord)) return false;
        std::string e;
        if (opcode == "texld") {
            const std::string n = name.substr(1);
            Samplers_ |= 1u << std::stoi(n);
            e = "texture(psSampler" + n + ", (" + coord + ").xy)";
        } else {
            e = "vec4((" + coord + ").xyz, 1.0)";
        }
        Emit(compute(e), write(name, mask), coissue);
        return true;
    }
    if (opcode == "texld" || opcode == "texldp" || opcode == "texldb") {
        if (!V20()) return Fail("'" + opcode + "' needs a 2.0 shader");
        if (!need(3)) return false;
        std::string name, mask, coord;
        if (!Dest(ops[0], name, mask) || !CoordOf(ops[1], coord)) return false;
        char kind;
        int index;
        std::string rest;
        if (!ParseRegister(ops[2], kind, index, rest) || kind != 's' || index >= 8 || !rest.empty())
            return Fail("'" + opcode + "' needs a sampler");
        Samplers_ |= 1u << index;
        const std::string s = "psSampler" + std::to_string(index);
        std::string e;
        if (opcode == "texld") e = "texture(" + s + ", (" + coord + ").xy)";
        else if (opcode == "texldp") e = "texture(" + s + ", (" + coord + ").xy / (" + coord + ").w)";
        else e = "texture(" + s + ", (" + coord + ").xy, (" + coord + ").w)";
        Emit(compute(e), write(name, mask), coissue);
        return true;
    }
    if (opcode == "texkill") {
        if (!need(1)) return false;
        std::string expr;
        char kind;
        int index;
        std::string rest;
        if (!ParseRegister(ops[0], kind, index, rest)) return false;
        if (kind == 't' && Major_ == 1) {
            if (index >= (V14() ? 6 : 4)) return Fail("texture register out of range");
            TexCoords_ |= 1u << index;
            expr = "psTexCoord[" + std::to_string(index) + "]";
        } else if (!CoordOf(ops[0], expr)) {
            return false;
        }
        Emit("  if (any(lessThan((" + expr + ").xyz, vec3(0.0)))) discard;\n", "", coissue);
        return true;
    }

    // Arithmetic.
    struct TOp {
        const char* name;
        int args;
        bool v2only;
    };
    static const TOp table[] = {{"mov", 1, false}, {"add", 2, false}, {"sub", 2, false}, {"mul", 2, false},
                                {"mad", 3, false}, {"lrp", 3, false}, {"dp3", 2, false}, {"dp4", 2, false},
                                {"cnd", 3, false}, {"cmp", 3, false}, {"rcp", 1, true},  {"rsq", 1, true},
                                {"exp", 1, true},  {"log", 1, true},  {"pow", 2, true},  {"min", 2, true},
                                {"max", 2, true},  {"frc", 1, true},  {"abs", 1, true},  {"nrm", 1, true},
                                {"crs", 2, true},  {"dp2add", 3, true}};
    const TOp* op = nullptr;
    for (const TOp& o : table)
        if (opcode == o.name) op = &o;
    if (!op) return Fail("unknown instruction '" + opcode + "'");
    if (op->v2only && !V20()) return Fail("'" + opcode + "' needs a 2.0 shader");
    if ((opcode == "dp4" || opcode == "cmp") && Major_ == 1 && Minor_ < 2)
        return Fail("'" + opcode + "' needs ps 1.2 or later");
    if (!need(size_t(op->args) + 1)) return false;
    std::string name, mask;
    if (!Dest(ops[0], name, mask)) return false;
    TSource a, b, c;
    if (!Source(ops[1], a)) return false;
    if (op->args > 1 && !Source(ops[2], b)) return false;
    if (op->args > 2 && !Source(ops[3], c)) return false;
    std::string e;
    const std::string A = "(" + a.Expr + ")", B = "(" + b.Expr + ")", C = "(" + c.Expr + ")";
    if (opcode == "mov") e = A;
    else if (opcode == "add") e = A + " + " + B;
    else if (opcode == "sub") e = A + " - " + B;
    else if (opcode == "mul") e = A + " * " + B;
    else if (opcode == "mad") e = A + " * " + B + " + " + C;
    else if (opcode == "lrp") e = "mix(" + C + ", " + B + ", " + A + ")";
    else if (opcode == "dp3") e = "vec4(dot(" + A + ".xyz, " + B + ".xyz))";
    else if (opcode == "dp4") e = "vec4(dot(" + A + ", " + B + "))";
    else if (opcode == "cnd") e = V1x() ? "(" + A + ".w > 0.5 ? " + B + " : " + C + ")"
                                        : "mix(" + C + ", " + B + ", greaterThan(" + A + ", vec4(0.5)))";
    else if (opcode == "cmp") e = "mix(" + C + ", " + B + ", greaterThanEqual(" + A + ", vec4(0.0)))";
    else if (opcode == "rcp") e = "vec4(1.0 / " + a.Scalar() + ")";
    else if (opcode == "rsq") e = "vec4(inversesqrt(abs(" + a.Scalar() + ")))";
    else if (opcode == "exp") e = "vec4(exp2(" + a.Scalar() + "))";
    else if (opcode == "log") e = "vec4(log2(abs(" + a.Scalar() + ")))";
    else if (opcode == "pow") e = "vec4(pow(abs(" + a.Scalar() + "), " + b.Scalar() + "))";
    else if (opcode == "min") e = "min(" + A + ", " + B + ")";
    else if (opcode == "max") e = "max(" + A + ", " + B + ")";
    else if (opcode == "frc") e = "fract(" + A + ")";
    else if (opcode == "abs") e = "abs(" + A + ")";
    else if (opcode == "nrm") e = "psNormalize(" + A + ")";
    else if (opcode == "crs") e = "vec4(cross(" + A + ".xyz, " + B + ".xyz), 0.0)";
    else if (opcode == "dp2add") e = "vec4(dot(" + A + ".xy, " + B + ".xy) + " + c.Scalar() + ")";
    Emit(compute(e), write(name, mask), coissue);
    return true;
}

bool TAssembler::Run(const std::string& text, gfx::TPixelShaderCode& out, std::string& errors)
{
    const std::vector<std::string> lines = Lines(text);
    bool haveVersion = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        Line_ = int(i + 1);
        const std::string& line = lines[i];
        if (line.empty()) continue;
        const bool ok = haveVersion ? Instruction(line) : ParseVersion(line);
        if (!ok) {
            errors = Error_;
            return false;
        }
        haveVersion = true;
    }
    if (!haveVersion) {
        errors = "no shader version";
        return false;
    }
    Body_ += PendingCompute_ + PendingWrite_;
    if (V20() && !WroteOutput_) {
        errors = "oC0 is never written";
        return false;
    }
    std::string s = "vec4 psNormalize(vec4 v) {\n  float l = dot(v.xyz, v.xyz);\n  return l > 0.0 ? v * inversesqrt(l) : vec4(0.0);\n}\n";
    s += "vec4 PixelShaderMain() {\n";
    const int temps = V20() ? 12 : V14() ? 6 : 2;
    for (int i = 0; i < temps; ++i) s += "  vec4 r" + std::to_string(i) + " = vec4(0.0);\n";
    for (int i = 0; i < 4; ++i)
        if (UsedTexRegs_ & (1u << i)) s += "  vec4 t" + std::to_string(i) + " = vec4(0.0);\n";
    for (int i = 0; i < 32; ++i) {
        if (!(UsedConst_ & (1u << i))) continue;
        const std::string n = std::to_string(i);
        if (Defined_[i])
            s += "  vec4 c" + n + " = vec4(" + FloatText(Def_[i][0]) + ", " + FloatText(Def_[i][1]) + ", " +
                 FloatText(Def_[i][2]) + ", " + FloatText(Def_[i][3]) + ");\n";
        else
            s += "  vec4 c" + n + " = psConst[" + n + "];\n";
    }
    if (V20()) s += "  vec4 oC0 = vec4(0.0);\n";
    s += Body_;
    s += V20() ? "  return oC0;\n}\n" : "  return r0;\n}\n";
    out.Version = gfx::D3DPS_VERSION(uint32_t(Major_), uint32_t(Minor_));
    out.Glsl = s;
    out.TexCoordMask = TexCoords_;
    out.SamplerMask = Samplers_;
    errors.clear();
    return true;
}

}  // namespace

bool AssemblePixelShader(const std::string& text, gfx::TPixelShaderCode& out, std::string& errors)
{
    TAssembler a;
    return a.Run(text, out, errors);
}

}  // namespace gfxx
