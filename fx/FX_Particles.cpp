/*
 * Ages, moves and draws sprite particles. KineticParticleClass is plain state that needs
 * UpdateLife called first, because size, colour and movement read the fraction and step it leaves
 * behind. FXParticleClass is a unit: CreateFromLua fills a template, CreateCopy passes its values
 * on and shares the frame list, Tick runs Step unless rendering is paused, and RenderInList turns
 * Position_ into a world matrix and queues the sprite if it can be seen.
 */
#include "fx/FX_Particles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/VarManager.h"
#include "core/misc.h"
#include "physics/CA_Camera.h"
#include "platform/fs.h"
#include "platform/rtl.h"
#include "render/RE_Counters.h"
#include "render/RE_Geometry.h"
#include "render/RE_MeshTable.h"
#include "render/RE_MultiroleBRU.h"
#include "render/RE_RenderList.h"
#include "render/RE_Scene.h"
#include "render/RE_TEngine.h"
#include "render/RE_TextureMan.h"
#include "render/RE_UnitLoad.h"

// --- KineticParticleClass --------------------------------------------------------------

KineticParticleClass KineticParticleClass::Clone() const
{
    KineticParticleClass c = *this;
    c.LifeFraction = 0;
    c.Step = 0;
    return c;
}

void KineticParticleClass::UpdateLife(float seconds)
{
    // The fraction is taken before the step is subtracted, so the first update of a fresh particle
    // still sees its whole life.
    Step = seconds;
    LifeFraction = FXBaseClass::LifeFraction(LifeTime, Remaining);
    Remaining -= seconds;
}

void KineticParticleClass::UpdateSize()
{
    // Example: StartSize 2, EndSize 6, LifeFraction 0.75 and SizeFactor 1 give 2 + 4 x 0.25 = 3.
    if (StartSize == EndSize)
        CurSize = StartSize;
    else
        CurSize = (StartSize + (EndSize - StartSize) * (1.0f - LifeFraction)) * SizeFactor;
}

void KineticParticleClass::UpdateColor()
{
    if (StartColor != EndColor)
        CurColor = LerpColor(StartColor, EndColor, 1.0f - LifeFraction);
    else
        CurColor = ScaleColorRGB(CurColor, ColorAlpha(StartColor) * LifeFraction);
}

void KineticParticleClass::Move()
{
    Position.x += Velocity.x * Step;
    Position.y += Velocity.y * Step;
    Position.z += Velocity.z * Step;
}

// --- FXParticleClass ----------------------------------------------------------------------

namespace {

// The frustum of a camera this frame: the game camera keeps its own; any
// other camera's is built once a frame.
const FrustumClass* FrustumOf(IViewportCamera* camera)
{
    if (!camera) return nullptr;
    if (auto* cam = dynamic_cast<CameraClass*>(camera)) return &cam->GetFrustum();
    // One slot serves the cameras of other classes, and the returned pointer leads into it: a call
    // for another camera overwrites the frustum.
    static IViewportCamera* cached = nullptr;
    static uint64_t frame = ~uint64_t(0);
    static TD3DXVector3 eye{}, direction{};
    static FrustumClass frustum;
    TD3DXVector3 e, d, up;
    camera->GetPosition(e);
    camera->GetDirection(d);
    const uint64_t now = CurrentRenderFrame();
    // A camera that moved or turned within the frame also forces a rebuild. The slot starts with
    // no camera, so the first call builds.
    if (camera != cached || now != frame || e.x != eye.x || e.y != eye.y || e.z != eye.z || d.x != direction.x ||
        d.y != direction.y || d.z != direction.z) {
        camera->GetUpVector(up);
        frustum.Build(e, d, camera->GetFOV(), up);
        cached = camera;
        frame = now;
        eye = e;
        direction = d;
    }
    return &frustum;
}

// '\' to '/', upper case, what follows "TEXTURES/", under the data path's TEXTURES/.
std::string FramePath(const std::string& name)
{
    std::string n = name;
    std::replace(n.begin(), n.end(), '\\', '/');
    n = rtl::UpperCase(n);
    // data\textures\fire\f0000.tga becomes DATA/TEXTURES/FIRE/F0000.TGA, is cut after the 9
    // characters of "TEXTURES/", and ends as TEXTURES/FIRE/F0000.TGA under the data path. A name
    // without that folder is taken whole.
    const size_t at = n.find("TEXTURES/");
    if (at != std::string::npos) n = n.substr(at + 9);
    return DataPath + "TEXTURES/" + n;
}

}  // namespace

bool FXParticleClass::QueryInterface(const TGUID& iid, void** out)
{
    // The casts matter because an interface part can have another address than the object itself.
    // The sprite, lamp and material faces are members and live as long as the particle.
    if (iid == IID_IFXColorTarget) {
        *out = static_cast<IFXColorTarget*>(this);
        return true;
    }
    if (iid == IID_ISize) {
        *out = static_cast<ISize*>(this);
        return true;
    }
    if (iid == IID_ISpriteRender) {
        *out = static_cast<ISpriteRender*>(&Sprite_);
        return true;
    }
    if (iid == IID_ILampParticle) {
        *out = static_cast<ILampParticle*>(&LampFace_);
        return true;
    }
    if (iid == IID_IMaterialType) {
        *out = static_cast<IMaterialType*>(&MaterialFace_);
        return true;
    }
    return FXBaseClass::QueryInterface(iid, out);
}

void FXParticleClass::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    if (msg == EM_SENDER_IS_NO_LONGER_EXISTS && sender) ClearLinkIfSender(sender, Controller_);
    FXBaseClass::Message(sender, msg, param);
}

void FXParticleClass::TLampFace::MakeLampGlow()
{
    // The flag makes Step return before it ages or moves the particle, so the glow stands until it
    // is released.
    P->SetLifeTime(1e10f);
    P->_Set(BRU_STATICPARTICLE);
}

void FXParticleClass::DropController()
{
    // The controller hears its carrier's end on its own; the particle only
    // lets go of it, so a reused particle never steers by its last one.
    Controller_ = nullptr;
}

void FXParticleClass::InitBRU(TBaseRenderUnit* parent)
{
    FXBaseClass::InitBRU(parent);
    _Set(BRU_FX | BRU_BLENDED | 0x80);
    TextureName_.clear();
    Frames_.reset();
    FrameIndex_ = 0;
    StartSize_ = EndSize_ = 1.0f;
    MaterialType_ = 1;
    if (Controller_) {
        // The link is cleared before the release, so nothing set off by it finds the old
        // controller here; one already waiting for destruction is not released again.
        TEngineObject* c = dynamic_cast<TEngineObject*>(Controller_);
        DropController();
        if (c && !c->InDestroyList()) c->Release();
    }
    SortValue_ = 0;
    Position_ = Velocity_ = {};
    Friction_ = 0;
    // About 115 days in seconds: a particle given no lifetime practically does not run out.
    ParticleLife_ = Remaining_ = 9999999.0f;
    SizeFactor_ = CurSize_ = 1.0f;
    StartColor_ = CurColor_ = EndColor_ = 0x80FFFFFF;
}

bool FXParticleClass::DiscardBRU()
{
    DropController();
    return DiscardToPool();
}

FXBaseClass* FXParticleClass::CreateFromLua(const std::string& id)
{
    FXBaseClass::CreateFromLua(id);
    const std::string entry = FxEntryExpr(id);
    auto value = [&entry](const char* key) { return LuaEvalStr(entry + "." + key); };
    LoadTexture(value("texture"));
    // Loaded after the single texture and so replaces it: FXLoadFrames sets the frames on the unit
    // one by one, leaving the last one showing until Step picks by age.
    if (const std::string frames = value("textures"); !frames.empty()) LoadFrames(frames);
    // A missing size keeps the 1.0 from InitBRU: StartSize 5 without EndSize shrinks towards 1.
    if (const std::string v = value("StartSize"); !v.empty())
        StartSize_ = static_cast<float>(ads2f(v, "FXParticleClass.CreateFromLua: StartSize: " + id));
    if (const std::string v = value("ColorController"); !v.empty()) {
        if (v != "CameraDist") {
            ReportError("FXParticleClass.CreateFromLua: unknown fx[\"" + id + "\"].ColorController: " + v, "mhl");
        } else {
            const std::string factorKey = entry + ".CameraDistFactor";
            const std::string factor = LuaEvalStr(factorKey);
            if (factor.empty()) {
                ReportError("FXParticleClass.CreateFromLua: fx[\"" + id + "\"].CameraDistFactor must be declared", "mhl");
            } else {
                const float f = static_cast<float>(ads2f(factor, factorKey));
                Controller_ = FXCameraDistColorController::Create(this, f);
            }
        }
    }
    if (const std::string v = value("EndSize"); !v.empty())
        EndSize_ = static_cast<float>(ads2f(v, "FXParticleClass.CreateFromLua: EndSize: " + id));
    if (const std::string v = value("mesh"); !v.empty()) LoadMesh(v);
    return this;
}

void FXParticleClass::LoadTexture(const std::string& name)
{
    TextureName_ = name;
    // An empty text is a missing key: nothing to load (the manager would
    // try the texture folder itself, then the checker bitmap).
    if (name.empty()) {
        SetTexture(nullptr);
        return;
    }
    SetTextureByName(name);
}

void FXLoadFrames(FXBaseClass* unit, const std::string& pattern, std::string (*where)(const std::string&),
                  std::shared_ptr<std::vector<ITexture*>>& frames)
{
    // The extension must have three letters: f0000.tga passes, f0000.jpeg does not.
    if (pattern.size() < 4 || pattern[pattern.size() - 4] != '.') {
        ReportError("length(str)-3]<>\".\": " + pattern, "mhl");
        return;
    }
    TextureManagerClass* manager = TextureManager();
    const size_t marker = pattern.find("0000");
    std::string name = pattern;
    // The first missing file ends the list, so the numbers must run on without a gap: with 0000 to
    // 0002 and 0004 on disk, three frames are loaded.
    for (int32_t count = 0; fs::FileExists(where(name));) {
        if (!frames) frames = std::make_shared<std::vector<ITexture*>>();
        ITexture* t = manager ? manager->GetTexture(name, 0, true) : nullptr;
        unit->SetTexture(t);
        frames->push_back(t);
        ++count;
        // Without the number mark every name would be the first again: the
        // loop would never end.
        if (marker == std::string::npos || count > 9999) break;
        char digits[8];
        std::snprintf(digits, sizeof digits, "%04d", int(count));
        name = pattern.substr(0, marker) + digits + pattern.substr(marker + 4);
    }
}

void FXParticleClass::LoadFrames(const std::string& pattern)
{
    FXLoadFrames(this, pattern, &FramePath, Frames_);
}

void FXParticleClass::LoadMesh(const std::string& key)
{
    _Set(BRU_SOLID);
    _Clear(BRU_BLENDED);
    const std::string entry = MeshEntryExpr(key);
    const std::string file = MeshModelFile(LuaEvalStr(entry + ".path"), LuaEvalStr(entry + ".name"));
    TCMTreeRef tree = CMTreeManager().GetCMTree(file);
    if (!tree) return;
    const size_t n = tree->Objects.size();
    if (n == 0) {
        // Index round(r x (0 - 1)) would pick the object before the first.
        ReportError("FXParticleClass.LoadMesh: no geometry objects in " + file, "mhl");
        return;
    }
    // With 3 objects and r = 0.3, 0.6 rounds to index 1. With three or more objects the first and
    // last are half as likely as those between them, since rounding gives them half the range.
    const size_t i = static_cast<size_t>(std::lround(rtl::RandomFloat() * double(n - 1)));
    const std::string objectName = tree->Objects[std::min(i, n - 1)]->Name;
    if (MultiroleBRUClass* unit = CreateMultiroleBRUFromCM(objectName, this, 2, 0, tree)) {
        AddChild(unit);
        unit->SetVisible(true);
    }
}

TBaseRenderUnit* FXParticleClass::CreateCopy(const TBRUClass& cls, TBaseRenderUnit* parent)
{
    TBaseRenderUnit* copy = FXBaseClass::CreateCopy(cls, parent);
    auto* p = dynamic_cast<FXParticleClass*>(copy);
    if (!p) return copy;
    p->TextureName_ = TextureName_;
    p->Position_ = Position_;
    p->Velocity_ = Velocity_;
    p->Friction_ = Friction_;
    p->ParticleLife_ = ParticleLife_;
    p->Remaining_ = Remaining_;
    p->StartSize_ = StartSize_;
    p->EndSize_ = EndSize_;
    p->SizeFactor_ = SizeFactor_;
    p->CurSize_ = CurSize_;
    p->StartColor_ = StartColor_;
    p->CurColor_ = CurColor_;
    p->EndColor_ = EndColor_;
    p->Frames_ = Frames_;
    p->MaterialType_ = MaterialType_;
    // A controller works on one particle, so the copy gets its own through CopyTo. If the
    // template's cannot be copied, the copy goes without and Step colours it by age.
    if (Controller_) {
        auto* source = dynamic_cast<TEngineObject*>(Controller_);
        void* copyFace = nullptr;
        if (!source || !source->QueryInterface(IID_IClamCopy, &copyFace) || !copyFace) {
            ReportError("FXParticleClass.CreateCopy: fColorController.QueryInterface(IID_IColorController,fCC) <> S_OK",
                        "mhl");
            return copy;
        }
        IClamCopy* made = nullptr;
        static_cast<IClamCopy*>(copyFace)->CopyTo(p, made);
        void* cc = nullptr;
        if (auto* madeObject = dynamic_cast<TEngineObject*>(made))
            if (madeObject->QueryInterface(IID_IColorController, &cc) && cc)
                p->Controller_ = static_cast<IColorController*>(cc);
    }
    return copy;
}

void FXParticleClass::SetFromDescStruct(const FXDescrStruct* descriptor)
{
    if (descriptor) SetPosition(descriptor->ParticlePosition);
}

bool FXParticleClass::IsSkippedInPass(uint16_t pass)
{
    return pass == PASS_SOLID || TBaseRenderUnit::IsSkippedInPass(pass);
}

void FXParticleClass::SetPosition(const TD3DXVector3& v)
{
    // Local_ and Position_ are set together here; Step moves Position_ alone and RenderInList
    // brings Local_ up to date.
    Local_._41 = v.x;
    Local_._42 = v.y;
    Local_._43 = v.z;
    Position_ = v;
}

void FXParticleClass::SetColorFactor(float t)
{
    // A factor of 0 gives black with no alpha, which IsShown treats as hidden; 1 gives the full
    // start colour.
    CurColor_ = LerpColor(0, StartColor_, t);
}

void FXParticleClass::Tick(float dt)
{
    if (RenderPause && RenderPause->IsPaused()) return;
    Step(dt);
    // A static particle's tick does nothing (a lamp's glow, eight a ship):
    // without children the walk passes it over until a child, a rotator or
    // a unit lifetime marks it again, or it is made anew from its pool.
    if (_Is(BRU_STATICPARTICLE) && ChildsBRU.empty()) LeaveOutOfTicks();
}

void FXParticleClass::Step(float dt)
{
    if (_Is(BRU_STATICPARTICLE)) return;
    const float s = dt * 0.001f;
    Remaining_ -= s;
    // Written as a negation so that a remaining time that is not a number also ends the particle.
    // The zero colour makes IsShown hide a unit that a draw still reaches.
    if (!(Remaining_ > 0)) {
        ReleaseSelf();
        CurColor_ = 0;
        return;
    }
    const float f = FXBaseClass::LifeFraction(ParticleLife_, Remaining_);
    // Example for equal colours 0x80FFFFFF at half life without a controller: 128 / 255 x 0.5 is
    // about 0.25, so a quarter of white.
    if (Controller_)
        Controller_->Update();
    else if (StartColor_ == EndColor_)
        CurColor_ = ScaleColorRGB(StartColor_, ColorAlpha(EndColor_) * f);
    else
        CurColor_ = LerpColor(StartColor_, EndColor_, 1.0f - f);
    if (Frames_ && !Frames_->empty()) {
        // Replaces the colour chosen above, a controller's too: the brightness grows from black to
        // the start colour.
        CurColor_ = ScaleColorRGB(StartColor_, 1.0f - f);
        const size_t n = Frames_->size();
        // With 5 frames and a quarter of the life left, 4 x 0.75 picks frame 3.
        FrameIndex_ = static_cast<int32_t>(std::lround(float(n - 1) * (1.0f - f)));
        FrameIndex_ = std::clamp<int32_t>(FrameIndex_, 0, int32_t(n - 1));
        SetTexture((*Frames_)[size_t(FrameIndex_)]);
    }
    if (StartSize_ != EndSize_) CurSize_ = (StartSize_ + (EndSize_ - StartSize_) * (1.0f - f)) * SizeFactor_;
    if (Friction_ != 0) {
        // Friction_ is in percent per second: 50 over a 20 ms tick gives k = -0.01, a loss of 1 %.
        // It is applied before the move, so this step already uses the slower velocity.
        const float k = -Friction_ * s * 0.01f;
        Velocity_.x += Velocity_.x * k;
        Velocity_.y += Velocity_.y * k;
        Velocity_.z += Velocity_.z * k;
    }
    Position_.x += Velocity_.x * s;
    Position_.y += Velocity_.y * s;
    Position_.z += Velocity_.z * s;
}

bool FXParticleClass::IsShown() const
{
    // 0x80000000 is shown with material type 4, which goes by alpha, and hidden with other types,
    // which go by the colour bits.
    if (MaterialType_ == 4) return (CurColor_ >> 24) != 0;
    return (CurColor_ & 0xFFFFFF) != 0;
}

void FXParticleClass::RenderInList(int16_t layer, uint16_t pass)
{
    if (!_Is(BRU_DEAD) && layer == Layer_) {
        // The parent's frame without its scale, at the particle's position.
        TD3DXMatrix parent = _PParent ? _PParent->GetWorldMatrix() : IdentityMatrix;
        // Without this a parent scaled by 3 would put a particle at 10 units 30 units away.
        MatrixNormalizeAxes(parent);
        Local_._41 = Position_.x;
        Local_._42 = Position_.y;
        Local_._43 = Position_.z;
        // Also for a mesh particle, which is never a sprite: its model would
        // otherwise be drawn where it was made.
        TBaseRenderUnit::SmartTransform(&parent);
        if (!IsSkippedInPass(pass) && IsShown() && TEngine) {
            const TD3DXVector3 at{World_._41, World_._42, World_._43};
            const FrustumClass* frustum = FrustumOf(GetCamera());
            // The centre alone is tested, so a large sprite whose centre leaves the view is not
            // queued. Without a camera there is no frustum and no sprite.
            if (frustum && frustum->ContainsPoint(at))
                if (IRenderOps* ops = TEngine->GetRenderOps())
                    if (IRendererOps* sorter = ops->GetSpritesRenderer()) sorter->AddClient(&Sprite_);
        }
    }
    // Children are walked even when this unit is dead or on another layer. The count is taken
    // first, so children added at the end meanwhile wait, and the size is read again in case some
    // go.
    const size_t n = ChildsBRU.size();
    for (size_t i = 0; i < n && i < ChildsBRU.size(); ++i)
        if (TBaseRenderUnit* child = ChildsBRU[i]) child->RenderInList(layer, pass);
}
