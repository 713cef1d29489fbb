/*
 * Flies a bullet effect in a straight line, asks for a collision as it goes and draws it as a quad
 * turned to the camera. CreateFromLua fills a template, CreateCopy hands its settings to a shot,
 * and SetFromDescStruct2 gives that shot its start, direction and speed and puts it on the
 * updater. From then on _Tick drives Step, which ages and moves P_ and passes a collision record
 * to Hit; SmartTransform and RenderSelf read the same P_. The vertex buffer is shared by the
 * bullets, while the links to initiator, target and collision record belong to the single bullet
 * and go with it in Free.
 */
#include "fx/FX_Bullet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/misc.h"
#include "fx/FX_Config.h"
#include "fx/FX_Library.h"
#include "platform/fs.h"
#include "platform/rtl.h"
#include "render/RE_Components.h"
#include "render/RE_D3D.h"
#include "render/RE_GameEvent.h"
#include "render/RE_Geometry.h"
#include "render/RE_MeshTable.h"
#include "render/RE_RenderObject.h"
#include "render/RE_Scene.h"
#include "render/RE_TEngine.h"
#include "render/RE_TextureMan.h"
#include "render/RE_Updater.h"
#include "scene/RE_Collise.h"
#include "scene/RE_DynamicPosition.h"

namespace {

// Owned by the effects engine, not by any bullet: released with the
// effect-unit manager, before the device goes.
TRenderObject* SharedQuads = nullptr;

// Corner x, y and texture u, v of the six vertices of a quad.
struct TCorner {
    float X, Y, U, V;
};
// Two triangles: vertices 2 and 3 are the same corner, and so are 0 and 5. AddQuad lists its
// points in this same order, so u runs across the width and v from head to tail.
constexpr TCorner QuadCorners[6] = {{-1, 1, 0, 0}, {1, 1, 1, 0}, {1, -1, 1, 1},
                                    {1, -1, 1, 1}, {-1, -1, 0, 1}, {-1, 1, 0, 0}};

// The restore set undoes exactly what the first one switches; a state added to one needs its
// opposite in the other.
constexpr uint64_t BulletSetStates = RS_ZWRITE_OFF | RS_LIGHTING_OFF;
constexpr uint64_t BulletRestoreStates = RS_ZWRITE_ON | RS_LIGHTING_ON;

// (v, 1) x m without the division by w.
TD3DXVector3 TransformNoW(const TD3DXVector3& v, const TD3DXMatrix& m)
{
    // Row vector times matrix. Leaving out the fourth column is right for an affine matrix such as
    // a view matrix, where w stays 1, but not for a projection.
    return {v.x * m._11 + v.y * m._21 + v.z * m._31 + m._41, v.x * m._12 + v.y * m._22 + v.z * m._32 + m._42,
            v.x * m._13 + v.y * m._23 + v.z * m._33 + m._43};
}

// Takes null, and passes over an object already in the destroy list so that it isn't freed a
// second time.
void FreeObject(TEngineObject* o)
{
    if (o && !o->InDestroyList()) o->Free();
}

template <class T>
void FreeInterface(T*& link)
{
    // The link is cleared before the object is freed, so code that runs during Free already finds
    // it null.
    T* p = link;
    link = nullptr;
    FreeObject(CachedCast<TEngineObject>(p));
}

}  // namespace

// --- The shared quads ------------------------------------------------------------------

void FXBulletClass::CreateSharedQuads()
{
    // InitBRU calls this for every bullet, so a buffer once made is kept. If making it failed, the
    // next bullet tries again.
    if (SharedQuads) return;
    TRenderObject* ro = TRenderObject::CreateByFlags(gfx::D3DPOOL_MANAGED, BulletSetStates, BulletRestoreStates,
                                                     RO_QUADLIST, 0, BulletQuadCapacity, 0);
    if (!ro) return;
    ro->SetName("bullets");
    if (ROMaterialClass* m = ro->GetMaterial(0)) {
        m->SetTexturingTechnique(60);
        m->SetTwoSided();
        // The primitive count serves as the fill mark: AddQuad appends behind it, and RenderSelf
        // sets it back to 0 after drawing.
        m->SetPrimitiveCount(0);
    }
    void* data = nullptr;
    if (ro->LockVertices(data, 0, 6 * BulletQuadCapacity, 0) == 0 && data) {
        auto* v = static_cast<TVertexDiffuseTex2*>(data);
        // Texture coordinates are written once here; AddQuad later touches just position and
        // colour. Corner 1 of quad 2 is vertex 6 * 2 + 1 = 13.
        for (uint32_t q = 0; q < BulletQuadCapacity; ++q)
            for (uint32_t c = 0; c < 6; ++c) v[6 * q + c] = {0, 0, 0, 0, QuadCorners[c].U, QuadCorners[c].V, 0, 0};
        ro->UnlockVertices();
    }
    SharedQuads = ro;
}

TRenderObject* FXBulletClass::GetSharedQuads()
{
    return SharedQuads;
}

void FXBulletClass::FreeSharedQuads()
{
    TRenderObject* ro = SharedQuads;
    SharedQuads = nullptr;
    FreeObject(ro);
}

// Hangs every burst on a helper of its own at the hit point, then raises the effect's collision
// event. Poor effects drop the bursts but not the event, which needs a collision event on both
// units.
void FXSpawnImpact(FXBaseClass& fx, TBaseRenderUnit* unit, const TD3DXVector3& localPoint,
                   const std::vector<BurstData>* bursts)
{
    if (!FXPoorEffects() && bursts)
        for (const BurstData& b : *bursts) {
            TBaseRenderUnit* helper = unit->AddHelper("coll", localPoint);
            if (!helper) continue;
            // The size travels as a whole number: 2.6 becomes 3.
            TBaseRenderUnit* burst = fx.SpawnByList(b.Template, helper, static_cast<int32_t>(std::lround(b.Size)));
            // A template that is no burst spawns nothing: a killer tied to
            // nothing would keep the helper on the ship for ever.
            if (burst)
                helper->AttachKiller(burst);
            else
                helper->ReleaseSelf();
        }
    IGameCollisionEvent* own = fx.GetCollisionEvent();
    IGameCollisionEvent* other = unit->GetCollisionEvent();
    if (own && other) {
        // The event data must be set before Event, which is raised on the effect's side but
        // carries the object of the unit hit.
        own->SetEventData(other->GetEventObj());
        own->Event();
    }
}

// --- FXBulletClass ----------------------------------------------------------------------

void FXBulletClass::InitBRU(TBaseRenderUnit* parent)
{
    FXBaseClass::InitBRU(parent);
    _Set(BRU_BLENDED | BRU_EXTRAORIENT);
    P_ = KineticParticleClass();
    CreateSharedQuads();
    P_.StartColor = P_.CurColor = 0xFFFFFFFF;
    Frames_.reset();
    FrameIndex_ = 0;
    Length_ = 1.0f;
    RndFrom_ = RndTo_ = 1.0f;
    HasHit_ = false;
    DropLinks();
    DropCollision();
    // A new list instead of a cleared one: copies share the list through the pointer, and clearing
    // it would empty theirs too.
    Bursts_ = std::make_shared<std::vector<BurstData>>();
    GetGameOps();
}

// Reads the settings from the script entry of id. Keys tested for empty keep the values InitBRU
// gave them; velocity, lifetime and len are read without such a test.
FXBaseClass* FXBulletClass::CreateFromLua(const std::string& id)
{
    FXBaseClass::CreateFromLua(id);
    const std::string entry = FxEntryExpr(id);
    auto value = [&entry](const std::string& key) { return LuaEvalStr(entry + "." + key); };
    auto number = [&](const char* key, const std::string& context) {
        return static_cast<float>(ads2f(value(key), context));
    };
    auto kinetic = [&](const char* key) {
        return number(key, std::string("FXKineticClass.CreateFromLua: ") + key + ": " + value(key) + " for " + id);
    };
    if (const std::string t = value("texture"); !t.empty()) SetTextureByName(t);
    if (const std::string t = value("textures"); !t.empty()) LoadFrames(t);
    if (!value("startsize").empty()) P_.StartSize = number("startsize", "LoadBulletsTable: StartSize :" + id);
    // The current size starts as the start size, so it is right even before the first Step updates
    // it.
    P_.CurSize = P_.StartSize;
    if (!value("endsize").empty()) P_.EndSize = number("endsize", "LoadBulletsTable: EndSize: " + id);
    Velocity_ = number("velocity", "FXKineticClass.CreateFromLua: QueueParticleStartVelocity: " + value("velocity") +
                                       " for " + id);
    P_.SetLifeTime(kinetic("lifetime"));
    Length_ = kinetic("len");
    if (!value("rnd_length_from").empty()) RndFrom_ = kinetic("rnd_length_from");
    if (!value("rnd_length_to").empty()) RndTo_ = kinetic("rnd_length_to");
    // The table holds the colour without a prefix; "$" is the Pascal mark for a hexadecimal
    // number.
    if (const std::string c = value("color"); !c.empty())
        SetColor(static_cast<uint32_t>(ads2i("$" + c, "FXKineticClass.CreateFromLua: color: " + c + " for " + id)));
    if (!FXPoorEffects()) {
        const int32_t n = ads2i(LuaEvalStr("length(" + entry + ".bursts)"),
                                "FXBulletClass.CreateFromLua: script_GetVar(length(fx." + id + ".bursts))");
        // Lua lists count from 1. The first item without an id ends the list, even if length
        // reported more.
        for (int32_t i = 1; i <= n; ++i) {
            const std::string item = entry + ".bursts[" + IntToStr32(i) + "]";
            const std::string name = LuaEvalStr(item + ".id");
            if (name.empty()) break;
            const float size = static_cast<float>(ads2f(
                LuaEvalStr(item + ".size"), "script_GetVar(fx." + id + ".bursts[" + IntToStr32(i) + "].size)"));
            // Only the name is stored; CreateCopy looks the template up.
            Bursts_->push_back({name, nullptr, size});
        }
    }
    TrailName_ = value("mesh");
    return this;
}

void FXBulletClass::LoadFrames(const std::string& pattern)
{
    FXLoadFrames(this, pattern, [](const std::string& name) { return name; }, Frames_);
}

TBaseRenderUnit* FXBulletClass::CreateCopy(const TBRUClass& cls, TBaseRenderUnit* parent)
{
    TBaseRenderUnit* copy = FXBaseClass::CreateCopy(cls, parent);
    auto* b = CachedCast<FXBulletClass>(copy);
    if (!b) return copy;
    b->Frames_ = Frames_;
    // The flight state is cloned because each copy moves and ages by itself, while frames and
    // bursts are shared by pointer.
    b->P_ = P_.Clone();
    b->Velocity_ = Velocity_;
    const float r = static_cast<float>(rtl::RandomFloat());
    // One random factor per copy varies the length: with len 100, a range of 0.5 to 1.5 and r =
    // 0.25 the copy gets (0.5 + 0.25 * 1) * 100 = 75. The default range of 1 to 1 leaves len as it
    // is.
    b->Length_ = (RndFrom_ + r * (RndTo_ - RndFrom_)) * Length_;
    b->RndFrom_ = RndFrom_;
    b->RndTo_ = RndTo_;
    b->Bursts_ = Bursts_;
    b->TrailName_ = TrailName_;
    // The lookup is kept in the unit being copied, so later copies skip it. An unknown name stays
    // null and is looked up and reported again at the next copy.
    if (!TrailName_.empty() && !TrailTemplate_) {
        TrailTemplate_ = FindFXTemplate(TrailName_, nullptr);
        if (!TrailTemplate_) ReportError("FindFXTemplate: unknown template " + TrailName_, "mhl");
    }
    b->TrailTemplate_ = TrailTemplate_;
    // The list is shared, so a template found here serves the other copies as well.
    if (Bursts_)
        for (BurstData& d : *Bursts_)
            if (!d.Template) {
                d.Template = FindFXTemplate(d.Name, nullptr);
                if (!d.Template) ReportError("FindFXTemplate: unknown template " + d.Name, "mhl");
            }
    return copy;
}

// Launches the bullet from a configuration that must offer both an initiator and a target; if
// either is missing it reports and returns before the bullet is put on the updater.
void FXBulletClass::SetFromDescStruct2(IFXConfigBase* configuration)
{
    TEngineObject* config = FXConfigObject(configuration);
    void* p = nullptr;
    if (!config || !config->QueryInterface(IID_IFXInitiator, &p) || !p) {
        ReportError("1", "mhl");
        return;
    }
    Initiator_ = static_cast<IDynamicTargetPosition*>(p);
    p = nullptr;
    if (!config->QueryInterface(IID_IFXTarget, &p) || !p) {
        ReportError("2", "mhl");
        return;
    }
    Target_ = static_cast<IDynamicTargetPosition*>(p);

    // The initiator's unit is the gun; the source position is set to the ship carrying it, when
    // the game side knows one.
    TBaseRenderUnit* gun = nullptr;
    Initiator_->GetHelperBRU(gun);
    if (gun)
        if (IGameInterface* ops = gun->GetGameOps()) {
            TBaseRenderUnit* ship = nullptr;
            if (ops->GetParentShip(ship) && ship) SetSourcePosition(ship);
        }

    TD3DXVector3 from{}, aim{}, shooter{};
    Initiator_->GetPosition(from);
    Target_->GetPosition(aim);
    Initiator_->GetVelocity(shooter);
    TD3DXVector3 d;
    Vec3Subtract(aim, from, d);
    D3DXVec3Normalize(P_.Direction, d);
    P_.Position = from;
    // Just the length of the shooter's velocity counts, not its direction: a shooter at 300 with a
    // bullet velocity of 2000 gives 2300 along the line of aim.
    Vec3Scale(P_.Direction, P_.Velocity, Vec3Length(shooter) + Velocity_);
    // Places the unit at the start point at once; later SmartTransform rebuilds the matrix from
    // P_.
    Local_._41 = from.x;
    Local_._42 = from.y;
    Local_._43 = from.z;

    if (IUpdaterTicks) IUpdaterTicks->Add(this);
    FXDescrStruct sound;
    sound.SoundPosition = CachedCast<TEngineObject>(Initiator_);
    // The sounds are spawned under the root, not as children of the bullet, which may end before
    // they do.
    SpawnSounds(GetRoot(), &sound);

    // The bullet is already on the updater and its sounds are spawned, so without a gun it still
    // flies; it goes without the advance collision check and the trail.
    if (!gun) {
        ReportError("FXBulletClass.SetFromDescStruct: not FInitiator.GetObject(TObject(bru))", "mhl");
        return;
    }
    // The path is straight, so velocity and lifetime describe all of it in one call; Step then
    // asks CheckCollision for the hit.
    if (IColliseDetect* detector = Detector())
        detector->CheckCollisions(0, P_.Velocity, P_.LifeTime, CollisionShipsList(this));

    if (TrailTemplate_) {
        FXDescrStruct mesh;
        mesh.MeshTargetBRU = this;
        Target_->GetHelperBRU(mesh.MeshDestBRU);
        mesh.DirectedMesh = 1;
        if (TBaseRenderUnit* trail = SpawnEffect(TrailTemplate_, &mesh)) trail->SetHiddenFrames(1);
    }
}

IColliseDetect* FXGameDetector(TBaseRenderUnit& unit)
{
    IGameInterface* ops = unit.GetGameOps();
    if (!ops) return nullptr;
    TEngineObject* detector = nullptr;
    ops->GetCollisionDetector(detector);
    void* p = nullptr;
    if (!detector || !detector->QueryInterface(IID_IColliseDetect, &p)) return nullptr;
    return static_cast<IColliseDetect*>(p);
}

IColliseDetect* FXBulletClass::Detector()
{
    // A detector set on the bullet itself goes before the one of the game.
    return OwnDetector_ ? OwnDetector_ : FXGameDetector(*this);
}

void FXBulletClass::_Tick(float dt)
{
    if (RenderPause && RenderPause->IsPaused()) return;
    Step(dt);
}

void FXBulletClass::Step(float dt)
{
    if (_Is(BRU_DEAD)) return;
    // Milliseconds to seconds: a dt of 16 gives 0.016.
    const float s = dt * 0.001f;
    // A lifetime of 0 reads as a life fraction of 0 (no 0/0): the bullet is
    // dead below at its first step.
    P_.UpdateLife(s);
    P_.UpdateSize();
    P_.UpdateColor();
    const float f = P_.LifeFraction;
    // With frames, the life fraction picks both colour and frame: at f = 0.25 and five frames the
    // colour is 0.75 of the start colour and the index is lround(4 * 0.75) = 3. The clamp keeps
    // the index valid should f leave 0..1.
    if (Frames_ && !Frames_->empty()) {
        P_.CurColor = ScaleColorRGB(P_.StartColor, 1.0f - f);
        const size_t n = Frames_->size();
        FrameIndex_ = std::clamp<int32_t>(static_cast<int32_t>(std::lround(float(n - 1) * (1.0f - f))), 0,
                                          int32_t(n - 1));
    }
    // The colour update starts from the start colour again: a bullet that
    // hit would show once more on its way on.
    if (HasHit_) P_.CurColor = 0;
    P_.Move();
    if (HasConditionManager()) GetConditionManager()->Process();
    // A bullet that hit flies on without asking again: each further step
    // through the ship hit would hit it anew, its bursts and event again.
    if (IColliseDetect* detector = HasHit_ ? nullptr : Detector()) {
        CollDataClass* record = nullptr;
        if (detector->CheckCollision(record) && record) Hit(record);
    }
    // Checked after the collision, so a bullet can still hit in its last step. The negated test
    // also ends a bullet whose remaining time is not a number.
    if (!(P_.Remaining > 0)) {
        ReleaseSelf();
        P_.CurColor = 0;
    }
}

void FXBulletClass::Hit(CollDataClass* record)
{
    // The bullet keeps the new record as its own, so an earlier one and the informator made from
    // it are freed first.
    DropCollision();
    Collision_ = record;
    TBaseRenderUnit* unit = nullptr;
    if (record->HitPosition) record->HitPosition->GetHelperBRU(unit);
    if (unit) {
        SetPosition(record->LocalPoint);
        FXSpawnImpact(*this, unit, record->LocalPoint, Bursts_.get());
    }
    // The bullet is hidden, not released: it stays until its lifetime runs out, and HasHit_ stops
    // Step from asking the detector again.
    P_.CurColor = 0;
    HasHit_ = true;
}

// Rebuilds the base matrix from direction and position on every call, so P_ is the one source of
// where the bullet stands. The base class comes last because it works from that matrix.
void FXBulletClass::SmartTransform(const TD3DXMatrix* parentWorld)
{
    TD3DXMatrix m = IdentityMatrix;
    MatrixGetBasisForDirVect(P_.Direction, {0, 0, 1}, m);
    m._41 = P_.Position.x;
    m._42 = P_.Position.y;
    m._43 = P_.Position.z;
    SetBaseMatrix(m);
    TBaseRenderUnit::SmartTransform(parentWorld);
}

void FXBulletClass::RenderSelf()
{
    RenderExtra();
    // With a trail template the spawned mesh stands for the bullet, and no quad is drawn.
    if (TrailTemplate_) return;
    TRenderObject* ro = SharedQuads;
    ROMaterialClass* m = ro ? ro->GetMaterial(0) : nullptr;
    if (!m || !d3dd) return;
    TD3DXMatrix view = IdentityMatrix;
    d3dd->GetTransform(gfx::D3DTS_VIEW, &view._11);
    ITexture* texture = Frames_ && !Frames_->empty() ? (*Frames_)[size_t(FrameIndex_)] : GetTexture();
    m->SetTexture(0, texture);
    AddQuad(ro, view);
    // AddQuad has already put the vertices into view space, so world and view must both be
    // identity here, or the view would be applied twice.
    d3dd->SetTransform(gfx::D3DTS_WORLD, &IdentityMatrix._11);
    d3dd->SetTransform(gfx::D3DTS_VIEW, &IdentityMatrix._11);
    ro->Render();
    m->SetTexture(0, nullptr);
    // Empties the buffer for the next bullet, which shares it, and below the saved view goes back
    // for whatever is drawn next.
    m->SetPrimitiveCount(0);
    d3dd->SetTransform(gfx::D3DTS_VIEW, &view._11);
}

void FXBulletClass::AddQuad(TRenderObject* ro, const TD3DXMatrix& view)
{
    ROMaterialClass* m = ro ? ro->GetMaterial(0) : nullptr;
    if (!m) return;
    // A length of 0 has no direction to stretch along (and would divide by zero).
    if (!(Length_ > 0)) return;
    const TD3DXVector3 head = P_.Position;
    // Despite its name, tail lies ahead of the head, Length_ further along the direction of
    // flight.
    const TD3DXVector3 tail{head.x + P_.Direction.x * Length_, head.y + P_.Direction.y * Length_,
                            head.z + P_.Direction.z * Length_};
    const TD3DXVector3 h = TransformNoW(head, view), t = TransformNoW(tail, view);
    // The direction of flight as seen on the screen plane: length 1 when the bullet crosses the
    // view, shorter the more it points towards or away from the camera.
    const float dx = (t.x - h.x) / Length_, dy = (t.y - h.y) / Length_;
    const float w = P_.CurSize;
    // The direction turned by a right angle and scaled to half the width. A half width below 5 is
    // raised to 5: size 20 seen from the side gives 10 and stays, size 6 gives 3 and is scaled by
    // 5/3.
    float h1 = dy * w * 0.5f, h2 = dx * w * 0.5f;
    const float len = std::sqrt(h1 * h1 + h2 * h2);
    if (len < 5.0f) {
        if (len > 0) {
            h1 *= 5.0f / len;
            h2 *= 5.0f / len;
        } else {
            // Flying straight at the camera: no side to widen along; any
            // will do for a quad this short.
            h1 = 5.0f;
            h2 = 0;
        }
    }
    const uint32_t primitives = m->GetPrimitiveCount();
    // Two primitives make a quad, so primitives / 2 is the number of quads already in the buffer;
    // a full buffer is reported and the quad left out.
    if (BulletQuadCapacity <= primitives / 2) {
        ReportError("FXBulletClass.AddQuad: _ro.CP_MaxElements<=_ro.PrimitivesCount[1]", "mhl");
        return;
    }
    const TD3DXVector3 a{h1, -h2, 0}, b{-h1, h2, 0};
    const TD3DXVector3 v0{h.x + a.x, h.y + a.y, h.z}, v1{h.x + b.x, h.y + b.y, h.z};
    const TD3DXVector3 v2{t.x + b.x, t.y + b.y, t.z}, v3{t.x + a.x, t.y + a.y, t.z};
    void* data = nullptr;
    // Three vertices a primitive: with 4 primitives in place the new quad starts at vertex 12.
    if (ro->LockVertices(data, primitives * 3, 6, 0) != 0 || !data) return;
    auto* v = static_cast<TVertexDiffuseTex2*>(data);
    const TD3DXVector3* order[6] = {&v0, &v1, &v2, &v2, &v3, &v0};
    for (int i = 0; i < 6; ++i) {
        v[i].x = order[i]->x;
        v[i].y = order[i]->y;
        v[i].z = order[i]->z;
        v[i].diffuse = P_.CurColor;
    }
    ro->UnlockVertices();
    // Raised only after the vertices are written, so a failed lock never leaves an unwritten quad
    // to be drawn.
    m->SetPrimitiveCount(primitives + 2);
}

void FXBulletClass::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    if (msg == EM_TARGET_LOST && sender) {
        // A lost target clears one link at most: the initiator is tried only if the sender was not
        // the target.
        if (!ClearLinkIfSender(sender, Target_)) ClearLinkIfSender(sender, Initiator_);
    }
    if (msg == EM_SENDER_IS_NO_LONGER_EXISTS && sender) {
        // All the links are tried, since one object may stand behind several. A link left to a
        // vanished object would be freed again by DropLinks or DropCollision.
        ClearLinkIfSender(sender, Target_);
        ClearLinkIfSender(sender, Initiator_);
        if (sender == Collision_) Collision_ = nullptr;
        ClearLinkIfSender(sender, Info_);
    }
    FXBaseClass::Message(sender, msg, param);
}

bool FXBulletClass::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_IMovingUnit) {
        *out = static_cast<IMovingUnit*>(this);
        return true;
    }
    // Before a hit there is no record to make the informator from, so the answer is false with a
    // null result.
    if (iid == IID_IBRUCollisionInfo) {
        // One informator a hit: every query would otherwise add a component.
        if (!Info_ && Collision_) Info_ = Collision_->CreateCollisionInfo(this);
        *out = Info_;
        return Info_ != nullptr;
    }
    return FXBaseClass::QueryInterface(iid, out);
}

void FXBulletClass::DropLinks()
{
    FreeInterface(Initiator_);
    FreeInterface(Target_);
}

void FXBulletClass::DropCollision()
{
    // The informator goes before the record that created it.
    FreeInterface(Info_);
    CollDataClass* c = Collision_;
    Collision_ = nullptr;
    FreeObject(c);
}

void FXBulletClass::Free()
{
    // Links and record go while the bullet is still whole; the base class tears down the unit
    // afterwards.
    DropLinks();
    DropCollision();
    FXBaseClass::Free();
}

// Spawns the template whose handle is value under the root, aimed at the unit of the target or the
// initiator. An unknown handle spawns nothing, and without the link the effect gets no target
// unit.
void FXBulletClass::SpawnLinked(int32_t value, bool smokeToo, bool onTarget)
{
    auto* templ = FindObjectByHandleAs<TBaseRenderUnit>(static_cast<uint32_t>(value));
    TBaseRenderUnit* root = GetRoot();
    if (!templ || !root) return;
    FXDescrStruct d;
    if (IDynamicTargetPosition* link = onTarget ? Target_ : Initiator_) link->GetHelperBRU(d.BurstTargetBRU);
    if (smokeToo) d.SmokeTargetBRU = d.BurstTargetBRU;
    root->SpawnEffect(templ, &d);
}

void FXBulletClass::SetLinkA(int32_t value)
{
    // Burst and smoke at the initiator. Called alone this also works with poor effects, whereas
    // SetLinks then skips all three.
    SpawnLinked(value, true, false);
}

void FXBulletClass::SetLinkB(int32_t value)
{
    if (!FXPoorEffects()) SpawnLinked(value, false, false);
}

void FXBulletClass::SetLinkC(int32_t value)
{
    // The one link effect that goes to the target instead of the initiator.
    if (!FXPoorEffects()) SpawnLinked(value, false, true);
}

void FXBulletClass::SetLinks(int32_t a, int32_t b, int32_t c)
{
    if (FXPoorEffects()) return;
    SetLinkA(a);
    SetLinkB(b);
    SetLinkC(c);
}
