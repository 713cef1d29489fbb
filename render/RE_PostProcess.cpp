/*
 * Runs the frame through a chain of full-screen passes and switches the root's render-to-texture
 * mode. BeginPost redirects the scene into target 0, RenderAllEffects works on that image and
 * draws it into the saved target, and EndPost binds that target again, so the three must run in
 * this order each frame. Scripts feed the same manager: parameter values go straight into the
 * loaded effect file, while names and active bytes go into a map that the frame walks. The
 * Enabled_ byte gates both paths, and a failed load clears it.
 */
#include "render/RE_PostProcess.h"

#include <cctype>
#include <exception>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/VarManager.h"
#include "platform/dxerr.h"
#include "platform/fs.h"
#include "platform/gfx_consts.h"
#include "platform/rtl.h"
#include "render/RE_D3D.h"
#include "render/RE_Shader.h"
#include "render/RE_TextureFile.h"

PostEffectControllerClass* PostEffectController = nullptr;

// Starts disabled, with no effect and no targets. Load only ever switches the manager off, so
// Enable has to be called as well before a frame is processed.
TPostProcessManager& PostProcessManager()
{
    static TPostProcessManager manager;
    return manager;
}

namespace {

// Stages whose address modes a pass clamps.
constexpr uint32_t QuadStages = 3;

// Divides by whatever divisor is given, not only by 2: a width of 1024 with divisor 4 gives 256. A
// tie such as 1025 / 2 = 512.5 goes the way rtl::Round decides.
uint32_t Half(uint32_t size, double divisor)
{
    return static_cast<uint32_t>(rtl::Round(size / divisor));
}

}  // namespace

// --- Life ------------------------------------------------------------------------------------------

void TPostProcessManager::Init()
{
    // Leaves the manager disabled and forgets the effects that scripts registered. Load, in
    // contrast, keeps the effect map, so effects switched on before a reload are still active
    // after it.
    Effect_.reset();
    for (auto& t : Targets_) t.reset();
    for (auto& s : Surfaces_) s.reset();
    SavedTarget_.reset();
    Noise_.reset();
    Enabled_ = 0;
    PassWidth_ = PassHeight_ = 0;
    EndPostValue_ = 0;
    Effects_.clear();
    for (auto& v : Quad_) v = TQuadVertex{};
}

// Builds in order of dependency: the effect file, the eight targets, then the noise texture, which
// is handed to the effect. Each failure disables the manager before it is reported, so the frame
// methods already do nothing whatever the report does.
bool TPostProcessManager::Load(uint32_t width, uint32_t height, const std::string& fileName, std::string& messages)
{
    // The old effect and targets first: a reload must not keep two sets.
    Effect_.reset();
    for (auto& s : Surfaces_) s.reset();
    for (auto& t : Targets_) t.reset();
    Noise_.reset();
    if (!d3dd) {
        Disable();
        return false;
    }
    messages.clear();
    if (gfxx::CreateEffectFromFile(d3dd, fileName, Effect_, messages) < 0 || !Effect_) {
        Effect_.reset();
        ShowPlainBox("Error", messages + "\\n PostProcess disabled");
        WriteLog(messages);
        Disable();
        return false;
    }
    // The index here is the target number used by ApplyEffect. For a 1024 x 768 back buffer,
    // targets 0 to 3 are 1024 x 768, 4 and 5 are 512 x 384, 6 and 7 are 256 x 192.
    const uint32_t sizes[UsedTargets][2] = {
        {width, height},
        {width, height},
        {width, height},
        {width, height},
        {Half(width, 2), Half(height, 2)},
        {Half(width, 2), Half(height, 2)},
        {Half(width, 4), Half(height, 4)},
        {Half(width, 4), Half(height, 4)},
    };
    for (int i = 0; i < UsedTargets; ++i) {
        const int32_t hr = CreateRenderTarget(i, sizes[i][0], sizes[i][1]);
        if (hr < 0) {
            Disable();
            ReportHResult(hr, "CreateRenderTarget: " + std::to_string(i), "mhl");
            return false;
        }
    }
    std::string why;
    int32_t hr = RE_CreateTextureFromFile(*d3dd, PostProcessNoiseFile, 0, 0, 0, 0, 0, gfx::D3DPOOL_MANAGED, Noise_, why);
    if (hr < 0 || !Noise_) {
        Disable();
        // The path and the reader's reason: the name alone does not say
        // which file is damaged, nor how.
        ReportHResult(hr < 0 ? hr : dxerr::E_FAIL,
                      std::string("D3DXCreateTextureFromFile(noise.dds): ") + fs::Resolve(PostProcessNoiseFile) +
                          ": " + why + ": ",
                      "mhl");
        return false;
    }
    // The noise is bound to the effect once per load. It must be set again whenever Effect_ is
    // replaced, which is why it is reloaded together with the effect.
    hr = Effect_->SetTexture("g_txNoise", Noise_);
    if (hr < 0) {
        Disable();
        ReportHResult(hr, "SetTexture(\"g_txNoise\")", "mhl");
        return false;
    }
    return true;
}

// Accepts slots 0 to 10, though Load fills only 0 to 7. The slot is emptied first, so after a
// failed CreateTexture it holds neither texture nor surface.
int32_t TPostProcessManager::CreateRenderTarget(int index, uint32_t width, uint32_t height)
{
    if (index < 0 || index >= TargetSlots || !d3dd) return dxerr::D3DERR_INVALIDCALL;
    Surfaces_[index].reset();
    Targets_[index].reset();
    int32_t hr = d3dd->CreateTexture(width, height, 1, gfx::D3DUSAGE_RENDERTARGET, gfx::D3DFMT_A8R8G8B8,
                                     gfx::D3DPOOL_DEFAULT, Targets_[index]);
    // A success code without a texture is also treated as a failure, because the next step
    // dereferences the pointer.
    if (hr < 0 || !Targets_[index]) {
        Targets_[index].reset();
        return hr < 0 ? hr : dxerr::E_FAIL;
    }
    hr = Targets_[index]->GetSurfaceLevel(0, Surfaces_[index]);
    if (hr < 0) return hr;
    // The device has no colour fill: clear through it as a target, then put
    // the target and viewport back.
    std::shared_ptr<gfx::ISurface> current;
    gfx::TViewport viewport;
    d3dd->GetRenderTarget(0, current);
    d3dd->GetViewport(viewport);
    d3dd->SetRenderTarget(0, Surfaces_[index]);
    d3dd->Clear(0, nullptr, gfx::D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
    if (current) d3dd->SetRenderTarget(0, current);
    // In Direct3D 9 binding a render target resets the viewport to the whole target, so the
    // viewport has to be restored after the target, not before.
    d3dd->SetViewport(viewport);
    return dxerr::S_OK;
}

// --- The frame -------------------------------------------------------------------------------------

void TPostProcessManager::BeginPost()
{
    // Enabled_ must not change between here and EndPost: switched off in between, EndPost would
    // return early and leave target 0 bound.
    if (!Enabled_ || !d3dd) return;
    SavedTarget_.reset();
    ReportHResult(d3dd->GetRenderTarget(0, SavedTarget_), "BeginPost: GetRenderTarget", "mhl");
    ReportHResult(d3dd->SetRenderTarget(0, Surfaces_[0]), "BeginPost: SetRenderTarget", "mhl");
}

// Binds the saved target again and drops the reference to it, so the back buffer is not held from
// one frame to the next.
void TPostProcessManager::EndPost()
{
    EndPostValue_ = 0;
    if (!Enabled_ || !d3dd) return;
    ReportHResult(d3dd->SetRenderTarget(0, SavedTarget_), "EndPost: SetRenderTarget", "mhl");
    SavedTarget_.reset();
}

// Must run while SavedTarget_ is held, that is after BeginPost and before EndPost. Target 0 is
// both input and output of each effect, so effects stack: with both active, "bloom" runs before
// "blur" and the blur also softens the bloom.
void TPostProcessManager::RenderAllEffects()
{
    if (!Enabled_) return;
    try {
        // Without the effect or the saved target the passes would touch nothing.
        if (!d3dd || !Effect_ || !SavedTarget_ || !Surfaces_[0]) throw std::runtime_error("no post-process chain");
        for (const auto& [name, effect] : Effects_)
            if (effect.Active) ApplyEffect(name);
        SetStageTexture(0, 0);
        RunPass("copy", -1);
    } catch (const EShutdownRequested&) {
        // Passed on so that the catch-all below does not swallow a shutdown request and report it
        // as a drawing error.
        throw;
    } catch (...) {
        ReportHResult(dxerr::D3DERR_INVALIDCALL, "Some error in RenderAllEffects...", "mhl");
    }
}

// Stage 0 is bound to a different target from the one drawn into, since a texture cannot be
// sampled reliably while it is being written. That is why results are collected in target 1 or 2
// and then copied back to 0.
void TPostProcessManager::ApplyEffect(const std::string& name)
{
    // Half-size blur: 0 goes to 4 horizontally and 4 to 5 vertically, then the sharp image on
    // stage 0 and the blurred one on stage 1 are merged into 1.
    if (name == "blur") {
        SetStageTexture(0, 0);
        RunPass("hblur", 4);
        SetStageTexture(0, 4);
        RunPass("vblur", 5);
        SetStageTexture(0, 0);
        SetStageTexture(1, 5);
        RunPass("merge_2", 1);
        SetStageTexture(0, 1);
        RunPass("copy", 0);
    } else if (name == "bloom") {
        // The bright parts shrink into quarter-size target 6, then 6 and 7 alternate for two
        // rounds of horizontal and vertical blur. The result ends in 6, which is added to the
        // untouched image in 0.
        SetStageTexture(0, 0);
        RunPass("brightpass", 6);
        SetStageTexture(0, 6);
        RunPass("hbloom", 7);
        SetStageTexture(0, 7);
        RunPass("vbloom", 6);
        SetStageTexture(0, 6);
        RunPass("hbloom", 7);
        SetStageTexture(0, 7);
        RunPass("vbloom", 6);
        SetStageTexture(0, 0);
        SetStageTexture(1, 6);
        RunPass("bloom_add", 2);
        SetStageTexture(0, 2);
        RunPass("copy", 0);
    } else if (name == "radian_blur") {
        // The same technique runs twice, 0 to 2 and then 2 to 1, so the second run works on the
        // already blurred image.
        SetStageTexture(0, 0);
        RunPass("radian_blur", 2);
        SetStageTexture(0, 2);
        RunPass("radian_blur", 1);
        SetStageTexture(0, 1);
        RunPass("copy", 0);
    } else {
        // Any other effect name is taken as the technique name itself, so a new single-pass effect
        // needs only a technique of that name in the effect file.
        SetStageTexture(0, 0);
        RunPass(name, 1);
        SetStageTexture(0, 1);
        RunPass("copy", 0);
    }
}

// Draws one quad with the technique's first pass. Besides -1, a number past the last slot also
// selects the saved target. The depth buffer is cleared too, so scene depth is not available to
// anything drawn afterwards.
void TPostProcessManager::RunPass(const std::string& technique, int target)
{
    if (!Effect_ || !d3dd) return;
    const std::shared_ptr<gfx::ISurface>& surface =
        target < 0 ? SavedTarget_ : (target < TargetSlots ? Surfaces_[target] : SavedTarget_);
    ReportHResult(Effect_->SetTechnique(technique), "SetTechnique", "mhl");
    d3dd->SetRenderTarget(0, surface);
    d3dd->Clear(0, nullptr, gfx::D3DCLEAR_TARGET | gfx::D3DCLEAR_ZBUFFER, 0x00000000, 1.0f, 0);
    uint32_t passes = 0;
    ReportHResult(Effect_->Begin(&passes, 0), "_Begin", "mhl");
    gfx::TSurfaceDesc desc;
    ReportHResult(surface ? surface->GetDesc(desc) : dxerr::D3DERR_INVALIDCALL, "GetDesc", "mhl");
    // The far edge of the quad in pixels, which DrawQuad reads: a target 800 wide gives 799.5.
    PassWidth_ = static_cast<float>(desc.Width) - 0.5f;
    PassHeight_ = static_cast<float>(desc.Height) - 0.5f;
    // A one-pixel target gives 0.5: never a division by zero.
    const float inv[2] = {PassWidth_ > 0 ? 1.0f / PassWidth_ : 0.0f, PassHeight_ > 0 ? 1.0f / PassHeight_ : 0.0f};
    Effect_->SetValue("vInvSourceSize", inv, 8);
    ReportHResult(Effect_->BeginPass(0), "BeginPass", "mhl");
    ReportHResult(Effect_->CommitChanges(), "CommitChanges", "mhl");
    DrawQuad();
    ReportHResult(Effect_->EndPass(), "EndPass", "mhl");
    ReportHResult(Effect_->End(), "_End", "mhl");
}

// Relies on PassWidth_ and PassHeight_ from the current RunPass. Vertex format and address modes
// are read first and put back after the draw, so that scene drawing finds them unchanged.
void TPostProcessManager::DrawQuad()
{
    if (!d3dd) return;
    // Positions are already in screen pixels (XYZRHW), so no transform applies. For 800 x 600 the
    // quad spans -0.5 to 799.5 and -0.5 to 599.5; the half-pixel shift lines up texel and pixel
    // centres in Direct3D 9. The order left, right, left, right makes a strip of two triangles.
    Quad_[0] = {-0.5f, -0.5f, 0.5f, 1.0f, 0.0f, 0.0f};
    Quad_[1] = {PassWidth_, -0.5f, 0.5f, 1.0f, 1.0f, 0.0f};
    Quad_[2] = {-0.5f, PassHeight_, 0.5f, 1.0f, 0.0f, 1.0f};
    Quad_[3] = {PassWidth_, PassHeight_, 0.5f, 1.0f, 1.0f, 1.0f};
    uint32_t fvf = 0;
    d3dd->GetFVF(fvf);
    // U and V are kept apart: restoring both from U gave a stage whose V
    // mode differed the wrong V mode after every pass.
    uint32_t keptU[QuadStages] = {}, keptV[QuadStages] = {};
    for (uint32_t s = 0; s < QuadStages; ++s) {
        ReportHResult(d3dd->GetSamplerState(s, gfx::D3DSAMP_ADDRESSU, keptU[s]), "GetSamplerState", "mhl");
        ReportHResult(d3dd->GetSamplerState(s, gfx::D3DSAMP_ADDRESSV, keptV[s]), "GetSamplerState", "mhl");
        // Clamping keeps filters that sample beyond the border from picking up colour from the
        // opposite edge.
        d3dd->SetSamplerState(s, gfx::D3DSAMP_ADDRESSU, gfx::D3DTADDRESS_CLAMP);
        d3dd->SetSamplerState(s, gfx::D3DSAMP_ADDRESSV, gfx::D3DTADDRESS_CLAMP);
    }
    ReportHResult(d3dd->SetFVF(gfx::D3DFVF_XYZRHW | gfx::D3DFVF_TEX1), "SetFVF", "mhl");
    ReportHResult(d3dd->DrawPrimitiveUP(gfx::D3DPT_TRIANGLESTRIP, 2, Quad_, sizeof(TQuadVertex)), "DrawPrimitiveUP",
                  "mhl");
    ReportHResult(d3dd->SetFVF(fvf), "SetFVF", "mhl");
    for (uint32_t s = 0; s < QuadStages; ++s) {
        d3dd->SetSamplerState(s, gfx::D3DSAMP_ADDRESSU, keptU[s]);
        d3dd->SetSamplerState(s, gfx::D3DSAMP_ADDRESSV, keptV[s]);
    }
}

void TPostProcessManager::SetStageTexture(uint32_t stage, int target)
{
    // Through the state cache: a texture set behind its back would make a
    // later material skip setting its own.
    if (target >= 0 && target < TargetSlots) SetTextureCached(stage, Targets_[target]);
}

// --- Effects and parameters --------------------------------------------------------------------

void TPostProcessManager::AddEffect(const TEffect& effect)
{
    // While disabled the request is dropped, not stored: enabling later does not bring the effect
    // back, and the script has to ask again.
    if (!Enabled_) return;
    auto it = Effects_.find(effect.Name);
    if (it == Effects_.end())
        Effects_.emplace(effect.Name, effect);
    else
        it->second.Active = effect.Active;
}

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// One number of the C locale, the whole text.
bool Number(const std::string& text, float& out)
{
    const std::optional<double> v = rtl::ParseFloat(text);
    if (!v) return false;
    out = static_cast<float>(*v);
    return true;
}

// One number, or up to four between "(" and ")" separated by blanks.
bool ParseValues(const std::string& text, float values[4], uint32_t& count)
{
    // "(1 0.5 0 1)" gives count 4 and " 2.5 " gives count 1, while "()" and a list of five numbers
    // fail. On failure, values may already be partly filled, so the caller must not use them.
    count = 0;
    size_t p = 0;
    while (p < text.size() && IsBlank(text[p])) ++p;
    if (p >= text.size() || text[p] != '(') {
        std::string rest = text.substr(p);
        while (!rest.empty() && IsBlank(rest.back())) rest.pop_back();
        if (!Number(rest, values[0])) return false;
        count = 1;
        return true;
    }
    // Text after the closing bracket is ignored: "(1 2) x" reads as 1 and 2.
    const size_t close = text.find(')', p);
    if (close == std::string::npos) return false;
    const std::string inner = text.substr(p + 1, close - p - 1);
    size_t q = 0;
    while (true) {
        while (q < inner.size() && IsBlank(inner[q])) ++q;
        if (q >= inner.size()) break;
        size_t e = q;
        while (e < inner.size() && !IsBlank(inner[e])) ++e;
        if (count == 4) return false;  // a fifth number
        if (!Number(inner.substr(q, e - q), values[count])) return false;
        ++count;
        q = e;
    }
    return count > 0;
}

}  // namespace

// False means an unknown name or an unreadable value. A disabled manager and a parameter that is
// not float both return true without setting anything.
bool TPostProcessManager::_SetupEffectParam(const std::string& name, const std::string& value)
{
    if (!Enabled_) return true;
    gfxx::TEffectParamDesc desc;
    if (!Effect_ || !Effect_->GetParameterDesc(name, desc)) {
        WriteErrLog("_SetupEffectParam: parametr with name(" + name + ") not found");
        return false;
    }
    if (desc.Type != gfxx::EEffectParamType::Float) {
        WriteLog("This type of param not supported!");
        return true;
    }
    float values[4] = {0, 0, 0, 0};
    uint32_t count = 0;
    if (!ParseValues(value, values, count)) {
        WriteLog("String converting failed !");
        return false;
    }
    // The parameter's own size is the upper limit: four numbers for a single float send 4 bytes,
    // and the other three are dropped.
    const uint32_t bytes = std::min<uint32_t>(4 * count, desc.Bytes);
    ReportHResult(Effect_->SetValue(name, values, bytes), "Effect::SetValue " + name + " failed", "mhl");
    return true;
}

// --- The controller ----------------------------------------------------------------------------

PostEffectControllerClass* PostEffectControllerClass::Create(TEngineClass* root)
{
    return new PostEffectControllerClass(root);
}

bool PostEffectControllerClass::QueryInterface(const TGUID& iid, void** out)
{
    // Each interface base has its own table pointer inside the object, so the cast must name the
    // interface asked for; a plain this could point to the wrong table.
    if (iid == IID_IPostEffectMode) {
        *out = static_cast<IPostEffectMode*>(this);
        return true;
    }
    if (iid == IID_IPostEffectController) {
        *out = static_cast<IPostEffectController*>(this);
        return true;
    }
    return TEngineObject::QueryInterface(iid, out);
}

void PostEffectControllerClass::SetMode(const std::string& mode)
{
    // "none" leaves ShaderFile_ and Shader_ as they were, so GetShader still returns the last
    // shader.
    if (mode == "none") {
        if (Root_) Root_->EnableRenderToTexture(false);
        return;
    }
    if (Root_) Root_->EnableRenderToTexture(true);
    ShaderFile_ = mode == "grayscale" ? "data/shaders/pspost_grayscale.txt" : "data/shaders/pspost.txt";
    if (ShadersManager) ShadersManager->GetShader(ShaderFile_, Shader_);
}

// --- Script function ---------------------------------------------------------------------------

bool PostProcessFlag(const std::string& text)
{
    // A number is tried first: "0" is false and "-1" is true. Of the remaining words only "true"
    // counts, so "yes" and "on" are false.
    if (const std::optional<double> v = rtl::ParseFloat(text)) return *v != 0;
    const std::string lower = rtl::LowerCase(text);
    return lower == "true";
}

// Values belong to the loaded effect file and not to the named effect, so two effects that share a
// parameter see the last value set. They are sent only when switching on; with eight arguments the
// loop takes the pairs 5, 6 and 7, 8.
int engine_UpdatePostProcess(lua_State* L)
{
    try {
        TEffect effect;
        effect.Name = LuaArgStr(L, 2);
        // A Lua boolean has no text; take its value.
        effect.Active = (lua_isboolean(L, 4) ? lua_toboolean(L, 4) != 0 : PostProcessFlag(LuaArgStr(L, 4))) ? 1 : 0;
        const int count = LuaArgCount(L);
        if (effect.Active && SetupConfig.PostProcess)
            for (int i = 5; i <= count; i += 2) PostProcessManager()._SetupEffectParam(LuaArgStr(L, i), LuaArgStr(L, i + 1));
        if (SetupConfig.PostProcess) PostProcessManager().AddEffect(effect);
    } catch (const EShutdownRequested&) {
        throw;
    } catch (const std::exception&) {
        ReportError("engine_UpdatePostProcess fault", "mhl");
    }
    // No values are returned to Lua, so a script cannot tell from the result whether the update
    // took effect.
    return 0;
}
