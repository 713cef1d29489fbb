/*
 * Turns a key of render states into the text of a GLSL 3.30 vertex or fragment program. The key
 * first yields a packed layout saying which block slots sit where in the uniform array uP, and
 * both texts write their parameter reads through that layout. Both texts also derive the set of
 * passed texture coordinates from the key, so the two halves of a program must be built from equal
 * keys to link. Programs come in a fixed-function form and in a form that wraps an already
 * assembled shader. Nothing is kept between calls: the result depends on the arguments alone.
 */
#include "platform/gfx_glsl.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace gfx {

namespace {

std::string N(uint32_t v)
{
    return std::to_string(v);
}

// The vertex colour a material-source state picks, or null: the material's.
const char* VertexColourOf(const TProgramKey& k, uint8_t source)
{
    if (k.ColorVertex) {
        if (source == D3DMCS_COLOR1 && k.HasDiffuse) return "aDiffuse";
        if (source == D3DMCS_COLOR2 && k.HasSpecular) return "aSpecular";
    }
    return nullptr;
}

// Where a program finds a block slot: its element of uP.
class TSlots {
public:
    explicit TSlots(const TProgramKey& k) : L(ParameterLayoutOf(k)) {}
    std::string operator()(uint32_t slot) const
    {
        // A slot the layout left out would read another parameter: the
        // layout and the text are built from the same key, so this is a
        // fault of this file; zeros keep the program valid.
        if (slot >= FFSlots || L.Index[slot] < 0) return "vec4(0.0 /* not in the layout */)";
        return "uP[" + std::to_string(L.Index[slot]) + "]";
    }
    std::string Matrix(uint32_t slot) const
    {
        // The mat4 constructor takes columns, so each group of four consecutive floats in the
        // block becomes a column. That is why the generated code writes matrix * vector.
        return "mat4(" + (*this)(slot) + ", " + (*this)(slot + 1) + ", " + (*this)(slot + 2) + ", " +
               (*this)(slot + 3) + ")";
    }
    std::string Declaration() const { return "uniform vec4 uP[" + std::to_string(L.Size()) + "];\n"; }
    const TParameterLayout L;
};

bool ArgIs(uint8_t arg, uint8_t what)
{
    return (arg & D3DTA_SELECTMASK) == what;
}

// One stage argument as a vec4 expression.
std::string Arg(uint8_t arg, uint32_t stage)
{
    std::string v;
    switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: v = "diffuse"; break;
    case D3DTA_CURRENT: v = "current"; break;
    case D3DTA_TEXTURE: v = "tex" + N(stage); break;
    case D3DTA_TFACTOR: v = "tfactor"; break;
    case D3DTA_SPECULAR: v = "specular"; break;
    default: v = "temp"; break;
    }
    // The order matters when both flags are set: the complement is taken first, then its alpha is
    // spread, giving for stage 0 "vec4((vec4(1.0) - tex0).a)". The parentheses let ".a" apply to
    // the whole difference.
    if (arg & D3DTA_COMPLEMENT) v = "(vec4(1.0) - " + v + ")";
    if (arg & D3DTA_ALPHAREPLICATE) v = "vec4(" + v + ".a)";
    return v;
}

// The operation on two arguments; unknown operations select the first.
std::string Op(uint8_t op, const std::string& a, const std::string& b)
{
    switch (op) {
    case D3DTOP_SELECTARG2: return b;
    case D3DTOP_MODULATE: return "(" + a + " * " + b + ")";
    case D3DTOP_MODULATE2X: return "clamp(" + a + " * " + b + " * 2.0, 0.0, 1.0)";
    case D3DTOP_MODULATE4X: return "clamp(" + a + " * " + b + " * 4.0, 0.0, 1.0)";
    case D3DTOP_ADD: return "clamp(" + a + " + " + b + ", 0.0, 1.0)";
    default: return a;
    }
}

// An argument counts only if the operation can read it: SELECTARG2 ignores the first, SELECTARG1
// the second. The colour operation isn't tested for DISABLE, so callers pass stages below
// ActiveStageCount.
bool StageSamples(const TStageKey& s)
{
    auto uses = [](uint8_t arg) { return (arg & D3DTA_SELECTMASK) == D3DTA_TEXTURE; };
    const bool colour = s.ColorOp != D3DTOP_SELECTARG2 ? uses(s.ColorArg1) : false;
    const bool colour2 = (s.ColorOp != D3DTOP_SELECTARG1) ? uses(s.ColorArg2) : false;
    const bool alpha = s.AlphaOp != D3DTOP_DISABLE &&
                       ((s.AlphaOp != D3DTOP_SELECTARG2 && uses(s.AlphaArg1)) ||
                        (s.AlphaOp != D3DTOP_SELECTARG1 && uses(s.AlphaArg2)));
    return colour || colour2 || alpha;
}

// Which texture coordinates the vertex shader passes on.
uint32_t PassedTexCoords(const TProgramKey& k)
{
    if (k.PixelShader) return k.ShaderTexCoords & 0xFF;
    uint32_t mask = 0;
    const uint32_t n = ActiveStageCount(k);
    for (uint32_t s = 0; s < n; ++s)
        if (StageSamples(k.Stages[s])) mask |= 1u << s;
    return mask;
}

}  // namespace

// Hashes the whole object, including the Pad bytes, in step with the memcmp in operator==. Padding
// must therefore hold the same values in keys meant to be equal, and a field added with implicit
// padding would break lookups.
size_t TProgramKeyHash::operator()(const TProgramKey& k) const
{
    // FNV-1a over the key's bytes.
    const auto* p = reinterpret_cast<const uint8_t*>(&k);
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < sizeof k; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return size_t(h);
}

uint32_t ActiveStageCount(const TProgramKey& key)
{
    // The bound is tested before the stage is read, so eight active stages don't run past the
    // array. An operation of 0 ends the cascade like DISABLE, so a default key has no stages.
    uint32_t n = 0;
    while (n < 8 && key.Stages[n].ColorOp != D3DTOP_DISABLE && key.Stages[n].ColorOp != 0) ++n;
    return n;
}

// Decides what each program can read. Its conditions have to cover those in the text generators: a
// read added there without a matching add here turns into zeros. Example: an unlit, untextured key
// with linear fog and neither point scaling nor a clip plane takes 8 transform slots, then
// viewport at uP[8], point at uP[9], fog colour at uP[10] and fog at uP[11].
TParameterLayout ParameterLayoutOf(const TProgramKey& k)
{
    TParameterLayout l;
    // Index has no default initialiser in the struct, so it must be filled before add tests it.
    std::fill(std::begin(l.Index), std::end(l.Index), int8_t(-1));
    if (!k.Pretransformed && !k.VertexShader) {
        const bool viewSpace = k.Lighting || (k.Fog && k.Fog != FogFromSpecular) || k.PointScale;
        // Matrices are taken as a prefix of the block, so needing a later one brings in all before
        // it. A clip plane needs the world matrix, the last, and so takes all 16 slots even
        // without lighting.
        l.TransformSlots = k.ClipPlane0 ? 16 : (k.Lighting && k.HasNormal) ? 12 : viewSpace ? 8 : 4;
    }
    for (uint32_t i = 0; i < l.TransformSlots; ++i) l.Index[i] = int8_t(i);
    auto add = [&l](uint32_t slot) {
        // Several stages may ask for the same slot, such as the texture factor; the first request
        // wins. This also bounds Constants, which has room for each non-matrix slot once.
        if (l.Index[slot] >= 0) return;
        // The position is read from Size() before ConstantCount grows; swapping these two lines
        // would shift each constant one place too far.
        l.Index[slot] = int8_t(l.Size());
        l.Constants[l.ConstantCount++] = uint8_t(slot);
    };
    add(SlotViewport);
    add(SlotPoint);
    if (k.Pretransformed) add(SlotDepth);
    if (k.Lighting) {
        if (!VertexColourOf(k, k.DiffuseSource)) add(SlotMatDiffuse);
        if (!VertexColourOf(k, k.SpecularSource)) add(SlotMatSpecular);
        if (!VertexColourOf(k, k.AmbientSource)) add(SlotMatAmbient);
        if (!VertexColourOf(k, k.EmissiveSource)) add(SlotMatEmissive);
        add(SlotAmbient);
        if (k.SpecularEnable) add(SlotMatPower);
        for (uint32_t i = 0; i < 8; ++i) {
            if (!k.LightType[i]) continue;
            add(SlotLightAmbient + i);
            add(SlotLightDiffuse + i);
            if (k.SpecularEnable) add(SlotLightSpecular + i);
            // A directional light needs just a direction, while other types need position with
            // range and attenuation. The lighting text makes the same split.
            if (k.LightType[i] == D3DLIGHT_DIRECTIONAL) {
                add(SlotLightDir + i);
            } else {
                add(SlotLightPos + i);
                add(SlotLightAtt + i);
            }
        }
    }
    if (k.Fog) add(SlotFogColor);
    if (!k.Pretransformed && (k.Fog == D3DFOG_LINEAR || k.Fog == D3DFOG_EXP || k.Fog == D3DFOG_EXP2)) add(SlotFog);
    if (!k.PixelShader) {
        const uint32_t n = ActiveStageCount(k);
        for (uint32_t i = 0; i < n; ++i) {
            const TStageKey& st = k.Stages[i];
            if (ArgIs(st.ColorArg1, D3DTA_TFACTOR) || ArgIs(st.ColorArg2, D3DTA_TFACTOR) ||
                ArgIs(st.AlphaArg1, D3DTA_TFACTOR) || ArgIs(st.AlphaArg2, D3DTA_TFACTOR))
                add(SlotTFactor);
        }
    }
    if (k.PointScale && !k.Pretransformed) add(SlotPointScale);
    if (k.ClipPlane0 && !k.Pretransformed) add(SlotClip0);
    return l;
}


namespace {

// The end of every vertex program: rows flipped for targets (or the
// window's fill-rule nudge) and the depth remap.
std::string TargetTail(const TProgramKey& k, const std::string& viewport)
{
    std::string s;
    // The flip comes after the half-pixel shift, which is written for y pointing up, so the shift
    // is mirrored along with the shape.
    if (k.FlipY) {
        s += "  gl_Position.y = -gl_Position.y;\n";
    } else {
        // Unflipped rows: OpenGL's fill rule then takes the bottom edge of a
        // shape where the original took the top one. A 1/128 pixel nudge up
        // puts edges that lie on pixel centres on the original's side.
        s += "  gl_Position.y += gl_Position.w * (2.0 / 128.0) / " + viewport + ".w;\n";
    }
    // Maps depth from 0..w to OpenGL's -w..w: z = 0 gives -w and z = w gives w. It has to use the
    // final w.
    if (k.RemapDepth) s += "  gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;\n";
    // Closes main, so nothing belonging to its body can be appended after this call.
    s += "}\n";
    return s;
}

// The original's pixel centres: half a pixel right and down.
std::string HalfPixel(const std::string& viewport)
{
    // Clip space spans 2 units across the viewport, so at 640 pixels wide one pixel is 2/640 and
    // half of one is 1/640. The offset is multiplied by w because the division by w comes later; y
    // is negative because clip space points up.
    return "  gl_Position.xy += vec2(gl_Position.w / " + viewport + ".z, -gl_Position.w / " + viewport + ".w);\n";
}

// A program around an assembled vertex shader: its inputs at the locations
// of their v registers, its outputs to what the pixel side reads.
std::string ShaderVertexText(const TProgramKey& k, const TVertexShaderCode& vs)
{
    const TSlots P(k);
    const std::string viewport = P(SlotViewport), point = P(SlotPoint);
    std::string s = "#version 330 core\n";
    s += P.Declaration();
    // GLSL doesn't allow an array of size zero, so the declaration is dropped when the shader has
    // no constants.
    if (vs.ConstCount) s += "uniform vec4 vsConst[" + N(vs.ConstCount) + "];\n";
    for (const TVertexShaderCode::TInput& in : vs.Inputs)
        s += "layout(location = " + N(in.Register) + ") in vec4 vsIn" + N(in.Register) + ";\n";
    const uint32_t passed = PassedTexCoords(k);
    s += "out vec4 vDiffuse;\nout vec4 vSpecular;\nout float vFog;\n";
    for (uint32_t i = 0; i < 8; ++i)
        if (passed & (1u << i)) s += "out vec4 vTex" + N(i) + ";\n";
    // These globals stand in for the output registers and must precede the assembled code that
    // writes them. The initial values are what a shader leaves behind for outputs it doesn't
    // write: white diffuse, black specular, no fog.
    s += "vec4 oPos = vec4(0.0, 0.0, 0.0, 1.0);\nvec4 oD0 = vec4(1.0);\nvec4 oD1 = vec4(0.0);\n"
         "vec4 oT[8] = vec4[8](vec4(0.0, 0.0, 0.0, 1.0), vec4(0.0, 0.0, 0.0, 1.0), vec4(0.0, 0.0, 0.0, 1.0),\n"
         "  vec4(0.0, 0.0, 0.0, 1.0), vec4(0.0, 0.0, 0.0, 1.0), vec4(0.0, 0.0, 0.0, 1.0), vec4(0.0, 0.0, 0.0, 1.0),\n"
         "  vec4(0.0, 0.0, 0.0, 1.0));\nfloat oFog = 1.0;\nfloat oPts = 1.0;\n";
    s += vs.Glsl;
    // The point size from the render state is stored before the shader runs, so a shader that
    // writes oPts overrides it and another keeps it.
    s += "void main() {\n  oPts = " + point + ".x;\n  VertexShaderMain();\n  gl_Position = oPos;\n";
    s += HalfPixel(viewport);
    s += "  vDiffuse = clamp(oD0, 0.0, 1.0);\n  vSpecular = clamp(oD1, 0.0, 1.0);\n  vFog = oFog;\n";
    s += "  gl_PointSize = clamp(oPts, " + point + ".y, " + point + ".z);\n";
    for (uint32_t i = 0; i < 8; ++i) {
        if (!(passed & (1u << i))) continue;
        // A pixel shader reads t<i>, a stage its coordinate set.
        const uint32_t set = k.PixelShader ? i : k.Stages[i].TexCoordSet;
        // There are eight oT registers, so a set number of 8 or more gets the default coordinate
        // instead of an index out of range.
        s += "  vTex" + N(i) + " = " + (set < 8 ? "oT[" + N(set) + "]" : std::string("vec4(0.0, 0.0, 0.0, 1.0)")) + ";\n";
    }
    return s + TargetTail(k, viewport);
}

}  // namespace

std::string VertexShaderText(const TProgramKey& k, const TVertexShaderCode* vertexShader)
{
    // The assembled path needs both the key's serial and the code; otherwise the fixed-function
    // text below is built.
    if (k.VertexShader && vertexShader) return ShaderVertexText(k, *vertexShader);
    const TSlots P(k);
    // For untransformed vertices the layout has no depth slot, so depth holds the zero expression
    // here. It is spliced in by the pretransformed branch alone.
    const std::string viewport = P(SlotViewport), depth = P(SlotDepth), point = P(SlotPoint);
    std::string s = "#version 330 core\n";
    s += P.Declaration();
    s += "layout(location = 0) in vec4 aPosition;\n";
    if (k.HasNormal) s += "layout(location = 1) in vec3 aNormal;\n";
    if (k.HasPointSize) s += "layout(location = 2) in float aPointSize;\n";
    if (k.HasDiffuse) s += "layout(location = 3) in vec4 aDiffuse;\n";
    if (k.HasSpecular) s += "layout(location = 4) in vec4 aSpecular;\n";
    for (uint32_t i = 0; i < k.TexCount; ++i)
        s += "layout(location = " + N(AttrTex0 + i) + ") in vec4 aTex" + N(i) + ";\n";
    const uint32_t passed = PassedTexCoords(k);
    s += "out vec4 vDiffuse;\nout vec4 vSpecular;\nout float vFog;\n";
    for (uint32_t i = 0; i < 8; ++i)
        if (passed & (1u << i)) s += "out vec4 vTex" + N(i) + ";\n";
    s += "void main() {\n";
    const std::string diffuseIn = k.HasDiffuse ? "aDiffuse" : "vec4(1.0)";
    const std::string specularIn = k.HasSpecular ? "aSpecular" : "vec4(0.0)";

    if (k.Pretransformed) {
        // Pixel coordinates of the target; pixel centres lie on whole numbers,
        // half a pixel from OpenGL's.
        s += "  vec4 vp = " + viewport + ";\n"
             "  float w = aPosition.w != 0.0 ? 1.0 / aPosition.w : 1.0;\n"
             "  vec2 ndc = vec2((aPosition.x + 0.5 - vp.x) / vp.z * 2.0 - 1.0,\n"
             "                  1.0 - (aPosition.y + 0.5 - vp.y) / vp.w * 2.0);\n"
             "  float z = (aPosition.z - " + depth + ".x) * " + depth + ".z;\n"
             "  gl_Position = vec4(ndc * w, z * w, w);\n";
        s += "  vDiffuse = " + diffuseIn + ";\n  vSpecular = " + specularIn + ";\n";
        s += "  vFog = " + std::string(k.HasSpecular ? "aSpecular.a" : "1.0") + ";\n";
        s += "  vec4 viewPos = vec4(0.0, 0.0, 0.0, 1.0);\n";
    } else {
        s += "  vec4 pos = vec4(aPosition.xyz, 1.0);\n";
        // Only programs that read view space have the world-view matrix.
        if (P.L.TransformSlots > 4)
            s += "  vec4 viewPos = " + P.Matrix(SlotWorldView) + " * pos;\n";
        else
            s += "  vec4 viewPos = vec4(0.0, 0.0, 0.0, 1.0);\n";
        s += "  gl_Position = " + P.Matrix(SlotWorldViewProj) + " * pos;\n" + HalfPixel(viewport);
        if (k.Lighting) {
            auto colour = [&](uint8_t source, uint32_t slot) {
                const char* v = VertexColourOf(k, source);
                return v ? std::string(v) : P(slot);
            };
            // Md, Ms, Ma and Me are the diffuse, specular, ambient and emissive colours, each from
            // the vertex or the material. The lights below read them by these names.
            s += "  vec4 Md = " + colour(k.DiffuseSource, SlotMatDiffuse) + ";\n  vec4 Ms = " +
                 colour(k.SpecularSource, SlotMatSpecular) + ";\n  vec4 Ma = " + colour(k.AmbientSource, SlotMatAmbient) +
                 ";\n  vec4 Me = " + colour(k.EmissiveSource, SlotMatEmissive) + ";\n";
            if (k.HasNormal) {
                s += "  vec3 n = mat3(" + P.Matrix(SlotNormalMatrix) + ") * aNormal;\n";
                // Normalising a zero vector is undefined in GLSL, hence the test. Without this
                // state a scaled normal also scales the light it receives.
                if (k.NormalizeNormals) s += "  if (dot(n, n) > 0.0) n = normalize(n);\n";
            } else {
                // A zero normal makes nl 0 for each light, so such vertices get emissive and
                // ambient light but no diffuse or specular.
                s += "  vec3 n = vec3(0.0);\n";
            }
            s += "  vec3 colour = Me.rgb + " + P(SlotAmbient) + ".rgb * Ma.rgb;\n  vec3 spec = vec3(0.0);\n";
            // Without a local viewer the direction to the eye is the same for all vertices: view
            // space looks along +z, so the eye lies towards -z.
            s += "  vec3 toEye = " + std::string(k.LocalViewer ? "-viewPos.xyz; if (dot(toEye, toEye) > 0.0) toEye = normalize(toEye)"
                                                                 : "vec3(0.0, 0.0, -1.0)") + ";\n";
            for (uint32_t i = 0; i < 8; ++i) {
                if (!k.LightType[i]) continue;
                // Each light gets its own braces, so the same local names can be declared again
                // for the next light.
                s += "  {\n    vec3 L; float att = 1.0; bool lit = true;\n";
                if (k.LightType[i] == D3DLIGHT_DIRECTIONAL) {
                    s += "    L = " + P(SlotLightDir + i) + ".xyz;\n";
                } else {
                    const std::string pos = P(SlotLightPos + i), att = P(SlotLightAtt + i);
                    // Beyond the range in w the light is skipped altogether. With attenuation 1,
                    // 0, 0.25 at distance 2, den = 1 + 0 + 0.25 * 4 = 2 and att = 0.5. The tests
                    // on dist and den avoid dividing by zero.
                    s += "    vec3 d = " + pos + ".xyz - viewPos.xyz;\n"
                         "    float dist = length(d);\n"
                         "    lit = dist <= " + pos + ".w;\n"
                         "    L = dist > 0.0 ? d / dist : vec3(0.0);\n"
                         "    float den = " + att + ".x + " + att + ".y * dist + " + att + ".z * dist * dist;\n"
                         "    att = den > 0.0 ? 1.0 / den : 1.0;\n";
                }
                s += "    if (lit) {\n"
                     "      float nl = max(dot(n, L), 0.0);\n"
                     "      colour += att * (" + P(SlotLightAmbient + i) + ".rgb * Ma.rgb + " + P(SlotLightDiffuse + i) +
                     ".rgb * Md.rgb * nl);\n";
                // Blinn highlight using the half vector between light and eye, for surfaces facing
                // the light. The half vector is zero when L and toEye cancel out, and pow(0, 0) is
                // undefined, so both cases are tested.
                if (k.SpecularEnable)
                    s += "      if (nl > 0.0) {\n"
                         "        vec3 h = L + toEye;\n"
                         "        float nh = dot(h, h) > 0.0 ? max(dot(n, normalize(h)), 0.0) : 0.0;\n"
                         "        if (nh > 0.0) spec += att * " + P(SlotLightSpecular + i) + ".rgb * Ms.rgb * pow(nh, " +
                         P(SlotMatPower) + ".x);\n"
                         "      }\n";
                s += "    }\n  }\n";
            }
            // Lights change rgb only; alpha comes straight from the diffuse and specular source
            // colours.
            s += "  vDiffuse = vec4(clamp(colour, 0.0, 1.0), Md.a);\n"
                 "  vSpecular = vec4(clamp(spec, 0.0, 1.0), Ms.a);\n";
        } else {
            s += "  vDiffuse = " + diffuseIn + ";\n  vSpecular = " + specularIn + ";\n";
        }
        switch (k.Fog) {
        case D3DFOG_LINEAR:
        case D3DFOG_EXP:
        case D3DFOG_EXP2: {
            const std::string fog = P(SlotFog);
            // viewPos is valid here because these fog modes make the layout include the world-view
            // matrix.
            s += std::string("  float fd = ") + (k.RangeFog ? "length(viewPos.xyz)" : "viewPos.z") + ";\n";
            // vFog is the share of the colour that is kept. With start 10, end 50 and distance 20,
            // (50 - 20) * 0.025 = 0.75, so a quarter is fog.
            if (k.Fog == D3DFOG_LINEAR) s += "  float f = (" + fog + ".y - fd) * " + fog + ".w;\n";
            if (k.Fog == D3DFOG_EXP) s += "  float f = exp(-" + fog + ".z * fd);\n";
            if (k.Fog == D3DFOG_EXP2) s += "  float f = exp(-(" + fog + ".z * fd) * (" + fog + ".z * fd));\n";
            s += "  vFog = clamp(f, 0.0, 1.0);\n";
            break;
        }
        // Covers both no fog and FogFromSpecular. Without a specular colour the factor is 1,
        // meaning unfogged.
        default:
            s += "  vFog = " + std::string(k.HasSpecular ? "aSpecular.a" : "1.0") + ";\n";
            break;
        }
        // OpenGL cuts away the parts where this distance is negative, provided GL_CLIP_DISTANCE0
        // is enabled. The plane is in world space, so the position goes through the world matrix
        // and not the view.
        if (k.ClipPlane0)
            s += "  gl_ClipDistance[0] = dot(" + P(SlotClip0) + ", " + P.Matrix(SlotWorld) + " * pos);\n";
    }
    // Point size: the vertex's or the state's, scaled by distance when asked.
    s += "  float size = " + (k.HasPointSize ? std::string("aPointSize") : point + ".x") + ";\n";
    // With scale factors 0, 0, 1, distance 4, size 0.1 and a viewport 480 high, q = 16 and the
    // size is 480 * 0.1 * 0.25 = 12 pixels. A q of zero or less leaves the size unscaled; the
    // limits are applied afterwards.
    if (k.PointScale && !k.Pretransformed) {
        const std::string scale = P(SlotPointScale);
        s += "  float de = length(viewPos.xyz);\n"
             "  float q = " + scale + ".x + " + scale + ".y * de + " + scale + ".z * de * de;\n"
             "  size = q > 0.0 ? " + viewport + ".w * size * sqrt(1.0 / q) : size;\n";
    }
    s += "  gl_PointSize = clamp(size, " + point + ".y, " + point + ".z);\n";
    for (uint32_t i = 0; i < 8; ++i) {
        if (!(passed & (1u << i))) continue;
        const uint32_t set = k.Stages[i].TexCoordSet;
        // Only TexCount inputs are declared, so naming a set beyond them would not compile; the
        // default coordinate is written instead.
        if (set < k.TexCount)
            s += "  vTex" + N(i) + " = aTex" + N(set) + ";\n";
        else
            s += "  vTex" + N(i) + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
    }
    return s + TargetTail(k, viewport);
}

std::string FragmentShaderText(const TProgramKey& k, const std::string& pixelShader)
{
    const TSlots P(k);
    std::string s = "#version 330 core\n";
    s += P.Declaration();
    const uint32_t passed = PassedTexCoords(k);
    s += "in vec4 vDiffuse;\nin vec4 vSpecular;\nin float vFog;\n";
    for (uint32_t i = 0; i < 8; ++i)
        if (passed & (1u << i)) s += "in vec4 vTex" + N(i) + ";\n";
    for (uint32_t i = 0; i < 8; ++i) s += "uniform sampler2D psSampler" + N(i) + ";\n";
    s += "out vec4 fragColor;\n";
    // A point sprite spreads the coordinates 0..1 over the sprite, v down.
    auto coord = [&](uint32_t i) {
        if (k.PointSprite) return std::string("vec4(gl_PointCoord.x, ") + (k.FlipY ? "1.0 - gl_PointCoord.y" : "gl_PointCoord.y") + ", 0.0, 1.0)";
        return (passed & (1u << i)) ? "vTex" + N(i) : std::string("vec4(0.0, 0.0, 0.0, 1.0)");
    };
    if (k.PixelShader) {
        // The assembled pixel shader reads these globals, so they are declared before its text and
        // filled in main before it is called.
        s += "vec4 psDiffuse;\nvec4 psSpecular;\nvec4 psTexCoord[8];\nuniform vec4 psConst[32];\n";
        s += pixelShader;
        s += "\nvoid main() {\n  psDiffuse = vDiffuse;\n  psSpecular = vSpecular;\n";
        for (uint32_t i = 0; i < 8; ++i) s += "  psTexCoord[" + N(i) + "] = " + coord(i) + ";\n";
        // The result takes the name current, as in the fixed-function branch, so the fog and
        // output lines below serve both.
        s += "  vec4 current = PixelShaderMain();\n";
    } else {
        s += "void main() {\n"
             "  vec4 diffuse = vDiffuse;\n  vec4 specular = vSpecular;\n"
             "  vec4 current = diffuse;\n  vec4 temp = vec4(0.0);\n";
        // Arg writes the bare name tfactor, which must be declared whenever an active stage refers
        // to it. The layout has already made that check over the same stages.
        if (P.L.Index[SlotTFactor] >= 0) s += "  vec4 tfactor = " + P(SlotTFactor) + ";\n";
        const uint32_t n = ActiveStageCount(k);
        for (uint32_t i = 0; i < n; ++i) {
            const TStageKey& st = k.Stages[i];
            if (StageSamples(st)) s += "  vec4 tex" + N(i) + " = texture(psSampler" + N(i) + ", " + coord(i) + ".xy);\n";
            else s += "  vec4 tex" + N(i) + " = vec4(1.0);\n";
            // Colour and alpha are both worked out before current is overwritten, so each sees the
            // previous stage's result. Assigning current.rgb first would let the alpha operation
            // read a half-updated value.
            s += "  {\n    vec3 c = " + Op(st.ColorOp, Arg(st.ColorArg1, i), Arg(st.ColorArg2, i)) + ".rgb;\n";
            if (st.AlphaOp == D3DTOP_DISABLE || st.AlphaOp == 0)
                s += "    float a = current.a;\n";  // undefined on the original: keep the alpha so far
            else
                s += "    float a = " + Op(st.AlphaOp, Arg(st.AlphaArg1, i), Arg(st.AlphaArg2, i)) + ".a;\n";
            s += "    current = vec4(c, a);\n  }\n";
        }
        // The highlight is added after all texture stages, so textures don't darken it, and before
        // fog, so fog covers it. Programs with a pixel shader skip this step.
        if (k.SpecularEnable) s += "  current.rgb = min(current.rgb + specular.rgb, vec3(1.0));\n";
    }
    // A factor of 1 keeps the colour and 0 gives pure fog colour; alpha is untouched. The clamp
    // matters for assembled vertex shaders, whose oFog is passed on unclamped.
    if (k.Fog) s += "  current.rgb = mix(" + P(SlotFogColor) + ".rgb, current.rgb, clamp(vFog, 0.0, 1.0));\n";
    s += "  fragColor = current;\n}\n";
    return s;
}

}  // namespace gfx
