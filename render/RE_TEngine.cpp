/*
 * Carries one frame of the 3D scene from the root of the render-unit tree. RenderFrame binds and
 * clears the target, has RenderBefore flatten the tree into a list of entries and execute them,
 * finishes with the quad and the post effects, and then takes dead units out of the tree. Present
 * shows the result, and its first call with a device also gives the root's viewport its size and
 * camera. The scene bracket is separate: BeginScene and EndScene share one bit of FrameState_, and
 * RenderFrame does not open a scene itself. Textures, quads and the capture object are made on
 * first request and kept when the feature is switched off. The script functions at the end reach
 * the root through the global TEngine, which may still be nil when they run.
 */
#include "render/RE_TEngine.h"

#include <utility>

#include "core/AsyncObjectsMan.h"
#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/VarManager.h"
#include "platform/gfx_consts.h"
#include "render/RE_CMTree.h"
#include "render/RE_Capture.h"
#include "render/RE_Components.h"
#include "render/RE_Materials.h"
#include "render/RE_Math.h"
#include "render/RE_PostProcess.h"
#include "render/RE_Prefetch.h"
#include "render/RE_RenderList.h"
#include "render/RE_RenderObject.h"
#include "render/RE_SceneLinks.h"
#include "render/RE_Shader.h"
#include "render/RE_TextureMan.h"

// Free clears this only when it points at the root being freed, so users test it for nil first.
TEngineClass* TEngine = nullptr;
const TBRUClass* RE_CursorClass = nullptr;

// A texture-manager node over one of the root's render-target textures.
class TRenderTargetNode : public ITexture {
public:
    // Shares ownership of the texture, so the texture lives at least as long as the node.
    explicit TRenderTargetNode(std::shared_ptr<gfx::ITexture> texture) : Texture_(std::move(texture)) {}
    ~TRenderTargetNode() override = default;
    const std::shared_ptr<gfx::ITexture>& GetD3DTexture() override { return Texture_; }

private:
    std::shared_ptr<gfx::ITexture> Texture_;
};

namespace {

// A starting size, not a limit: beyond 6000 entries the vector grows and its storage may move.
constexpr size_t RenderListCapacity = 6000;

const TD3DXColor BackgroundColour = {0.05f, 0.1f, 0.15f, 0.0f};

// The device's own target, to return to after drawing into a texture.
std::shared_ptr<gfx::ISurface> DeviceTarget(const D3DRoutineClass& routine)
{
    // The stored surface wins, and the back buffer is asked for only when there is none. The
    // result is nil when neither source gives a surface.
    std::shared_ptr<gfx::ISurface> target = routine.DeviceRenderTargetSurface;
    if (!target && d3dd) d3dd->GetBackBuffer(0, 0, gfx::D3DBACKBUFFER_TYPE_MONO, target);
    return target;
}

uint32_t BackBufferFormat()
{
    std::shared_ptr<gfx::ISurface> back;
    gfx::TSurfaceDesc desc;
    if (d3dd && d3dd->GetBackBuffer(0, 0, gfx::D3DBACKBUFFER_TYPE_MONO, back) >= 0 && back) back->GetDesc(desc);
    // A format of 0 counts as unknown and is replaced, so the textures made from this value still
    // get a concrete format.
    return desc.Format ? desc.Format : gfx::D3DFMT_X8R8G8B8;
}

}  // namespace

// Constructor and destructor are defined here because the header only forward-declares
// TRenderTargetNode, and the unique_ptr members Node1_ and Node2_ need the full class to delete
// it.
TEngineClass::TEngineClass() = default;
TEngineClass::~TEngineClass() = default;

bool TEngineClass::QueryInterface(const TGUID& iid, void** out)
{
    return TBaseRenderUnit::QueryInterface(iid, out);
}

void TEngineClass::Free()
{
    RenderList_.clear();
    delete Capture_;
    Capture_ = nullptr;
    // The quads go while Node1_ and Node2_ are still alive, because their materials were handed
    // raw pointers to those nodes.
    if (Quad1_) Quad1_->Free();
    if (Quad2_) Quad2_->Free();
    Quad1_ = Quad2_ = nullptr;
    // Compared before the reset: afterwards Viewports_ is nil, the test would no longer match, and
    // the global would be left pointing at a deleted list.
    if (RootViewports == Viewports_.get()) RootViewports = nullptr;
    Viewports_.reset();
    if (TEngine == this) TEngine = nullptr;
    // Comes last, so that no member is touched after the base has freed the unit.
    TBaseRenderUnit::Free();
}

void TEngineClass::InitBRU(TBaseRenderUnit* parent)
{
    TBaseRenderUnit::InitBRU(parent);
    _Set(BRU_ROOT);
    SetName("3DEngine");

    Viewports_ = std::make_unique<TViewportClass>();
    // The key is kept twice: OwnViewportKey_ names the viewport this class fills and applies, and
    // ViewportKey_ makes the root as a unit use the same one.
    OwnViewportKey_ = Viewports_->AddViewport(nullptr, nullptr);
    ViewportKey_ = OwnViewportKey_;
    RootViewports = Viewports_.get();

    FrameState_ = 0;
    RenderToTexture_ = false;
    Cursor_ = nullptr;

    RenderList_.clear();
    RenderList_.reserve(RenderListCapacity);

    Local_ = IdentityMatrix;
    LastTick_ = 0;
    TotalTime_ = 0;
    CaptureOn_ = false;

    if (RE_CursorClass) {
        Cursor_ = RE_CursorClass->Init(this);
        AddChild(Cursor_);
    }
    // The result is dropped; the call is made for its effect alone, and only when a maker is
    // registered.
    if (BRUComponentMakers().GameOps) GetGameOps();

    PostEffectController_ = nullptr;
    ScreenshotRequested_ = false;
}

bool TEngineClass::DiscardBRU()
{
    _Set(BRU_UNDEFINED);
    // From here on GetCursor answers -1, so nobody is handed the cursor while the base discards
    // the tree.
    Cursor_ = nullptr;
    return TBaseRenderUnit::DiscardBRU();
}

void TEngineClass::Tick(float dt)
{
    LastTick_ = dt;
    TotalTime_ += dt;
}

// --- The render list ---------------------------------------------------------------------

void TEngineClass::RenderBefore()
{
    DrawnCount_ = 0;
    // Read before the tree is listed, so units that ask HasEnvironment while listing themselves
    // get this frame's answer.
    HasEnvironment_ = RenderEnvironment && RenderEnvironment->HasEnvironment();
    // One walk of the tree for the four passes instead of four: with
    // thousands of units each walk is a wait on memory for every unit.
    if (ListsLikeBase()) {
        // The lists are emptied again after the copy below, so this matters when an earlier walk
        // was left part way by an exception.
        for (auto& list : PassLists_) list.clear();
        RenderInAllPasses(PassLists_);
        // Joined in index order. For the same picture as the other branch, lists 0 to 3 must hold
        // layer 1 solid, layer 1 blended, layer 0 solid and layer 0 blended.
        for (auto& list : PassLists_) {
            RenderList_.insert(RenderList_.end(), list.begin(), list.end());
            list.clear();
        }
    } else {
        // The order is the drawing order: layer 1 before layer 0, and within a layer solid before
        // blended, since blending mixes with what is already in the target.
        RenderInList(1, PASS_SOLID);
        RenderInList(1, PASS_BLENDED);
        RenderInList(0, PASS_SOLID);
        RenderInList(0, PASS_BLENDED);
    }
    // Entries appended while the list runs are not run; the list may move
    // under an append, so each entry is read by its index.
    // With thousands of units their memory is cold. Each drawing entry a few
    // drawing entries ahead of the one running gets the next stage of its
    // prefetch: a stage then has a whole draw's time to arrive, where the
    // restoring entry between two draws gives it almost none. Restoring and
    // extra entries read only their unit's states, asked for a step or two
    // ahead.
    constexpr size_t Lead = 1;
    constexpr int Stages = RenderListUnitClass::PrefetchStages;
    // The count is fixed here, which is what keeps entries appended during the run from being
    // executed.
    const size_t n = RenderList_.size();
    Drawing_.clear();
    // Places are stored rather than pointers, so they stay valid when the list's storage moves.
    for (size_t i = 0; i < n; ++i)
        if (RenderList_[i].Kind == RenderListUnitClass::KindBefore) Drawing_.push_back(uint32_t(i));
    const size_t drawing = Drawing_.size();
    size_t d = 0;  // drawing entries reached so far
    for (size_t i = 0; i < n; ++i) {
        if (RenderList_[i].Kind == RenderListUnitClass::KindBefore) {
            // Unrolled: each stage's own code, without asking which stage it is.
            [&]<int... S>(std::integer_sequence<int, S...>) {
                (
                    [&] {
                        // The stages count down towards the draw. With three stages and d = 5,
                        // stage 0 goes to drawing entry 8, stage 1 to entry 7 and stage 2 to entry
                        // 6, so an entry gets its last stage just before its turn. The first
                        // drawing entry gets none, as the distance is at least 1.
                        const size_t ahead = d + 1 + Lead * size_t(Stages - 1 - S);
                        if (ahead < drawing) RenderList_[Drawing_[ahead]].Prefetch(S);
                    }(),
                    ...);
            }(std::make_integer_sequence<int, Stages>{});
            ++d;
        }
        for (int s = 0; s < 2; ++s) {
            // Stage 0 looks two entries ahead and stage 1 one ahead: at i = 4 they go to entries 6
            // and 5. Drawing entries are skipped, as the loop above serves them.
            const size_t ahead = i + 2 - size_t(s);
            if (ahead < n && RenderList_[ahead].Kind != RenderListUnitClass::KindBefore) RenderList_[ahead].Prefetch(s);
        }
        // A copy, because Execute may append to the list and a reference into it would then
        // dangle.
        RenderListUnitClass entry = RenderList_[i];
        entry.Execute();
    }
    // Also drops whatever was appended during the run. The capacity stays for the next frame.
    RenderList_.clear();
    // Cleared only after the whole list has run, so a ship list cached while drawing serves the
    // rest of that run. Without game operations the cast gives nil and the step is skipped.
    if (auto* ships = dynamic_cast<IShipsCache*>(FindGameOps())) ships->ClearShipsCache();
    // The batched renderers draw after every entry of the list, so what units hand them during the
    // run can go out in the same frame.
    if (auto* batches = dynamic_cast<IBatchRenderers*>(FindRenderOps())) batches->DrawRenderers();
}

// --- The frame -------------------------------------------------------------------------------

void TEngineClass::ClearTarget(TD3DColor colour)
{
    if (!d3dd) return;
    // Only the target flag is passed, so the depth argument 1.0 has no effect; ClearZBuffer
    // likewise passes a colour that is ignored.
    ReportHResult(d3dd->Clear(0, nullptr, gfx::D3DCLEAR_TARGET, colour, 1.0f, 0), "TEngineClass.ClearTarget", "mhl");
}

void TEngineClass::ClearZBuffer(float z)
{
    if (!d3dd) return;
    ReportHResult(d3dd->Clear(0, nullptr, gfx::D3DCLEAR_ZBUFFER, 0, z, 0), "TEngineClass.ClearZBuffer", "mhl");
}

void TEngineClass::CreateDrawObjects()
{
    if (DrawObjectsCreated_ || !d3dd) return;
    // Set only once a device exists: a call without one changes nothing, and the next Present
    // tries again.
    DrawObjectsCreated_ = true;
    gfx::TViewport v;
    d3dd->GetViewport(v);
    Viewports_->SetViewport(OwnViewportKey_, {v.X, v.Y, v.Width, v.Height, v.MinZ, v.MaxZ});
    Viewports_->SetCamera(OwnViewportKey_, RE_GameCamera);
    d3dd->GetDeviceCaps(Caps_);
    // Direct3D encodes a pixel-shader version as 0xFFFF in the high word, then major and minor
    // bytes. 0xFFFF0200 is therefore 2.0: a device with 3.0 (0xFFFF0300) logs "yes", one with 1.4
    // (0xFFFF0104) logs "no".
    WriteLog("D3D caps: MaxTextureWidth=" + std::to_string(Caps_.MaxTextureWidth) +
             ", MaxTextureHeight=" + std::to_string(Caps_.MaxTextureHeight) +
             ", MaxActiveLights=" + std::to_string(Caps_.MaxActiveLights) + ", PS 2.0: " +
             (Caps_.PixelShaderVersion >= 0xFFFF0200u ? "yes" : "no") +
             ", PS20MaxInstructionSlots=" + std::to_string(Caps_.PS20MaxInstructionSlots) +
             ", point sprites: " + (Caps_.MaxPointSize > 1 ? "yes" : "no") +
             ", MaxPointSize=" + std::to_string(Caps_.MaxPointSize));
}

void TEngineClass::BeginScene()
{
    if (InScene() || !d3dd) return;
    ReportHResult(d3dd->BeginScene(), "Failed RE_BeginScene ", "mhl");
    FrameState_ |= 1;
}

void TEngineClass::EndScene()
{
    if (!InScene() || !d3dd) return;
    ReportHResult(d3dd->EndScene(), "Failed d3dd.EndScene() ", "mhl");
    // The 64-bit constant is inverted, so only bit 0 is cleared and the other bits of the word
    // survive.
    FrameState_ &= ~uint64_t(1);
}

void TEngineClass::RenderFrame()
{
    if (!d3dd) return;
    if (RenderToTexture_ && Tex1Surface_)
        ReportHResult(d3dd->SetRenderTarget(0, Tex1Surface_), "d3dd.SetRenderTarget(0,TextureRenderTargetSurface)",
                      "mhl");
    // Decided once for the frame, so BeginPost and EndPost stay paired even if the manager is
    // switched while the units draw.
    const bool post = SetupConfig.PostProcess && PostProcessManager().IsEnabled();
    if (post) PostProcessManager().BeginPost();
    // Direct3D 9 resets the viewport when a target is bound, and Clear is confined to the
    // viewport, so this stands after the binding and before the clears.
    Viewports_->Apply(OwnViewportKey_);
    // In texture mode this method leaves the colour target as it was; the depth buffer is cleared
    // in both modes.
    if (!RenderToTexture_) ClearTarget(ColorToD3DColor(BackgroundColour));
    ClearZBuffer(1.0f);
    RenderBefore();
    if (RenderToTexture_ && Quad1_) {
        // The texture must stop being the target before the quad samples it; a texture cannot be
        // read and drawn into at once.
        d3dd->SetRenderTarget(0, DeviceTarget(D3DRoutine));
        if (ROMaterialClass* m = Quad1_->GetMaterial(0)) {
            // Set again for each frame, because the controller's shader follows the mode last
            // chosen.
            if (PostEffectController_) m->SetPixelShader(PostEffectController_->GetShader());
            if (TexturePropertiesClass* stage = m->GetTextureProp(0)) stage->SetFilters(1, 1, 0);
            m->SetTexture(0, Node1_.get());
        }
        Quad1_->Render();
    }
    if (post) {
        PostProcessManager().RenderAllEffects();
        PostProcessManager().EndPost();
    }
    if (AsyncObjectsMan) AsyncObjectsMan->WaitAllUnlocked();
    CleanUp();
    // Units and effects may have left another viewport on the device, so the root's own is put
    // back.
    Viewports_->Apply(OwnViewportKey_);
}

void TEngineClass::CleanUp()
{
    // One walk for both; only when it fails part way are the nil slots it
    // left dropped by a walk of their own.
    try {
        CleanAndPackChilds();
        return;
    } catch (const EShutdownRequested&) {
        // Must stand before the catch-all, which would otherwise swallow the shutdown request and
        // let the frame loop go on.
        throw;
    } catch (...) {
        ReportError("CleanAndRemoveZeroElementsFromChildsBRUList() - AV", "mhl");
    }
    // Guarded on its own, so a failure here is also only reported and the frame continues.
    try {
        PackChilds();
    } catch (const EShutdownRequested&) {
        throw;
    } catch (...) {
        ReportError("PackChildLists(); - AV", "mhl");
    }
}

void TEngineClass::Present()
{
    if (!DrawObjectsCreated_) CreateDrawObjects();
    if (!d3dd) return;
    d3dd->Present();
    // Read back after presenting, on this thread: the writers only write files.
    if (CaptureOn_ && Capture_) Capture_->ServeDueFrames(DeviceTarget(D3DRoutine).get());
    if (ScreenshotRequested_) {
        CaptureClass::Screenshot();
        // With "0" in the ini table, a screenshot also ends the per-frame read-back above.
        if (LuaEvalStr("ini[\"capture_init\"]") == "0") CaptureOn_ = false;
        // However often a screenshot was requested before this Present, one is taken.
        ScreenshotRequested_ = false;
    }
}

// --- Render to texture ------------------------------------------------------------------------

void TEngineClass::MakeQuad(TRenderObject*& quad, const std::shared_ptr<gfx::ITexture>& texture,
                            std::unique_ptr<TRenderTargetNode>& node, int32_t technique, uint32_t colour, float width,
                            float height)
{
    quad = TRenderObject::CreateByFlags(gfx::D3DPOOL_MANAGED, 0, 0, RO_TLQUAD, 0, 1, 0);
    ROMaterialClass* m = quad->GetMaterial(0);
    m->SetTexturingTechnique(technique);
    // The first quad is recognised by its technique number, so Quad1Technique_ must be set before
    // this runs and must differ from the second quad's; otherwise both would get the shader.
    if (technique == Quad1Technique_ && ShadersManager) m->SetPixelShaderByName("data/shaders/pspost.txt");
    node = std::make_unique<TRenderTargetNode>(texture);
    // The material gets a raw pointer, which is why the node is stored in the caller's member and
    // has to outlive the quad.
    m->SetTexture(0, node.get());
    void* data = nullptr;
    if (quad->LockVertices(data, 0, 4, 0) < 0 || !data) return;
    auto* v = static_cast<TVertexTL*>(data);
    // Each row is x, y, u, v, going top left, bottom left, top right, bottom right. For an 800 by
    // 600 texture the second row is (0, 600) with u, v = (0, 1) and the third (800, 0) with (1,
    // 0).
    const float corners[4][4] = {{0, 0, 0, 0}, {0, height, 0, 1}, {width, 0, 1, 0}, {width, height, 1, 1}};
    for (int i = 0; i < 4; ++i) {
        v[i].specular = 0;
        MakeVertexTL(v[i], colour, corners[i][0], corners[i][1], 0.9f, 1.0f, corners[i][2], corners[i][3]);
    }
    quad->UnlockVertices();
}

void TEngineClass::EnableRenderToTexture(bool on)
{
    // Recorded even without a device. RenderFrame also checks the surface and the quad, so the
    // mode has no effect until those exist.
    RenderToTexture_ = on;
    if (!d3dd) return;
    if (!Tex1_) {
        gfx::TViewport v;
        d3dd->GetViewport(v);
        const uint32_t format = BackBufferFormat();
        // Direct3D accepts render-target usage only in the default pool, so this texture cannot be
        // a managed one.
        ReportHResult(d3dd->CreateTexture(v.Width, v.Height, 1, gfx::D3DUSAGE_RENDERTARGET, format,
                                          gfx::D3DPOOL_DEFAULT, Tex1_),
                      "TEngineClass.EnableRenderToTexture: tex1", "mhl");
        ReportHResult(d3dd->CreateTexture(v.Width, v.Height, 1, gfx::D3DUSAGE_DYNAMIC, format,
                                          gfx::D3DPOOL_SYSTEMMEM, Tex2_),
                      "TEngineClass.EnableRenderToTexture: tex2", "mhl");
    }
    // Tested apart from the creation above, so a later call can make the quads from a texture that
    // already exists. The techniques are set first because MakeQuad compares against them.
    if (Tex1_ && !Quad1_) {
        Quad1Technique_ = 133;
        Quad2Technique_ = 20;
        Quad2Colour_ = 0x80808080;
        ReportHResult(Tex1_->GetSurfaceLevel(0, Tex1Surface_), "RE0x1", "mhl");
        if (Tex2_) ReportHResult(Tex2_->GetSurfaceLevel(0, Tex2Surface_), "RE0x2", "mhl");
        gfx::TSurfaceDesc desc;
        // The size comes from the texture itself, as it may have been made by an earlier call
        // under another viewport.
        Tex1_->GetLevelDesc(0, desc);
        const float w = static_cast<float>(desc.Width), h = static_cast<float>(desc.Height);
        MakeQuad(Quad1_, Tex1_, Node1_, Quad1Technique_, 0xFFFFFFFF, w, h);
        if (Tex2_) MakeQuad(Quad2_, Tex2_, Node2_, Quad2Technique_, Quad2Colour_, w, h);
    }
}

void TEngineClass::InitPostProcess(bool on, const std::string& parameters)
{
    (void)parameters;  // the effect file's parameters come from the scripts
    if (!SetupConfig.PostProcess) return;
    TPostProcessManager& manager = PostProcessManager();
    if (!on) {
        manager.Disable();
        return;
    }
    // The manager is initialised and enabled before the chain is loaded, and the load takes the
    // viewport's size as it is at this moment.
    manager.Init();
    manager.Enable();
    gfx::TViewport v;
    if (d3dd) d3dd->GetViewport(v);
    std::string messages;
    manager.Load(v.Width, v.Height, PostProcessEffectFile, messages);
}

// --- Capture -------------------------------------------------------------------------------------

void TEngineClass::EnableCopyRenderDataToTexture(bool on)
{
    if (!d3dd) return;
    // Texture, surface and capture object are each tested separately, so a repeated call makes
    // only what is still absent.
    if (!CaptureTex_) {
        gfx::TViewport v;
        d3dd->GetViewport(v);
        // In system memory: the render target's pixels can be copied into it
        // (a render-target texture cannot receive them, and captures came out empty).
        ReportHResult(d3dd->CreateTexture(v.Width, v.Height, 1, 0, BackBufferFormat(), gfx::D3DPOOL_SYSTEMMEM,
                                          CaptureTex_),
                      "TEngineClass.EnableCopyRenderDataToTexture: tex create", "mhl");
    }
    if (CaptureTex_ && !CaptureSurface_)
        ReportHResult(CaptureTex_->GetSurfaceLevel(0, CaptureSurface_),
                      "CaptureTexture.GetSurfaceLevel(0,CaptureTextureSurface)", "mhl");
    if (CaptureTex_ && !Capture_) Capture_ = CaptureClass::Create(CaptureTex_, LogProvider().GetLog());
    CaptureOn_ = on;
}

void TEngineClass::StartCapture()
{
    EnableCopyRenderDataToTexture(true);
    if (Capture_) Capture_->Start();
}

void TEngineClass::StopCapture()
{
    if (!Capture_) return;
    // The per-frame copy goes off before the capture object is stopped, so Present does not ask a
    // stopped capture for frames.
    EnableCopyRenderDataToTexture(false);
    Capture_->Stop();
}

// --- Queries ---------------------------------------------------------------------------------------

IShipsOps* TEngineClass::GetShipsOps()
{
    IGameInterface* game = GetGameOps();
    if (!game) return nullptr;
    TEngineObject* ops = nullptr;
    game->GetShipsOps(ops);
    void* p = nullptr;
    // The cast below is right only because QueryInterface stores an IShipsOps pointer under this
    // id; a class answering the id must convert to that base before storing it.
    if (!ops || !ops->QueryInterface(IID_IShipsOps, &p)) return nullptr;
    return static_cast<IShipsOps*>(p);
}

TBaseRenderUnit* TEngineClass::CreateShipBRU(const std::string& model, const std::string& name)
{
    IShipsOps* ops = GetShipsOps();
    return ops ? ops->CreateShipBRU(model, name) : nullptr;
}

bool TEngineClass::FindBRUByName(const std::string& name, TBaseRenderUnit*& unit)
{
    // Cleared first, so a caller without ship operations gets nil along with false.
    unit = nullptr;
    IShipsOps* ops = GetShipsOps();
    return ops && ops->FindBRUByName(name, unit);
}

bool TEngineClass::FindShipBRU(TBaseRenderUnit*& unit)
{
    // Here unit is also the input, the pointer to be checked, so unlike in the two other finds it
    // must not be cleared before the call.
    IShipsOps* ops = GetShipsOps();
    if (!ops) {
        unit = nullptr;
        return false;
    }
    return ops->FindShipBRU(unit);
}

bool TEngineClass::FindShipBRUByHandle(uint32_t id, TBaseRenderUnit*& unit)
{
    unit = nullptr;
    IShipsOps* ops = GetShipsOps();
    return ops && ops->FindShipBRUByHandle(id, unit);
}

bool TEngineClass::GetLaserByFromBRU(TBaseRenderUnit* unit, TBaseRenderUnit*& laser)
{
    laser = nullptr;
    if (!unit) {
        ReportError("TEngineClass.GetLaserByFromBRU: _bruFrom=nil", "mhl");
        return false;
    }
    for (TBaseRenderUnit* child : ChildsBRU) {
        // Slots can be nil until the tree is next packed. The flag test comes first and spares
        // most children the costlier dynamic_cast.
        if (!child || !child->_Is(BRU_LASER)) continue;
        auto* start = dynamic_cast<ILaserStart*>(child);
        if (start && start->GetFromBRU() == unit) {
            laser = child;
            return true;
        }
    }
    return false;
}

int32_t TEngineClass::GetCursor(TBaseRenderUnit*& cursor) const
{
    cursor = Cursor_;
    return Cursor_ ? 0 : -1;
}

// --- Script functions --------------------------------------------------------------------------------

namespace {

int engine_CaptureOn(lua_State*)
{
    if (TEngine) TEngine->StartCapture();
    return 0;
}

int engine_CaptureOff(lua_State*)
{
    if (TEngine) TEngine->StopCapture();
    return 0;
}

int engine_PreCacheCM(lua_State* L)
{
    CMTreeManager().GetCMTree(LuaArgStr(L, 1));
    return 0;
}

int engine_clearCache(lua_State*)
{
    if (BRUCacheMan) BRUCacheMan->Clear();
    return 0;
}

int engine_AddMeshToCache(lua_State* L)
{
    const std::string mesh = LuaArgStr(L, 1);
    // The mesh name is read before this check so that the message can say which entry of the
    // script is incomplete.
    if (LuaArgCount(L) == 1) {
        ReportError("engine_AddMeshToCache(): " + mesh + ", object class is missing", "mhl");
        return 0;
    }
    const std::string cls = LuaArgStr(L, 2);
    if (cls != "ShipClass") {
        ReportError("engine_AddMeshToCache(): " + mesh + ", unknown class name: " + cls, "mhl");
        return 0;
    }
    // Before start-up has made the preloader there is nothing to load into.
    if (!BRUCacheMan) {
        ReportError("engine_AddMeshToCache(): " + mesh + ", no ship cache", "mhl");
        return 0;
    }
    BRUCacheMan->AddMesh(mesh);
    return 0;
}

}  // namespace

void RE_RegisterScriptFunctions()
{
    // Scripts call these functions by the quoted names, so renaming one breaks the scripts that
    // use it. LuaSafe wraps each function before it is registered.
    SetEngineFunction("engine_PreCacheCM", LuaSafe<engine_PreCacheCM>);
    SetEngineFunction("engine_clearCache", LuaSafe<engine_clearCache>);
    SetEngineFunction("engine_AddMeshToCache", LuaSafe<engine_AddMeshToCache>);
    SetEngineFunction("engine_CaptureOn", LuaSafe<engine_CaptureOn>);
    SetEngineFunction("engine_CaptureOff", LuaSafe<engine_CaptureOff>);
    SetEngineFunction("engine_UpdatePostProcess", LuaSafe<engine_UpdatePostProcess>);
}
