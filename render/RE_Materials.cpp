/*
 * Builds a material's fixed-function Direct3D state from a technique number and Lua tables, and
 * sends it to the device around a draw. The technique table and the script values fill stage
 * objects with textures, filters and state lists; a change to a stage marks its material's steps
 * as stale. Apply flattens stale stages into one step list and runs it, leaving out states the
 * shared cache already holds. AfterDraw belongs after the draw, where it puts back what must not
 * leak into the next material. The material frees its stages and releases its shader, but holds
 * textures by bare pointer.
 */
#include "render/RE_Materials.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/VarManager.h"
#include "core/misc.h"
#include "platform/rtl.h"
#include "render/RE_D3D.h"
#include "render/RE_Shader.h"
#include "render/RE_TextureMan.h"

using namespace gfx;

namespace {

// The "none" branches of the per-draw selections: both branches by
// reference, since a nullptr branch would copy the device object's pointer.
const std::shared_ptr<gfx::ITexture> NoTexture;
const std::shared_ptr<gfx::IPixelShader> NoShader;

// Alpha sits in the top byte but goes last in the result: 0x80FF0000 becomes red 1, green 0, blue
// 0 and alpha 128/255, about 0.502.
gfx::TColorValue ColorOf(uint32_t argb)
{
    return {float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f, float(argb & 0xFF) / 255.0f,
            float(argb >> 24) / 255.0f};
}

// --- The texturing techniques ---------------------------------------------------------------

enum class TBlend { Off, OneOne, SrcAlpha, NotSet };

// One operation of a stage: nothing, op alone (disabled), op with one
// argument, or op with two.
struct TOp {
    // Direct3D's texture operations start at 1 (D3DTOP_DISABLE), so 0 is free to mean that no
    // state is added.
    uint32_t Op = 0;  // 0: not set
    int Args = 0;
    uint32_t Arg1 = 0, Arg2 = 0;
};
constexpr TOp None{};
constexpr TOp Disabled{D3DTOP_DISABLE, 0, 0, 0};
constexpr TOp Op1(uint32_t op, uint32_t a)
{
    return {op, 1, a, 0};
}
constexpr TOp Op2(uint32_t op, uint32_t a, uint32_t b)
{
    return {op, 2, a, b};
}

// Coordinate set 0 is a real choice, so -1 marks an index without an entry. TexCoord is sent
// before the draw and TexCoordAfterDraw after it.
struct TStageSetup {
    int32_t TexCoord = -1;           // -1: not set
    int32_t TexCoordAfterDraw = -1;  // -1: not restored
    TOp Colour, Alpha;
};

struct TTechnique {
    int32_t Code;
    TBlend Blend;
    TStageSetup Stage0, Stage1;
    // The stage with this number gets a null texture at the end of the set-up, which SetTexture
    // turns into the manager's default texture.
    int32_t FreeStage;  // -1: none
};

constexpr uint32_t TEX = D3DTA_TEXTURE, DIFF = D3DTA_DIFFUSE, CUR = D3DTA_CURRENT;
constexpr uint32_t SEL1 = D3DTOP_SELECTARG1, MOD = D3DTOP_MODULATE, MOD2 = D3DTOP_MODULATE2X,
                   MOD4 = D3DTOP_MODULATE4X, ADD = D3DTOP_ADD;

// Off and NoStates differ: Off sends D3DTOP_DISABLE for colour and alpha, which ends the texture
// cascade at that stage, while NoStates adds nothing and lets the states already on the device
// stand.
constexpr TStageSetup Off{-1, -1, Disabled, Disabled};
constexpr TStageSetup NoStates{-1, -1, None, None};
constexpr TStageSetup Colour(TOp c)
{
    return {-1, -1, c, Disabled};
}
constexpr TStageSetup ColourAlpha(TOp c, TOp a)
{
    return {-1, -1, c, a};
}
constexpr TStageSetup AddOver{0, -1, Op2(ADD, TEX, CUR), Disabled};
// The light map rows swap the coordinate sets: stage 0 shows its texture with set 1, and stage 1
// multiplies its own, read with set 0, over that. After the draw the indexes go back to 0 and 1.
// SELECTARG1 looks at the first argument alone, so DIFF has no effect here.
constexpr TStageSetup LightMapBase{1, 0, Op2(SEL1, TEX, DIFF), Disabled};
constexpr TStageSetup LightMapTimes(uint32_t op)
{
    return {0, 1, Op2(op, TEX, CUR), Disabled};
}

// Rows are found by Code, so their order is free, but codes must stay unique: the search does not
// stop at a match and the last one would win. Where three codes in a row differ only in the colour
// operation, they stand for MODULATE, MODULATE2X and MODULATE4X, as 30, 31 and 32 do.
const TTechnique Techniques[] = {
    {10, TBlend::Off, Colour(Op1(SEL1, DIFF)), Off, 0},
    {20, TBlend::Off, Colour(Op1(SEL1, TEX)), Off, 1},
    {30, TBlend::Off, Colour(Op2(MOD, TEX, DIFF)), Off, 1},
    {31, TBlend::Off, Colour(Op2(MOD2, TEX, DIFF)), Off, 1},
    {32, TBlend::Off, Colour(Op2(MOD4, TEX, DIFF)), Off, 1},
    {40, TBlend::Off, Colour(Op2(MOD, TEX, DIFF)), AddOver, 2},
    {41, TBlend::Off, Colour(Op2(MOD2, TEX, DIFF)), AddOver, 2},
    {42, TBlend::Off, Colour(Op2(MOD4, TEX, DIFF)), AddOver, 2},
    {50, TBlend::OneOne, Colour(Op1(SEL1, TEX)), Off, 1},
    {51, TBlend::OneOne, Colour(Op1(SEL1, DIFF)), Off, 0},
    {60, TBlend::OneOne, Colour(Op2(MOD, TEX, DIFF)), Off, 1},
    {61, TBlend::OneOne, Colour(Op2(MOD2, TEX, DIFF)), Off, 1},
    {62, TBlend::OneOne, Colour(Op2(MOD4, TEX, DIFF)), Off, 1},
    {70, TBlend::SrcAlpha, ColourAlpha(Op1(SEL1, TEX), Op1(SEL1, TEX)), {-1, -1, None, Disabled}, 1},
    {80, TBlend::SrcAlpha, ColourAlpha(Op2(MOD, TEX, DIFF), Op2(MOD, TEX, DIFF)), Off, 1},
    {81, TBlend::SrcAlpha, ColourAlpha(Op2(MOD2, TEX, DIFF), Op2(MOD, TEX, DIFF)), Off, 1},
    {82, TBlend::SrcAlpha, ColourAlpha(Op2(MOD4, TEX, DIFF), Op2(MOD, TEX, DIFF)), Off, 1},
    {90, TBlend::SrcAlpha, Off, Off, 0},
    {100, TBlend::SrcAlpha, ColourAlpha(Op2(MOD, TEX, DIFF), Op1(SEL1, TEX)), Off, 1},
    {101, TBlend::SrcAlpha, ColourAlpha(Op2(MOD2, TEX, DIFF), Op1(SEL1, TEX)), Off, 1},
    {102, TBlend::SrcAlpha, ColourAlpha(Op2(MOD4, TEX, DIFF), Op1(SEL1, TEX)), Off, 1},
    {110, TBlend::SrcAlpha, ColourAlpha(Op2(MOD, TEX, DIFF), Op2(MOD2, TEX, DIFF)), Off, 1},
    {111, TBlend::SrcAlpha, ColourAlpha(Op2(MOD2, TEX, DIFF), Op2(MOD2, TEX, DIFF)), Off, 1},
    {112, TBlend::SrcAlpha, ColourAlpha(Op2(MOD4, TEX, DIFF), Op2(MOD2, TEX, DIFF)), Off, 1},
    {113, TBlend::NotSet, NoStates, NoStates, -1},
    {114, TBlend::Off, LightMapBase, LightMapTimes(MOD), 2},
    {115, TBlend::Off, LightMapBase, LightMapTimes(MOD2), 2},
    {116, TBlend::Off, LightMapBase, LightMapTimes(MOD4), 2},
    {130, TBlend::Off, NoStates, NoStates, 1},
    {131, TBlend::Off, NoStates, NoStates, 2},
    {132, TBlend::Off, NoStates, NoStates, 3},  // there is no stage 3: the set-up ends fatally
    {133, TBlend::Off, Colour(Op1(SEL1, TEX)), Off, 1},
};

// An argument state is added only when the operation uses it, so a disabled operation costs one
// state instead of three.
void AddOp(TexturePropertiesClass* s, const TOp& op, uint32_t opState, uint32_t arg1State, uint32_t arg2State)
{
    if (op.Op == 0) return;
    s->AddStageState(opState, op.Op);
    if (op.Args >= 1) s->AddStageState(arg1State, op.Arg1);
    if (op.Args >= 2) s->AddStageState(arg2State, op.Arg2);
}

void AddStage(TexturePropertiesClass* s, const TStageSetup& setup)
{
    if (setup.TexCoord >= 0) s->AddStageState(D3DTSS_TEXCOORDINDEX, uint32_t(setup.TexCoord));
    if (setup.TexCoordAfterDraw >= 0)
        s->AddAfterDrawStageState(D3DTSS_TEXCOORDINDEX, uint32_t(setup.TexCoordAfterDraw));
    AddOp(s, setup.Colour, D3DTSS_COLOROP, D3DTSS_COLORARG1, D3DTSS_COLORARG2);
    AddOp(s, setup.Alpha, D3DTSS_ALPHAOP, D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2);
}

// --- Script values ----------------------------------------------------------------------------

// materials[material] followed by property ("diffuse_map.name",
// "maps[2].mipbias"), written so that a missing table on the way reads as
// nil instead of raising a Lua error: the result is the same empty text,
// without an error message for every value a material leaves out.
std::string FieldExpression(const std::string& material, const std::string& property)
{
    std::string e = "((materials or {})[" + LuaQuote(material) + "] or {})";
    size_t at = 0;
    // Each round wraps e once more. For maps[2].mipbias the rounds add .maps, then [2], then
    // .mipbias, each followed by an empty table as the default. After a closing bracket the next
    // character is the dot, so the name is empty there and must be left out.
    while (at < property.size()) {
        const size_t stop = property.find_first_of(".[", at);
        const std::string name = property.substr(at, stop == std::string::npos ? std::string::npos : stop - at);
        if (!name.empty()) e = "(" + e + "." + name + " or {})";
        if (stop == std::string::npos) break;
        if (property[stop] == '[') {
            // The walk relies on each opening bracket having its closing one; the callers here
            // build both around a number.
            const size_t close = property.find(']', stop);
            e = "(" + e + property.substr(stop, close - stop + 1) + " or {})";
            at = close + 1;
        } else {
            at = stop + 1;
        }
    }
    // The last " or {}" would turn a missing value into a table.
    const size_t tail = e.rfind(" or {})");
    // Starting at 1 and taking tail - 1 characters drops the outermost opening parenthesis
    // together with the tail that closed it.
    return e.substr(1, tail - 1);
}

std::string Field(const std::string& material, const std::string& property)
{
    return LuaEvalStr(FieldExpression(material, property));
}

// The text of property from materials[name], or from materials[alternate]
// when it is empty there; context names the reader and the material used.
std::string FieldWithFallback(const char* reader, const std::string& name, const std::string& alternate,
                              const std::string& property, std::string& context)
{
    std::string used = name;
    std::string text = Field(name, property);
    // An empty text counts as missing, so a material cannot override the alternate's value with an
    // empty one. The context then names the material that was read last, for use by the number
    // conversion.
    if (text.empty()) {
        used = alternate;
        text = Field(alternate, property);
    }
    context = std::string(reader) + ": script_GetVar(material[\"" + used + "\"]." + property + "), _PropertyName: " +
              property + ", _MaterialName: " + name + ", _AlternateMaterialName: " + alternate;
    return text;
}

uint32_t ReadDWORD(const std::string& name, const std::string& alternate, const std::string& property)
{
    std::string context;
    const std::string text = FieldWithFallback("MaterialClass.ReadDWORDFromLUA", name, alternate, property, context);
    return uint32_t(ads2i(text, context));
}

uint32_t ReadColor(const std::string& name, const std::string& alternate, const std::string& property)
{
    std::string context;
    const std::string text = FieldWithFallback("MaterialClass.ReadColorFromLUA", name, alternate, property, context);
    // The text is hexadecimal without a prefix: FF8000 reads as 0x00FF8000 and becomes 0xFFFF8000.
    // An eight-digit colour with alpha 00 is the same number and so turns opaque as well; 80FF8000
    // keeps its alpha.
    uint32_t c = uint32_t(ads2i("$" + text, context));
    if (c <= 0xFFFFFF) c |= 0xFF000000u;  // six digits: an opaque colour
    return c;
}

float ReadFloat(const std::string& name, const std::string& alternate, const std::string& property)
{
    std::string context;
    const std::string text = FieldWithFallback("MaterialClass.ReadFloatFromLUA", name, alternate, property, context);
    return float(ads2f(text, context));
}

// Letter case does not matter. There is no alternate material here: a missing or unknown name
// gives 0, the value of D3DFMT_UNKNOWN.
uint32_t ReadFormat(const std::string& name, const std::string& property)
{
    const std::string text = Field(name, property);
    if (rtl::SameText(text, "X8R8G8B8")) return D3DFMT_X8R8G8B8;
    if (rtl::SameText(text, "A8R8G8B8")) return D3DFMT_A8R8G8B8;
    if (rtl::SameText(text, "R8G8B8")) return D3DFMT_R8G8B8;
    if (rtl::SameText(text, "R5G6B5")) return D3DFMT_R5G6B5;
    return 0;
}

}  // namespace

// --- TexturePropertiesClass --------------------------------------------------------------

TexturePropertiesClass::TexturePropertiesClass(uint16_t stage)
    : Stage_(stage), Texture_(TextureManager()->GetDefaultTexture())
{
}

// Each setter has to end up here, or the material goes on drawing with its old steps. Owner_ is
// null before the stage joins a material and after FreeStages has let it go.
void TexturePropertiesClass::Changed()
{
    if (Owner_) Owner_->StepsStale_ = true;
}

bool TexturePropertiesClass::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_IClonable) {
        *out = static_cast<IClonable*>(this);
        return true;
    }
    return TEngineObject::QueryInterface(iid, out);
}

// Null selects the manager's default texture. Only the pointer is kept, and it is later packed
// into the owner's steps, so the texture has to live as long as the stage uses it.
void TexturePropertiesClass::SetTexture(::ITexture* texture)
{
    Texture_ = texture ? texture : TextureManager()->GetDefaultTexture();
    Changed();
}

void TexturePropertiesClass::SetMipMapLODBias(float bias)
{
    MipMapLODBias_ = bias;
    Changed();
}

void TexturePropertiesClass::SetFilters(uint32_t minFilter, uint32_t magFilter, uint32_t mipFilter)
{
    MinFilter_ = minFilter;
    MagFilter_ = magFilter;
    MipFilter_ = mipFilter;
    Changed();
}

// States are appended, never replaced, and are sent in list order, so the last entry for a type
// wins. A repeated type also makes the material give up its shortened run (see EachSlotOnce_ in
// RebuildSteps).
void TexturePropertiesClass::AddStageState(uint32_t type, uint32_t value)
{
    StageStates_.push_back({Stage_, type, value});
    Changed();
}

void TexturePropertiesClass::AddAfterDrawStageState(uint32_t type, uint32_t value)
{
    AfterDrawStageStates_.push_back({Stage_, type, value});
    Changed();
}

void TexturePropertiesClass::AddRenderState(uint32_t state, uint32_t value)
{
    RenderStates_.push_back({state, value});
    Changed();
}

void TexturePropertiesClass::SetColorOp(uint32_t op, uint32_t arg1, uint32_t arg2)
{
    AddStageState(D3DTSS_COLOROP, op);
    AddStageState(D3DTSS_COLORARG1, arg1);
    AddStageState(D3DTSS_COLORARG2, arg2);
}

void TexturePropertiesClass::SetAlphaOp(uint32_t op, uint32_t arg1, uint32_t arg2)
{
    AddStageState(D3DTSS_ALPHAOP, op);
    AddStageState(D3DTSS_ALPHAARG1, arg1);
    AddStageState(D3DTSS_ALPHAARG2, arg2);
}

void TexturePropertiesClass::Apply()
{
    // The sampler state takes a 32-bit integer, so the float bias travels as its bit pattern:
    // -1.0f goes out as 0xBF800000. MaterialClass::Apply does not come through here but through
    // the steps of RebuildSteps, which keep this same order; a change to what a stage sends
    // belongs in both.
    SetStageSamplersCached(Stage_, std::bit_cast<uint32_t>(MipMapLODBias_), MinFilter_, MagFilter_, MipFilter_);
    for (const TRenderState& r : RenderStates_) SetRenderState(r.State, r.Value);
    for (const TStageState& s : StageStates_) SetTextureStageStateCached(s.Stage, s.Type, s.Value);
    SetTextureCached(Stage_, Texture_ ? Texture_->GetD3DTexture() : NoTexture);
}

void TexturePropertiesClass::ApplyAfterDraw()
{
    for (const TStageState& s : AfterDrawStageStates_) SetTextureStageStateCached(s.Stage, s.Type, s.Value);
}

// The copy shares the texture and has no owner yet: AddStageObject gives it one and marks that
// material's steps stale, which is why the fields can be written here without Changed.
TEngineObject* TexturePropertiesClass::Clone(TEngineObject*)
{
    auto* copy = new TexturePropertiesClass(Stage_);
    copy->Texture_ = Texture_;
    copy->MipMapLODBias_ = MipMapLODBias_;
    copy->MipFilter_ = MipFilter_;
    copy->MinFilter_ = MinFilter_;
    copy->MagFilter_ = MagFilter_;
    copy->StageStates_ = StageStates_;
    copy->AfterDrawStageStates_ = AfterDrawStageStates_;
    copy->RenderStates_ = RenderStates_;
    return copy;
}

// --- MaterialClass ----------------------------------------------------------------------

MaterialClass::MaterialClass()
{
    for (uint16_t i = 0; i < 3; ++i) AddStageObject(new TexturePropertiesClass(i));
}

// The material takes the stage over and frees it in FreeStages, so a stage must not be added to
// two materials. Its place in the list is its position, whatever device stage it drives.
void MaterialClass::AddStageObject(TexturePropertiesClass* stage)
{
    stage->Owner_ = this;
    Stages_.push_back(stage);
    StepsStale_ = true;
}

bool MaterialClass::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_IClonable) {
        *out = static_cast<IClonable*>(this);
        return true;
    }
    return TEngineObject::QueryInterface(iid, out);
}

void MaterialClass::Free()
{
    FreeStages();
    SetPixelShader(nullptr);
    TEngineObject::Free();
}

void MaterialClass::FreeStages()
{
    // The list is emptied and each owner link cut before a stage is freed, so nothing that happens
    // during Free can reach a half-freed list or mark this material again.
    std::vector<TexturePropertiesClass*> stages;
    stages.swap(Stages_);
    StepsStale_ = true;
    for (TexturePropertiesClass* s : stages) {
        s->Owner_ = nullptr;
        s->Free();
    }
}

void MaterialClass::SetTexturingTechnique(int32_t code)
{
    // Asking for the current code keeps the stages, with the textures and filters set on them;
    // another code throws them all away.
    if (code == Technique) return;
    Technique = code;
    FreeStages();
    // A code such as 300 is already stored in Technique, so the nested call sees a different
    // number, does not return early, and leaves Technique at 10.
    if (code >= 255)
        SetTexturingTechnique(10);
    else
        AddStatesForTexturingTehcnique();
}

void MaterialClass::AddStatesForTexturingTehcnique()
{
    for (uint16_t i = 0; i < 3; ++i) AddStageObject(new TexturePropertiesClass(i));
    const TTechnique* t = nullptr;
    for (const TTechnique& candidate : Techniques)
        if (candidate.Code == Technique) t = &candidate;
    // A code below 255 without a row, such as 33, ends here with three fresh stages that hold no
    // states.
    if (!t) {
        ReportError("utt", "mhl");
        return;
    }
    TexturePropertiesClass* s0 = Stages[0];
    // Blending belongs to the whole device, not to a stage; stage 0 just carries it. OneOne adds
    // the drawn colour to the target, SrcAlpha mixes the two by the drawn alpha, and Off needs no
    // factors because they are ignored while blending is disabled.
    switch (t->Blend) {
    case TBlend::Off: s0->AddRenderState(D3DRS_ALPHABLENDENABLE, 0); break;
    case TBlend::OneOne:
        s0->AddRenderState(D3DRS_ALPHABLENDENABLE, 1);
        s0->AddRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        s0->AddRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        break;
    case TBlend::SrcAlpha:
        s0->AddRenderState(D3DRS_ALPHABLENDENABLE, 1);
        s0->AddRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        s0->AddRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        break;
    case TBlend::NotSet: break;
    }
    AddStage(s0, t->Stage0);
    AddStage(Stages[1], t->Stage1);
    if (Stages.empty()) {
        ReportError("MaterialClass.AddStatesForTexturingTehcnique: Texture.Count=0", "mhl");
        return;
    }
    if (t->FreeStage >= 0)
        if (TexturePropertiesClass* s = GetTextureProp(uint16_t(t->FreeStage))) s->SetTexture(nullptr);
}

namespace {
// Kind 0 stays free for the second half of a sampler step, which is read together with the first
// half and never on its own.
enum : uint16_t {
    StepSamplers = 1,  // A: the bias bits, B: the min filter; the next step A: mag, B: mip
    StepRenderState,   // A: the state, B: its value
    StepStageState,    // A: the type, B: its value, on the step's stage
    StepTexture,       // A and B: the low and high halves of the ITexture pointer
    StepLodBias,       // A: the stage's MIPMAPLODBIAS alone
};
}  // namespace

// Flattens the stages into Steps_ and AfterSteps_, then works out AlwaysSteps_, the part that has
// to be sent even when the cache already holds everything else. Clearing StepsStale_ at the end
// lets later draws reuse the three lists.
void MaterialClass::RebuildSteps()
{
    Steps_.clear();
    AfterSteps_.clear();
    auto stageState = [](uint16_t stage, uint32_t type, uint32_t value) {
        return TStep{StepStageState, int8_t(StageStateSlot(stage, type)), stage, type, value};
    };
    for (const TexturePropertiesClass* s : Stages_) {
        Steps_.push_back({StepSamplers, int8_t(SamplerStateSlot(s->Stage_, D3DSAMP_MINFILTER)), s->Stage_,
                          std::bit_cast<uint32_t>(s->MipMapLODBias_), s->MinFilter_});
        // This half must come directly after its StepSamplers entry: both the loop below and
        // RunSteps take the two as a pair.
        Steps_.push_back({0, -1, s->Stage_, s->MagFilter_, s->MipFilter_});
        for (const auto& r : s->RenderStates_) Steps_.push_back({StepRenderState, -1, s->Stage_, r.State, r.Value});
        for (const auto& st : s->StageStates_) Steps_.push_back(stageState(st.Stage, st.Type, st.Value));
        // A step has two 32-bit values, so the pointer is split: 0x123456780 gives A = 0x23456780
        // and B = 1. The step keeps the texture object rather than its device texture, which is
        // asked for on each run, so a new device texture behind the same object needs no rebuild.
        const auto texture = uint64_t(reinterpret_cast<uintptr_t>(s->Texture_));
        Steps_.push_back({StepTexture, -1, s->Stage_, uint32_t(texture), uint32_t(texture >> 32)});
        for (const auto& st : s->AfterDrawStageStates_) AfterSteps_.push_back(stageState(st.Stage, st.Type, st.Value));
    }
    AlwaysSteps_.clear();
    std::array<bool, size_t(StageCount * (StageStateSlots + SamplerStateSlots))> used{};
    // Stays true while no remembered slot is written twice. If one is, the cache holds the second
    // value when the first comes round again, so a repeated full run would send both once more;
    // the flag then keeps RunStepsOnce on the full list.
    EachSlotOnce_ = true;
    auto use = [&](int slot) {
        if (used[size_t(slot)]) EachSlotOnce_ = false;
        used[size_t(slot)] = true;
    };
    for (size_t i = 0; i < Steps_.size(); ++i) {
        const TStep& s = Steps_[i];
        if (s.Kind == StepSamplers) {
            if (s.Slot < 0) {
                // Not remembered: all four go every time.
                AlwaysSteps_.push_back(s);
                AlwaysSteps_.push_back(Steps_[i + 1]);
            } else {
                // The three slots from s.Slot on are the min, mag and mip filters, in the order
                // RunSteps uses them. The bias has no slot, so it goes into AlwaysSteps_ as a step
                // of its own.
                for (int k = 0; k < 3; ++k) use(s.Slot + k);
                AlwaysSteps_.push_back({StepLodBias, -1, s.Stage, s.A, 0});
            }
            // Passes over the second half of the pair.
            ++i;
        } else if (s.Kind == StepStageState && s.Slot >= 0) {
            use(s.Slot);
        } else {
            AlwaysSteps_.push_back(s);
        }
    }
    StepsStale_ = false;
}

// Runs the full list, or just AlwaysSteps_ when the last full run still describes the device. The
// two statics are shared by all materials, so a material can profit from the run of another one
// with equal steps.
void MaterialClass::RunStepsOnce()
{
    // The steps last run in full and the cache version they left: while
    // neither the cache nor the steps change, running them again sends only
    // what the cache never skips.
    static TSteps LastFullRun;
    static uint64_t LastFullRunVersion = ~uint64_t(0);
    static const uint64_t& version = RememberedStatesVersion();
    if (StepsStale_) RebuildSteps();
    // The short run needs all of these: no slot written twice, a device, no cache change since the
    // last full run, and byte-for-byte equal steps. A false difference in the comparison costs
    // only a full run.
    if (EachSlotOnce_ && d3dd && version == LastFullRunVersion && LastFullRun.size() == Steps_.size() &&
        std::memcmp(LastFullRun.data(), Steps_.data(), Steps_.size() * sizeof(TStep)) == 0) {
        RunSteps(AlwaysSteps_);
        return;
    }
    RunSteps(Steps_);
    if (EachSlotOnce_ && d3dd) {
        LastFullRun = Steps_;
        // Read after the run, because the run itself raises the counter: if it starts at 40 and
        // three remembered states change, 43 is what the next call has to find.
        LastFullRunVersion = version;
    }
}

// What the cached setters send, with each remembered state's place looked up
// when the steps were made: a draw runs a dozen of these.
void MaterialClass::RunSteps(const TSteps& steps) const
{
    if (steps.empty()) return;
    gfx::IDevice* device = d3dd.get();
    // The cache lives as long as the program: its places never move.
    static int64_t* const known = RememberedStates();
    static uint64_t& version = RememberedStatesVersion();
    // The cache step: false when the state already holds the value.
    auto changes = [](int8_t slot, uint32_t value) {
        // A negative slot marks a state the cache does not remember, so it is always sent.
        if (slot < 0) return true;
        // Entries are 64 bits wide and so can hold a value that no 32-bit state equals, such as
        // -1, which forces the next send.
        int64_t& k = known[slot];
        if (k == int64_t(value)) return false;
        k = value;
        ++version;
        return true;
    };
    const size_t n = steps.size();
    for (size_t i = 0; i < n; ++i) {
        const TStep& s = steps[i];
        switch (s.Kind) {
        case StepSamplers: {
            // Taking the second half here also moves the loop past it, even when there is no
            // device.
            const TStep& more = steps[++i];
            if (!device) break;
            device->SetSamplerState(s.Stage, D3DSAMP_MIPMAPLODBIAS, s.A);
            const auto slot = [&s](int k) { return s.Slot < 0 ? int8_t(-1) : int8_t(s.Slot + k); };
            if (changes(slot(0), s.B)) device->SetSamplerState(s.Stage, D3DSAMP_MINFILTER, s.B);
            if (changes(slot(1), more.A)) device->SetSamplerState(s.Stage, D3DSAMP_MAGFILTER, more.A);
            if (changes(slot(2), more.B)) device->SetSamplerState(s.Stage, D3DSAMP_MIPFILTER, more.B);
            break;
        }
        case StepLodBias:
            if (device) device->SetSamplerState(s.Stage, D3DSAMP_MIPMAPLODBIAS, s.A);
            break;
        case StepRenderState:
            if (device) device->SetRenderState(s.A, s.B);
            break;
        case StepStageState:
            // The device is tested first because changes() records the value as sent. The other
            // way round, the cache would claim states that never reached a device, and later runs
            // would skip them.
            if (device && changes(s.Slot, s.B)) device->SetTextureStageState(s.Stage, s.A, s.B);
            break;
        case StepTexture: {
            // Joins the halves again. Where pointers have 32 bits the high half is 0 and the cast
            // drops nothing.
            auto* texture = reinterpret_cast<::ITexture*>(uintptr_t(s.A) | uintptr_t(uint64_t(s.B) << 32));
            SetTextureCached(s.Stage, texture ? texture->GetD3DTexture() : NoTexture);
            break;
        }
        default: break;
        }
    }
}

void MaterialClass::Apply()
{
    if (d3dd) d3dd->SetMaterial(D3DMaterial);
    RunStepsOnce();
    // Culling and the shader are not part of the steps: they are read at each Apply, so changing
    // them needs no rebuild.
    SetRenderState(D3DRS_CULLMODE, TwoSided ? D3DCULL_NONE : D3DCULL_CW);
    SetPixelShaderCached(PixelShader ? PixelShader->GetD3DShader() : NoShader);
}

// Puts back the coordinate indexes the light map techniques swapped, so that a material which sets
// none does not inherit them. Where the index is a remembered state, restoring it raises the cache
// version, and the next Apply runs in full and swaps again.
void MaterialClass::AfterDraw()
{
    if (StepsStale_) RebuildSteps();
    RunSteps(AfterSteps_);
}

void MaterialClass::SetColors(uint32_t diffuse, uint32_t specular, uint32_t ambient, uint32_t, float power)
{
    D3DMaterial.Diffuse = ColorOf(diffuse);
    D3DMaterial.Specular = ColorOf(specular);
    D3DMaterial.Ambient = ColorOf(ambient);
    D3DMaterial.Power = power;
}

// The position counts places in the stage list, which need not be the device stage: numbered maps
// put stage 1 at position 0. Past the end it reports an error and returns null, which callers have
// to check.
TexturePropertiesClass* MaterialClass::GetTextureProp(uint16_t position) const
{
    if (position >= Stages.size()) {
        ReportError("MaterialClass.GetTextureProp: Texture.Count<=_stage", "mhl");
        return nullptr;
    }
    return Stages[position];
}

void MaterialClass::SetTexture(uint16_t position, ::ITexture* texture)
{
    if (TexturePropertiesClass* s = GetTextureProp(position)) s->SetTexture(texture);
}

::ITexture* MaterialClass::GetTexture(uint16_t position) const
{
    TexturePropertiesClass* s = GetTextureProp(position);
    return s ? s->GetTexture() : nullptr;
}

void MaterialClass::SetPixelShaderByName(const std::string& fileName)
{
    // The old shader goes first, so without a shader manager the material is left with no shader
    // rather than the previous one.
    SetPixelShader(nullptr);
    if (!ShadersManager) {
        ReportError("MaterialClass.SetPixelShaderByName: no shader cache: " + fileName, "mhl");
        return;
    }
    ShadersManager->GetShader(fileName, PixelShader);
}

// Takes over the caller's reference: none is added here, and the one held is released when another
// shader or null replaces it.
void MaterialClass::SetPixelShader(ShaderClass* shader)
{
    // Releasing the shader about to be kept would free it under the material.
    if (PixelShader && PixelShader != shader) PixelShader->Release();
    PixelShader = shader;
}

// Returns true when the named material is missing or the alternate cannot be used, and false when
// the material was found; it does not report success. The alternate has to exist even if nothing
// is missing from the named material, and without it only Name has changed.
bool MaterialClass::SetMaterialFromLua(const std::string& name, const std::string& alternate)
{
    const std::string& n = name;
    const std::string& a = alternate;
    Name = n;
    if (a.empty()) {
        ReportError("MaterialClass.SetMaterialFromLua: _alternateMaterialName=\"\" - you must pass valid name", "mhl");
        return true;
    }
    if (Field(a, "id").empty()) {
        ReportError("MaterialClass.SetMaterialFromLua: "
                    "IsLuaStringNotEmpty(_alternateMaterialName,_alternateMaterialName): <>" +
                        a,
                    "mhl");
        return true;
    }
    const bool missing = Field(n, "id").empty();
    if (missing) WriteErrLog("MaterialClass.SetMaterialFromLua: MATERIAL NOT FOUND: " + n + ", use " + a);

    // The technique comes before the maps because a new one frees all stages, along with any
    // texture already placed on them.
    SetTexturingTechnique(int32_t(ReadDWORD(n, a, "texture_technique")));
    // The shader has no fallback to the alternate: a material that names none keeps the shader it
    // already has.
    const std::string shader = Field(n, "shader");
    if (!shader.empty()) SetPixelShaderByName(shader);
    const uint32_t diffuse = ReadColor(n, a, "diffuse_color");
    const uint32_t specular = ReadColor(n, a, "specular_color");
    const uint32_t ambient = ReadColor(n, a, "ambient_color");
    const uint32_t emissive = ReadColor(n, a, "emissive_color");
    SetColors(diffuse, specular, ambient, emissive, ReadFloat(n, a, "power"));

    // Numbered maps: maps[c] drives device stage c and sits at list position c - 1.
    const std::string countText = LuaEvalStr("length(" + FieldExpression(n, "maps") + ")");
    const int32_t count =
        countText.empty() ? 0 : ads2i(countText, "MaterialClass.SetMaterialFromLua: length(maps) of " + n);
    if (count > 0) {
        // Numbered maps replace the stages the technique made, together with the states on them.
        FreeStages();
        for (int32_t c = 1; c <= count; ++c) {
            AddStageObject(new TexturePropertiesClass(uint16_t(c)));
            const std::string map = "maps[" + std::to_string(c) + "]";
            const std::string mapName = Field(n, map + ".name");
            // The list ends at the first map without a name, but its stage has already been added:
            // with maps 1 and 2 named and 3 unnamed there are three stages, the last one showing
            // the default texture.
            if (mapName.empty()) break;
            const uint32_t format = ReadFormat(n, map + ".format");
            const bool mipMaps = Field(n, map + ".mipmaps") == "1";
            TexturePropertiesClass* s = Stages.back();
            s->SetTexture(TextureManager()->GetTexture(mapName, format, mipMaps));
            s->SetMipMapLODBias(ReadFloat(n, a, map + ".mipbias"));
            const uint32_t minFilter = ReadDWORD(n, a, map + ".minfilter");
            const uint32_t magFilter = ReadDWORD(n, a, map + ".magfilter");
            const uint32_t mipFilter = ReadDWORD(n, a, map + ".mipfilter");
            s->SetFilters(minFilter, magFilter, mipFilter);
        }
    }

    // Named maps: which are named decides where they go.
    const auto named = [&](const char* map) {
        const std::string property = std::string(map) + ".name";
        return !Field(n, property).empty() || !Field(a, property).empty();
    };
    const bool luminace = named("luminace_map"), light = named("light_map"), opacity = named("opacity_map");
    const std::string mapsError = "MaterialClass.SetMaterialFromLua: " + n + " maps error";
    // A luminace map goes to position 1 behind the diffuse map, while a light map takes position 0
    // and moves the diffuse map to 1, as the swapped coordinate sets of techniques 114 to 116
    // expect. An opacity map fills both positions. Any two of these three together are an error,
    // and then no named map is placed.
    if (luminace) {
        if (light || opacity) {
            ReportError(mapsError, "mhl");
            return missing;
        }
        PlaceNamedMap(n, "diffuse_map", 0);
        PlaceNamedMap(n, "luminace_map", 1);
    } else if (light) {
        if (opacity) {
            ReportError(mapsError, "mhl");
            return missing;
        }
        PlaceNamedMap(n, "light_map", 0);
        PlaceNamedMap(n, "diffuse_map", 1);
    } else if (opacity) {
        PlaceNamedMap(n, "opacity_map", 0);
        PlaceNamedMap(n, "opacity_map", 1);
    } else {
        PlaceNamedMap(n, "diffuse_map", 0);
    }
    return missing;
}

void MaterialClass::PlaceNamedMap(const std::string& n, const std::string& map, uint16_t position)
{
    int32_t divider = 1;
    const std::string dividerText = Field(n, "maxdivider");
    if (!dividerText.empty()) {
        const std::string context = "MaterialClass.ReadDWORDFromLUA: script_GetVar(material[\"" + n +
                                    "\"].maxdivider), _PropertyName: maxdivider, _MaterialName: " + n;
        // The configured limit caps the material's value: a maxdivider of 4 with a limit of 2
        // gives 2. Without the key the divider stays 1.
        divider = std::min(ads2i(dividerText, context), SetupConfig.TextureDividerLimit);
    }
    // The format key carries "_map" twice: scripts write it that way.
    const uint32_t format = ReadFormat(n, map + "_map.format");
    const bool mipMaps = Field(n, map + ".mipmaps") == "1";
    const std::string textureName = Field(n, map + ".name");
    ::ITexture* texture = TextureManager()->LoadTexture(textureName, divider, format, mipMaps);
    TexturePropertiesClass* s = GetTextureProp(position);
    // The position has to exist already. A single numbered map, for example, leaves only position
    // 0, and a map meant for 1 is then loaded but not placed, after GetTextureProp has reported
    // it.
    if (!s) return;
    s->SetTexture(texture);
    // The bias and the filters fall back to the fixed material checker here, not to the alternate
    // given to SetMaterialFromLua.
    s->SetMipMapLODBias(ReadFloat(n, "checker", map + ".mipbias"));
    const uint32_t minFilter = ReadDWORD(n, "checker", map + ".minfilter");
    const uint32_t magFilter = ReadDWORD(n, "checker", map + ".magfilter");
    const uint32_t mipFilter = ReadDWORD(n, "checker", map + ".mipfilter");
    s->SetFilters(minFilter, magFilter, mipFilter);
}

TEngineObject* MaterialClass::Clone(TEngineObject*)
{
    auto* copy = new MaterialClass();
    // The copy's stage list is this one's: the three stages its constructor
    // made would sit before the cloned ones and shift every position.
    copy->FreeStages();
    copy->TwoSided = TwoSided;
    copy->Name = Name;
    copy->D3DMaterial = D3DMaterial;
    // Set directly: going through SetTexturingTechnique would build stages of its own next to the
    // cloned ones.
    copy->Technique = Technique;
    copy->PrimitiveCount = PrimitiveCount;
    copy->KeepFlag = KeepFlag;
    for (TexturePropertiesClass* s : Stages_) copy->AddStageObject(static_cast<TexturePropertiesClass*>(s->Clone(copy)));
    // The shader is cloned rather than shared, because each material releases the one it holds.
    if (PixelShader) copy->PixelShader = static_cast<ShaderClass*>(PixelShader->Clone(copy));
    return copy;
}
