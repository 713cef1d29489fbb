/*
 * Reads parameter and technique declarations out of effect source text and runs the techniques
 * with built-in GLSL programs chosen by name; the shader code in the text is skipped. Text goes
 * through TLexer and TParser into a TEffectDecl, and TEffectImpl then creates a pixel shader for
 * each declared technique. In use the order is SetTechnique, Begin, BeginPass, EndPass, End, with
 * CommitChanges for values altered inside a pass. Begin saves the device states that BeginPass
 * changes and End puts them back, so the two must stay in step.
 */
#include "platform/gfxx_effect.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>

#include "platform/dxerr.h"
#include "platform/fs.h"
#include "platform/gfx_consts.h"
#include "platform/gfx_record.h"

namespace gfxx {

namespace {

// --- Reading the declarations ---------------------------------------------------------------

struct TToken {
    enum EKind { Ident, Number, Punct, String, End } Kind = End;
    std::string Text;
    uint32_t Line = 0;
};

// Cuts the text into tokens in one forward pass and stops at the first fault. A successful run
// closes the list with an End token, which TParser relies on to stop without checking bounds.
class TLexer {
public:
    TLexer(const std::string& text, const std::string& file, std::string& messages)
        : T_(text), File_(file), Messages_(messages)
    {
    }

    // False after a fault (reported).
    bool Run(std::vector<TToken>& out)
    {
        while (true) {
            SkipBlanks();
            if (Failed_) return false;
            TToken t;
            // Taken after the blanks, so a token is reported on the line where it begins.
            t.Line = Line_;
            if (P_ >= T_.size()) {
                t.Kind = TToken::End;
                out.push_back(t);
                return true;
            }
            const char c = T_[P_];
            if (IsIdentStart(c)) {
                size_t s = P_;
                while (P_ < T_.size() && (IsIdentStart(T_[P_]) || IsDigit(T_[P_]))) ++P_;
                t.Kind = TToken::Ident;
                t.Text = T_.substr(s, P_ - s);
            } else if (IsDigit(c) || (c == '.' && P_ + 1 < T_.size() && IsDigit(T_[P_ + 1]))) {
                // A sign is not part of the number; DefaultValue deals with it. The scan is loose
                // on purpose of simplicity: 1.2.3 becomes one token and is refused later, when
                // from_chars stops at the second dot.
                size_t s = P_;
                while (P_ < T_.size() && (IsDigit(T_[P_]) || T_[P_] == '.')) ++P_;
                // An exponent without digits, as in 1e, stays in the text, and DefaultValue then
                // refuses it for its unread tail.
                if (P_ < T_.size() && (T_[P_] == 'e' || T_[P_] == 'E')) {
                    ++P_;
                    if (P_ < T_.size() && (T_[P_] == '+' || T_[P_] == '-')) ++P_;
                    while (P_ < T_.size() && IsDigit(T_[P_])) ++P_;
                }
                t.Kind = TToken::Number;
                t.Text = T_.substr(s, P_ - s);
                // HLSL's float and half suffixes.
                if (P_ < T_.size() && (T_[P_] == 'f' || T_[P_] == 'F' || T_[P_] == 'h' || T_[P_] == 'H')) ++P_;
            } else if (c == '"') {
                // The text excludes the quotes. There are no escapes: a backslash does not keep
                // the next quote from ending the string.
                size_t s = ++P_;
                while (P_ < T_.size() && T_[P_] != '"' && T_[P_] != '\n') ++P_;
                // Reached at a line end or at the end of the text; either way the fault names the
                // line of the opening quote.
                if (P_ >= T_.size() || T_[P_] != '"') return Fail(t.Line, "newline in string");
                t.Kind = TToken::String;
                t.Text = T_.substr(s, P_ - s);
                ++P_;
            } else {
                // Every other character is a token of its own, so == arrives as two tokens and
                // TParser compares single characters.
                t.Kind = TToken::Punct;
                t.Text = std::string(1, c);
                ++P_;
            }
            out.push_back(std::move(t));
        }
    }

private:
    static bool IsIdentStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

    // Returns false so that a caller can report and give up in one statement.
    bool Fail(uint32_t line, const std::string& text)
    {
        Messages_ += File_ + "(" + std::to_string(line) + "): error: " + text + "\n";
        Failed_ = true;
        return false;
    }

    void SkipBlanks()
    {
        while (P_ < T_.size()) {
            const char c = T_[P_];
            if (c == '\n') {
                ++Line_;
                ++P_;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++P_;
            } else if (c == '/' && P_ + 1 < T_.size() && T_[P_ + 1] == '/') {
                while (P_ < T_.size() && T_[P_] != '\n') ++P_;
            } else if (c == '/' && P_ + 1 < T_.size() && T_[P_ + 1] == '*') {
                // Kept for the fault message, since Line_ moves on through the comment.
                const uint32_t start = Line_;
                P_ += 2;
                while (P_ + 1 < T_.size() && !(T_[P_] == '*' && T_[P_ + 1] == '/')) {
                    // Lines inside comments must count too, or the tokens after them would carry
                    // wrong line numbers.
                    if (T_[P_] == '\n') ++Line_;
                    ++P_;
                }
                // A closing pair leaves the loop with P_ + 1 still inside the text, so getting
                // here means that none was found.
                if (P_ + 1 >= T_.size()) {
                    Fail(start, "unterminated comment");
                    return;
                }
                P_ += 2;
            } else if (c == '#' && AtLineStart()) {
                // Preprocessor lines carry nothing the engine reads.
                while (P_ < T_.size() && T_[P_] != '\n') ++P_;
            } else {
                return;
            }
        }
    }

    // Looks back from the cursor over blanks. The start of the text counts as a line start, so a #
    // on the very first line is skipped as well.
    bool AtLineStart() const
    {
        for (size_t i = P_; i > 0; --i) {
            const char c = T_[i - 1];
            if (c == '\n') return true;
            if (c != ' ' && c != '\t' && c != '\r') return false;
        }
        return true;
    }

    // These three are references to the caller's strings, which have to outlive the lexer;
    // ParseEffectText uses it as a temporary.
    const std::string& T_;
    const std::string& File_;
    std::string& Messages_;
    size_t P_ = 0;
    uint32_t Line_ = 1;
    bool Failed_ = false;
};

// Walks the token list with one cursor, P_, and keeps just top-level parameters and technique
// names. The list must end with an End token: Next does not move past it, so Cur is valid
// throughout.
class TParser {
public:
    TParser(std::vector<TToken> tokens, const std::string& file, std::string& messages)
        : K_(std::move(tokens)), File_(file), Messages_(messages)
    {
    }

    // After a failure out may hold the declarations read so far. ParseEffectText therefore passes
    // a local object and hands it on only on success.
    bool Run(TEffectDecl& out)
    {
        // The loop comes to an end because each branch either consumes at least one token or sets
        // Failed_.
        while (!Failed_ && K_[P_].Kind != TToken::End) {
            if (IsPunct(";")) {
                ++P_;
            } else if (IsIdent("technique")) {
                Technique(out);
            } else {
                Statement(out);
            }
        }
        return !Failed_;
    }

private:
    const TToken& Cur() const { return K_[P_]; }
    bool IsPunct(const char* p) const { return Cur().Kind == TToken::Punct && Cur().Text == p; }
    bool IsIdent(const char* p) const { return Cur().Kind == TToken::Ident && Cur().Text == p; }
    void Next()
    {
        if (K_[P_].Kind != TToken::End) ++P_;
    }

    bool Fail(uint32_t line, const std::string& text)
    {
        // Only the first fault is reported; those after it would mostly be its consequences.
        if (!Failed_) Messages_ += File_ + "(" + std::to_string(line) + "): error: " + text + "\n";
        Failed_ = true;
        return false;
    }

    // From an opening bracket to its partner, nested brackets included.
    bool SkipGroup()
    {
        const std::string open = Cur().Text;
        const uint32_t line = Cur().Line;
        std::vector<char> stack;
        // Call this with the cursor on an opening bracket. That token is pushed in the first
        // round, so the stack is not empty when a closing bracket is compared with its top, nor at
        // the first loop test.
        do {
            const TToken& t = Cur();
            if (t.Kind == TToken::End) return Fail(line, "unmatched '" + open + "'");
            if (t.Kind == TToken::Punct) {
                const char c = t.Text[0];
                if (c == '{' || c == '(' || c == '[') {
                    stack.push_back(c);
                } else if (c == '}' || c == ')' || c == ']') {
                    // Kinds must pair up, not just depth: in { ( } the brace meets an open
                    // parenthesis and is reported.
                    const char want = c == '}' ? '{' : c == ')' ? '(' : '[';
                    if (stack.back() != want) return Fail(t.Line, std::string("unexpected '") + c + "'");
                    stack.pop_back();
                }
            }
            Next();
        } while (!stack.empty());
        return true;
    }

    // Annotations: '<' ... '>' (no nesting of angle brackets in them).
    bool SkipAnnotations()
    {
        if (!IsPunct("<")) return true;
        const uint32_t line = Cur().Line;
        while (!IsPunct(">")) {
            if (Cur().Kind == TToken::End) return Fail(line, "unterminated annotation");
            Next();
        }
        Next();
        return true;
    }

    // Keeps the name and the line. The passes in the body are checked for balanced brackets and
    // otherwise ignored, since the program comes from Builtins by name.
    void Technique(TEffectDecl& out)
    {
        const uint32_t line = Cur().Line;
        Next();
        if (Cur().Kind != TToken::Ident) {
            Fail(Cur().Line, "technique without a name");
            return;
        }
        TEffectTechniqueDecl t{Cur().Text, line};
        Next();
        if (!SkipAnnotations()) return;
        if (!IsPunct("{")) {
            Fail(Cur().Line, "'{' expected after technique " + t.Name);
            return;
        }
        if (!SkipGroup()) return;
        // Names must be unique because TEffectImpl stores programs and selects them by technique
        // name.
        for (const auto& have : out.Techniques)
            if (have.Name == t.Name) {
                Fail(line, "technique " + t.Name + " is already defined");
                return;
            }
        out.Techniques.push_back(std::move(t));
    }

    // Any other top-level statement: a declaration up to ';', a function up
    // to its body's end, or a struct / sampler block up to its ';'.
    void Statement(TEffectDecl& out)
    {
        // Remembered because Declaration rereads the statement from its first token once the
        // closing ';' is found.
        const size_t start = P_;
        bool sawParen = false;
        while (true) {
            const TToken& t = Cur();
            if (t.Kind == TToken::End) {
                Fail(K_[start].Line, "unexpected end of file");
                return;
            }
            if (t.Kind == TToken::Punct && t.Text == ";") {
                // P_ still rests on the ';' here, so the range leaves it out while K_[to] remains
                // a valid token for DefaultValue.
                Declaration(start, P_, out);
                Next();
                return;
            }
            // Annotations may hold ';' of their own.
            if (t.Kind == TToken::Punct && t.Text == "<") {
                if (!SkipAnnotations()) return;
                // SkipAnnotations has already moved past the '>', so a further Next would lose a
                // token.
                continue;
            }
            if (t.Kind == TToken::Punct && (t.Text == "(" || t.Text == "[")) {
                if (t.Text == "(") sawParen = true;
                if (!SkipGroup()) return;
                continue;
            }
            if (t.Kind == TToken::Punct && t.Text == "{") {
                // Separates three uses of a brace. In float4 c = {1, 0, 0, 1}; it follows '=' and
                // the scan goes on to the ';'. In float4 f(float2 uv) { ... } a parenthesis came
                // before, so the body ends the statement and Declaration is not called. In struct
                // V { ... }; neither holds, and the ';' hands it to Declaration, which drops it
                // for its type.
                const bool initialiser = P_ > start && K_[P_ - 1].Kind == TToken::Punct && K_[P_ - 1].Text == "=";
                if (!SkipGroup()) return;
                // A function's body (or any other block not followed by
                // ';') ends the statement; struct and sampler blocks and
                // initialisers go on to their ';'.
                if (!initialiser && (sawParen || !IsPunct(";"))) return;
                continue;
            }
            // SkipGroup consumes closing brackets together with their openers, so one met here has
            // no partner.
            if (t.Kind == TToken::Punct && (t.Text == "}" || t.Text == ")" || t.Text == "]")) {
                Fail(t.Line, "unexpected '" + t.Text + "'");
                return;
            }
            Next();
        }
    }

    // Matches whole type names, so float4x4 or half4 is not found and Declaration passes over such
    // a variable.
    static bool FloatColumns(const std::string& type, uint32_t& columns)
    {
        static const std::map<std::string, uint32_t> types = {
            {"float", 1}, {"float1", 1}, {"float2", 2}, {"float3", 3}, {"float4", 4}};
        auto it = types.find(type);
        if (it == types.end()) return false;
        columns = it->second;
        return true;
    }

    // Tokens [from, to) of one statement; only parameters are kept.
    void Declaration(size_t from, size_t to, TEffectDecl& out)
    {
        size_t i = from;
        // static is left out of this list, so a static variable fails the type test below and is
        // not taken for a parameter.
        while (i < to && K_[i].Kind == TToken::Ident &&
               (K_[i].Text == "uniform" || K_[i].Text == "shared" || K_[i].Text == "extern" ||
                K_[i].Text == "const" || K_[i].Text == "volatile"))
            ++i;
        if (i >= to || K_[i].Kind != TToken::Ident) return;
        TEffectParamDesc d;
        const std::string& type = K_[i].Text;
        if (type == "texture" || type == "texture2D" || type == "Texture") {
            d.Type = EEffectParamType::Texture;
            d.Columns = 0;
            d.Bytes = 0;
        } else if (!FloatColumns(type, d.Columns)) {
            return;  // static, other types, samplers, structs: not parameters
        } else {
            d.Bytes = 4 * d.Columns;
        }
        ++i;
        // No name after the type means this is not a parameter declaration; it is passed over
        // without a fault.
        if (i >= to || K_[i].Kind != TToken::Ident) return;
        d.Name = K_[i].Text;
        d.Line = K_[i].Line;
        ++i;
        if (i < to && K_[i].Kind == TToken::Punct && K_[i].Text == "[") return;  // arrays are not read
        // Skips the colon and the single semantic name behind it.
        if (i + 1 < to && K_[i].Kind == TToken::Punct && K_[i].Text == ":") i += 2;
        if (i < to && K_[i].Kind == TToken::Punct && K_[i].Text == "<") {
            while (i < to && !(K_[i].Kind == TToken::Punct && K_[i].Text == ">")) ++i;
            // Steps over the '>'. It is sure to be there, because Statement has already skipped
            // the same annotation successfully.
            ++i;
        }
        if (i < to && K_[i].Kind == TToken::Punct && K_[i].Text == "=") {
            if (d.Type == EEffectParamType::Texture) {
                Fail(K_[i].Line, "a texture parameter takes no initial value");
                return;
            }
            if (!DefaultValue(i + 1, to, d)) return;
        } else if (i < to) {
            // Whatever is left over is a fault instead of being dropped: float a, b; stops at the
            // comma with a message about a.
            Fail(K_[i].Line, "unexpected '" + K_[i].Text + "' in the declaration of " + d.Name);
            return;
        }
        // One name, one parameter: values and textures are stored by name, so a second entry would
        // share the first one's value.
        for (const auto& have : out.Params)
            if (have.Name == d.Name) {
                Fail(d.Line, "parameter " + d.Name + " is already declared");
                return;
            }
        out.Params.push_back(std::move(d));
    }

    // Reads the tokens after '=' in one of three shapes: a braced list, a constructor such as
    // float4(...), or plain numbers. The first two have their wrapping removed, then one loop
    // reads signed numbers parted by commas. For a float4, 0.5 alone gives 0.5 in all four
    // columns.
    bool DefaultValue(size_t i, size_t to, TEffectParamDesc& d)
    {
        // With nothing after the '=' the line comes from K_[to], the ';' that ended the statement.
        const uint32_t line = i < to ? K_[i].Line : K_[to].Line;
        size_t end = to;
        if (i < to && K_[i].Kind == TToken::Punct && K_[i].Text == "{") {
            ++i;
            // The closing brace must be the statement's last token, so anything trailing after the
            // list is refused.
            if (end == i || K_[end - 1].Text != "}") return Fail(line, "bad initial value of " + d.Name);
            --end;
        } else if (i + 1 < to && K_[i].Kind == TToken::Ident && K_[i + 1].Text == "(") {
            uint32_t columns = 0;
            if (!FloatColumns(K_[i].Text, columns)) return Fail(line, "bad initial value of " + d.Name);
            i += 2;
            if (end == i || K_[end - 1].Text != ")") return Fail(line, "bad initial value of " + d.Name);
            --end;
        }
        uint32_t n = 0;
        while (i < end) {
            bool negative = false;
            // At most one sign is taken; after a second one the number test below fails.
            if (K_[i].Kind == TToken::Punct && (K_[i].Text == "-" || K_[i].Text == "+")) {
                negative = K_[i].Text == "-";
                ++i;
            }
            if (i >= end || K_[i].Kind != TToken::Number) return Fail(line, "bad initial value of " + d.Name);
            float v = 0;
            const std::string& s = K_[i].Text;
            // from_chars ignores the locale, so the decimal point is read the same everywhere. The
            // pointer check makes sure that the whole token was used.
            auto r = std::from_chars(s.data(), s.data() + s.size(), v);
            if (r.ec != std::errc() || r.ptr != s.data() + s.size())
                return Fail(line, "bad number '" + s + "' in the initial value of " + d.Name);
            // Tested before the write, which keeps n within the parameter's columns.
            if (n >= d.Columns) return Fail(line, "too many initial values for " + d.Name);
            d.Default[n++] = negative ? -v : v;
            ++i;
            if (i < end) {
                if (K_[i].Kind != TToken::Punct || K_[i].Text != ",")
                    return Fail(line, "bad initial value of " + d.Name);
                ++i;
                // A comma must be followed by another value, so {1, 2,} is refused.
                if (i == end) return Fail(line, "bad initial value of " + d.Name);
            }
        }
        // Catches an empty list such as {}, for which the loop does not run at all.
        if (n == 0) return Fail(line, "bad initial value of " + d.Name);
        // A single number fills every column, as a scalar does.
        if (n == 1)
            for (uint32_t c = 1; c < d.Columns; ++c) d.Default[c] = d.Default[0];
        return true;
    }

    std::vector<TToken> K_;
    const std::string& File_;
    std::string& Messages_;
    size_t P_ = 0;
    bool Failed_ = false;
};

// --- The built-in programs -------------------------------------------------------------------

struct TBuiltinParam {
    const char* Name;
    float Default[4];
};

// Constant c0 holds vInvSourceSize; c1.. hold Params in order.
struct TBuiltin {
    const char* Name;
    bool Linear;                       // linear filtering on stages 0..2 (else point)
    // Bit n stands for stage n: 1 is stage 0 alone, 3 is stages 0 and 1, 5 is stages 0 and 2.
    uint32_t SamplerMask;
    // The position here decides the register, so entry i must match psConst[i + 1] in Glsl.
    // Reordering the list without the program would swap values silently.
    std::vector<TBuiltinParam> Params;
    const char* Glsl;
};

// Has to agree with psSampler2 in the radian_blur program and with bit 2 of its SamplerMask;
// BeginPass binds the noise texture to this stage.
constexpr uint32_t NoiseStage = 2;

// Nine taps of a normal curve, spread along one axis.
#define YORV_GAUSS(AXIS, SPREAD)                                                                   \
    "vec4 PixelShaderMain() {\n"                                                                   \
    "  vec2 uv = psTexCoord[0].xy;\n"                                                              \
    "  vec2 d = " AXIS " * psConst[0].xy * " SPREAD ";\n"                                          \
    "  float w[5] = float[5](0.2270270, 0.1945946, 0.1216216, 0.0540540, 0.0162162);\n"            \
    "  vec4 c = texture(psSampler0, uv) * w[0];\n"                                                 \
    "  for (int i = 1; i < 5; ++i) {\n"                                                            \
    "    c += texture(psSampler0, uv + d * float(i)) * w[i];\n"                                    \
    "    c += texture(psSampler0, uv - d * float(i)) * w[i];\n"                                    \
    "  }\n"                                                                                        \
    "  return c;\n"                                                                                \
    "}\n"

// The table is built on first use and not changed afterwards, so the TBuiltin pointers that
// TProgram holds stay valid.
const std::vector<TBuiltin>& Builtins()
{
    // The blur weights add up to about 1 (0.227 + 2 * 0.3865), which preserves brightness. In
    // brightpass the threshold is held at 0.999 or less so that 1 - t cannot reach zero; at 0.7 a
    // channel of 0.85 becomes 0.15 / 0.3 = 0.5.
    static const std::vector<TBuiltin> table = {
        {"copy", false, 1, {}, "vec4 PixelShaderMain() { return texture(psSampler0, psTexCoord[0].xy); }\n"},
        {"hblur", true, 1, {{"fBlurSpread", {1, 1, 1, 1}}}, YORV_GAUSS("vec2(1.0, 0.0)", "psConst[1].x")},
        {"vblur", true, 1, {{"fBlurSpread", {1, 1, 1, 1}}}, YORV_GAUSS("vec2(0.0, 1.0)", "psConst[1].x")},
        {"merge_2", true, 3, {{"fBlurAmount", {0.7f, 0.7f, 0.7f, 0.7f}}},
         "vec4 PixelShaderMain() {\n"
         "  vec4 a = texture(psSampler0, psTexCoord[0].xy);\n"
         "  vec4 b = texture(psSampler1, psTexCoord[0].xy);\n"
         "  return mix(a, b, clamp(psConst[1].x, 0.0, 1.0));\n"
         "}\n"},
        {"brightpass", true, 1, {{"fBrightThreshold", {0.7f, 0.7f, 0.7f, 0.7f}}},
         "vec4 PixelShaderMain() {\n"
         "  vec4 c = texture(psSampler0, psTexCoord[0].xy);\n"
         "  float t = clamp(psConst[1].x, 0.0, 0.999);\n"
         "  return vec4(max(c.rgb - vec3(t), vec3(0.0)) / (1.0 - t), 1.0);\n"
         "}\n"},
        {"hbloom", true, 1, {{"fBloomSpread", {1, 1, 1, 1}}}, YORV_GAUSS("vec2(1.0, 0.0)", "psConst[1].x")},
        {"vbloom", true, 1, {{"fBloomSpread", {1, 1, 1, 1}}}, YORV_GAUSS("vec2(0.0, 1.0)", "psConst[1].x")},
        {"bloom_add", true, 3, {{"fBloomScale", {1.5f, 1.5f, 1.5f, 1.5f}}},
         "vec4 PixelShaderMain() {\n"
         "  vec4 a = texture(psSampler0, psTexCoord[0].xy);\n"
         "  vec4 b = texture(psSampler1, psTexCoord[0].xy);\n"
         "  return vec4(min(a.rgb + b.rgb * psConst[1].x, vec3(1.0)), a.a);\n"
         "}\n"},
        {"radian_blur",
         true,
         5,
         {{"vRadialCenter", {0.5f, 0.5f, 0, 0}}, {"fRadialStrength", {0.04f, 0.04f, 0.04f, 0.04f}}},
         // Eight samples toward the centre, jittered by the noise texture.
         "vec4 PixelShaderMain() {\n"
         "  vec2 uv = psTexCoord[0].xy;\n"
         "  vec2 toCentre = psConst[1].xy - uv;\n"
         "  float jitter = texture(psSampler2, uv * 7.0).r;\n"
         "  vec4 c = vec4(0.0);\n"
         "  for (int i = 0; i < 8; ++i) {\n"
         "    float s = (float(i) + jitter) / 8.0 * psConst[2].x;\n"
         "    c += texture(psSampler0, uv + toCentre * s);\n"
         "  }\n"
         "  return c / 8.0;\n"
         "}\n"},
    };
    return table;
}
#undef YORV_GAUSS

// Compares exactly, case included, and returns null for an unknown name, which MakePrograms
// reports as an error.
const TBuiltin* FindBuiltin(const std::string& name)
{
    for (const TBuiltin& b : Builtins())
        if (name == b.Name) return &b;
    return nullptr;
}

// --- The effect ---------------------------------------------------------------------------------

class TEffectImpl final : public IEffect {
public:
    TEffectImpl(std::shared_ptr<gfx::IDevice> device, TEffectDecl decl) : Device_(std::move(device)), Decl_(std::move(decl))
    {
        // Reads Device_, not the parameter, which has been moved from. The log is nil unless the
        // device records, and Trace then does nothing.
        Log_ = gfx::RecordCallLog(Device_.get());
        for (const TEffectParamDesc& p : Decl_.Params) {
            // Every declared parameter gets an entry, textures included, so the at() in GetValue
            // finds any name that passed its checks.
            TValue& v = Values_[p.Name];
            std::memcpy(v.F, p.Default, sizeof v.F);
        }
    }

    // One program per technique the file declares.
    int32_t MakePrograms(const std::string& fileName, std::string& messages)
    {
        // Stops at the first technique that fails. The programs made before it go away with the
        // effect, which CreateEffectFromText then does not hand out.
        for (const TEffectTechniqueDecl& t : Decl_.Techniques) {
            const TBuiltin* b = FindBuiltin(t.Name);
            if (!b) {
                messages += fileName + "(" + std::to_string(t.Line) + "): error: technique " + t.Name +
                            " has no built-in program\n";
                return dxerr::D3DXERR_INVALIDDATA;
            }
            gfx::TPixelShaderCode code;
            code.Version = gfx::D3DPS_VERSION(2, 0);
            code.Glsl = b->Glsl;
            // The built-in programs read psTexCoord[0] and no other coordinate set, hence the
            // single bit.
            code.TexCoordMask = 1;
            code.SamplerMask = b->SamplerMask;
            std::shared_ptr<gfx::IPixelShader> ps;
            const int32_t hr = Device_->CreatePixelShader(code, ps);
            // A success code without a shader counts as a failure too, and E_FAIL stands in for
            // the missing error code.
            if (hr < 0 || !ps) {
                messages += fileName + "(" + std::to_string(t.Line) + "): error: technique " + t.Name +
                            ": the device refused its program\n";
                return hr < 0 ? hr : dxerr::E_FAIL;
            }
            Programs_[t.Name] = {b, ps};
        }
        return dxerr::S_OK;
    }

    // Default in the description is the value declared in the text; changes made through SetValue
    // are visible through GetValue only.
    bool GetParameterDesc(const std::string& name, TEffectParamDesc& desc) const override
    {
        for (const TEffectParamDesc& p : Decl_.Params)
            if (p.Name == name) {
                desc = p;
                return true;
            }
        return false;
    }

    // Stores the value without touching the device; it is sent by the next BeginPass or
    // CommitChanges. The copy is cut to the parameter's size, so 16 bytes for a float2 write 8,
    // and a shorter input leaves the remaining columns as they were.
    int32_t SetValue(const std::string& name, const void* data, uint32_t bytes) override
    {
        // Logged before the checks, so a refused call appears in the log as well.
        Trace("Effect.SetValue(" + name + "," + std::to_string(bytes) + ")");
        TEffectParamDesc d;
        if (!GetParameterDesc(name, d) || d.Type != EEffectParamType::Float || !data) return dxerr::D3DERR_INVALIDCALL;
        std::memcpy(Values_[name].F, data, std::min(bytes, d.Bytes));
        return dxerr::S_OK;
    }

    // Bytes beyond the parameter's size are left untouched in data, so a caller asking for more
    // than that must not read the rest.
    int32_t GetValue(const std::string& name, void* data, uint32_t bytes) const override
    {
        TEffectParamDesc d;
        if (!GetParameterDesc(name, d) || d.Type != EEffectParamType::Float || !data) return dxerr::D3DERR_INVALIDCALL;
        std::memcpy(data, Values_.at(name).F, std::min(bytes, d.Bytes));
        return dxerr::S_OK;
    }

    // Holds a reference to the texture until it is replaced. BeginPass looks up g_txNoise and no
    // other name, so the caller binds the source textures on stages 0 and 1 itself.
    int32_t SetTexture(const std::string& name, const std::shared_ptr<gfx::ITexture>& texture) override
    {
        Trace("Effect.SetTexture(" + name + ")");
        TEffectParamDesc d;
        if (!GetParameterDesc(name, d) || d.Type != EEffectParamType::Texture) return dxerr::D3DERR_INVALIDCALL;
        Textures_[name] = texture;
        return dxerr::S_OK;
    }

    // Only names with a program are accepted, which is what lets BeginPass and SendConstants use
    // at() on Technique_. A refused name leaves the current choice in place.
    int32_t SetTechnique(const std::string& name) override
    {
        Trace("Effect.SetTechnique(" + name + ")");
        if (!Programs_.count(name)) return dxerr::D3DERR_INVALIDCALL;
        Technique_ = name;
        return dxerr::S_OK;
    }

    const std::string& GetTechnique() const override { return Technique_; }

    int32_t Begin(uint32_t* passes, uint32_t flags) override
    {
        Trace("Effect.Begin(" + std::to_string(flags) + ")");
        // Nothing is selected at creation, so a technique has to be set first. A nested Begin is
        // refused because it would overwrite the saved states with the effect's own.
        if (InBegin_ || Technique_.empty()) return dxerr::D3DERR_INVALIDCALL;
        if (passes) *passes = 1;
        gfx::IDevice& d = *Device_;
        // Saves what BeginPass is going to change, before any of it is changed. The noise stage is
        // saved even when the chosen program does not sample it.
        for (size_t i = 0; i < std::size(KeptStates); ++i) d.GetRenderState(KeptStates[i], Saved_.States[i]);
        for (uint32_t s = 0; s < 3; ++s)
            for (size_t i = 0; i < std::size(KeptSamplerStates); ++i) d.GetSamplerState(s, KeptSamplerStates[i], Saved_.Samplers[s][i]);
        d.GetTexture(NoiseStage, Saved_.Noise);
        d.GetPixelShader(Saved_.Shader);
        InBegin_ = true;
        return dxerr::S_OK;
    }

    int32_t BeginPass(uint32_t pass) override
    {
        Trace("Effect.BeginPass(" + std::to_string(pass) + ")");
        // Pass 0 is the one pass that Begin announces, and it cannot be opened twice without an
        // EndPass.
        if (!InBegin_ || InPass_ || pass != 0) return dxerr::D3DERR_INVALIDCALL;
        const TProgram& p = Programs_.at(Technique_);
        gfx::IDevice& d = *Device_;
        // With depth, blending, culling, fog and lighting off, the program's output replaces the
        // target's pixels. A state added here needs an entry in KeptStates, or End would leave it
        // changed.
        d.SetRenderState(gfx::D3DRS_ZENABLE, 0);
        d.SetRenderState(gfx::D3DRS_ZWRITEENABLE, 0);
        d.SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
        d.SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
        d.SetRenderState(gfx::D3DRS_FOGENABLE, 0);
        d.SetRenderState(gfx::D3DRS_LIGHTING, 0);
        const uint32_t filter = p.Builtin->Linear ? gfx::D3DTEXF_LINEAR : gfx::D3DTEXF_POINT;
        for (uint32_t s = 0; s < 3; ++s) {
            d.SetSamplerState(s, gfx::D3DSAMP_MINFILTER, filter);
            d.SetSamplerState(s, gfx::D3DSAMP_MAGFILTER, filter);
            d.SetSamplerState(s, gfx::D3DSAMP_MIPFILTER, gfx::D3DTEXF_NONE);
        }
        auto noise = Textures_.find("g_txNoise");
        // A program that samples noise gets the stage set even when no texture was given; nil then
        // replaces whatever was bound there. For other programs the stage is left alone.
        if (p.Builtin->SamplerMask & (1u << NoiseStage))
            d.SetTexture(NoiseStage, noise != Textures_.end() ? noise->second : nullptr);
        d.SetPixelShader(p.Shader);
        InPass_ = true;
        // Sends the values set before the pass, so CommitChanges is needed just for those set
        // inside it.
        SendConstants();
        return dxerr::S_OK;
    }

    // Resends the constants alone. A texture given to SetTexture during a pass waits for the next
    // BeginPass.
    int32_t CommitChanges() override
    {
        Trace("Effect.CommitChanges()");
        if (!InPass_) return dxerr::D3DERR_INVALIDCALL;
        SendConstants();
        return dxerr::S_OK;
    }

    // Closes the pass without restoring anything; the device keeps the effect's states until End.
    int32_t EndPass() override
    {
        Trace("Effect.EndPass()");
        if (!InPass_) return dxerr::D3DERR_INVALIDCALL;
        InPass_ = false;
        return dxerr::S_OK;
    }

    int32_t End() override
    {
        Trace("Effect.End()");
        if (!InBegin_) return dxerr::D3DERR_INVALIDCALL;
        // An open pass is closed as well, so End leaves the effect ready for a new Begin even when
        // EndPass was skipped.
        InPass_ = false;
        InBegin_ = false;
        gfx::IDevice& d = *Device_;
        for (size_t i = 0; i < std::size(KeptStates); ++i) d.SetRenderState(KeptStates[i], Saved_.States[i]);
        for (uint32_t s = 0; s < 3; ++s)
            for (size_t i = 0; i < std::size(KeptSamplerStates); ++i) d.SetSamplerState(s, KeptSamplerStates[i], Saved_.Samplers[s][i]);
        d.SetTexture(NoiseStage, Saved_.Noise);
        d.SetPixelShader(Saved_.Shader);
        // Drops the references to the saved texture and shader, which the effect would otherwise
        // keep alive until the next Begin.
        Saved_ = TSaved{};
        return dxerr::S_OK;
    }

    const TEffectDecl& GetDecl() const override { return Decl_; }

private:
    struct TValue {
        float F[4] = {0, 0, 0, 0};
    };
    struct TProgram {
        const TBuiltin* Builtin = nullptr;
        std::shared_ptr<gfx::IPixelShader> Shader;
    };
    // These lists size the arrays in TSaved and drive the loops in Begin and End, so an entry
    // added here is saved and restored with no other change.
    static constexpr uint32_t KeptStates[] = {gfx::D3DRS_ZENABLE,  gfx::D3DRS_ZWRITEENABLE, gfx::D3DRS_ALPHABLENDENABLE,
                                              gfx::D3DRS_CULLMODE, gfx::D3DRS_FOGENABLE,    gfx::D3DRS_LIGHTING};
    static constexpr uint32_t KeptSamplerStates[] = {gfx::D3DSAMP_MINFILTER, gfx::D3DSAMP_MAGFILTER,
                                                     gfx::D3DSAMP_MIPFILTER};
    struct TSaved {
        uint32_t States[std::size(KeptStates)] = {};
        uint32_t Samplers[3][std::size(KeptSamplerStates)] = {};
        std::shared_ptr<gfx::ITexture> Noise;
        std::shared_ptr<gfx::IPixelShader> Shader;
    };

    // The declared value of a name, else the program's own.
    void Value(const char* name, const float fallback[4], float out[4]) const
    {
        // The fallback serves names that the text does not declare. A parameter declared without
        // an initial value has an entry of its own, and that entry wins over the program's
        // default.
        auto it = Values_.find(name);
        std::memcpy(out, it != Values_.end() ? it->second.F : fallback, 4 * sizeof(float));
    }

    void SendConstants()
    {
        const TProgram& p = Programs_.at(Technique_);
        // One register of four floats for the source size plus one per parameter. For radian_blur
        // that is 12 floats: c0 the source size, c1 vRadialCenter, c2 fRadialStrength.
        std::vector<float> c(4 * (1 + p.Builtin->Params.size()), 0.0f);
        static const float zero[4] = {0, 0, 0, 0};
        // Without a declared vInvSourceSize this is zero; the blur programs then take all nine
        // taps at one point and show the source unblurred.
        Value("vInvSourceSize", zero, &c[0]);
        for (size_t i = 0; i < p.Builtin->Params.size(); ++i)
            Value(p.Builtin->Params[i].Name, p.Builtin->Params[i].Default, &c[4 * (i + 1)]);
        Device_->SetPixelShaderConstantF(0, c.data(), uint32_t(c.size() / 4));
    }

    void Trace(const std::string& call) const
    {
        if (Log_) Log_->Add(call);
    }

    std::shared_ptr<gfx::IDevice> Device_;
    TEffectDecl Decl_;
    std::shared_ptr<gfx::TCallLog> Log_;
    std::map<std::string, TValue> Values_;
    std::map<std::string, std::shared_ptr<gfx::ITexture>> Textures_;
    std::map<std::string, TProgram> Programs_;
    std::string Technique_;
    // InPass_ implies InBegin_: BeginPass asks for the outer flag and End clears both.
    bool InBegin_ = false, InPass_ = false;
    TSaved Saved_;
};

}  // namespace

// Clears out at the start and fills it only when both stages succeed, so a caller does not see
// half a declaration. Faults are appended to messages, and earlier text in it stays.
bool ParseEffectText(const std::string& text, const std::string& fileName, TEffectDecl& out, std::string& messages)
{
    out = TEffectDecl{};
    std::vector<TToken> tokens;
    if (!TLexer(text, fileName, messages).Run(tokens)) return false;
    TEffectDecl decl;
    if (!TParser(std::move(tokens), fileName, messages).Run(decl)) return false;
    out = std::move(decl);
    return true;
}

// The names come in table order and are collected once, from the same table that MakePrograms
// searches.
const std::vector<std::string>& BuiltinTechniques()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const TBuiltin& b : Builtins()) n.push_back(b.Name);
        return n;
    }();
    return names;
}

// out is nil on every failure and is set as the last step, once all programs exist. An effect
// whose programs are incomplete is therefore not visible to the caller.
int32_t CreateEffectFromText(const std::shared_ptr<gfx::IDevice>& device, const std::string& text,
                             const std::string& fileName, std::shared_ptr<IEffect>& out, std::string& messages)
{
    out.reset();
    if (!device) return dxerr::D3DERR_INVALIDCALL;
    TEffectDecl decl;
    if (!ParseEffectText(text, fileName, decl, messages)) return dxerr::D3DXERR_INVALIDDATA;
    auto effect = std::make_shared<TEffectImpl>(device, std::move(decl));
    const int32_t hr = effect->MakePrograms(fileName, messages);
    if (hr < 0) return hr;
    out = std::move(effect);
    return dxerr::S_OK;
}

// A file that cannot be read returns the same code as one with bad contents; the text in messages
// tells them apart.
int32_t CreateEffectFromFile(const std::shared_ptr<gfx::IDevice>& device, const std::string& fileName,
                             std::shared_ptr<IEffect>& out, std::string& messages)
{
    out.reset();
    std::string text;
    if (!fs::ReadFile(fileName, text)) {
        messages += fileName + ": error: cannot open file\n";
        return dxerr::D3DXERR_INVALIDDATA;
    }
    return CreateEffectFromText(device, text, fileName, out, messages);
}

}  // namespace gfxx
