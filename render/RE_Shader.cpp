/*
 * Keeps the render states to be set around a draw, and loads and caches shaders. Flag bits go
 * through a table into state and value records in two ordered lists, one for setting and one for
 * restoring, which are sent in list order. A state manager links to its owner and releases itself
 * when the owner reports its end. The shader manager has a maker create each new shader, loads it
 * and keeps it by file name; its Cached mark turns Release into a no-op.
 */
#include "render/RE_Shader.h"

#include <algorithm>

#include "core/Errors.h"
#include "platform/dxerr.h"
#include "platform/fs.h"
#include "platform/gfxx_shader.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_D3D.h"

using namespace gfx;

ShadersManagerClass* ShadersManager = nullptr;

namespace {

struct TFlagRow {
    uint64_t Bit;
    uint32_t State;
    uint32_t Value;
};

// In this order: of two bits for one state the later one wins.
const TFlagRow FlagTable[] = {
    {RS_ZENABLE_ON, D3DRS_ZENABLE, 1},
    {RS_ZENABLE_OFF, D3DRS_ZENABLE, 0},
    {RS_LIGHTING_ON, D3DRS_LIGHTING, RS_TRUE},
    {RS_LIGHTING_OFF, D3DRS_LIGHTING, 0},
    {RS_ZWRITE_ON, D3DRS_ZWRITEENABLE, RS_TRUE},
    {RS_ZWRITE_OFF, D3DRS_ZWRITEENABLE, 0},
    {RS_DITHER_ON, D3DRS_DITHERENABLE, RS_TRUE},
    {RS_DITHER_OFF, D3DRS_DITHERENABLE, 0},
    {RS_ALPHABLEND_ON, D3DRS_ALPHABLENDENABLE, RS_TRUE},
    {RS_ALPHABLEND_OFF, D3DRS_ALPHABLENDENABLE, 0},
    {RS_SPECULAR_ON, D3DRS_SPECULARENABLE, RS_TRUE},
    {RS_SPECULAR_OFF, D3DRS_SPECULARENABLE, 0},
    {RS_COLORVERTEX_ON, D3DRS_COLORVERTEX, RS_TRUE},
    {RS_COLORVERTEX_OFF, D3DRS_COLORVERTEX, 0},
    {RS_NORMALIZE_ON, D3DRS_NORMALIZENORMALS, RS_TRUE},
    {RS_NORMALIZE_OFF, D3DRS_NORMALIZENORMALS, 0},
    {RS_CLIPPING_ON, D3DRS_CLIPPING, RS_TRUE},
    {RS_CLIPPING_ON2, D3DRS_CLIPPING, RS_TRUE},
    {RS_CULL_NONE, D3DRS_CULLMODE, D3DCULL_NONE},
    {RS_CULL_CW, D3DRS_CULLMODE, D3DCULL_CW},
    {RS_CULL_CCW, D3DRS_CULLMODE, D3DCULL_CCW},
};

// State and tag together are the key, so one state may be listed several times under different
// tags. A replaced value keeps its old place in the list.
void AddOrReplace(std::vector<TRSType>& list, uint32_t state, uint32_t value, const std::string& tag)
{
    for (TRSType& e : list)
        if (e.State == state && e.Tag == tag) {
            e.Value = value;
            return;
        }
    list.push_back({state, value, tag});
}

// The kept entries stay in their order, which Apply depends on.
template <class Pred>
void RemoveIf(std::vector<TRSType>& list, Pred pred)
{
    list.erase(std::remove_if(list.begin(), list.end(), pred), list.end());
}

// With D3DRS_ZENABLE listed as 1 under one tag and further on as 0 under another, both are sent
// and 0 remains.
void Apply(const std::vector<TRSType>& list)
{
    for (const TRSType& e : list) SetRenderState(e.State, e.Value);
}

}  // namespace

// --- RenderStateManagerClass -----------------------------------------------------------

RenderStateManagerClass::RenderStateManagerClass(TEngineObject* owner) : Owner_(owner)
{
    if (Owner_) Link(Owner_);
}

bool RenderStateManagerClass::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_IRenderStatesInterface) {
        *out = static_cast<IRenderStatesInterface*>(this);
        return true;
    }
    return TEngineObject::QueryInterface(iid, out);
}

void RenderStateManagerClass::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    if (msg == EM_SENDER_IS_NO_LONGER_EXISTS && Owner_ && sender == Owner_) {
        // Cleared before the release, so a second notice from the same owner fails the test above.
        Owner_ = nullptr;
        // Already queued this frame: a second Release is a fatal report.
        if (!InDestroyList()) Release();
    }
    TEngineObject::Message(sender, msg, param);
}

void RenderStateManagerClass::Free()
{
    RemoveUntaggedStates();
    SetList_.clear();
    RestoreList_.clear();
    TEngineObject::Free();
}

// Adds to what the lists already hold; a clear bit removes nothing. With RS_ZENABLE_ON and
// RS_ZENABLE_OFF both in setFlags, one record is written twice, 1 and then 0, because both use the
// same tag.
void RenderStateManagerClass::SetStatesFromFlags(uint64_t setFlags, uint64_t restoreFlags)
{
    for (const TFlagRow& row : FlagTable) {
        if (setFlags & row.Bit) AddSetState(row.State, row.Value, "");
        if (restoreFlags & row.Bit) AddRestoreState(row.State, row.Value, "");
    }
}

void RenderStateManagerClass::AddSetState(uint32_t state, uint32_t value, const std::string& tag)
{
    AddOrReplace(SetList_, state, value, tag);
}

void RenderStateManagerClass::AddRestoreState(uint32_t state, uint32_t value, const std::string& tag)
{
    AddOrReplace(RestoreList_, state, value, tag);
}

// Drops the state under every tag, so it also takes out records that other users of the list
// added.
void RenderStateManagerClass::RemoveSetState(uint32_t state)
{
    RemoveIf(SetList_, [state](const TRSType& e) { return e.State == state; });
}

void RenderStateManagerClass::RemoveRestoreState(uint32_t state)
{
    RemoveIf(RestoreList_, [state](const TRSType& e) { return e.State == state; });
}

void RenderStateManagerClass::ApplySetStates()
{
    Apply(SetList_);
}

void RenderStateManagerClass::ApplyRestoreStates()
{
    Apply(RestoreList_);
}

void RenderStateManagerClass::RemoveSetStatesByTag(const std::string& tag)
{
    RemoveIf(SetList_, [&tag](const TRSType& e) { return e.Tag == tag; });
}

void RenderStateManagerClass::RemoveRestoreStatesByTag(const std::string& tag)
{
    RemoveIf(RestoreList_, [&tag](const TRSType& e) { return e.Tag == tag; });
}

void RenderStateManagerClass::RemoveUntaggedStates()
{
    RemoveSetStatesByTag("");
    RemoveRestoreStatesByTag("");
}

// The manager goes when the carrier reports its end; with a null carrier there is no owner to
// trigger that.
IRenderStatesInterface* RE_MakeUnitRenderStates(TBaseRenderUnit* carrier)
{
    return new RenderStateManagerClass(carrier);
}

// --- Shaders ---------------------------------------------------------------------------

bool ShaderClass::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_IClonable) {
        *out = static_cast<IClonable*>(this);
        return true;
    }
    return TEngineObject::QueryInterface(iid, out);
}

// A cached shader is shared by all who asked for its name, so one user's Release must not end it
// for the others.
void ShaderClass::Release()
{
    if (!Cached) Free();
}

// Returns 0 on failure too; only a non-null Shader shows success. GetShader therefore caches a
// failed load of this class as well, and later requests for the name get the same object without
// another try.
int32_t PixelShaderClass::LoadFromFile(const std::string& fileName)
{
    FileName = fileName;
    Code.reset();
    ErrorMessages.reset();
    Shader.reset();
    std::string text;
    gfx::TPixelShaderCode code;
    std::string errors;
    // An unreadable file never reaches the assembler, so ErrorMessages stays null and only the log
    // tells of it.
    if (!fs::ReadFile(fileName, text) || !gfxx::AssemblePixelShader(text, code, errors)) {
        if (!errors.empty()) ErrorMessages = std::make_shared<const std::string>(std::move(errors));
        WriteErrLog("ShaderClass.LoadFromFile: D3DXAssembleShaderFromFile: " + fileName);
        return 0;
    }
    Code = std::make_shared<const gfx::TPixelShaderCode>(std::move(code));
    // The lock holds the device for the length of the call. Without a device the assembled Code is
    // kept and Shader stays null.
    const std::shared_ptr<gfx::IDevice> device = Device.lock();
    if (!device || device->CreatePixelShader(*Code, Shader) < 0 || !Shader) {
        Shader.reset();
        WriteErrLog("ShaderClass.LoadFromFile: " + fileName);
    }
    return 0;
}

TEngineObject* PixelShaderClass::Clone(TEngineObject*)
{
    // A cached shader serves as its own clone, so the result is not always a new object.
    if (Cached) return this;
    auto* copy = new PixelShaderClass(nullptr);
    copy->Code = Code;
    copy->ErrorMessages = ErrorMessages;
    copy->Shader = Shader;
    copy->FileName = FileName;
    copy->Cached = Cached;
    return copy;
}

ShadersManagerClass::ShadersManagerClass(const std::shared_ptr<gfx::IDevice>& device, TShaderMaker maker)
    : Maker_(maker), Device_(device)
{
}

ShadersManagerClass::~ShadersManagerClass()
{
    // Shaders handed out by GetShader end here, so their users must not outlive the manager.
    for (ShaderClass* s : Shaders_) {
        s->Cached = 0;
        s->Free();
    }
}

int32_t ShadersManagerClass::GetShader(const std::string& fileName, ShaderClass*& shader)
{
    // The comparison is exact: two spellings of one path load and cache two shaders.
    for (ShaderClass* s : Shaders_)
        if (s->GetFileName() == fileName) {
            shader = s;
            return 0;
        }
    ShaderClass* s = Maker_ ? Maker_(Device_.lock()) : nullptr;
    // On this and the other failing return the caller's shader variable is left as it was.
    if (!s) return dxerr::E_FAIL;
    const int32_t r = s->LoadFromFile(fileName);
    if (r < 0) {
        // Not cached and handed to nobody: it would be lost.
        s->Free();
        return r;
    }
    s->Cached = 1;
    Shaders_.push_back(s);
    shader = s;
    return 0;
}
