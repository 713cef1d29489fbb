#include "platform/gfx_glsl.h"

#include <string>

namespace gfx {

namespace {

// The parameters: one plain uniform array (vec4 slots laid out as TFFBlock),
// so a changed matrix is one glUniform4fv and never waits on the GPU.
const char* BlockText =
    "uniform vec4 uFF[78];\n"
    "#define uWorldViewProj mat4(uFF[0], uFF[1], uFF[2], uFF[3])\n"
    "#define uWorldView mat4(uFF[4], uFF[5], uFF[6], uFF[7])\n"
    "#define uNormalMatrix mat4(uFF[8], uFF[9], uFF[10], uFF[11])\n"
    "#define uWorld mat4(uFF[12], uFF[13], uFF[14], uFF[15])\n"
    "#define uViewport uFF[16]\n#define uDepth uFF[17]\n"
    "#define uMatDiffuse uFF[18]\n#define uMatAmbient uFF[19]\n#define uMatSpecular uFF[20]\n"
    "#define uMatEmissive uFF[21]\n#define uMatPower uFF[22]\n#define uAmbient uFF[23]\n"
    "#define uLightDiffuse(i) uFF[24 + (i)]\n#define uLightSpecular(i) uFF[32 + (i)]\n"
    "#define uLightAmbient(i) uFF[40 + (i)]\n#define uLightPos(i) uFF[48 + (i)]\n"
    "#define uLightDir(i) uFF[56 + (i)]\n#define uLightAtt(i) uFF[64 + (i)]\n"
    "#define uFogColor uFF[72]\n#define uFog uFF[73]\n#define uTFactor uFF[74]\n"
    "#define uPoint uFF[75]\n#define uPointScale uFF[76]\n#define uClip0 uFF[77]\n";

std::string N(uint32_t v)
{
    return std::to_string(v);
}

// The vertex's or the material's colour, by a material-source state.
std::string MaterialColour(const TProgramKey& k, uint8_t source, const char* material)
{
    if (k.ColorVertex) {
        if (source == D3DMCS_COLOR1 && k.HasDiffuse) return "aDiffuse";
        if (source == D3DMCS_COLOR2 && k.HasSpecular) return "aSpecular";
    }
    return material;
}

// One stage argument as a vec4 expression.
std::string Arg(uint8_t arg, uint32_t stage)
{
    std::string v;
    switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: v = "diffuse"; break;
    case D3DTA_CURRENT: v = "current"; break;
    case D3DTA_TEXTURE: v = "tex" + N(stage); break;
    case D3DTA_TFACTOR: v = "uTFactor"; break;
    case D3DTA_SPECULAR: v = "specular"; break;
    default: v = "temp"; break;
    }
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
    uint32_t n = 0;
    while (n < 8 && key.Stages[n].ColorOp != D3DTOP_DISABLE && key.Stages[n].ColorOp != 0) ++n;
    return n;
}

std::string VertexShaderText(const TProgramKey& k)
{
    std::string s = "#version 330 core\n";
    s += BlockText;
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
        s += "  float w = aPosition.w != 0.0 ? 1.0 / aPosition.w : 1.0;\n"
             "  vec2 ndc = vec2((aPosition.x + 0.5 - uViewport.x) / uViewport.z * 2.0 - 1.0,\n"
             "                  1.0 - (aPosition.y + 0.5 - uViewport.y) / uViewport.w * 2.0);\n"
             "  float z = (aPosition.z - uDepth.x) * uDepth.z;\n"
             "  gl_Position = vec4(ndc * w, z * w, w);\n";
        s += "  vDiffuse = " + diffuseIn + ";\n  vSpecular = " + specularIn + ";\n";
        s += "  vFog = " + std::string(k.HasSpecular ? "aSpecular.a" : "1.0") + ";\n";
        s += "  vec4 viewPos = vec4(0.0, 0.0, 0.0, 1.0);\n";
    } else {
        s += "  vec4 pos = vec4(aPosition.xyz, 1.0);\n"
             "  vec4 viewPos = uWorldView * pos;\n"
             "  gl_Position = uWorldViewProj * pos;\n"
             // The original's pixel centres: half a pixel right and down.
             "  gl_Position.xy += vec2(gl_Position.w / uViewport.z, -gl_Position.w / uViewport.w);\n";
        if (k.Lighting) {
            const std::string md = MaterialColour(k, k.DiffuseSource, "uMatDiffuse");
            const std::string ms = MaterialColour(k, k.SpecularSource, "uMatSpecular");
            const std::string ma = MaterialColour(k, k.AmbientSource, "uMatAmbient");
            const std::string me = MaterialColour(k, k.EmissiveSource, "uMatEmissive");
            s += "  vec4 Md = " + md + ";\n  vec4 Ms = " + ms + ";\n  vec4 Ma = " + ma + ";\n  vec4 Me = " + me + ";\n";
            if (k.HasNormal) {
                s += "  vec3 n = mat3(uNormalMatrix) * aNormal;\n";
                if (k.NormalizeNormals) s += "  if (dot(n, n) > 0.0) n = normalize(n);\n";
            } else {
                s += "  vec3 n = vec3(0.0);\n";
            }
            s += "  vec3 colour = Me.rgb + uAmbient.rgb * Ma.rgb;\n  vec3 spec = vec3(0.0);\n";
            s += "  vec3 toEye = " + std::string(k.LocalViewer ? "-viewPos.xyz; if (dot(toEye, toEye) > 0.0) toEye = normalize(toEye)"
                                                                 : "vec3(0.0, 0.0, -1.0)") + ";\n";
            for (uint32_t i = 0; i < 8; ++i) {
                if (!k.LightType[i]) continue;
                const std::string I = "(" + N(i) + ")";
                s += "  {\n    vec3 L; float att = 1.0; bool lit = true;\n";
                if (k.LightType[i] == D3DLIGHT_DIRECTIONAL) {
                    s += "    L = uLightDir" + I + ".xyz;\n";
                } else {
                    s += "    vec3 d = uLightPos" + I + ".xyz - viewPos.xyz;\n"
                         "    float dist = length(d);\n"
                         "    lit = dist <= uLightPos" + I + ".w;\n"
                         "    L = dist > 0.0 ? d / dist : vec3(0.0);\n"
                         "    float den = uLightAtt" + I + ".x + uLightAtt" + I + ".y * dist + uLightAtt" + I + ".z * dist * dist;\n"
                         "    att = den > 0.0 ? 1.0 / den : 1.0;\n";
                }
                s += "    if (lit) {\n"
                     "      float nl = max(dot(n, L), 0.0);\n"
                     "      colour += att * (uLightAmbient" + I + ".rgb * Ma.rgb + uLightDiffuse" + I + ".rgb * Md.rgb * nl);\n";
                if (k.SpecularEnable)
                    s += "      if (nl > 0.0) {\n"
                         "        vec3 h = L + toEye;\n"
                         "        float nh = dot(h, h) > 0.0 ? max(dot(n, normalize(h)), 0.0) : 0.0;\n"
                         "        if (nh > 0.0) spec += att * uLightSpecular" + I + ".rgb * Ms.rgb * pow(nh, uMatPower.x);\n"
                         "      }\n";
                s += "    }\n  }\n";
            }
            s += "  vDiffuse = vec4(clamp(colour, 0.0, 1.0), Md.a);\n"
                 "  vSpecular = vec4(clamp(spec, 0.0, 1.0), Ms.a);\n";
        } else {
            s += "  vDiffuse = " + diffuseIn + ";\n  vSpecular = " + specularIn + ";\n";
        }
        switch (k.Fog) {
        case D3DFOG_LINEAR:
        case D3DFOG_EXP:
        case D3DFOG_EXP2:
            s += std::string("  float fd = ") + (k.RangeFog ? "length(viewPos.xyz)" : "viewPos.z") + ";\n";
            if (k.Fog == D3DFOG_LINEAR) s += "  float f = (uFog.y - fd) * uFog.w;\n";
            if (k.Fog == D3DFOG_EXP) s += "  float f = exp(-uFog.z * fd);\n";
            if (k.Fog == D3DFOG_EXP2) s += "  float f = exp(-(uFog.z * fd) * (uFog.z * fd));\n";
            s += "  vFog = clamp(f, 0.0, 1.0);\n";
            break;
        default:
            s += "  vFog = " + std::string(k.HasSpecular ? "aSpecular.a" : "1.0") + ";\n";
            break;
        }
        if (k.ClipPlane0) s += "  gl_ClipDistance[0] = dot(uClip0, uWorld * pos);\n";
    }
    // Point size: the vertex's or the state's, scaled by distance when asked.
    s += "  float size = " + std::string(k.HasPointSize ? "aPointSize" : "uPoint.x") + ";\n";
    if (k.PointScale && !k.Pretransformed)
        s += "  float de = length(viewPos.xyz);\n"
             "  float q = uPointScale.x + uPointScale.y * de + uPointScale.z * de * de;\n"
             "  size = q > 0.0 ? uViewport.w * size * sqrt(1.0 / q) : size;\n";
    s += "  gl_PointSize = clamp(size, uPoint.y, uPoint.z);\n";
    for (uint32_t i = 0; i < 8; ++i) {
        if (!(passed & (1u << i))) continue;
        const uint32_t set = k.Stages[i].TexCoordSet;
        if (set < k.TexCount)
            s += "  vTex" + N(i) + " = aTex" + N(set) + ";\n";
        else
            s += "  vTex" + N(i) + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
    }
    if (k.FlipY) s += "  gl_Position.y = -gl_Position.y;\n";
    if (k.RemapDepth) s += "  gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;\n";
    s += "}\n";
    return s;
}

std::string FragmentShaderText(const TProgramKey& k, const std::string& pixelShader)
{
    std::string s = "#version 330 core\n";
    s += BlockText;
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
        s += "vec4 psDiffuse;\nvec4 psSpecular;\nvec4 psTexCoord[8];\nuniform vec4 psConst[32];\n";
        s += pixelShader;
        s += "\nvoid main() {\n  psDiffuse = vDiffuse;\n  psSpecular = vSpecular;\n";
        for (uint32_t i = 0; i < 8; ++i) s += "  psTexCoord[" + N(i) + "] = " + coord(i) + ";\n";
        s += "  vec4 current = PixelShaderMain();\n";
    } else {
        s += "void main() {\n"
             "  vec4 diffuse = vDiffuse;\n  vec4 specular = vSpecular;\n"
             "  vec4 current = diffuse;\n  vec4 temp = vec4(0.0);\n";
        const uint32_t n = ActiveStageCount(k);
        for (uint32_t i = 0; i < n; ++i) {
            const TStageKey& st = k.Stages[i];
            if (StageSamples(st)) s += "  vec4 tex" + N(i) + " = texture(psSampler" + N(i) + ", " + coord(i) + ".xy);\n";
            else s += "  vec4 tex" + N(i) + " = vec4(1.0);\n";
            s += "  {\n    vec3 c = " + Op(st.ColorOp, Arg(st.ColorArg1, i), Arg(st.ColorArg2, i)) + ".rgb;\n";
            if (st.AlphaOp == D3DTOP_DISABLE || st.AlphaOp == 0)
                s += "    float a = current.a;\n";  // undefined on the original: keep the alpha so far
            else
                s += "    float a = " + Op(st.AlphaOp, Arg(st.AlphaArg1, i), Arg(st.AlphaArg2, i)) + ".a;\n";
            s += "    current = vec4(c, a);\n  }\n";
        }
        if (k.SpecularEnable) s += "  current.rgb = min(current.rgb + specular.rgb, vec3(1.0));\n";
    }
    if (k.Fog) s += "  current.rgb = mix(uFogColor.rgb, current.rgb, clamp(vFog, 0.0, 1.0));\n";
    s += "  fragColor = current;\n}\n";
    return s;
}

}  // namespace gfx
