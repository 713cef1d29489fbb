/*
 * Gives the numeric vocabulary shared by the engine, the device and the shader and vertex-format
 * code, using the Direct3D 9 numbering. Nearly all of it is plain uint32_t, so the compiler won't
 * notice a value from one family passed where another is expected; the name prefix is the guide.
 * Some families are enumerations to compare for equality, others are bits to combine, and the two
 * must not be mixed. The Count and Max constants are sizes or limits, not values to pass as a
 * state. The few functions pack fields into one word at compile time.
 */
#pragma once
// The numbers of the device interface: render states, stage and sampler
// states, formats, vertex format bits, pools, usages, lock flags, primitive
// types. The engine passes these values as it always has; the names follow
// the ones the engine's code and data use.
#include <cstdint>

namespace gfx {

// --- Result codes (the stand-ins return these; see platform/dxerr.h) ---------
inline constexpr int32_t D3D_OK = 0;

// --- Render states (SetRenderState) --------------------------------------------
inline constexpr uint32_t D3DRS_ZENABLE = 7;
// State numbers are sparse and not consecutive, so a table indexed by them has unused slots. A
// state numbered above 209 also needs RenderStateCount raised.
inline constexpr uint32_t D3DRS_FILLMODE = 8;
inline constexpr uint32_t D3DRS_SHADEMODE = 9;
inline constexpr uint32_t D3DRS_ZWRITEENABLE = 14;
inline constexpr uint32_t D3DRS_ALPHATESTENABLE = 15;
inline constexpr uint32_t D3DRS_LASTPIXEL = 16;
inline constexpr uint32_t D3DRS_SRCBLEND = 19;
inline constexpr uint32_t D3DRS_DESTBLEND = 20;
inline constexpr uint32_t D3DRS_CULLMODE = 22;
inline constexpr uint32_t D3DRS_ZFUNC = 23;
inline constexpr uint32_t D3DRS_ALPHAREF = 24;
inline constexpr uint32_t D3DRS_ALPHAFUNC = 25;
inline constexpr uint32_t D3DRS_DITHERENABLE = 26;
inline constexpr uint32_t D3DRS_ALPHABLENDENABLE = 27;
inline constexpr uint32_t D3DRS_FOGENABLE = 28;
inline constexpr uint32_t D3DRS_SPECULARENABLE = 29;
inline constexpr uint32_t D3DRS_FOGCOLOR = 34;
inline constexpr uint32_t D3DRS_FOGTABLEMODE = 35;
// Float bits means the float's 32-bit pattern, not a converted integer: 1.0f is passed as
// 0x3F800000. Passing 1 would be read as a tiny value close to zero.
inline constexpr uint32_t D3DRS_FOGSTART = 36;   // float bits
inline constexpr uint32_t D3DRS_FOGEND = 37;     // float bits
inline constexpr uint32_t D3DRS_FOGDENSITY = 38; // float bits
inline constexpr uint32_t D3DRS_RANGEFOGENABLE = 48;
inline constexpr uint32_t D3DRS_STENCILENABLE = 52;
inline constexpr uint32_t D3DRS_TEXTUREFACTOR = 60;
// First of eight consecutive states, one per texture coordinate set: set i is 128 + i, which ends
// at 135, just below D3DRS_CLIPPING.
inline constexpr uint32_t D3DRS_WRAP0 = 128;
inline constexpr uint32_t D3DRS_CLIPPING = 136;
inline constexpr uint32_t D3DRS_LIGHTING = 137;
inline constexpr uint32_t D3DRS_AMBIENT = 139;
inline constexpr uint32_t D3DRS_FOGVERTEXMODE = 140;
inline constexpr uint32_t D3DRS_COLORVERTEX = 141;
inline constexpr uint32_t D3DRS_LOCALVIEWER = 142;
inline constexpr uint32_t D3DRS_NORMALIZENORMALS = 143;
// The four material-source states take D3DMCS_ values, choosing between the material record and a
// colour in the vertex.
inline constexpr uint32_t D3DRS_DIFFUSEMATERIALSOURCE = 145;
inline constexpr uint32_t D3DRS_SPECULARMATERIALSOURCE = 146;
inline constexpr uint32_t D3DRS_AMBIENTMATERIALSOURCE = 147;
inline constexpr uint32_t D3DRS_EMISSIVEMATERIALSOURCE = 148;
inline constexpr uint32_t D3DRS_VERTEXBLEND = 151;
// A bit mask rather than a switch: bit i turns on clip plane i, so planes 0 and 2 together are 1 |
// 4 = 5.
inline constexpr uint32_t D3DRS_CLIPPLANEENABLE = 152;
inline constexpr uint32_t D3DRS_POINTSIZE = 154;     // float bits
inline constexpr uint32_t D3DRS_POINTSIZE_MIN = 155; // float bits
inline constexpr uint32_t D3DRS_POINTSPRITEENABLE = 156;
inline constexpr uint32_t D3DRS_POINTSCALEENABLE = 157;
inline constexpr uint32_t D3DRS_POINTSCALE_A = 158;  // float bits
inline constexpr uint32_t D3DRS_POINTSCALE_B = 159;  // float bits
inline constexpr uint32_t D3DRS_POINTSCALE_C = 160;  // float bits
inline constexpr uint32_t D3DRS_MULTISAMPLEANTIALIAS = 161;
inline constexpr uint32_t D3DRS_MULTISAMPLEMASK = 162;
inline constexpr uint32_t D3DRS_POINTSIZE_MAX = 166; // float bits
// A mask of channels: 1 red, 2 green, 4 blue, 8 alpha. 15 writes all four and 7 leaves the
// target's alpha untouched.
inline constexpr uint32_t D3DRS_COLORWRITEENABLE = 168;
inline constexpr uint32_t D3DRS_BLENDOP = 171;
inline constexpr uint32_t D3DRS_SCISSORTESTENABLE = 174;
// This state and D3DRS_DEPTHBIAS take float bits too, as the fog distances do.
inline constexpr uint32_t D3DRS_SLOPESCALEDEPTHBIAS = 175;
inline constexpr uint32_t D3DRS_DEPTHBIAS = 195;
// While this is off, alpha blends with the same factors and operation as colour, and the three
// ALPHA states after it have no effect.
inline constexpr uint32_t D3DRS_SEPARATEALPHABLENDENABLE = 206;
inline constexpr uint32_t D3DRS_SRCBLENDALPHA = 207;
inline constexpr uint32_t D3DRS_DESTBLENDALPHA = 208;
inline constexpr uint32_t D3DRS_BLENDOPALPHA = 209;
// One past the highest render-state number the device keeps.
inline constexpr uint32_t RenderStateCount = 210;

// Values of render states.
inline constexpr uint32_t D3DZB_FALSE = 0;
inline constexpr uint32_t D3DZB_TRUE = 1;
inline constexpr uint32_t D3DFILL_POINT = 1;
inline constexpr uint32_t D3DFILL_WIREFRAME = 2;
inline constexpr uint32_t D3DFILL_SOLID = 3;
inline constexpr uint32_t D3DSHADE_FLAT = 1;
inline constexpr uint32_t D3DSHADE_GOURAUD = 2;
// Cull modes start at 1, so a zeroed variable is not the same as D3DCULL_NONE. CW and CCW name the
// winding that is dropped, not the one that is kept.
inline constexpr uint32_t D3DCULL_NONE = 1;
inline constexpr uint32_t D3DCULL_CW = 2;
inline constexpr uint32_t D3DCULL_CCW = 3;
// Each comparison value minus one is a three-bit set: 1 less, 2 equal, 4 greater. LESSEQUAL is 4 -
// 1 = 3 = less + equal, and NOTEQUAL is 6 - 1 = 5 = less + greater. Keep the order if code relies
// on this.
inline constexpr uint32_t D3DCMP_NEVER = 1;
inline constexpr uint32_t D3DCMP_LESS = 2;
inline constexpr uint32_t D3DCMP_EQUAL = 3;
inline constexpr uint32_t D3DCMP_LESSEQUAL = 4;
inline constexpr uint32_t D3DCMP_GREATER = 5;
inline constexpr uint32_t D3DCMP_NOTEQUAL = 6;
inline constexpr uint32_t D3DCMP_GREATEREQUAL = 7;
inline constexpr uint32_t D3DCMP_ALWAYS = 8;
inline constexpr uint32_t D3DBLEND_ZERO = 1;
inline constexpr uint32_t D3DBLEND_ONE = 2;
inline constexpr uint32_t D3DBLEND_SRCCOLOR = 3;
inline constexpr uint32_t D3DBLEND_INVSRCCOLOR = 4;
inline constexpr uint32_t D3DBLEND_SRCALPHA = 5;
inline constexpr uint32_t D3DBLEND_INVSRCALPHA = 6;
inline constexpr uint32_t D3DBLEND_DESTALPHA = 7;
inline constexpr uint32_t D3DBLEND_INVDESTALPHA = 8;
inline constexpr uint32_t D3DBLEND_DESTCOLOR = 9;
inline constexpr uint32_t D3DBLEND_INVDESTCOLOR = 10;
inline constexpr uint32_t D3DBLEND_SRCALPHASAT = 11;
// As the source factor, the two BOTH values set the destination factor as well and override
// D3DRS_DESTBLEND.
inline constexpr uint32_t D3DBLEND_BOTHSRCALPHA = 12;
inline constexpr uint32_t D3DBLEND_BOTHINVSRCALPHA = 13;
// The blend-factor pair takes its constant from a separate device state, not from the pixel or the
// target.
inline constexpr uint32_t D3DBLEND_BLENDFACTOR = 14;
inline constexpr uint32_t D3DBLEND_INVBLENDFACTOR = 15;
inline constexpr uint32_t D3DBLENDOP_ADD = 1;
// SUBTRACT is source minus destination and REVSUBTRACT is destination minus source; swapping them
// inverts the effect. MIN and MAX ignore the blend factors.
inline constexpr uint32_t D3DBLENDOP_SUBTRACT = 2;
inline constexpr uint32_t D3DBLENDOP_REVSUBTRACT = 3;
inline constexpr uint32_t D3DBLENDOP_MIN = 4;
inline constexpr uint32_t D3DBLENDOP_MAX = 5;
inline constexpr uint32_t D3DFOG_NONE = 0;
inline constexpr uint32_t D3DFOG_EXP = 1;
inline constexpr uint32_t D3DFOG_EXP2 = 2;
inline constexpr uint32_t D3DFOG_LINEAR = 3;
inline constexpr uint32_t D3DMCS_MATERIAL = 0;
inline constexpr uint32_t D3DMCS_COLOR1 = 1;  // the vertex's diffuse colour
inline constexpr uint32_t D3DMCS_COLOR2 = 2;  // the vertex's specular colour
// Bit for clip plane 0 in D3DRS_CLIPPLANEENABLE; plane i is this value shifted left by i.
inline constexpr uint32_t D3DCLIPPLANE0 = 1;

// --- Texture-stage states (SetTextureStageState) -------------------------------
inline constexpr uint32_t D3DTSS_COLOROP = 1;
inline constexpr uint32_t D3DTSS_COLORARG1 = 2;
inline constexpr uint32_t D3DTSS_COLORARG2 = 3;
inline constexpr uint32_t D3DTSS_ALPHAOP = 4;
inline constexpr uint32_t D3DTSS_ALPHAARG1 = 5;
inline constexpr uint32_t D3DTSS_ALPHAARG2 = 6;
// The low 16 bits pick the coordinate set and the high bits can ask for generated coordinates, so
// mask before using the value as an index.
inline constexpr uint32_t D3DTSS_TEXCOORDINDEX = 11;
inline constexpr uint32_t D3DTSS_TEXTURETRANSFORMFLAGS = 24;
// The third argument for operations that take three inputs; its number lies apart from arguments 1
// and 2, so argument states can't be reached by counting on from D3DTSS_COLORARG1.
inline constexpr uint32_t D3DTSS_COLORARG0 = 26;
inline constexpr uint32_t D3DTSS_ALPHAARG0 = 27;
inline constexpr uint32_t D3DTSS_RESULTARG = 28;
inline constexpr uint32_t D3DTSS_CONSTANT = 32;
// One past D3DTSS_CONSTANT (32), so a table of this size can be indexed directly by state number.
inline constexpr uint32_t StageStateCount = 33;
// Matches the eight psTexCoord entries and psSampler0 to psSampler7 that a pixel shader is given.
inline constexpr uint32_t StageCount = 8;

// Texture operations.
inline constexpr uint32_t D3DTOP_DISABLE = 1;
inline constexpr uint32_t D3DTOP_SELECTARG1 = 2;
inline constexpr uint32_t D3DTOP_SELECTARG2 = 3;
inline constexpr uint32_t D3DTOP_MODULATE = 4;
// The 2X and 4X forms scale the product before it is clamped: 0.5 x 0.5 gives 0.25 with MODULATE,
// 0.5 with 2X and 1.0 with 4X.
inline constexpr uint32_t D3DTOP_MODULATE2X = 5;
inline constexpr uint32_t D3DTOP_MODULATE4X = 6;
inline constexpr uint32_t D3DTOP_ADD = 7;
// Texture arguments and their modifiers.
inline constexpr uint32_t D3DTA_SELECTMASK = 0x0000000F;
// The low four bits name one source and are compared as a number; the modifiers sit above them.
// For example 0x12 is D3DTA_TEXTURE with D3DTA_COMPLEMENT: 0x12 & 0x0F = 2 and the 0x10 bit is
// set.
inline constexpr uint32_t D3DTA_DIFFUSE = 0;
// The result of the previous stage; at stage 0, where there is none, it means the diffuse colour.
inline constexpr uint32_t D3DTA_CURRENT = 1;
inline constexpr uint32_t D3DTA_TEXTURE = 2;
// Reads the device-wide D3DRS_TEXTUREFACTOR, whereas D3DTA_CONSTANT reads the stage's own
// D3DTSS_CONSTANT.
inline constexpr uint32_t D3DTA_TFACTOR = 3;
inline constexpr uint32_t D3DTA_SPECULAR = 4;
inline constexpr uint32_t D3DTA_TEMP = 5;
inline constexpr uint32_t D3DTA_CONSTANT = 6;
// Uses 1 - x in place of x. With D3DTA_ALPHAREPLICATE also set, alpha is copied to the colour
// channels first and then inverted.
inline constexpr uint32_t D3DTA_COMPLEMENT = 0x10;
inline constexpr uint32_t D3DTA_ALPHAREPLICATE = 0x20;

// --- Sampler states (SetSamplerState) ------------------------------------------
inline constexpr uint32_t D3DSAMP_ADDRESSU = 1;
inline constexpr uint32_t D3DSAMP_ADDRESSV = 2;
inline constexpr uint32_t D3DSAMP_ADDRESSW = 3;
inline constexpr uint32_t D3DSAMP_BORDERCOLOR = 4;
inline constexpr uint32_t D3DSAMP_MAGFILTER = 5;
inline constexpr uint32_t D3DSAMP_MINFILTER = 6;
inline constexpr uint32_t D3DSAMP_MIPFILTER = 7;
inline constexpr uint32_t D3DSAMP_MIPMAPLODBIAS = 8;  // float bits
// Index of the most detailed level that may be used, so a larger number means a blurrier texture;
// 0 allows the full chain.
inline constexpr uint32_t D3DSAMP_MAXMIPLEVEL = 9;
inline constexpr uint32_t D3DSAMP_MAXANISOTROPY = 10;
inline constexpr uint32_t D3DSAMP_SRGBTEXTURE = 11;
// Larger than the highest sampler state named here needs (11 + 1 = 12), so numbers 12 and 13 also
// fit a table of this size.
inline constexpr uint32_t SamplerStateCount = 14;

inline constexpr uint32_t D3DTADDRESS_WRAP = 1;
inline constexpr uint32_t D3DTADDRESS_MIRROR = 2;
inline constexpr uint32_t D3DTADDRESS_CLAMP = 3;
inline constexpr uint32_t D3DTADDRESS_BORDER = 4;
inline constexpr uint32_t D3DTADDRESS_MIRRORONCE = 5;
// As the mip filter, NONE turns mipmapping off and samples the top level; it is not a synonym for
// POINT.
inline constexpr uint32_t D3DTEXF_NONE = 0;
inline constexpr uint32_t D3DTEXF_POINT = 1;
inline constexpr uint32_t D3DTEXF_LINEAR = 2;
inline constexpr uint32_t D3DTEXF_ANISOTROPIC = 3;

// --- Transforms (SetTransform) -------------------------------------------------
inline constexpr uint32_t D3DTS_VIEW = 2;
inline constexpr uint32_t D3DTS_PROJECTION = 3;
// Stage i uses 16 + i, so the eight stages take 16 to 23.
inline constexpr uint32_t D3DTS_TEXTURE0 = 16;
// World matrix i is 256 + i, the extra ones serving vertex blending. Transform numbers are
// therefore too sparse to index a small array directly.
inline constexpr uint32_t D3DTS_WORLD = 256;

// --- Primitive types -----------------------------------------------------------
inline constexpr uint32_t D3DPT_POINTLIST = 1;
// Draw calls count primitives, not vertices. For n primitives a line list reads 2n vertices, a
// line strip n + 1, a triangle list 3n, and a triangle strip or fan n + 2.
inline constexpr uint32_t D3DPT_LINELIST = 2;
inline constexpr uint32_t D3DPT_LINESTRIP = 3;
inline constexpr uint32_t D3DPT_TRIANGLELIST = 4;
inline constexpr uint32_t D3DPT_TRIANGLESTRIP = 5;
inline constexpr uint32_t D3DPT_TRIANGLEFAN = 6;

// --- Flexible vertex format bits -----------------------------------------------
inline constexpr uint32_t D3DFVF_POSITION_MASK = 0x400E;
// Position kinds are codes within D3DFVF_POSITION_MASK, not separate flags: XYZB1 (0x006) contains
// the bits of both XYZ and XYZRHW. Mask first, then compare for equality; testing a single bit
// would take one kind for another.
inline constexpr uint32_t D3DFVF_XYZ = 0x002;
// Already in screen space, with the reciprocal of w as a fourth float, so such vertices skip
// transform and lighting.
inline constexpr uint32_t D3DFVF_XYZRHW = 0x004;
// XYZBn is three position floats followed by n four-byte blend values, so the position part is 12
// + 4n bytes: 16 for XYZB1, 32 for XYZB5.
inline constexpr uint32_t D3DFVF_XYZB1 = 0x006;
inline constexpr uint32_t D3DFVF_XYZB2 = 0x008;
inline constexpr uint32_t D3DFVF_XYZB3 = 0x00A;
inline constexpr uint32_t D3DFVF_XYZB4 = 0x00C;
inline constexpr uint32_t D3DFVF_XYZB5 = 0x00E;
inline constexpr uint32_t D3DFVF_XYZW = 0x4002;
inline constexpr uint32_t D3DFVF_NORMAL = 0x010;
inline constexpr uint32_t D3DFVF_PSIZE = 0x020;
inline constexpr uint32_t D3DFVF_DIFFUSE = 0x040;
inline constexpr uint32_t D3DFVF_SPECULAR = 0x080;
// The number of texture sets is a count in bits 8 to 11, not a bit per set: (D3DFVF_TEX2 & mask)
// >> 8 = 2.
inline constexpr uint32_t D3DFVF_TEXCOUNT_MASK = 0xF00;
inline constexpr uint32_t D3DFVF_TEXCOUNT_SHIFT = 8;
inline constexpr uint32_t D3DFVF_TEX0 = 0x000;
inline constexpr uint32_t D3DFVF_TEX1 = 0x100;
inline constexpr uint32_t D3DFVF_TEX2 = 0x200;
// The last blend value holds four packed bytes, used as matrix indices, instead of a float. Its
// size stays four bytes, so the vertex stride does not change.
inline constexpr uint32_t D3DFVF_LASTBETA_UBYTE4 = 0x1000;
inline constexpr uint32_t D3DFVF_LASTBETA_D3DCOLOR = 0x8000;
// Size code of texture set i: 0 = 2 floats, 1 = 3, 2 = 4, 3 = 1.
constexpr uint32_t D3DFVF_TEXCOORDSIZE1(uint32_t i) { return 3u << (i * 2 + 16); }
// Two floats is code 0, so a format that says nothing about a set gets this size; the parameter is
// there for symmetry with the others.
constexpr uint32_t D3DFVF_TEXCOORDSIZE2(uint32_t i) { return 0u; }
// Two bits per set from bit 16: set 1 with three floats is 1 << 18 = 0x40000. i must be 0 to 7;
// set 7 fills bits 30 and 31, and i = 8 would shift by the full word width, which is undefined.
constexpr uint32_t D3DFVF_TEXCOORDSIZE3(uint32_t i) { return 1u << (i * 2 + 16); }
constexpr uint32_t D3DFVF_TEXCOORDSIZE4(uint32_t i) { return 2u << (i * 2 + 16); }

// --- Formats -------------------------------------------------------------------
constexpr uint32_t MakeFourCC(char a, char b, char c, char d)
{
    // The first character lands in the lowest byte, so 'DXT1' becomes 0x31545844 and reads in
    // order in a little-endian file. The casts through uint8_t keep a negative char from spreading
    // its sign over the higher bytes.
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}
inline constexpr uint32_t D3DFMT_UNKNOWN = 0;
inline constexpr uint32_t D3DFMT_R8G8B8 = 20;
// Channel names run from the highest bits to the lowest, so on a little-endian machine the bytes
// of A8R8G8B8 lie in memory as B, G, R, A.
inline constexpr uint32_t D3DFMT_A8R8G8B8 = 21;
// Same layout as A8R8G8B8, but the top byte carries no meaning and the pixel counts as opaque.
inline constexpr uint32_t D3DFMT_X8R8G8B8 = 22;
inline constexpr uint32_t D3DFMT_R5G6B5 = 23;
inline constexpr uint32_t D3DFMT_X1R5G5B5 = 24;
inline constexpr uint32_t D3DFMT_A1R5G5B5 = 25;
inline constexpr uint32_t D3DFMT_A4R4G4B4 = 26;
inline constexpr uint32_t D3DFMT_A8 = 28;
inline constexpr uint32_t D3DFMT_L8 = 50;
inline constexpr uint32_t D3DFMT_A8L8 = 51;
inline constexpr uint32_t D3DFMT_D32 = 71;
inline constexpr uint32_t D3DFMT_D24S8 = 75;
inline constexpr uint32_t D3DFMT_D24X8 = 77;
inline constexpr uint32_t D3DFMT_D16 = 80;
inline constexpr uint32_t D3DFMT_VERTEXDATA = 100;
// The index buffer's format sets the index width: two bytes here, four for INDEX32. A 16-bit index
// reaches no further than 65535 past the base vertex.
inline constexpr uint32_t D3DFMT_INDEX16 = 101;
inline constexpr uint32_t D3DFMT_INDEX32 = 102;
// Compressed formats store 4 x 4 pixel blocks, 8 bytes each for DXT1 and 16 for DXT2 to DXT5. A
// 64-pixel-wide row of blocks is thus 16 x 8 = 128 bytes in DXT1.
inline constexpr uint32_t D3DFMT_DXT1 = MakeFourCC('D', 'X', 'T', '1');
// DXT2 and DXT4 share the block layout of DXT3 and DXT5; the difference is that their colours are
// already multiplied by alpha.
inline constexpr uint32_t D3DFMT_DXT2 = MakeFourCC('D', 'X', 'T', '2');
inline constexpr uint32_t D3DFMT_DXT3 = MakeFourCC('D', 'X', 'T', '3');
inline constexpr uint32_t D3DFMT_DXT4 = MakeFourCC('D', 'X', 'T', '4');
inline constexpr uint32_t D3DFMT_DXT5 = MakeFourCC('D', 'X', 'T', '5');

// --- Pools, usages, locks -------------------------------------------------------
inline constexpr uint32_t D3DPOOL_DEFAULT = 0;
inline constexpr uint32_t D3DPOOL_MANAGED = 1;
inline constexpr uint32_t D3DPOOL_SYSTEMMEM = 2;
inline constexpr uint32_t D3DPOOL_SCRATCH = 3;

inline constexpr uint32_t D3DUSAGE_RENDERTARGET = 0x1;
inline constexpr uint32_t D3DUSAGE_DEPTHSTENCIL = 0x2;
inline constexpr uint32_t D3DUSAGE_WRITEONLY = 0x8;
inline constexpr uint32_t D3DUSAGE_SOFTWAREPROCESSING = 0x10;
inline constexpr uint32_t D3DUSAGE_DONOTCLIP = 0x20;
inline constexpr uint32_t D3DUSAGE_POINTS = 0x40;
inline constexpr uint32_t D3DUSAGE_DYNAMIC = 0x200;
inline constexpr uint32_t D3DUSAGE_AUTOGENMIPMAP = 0x400;

inline constexpr uint32_t D3DLOCK_READONLY = 0x10;
inline constexpr uint32_t D3DLOCK_NOSYSLOCK = 0x800;
// A promise by the caller not to touch data that earlier draws may still use, which lets a lock
// append without waiting.
inline constexpr uint32_t D3DLOCK_NOOVERWRITE = 0x1000;
// Gives up the buffer's old contents, so whatever later draws need must be written again.
inline constexpr uint32_t D3DLOCK_DISCARD = 0x2000;
inline constexpr uint32_t D3DLOCK_DONOTWAIT = 0x4000;
inline constexpr uint32_t D3DLOCK_NO_DIRTY_UPDATE = 0x8000;

// --- Resource types (descriptions) ---------------------------------------------
inline constexpr uint32_t D3DRTYPE_SURFACE = 1;
inline constexpr uint32_t D3DRTYPE_TEXTURE = 3;
inline constexpr uint32_t D3DRTYPE_VERTEXBUFFER = 6;
inline constexpr uint32_t D3DRTYPE_INDEXBUFFER = 7;

// --- Clear flags ----------------------------------------------------------------
inline constexpr uint32_t D3DCLEAR_TARGET = 1;
// Clear flags combine: target and depth together are 1 | 2 = 3.
inline constexpr uint32_t D3DCLEAR_ZBUFFER = 2;
inline constexpr uint32_t D3DCLEAR_STENCIL = 4;

// --- Lights ---------------------------------------------------------------------
inline constexpr uint32_t D3DLIGHT_POINT = 1;
inline constexpr uint32_t D3DLIGHT_SPOT = 2;
inline constexpr uint32_t D3DLIGHT_DIRECTIONAL = 3;
inline constexpr uint32_t MaxLights = 8;

// --- Device creation --------------------------------------------------------------
inline constexpr uint32_t D3D_SDK_VERSION = 0x80000020;
inline constexpr uint32_t D3DDEVTYPE_HAL = 1;
inline constexpr uint32_t D3DDEVTYPE_REF = 2;
inline constexpr uint32_t D3DDEVTYPE_SW = 3;
inline constexpr uint32_t D3DCREATE_MULTITHREADED = 0x4;
// The three vertex-processing flags are alternatives, and device creation expects exactly one of
// them; D3DCREATE_MULTITHREADED can be added to it.
inline constexpr uint32_t D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
inline constexpr uint32_t D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;
inline constexpr uint32_t D3DCREATE_MIXED_VERTEXPROCESSING = 0x80;
inline constexpr uint32_t D3DSWAPEFFECT_DISCARD = 1;
inline constexpr uint32_t D3DPRESENT_INTERVAL_DEFAULT = 0;
inline constexpr uint32_t D3DPRESENT_INTERVAL_ONE = 1;
// Uses the top bit, so it must stay in an unsigned 32-bit value; it is a separate mode, not a very
// long interval.
inline constexpr uint32_t D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000;
inline constexpr uint32_t D3DMULTISAMPLE_NONE = 0;
// Not a one-sample mode: the sample arrangement is then chosen by the quality level instead of by
// this number.
inline constexpr uint32_t D3DMULTISAMPLE_NONMASKABLE = 1;
inline constexpr uint32_t D3DBACKBUFFER_TYPE_MONO = 0;

// Shader version tokens as the capability record gives them.
constexpr uint32_t D3DPS_VERSION(uint32_t major, uint32_t minor) { return 0xFFFF0000u | major << 8 | minor; }
// Version 2.0 gives 0xFFFE0200 here and 0xFFFF0200 for a pixel shader. Within one kind, a later
// version is a larger number, so tokens can be compared with >=; between kinds the top word makes
// that meaningless. minor must stay below 256 or it runs into major.
constexpr uint32_t D3DVS_VERSION(uint32_t major, uint32_t minor) { return 0xFFFE0000u | major << 8 | minor; }

// --- Vertex declarations ------------------------------------------------------------
inline constexpr uint8_t D3DDECLTYPE_FLOAT1 = 0;
// FLOATn has the code n - 1 and takes 4n bytes, so FLOAT2 is 1 and 8 bytes.
inline constexpr uint8_t D3DDECLTYPE_FLOAT2 = 1;
inline constexpr uint8_t D3DDECLTYPE_FLOAT3 = 2;
inline constexpr uint8_t D3DDECLTYPE_FLOAT4 = 3;
inline constexpr uint8_t D3DDECLTYPE_D3DCOLOR = 4;  // ARGB word, read as (r, g, b, a) 0..1
// Bytes arrive as 0 to 255, which suits matrix indices; UBYTE4N divides by 255 to give 0 to 1.
inline constexpr uint8_t D3DDECLTYPE_UBYTE4 = 5;
inline constexpr uint8_t D3DDECLTYPE_SHORT2 = 6;
inline constexpr uint8_t D3DDECLTYPE_SHORT4 = 7;
inline constexpr uint8_t D3DDECLTYPE_UBYTE4N = 8;
// Type of the end marker D3DDECL_END, so it closes an element list and describes no data.
inline constexpr uint8_t D3DDECLTYPE_UNUSED = 17;
inline constexpr uint8_t D3DDECLUSAGE_POSITION = 0;
inline constexpr uint8_t D3DDECLUSAGE_BLENDWEIGHT = 1;
inline constexpr uint8_t D3DDECLUSAGE_BLENDINDICES = 2;
inline constexpr uint8_t D3DDECLUSAGE_NORMAL = 3;
inline constexpr uint8_t D3DDECLUSAGE_PSIZE = 4;
// Usages pair with a UsageIndex: texture set 3 is TEXCOORD with index 3, not a usage number of its
// own.
inline constexpr uint8_t D3DDECLUSAGE_TEXCOORD = 5;
inline constexpr uint8_t D3DDECLUSAGE_TANGENT = 6;
inline constexpr uint8_t D3DDECLUSAGE_BINORMAL = 7;
// Index 0 is the diffuse colour and index 1 the specular one.
inline constexpr uint8_t D3DDECLUSAGE_COLOR = 10;
inline constexpr uint8_t D3DDECLUSAGE_FOG = 11;
inline constexpr uint32_t MaxStreams = 8;           // vertex streams a declaration can read
// Each register holds four floats, so the full set is 256 x 4 = 1024 floats. start + count of an
// upload has to stay within 256.
inline constexpr uint32_t VSConstFCount = 256;      // float constant registers of a vertex shader
// Integer registers hold four values each, 64 in all, while the 16 boolean registers take one
// value each.
inline constexpr uint32_t VSConstICount = 16;
inline constexpr uint32_t VSConstBCount = 16;

}  // namespace gfx
