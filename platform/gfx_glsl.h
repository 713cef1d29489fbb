#pragma once
// Inside platform/ only: the GLSL that emulates the fixed-function pipeline.
// A program is generated from a key of the states that change its code and
// cached by that key; everything else reaches it through one uniform array
// holding only what that program reads.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/gfx.h"

namespace gfx {

struct TStageKey {
    uint8_t ColorOp = 0, ColorArg1 = 0, ColorArg2 = 0;
    uint8_t AlphaOp = 0, AlphaArg1 = 0, AlphaArg2 = 0;
    uint8_t TexCoordSet = 0;  // the stage's coordinate set
    uint8_t Pad = 0;
};

// Every field is a byte or a 32-bit word, laid out without padding, so that
// the key compares and hashes as bytes.
struct TProgramKey {
    uint8_t Pretransformed = 0;  // XYZRHW: no transform, no lighting
    uint8_t HasNormal = 0, HasPointSize = 0, HasDiffuse = 0, HasSpecular = 0;
    uint8_t TexCount = 0;
    uint8_t TexSize[8] = {};
    uint8_t Lighting = 0, ColorVertex = 0;
    uint8_t DiffuseSource = 0, SpecularSource = 0, AmbientSource = 0, EmissiveSource = 0;
    uint8_t SpecularEnable = 0, LocalViewer = 0, NormalizeNormals = 0;
    uint8_t LightType[8] = {};  // 0 = off, else D3DLIGHT_POINT or D3DLIGHT_DIRECTIONAL
    uint8_t Fog = 0;            // 0 off, D3DFOG_EXP/EXP2/LINEAR, FogFromSpecular
    uint8_t RangeFog = 0, PointSprite = 0, PointScale = 0, ClipPlane0 = 0;
    uint8_t FlipY = 1;          // rows top first (every target but the window)
    uint8_t RemapDepth = 0;     // no clip control: z' = 2z - w
    uint8_t Pad[2] = {};
    TStageKey Stages[8];
    uint32_t PixelShader = 0;   // serial of the pixel shader, 0 = fixed function
    uint32_t ShaderTexCoords = 0;
    uint32_t VertexShader = 0;  // serial of the vertex shader, 0 = fixed function

    friend bool operator==(const TProgramKey& a, const TProgramKey& b)
    {
        return std::memcmp(&a, &b, sizeof(TProgramKey)) == 0;
    }
};
static_assert(sizeof(TProgramKey) % 4 == 0);
static_assert(offsetof(TProgramKey, PixelShader) % 4 == 0);

inline constexpr uint8_t FogFromSpecular = 4;

struct TProgramKeyHash {
    size_t operator()(const TProgramKey& k) const;
};

// The fixed-function parameters as the device keeps them: vec4 slots
// (matrices as four slots each, in memory order).
struct TFFBlock {
    float WorldViewProj[16];
    float WorldView[16];
    float NormalMatrix[16];
    float World[16];
    float Viewport[4];      // x, y, width, height of the viewport in pixels
    float Depth[4];         // minZ, maxZ, 1 / (maxZ - minZ)
    float MatDiffuse[4], MatAmbient[4], MatSpecular[4], MatEmissive[4];
    float MatPower[4];
    float Ambient[4];
    float LightDiffuse[8][4], LightSpecular[8][4], LightAmbient[8][4];
    float LightPos[8][4];   // view space, w = range
    float LightDir[8][4];   // view space, towards the light, unit length
    float LightAtt[8][4];   // a0, a1, a2
    float FogColor[4];
    float Fog[4];           // start, end, density, 1 / (end - start)
    float TFactor[4];
    float Point[4];         // size, min, max
    float PointScale[4];    // A, B, C
    float ClipPlane0[4];    // world space
};
static_assert(sizeof(TFFBlock) == 78 * 16);
inline constexpr uint32_t FFTransformSlots = 16;  // the four matrices come first
inline constexpr uint32_t FFSlots = 78;

// Slot numbers in TFFBlock.
enum : uint8_t {
    SlotWorldViewProj = 0, SlotWorldView = 4, SlotNormalMatrix = 8, SlotWorld = 12,
    SlotViewport = 16, SlotDepth = 17,
    SlotMatDiffuse = 18, SlotMatAmbient = 19, SlotMatSpecular = 20, SlotMatEmissive = 21, SlotMatPower = 22,
    SlotAmbient = 23,
    SlotLightDiffuse = 24, SlotLightSpecular = 32, SlotLightAmbient = 40, SlotLightPos = 48, SlotLightDir = 56,
    SlotLightAtt = 64,
    SlotFogColor = 72, SlotFog = 73, SlotTFactor = 74, SlotPoint = 75, SlotPointScale = 76, SlotClip0 = 77,
};

// What one program reads of the block, packed into its own uniform array
// uP: the first TransformSlots slots (the matrices it needs, world-view-
// projection first), then the constant slots in the order listed. A
// program declares no more than it reads, so the driver copies no more
// per draw than a plain program with one matrix would.
struct TParameterLayout {
    uint32_t TransformSlots = 0;  // 0, 4, 8, 12 or 16
    uint32_t ConstantCount = 0;
    uint8_t Constants[FFSlots - FFTransformSlots] = {};
    int8_t Index[FFSlots];        // block slot -> position in uP, -1: not read

    uint32_t Size() const { return TransformSlots + ConstantCount; }
};
TParameterLayout ParameterLayoutOf(const TProgramKey& key);

// Vertex attribute locations.
enum : uint32_t { AttrPosition = 0, AttrNormal = 1, AttrPointSize = 2, AttrDiffuse = 3, AttrSpecular = 4, AttrTex0 = 5 };

// The fixed-function stages actually in use: COLOROP DISABLE ends the cascade.
uint32_t ActiveStageCount(const TProgramKey& key);

// vertexShader: the assembled shader when key.VertexShader is set.
std::string VertexShaderText(const TProgramKey& key, const TVertexShaderCode* vertexShader = nullptr);
// pixelShader: the assembled shader's GLSL when key.PixelShader is set.
std::string FragmentShaderText(const TProgramKey& key, const std::string& pixelShader);

}  // namespace gfx
