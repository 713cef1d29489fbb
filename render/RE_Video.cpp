#include "render/RE_Video.h"

#include <algorithm>

#include "core/Errors.h"
#include "platform/fs.h"
#include "platform/rtl.h"
#include "platform/video.h"
#include "render/RE_D3D.h"
#include "render/RE_GameEvent.h"
#include "render/RE_Materials.h"
#include "render/RE_RenderObject.h"
#include "render/RE_TextureMan.h"

namespace {

// The video's largest side: the device's largest texture (a header claiming
// a huge size would otherwise make a texture that cannot be created).
uint32_t MaxTextureSize()
{
    gfx::TCaps caps;
    if (!d3dd || d3dd->GetDeviceCaps(caps) != gfx::D3D_OK) return 2048;
    const uint32_t side = std::min(caps.MaxTextureWidth, caps.MaxTextureHeight);
    return side ? side : 2048;
}

}  // namespace

VideoRendererClass* VideoRendererClass::Create()
{
    auto* v = new VideoRendererClass();
    v->Init();
    return v;
}

VideoRendererClass::VideoRendererClass() : ClamClass(nullptr) {}

VideoRendererClass::~VideoRendererClass() = default;

bool VideoRendererClass::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_IUpdatableInterface) {
        *out = static_cast<IUpdatableInterface*>(this);
        return true;
    }
    if (iid == IID_IVideoRenderer) {
        *out = static_cast<IVideoRenderer*>(this);
        return true;
    }
    return ClamClass::QueryInterface(iid, out);
}

void VideoRendererClass::Free()
{
    IUpdaterTicks->Remove(this);
    if (Quad) {
        Quad->Free();
        Quad = nullptr;
    }
    if (TEngineObject* node = GetQuadTextureNode()) node->Free();
    QuadNode_ = 0;
    Video_.reset();
    Texture_.reset();
    ClamClass::Free();
}

void VideoRendererClass::Init(void*, void*)
{
    Loop = 0;
    Visible = 1;
    ExportName = "CreateTexRen";
    LibraryName = "playvideo.dll";
    FileName.clear();
    EndEvent_ = 0;
    HasMedia_ = false;
    Video_.reset();
    InitTextureRenderer();
    Loop = 0;
}

void VideoRendererClass::InitTextureRenderer()
{
    // Only the texture way exists here: the platform's video library stands
    // in for the outside one, so nothing is loaded or looked up.
    if (LibraryName.empty()) return;
    MakeTexture(1, 1);

    Quad = TRenderObject::CreateByFlags(gfx::D3DPOOL_MANAGED, 0, 0, RO_TLQUAD, 0, 1, 0);
    ROMaterialClass* m = Quad->GetMaterial(0);
    m->SetTexturingTechnique(60);
    m->SetTwoSided();
    m->SetPrimitiveCount(2);
    if (TexturePropertiesClass* stage = m->GetTextureProp(0)) {
        stage->SetMipMapLODBias(-20.0f);
        stage->SetFilters(gfx::D3DTEXF_POINT, gfx::D3DTEXF_POINT, gfx::D3DTEXF_NONE);
    }
    Quad->SetTypeName(FileName);
    SetRect(0, 0, 0, 0);

    ITexture* node = TextureManager()->AddTexture("VideoRendererClass_" + GetHex() + ".avi", nullptr);
    if (auto* obj = dynamic_cast<TEngineObject*>(node)) QuadNode_ = obj->Handle();
    m->SetTexture(0, node);
}

TEngineObject* VideoRendererClass::GetQuadTextureNode() const
{
    return QuadNode_ ? FindObjectByHandle(QuadNode_) : nullptr;
}

void VideoRendererClass::MakeTexture(uint32_t width, uint32_t height)
{
    Texture_.reset();
    CopiedSerial_ = 0;
    if (!d3dd) return;
    std::shared_ptr<gfx::ITexture> t;
    if (d3dd->CreateTexture(width, height, 1, 0, gfx::D3DFMT_X8R8G8B8, gfx::D3DPOOL_MANAGED, t) != gfx::D3D_OK || !t)
        return;
    gfx::TLockedRect locked;
    if (t->LockRect(0, locked, nullptr, 0) == gfx::D3D_OK && locked.Bits) {
        for (uint32_t y = 0; y < height; ++y)
            std::fill_n(reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.Bits) + size_t(y) * locked.Pitch),
                        width, 0xFF000000u);
        t->UnlockRect(0);
    }
    Texture_ = t;
}

void VideoRendererClass::GiveQuadTheTexture()
{
    if (auto* node = dynamic_cast<ITexture*>(GetQuadTextureNode())) node->SetTexture(Texture_);
}

void VideoRendererClass::Load(const std::string& fileName)
{
    if (!fs::FileExists(rtl::Cp1251ToUtf8(fileName))) {
        ReportError("VideoRendererClass.Load: not FileExists(" + fileName + ")", "mhl");
        return;
    }
    FileName = fileName;
    if (Quad) Quad->SetTypeName(FileName);
    HasMedia_ = true;
    std::string why;
    Video_ = video::Open(fileName, MaxTextureSize(), why);
    // A damaged file must not end the game: report it, keep a black texture
    // and a stop time of 0, so the video ends at once.
    if (!Video_) {
        ReportDamagedFile(rtl::Cp1251ToUtf8(fileName), why);
        ReportError("VideoRendererClass.Load: TexRen.Load(" + fileName + "): " + why, "m");
        MakeTexture(1, 1);
        GiveQuadTheTexture();
        Stop();
        return;
    }
    Stop();
    MakeTexture(Video_->GetWidth(), Video_->GetHeight());
    GiveQuadTheTexture();
    // Render once: the first picture must come, or the file is no video.
    Video_->Update();
    if (!Video_->HasPicture()) {
        ReportDamagedFile(rtl::Cp1251ToUtf8(fileName), "no picture could be decoded");
        ReportError("VideoRendererClass.Load: TexRen.Render AV (possible invalid video res): " + fileName, "m");
        Video_.reset();
    } else {
        UpdateTexture();
    }
    Stop();
}

void VideoRendererClass::UpdateTexture()
{
    if (!Video_) return;
    Video_->Update();
    // The last good picture stays on screen; the author learns of the damage.
    if (Video_->GetDamageCount() > 0)
        ReportDamagedFile(rtl::Cp1251ToUtf8(FileName), "damaged pictures skipped");
    CopyPicture();
}

void VideoRendererClass::CopyPicture()
{
    if (!Video_ || !Texture_ || Video_->GetPictureSerial() == CopiedSerial_) return;
    if (Video_->CopyPicture(*Texture_)) CopiedSerial_ = Video_->GetPictureSerial();
}

void VideoRendererClass::Play()
{
    if (!HasMedia_) return;
    if (Video_) {
        Video_->Run();
        Video_->SetPosition(0);
    }
    if (!IUpdaterTicks->Contains(this)) IUpdaterTicks->Add(this);
}

void VideoRendererClass::Stop()
{
    if (HasMedia_) {
        if (Video_) Video_->Stop();
        FireEnd();
    }
    IUpdaterTicks->Remove(this);
}

void VideoRendererClass::Pause()
{
    if (Video_) Video_->Pause();
}

void VideoRendererClass::Render()
{
    if (!Visible) return;
    UpdateTexture();
    if (!Quad) return;
    // The quad's edges sample v = 0 and 1 exactly: wrapping would show the
    // picture's other edge as a stripe along them.
    SetSamplerStateCached(0, gfx::D3DSAMP_ADDRESSU, gfx::D3DTADDRESS_CLAMP);
    SetSamplerStateCached(0, gfx::D3DSAMP_ADDRESSV, gfx::D3DTADDRESS_CLAMP);
    Quad->Render();
    SetSamplerStateCached(0, gfx::D3DSAMP_ADDRESSU, gfx::D3DTADDRESS_WRAP);
    SetSamplerStateCached(0, gfx::D3DSAMP_ADDRESSV, gfx::D3DTADDRESS_WRAP);
}

void VideoRendererClass::SetRect(int32_t left, int32_t top, int32_t width, int32_t height)
{
    if (!Quad) return;
    GiveQuadTheTexture();
    void* data = nullptr;
    if (Quad->LockVertices(data, 0, 4, 0) < 0 || !data) return;
    auto* v = static_cast<TVertexTL*>(data);
    const float x = float(left), y = float(top), w = float(width), h = float(height);
    // The picture's rows run bottom-up: the top of the quad takes v = 1.
    const float corners[4][4] = {{x, y + h, 0, 0}, {x, y, 0, 1}, {x + w, y + h, 1, 0}, {x + w, y, 1, 1}};
    for (int i = 0; i < 4; ++i) {
        v[i].specular = 0;
        MakeVertexTL(v[i], 0x80FFFFFF, corners[i][0], corners[i][1], 0.9f, 1.0f, corners[i][2], corners[i][3]);
    }
    Quad->UnlockVertices();
}

void VideoRendererClass::SetVisible(uint8_t visible)
{
    Visible = visible;
}

double VideoRendererClass::GetPosition()
{
    return Video_ ? Video_->GetPosition() : 0.0;
}

void VideoRendererClass::SetPosition(double seconds)
{
    if (Video_) Video_->SetPosition(std::min(seconds, Video_->GetStopTime()));
}

double VideoRendererClass::GetStopTime()
{
    return Video_ ? Video_->GetStopTime() : 0.0;
}

void VideoRendererClass::SetEndEvent(TEngineObject* event)
{
    void* intf = nullptr;
    EndEvent_ = event && event->QueryInterface(IID_IGameEvent, &intf) ? event->Handle() : 0;
}

void VideoRendererClass::FireEnd()
{
    // By handle: an event freed since SetEndEvent is not fired.
    if (TEngineObject* obj = EndEvent_ ? FindObjectByHandle(EndEvent_) : nullptr) {
        void* intf = nullptr;
        if (obj->QueryInterface(IID_IGameEvent, &intf) && intf) static_cast<IGameEvent*>(intf)->Event();
    }
    IUpdaterTicks->Remove(this);
}

void VideoRendererClass::_Tick(float dt)
{
    if (Video_) Video_->Advance(double(dt) * 0.001);
    if (HasMedia_ && GetStopTime() - GetPosition() < 0.0001) {
        if (Loop) {
            SetPosition(0);
            Play();
        } else if (EndEvent_) {
            // The event may free this renderer: nothing of it is touched after.
            FireEnd();
            return;
        }
    }
    // Decoding goes on while invisible: the sound track needs it.
    if (Video_) Video_->Update();
    if (Visible) CopyPicture();
}
