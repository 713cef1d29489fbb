/*
 * Translates the text of Direct3D pixel and vertex shader assembly into GLSL functions. Both
 * assemblers take the same path: the base class strips comments, numbers the lines, hands the
 * first line with content to the version parser and the rest to the instruction parser. Each
 * instruction is checked, turned into GLSL expressions by the operand parsers and appended to a
 * body, while members note which registers, constants, coordinates and outputs it touched. Run
 * then writes helpers, declarations for the noted registers and the body, in that order. The first
 * bad line stops the work with a numbered message, and the result is filled only on success.
 */
#include "platform/gfxx_shader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

namespace gfxx {

namespace {

// Register names, opcodes and version lines go through here before they are compared, which makes
// the assembly case-insensitive.
std::string Lower(std::string s)
{
    // The cast matters: tolower is undefined for a negative char, which a byte above 127 can be.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Text that is all white space gives an empty string, since the second loop stops where the first
// one ended.
std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// Writes a float as a GLSL float literal. to_chars gives the shortest text that reads back as the
// same value and does not depend on the locale, so the decimal mark stays a point.
std::string FloatText(float v)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, r.ptr);
    // A whole number such as 2 comes out as "2", which GLSL takes for an int; it becomes "2.0".
    // Text with an exponent, such as "1e+10", is already a float literal.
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
                // Kept line breaks hold the line count in step with the source, so that messages
                // name the right line after a long comment.
                if (text[i] == '\n') clean += '\n';
                ++i;
            }
            // Moves to the closing slash; the loop's own step then passes it. If the comment is
            // never closed, i is already at the end and the rest of the text is dropped.
            ++i;
            continue;
        }
        clean += text[i];
    }
    std::vector<std::string> lines;
    size_t start = 0;
    // The <= lets the piece after the last line break through as a line too, even when it is
    // empty. After that piece start is size + 1 and the loop ends.
    while (start <= clean.size()) {
        size_t end = clean.find('\n', start);
        if (end == std::string::npos) end = clean.size();
        std::string line = clean.substr(start, end - start);
        // npos is the largest size_t, so the minimum is the earlier of the two marks, or npos when
        // the line has neither.
        size_t cut = std::min(line.find("//"), line.find(';'));
        if (cut != std::string::npos) line.resize(cut);
        lines.push_back(Trim(line));
        start = end + 1;
    }
    return lines;
}

// Splits at commas and trims each piece. Empty pieces between commas are kept, so "r0,,r1" counts
// as three operands and the empty one is refused later as a bad register.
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
    // An instruction without operands would otherwise seem to have one empty operand, and the
    // operand count check would be off by one.
    if (out.size() == 1 && out[0].empty()) out.clear();
    return out;
}

// "mad_sat_x2" -> opcode "mad", modifiers {"sat", "x2"}.
std::vector<std::string> SplitModifiers(std::string& opcode)
{
    // Each underscore starts a modifier that runs to the next one or to the end. Declarations use
    // the same split: "dcl_texcoord1" leaves "dcl" with the modifier "texcoord1".
    std::vector<std::string> mods;
    size_t u = opcode.find('_');
    const std::string base = opcode.substr(0, u);
    while (u != std::string::npos) {
        const size_t next = opcode.find('_', u + 1);
        mods.push_back(opcode.substr(u + 1, next == std::string::npos ? std::string::npos : next - u - 1));
        u = next;
    }
    // Written back last, because the loop above still searches the full opcode.
    opcode = base;
    return mods;
}

// The four numbers of a def (operands 1 to 4); false with the bad one.
bool DefValues(const std::vector<std::string>& ops, float out[4], std::string& bad)
{
    // Reads ops[1] to ops[4] without a size check, so the caller must first have made sure that
    // there are five operands. On failure out may be partly filled; both callers mark the constant
    // as defined only after success.
    for (int i = 0; i < 4; ++i) {
        std::string n = ops[size_t(1 + i)];
        // from_chars stops at the suffix of a number such as "0.5f", and the check below asks that
        // the whole text was used.
        if (!n.empty() && (n.back() == 'f' || n.back() == 'F')) n.pop_back();
        float v = 0;
        auto r = std::from_chars(n.data(), n.data() + n.size(), v);
        // Refuses trailing characters, overflow, and the words for infinity and NaN, which
        // from_chars accepts but FloatText could not write as GLSL literals.
        if (r.ec != std::errc() || r.ptr != n.data() + n.size() || !std::isfinite(v)) {
            bad = ops[size_t(1 + i)];
            return false;
        }
        out[i] = v;
    }
    return true;
}

// "vec4(a, b, c, d)".
std::string Vec4Text(const float v[4])
{
    return "vec4(" + FloatText(v[0]) + ", " + FloatText(v[1]) + ", " + FloatText(v[2]) + ", " + FloatText(v[3]) + ")";
}

// A parsed source operand as a GLSL vec4 expression, with swizzle, modifiers and sign already
// applied. Swizzled is only ever set, not cleared, by the parsers, so each operand needs a fresh
// TSource.
struct TSource {
    std::string Expr;
    // Tells Scalar which component to take. "r0.y" becomes "(r0).yyyy", so .x gives the y that was
    // asked for; plain "r0" has no choice and falls back to w. An explicit ".xyzw" counts as
    // plain.
    bool Swizzled = false;
    // The one component a scalar instruction reads.
    std::string Scalar() const { return "(" + Expr + ")" + (Swizzled ? ".x" : ".w"); }
};

// What both assemblers share: the line loop, the version line, the message.
class TAssemblerBase {
public:
    // The derived classes supply ParseVersion and Instruction; ReadLines calls them through this
    // base.
    virtual ~TAssemblerBase() = default;

protected:
    // One accepted version in its two spellings, "ps.1.1" and "ps_1_1". Both must be in lower
    // case, since MatchVersion lowers the line before it compares.
    struct TVersion {
        const char* dot;
        const char* under;
        int major, minor;
    };
    // Both hooks get a trimmed line that is not empty and return false after calling Fail, whose
    // message ReadLines passes on.
    virtual bool ParseVersion(const std::string& line) = 0;
    virtual bool Instruction(const std::string& line) = 0;
    // Returns false so that a parser can end with "return Fail(...)". A later call replaces the
    // message, which lets a caller put a more fitting one over that of ParseRegister.
    bool Fail(const std::string& message)
    {
        Error_ = "line " + std::to_string(Line_) + ": " + message;
        return false;
    }
    // n counts the destination as well, so mad with its three sources needs 4.
    bool Need(const std::vector<std::string>& ops, size_t n, const std::string& opcode)
    {
        if (ops.size() != n) return Fail("'" + opcode + "' takes " + std::to_string(n) + " operands");
        return true;
    }
    bool MatchVersion(const std::string& line, std::initializer_list<TVersion> versions)
    {
        const std::string v = Lower(line);
        for (const TVersion& ver : versions)
            if (v == ver.dot || v == ver.under) {
                Major_ = ver.major;
                Minor_ = ver.minor;
                return true;
            }
        return Fail("unsupported shader version '" + line + "'");
    }
    // The version on the first line that is not empty, every other line an
    // instruction; false with the message in errors.
    bool ReadLines(const std::string& text, std::string& errors)
    {
        // The whole text is split before the first line is parsed, so a block comment may span
        // lines of any kind.
        const std::vector<std::string> lines = Lines(text);
        bool haveVersion = false;
        for (size_t i = 0; i < lines.size(); ++i) {
            // Set before the line is parsed, because Fail puts it in the message. Lines count from
            // 1, and empty ones count too.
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
        // Reached for text that is empty or holds nothing but comments. There is no line to blame,
        // so the message has no number.
        if (!haveVersion) {
            errors = "no shader version";
            return false;
        }
        return true;
    }

    // The line being parsed, for messages.
    int Line_ = 0;
    int Major_ = 0, Minor_ = 0;
    std::string Error_;
};

// The pixel shader assembler. One object serves one shader: Run does not reset the members, so a
// second run would carry over the body and the register notes of the first.
class TAssembler : public TAssemblerBase {
public:
    bool Run(const std::string& text, gfx::TPixelShaderCode& out, std::string& errors);

private:
    bool V14() const { return Major_ == 1 && Minor_ == 4; }
    // Means 1.1 to 1.3 only. Version 1.4 is kept apart because its t registers, register counts
    // and texture instructions differ.
    bool V1x() const { return Major_ == 1 && Minor_ < 4; }
    bool V20() const { return Major_ == 2; }
    bool ParseVersion(const std::string& line) override;
    bool Instruction(const std::string& text) override;
    bool ParseRegister(const std::string& text, char& kind, int& index, std::string& rest);
    bool Source(const std::string& text, TSource& src);
    bool Dest(const std::string& text, std::string& name, std::string& mask);
    bool CoordOf(const std::string& text, std::string& expr);
    void Emit(const std::string& compute, const std::string& write, bool coissue);

    // Finished statements. The newest instruction is not here yet but in the pending pair, until
    // Emit knows whether the next line is co-issued with it.
    std::string Body_;
    std::string PendingCompute_, PendingWrite_;
    // Numbers the temporaries _i0, _i1 and so on. All of them live in one GLSL function, so a
    // number must not be used twice.
    int Serial_ = 0;
    // Def_[n] holds a value only where Defined_[n] is true. Run looks at both after the last line,
    // so a def works wherever it stands in the shader.
    bool Defined_[32] = {};
    float Def_[32][4] = {};
    // In the masks bit n stands for register n. UsedConst_ and UsedTexRegs_ choose the locals that
    // Run declares, while TexCoords_ and Samplers_ are handed to the caller.
    uint32_t UsedConst_ = 0;
    uint32_t UsedTexRegs_ = 0;
    uint32_t TexCoords_ = 0, Samplers_ = 0;
    bool WroteOutput_ = false;
};

bool TAssembler::ParseVersion(const std::string& line)
{
    return MatchVersion(line, {{"ps.1.1", "ps_1_1", 1, 1}, {"ps.1.2", "ps_1_2", 1, 2}, {"ps.1.3", "ps_1_3", 1, 3},
                               {"ps.1.4", "ps_1_4", 1, 4}, {"ps.2.0", "ps_2_0", 2, 0}});
}

// Splits an operand into a register kind, a number and whatever follows: "r1.xy_bias" gives 'r', 1
// and ".xy_bias". The limits of each version are left to the callers, as they depend on how the
// register is used.
bool TAssembler::ParseRegister(const std::string& text, char& kind, int& index, std::string& rest)
{
    std::string t = Lower(text);
    size_t i = 0;
    std::string letters;
    while (i < t.size() && std::isalpha(static_cast<unsigned char>(t[i]))) letters += t[i++];
    size_t digitsStart = i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
    // At most two digits are let through, so stoi cannot overflow.
    if (letters.empty() || digitsStart == i || i - digitsStart > 2) return Fail("bad register '" + text + "'");
    index = std::stoi(t.substr(digitsStart, i - digitsStart));
    rest = t.substr(i);
    // The text is in lower case by now, so "oC0" arrives as the letters "oc". The kind is cut to
    // 'o', and Dest is the place that accepts only number 0.
    if (letters == "oc") kind = 'o';
    else if (letters.size() == 1 && std::string("rctvs").find(letters[0]) != std::string::npos) kind = letters[0];
    else return Fail("unknown register '" + text + "'");
    // Keeps the number fit for the shifts of 1u and for the 32 entries of the constant arrays.
    if (index > 31) return Fail("register out of range '" + text + "'");
    return true;
}

// A component list in x, y, z, w (or r, g, b, a) order; false for other letters.
bool Components(const std::string& s, std::string& out)
{
    // On false, out may hold the letters read before the bad one. An empty list is refused as
    // well, so a lone "." is an error and not a full mask.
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

// Builds the expression from the inside out: register, swizzle, modifiers, then complement or
// sign. It also records the register as used, without which Run would leave it undeclared.
bool TAssembler::Source(const std::string& text, TSource& src)
{
    std::string t = Trim(text);
    bool negate = false, complement = false;
    // Minus and "1-" exclude each other. They are removed here because ParseRegister expects a
    // letter first, and applied at the very end because they act on the modified value.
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
        // Must match the number of temporaries that Run declares: 12 for 2.0, 6 for 1.4 and 2 for
        // 1.1 to 1.3.
        if (index >= (V20() ? 12 : V14() ? 6 : 2)) return Fail("temporary register out of range");
        reg = "r" + std::to_string(index);
        break;
    case 'c':
        if (index >= (V20() ? 32 : 8)) return Fail("constant register out of range");
        reg = "c" + std::to_string(index);
        // Whether the value comes from a def or from psConst is settled in Run; the expression
        // says "c3" in both cases.
        UsedConst_ |= 1u << index;
        break;
    case 't':
        if (index >= (V20() ? 8 : V14() ? 6 : 4)) return Fail("texture register out of range");
        // In 1.1 to 1.3 a t register is a variable that texture instructions fill and arithmetic
        // may overwrite, so it becomes a local. From 1.4 on it is read-only here and stands for
        // the incoming coordinate itself.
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
    // Samplers and colour outputs parse as registers but have no value to read.
    default: return Fail("register cannot be read here '" + text + "'");
    }
    std::string value = reg;
    std::vector<std::string> mods;
    std::string swizzle;
    // Takes the suffixes in either order, "r0_bias.w" or "r0.w_bias". Each pass removes one suffix
    // from rest, so the loop ends.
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
    // A short swizzle repeats its last letter up to four: ".x" reads as xxxx and ".xy" as xyyy.
    // The value thus stays a vec4, which the instruction templates count on.
    if (!swizzle.empty()) {
        std::string comps;
        if (!Components(swizzle, comps)) return Fail("bad swizzle '" + swizzle + "'");
        while (comps.size() < 4) comps += comps.back();
        if (comps != "xyzw") {
            value = "(" + value + ")." + comps;
            src.Swizzled = true;
        }
    }
    // Modifiers wrap the value in the order written. With _bx2 a stored 0.25 becomes 2 * (0.25 -
    // 0.5) = -0.5, which spreads the range 0 to 1 over -1 to 1.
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

// Turns a destination into a variable name and a mask in x, y, z, w letters. Without a mask all
// four components are written.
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
        // A t register that is only written still needs its declaration.
        UsedTexRegs_ |= 1u << index;
    } else if (kind == 'o' && V20() && index == 0) {
        name = "oC0";
        // Any write counts, even of one component; Run refuses a 2.0 shader that has none.
        WroteOutput_ = true;
    } else {
        return Fail("register cannot be written '" + text + "'");
    }
    mask = "xyzw";
    if (!rest.empty()) {
        if (rest[0] != '.' || !Components(rest.substr(1), mask)) return Fail("bad write mask '" + rest + "'");
        const std::string order = "xyzw";
        // Each letter must come after the one before, which refuses both a wrong order and a
        // repeat. For ".zx" x has place 0 and z place 2, so it fails; a GLSL assignment could not
        // take a repeated component at all.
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

// Holds each instruction back until the next one arrives, since only then is it known whether the
// two form a pair. compute fills the temporary and write copies it to the register.
void TAssembler::Emit(const std::string& compute, const std::string& write, bool coissue)
{
    // A co-issued pair reads its sources before either writes.
    if (coissue) {
        // For "mov r0, r1" with "+mov r1, r0" both temporaries are filled first and then both
        // registers are written, so the values swap. In plain order the second would read the new
        // r0. The cleared pending pair makes a further "+" an error.
        Body_ += PendingCompute_ + compute + PendingWrite_ + write;
        PendingCompute_.clear();
        PendingWrite_.clear();
        return;
    }
    // The held instruction turned out to stand alone, so it is finished in full before the new one
    // takes its place. On the first call both strings are empty. Run does the same for the last
    // instruction.
    Body_ += PendingCompute_ + PendingWrite_;
    PendingCompute_ = compute;
    PendingWrite_ = write;
}

// Handles one line in stages: co-issue mark, opcode with modifiers, declarations that make no
// code, texture instructions, then the arithmetic table. Checks come before Emit, so a refused
// line adds nothing to the body.
bool TAssembler::Instruction(const std::string& text)
{
    std::string line = text;
    bool coissue = false;
    // Indexing is fine here because ReadLines skips empty lines.
    if (line[0] == '+') {
        coissue = true;
        line = Trim(line.substr(1));
        if (Major_ != 1) return Fail("co-issue needs a 1.x shader");
        // Nothing is held at the start of the shader or just after a pair, so a pair cannot grow
        // to three.
        if (PendingCompute_.empty()) return Fail("co-issue without a first instruction");
    }
    size_t space = line.find_first_of(" \t");
    std::string opcode = Lower(line.substr(0, space));
    const std::vector<std::string> ops = SplitOperands(space == std::string::npos ? "" : line.substr(space + 1));
    // Also cuts opcode down to its base name; the comparisons below and the messages of need rely
    // on that.
    const std::vector<std::string> mods = SplitModifiers(opcode);
    auto need = [&](size_t n) { return Need(ops, n, opcode); };

    // Stores the numbers only. Pending code stays as it is, and Run writes the constant if
    // something reads it.
    if (opcode == "def") {
        if (!need(5)) return false;
        char kind;
        int index;
        std::string rest;
        if (!ParseRegister(ops[0], kind, index, rest) || kind != 'c' || !rest.empty() || index >= (V20() ? 32 : 8))
            return Fail("def needs a constant register");
        std::string bad;
        if (!DefValues(ops, Def_[index], bad)) return Fail("bad number '" + bad + "'");
        Defined_[index] = true;
        return true;
    }
    // Declarations are checked but leave no trace: the coordinate and sampler masks come from the
    // instructions that use them. A mask on a t or v register lands in rest and is not looked at.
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
    // Neither makes code or disturbs the pending instruction. Registers keep their values across
    // phase, since both halves land in the same function.
    if (opcode == "phase" || opcode == "nop") return true;

    // Instruction modifiers.
    float scale = 1;
    bool sat = false;
    // Scaling needs a 1.x shader, and _x8, _d4 and _d8 need 1.4. _pp is a precision hint and
    // changes nothing in the output.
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
    // The result goes to a temporary of its own before any register changes, which is what lets
    // Emit reorder a pair.
    const std::string tmp = "_i" + std::to_string(Serial_++);
    // The mask stands on both sides, so component y of the result goes to y of the register and
    // the components outside the mask keep their old values.
    auto write = [&](const std::string& name, const std::string& mask) {
        return "  " + name + "." + mask + " = " + tmp + "." + mask + ";\n";
    };
    auto compute = [&](const std::string& expr) {
        std::string e = expr;
        // The parentheses make the scale cover a whole sum such as "a * b + c". Scaling comes
        // before the clamp: 0.75 with _x2_sat is 1.5 and then 1.0.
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
        // One operand gives everything: "tex t2" samples psSampler2 at psTexCoord[2] and stores
        // the colour in t2, so bit 2 is set in all three masks.
        UsedTexRegs_ |= 1u << index;
        TexCoords_ |= 1u << index;
        std::string e;
        if (opcode == "tex") {
            Samplers_ |= 1u << index;
            e = "texture(psSampler" + n + ", psTexCoord[" + n + "].xy)";
        } else {
            // texcoord makes a colour of the coordinate itself, which is why it is clamped to 0 to
            // 1 and given an alpha of 1.
            e = "vec4(clamp(psTexCoord[" + n + "].xyz, 0.0, 1.0), 1.0)";
        }
        Emit(compute(e), write("t" + n, "xyzw"), coissue);
        return true;
    }
    // In 1.4 both forms take a destination and a source. A texld of another version passes this
    // block by and is checked by the next one.
    if (opcode == "texcrd" || (opcode == "texld" && V14())) {
        if (!V14()) return Fail("'texcrd' needs a 1.4 shader");
        if (!need(2)) return false;
        std::string name, mask, coord;
        // A failure inside Dest also ends here, and this message replaces its own.
        if (!Dest(ops[0], name, mask) || name[0] != 'r') return Fail("'" + opcode + "' writes a temporary register");
        if (!CoordOf(ops[1], coord)) return false;
        std::string e;
        if (opcode == "texld") {
            const std::string n = name.substr(1);
            // The 1.4 form names no sampler; the number of the destination register chooses it.
            // "texld r3, t0" reads psSampler3 with coordinate 0.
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
        // The 2.0 forms differ in their use of w: texld ignores it, texldp divides xy by it, and
        // texldb passes it as the level-of-detail bias, the third argument of texture.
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
        // In 1.x the test is on the incoming coordinate, not on the value a t register may have
        // got since. Source would return the local variable for 1.1 to 1.3, so that path is
        // avoided.
        if (kind == 't' && Major_ == 1) {
            if (index >= (V14() ? 6 : 4)) return Fail("texture register out of range");
            TexCoords_ |= 1u << index;
            expr = "psTexCoord[" + std::to_string(index) + "]";
        } else if (!CoordOf(ops[0], expr)) {
            return false;
        }
        // There is no result to store, so the whole statement goes in as the compute part. It
        // keeps its place in the order and can still be held back like any other instruction.
        Emit("  if (any(lessThan((" + expr + ").xyz, vec3(0.0)))) discard;\n", "", coissue);
        return true;
    }

    // Arithmetic.
    struct TOp {
        // args counts sources only, so the operand check adds one for the destination. An opcode
        // added here needs a branch in the chain below, or its expression stays empty.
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
    // Both are missing from 1.1. The table has only one version flag, so this case is tested
    // apart.
    if ((opcode == "dp4" || opcode == "cmp") && Major_ == 1 && Minor_ < 2)
        return Fail("'" + opcode + "' needs ps 1.2 or later");
    if (!need(size_t(op->args) + 1)) return false;
    std::string name, mask;
    if (!Dest(ops[0], name, mask)) return false;
    // Sources the instruction does not take stay empty. Their strings become "()", which the
    // branch for that opcode does not use.
    TSource a, b, c;
    if (!Source(ops[1], a)) return false;
    if (op->args > 1 && !Source(ops[2], b)) return false;
    if (op->args > 2 && !Source(ops[3], c)) return false;
    std::string e;
    const std::string A = "(" + a.Expr + ")", B = "(" + b.Expr + ")", C = "(" + c.Expr + ")";
    // lrp reverses its operands because mix takes the weight last: A = 0.25, B = 8, C = 4 gives 4
    // * 0.75 + 8 * 0.25 = 5. With a bool vector mix picks B where the test is true. cnd tests only
    // A.w for all components in 1.1 to 1.3 and each component by itself otherwise. Results of one
    // number are spread over a vec4 so that any write mask fits.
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

// Puts the GLSL together once all lines are read, because the declarations at the top depend on
// what the body used. The text leaves psConst, psTexCoord, psDiffuse, psSpecular and the samplers
// undeclared; the program it is placed in has to supply them.
bool TAssembler::Run(const std::string& text, gfx::TPixelShaderCode& out, std::string& errors)
{
    if (!ReadLines(text, errors)) return false;
    // The last instruction is still held back, as no later one came to release it.
    Body_ += PendingCompute_ + PendingWrite_;
    if (V20() && !WroteOutput_) {
        errors = "oC0 is never written";
        return false;
    }
    // Scales all four components by the length of xyz. The zero test avoids an infinite factor and
    // gives a zero vector.
    std::string s = "vec4 psNormalize(vec4 v) {\n  float l = dot(v.xyz, v.xyz);\n  return l > 0.0 ? v * inversesqrt(l) : vec4(0.0);\n}\n";
    s += "vec4 PixelShaderMain() {\n";
    // Every temporary starts at zero, so reading one before it is written has a defined result in
    // GLSL.
    const int temps = V20() ? 12 : V14() ? 6 : 2;
    for (int i = 0; i < temps; ++i) s += "  vec4 r" + std::to_string(i) + " = vec4(0.0);\n";
    // Four are enough, since only 1.1 to 1.3 set these bits and their t registers stop at t3.
    for (int i = 0; i < 4; ++i)
        if (UsedTexRegs_ & (1u << i)) s += "  vec4 t" + std::to_string(i) + " = vec4(0.0);\n";
    // Every constant that is read becomes a local. A def takes precedence over the value in
    // psConst with the same number.
    for (int i = 0; i < 32; ++i) {
        if (!(UsedConst_ & (1u << i))) continue;
        const std::string n = std::to_string(i);
        if (Defined_[i])
            s += "  vec4 c" + n + " = " + Vec4Text(Def_[i]) + ";\n";
        else
            s += "  vec4 c" + n + " = psConst[" + n + "];\n";
    }
    if (V20()) s += "  vec4 oC0 = vec4(0.0);\n";
    s += Body_;
    // The 1.x versions have no output register: what is left in r0 is the colour.
    s += V20() ? "  return oC0;\n}\n" : "  return r0;\n}\n";
    out.Version = gfx::D3DPS_VERSION(uint32_t(Major_), uint32_t(Minor_));
    out.Glsl = s;
    out.TexCoordMask = TexCoords_;
    out.SamplerMask = Samplers_;
    errors.clear();
    return true;
}

// --- Vertex shaders -----------------------------------------------------------

// A declared semantic: "position", "texcoord1" ... (the number is the usage index).
bool Semantic(const std::string& name, uint8_t& usage, uint8_t& index)
{
    // The base names are compared exactly and already in lower case, as the opcode they come from
    // has been lowered.
    static const struct {
        const char* name;
        uint8_t usage;
    } semantics[] = {{"position", gfx::D3DDECLUSAGE_POSITION}, {"blendweight", gfx::D3DDECLUSAGE_BLENDWEIGHT},
                     {"blendindices", gfx::D3DDECLUSAGE_BLENDINDICES}, {"normal", gfx::D3DDECLUSAGE_NORMAL},
                     {"psize", gfx::D3DDECLUSAGE_PSIZE}, {"texcoord", gfx::D3DDECLUSAGE_TEXCOORD},
                     {"tangent", gfx::D3DDECLUSAGE_TANGENT}, {"binormal", gfx::D3DDECLUSAGE_BINORMAL},
                     {"color", gfx::D3DDECLUSAGE_COLOR}, {"fog", gfx::D3DDECLUSAGE_FOG}};
    // Walks back over the digits at the end: "texcoord12" gives "texcoord" and 12, while
    // "position" has none and gets index 0.
    size_t d = name.size();
    while (d > 0 && std::isdigit(static_cast<unsigned char>(name[d - 1]))) --d;
    const std::string base = name.substr(0, d), digits = name.substr(d);
    // Two digits at most keep stoi and the cast to uint8_t in range before the limit of 15 is
    // checked.
    if (digits.size() > 2) return false;
    index = digits.empty() ? 0 : uint8_t(std::stoi(digits));
    if (index > 15) return false;
    for (const auto& sem : semantics)
        if (base == sem.name) {
            usage = sem.usage;
            return true;
        }
    return false;
}

// The vertex shader assembler. There is no co-issue here, so instructions go straight into the
// body without a pending pair. As with the pixel side, one object serves one shader.
class TVsAssembler : public TAssemblerBase {
public:
    bool Run(const std::string& text, gfx::TVertexShaderCode& out, std::string& errors);

private:
    bool V3() const { return Major_ == 3; }
    // Used both as the limit for r registers and as the number that Run declares, which keeps the
    // two in step.
    int Temps() const { return V3() ? 32 : 12; }
    bool ParseVersion(const std::string& line) override;
    bool Instruction(const std::string& line) override;
    bool Declare(const std::vector<std::string>& mods, const std::vector<std::string>& ops);
    bool Constant(const std::string& inside, std::string& expr);
    bool Source(const std::string& text, TSource& src);
    // name: what to assign to; scalar: a one-value output (oFog, oPts).
    bool Dest(const std::string& text, std::string& name, std::string& mask, bool& scalar);

    std::string Body_;
    int Serial_ = 0;
    bool Defined_[gfx::VSConstFCount] = {};
    float Def_[gfx::VSConstFCount][4] = {};
    // One past the highest constant read by number, those set by def included, or the full count
    // once a relative address appears.
    uint32_t ConstCount_ = 0;
    // Def'd constants that were really read; only these get a local in the output.
    bool UsedDefined_[gfx::VSConstFCount] = {};
    // Has no initial value here. Run must fill it before the first line is parsed, because Source
    // and Declare both test it.
    int InputUsage_[16];  // -1: not declared
    std::vector<gfx::TVertexShaderCode::TInput> Inputs_;
    // Holds the GLSL name behind each register, such as "oT[2]"; an empty string means not
    // declared.
    std::string Output_[12];  // 3.0: what each declared o register feeds
    uint32_t TexCoords_ = 0;
    bool WrotePos_ = false, WrotePts_ = false;
};

bool TVsAssembler::ParseVersion(const std::string& line)
{
    return MatchVersion(line, {{"vs.1.1", "vs_1_1", 1, 1}, {"vs.2.0", "vs_2_0", 2, 0}, {"vs.3.0", "vs_3_0", 3, 0}});
}

// What lies between c[ and ]: "a0.x", "a0.x + 3", "3 + a0.x".
bool TVsAssembler::Constant(const std::string& inside, std::string& expr)
{
    std::string t;
    // Blanks are dropped first, so "a0.x + 3" and "a0.x+3" are the same text from here on.
    for (char c : Lower(inside))
        if (!std::isspace(static_cast<unsigned char>(c))) t += c;
    int offset = 0;
    std::string reg = t;
    size_t plus = t.find('+');
    if (plus != std::string::npos) {
        std::string a = t.substr(0, plus), b = t.substr(plus + 1);
        // Puts the register first and the number second: "3+a0.x" splits into "3" and "a0.x",
        // which are then swapped.
        if (!a.empty() && std::isdigit(static_cast<unsigned char>(a[0]))) std::swap(a, b);
        reg = a;
        auto r = std::from_chars(b.data(), b.data() + b.size(), offset);
        // The number must use up all the text after the plus and be a valid constant index by
        // itself.
        if (b.empty() || r.ec != std::errc() || r.ptr != b.data() + b.size() || offset < 0 ||
            offset >= int(gfx::VSConstFCount))
            return Fail("bad relative address '" + inside + "'");
    }
    if (reg != "a0.x" && reg != "a0") return Fail("bad relative address '" + inside + "'");
    // The whole file can be reached: every register goes to the program.
    ConstCount_ = gfx::VSConstFCount;
    // The clamp keeps the index inside the array whatever a0 holds: with a0.x = -5 and an offset
    // of 3 the sum is -2 and register 0 is read.
    expr = "vsConst[clamp(a0.x + " + std::to_string(offset) + ", 0, " + std::to_string(gfx::VSConstFCount - 1) + ")]";
    return true;
}

bool TVsAssembler::Source(const std::string& text, TSource& src)
{
    std::string t = Lower(Trim(text));
    bool negate = false;
    if (!t.empty() && t[0] == '-') {
        negate = true;
        t = Trim(t.substr(1));
    }
    std::string value, rest;
    // The relative form is taken first, since the bracket would fail the letters-then-digits
    // reading below. A swizzle may follow the closing bracket.
    if (t.size() > 2 && t[0] == 'c' && t[1] == '[') {
        const size_t close = t.find(']');
        if (close == std::string::npos) return Fail("bad source '" + text + "'");
        if (!Constant(t.substr(2, close - 2), value)) return false;
        rest = t.substr(close + 1);
    } else {
        size_t i = 0;
        std::string letters;
        while (i < t.size() && std::isalpha(static_cast<unsigned char>(t[i]))) letters += t[i++];
        const size_t digitsStart = i;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
        // Three digits are allowed here, one more than for pixel shaders, because there are more
        // vertex constants.
        if (letters.empty() || digitsStart == i || i - digitsStart > 3) return Fail("bad register '" + text + "'");
        const int index = std::stoi(t.substr(digitsStart, i - digitsStart));
        rest = t.substr(i);
        if (letters == "r") {
            if (index >= Temps()) return Fail("temporary register out of range");
            value = "r" + std::to_string(index);
        } else if (letters == "v") {
            // An input must be declared on an earlier line. InputUsage_ has 16 entries, so the
            // range test has to come first.
            if (index >= 16 || InputUsage_[index] < 0) return Fail("input register v" + std::to_string(index) + " is not declared");
            value = "vsIn" + std::to_string(index);
        } else if (letters == "c") {
            if (index >= int(gfx::VSConstFCount)) return Fail("constant register out of range");
            ConstCount_ = std::max(ConstCount_, uint32_t(index) + 1);
            // The choice is made while the line is read, so a def counts only for the lines after
            // it. The pixel assembler settles this at the end instead.
            if (Defined_[index]) {
                UsedDefined_[index] = true;
                value = "c" + std::to_string(index);
            } else {
                value = "vsConst[" + std::to_string(index) + "]";
            }
        } else if (letters == "i" || letters == "b") {
            return Fail("flow control is not supported ('" + text + "')");
        } else {
            return Fail("register cannot be read here '" + text + "'");
        }
    }
    if (!rest.empty()) {
        std::string comps;
        if (rest[0] != '.' || !Components(rest.substr(1), comps)) return Fail("bad swizzle '" + rest + "'");
        while (comps.size() < 4) comps += comps.back();
        if (comps != "xyzw") {
            value = "(" + value + ")." + comps;
            src.Swizzled = true;
        }
    }
    if (negate) value = "(-" + value + ")";
    src.Expr = value;
    return true;
}

// Maps each way of naming an output to one GLSL variable. Versions 1.1 and 2.0 have fixed names
// such as oPos and oT3; 3.0 has numbered o registers that a dcl must have given a meaning.
bool TVsAssembler::Dest(const std::string& text, std::string& name, std::string& mask, bool& scalar)
{
    std::string t = Lower(Trim(text));
    scalar = false;
    const size_t dot = t.find('.');
    const std::string reg = t.substr(0, dot), rest = dot == std::string::npos ? "" : t.substr(dot);
    size_t d = reg.size();
    while (d > 0 && std::isdigit(static_cast<unsigned char>(reg[d - 1]))) --d;
    const std::string letters = reg.substr(0, d), digits = reg.substr(d);
    // -1 stands for no number or one that is too long, and fails every range test below.
    const int index = digits.empty() || digits.size() > 3 ? -1 : std::stoi(digits);
    if (letters == "r" && index >= 0 && index < Temps()) {
        name = "r" + std::to_string(index);
    } else if (!V3() && reg == "opos") {
        name = "oPos";
        WrotePos_ = true;
    } else if (!V3() && letters == "od" && (index == 0 || index == 1)) {
        name = "oD" + digits;
    } else if (!V3() && letters == "ot" && index >= 0 && index < 8) {
        name = "oT[" + digits + "]";
        TexCoords_ |= 1u << index;
    } else if (!V3() && (reg == "ofog" || reg == "opts")) {
        name = reg == "ofog" ? "oFog" : "oPts";
        if (reg == "opts") WrotePts_ = true;
        // These outputs are single floats, so emit must not put a component mask on the left side.
        scalar = true;
    } else if (V3() && letters == "o" && index >= 0 && index < 12 && !Output_[index].empty()) {
        name = "o" + digits;
    } else if (letters == "r" || letters == "o") {
        return Fail("register out of range or not declared '" + text + "'");
    } else {
        return Fail("register cannot be written '" + text + "'");
    }
    mask = "xyzw";
    if (!rest.empty()) {
        // rest starts at the dot that split the text, so dropping one character leaves just the
        // letters.
        if (!Components(rest.substr(1), mask)) return Fail("bad write mask '" + rest + "'");
        const std::string order = "xyzw";
        for (size_t i = 1; i < mask.size(); ++i)
            if (order.find(mask[i]) <= order.find(mask[i - 1])) return Fail("bad write mask '" + rest + "'");
    }
    return true;
}

// Handles lines such as "dcl_texcoord1 v3", where the semantic arrives as the modifier and the
// register as the only operand.
bool TVsAssembler::Declare(const std::vector<std::string>& mods, const std::vector<std::string>& ops)
{
    if (ops.size() != 1 || mods.size() != 1) return Fail("dcl takes a semantic and a register");
    uint8_t usage = 0, usageIndex = 0;
    if (!Semantic(mods[0], usage, usageIndex)) return Fail("unknown semantic '" + mods[0] + "'");
    std::string reg = Lower(Trim(ops[0]));
    reg = reg.substr(0, reg.find('.'));  // a mask on the register says nothing here
    size_t d = reg.size();
    while (d > 0 && std::isdigit(static_cast<unsigned char>(reg[d - 1]))) --d;
    const std::string letters = reg.substr(0, d), digits = reg.substr(d);
    const int index = digits.empty() || digits.size() > 2 ? -1 : std::stoi(digits);
    if (letters == "v" && index >= 0 && index < 16) {
        // A second declaration would overwrite the usage and leave two entries for one register in
        // Inputs_.
        if (InputUsage_[index] >= 0) return Fail("v" + digits + " is declared twice");
        InputUsage_[index] = usage;
        Inputs_.push_back({usage, usageIndex, uint8_t(index)});
        return true;
    }
    if (letters == "o" && V3() && index >= 0 && index < 12) {
        // "dcl_texcoord2 o5" stores "oT[2]" for register 5 and sets bit 2 of the coordinate mask,
        // so that Run ends with "oT[2] = o5".
        std::string feeds;
        if (usage == gfx::D3DDECLUSAGE_POSITION && usageIndex == 0) feeds = "oPos";
        else if (usage == gfx::D3DDECLUSAGE_COLOR && usageIndex < 2) feeds = "oD" + std::to_string(usageIndex);
        else if (usage == gfx::D3DDECLUSAGE_TEXCOORD && usageIndex < 8) feeds = "oT[" + std::to_string(usageIndex) + "]";
        else if (usage == gfx::D3DDECLUSAGE_FOG && usageIndex == 0) feeds = "oFog";
        else if (usage == gfx::D3DDECLUSAGE_PSIZE && usageIndex == 0) feeds = "oPts";
        else return Fail("output semantic '" + mods[0] + "' is not supported");
        if (!Output_[index].empty()) return Fail("o" + digits + " is declared twice");
        Output_[index] = feeds;
        // In 3.0 the declaration itself counts as the write, because Run copies every declared
        // register to its output; one that no instruction wrote still holds zero.
        if (feeds == "oPos") WrotePos_ = true;
        if (feeds == "oPts") WrotePts_ = true;
        if (usage == gfx::D3DDECLUSAGE_TEXCOORD) TexCoords_ |= 1u << usageIndex;
        return true;
    }
    return Fail("bad declaration '" + ops[0] + "'");
}

// Works like its pixel counterpart, with two forms that need handling of their own before the
// table: writes to the address register and matrix products.
bool TVsAssembler::Instruction(const std::string& line)
{
    const size_t space = line.find_first_of(" \t");
    std::string opcode = Lower(line.substr(0, space));
    const std::vector<std::string> ops = SplitOperands(space == std::string::npos ? "" : line.substr(space + 1));
    const std::vector<std::string> mods = SplitModifiers(opcode);
    auto need = [&](size_t n) { return Need(ops, n, opcode); };
    // Must come before the modifier check, which would refuse the semantic as an unknown modifier.
    if (opcode == "dcl") return Declare(mods, ops);
    if (opcode == "nop") return true;
    if (opcode == "def") {
        if (!need(5)) return false;
        std::string reg = Lower(Trim(ops[0]));
        int index = -1;
        // Four characters at most means up to three digits, so stoi cannot overflow. Text that
        // does not fit leaves the index at -1.
        if (reg.size() > 1 && reg[0] == 'c' && reg.size() <= 4 &&
            std::all_of(reg.begin() + 1, reg.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            index = std::stoi(reg.substr(1));
        if (index < 0 || index >= int(gfx::VSConstFCount)) return Fail("def needs a constant register");
        std::string bad;
        if (!DefValues(ops, Def_[index], bad)) return Fail("bad number '" + bad + "'");
        Defined_[index] = true;
        return true;
    }
    bool sat = false;
    for (const std::string& m : mods) {
        if (m == "sat" && V3()) sat = true;
        else return Fail("unsupported instruction modifier '_" + m + "'");
    }

    // The address register: mov (1.1, rounds down) or mova (2.0 on, rounds to nearest).
    if ((opcode == "mov" || opcode == "mova") && !ops.empty() && Lower(Trim(ops[0])).rfind("a0", 0) == 0) {
        if (!need(2)) return false;
        // Both sides must agree: mov belongs to 1.1 and mova to later versions. Either one in the
        // wrong version is refused.
        if ((opcode == "mov") != (Major_ == 1)) return Fail("the address register is written by " + std::string(Major_ == 1 ? "mov" : "mova"));
        const std::string dest = Lower(Trim(ops[0]));
        if (dest != "a0" && dest != "a0.x") return Fail("only a0.x is supported");
        TSource a;
        if (!Source(ops[1], a)) return false;
        // For 2.7 mov stores 2 and mova stores 3. No temporary is needed, since the right side is
        // worked out before a0.x changes, even if it reads c[a0.x].
        Body_ += "  a0.x = int(" + std::string(opcode == "mov" ? "floor" : "round") + "((" + a.Expr + ").x));\n";
        return true;
    }
    if (opcode == "mova") return Fail("mova writes the address register");

    std::string name, mask;
    bool scalar = false;
    const std::string tmp = "_i" + std::to_string(Serial_++);
    // Computes the full vec4 first and then copies the masked part. A scalar output takes the
    // component named first in the mask, or x when there is no mask.
    auto emit = [&](std::string e, const std::string& writeMask) {
        if (sat) e = "clamp(" + e + ", 0.0, 1.0)";
        Body_ += "  vec4 " + tmp + " = " + e + ";\n";
        if (scalar) Body_ += "  " + name + " = " + tmp + "." + writeMask.substr(0, 1) + ";\n";
        else if (!writeMask.empty()) Body_ += "  " + name + "." + writeMask + " = " + tmp + "." + writeMask + ";\n";
    };

    // Matrix products: rows from consecutive registers of the second operand.
    static const struct {
        const char* name;
        // rows is the number of dot products and size the number of components in each. m4x3 is
        // thus three products over four components.
        int rows, size;
    } matrices[] = {{"m4x4", 4, 4}, {"m4x3", 3, 4}, {"m3x4", 4, 3}, {"m3x3", 3, 3}, {"m3x2", 2, 3}};
    for (const auto& m : matrices) {
        if (opcode != m.name) continue;
        if (!need(3) || !Dest(ops[0], name, mask, scalar)) return false;
        if (scalar) return Fail("'" + opcode + "' cannot write '" + ops[0] + "'");
        TSource a;
        if (!Source(ops[1], a)) return false;
        const std::string row = Lower(Trim(ops[2]));
        size_t d = 0;
        while (d < row.size() && std::isalpha(static_cast<unsigned char>(row[d]))) ++d;
        const std::string kind = row.substr(0, d), digits = row.substr(d);
        // The operand is only a starting point and the row numbers are built from it, so a sign,
        // swizzle or relative address cannot be accepted.
        if ((kind != "c" && kind != "r" && kind != "v") || digits.empty() || digits.size() > 3 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            return Fail("'" + opcode + "' needs a register without swizzle for its matrix");
        const int first = std::stoi(digits);
        // Left open on purpose: each row adds its own vector and the closing parenthesis.
        const std::string dot = m.size == 4 ? "dot(" + a.Expr + ", " : "dot((" + a.Expr + ").xyz, ";
        std::string e = "vec4(";
        for (int i = 0; i < 4; ++i) {
            if (i) e += ", ";
            // Fills up the vec4 constructor. "m3x2 r0.xy, v1, c4" gives the products with c4 and
            // c5 and then two zeros.
            if (i >= m.rows) {
                e += "0.0";
                continue;
            }
            TSource r;
            // Going through Source checks that each row is in range and notes it as used, just as
            // if the shader had named it.
            if (!Source(kind + std::to_string(first + i), r)) return false;
            e += dot + (m.size == 4 ? r.Expr : "(" + r.Expr + ").xyz") + ")";
        }
        // Drops the components that have no row: with three rows "xyzw" shrinks to "xyz", so the
        // filler zero does not overwrite w. Nothing is written if no component is left.
        std::string written;
        for (char c : mask)
            if (std::string("xyzw").find(c) < size_t(m.rows)) written += c;
        // All rows are computed before the write, so the destination may also be the source vector
        // or one of the matrix rows.
        emit(e + ")", written);
        return true;
    }

    struct TOp {
        const char* name;
        int args;
        // The lowest major version that has the instruction, compared with Major_ below.
        int since;  // major version
    };
    static const TOp table[] = {{"mov", 1, 1}, {"add", 2, 1}, {"sub", 2, 1}, {"mul", 2, 1}, {"mad", 3, 1},
                                {"dp3", 2, 1}, {"dp4", 2, 1}, {"rcp", 1, 1}, {"rsq", 1, 1}, {"min", 2, 1},
                                {"max", 2, 1}, {"slt", 2, 1}, {"sge", 2, 1}, {"exp", 1, 1}, {"expp", 1, 1},
                                {"log", 1, 1}, {"logp", 1, 1}, {"lit", 1, 1}, {"dst", 2, 1}, {"frc", 1, 1},
                                {"abs", 1, 2}, {"nrm", 1, 2}, {"crs", 2, 2}, {"pow", 2, 2}, {"lrp", 3, 2},
                                {"sgn", 3, 2}};
    const TOp* op = nullptr;
    for (const TOp& o : table)
        if (opcode == o.name) op = &o;
    if (!op) {
        // These are real opcodes that have no translation here, so they get a message of their own
        // rather than "unknown instruction".
        static const char* const flow[] = {"if", "else", "endif", "loop", "endloop", "rep", "endrep", "call",
                                           "callnz", "ret", "label", "break", "breakc", "setp", "texldl"};
        for (const char* f : flow)
            if (opcode == f) return Fail("flow control and texture reads are not supported ('" + opcode + "')");
        return Fail("unknown instruction '" + opcode + "'");
    }
    if (Major_ < op->since) return Fail("'" + opcode + "' needs a 2.0 shader");
    if (!need(size_t(op->args) + 1) || !Dest(ops[0], name, mask, scalar)) return false;
    TSource a, b, c;
    if (!Source(ops[1], a)) return false;
    if (op->args > 1 && !Source(ops[2], b)) return false;
    if (op->args > 2 && !Source(ops[3], c)) return false;
    const std::string A = "(" + a.Expr + ")", B = "(" + b.Expr + ")", C = "(" + c.Expr + ")";
    std::string e;
    // Comparisons turn true and false into 1.0 and 0.0 through vec4(). expp fills each component
    // differently: 2.5 gives 4 for the whole part, 0.5 for the fraction, about 5.66 for the full
    // power, and 1. rcp and rsq share vsRcp, so zero gives a large finite number. sgn takes three
    // sources, but only the first enters the result.
    if (opcode == "mov") e = A;
    else if (opcode == "add") e = A + " + " + B;
    else if (opcode == "sub") e = A + " - " + B;
    else if (opcode == "mul") e = A + " * " + B;
    else if (opcode == "mad") e = A + " * " + B + " + " + C;
    else if (opcode == "dp3") e = "vec4(dot(" + A + ".xyz, " + B + ".xyz))";
    else if (opcode == "dp4") e = "vec4(dot(" + A + ", " + B + "))";
    else if (opcode == "rcp") e = "vec4(vsRcp(" + a.Scalar() + "))";
    else if (opcode == "rsq") e = "vec4(vsRcp(sqrt(abs(" + a.Scalar() + "))))";
    else if (opcode == "min") e = "min(" + A + ", " + B + ")";
    else if (opcode == "max") e = "max(" + A + ", " + B + ")";
    else if (opcode == "slt") e = "vec4(lessThan(" + A + ", " + B + "))";
    else if (opcode == "sge") e = "vec4(greaterThanEqual(" + A + ", " + B + "))";
    else if (opcode == "exp") e = "vec4(exp2(" + a.Scalar() + "))";
    else if (opcode == "expp") e = "vec4(exp2(floor(" + a.Scalar() + ")), fract(" + a.Scalar() + "), exp2(" + a.Scalar() + "), 1.0)";
    else if (opcode == "log" || opcode == "logp") e = "vec4(vsLog(" + a.Scalar() + "))";
    else if (opcode == "lit") e = "vsLit(" + A + ")";
    else if (opcode == "dst") e = "vec4(1.0, " + A + ".y * " + B + ".y, " + A + ".z, " + B + ".w)";
    else if (opcode == "frc") e = "fract(" + A + ")";
    else if (opcode == "abs") e = "abs(" + A + ")";
    else if (opcode == "nrm") e = "vsNormalize(" + A + ")";
    else if (opcode == "crs") e = "vec4(cross(" + A + ".xyz, " + B + ".xyz), 0.0)";
    else if (opcode == "pow") e = "vec4(pow(abs(" + a.Scalar() + "), " + b.Scalar() + "))";
    else if (opcode == "lrp") e = "mix(" + C + ", " + B + ", " + A + ")";
    else if (opcode == "sgn") e = "sign(" + A + ")";
    emit(e, mask);
    return true;
}

// Follows the same plan as the pixel version, except that the generated function returns nothing
// and assigns to oPos, oD0, oT and the like. Those names, vsConst and the vsIn inputs are not
// declared in the text, so the surrounding program must provide them.
bool TVsAssembler::Run(const std::string& text, gfx::TVertexShaderCode& out, std::string& errors)
{
    std::fill(std::begin(InputUsage_), std::end(InputUsage_), -1);
    if (!ReadLines(text, errors)) return false;
    // Set by a write to oPos, or in 3.0 by declaring an output as position.
    if (!WrotePos_) {
        errors = "the position is never written";
        return false;
    }
    // Division by zero and the log of zero give the original's largest
    // float instead of infinities that would poison the rest.
    std::string s = "vec4 vsNormalize(vec4 v) {\n  float l = dot(v.xyz, v.xyz);\n  return l > 0.0 ? v * inversesqrt(l) : vec4(0.0);\n}\n"
                    "float vsRcp(float x) { return x == 0.0 ? 3.4e38 : 1.0 / x; }\n"
                    "float vsLog(float x) { return x == 0.0 ? -3.4e38 : log2(abs(x)); }\n"
                    "vec4 vsLit(vec4 s) {\n  float d = max(s.x, 0.0);\n"
                    "  float p = s.x > 0.0 && s.y > 0.0 ? pow(s.y, clamp(s.w, -128.0, 128.0)) : 0.0;\n"
                    "  return vec4(1.0, d, p, 1.0);\n}\n";
    s += "void VertexShaderMain() {\n";
    for (int i = 0; i < Temps(); ++i) s += "  vec4 r" + std::to_string(i) + " = vec4(0.0);\n";
    // a0 starts at zero, so a relative read before any mov or mova uses the offset alone.
    s += "  ivec4 a0 = ivec4(0);\n";
    for (uint32_t i = 0; i < gfx::VSConstFCount; ++i)
        if (UsedDefined_[i]) s += "  vec4 c" + std::to_string(i) + " = " + Vec4Text(Def_[i]) + ";\n";
    // Only 3.0 fills Output_, so older versions skip this loop's declarations and the copies after
    // the body.
    for (int i = 0; i < 12; ++i)
        if (!Output_[i].empty()) s += "  vec4 o" + std::to_string(i) + " = vec4(0.0);\n";
    s += Body_;
    for (int i = 0; i < 12; ++i) {
        if (Output_[i].empty()) continue;
        // Fog and point size are floats, so just the x component of the vec4 register is passed
        // on.
        const bool one = Output_[i] == "oFog" || Output_[i] == "oPts";
        s += "  " + Output_[i] + " = o" + std::to_string(i) + (one ? ".x" : "") + ";\n";
    }
    s += "}\n";
    out.Version = gfx::D3DVS_VERSION(uint32_t(Major_), uint32_t(Minor_));
    out.Glsl = s;
    // The inputs are listed in the order of their dcl lines; each entry carries its own register
    // number.
    out.Inputs = Inputs_;
    out.ConstCount = ConstCount_;
    out.TexCoordMask = TexCoords_;
    out.WritesPointSize = WrotePts_;
    errors.clear();
    return true;
}

}  // namespace

bool AssemblePixelShader(const std::string& text, gfx::TPixelShaderCode& out, std::string& errors)
{
    // A new assembler for each call keeps registers and code of one shader out of the next.
    TAssembler a;
    return a.Run(text, out, errors);
}

bool AssembleVertexShader(const std::string& text, gfx::TVertexShaderCode& out, std::string& errors)
{
    // Big enough to keep off the stack of a fuzzing thread.
    auto a = std::make_unique<TVsAssembler>();
    return a->Run(text, out, errors);
}

}  // namespace gfxx
