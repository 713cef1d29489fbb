#include "render/RE_BaseRenderUnit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

#include "core/Errors.h"
#include "core/misc.h"
#include "render/RE_Components.h"
#include "render/RE_Counters.h"
#include "render/RE_FXServices.h"
#include "render/RE_Geometry.h"
#include "render/RE_KeyAnimation.h"
#include "render/RE_MatrixProduct.h"
#include "render/RE_MultiroleBRU.h"
#include "render/RE_ObjManager.h"
#include "render/RE_RenderList.h"
#include "render/RE_RenderObject.h"
#include "render/RE_Scene.h"
#include "render/RE_SceneLinks.h"
#include "render/RE_TEngine.h"

float CoreFrameTime = 0;

namespace {

// Bounds frame stamps start at -1 in the low half and 15 in the high half.
constexpr uint64_t NoFrameStamp = (15ull << 32) | 0xFFFFFFFFull;

void ReportNoMaker(const char* getter, const char* component)
{
    ReportError(std::string("TBaseRenderUnit.") + getter + ": no maker for " + component, "mhl");
}

// Copies a component for a new carrier; keeps the copy when it answers iid.
template <class I>
void CopyComponent(I* source, const TGUID& iid, I*& target, TBaseRenderUnit* carrier)
{
    if (!source) return;
    TEngineObject* copy = source->CreateCopy(carrier);
    void* p = nullptr;
    if (copy && copy->QueryInterface(iid, &p) && p) target = static_cast<I*>(p);
}

}  // namespace

const TBRUClass& TBaseRenderUnit::Class()
{
    static const TBRUClass cls{"TBaseRenderUnit", &typeid(TBaseRenderUnit), &NewBRU<TBaseRenderUnit>, true, true,
                               true, false, true, false,
                               +[](TBaseRenderUnit* unit, const TD3DXMatrix* parentWorld) {
                                   unit->TBaseRenderUnit::SmartTransform(parentWorld);
                               },
                               +[](TBaseRenderUnit* unit, float dt) { unit->TBaseRenderUnit::MakeTicks(dt); },
                               +[](TBaseRenderUnit* unit, float dt) { unit->TBaseRenderUnit::Tick(dt); }};
    return cls;
}

TBaseRenderUnit::TBaseRenderUnit() : BoundsFrame_(NoFrameStamp), FrameStamp2_(NoFrameStamp) {}

TBaseRenderUnit::~TBaseRenderUnit()
{
    if ((SphereWatchSlot_ | SphereCopySlot_) && SphereWatch()) SphereWatch()->UnitGone(this);
    if (BoundsMarks_ & BoundsBoxWatched) ++BoxEpoch();
}

// --- Engine-object slots ---------------------------------------------------------------

bool TBaseRenderUnit::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_IPhysicOps) {
        if (!PhysicOps_ && BRUComponentMakers().PhysicOps) PhysicOps_ = BRUComponentMakers().PhysicOps(this);
        *out = PhysicOps_;
        return PhysicOps_ != nullptr;
    }
    if (iid == IID_IDefectTemplate || iid == IID_IGameRaysInit || iid == IID_IGameRaysController) {
        if (!GameOps_ && BRUComponentMakers().GameOps) GameOps_ = BRUComponentMakers().GameOps(this);
        if (auto* ops = dynamic_cast<TEngineObject*>(GameOps_)) return ops->QueryInterface(iid, out);
        *out = nullptr;
        return false;
    }
    if (iid == IID_IFlags || iid == IID_IFlags2 || iid == IID_IBRUTransform || iid == IID_IScreenOps ||
        iid == IID_ICameraDistance || iid == IID_IHelpers || iid == IID_IUHelpers) {
        *out = this;
        return true;
    }
    if (iid == IID_INameInterface) {
        *out = static_cast<INameInterface*>(this);
        return true;
    }
    if (iid == IID_ICameraMatrices) {
        *out = static_cast<ICameraMatrices*>(this);
        return true;
    }
    return TEngineObject::QueryInterface(iid, out);
}

void TBaseRenderUnit::ClearLinksTo(TEngineObject* sender)
{
    ClearLinkIfSender(sender, Helpers_);
    ClearLinkIfSender(sender, UHelpers_);
    ClearLinkIfSender(sender, SphereContainer_);
    // A component freed before its carrier would otherwise leave a dangling
    // link that the next transform or tick calls through.
    ClearLinkIfSender(sender, RenderStates_);
    ClearLinkIfSender(sender, Fog_);
    ClearLinkIfSender(sender, PhysicOps_);
    ClearLinkIfSender(sender, Lights_);
    ClearLinkIfSender(sender, GameOps_);
    ClearLinkIfSender(sender, KeyAnimation_);
    ClearLinkIfSender(sender, RenderOps_);
    ClearLinkIfSender(sender, Rotator_);
    ClearLinkIfSender(sender, Killer_);
}

void TBaseRenderUnit::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    if (msg == EM_SENDER_IS_NO_LONGER_EXISTS && sender) ClearLinksTo(sender);
    TEngineObject::Message(sender, msg, param);
}

void TBaseRenderUnit::Free()
{
    if (ObjCounterNodes) ObjCounterNodes->Remove(this);
    --LiveBRUCount;
    TEngineObject::Free();
}

// --- Construction -----------------------------------------------------------------------

void TBaseRenderUnit::Init(TBaseRenderUnit* parent)
{
    _PParent = parent;
    ChildsBRU.clear();
    FlagsBelow_ = 0;
    ROList.reset();
    OwnSphere_.reset();
    ExtraSpheres_.reset();
    // A reader of the box may still know this unit.
    BoundsMarks_ &= BoundsBoxWatched;
    RenderOrder_ = 1.0f;
    TemplateId_ = 0;
    InitBRU(parent);
}

void TBaseRenderUnit::InitBRU(TBaseRenderUnit* parent)
{
    if ((SphereWatchSlot_ | SphereCopySlot_) && SphereWatch()) SphereWatch()->SpheresReset(this);
    _PParent = parent;
    AttachCount_ = 0;
    ++LiveBRUCount;
    if (ObjCounterNodes) ObjCounterNodes->Add(this);
    Flags_ = BRU_VISIBLE;
    NoteFlagsUp(Flags_);
    Flags2_ = 0;
    Name_.clear();
    if (parent) ViewportKey_ = parent->ViewportKey_;
    BoundsFrame_ = NoFrameStamp;
    FrameStamp2_ = NoFrameStamp;
    Base_ = IdentityMatrix;
    Local_ = IdentityMatrix;
    SetWorldMatrix(IdentityMatrix);
    Render_ = IdentityMatrix;
    ForgetPlacedSpheres();
    PendingParentId_ = 0;
    ManagedObject_ = nullptr;
    OptionBits_ = 4;
    SetBox({-1, -1, -1}, {1, 1, 1});
    ScreenPos_ = {};
    ScreenSize_ = 1.0f;
    BPU_ = nullptr;
    Layer_ = 0;
    HiddenFrames_ = 0;
    RootCache_ = nullptr;
    WalkFlags_ = 0;
    WalkListFlags_ = 0;
    TickPassed_ = 0;
    // A unit made again keeps its rotator and lifetime, and a list that
    // passed it over reads it again.
    NoteBaseTickWork();
    if (parent) parent->MarkTickWork();
    WorldWaits_ = 0;
    SeenVersion_ = 0;
    MadeVersion_ = 0;
    GivenVersion_ = 0;
    BatchVersion_ = 0;
    BatchCount_ = 0;
}

// --- Passes, transforms, ticks ----------------------------------------------------------------

bool TBaseRenderUnit::IsSkippedInPass(uint16_t pass)
{
    if (_Is(BRU_BLENDED) && pass == PASS_SOLID) return true;
    if (_Is(BRU_SOLID) && pass == PASS_BLENDED) return true;
    if (!_Is(BRU_SOLID | BRU_BLENDED)) return true;
    if (TEngine && !TEngine->HasEnvironment()) return true;
    return _Is(BRU_DEAD);
}

void TBaseRenderUnit::RenderInList(int16_t layer, uint16_t pass)
{
    TEngineClass* root = TEngine;
    if (!root) return;
    const bool listed = !IsSkippedInPass(pass) && Layer_ == layer;
    if (listed) root->AppendToRenderList(this, RenderListUnitClass::KindBefore);
    // Children of skipped, dead or other-layer units are listed all the same.
    const size_t n = ChildsBRU.size();
    for (size_t i = 0; i < n && i < ChildsBRU.size(); ++i) {
        PrefetchChildForWalk(i);
        if (TBaseRenderUnit* child = ChildsBRU[i]) child->RenderInList(layer, pass);
    }
    if (listed) root->AppendToRenderList(this, RenderListUnitClass::KindAfter);
}

bool TBaseRenderUnit::LearnClassClaim(bool TBRUClass::*claim, uint8_t& memo, int shift) const
{
    const TBRUClass& cls = GetClass();
    const unsigned known = cls.*claim && cls.Type && *cls.Type == typeid(*this) ? 1 : 2;
    memo = static_cast<uint8_t>((memo & ~(3u << shift)) | (known << shift));
    return known == 1;
}

namespace {
// The classes' own transforms and ticks by slot (slot 0 stays empty).
void (*TransformBySlot[255])(TBaseRenderUnit*, const TD3DXMatrix*) = {};
void (*MakeTicksBySlot[255])(TBaseRenderUnit*, float) = {};
void (*TickBySlot[255])(TBaseRenderUnit*, float) = {};
uint8_t WalkSlotsUsed = 0;
}  // namespace

uint8_t TBaseRenderUnit::LearnWalkSlot() const
{
    static_assert(std::size(TransformBySlot) == NoWalkSlot);
    const TBRUClass& cls = GetClass();
    uint8_t slot = NoWalkSlot;
    // A class without its own registration answers with its parent's: its
    // own transform and ticks would go unseen.
    if (cls.Transform && cls.MakeTicks && cls.Tick && cls.Type && *cls.Type == typeid(*this)) {
        if (!cls.WalkSlot && WalkSlotsUsed + 1 < NoWalkSlot) {
            cls.WalkSlot = ++WalkSlotsUsed;
            TransformBySlot[cls.WalkSlot] = cls.Transform;
            MakeTicksBySlot[cls.WalkSlot] = cls.MakeTicks;
            TickBySlot[cls.WalkSlot] = cls.Tick;
        }
        if (cls.WalkSlot) slot = cls.WalkSlot;
    }
    WalkSlot_ = slot;
    return slot;
}

[[gnu::always_inline]] inline void TBaseRenderUnit::TransformChild(TBaseRenderUnit* child, const TD3DXMatrix* parentWorld)
{
    const uint8_t slot = child->WalkSlot();
    if (slot != NoWalkSlot)
        TransformBySlot[slot](child, parentWorld);
    else
        child->SmartTransform(parentWorld);
}

[[gnu::always_inline]] inline void TBaseRenderUnit::MakeChildTicks(TBaseRenderUnit* child, float dt)
{
    const uint8_t slot = child->WalkSlot();
    if (slot != NoWalkSlot)
        MakeTicksBySlot[slot](child, dt);
    else
        child->MakeTicks(dt);
}

[[gnu::always_inline]] inline void TBaseRenderUnit::TickSelf(float dt)
{
    const uint8_t slot = WalkSlot();
    if (slot != NoWalkSlot)
        TickBySlot[slot](this, dt);
    else
        Tick(dt);
}

bool TBaseRenderUnit::ListsLikeBase() const
{
    // A unit of a class without its own registration would have its own
    // RenderInList go unseen: it is asked pass by pass.
    return ClassClaims(&TBRUClass::ListsLikeBase, ListsAndSpheresLikeBase_);
}

namespace {
struct TPass {
    int16_t Layer;
    uint16_t Pass;
};
constexpr TPass FramePasses[4] = {{1, PASS_SOLID}, {1, PASS_BLENDED}, {0, PASS_SOLID}, {0, PASS_BLENDED}};
}  // namespace

void TBaseRenderUnit::RenderInAllPasses(std::vector<RenderListUnitClass>* lists)
{
    TEngineClass* root = TEngine;
    if (!root) return;
    bool listed[4];
    // The pass filter answers by the pass alone: only the unit's own layer asks it.
    for (int k = 0; k < 4; ++k) {
        listed[k] = Layer_ == FramePasses[k].Layer && !IsSkippedInPass(FramePasses[k].Pass);
        if (listed[k]) lists[k].push_back({RenderListUnitClass::KindBefore, this});
    }
    const size_t n = ChildsBRU.size();
    for (size_t i = 0; i < n && i < ChildsBRU.size(); ++i) {
        PrefetchChildForWalk(i);
        TBaseRenderUnit* child = ChildsBRU[i];
        if (!child) continue;
        if (child->ListsLikeBase()) {
            child->RenderInAllPasses(lists);
            continue;
        }
        for (int k = 0; k < 4 && i < ChildsBRU.size() && ChildsBRU[i] == child; ++k) {
            TEngineClass::TListTarget target(*root, lists[k]);
            child->RenderInList(FramePasses[k].Layer, FramePasses[k].Pass);
        }
    }
    for (int k = 0; k < 4; ++k)
        if (listed[k]) lists[k].push_back({RenderListUnitClass::KindAfter, this});
}

bool TBaseRenderUnit::GetRenderList(std::vector<RenderListUnitClass>*& list) const
{
    list = TEngine ? &TEngine->GetRenderList() : nullptr;
    return list != nullptr;
}

// Without a render-state component both lists are empty: nothing is made
// just to apply nothing.
void TBaseRenderUnit::RenderExtra()
{
    if (_Is2(BRU2_ENVAMBIENT) && RenderEnvironment && d3dd) {
        TD3DColor ambient = 0;
        if (RenderEnvironment->GetAmbient(ambient)) SetRenderState(gfx::D3DRS_AMBIENT, ambient);
    }
    if (RenderStates_) RenderStates_->ApplySetStates();
}

void TBaseRenderUnit::RenderAfter()
{
    if (RenderStates_) RenderStates_->ApplyRestoreStates();
}

void TBaseRenderUnit::RenderBefore()
{
    RenderSelf();
    CatchUpWorld();
    // A unit drawn where it was drawn before keeps its spheres' places.
    if (std::memcmp(&Render_, &World_, sizeof Render_) != 0) {
        Render_ = World_;
        ForgetPlacedSpheres();
    }
}

void TBaseRenderUnit::SetVisible(bool visible)
{
    if (visible)
        _Set(BRU_VISIBLE);
    else
        _Clear(BRU_VISIBLE);
}

namespace {
// The child a transform walk is about to transform and the version of the
// matrix it passes: the child's own SmartTransform takes them, so a unit
// transformed in any other way knows it was not transformed by the walk.
TBaseRenderUnit* WalkChild = nullptr;
uint64_t WalkVersion = 0;
uint64_t LastGivenVersion = 0;
}  // namespace

namespace {
// Compared as bits (a NaN that stays is no change), in line: the walk asks
// this of every unit with children.
bool SameBits(const void* a, const void* b)
{
    uint64_t x[8], y[8];
    std::memcpy(x, a, sizeof x);
    std::memcpy(y, b, sizeof y);
    uint64_t d = 0;
    for (int i = 0; i < 8; ++i) d |= x[i] ^ y[i];
    return d == 0;
}
}  // namespace

void TBaseRenderUnit::MakeDeferredWorld()
{
    // Made since it was left (the copy outlives the bit).
    if (!(WalkFlags_ & WalkWorldDeferred)) return;
    if (InParentsBatch()) {
        // The parent's walks passed its list over since: each gave the
        // world its latest matrix gives, made once. Still deferred, for the
        // next walk may give another.
        if (MadeVersion_ != _PParent->GivenVersion_) {
            MadeVersion_ = _PParent->GivenVersion_;
            KeepGivenApart();
            World_ = MatrixProduct(Local_, _PParent->GivenMatrix());
        }
        return;
    }
    EndWorldDeferral();
    // The world the walk would have made: local x the matrix the parent
    // passed then, which it still holds while its version is the same.
    if (_PParent && _PParent->GivenVersion_ == SeenVersion_) {
        KeepGivenApart();
        World_ = MatrixProduct(Local_, _PParent->GivenMatrix());
    }
}

void TBaseRenderUnit::EndBatch()
{
    for (TBaseRenderUnit* child : ChildsBRU) {
        if (!child || child->_PParent != this || !child->InParentsBatch()) continue;
        const bool made = child->MadeVersion_ == GivenVersion_;
        child->SeenVersion_ = GivenVersion_;
        child->MadeVersion_ = 0;
        if (made) child->EndWorldDeferral();
    }
    BatchVersion_ = 0;
}

void TBaseRenderUnit::SmartTransform(const TD3DXMatrix* parentWorld)
{
    // Before the marks go: a list passed over stays so only while nothing
    // in it changed.
    const bool marked = (WalkFlags_ & WalkTransformMarked) != 0;
    if (WalkChild == this) {
        SeenVersion_ = WalkVersion;
        WalkChild = nullptr;
    } else {
        // Transformed from outside the walk: the next walk must reach this
        // unit and give it the world the walk gives.
        SeenVersion_ = 0;
        if (_PParent) _PParent->MarkWorldChanged();
    }
    // The world is written below: its line takes the copy for nothing.
    WalkFlags_ = static_cast<uint8_t>(WalkFlags_ & ~(WalkTransformIdle | WalkTransformMarked | WalkWorldDeferred |
                                                               WalkWaitsCopied));
    WorldWaits_ = 0;
    // A list passed over whole, its children's worlds left for their reads
    // or its children transforming nothing, reads no child.
    const size_t n = ChildsBRU.size();
    const bool settled = n && !marked && n == BatchCount_;
    const bool passOver = settled && BatchVersion_;
    // Nothing in the list reads the matrix given (its version and copy stay
    // a pair: a child that comes later is walked by a full pass).
    const bool passNothing = settled && (WalkListFlags_ & WalkListTransformsNothing);
    // The first child is read right after this unit's own matrices: asked
    // for now, its lines come in while they are made.
    if (n && !passOver && !passNothing) PrefetchUnit(ChildsBRU.front(), false, false);
    // The world the children were given, when that was the world itself.
    const bool givenWasWorld = (WalkListFlags_ & WalkListGivenIsWorld) != 0;
    // Raw words: a matrix would be zeroed first on every call.
    uint64_t before[8];
    if (givenWasWorld) std::memcpy(before, &World_, sizeof before);
    if (parentWorld)
        World_ = MatrixProduct(Local_, *parentWorld);
    else
        World_ = Local_;
    if (Rotator_) Rotator_->ApplyRotation(World_);
    if (_Is(BRU_EXTRAORIENT)) CalcOrientation();
    const TD3DXMatrix* forChilds = _Is2(BRU2_IDENTITYFORCHILDS) ? &IdentityMatrix : &World_;
    bool childsIdle = true;
    if (BatchVersion_ && !passOver) EndBatch();
    const bool gives = n && !passNothing;
    if (givenWasWorld && !gives) {
        // The world moved on without its children: their matrix stays.
        std::memcpy(&GivenToChilds_, before, sizeof before);
        WalkListFlags_ = static_cast<uint8_t>(WalkListFlags_ & ~WalkListGivenIsWorld);
    }
    if (gives) {
        const uint64_t previousVersion = GivenVersion_;
        // Each source compared on its own: a selected one was read word by
        // word through selects.
        const bool same = givenWasWorld ? SameBits(forChilds, before) : SameBits(forChilds, &GivenToChilds_);
        const bool changed = !GivenVersion_ || !same;
        // The matrix given before, for the children a throwing transform
        // leaves unreached (read only when it changed).
        const void* previous = givenWasWorld ? static_cast<const void*>(before) : &GivenToChilds_;
        if (changed) GivenVersion_ = ++LastGivenVersion;
        if (forChilds == &World_) {
            WalkListFlags_ |= WalkListGivenIsWorld;
        } else {
            if (changed || givenWasWorld) {
                if (!givenWasWorld) {
                    std::memcpy(before, &GivenToChilds_, sizeof before);
                    previous = before;
                }
                GivenToChilds_ = *forChilds;
            }
            WalkListFlags_ = static_cast<uint8_t>(WalkListFlags_ & ~WalkListGivenIsWorld);
        }
        const uint64_t version = GivenVersion_;
        bool allDeferred = !passOver;  // every slot's child had its world left by this pass
        size_t ownNothing = 0;         // children of its own that transform nothing
        try {
            bool light = false;  // the last child reached had its world left for later
            // The list may shrink under a child's hands: re-check the size each step.
            for (size_t i = 0; !passOver && i < n && i < ChildsBRU.size(); ++i) {
                PrefetchChildForTransform(i, false, light);
                TBaseRenderUnit* child = ChildsBRU[i];
                allDeferred = allDeferred && child;
                if (!child) continue;
                const bool own = child->_PParent == this;
                if (own && child->SeenVersion_ == version && (child->WalkFlags_ & WalkTransformIdle) &&
                    !child->_Is(BRU_EXTRAORIENT)) {
                    allDeferred = false;
                    continue;
                }
                // Helpers and the like: most of them are never read before
                // the next walk, and a read makes the same world.
                if (own && child->ChildsBRU.empty() && !child->Rotator_ && !child->_Is(BRU_EXTRAORIENT) &&
                    child->DefersWorld()) {
                    child->SeenVersion_ = version;
                    child->MadeVersion_ = 0;
                    child->DeferWorld();
                    child->WalkFlags_ = static_cast<uint8_t>((child->WalkFlags_ & ~WalkTransformMarked) |
                                                             WalkTransformIdle);
                    light = true;
                    continue;
                }
                allDeferred = false;
                light = false;
                // A lamp's glow and the like: their world is made where they are drawn.
                if (child->TransformsNothing()) {
                    childsIdle = childsIdle && own;
                    ownNothing += own;
                    continue;
                }
                WalkChild = child;
                WalkVersion = version;
                TransformChild(child, forChilds);
                // A class whose transform did not reach the base's.
                if (WalkChild == child) WalkChild = nullptr;
                childsIdle = childsIdle && own && (child->WalkFlags_ & WalkTransformIdle);
            }
        } catch (...) {
            // The children not reached keep the world the last matrix gave.
            if (changed)
                for (TBaseRenderUnit* child : ChildsBRU)
                    if (child && child->_PParent == this && (child->WalkFlags_ & WalkWorldDeferred) &&
                        child->SeenVersion_ == previousVersion) {
                        child->EndWorldDeferral();
                        child->KeepGivenApart();
                        TD3DXMatrix given;
                        std::memcpy(&given, previous, sizeof given);
                        D3DXMatrixMultiply(child->World_, child->Local_, given);
                    }
            throw;
        }
        // Nothing was called, so nothing changed under the pass.
        const bool stays = ChildsBRU.size() == n && n <= UINT32_MAX && !(WalkFlags_ & WalkTransformMarked);
        const bool nothing = stays && !passOver && ownNothing == n;
        if (allDeferred && stays) {
            BatchVersion_ = version;
            BatchCount_ = static_cast<uint32_t>(n);
        }
        if (nothing) BatchCount_ = static_cast<uint32_t>(n);
        if (nothing != ((WalkListFlags_ & WalkListTransformsNothing) != 0))
            WalkListFlags_ = static_cast<uint8_t>(WalkListFlags_ ^ WalkListTransformsNothing);
    }
    if (childsIdle && !(WalkFlags_ & WalkTransformMarked) && !Rotator_ && !_Is(BRU_EXTRAORIENT) && KeepsWorld())
        WalkFlags_ |= WalkTransformIdle;
}

TD3DXMatrix& TBaseRenderUnit::CalcOrientation()
{
    CatchUpWorld();
    TD3DXMatrix axes = World_;
    MatrixClearTranslation(axes);
    MatrixNormalizeAxes(axes);
    TD3DXMatrix inverse;
    if (!D3DXMatrixInverse(inverse, nullptr, axes)) inverse = IdentityMatrix;
    TD3DXMatrix scaled;
    D3DXMatrixMultiply(scaled, inverse, World_);
    TD3DXMatrix camera = IdentityMatrix;
    if (IViewportCamera* cam = GetCamera()) {
        cam->GetRotationMatrix(camera);
        MatrixClearTranslation(camera);
    }
    D3DXMatrixMultiply(Orientation_, camera, scaled);
    return Orientation_;
}

void TBaseRenderUnit::Tick(float dt)
{
    if (!(WalkFlags_ & WalkBaseTicks)) return;
    if (LifeTime_ != 0) {
        RemainingLife_ -= dt * 0.001f;
        if (!(RemainingLife_ >= 0)) ReleaseSelf();
    }
    if (Rotator_) {
        void* p = nullptr;
        const bool paused = QueryInterface(IID_IRenderPause, &p) && p && static_cast<IRenderPause*>(p)->IsPaused();
        if (!paused) Rotator_->Tick(dt);
    }
}

void TBaseRenderUnit::MakeTicks(float dt)
{
    // Every child was passed over last time and nothing was marked since:
    // they would be passed over again, without their lines being read.
    const bool childsWereIdle = (WalkFlags_ & (WalkTickChildsIdle | WalkTickMarked)) == WalkTickChildsIdle;
    // The same for single slots: a child passed over last time is passed
    // over again while no mark has come (each mark below reaches this unit).
    const unsigned passed = WalkFlags_ & WalkTickMarked ? 0 : TickPassed_;
    WalkFlags_ = static_cast<uint8_t>(WalkFlags_ & ~(WalkTickIdle | WalkTickMarked | WalkTickChildsIdle));
    TickSelf(dt);
    const size_t n = childsWereIdle && !(WalkFlags_ & WalkTickMarked) ? 0 : ChildsBRU.size();
    bool childsIdle = true;
    unsigned passedNow = 0;
    // The slot's bit (0 past the summary's slots).
    unsigned bit = 1;
    for (size_t i = 0; i < n && i < ChildsBRU.size(); ++i, bit <<= 1) {
        // A child's ticks may mark a later one: from then on each is read.
        if ((passed & bit) && !(WalkFlags_ & WalkTickMarked)) {
            if (i == 0) PrefetchChildForTransform(i, true, false, passed);
            passedNow |= bit;
            continue;
        }
        PrefetchChildForTransform(i, true, false, passed);
        TBaseRenderUnit* child = ChildsBRU[i];
        if (!child) continue;
        // A child listed here with another parent gets no marks from below.
        const bool own = child->_PParent == this;
        if (own && (child->WalkFlags_ & WalkTickIdle)) {
            passedNow |= bit;
            continue;
        }
        MakeChildTicks(child, dt);
        const bool idle = own && (child->WalkFlags_ & WalkTickIdle);
        if (idle) passedNow |= bit;
        childsIdle = childsIdle && idle;
    }
    if (n) TickPassed_ = static_cast<uint8_t>(passedNow);
    static_assert(TickPassedSlots == 8 * sizeof TickPassed_);
    if (!childsIdle || (WalkFlags_ & WalkTickMarked)) return;
    WalkFlags_ |= WalkTickChildsIdle;
    if ((!(WalkFlags_ & WalkBaseTicks) || (LifeTime_ == 0 && !Rotator_)) && TicksLikeBase())
        WalkFlags_ |= WalkTickIdle;
}

bool TBaseRenderUnit::GetBPU(TEngineObject*& out)
{
    out = BPU_;
    return out != nullptr;
}

void TBaseRenderUnit::SyncFromBPU()
{
    // Every moving unit every tick: the cast's answer is remembered per class.
    if (auto* flight = CachedCast<IBRUFlightUnit>(BPU_)) flight->CopyMatrixToOwnerUnit();
}

// --- Bounds -------------------------------------------------------------------------------------

void TBaseRenderUnit::GetBounds(TD3DXVector3* localCentre, TD3DXVector3* worldCentre, float* radius)
{
    const uint64_t frame = CurrentRenderFrame();
    // Most calls come after the frame's first: they only copy, without the
    // recomputation's register saves.
    if (BoundsFrame_ != frame) [[unlikely]] {
        RecomputeBounds(frame, localCentre, worldCentre, radius);
        return;
    }
    CopyBounds(localCentre, worldCentre, radius);
}

void TBaseRenderUnit::RecomputeBounds(uint64_t frame, TD3DXVector3* localCentre, TD3DXVector3* worldCentre,
                                      float* radius)
{
    if (ROList && !ROList->empty() && ROList->front()) {
        SetBox(ROList->front()->BoxMin, ROList->front()->BoxMax);
    }
    LocalCentre_ = {};
    // Where the unit was last drawn.
    BoundingCentre_ = {Render_._41, Render_._42, Render_._43};
    TD3DXVector3 half;
    VecSub(BoxMax_, BoxMin_, half);
    VecScale(half, half, 0.5f);
    // The x scale alone, as MatrixGetScale gives it.
    Radius_ = VecLength(half) * Vec3Length({Local_._11, Local_._21, Local_._31});
    // The outputs before the spheres move: a sphere watcher may read the unit.
    CopyBounds(localCentre, worldCentre, radius);
    // Placed by this Render_ before and nothing written since: placing them
    // again would write the same bits and tell the watcher what it holds.
    if (_Is2(BRU2_TRANSFORMSPHERES) && !(BoundsMarks_ & BoundsSpheresKept)) {
        // Marked first: a write the watcher makes meanwhile forgets it.
        BoundsMarks_ |= BoundsSpheresKept;
        PlaceAllSpheres(Render_);
        if (!SpheresCanBeKept()) ForgetPlacedSpheres();
    }
    BoundsFrame_ = frame;
}

void TBaseRenderUnit::SetBox(const TD3DXVector3& min, const TD3DXVector3& max)
{
    if (std::memcmp(&min, &BoxMin_, sizeof min) != 0 || std::memcmp(&max, &BoxMax_, sizeof max) != 0) {
        BoxMin_ = min;
        BoxMax_ = max;
        ++BoxEpoch();
    }
}

bool TBaseRenderUnit::SpheresCanBeKept() const
{
    // Another class may place or write its spheres its own way; a copy
    // sharing the extra spheres writes them with its own matrix.
    if ((BoundsMarks_ & BoundsSpheresShared) || !SpheresLikeBase()) return false;
    // A collision radius still 0 is asked of the flight unit at each placing.
    if (!BPU_) return true;
    if (OwnSphere_ && OwnSphere_->CollisionRadius == 0) return false;
    if (ExtraSpheres_)
        for (const auto& s : *ExtraSpheres_)
            if (s && s->CollisionRadius == 0) return false;
    return true;
}

void TBaseRenderUnit::GetBoundingSphere(BoundingSphereStruct*& sphere)
{
    if (!OwnSphere_) {
        // The box first: a centre taken from the placeholder box and a radius
        // from the model's box would describe neither.
        GetBounds(nullptr, nullptr, nullptr);
        auto own = std::make_unique<BoundingSphereStruct>();
        own->Name = Name_;
        own->Name2 = Name_;
        own->CollisionRadius = 0;
        VecAdd(BoxMin_, BoxMax_, own->Centre);
        VecScale(own->Centre, own->Centre, 0.5f);
        TD3DXVector3 d;
        VecSub(BoxMax_, own->Centre, d);
        own->Radius = VecLength(d);
        OwnSphere_ = std::move(own);
        TransformBoundingSphere(*OwnSphere_, Render_);
    }
    sphere = OwnSphere_.get();
}

namespace {
float MaxScale(const TD3DXMatrix& m)
{
    TD3DXVector3 scale;
    MatrixGetScale(m, scale);
    return std::max({scale.x, scale.y, scale.z});
}
}  // namespace

void TBaseRenderUnit::TransformBoundingSphere(BoundingSphereStruct& sphere, const TD3DXMatrix& m)
{
    ForgetPlacedSpheres();
    PlaceSphere(sphere, m, MaxScale(m));
}

void TBaseRenderUnit::PlaceSphere(BoundingSphereStruct& sphere, const TD3DXMatrix& m, float maxScale)
{
    D3DXVec3TransformCoord(sphere.WorldCentre, sphere.Centre, m);
    sphere.WorldRadius = sphere.Radius * maxScale;
    if (BPU_ && sphere.CollisionRadius == 0)
        if (auto* flight = CachedCast<IBRUFlightUnit>(BPU_))
            sphere.CollisionRadius = flight->GetCollDist() * sphere.WorldRadius;
    if ((SphereWatchSlot_ | SphereCopySlot_) && SphereWatch()) SphereWatch()->SphereMoved(this, sphere);
}

void TBaseRenderUnit::PlaceAllSpheres(const TD3DXMatrix& m)
{
    if (!OwnSphere_ && !ExtraSpheres_) return;
    // One matrix for every sphere: its scale is taken once.
    const float maxScale = MaxScale(m);
    if (OwnSphere_) PlaceSphere(*OwnSphere_, m, maxScale);
    if (ExtraSpheres_)
        for (auto& s : *ExtraSpheres_)
            if (s) PlaceSphere(*s, m, maxScale);
}

void TBaseRenderUnit::AddBoundingSphere(const TD3DXVector3& centre, float extra, float radius)
{
    auto s = std::make_unique<BoundingSphereStruct>();
    s->Centre = centre;
    s->Radius = radius;
    // The extra value is the sphere's collision radius (0: computed later).
    s->CollisionRadius = extra;
    ForgetPlacedSpheres();
    if (!ExtraSpheres_) ExtraSpheres_ = std::make_shared<TSphereList>();
    ExtraSpheres_->push_back(std::move(s));
}

TBaseRenderUnit::TSphereList* TBaseRenderUnit::GetBoundingSpheres()
{
    GetBounds(nullptr, nullptr, nullptr);
    return ExtraSpheres_.get();
}

bool TBaseRenderUnit::IntersectsRay(const TD3DXVector3& p1, const TD3DXVector3& p2)
{
    BoundingSphereStruct* own = nullptr;
    GetBoundingSphere(own);
    if (!own || !SegmentHitsSphere(p1, p2, own->WorldCentre, own->WorldRadius)) return false;
    if (!ExtraSpheres_ || ExtraSpheres_->empty()) return true;
    for (const auto& s : *ExtraSpheres_)
        if (s && SegmentHitsSphere(p1, p2, s->WorldCentre, s->WorldRadius)) return true;
    return false;
}

// --- Camera and screen ------------------------------------------------------------------------

float TBaseRenderUnit::GetCameraDistance()
{
    TD3DXVector3 eye, pos, d;
    if (IViewportCamera* camera = GetCamera()) camera->GetPosition(eye);
    GetPosition(pos);
    VecSub(eye, pos, d);
    return VecLength(d);
}

void TBaseRenderUnit::GetCameraRelative(TD3DXMatrix& out)
{
    TD3DXVector3 eye, up{0, 0, 1}, pos;
    if (IViewportCamera* camera = GetCamera()) {
        camera->GetPosition(eye);
        camera->GetUpVector(up);
    }
    GetPosition(pos);
    out = IdentityMatrix;
    MatrixLookAtRotation(eye, pos, up, out);
}

bool TBaseRenderUnit::GetSphericalCoords(const TD3DXMatrix& m, float& cosAzimuth, float& sinAzimuth, float& distance,
                                         float& sinElevation, float* azimuth, float* elevation)
{
    TD3DXVector3 pos, p;
    GetPosition(pos);
    D3DXVec3TransformCoord(p, pos, m);
    distance = VecLength(p);
    cosAzimuth = 0;
    sinAzimuth = 0;
    // A unit at the frame's origin has no direction: dividing by its zero
    // distance would hand NaN angles to every caller.
    if (distance == 0) {
        sinElevation = 0;
        if (elevation) *elevation = 0;
        if (azimuth) *azimuth = 0;
        return false;
    }
    sinElevation = p.y / distance;
    const float elev = std::asin(std::clamp(sinElevation, -1.0f, 1.0f));
    if (elevation) *elevation = elev;
    const float r = distance * std::cos(elev);
    if (r < 1e-5f) return false;
    cosAzimuth = p.z / r;
    sinAzimuth = p.x / r;
    if (azimuth) *azimuth = AngleFromSinCos(sinAzimuth, cosAzimuth);
    return true;
}

bool TBaseRenderUnit::IsInView()
{
    constexpr float DegreesPerRadian = 57.296f;
    IViewportCamera* camera = GetCamera();
    TD3DXMatrix view = IdentityMatrix;
    if (camera) camera->GetViewMatrix(view);
    float cosAz = 0, sinAz = 0, distance = 0, sinElev = 0;
    if (!GetSphericalCoords(view, cosAz, sinAz, distance, sinElev, nullptr, nullptr)) return false;
    const float angularRadius = std::fabs(std::atan2(Radius_ / distance, 1.0f)) * DegreesPerRadian;
    const float fov = camera ? camera->GetFOV() : 75.0f;
    const float limit = fov * 0.375f + angularRadius;
    const float elevation = std::fabs(std::asin(std::clamp(sinElev, -1.0f, 1.0f))) * DegreesPerRadian;
    TD3DXVector4 clip;
    WorldToScreen(clip, nullptr, nullptr, nullptr, nullptr);
    ScreenSize_ = clip.w > 0 ? 1.0f : (clip.w < 0 ? -1.0f : 0.0f);
    if (clip.w < 0) ScreenPos_.z = -1;
    bool inView = elevation < limit;
    // The camera inside the unit's bounds.
    if (Radius_ > GetCameraDistance()) inView = true;
    return inView;
}

namespace {

// world x view x projection of the unit's camera.
void UnitClipMatrix(const TD3DXMatrix& world, IViewportCamera* camera, TD3DXMatrix& view, TD3DXMatrix& projection,
                    TD3DXMatrix& out)
{
    view = IdentityMatrix;
    projection = IdentityMatrix;
    if (camera) {
        camera->GetViewMatrix(view);
        camera->GetProjectionMatrix(projection);
    }
    TD3DXMatrix wv;
    D3DXMatrixMultiply(wv, world, view);
    D3DXMatrixMultiply(out, wv, projection);
}

}  // namespace

void TBaseRenderUnit::WorldToScreen(TD3DXVector4& clip, TD3DXVector3* screen, IViewportCamera** camera,
                                    TD3DXMatrix* view, TD3DXMatrix* projection)
{
    IViewportCamera* cam = GetCamera();
    TD3DXMatrix v, p, wvp;
    UnitClipMatrix(GetWorldMatrix(), cam, v, p, wvp);
    TD3DViewport9 vp;
    if (TViewportRecord* rec = GetViewport()) vp = rec->Viewport;
    D3DXVec4Transform(clip, TD3DXVector4{0, 0, 0, 1}, wvp);
    TD3DXVector3 s;
    const float w = static_cast<float>(vp.Width), h = static_cast<float>(vp.Height);
    if (clip.w != 0) {
        s.x = (clip.x / clip.w + 1) * w * 0.5f;
        s.y = (1 - clip.y / clip.w) * h * 0.5f;
    } else {
        // On the camera's plane: the centre, as the interface projection has it.
        s.x = w * 0.5f;
        s.y = h * 0.5f;
    }
    s.z = clip.z;
    ScreenPos_ = s;
    if (screen) *screen = s;
    if (camera) *camera = cam;
    if (view) *view = v;
    if (projection) *projection = p;
}

void TBaseRenderUnit::UpdateScreenData()
{
    TD3DXVector4 clip;
    TD3DXVector3 screen;
    WorldToScreen(clip, &screen, nullptr, nullptr, nullptr);
    ScreenPos_ = {screen.x, screen.y, 0};
    TD3DXMatrix v, p, wvp;
    UnitClipMatrix(GetWorldMatrix(), GetCamera(), v, p, wvp);
    ScreenSize_ = BoxScreenArea(BoxMin_, BoxMax_, wvp);
    if (clip.w < 0) {
        ScreenSize_ = -ScreenSize_;
        VecNegate(ScreenPos_);
    }
}

float TBaseRenderUnit::CalcProjectedSize(const TD3DXVector3& a, const TD3DXVector3& b, float size, float x)
{
    TD3DXVector3 d;
    VecSub(a, b, d);
    const float distance = VecLength(d);
    // Two points in one place: nothing to project (not an infinity or NaN).
    if (distance == 0) return 0;
    return x * std::fabs(size) / distance * 3;
}

void TBaseRenderUnit::ConvertWToSC()
{
    ReportError("TBaseRenderUnit.ConvertWToSC: not supported", "mhl");
}

// --- Lights ---------------------------------------------------------------------------------------

void TBaseRenderUnit::SetupLights(uint64_t mask)
{
    if (_Is2(BRU2_PARENTLIGHTS) && _PParent) _PParent->SetupLights(mask);
    if (!RootViewports) return;
    TLightManager& lights = RootViewports->GetLightManager();
    if (auto* list = dynamic_cast<ILightList*>(Lights_)) {
        const int32_t n = list->GetLightCount();
        for (int32_t i = 0; i < n; ++i) {
            const gfx::TLight& rec = list->GetLightRecord(i);
            const TD3DXColor diffuse{rec.Diffuse.r, rec.Diffuse.g, rec.Diffuse.b, rec.Diffuse.a};
            if (gfx::TLight* l = lights.AddPointLight(BRU_LIGHT_TAG, {rec.Position.x, rec.Position.y, rec.Position.z},
                                                      diffuse, 1.0f, 0.0f))
                l->Specular = rec.Specular;
        }
    }
    if ((mask & 2) && RenderEnvironment) {
        const int32_t n = RenderEnvironment->GetSunCount();
        for (int32_t i = 0; i < n; ++i) {
            TD3DXVector3 position;
            TD3DXColor light;
            TD3DColor colour = 0;
            RenderEnvironment->GetSun(i, position, light, colour);
            if (gfx::TLight* l = lights.AddPointLight(BRU_LIGHT_TAG, position, light, 1.0f, 0.0f)) {
                const TD3DXColor c = D3DColorToColor(colour);
                l->Specular = {c.r, c.g, c.b, c.a};
            }
        }
    }
    if (mask & 4) {
        for (TBaseRenderUnit* child : ChildsBRU) {
            if (!child || !child->_Is(BRU_LAMP)) continue;
            auto* lamp = dynamic_cast<ILampLight*>(child);
            if (!lamp) continue;
            const float dynamic = lamp->GetDynamicValue();
            if (dynamic == 0) continue;
            TD3DXVector3 position;
            child->GetPosition(position);
            lights.AddPointLight(BRU_LIGHT_TAG, position, LampLightColor(*lamp), 1.0f / dynamic, 0.0f);
        }
    }
}

void TBaseRenderUnit::ResetLights()
{
    if (_Is2(BRU2_KEEPLIGHTS) || !RootViewports) return;
    RootViewports->GetLightManager().RemoveLightsByTag(BRU_LIGHT_RESET);
}

void TBaseRenderUnit::SetPosition(const TD3DXVector3& v)
{
    CatchUpWorld();
    Local_._41 = v.x;
    Local_._42 = v.y;
    Local_._43 = v.z;
    MarkWorldChanged();
    GetBounds(nullptr, nullptr, nullptr);
}

const TD3DXVector3& TBaseRenderUnit::GetBoundingCenter()
{
    GetBounds(nullptr, nullptr, nullptr);
    return BoundingCentre_;
}

// --- Tree ----------------------------------------------------------------------------------------

void TBaseRenderUnit::AddChild(TBaseRenderUnit* unit)
{
    ChildsBRU.push_back(unit);
    if (const uint64_t bits = BelowOf(unit); (FlagsBelow_ & bits) != bits) {
        FlagsBelow_ |= bits;
        NoteFlagsUp(bits);
    }
    // The walks reach the new child through this unit.
    MarkWorldChanged();
    MarkTickWork();
    unit->OnAddedToParent(this);
}

void TBaseRenderUnit::Attach(TBaseRenderUnit* unit)
{
    if (!unit) {
        ReportError("TBaseRenderUnit.Attach: tbru = nil: " + GetObjStrInfo(), "mhl");
        return;
    }
    if (unit->AttachCount_ > 0) {
        ReportError("TBaseRenderUnit[" + GetObjStrInfo() + "].Attach: " + unit->GetObjStrInfo() + " already Attached",
                    "mhl");
        return;
    }
    ++unit->AttachCount_;
    // A list that passes its children over must walk one that now has
    // another parent.
    if (unit->_PParent && unit->_PParent != this && unit->DefersWorld()) unit->_PParent->MarkWorldChanged();
    // And one whose list may still hold it ticks it again as another's.
    if (unit->_PParent && unit->_PParent != this) unit->_PParent->MarkTickWork();
    unit->_PParent = this;
    AddChild(unit);
    unit->OnAttach(this);
    if (BRUTickMan) BRUTickMan->Add(unit, unit->TickRecord_);
}

void TBaseRenderUnit::Detach()
{
    if (AttachCount_ < 1) {
        ReportError("TBaseRenderUnit[" + GetObjStrInfo() + "].Detach: already Detached", "mhl");
        return;
    }
    --AttachCount_;
    OnDetach();
    if (_PParent) {
        _PParent->RemoveChild(this);
        _PParent = nullptr;
        if (BRUTickMan) BRUTickMan->Remove(TickRecord_);
    }
}

void TBaseRenderUnit::RemoveChild(TBaseRenderUnit* unit)
{
    if (ChildsBRU.empty()) {
        ReportError("TBaseRenderUnit.RemoveChild: ChildsBRU<>nil, " + GetObjStrInfo(), "mhl");
        return;
    }
    auto it = std::find(ChildsBRU.begin(), ChildsBRU.end(), unit);
    if (!unit || it == ChildsBRU.end()) {
        ReportError("TBaseRenderUnit.RemoveChild: ChildsBRU.IndexOf(tbru) = -1, " + GetObjStrInfo(), "mhl");
        return;
    }
    const auto index = static_cast<size_t>(it - ChildsBRU.begin());
    // Its world comes from this unit's matrix, which it leaves; made now,
    // it stays (a list passed over later must not count it as its own).
    unit->CatchUpWorld();
    unit->EndWorldDeferral();
    // The slot keeps a dead placeholder: someone may be walking the list.
    TBaseRenderUnit* placeholder = MultiroleBRUClass::Class().Init(this);
    placeholder->ReleaseSelf();
    placeholder->SetName("null");
    ChildsBRU[index] = placeholder;
    MarkWorldChanged();
    MarkTickWork();
}

bool TBaseRenderUnit::DropChild(TBaseRenderUnit* unit)
{
    if (!unit || std::find(ChildsBRU.begin(), ChildsBRU.end(), unit) == ChildsBRU.end()) return false;
    RemoveChild(unit);
    return true;
}

void TBaseRenderUnit::AdoptChild(TBaseRenderUnit* unit, TBaseRenderUnit* pendingParent)
{
    if (!unit || !unit->_PParent) return;
    unit->_PParent->DropChild(unit);
    unit->_PParent = this;
    unit->SetPendingParent(pendingParent);
    AddChild(unit);
}

void TBaseRenderUnit::SetPendingParent(TBaseRenderUnit* unit)
{
    PendingParentId_ = unit ? unit->Handle() : 0;
}

TBaseRenderUnit* TBaseRenderUnit::GetPendingParent() const
{
    return PendingParentId_ ? FindObjectByHandleAs<TBaseRenderUnit>(PendingParentId_) : nullptr;
}

void TBaseRenderUnit::ProcessPendingParents()
{
    if (_Is(BRU_DEAD)) return;
    if (PendingParentId_) {
        // Held by handle: a pending parent freed meanwhile is simply forgotten.
        if (TBaseRenderUnit* pending = GetPendingParent())
            pending->AdoptChild(this, nullptr);
        else
            PendingParentId_ = 0;
    }
    const size_t n = ChildsBRU.size();
    for (size_t i = 0; i < n && i < ChildsBRU.size(); ++i)
        if (TBaseRenderUnit* child = ChildsBRU[i]) child->ProcessPendingParents();
}

void TBaseRenderUnit::CleanAndRemoveZeroElementsFromChildsBRUList()
{
    CleanChilds(false);
}

void TBaseRenderUnit::CleanAndPackChilds()
{
    CleanChilds(true);
}

void TBaseRenderUnit::CleanChilds(bool pack)
{
    // The summary is made again from what the walk reads of each child.
    // Bits that appear below meanwhile (a discard can release or add units)
    // reach it as usual: it starts empty, so none stops short of it.
    uint64_t below = 0;
    FlagsBelow_ = 0;
    try {
        const size_t n = ChildsBRU.size();
        for (size_t i = 0; i < n && i < ChildsBRU.size(); ++i) {
            PrefetchChildForWalk(i);
            TBaseRenderUnit* child = ChildsBRU[i];
            if (!child) continue;
            if (!child->_Is(BRU_DEAD)) {
                // Only a subtree with something dead (or a nil slot) below
                // has anything to clean: no call for most of the tree.
                if (child->FlagsBelow_ & BRU_DEAD) {
                    if (child->ChildsBRU.empty())
                        child->FlagsBelow_ = 0;
                    else
                        child->CleanChilds(pack);
                }
                below |= BelowOf(child);
                continue;
            }
            DiscardChild(i, child);
        }
    } catch (...) {
        // The children not reached were not read: anything may be below.
        FlagsBelow_ = ~uint64_t(0);
        throw;
    }
    // With thousands of units a second walk would wait on memory for each
    // of them again.
    if (pack) DropNilSlots();
    // Slots left nil must bring the next packing walk here.
    else if (std::find(ChildsBRU.begin(), ChildsBRU.end(), nullptr) != ChildsBRU.end())
        below |= BRU_DEAD;
    FlagsBelow_ |= below;
}

void TBaseRenderUnit::DiscardChild(size_t i, TBaseRenderUnit* child)
{
    if (child->DiscardBRU()) {
        if (child->InDestroyList())
            ReportError("TBaseRenderUnit.CleanAndRemoveZeroElementsFromChildsBRUList AV: \"" + Name_ + "\"[" +
                            GetHex() + "] try release child: [" + child->GetHex() + "]",
                        "mhl");
        else
            child->Release();
    }
    if (i < ChildsBRU.size() && ChildsBRU[i] == child) ChildsBRU[i] = nullptr;
}

void TBaseRenderUnit::DropNilSlots()
{
    const auto end = std::remove(ChildsBRU.begin(), ChildsBRU.end(), nullptr);
    if (end == ChildsBRU.end()) return;
    ChildsBRU.erase(end, ChildsBRU.end());
    TickPassed_ = 0;
}

void TBaseRenderUnit::PackChilds()
{
    DropNilSlots();
    for (size_t i = 0; i < ChildsBRU.size(); ++i) {
        PrefetchChildForWalk(i);
        ChildsBRU[i]->PackChilds();
    }
}

void TBaseRenderUnit::SortChilds()
{
    // Nil slots and NaN keys sort last, so the order stays a strict weak one.
    // Each key is read once, into a list beside its unit, and the same sort
    // runs on that list: every comparison comes out as it would between the
    // units, so the order (of equal keys too) is the one sorting the units
    // gives, without going back to two units for each comparison (the
    // root's list holds thousands, each key on a line of its own).
    struct TKeyed {
        float Key;
        TBaseRenderUnit* Unit;
    };
    thread_local std::vector<TKeyed> keyed;
    const size_t n = ChildsBRU.size();
    keyed.resize(n);
    static constexpr size_t Ahead = 12;
    for (size_t i = 0; i < n; ++i) {
        if (i + Ahead < n)
            if (const TBaseRenderUnit* later = ChildsBRU[i + Ahead]) __builtin_prefetch(&later->RenderOrder_);
        TBaseRenderUnit* u = ChildsBRU[i];
        keyed[i] = {!u || std::isnan(u->RenderOrder_) ? std::numeric_limits<float>::infinity() : u->RenderOrder_, u};
    }
    std::sort(keyed.begin(), keyed.end(), [](const TKeyed& a, const TKeyed& b) { return a.Key < b.Key; });
    for (size_t i = 0; i < n; ++i) ChildsBRU[i] = keyed[i].Unit;
    // The tick walk's summary is by slot.
    TickPassed_ = 0;
}

TBaseRenderUnit* TBaseRenderUnit::GetRoot()
{
    if (_PParent && _PParent->RootCache_) RootCache_ = _PParent->RootCache_;
    if (RootCache_) return RootCache_;
    for (TBaseRenderUnit* p = _PParent; p; p = p->_PParent) {
        if (p->_PParent == p) {
            ReportError("TBaseRenderUnit.GetRoot: PParent = self, against conception", "mhl");
            return nullptr;
        }
        if (p->_Is(BRU_ROOT)) {
            RootCache_ = p;
            return p;
        }
    }
    return _Is(BRU_ROOT) || !_PParent ? this : nullptr;
}

TBaseRenderUnit* TBaseRenderUnit::FindChildBRU(const std::string& name)
{
    if (_Is(BRU_UNDEFINED)) return nullptr;
    if (StrSameNoCase(Name_, name)) return this;
    for (TBaseRenderUnit* child : ChildsBRU)
        if (child)
            if (TBaseRenderUnit* found = child->FindChildBRU(name)) return found;
    return nullptr;
}

TBaseRenderUnit* TBaseRenderUnit::FindChildByStrID(const std::string& id)
{
    if (_Is(BRU_UNDEFINED)) return nullptr;
    if (StrSameNoCase(strID, id)) return this;
    for (TBaseRenderUnit* child : ChildsBRU)
        if (child)
            if (TBaseRenderUnit* found = child->FindChildByStrID(id)) return found;
    return nullptr;
}

bool TBaseRenderUnit::ContainsBRU(const TBaseRenderUnit* unit) const
{
    if (unit == this) return true;
    for (const TBaseRenderUnit* child : ChildsBRU)
        if (child && child->ContainsBRU(unit)) return true;
    return false;
}

TBaseRenderUnit* TBaseRenderUnit::FindUpByFlags(uint64_t mask)
{
    for (TBaseRenderUnit* p = this; p; p = p->_PParent) {
        if (p->_Is(BRU_UNDEFINED)) return nullptr;
        if (p->_Is(mask)) return p;
    }
    return nullptr;
}

bool TBaseRenderUnit::FindChildByClass(const TBRUClass& cls, TBaseRenderUnit*& unit) const
{
    for (TBaseRenderUnit* child : ChildsBRU) {
        if (child && IsExactClass(child, cls)) {
            unit = child;
            return true;
        }
    }
    unit = nullptr;
    return false;
}

std::vector<TBaseRenderUnit*> TBaseRenderUnit::GetUnitsByFlags(uint64_t mask)
{
    std::vector<TBaseRenderUnit*> list;
    ForEachFlagged(mask, [&list](TBaseRenderUnit* u) {
        if (!u->_Is(BRU_UNDEFINED)) list.push_back(u);
    });
    return list;
}

bool TBaseRenderUnit::ForEach(TForEachCallback callback, void* data)
{
    if (!callback(this, data)) return false;
    const size_t n = ChildsBRU.size();
    for (size_t i = 0; i < n && i < ChildsBRU.size(); ++i)
        if (TBaseRenderUnit* child = ChildsBRU[i])
            if (!child->ForEach(callback, data)) return false;
    return true;
}

bool TBaseRenderUnit::CheckTree()
{
    ForEach(
        [](TBaseRenderUnit* u, void*) {
            (void)u->_PParent;
            return true;
        },
        nullptr);
    return true;
}

void TBaseRenderUnit::SetVisibleRecursive(bool visible)
{
    SetVisible(visible);
    for (TBaseRenderUnit* child : ChildsBRU)
        if (child) child->SetVisibleRecursive(visible);
}

void TBaseRenderUnit::SetHiddenFrames(int32_t n)
{
    HiddenFrames_ = n;
    for (TBaseRenderUnit* child : ChildsBRU)
        if (child) child->SetHiddenFrames(n);
}

bool TBaseRenderUnit::CanRenderThisFrame()
{
    if (HiddenFrames_ == 0) return true;
    --HiddenFrames_;
    return false;
}

void TBaseRenderUnit::SetLayerRecursive(int16_t layer)
{
    Layer_ = layer;
    for (TBaseRenderUnit* child : ChildsBRU)
        if (child) child->SetLayerRecursive(layer);
}

bool GetChildBRU(const TBaseRenderUnit* unit, int32_t index, TBaseRenderUnit*& child)
{
    child = nullptr;
    if (!unit || index < 0 || static_cast<size_t>(index) >= unit->ChildsBRU.size()) return false;
    child = unit->ChildsBRU[static_cast<size_t>(index)];
    return true;
}

bool IsExactClass(const TEngineObject* object, const TBRUClass& cls)
{
    return object && typeid(*object) == *cls.Type;
}

// --- Copies, effects, death ---------------------------------------------------------------------

TBaseRenderUnit* TBaseRenderUnit::CreateCopy(const TBRUClass& cls, TBaseRenderUnit* parent)
{
    if (_Is(BRU_DONTCREATECOPY)) {
        ReportError("TBaseRenderUnit.CreateCopy: _Is(BRU_DONTCREATECOPY): " + Name_ + ", " + cls.Name, "mhl");
        return nullptr;
    }
    TBaseRenderUnit* copy = BRUMan ? BRUMan->CreateUnit(cls, parent) : cls.Init(parent);
    if (!copy) return nullptr;
    const std::string copyName = "_copy_of_" + Name_ + "_" + copy->GetHex();
    copy->Name_ = copyName;
    copy->Base_ = Base_;
    copy->Local_ = Local_;
    copy->ExtraSpheres_ = ExtraSpheres_;
    if (ExtraSpheres_) {
        BoundsMarks_ = static_cast<uint8_t>((BoundsMarks_ | BoundsSpheresShared) & ~BoundsSpheresKept);
        copy->BoundsMarks_ = static_cast<uint8_t>((copy->BoundsMarks_ | BoundsSpheresShared) & ~BoundsSpheresKept);
    }
    copy->ViewportKey_ = ViewportKey_;
    copy->Flags_ = Flags_;
    copy->NoteFlagsUp(Flags_);
    copy->Flags2_ = Flags2_;
    copy->OptionBits_ = OptionBits_;
    copy->Radius_ = Radius_;
    copy->LocalCentre_ = LocalCentre_;
    copy->BoundingCentre_ = BoundingCentre_;
    copy->CMTree_ = CMTree_;
    copy->_Set2(BRU2_SHAREDCMTREE);

    CopyComponent(KeyAnimation_, IID_IKeyAnimation, copy->KeyAnimation_, copy);
    CopyComponent(GameOps_, IID_IGameInterface, copy->GameOps_, copy);
    CopyComponent(Lights_, IID_ILights, copy->Lights_, copy);
    CopyComponent(RenderOps_, IID_IRenderOps, copy->RenderOps_, copy);
    CopyComponent(Rotator_, IID_IRotator, copy->Rotator_, copy);
    copy->NoteBaseTickWork();

    copy->TemplateId_ = TemplateId_;
    copy->strID = copyName;
    copy->ROList = ROList;
    copy->_Set2(BRU2_SHAREDROLIST);

    const size_t n = ChildsBRU.size();
    for (size_t i = 0; i < n && i < ChildsBRU.size(); ++i) {
        TBaseRenderUnit* child = ChildsBRU[i];
        if (!child || child->_Is(BRU_DONTCREATECOPY)) continue;
        if (TBaseRenderUnit* childCopy = child->CreateCopy(child->GetClass(), copy)) copy->AddChild(childCopy);
    }
    return copy;
}

TBaseRenderUnit* TBaseRenderUnit::SpawnEffect(TBaseRenderUnit* templ, const FXDescrStruct* descriptor)
{
    if (!templ) return nullptr;
    TBaseRenderUnit* copy = templ->CreateCopy(templ->GetClass(), this);
    if (!copy) return nullptr;
    copy->SetTemplate(templ);
    if (descriptor) copy->SetFromDescStruct(descriptor);
    AddChild(copy);
    if (BRUTickMan) BRUTickMan->Add(copy, copy->TickRecord_);
    return copy;
}

TBaseRenderUnit* TBaseRenderUnit::SpawnEffect2(TEngineObject* configuration)
{
    void* p = nullptr;
    if (!configuration || !configuration->QueryInterface(IID_IFXConfigBase, &p) || !p) {
        ReportError("TBaseRenderUnit.SpawnEffect2: _fConfig.QueryInterface(IID_IFXConfigBase, fCB)<>S_OK: " +
                        GetObjStrInfo(),
                    "mhl");
        return nullptr;
    }
    auto* config = static_cast<IFXConfigBase*>(p);
    TBaseRenderUnit* parent = config->GetParent();
    TBaseRenderUnit* copy = parent ? CreateCopy(GetClass(), parent) : nullptr;
    if (!copy) {
        ReportError("TBaseRenderUnit.SpawnEffect2: AV: _fC=" + configuration->GetHex() + ", ct=" + ClassName() +
                        ", r=00000000",
                    "mhl");
        return nullptr;
    }
    config->SetOwner(copy);
    copy->SetFromDescStruct2(config);
    parent->AddChild(copy);
    if (BRUTickMan) BRUTickMan->Add(copy, copy->TickRecord_);
    configuration->Release();
    return copy;
}

TBaseRenderUnit* TBaseRenderUnit::FindFXTemplate(const std::string& name, const std::vector<TBaseRenderUnit*>* list)
{
    const std::vector<TBaseRenderUnit*>& templates = list ? *list : FXTemplateList();
    for (TBaseRenderUnit* t : templates)
        if (t && t->GetName() == name) return t;
    ReportError("TBaseRenderUnit.FindFXTemplate: someone try spawn unregistered fx: \"" + name +
                    "\" (see \"data\\fx\\*.lua\")",
                "mhl");
    return nullptr;
}

void TBaseRenderUnit::ReleaseSelf()
{
    if (!_Is(BRU_DEAD)) _Set(BRU_DEAD);
}

bool TBaseRenderUnit::DiscardBRU()
{
    // Holders may still read where it was.
    CatchUpWorld();
    if (_Is(BRU_SOLID))
        if (IViewportCamera* camera = GetCamera()) camera->RemoveObject(this);
    if (BPU_) {
        TEngineObject* bpu = BPU_;
        SetBPU(nullptr);
        if (auto* flight = dynamic_cast<IBRUFlightUnit*>(bpu)) flight->ForgetOwnerUnit();
        bpu->Free();
    }
    const size_t n = ChildsBRU.size();
    for (size_t i = 0; i < n && i < ChildsBRU.size(); ++i) {
        TBaseRenderUnit* child = ChildsBRU[i];
        if (!child) continue;
        if (child->DiscardBRU()) child->Release();
        if (i < ChildsBRU.size()) ChildsBRU[i] = nullptr;
    }
    ChildsBRU.clear();
    ChildsBRU.shrink_to_fit();
    // Shared lists live on with the units that still hold them.
    ROList.reset();
    Helpers_ = nullptr;
    UHelpers_ = nullptr;
    // The sphere container was a child and has gone with the children.
    SphereContainer_ = nullptr;
    RenderStates_ = nullptr;
    KeyAnimation_ = nullptr;
    GameOps_ = nullptr;
    Rotator_ = nullptr;
    Lights_ = nullptr;
    Fog_ = nullptr;
    PhysicOps_ = nullptr;
    Killer_ = nullptr;
    RenderOps_ = nullptr;
    if (BRUTickMan) BRUTickMan->Remove(TickRecord_);
    if (ManagedObject_) {
        ManagedObjectClass* slot = ManagedObject_;
        ManagedObject_ = nullptr;
        slot->FreeObj();
    }
    // A shared tree lives on with the units (or the tree cache) that still hold it.
    CMTree_.reset();
    Name_ = "_deleted_" + Name_;
    strID = "_deleted_" + strID;
    // Out of every list now: its last flags need reach no summary.
    Flags_ = BRU_UNDEFINED;
    Flags2_ = BRU_UNDEFINED;
    PendingParentId_ = 0;
    _PParent = nullptr;
    return true;
}

// --- Accessors ----------------------------------------------------------------------------------

TViewportRecord* TBaseRenderUnit::GetViewport() const
{
    return RootViewports ? RootViewports->GetViewportRecord(ViewportKey_) : nullptr;
}

IViewportCamera* TBaseRenderUnit::GetCamera() const
{
    return RootViewports ? RootViewports->GetViewportCamera(ViewportKey_) : nullptr;
}

TBaseRenderUnit* TBaseRenderUnit::GetTemplate() const
{
    return TemplateId_ ? FindObjectByHandleAs<TBaseRenderUnit>(TemplateId_) : nullptr;
}

void TBaseRenderUnit::SetTemplate(TBaseRenderUnit* templ)
{
    TemplateId_ = templ ? templ->Handle() : 0;
}

void TBaseRenderUnit::AddRO(TRenderObject* ro)
{
    // Beside the unit in the record heap: the frame reads the list for every unit.
    if (!ROList)
        ROList = std::allocate_shared<std::vector<TRenderObject*>>(gfx::TRecordAllocator<std::vector<TRenderObject*>>());
    ROList->push_back(ro);
}

void TBaseRenderUnit::SortROList()
{
    if (!ROList) return;
    auto key = [](const TRenderObject* ro) {
        if (!ro || std::isnan(ro->SortKey)) return std::numeric_limits<float>::infinity();
        return ro->SortKey;
    };
    std::sort(ROList->begin(), ROList->end(),
              [&key](const TRenderObject* a, const TRenderObject* b) { return key(a) < key(b); });
}

TRenderObject* TBaseRenderUnit::GetROByName(const std::string& name) const
{
    TRenderObject* found = nullptr;
    if (ROList)
        for (TRenderObject* ro : *ROList)
            if (ro && StrSameNoCase(ro->GetName(), name)) found = ro;
    return found;
}

void TBaseRenderUnit::FlagROList()
{
    if (!ROList) return;
    for (TRenderObject* ro : *ROList)
        if (ro) ro->ROFlags |= RO_HIDDEN;
}

std::string TBaseRenderUnit::GetObjStrInfo() const
{
    return std::string("[") + ClassName() + ", name: \"" + Name_ + "\", strID: \"" + strID + "\"]";
}

IRenderStatesInterface* TBaseRenderUnit::GetRenderStates()
{
    if (!RenderStates_) {
        if (!BRUComponentMakers().RenderStates) {
            ReportNoMaker("GetRenderStates", "RenderStateManagerClass");
            return nullptr;
        }
        RenderStates_ = BRUComponentMakers().RenderStates(this);
    }
    return RenderStates_;
}

IFogOperationsInterface* TBaseRenderUnit::GetFog()
{
    if (!Fog_) {
        if (!BRUComponentMakers().Fog) {
            ReportNoMaker("GetFog", "FogClass");
            return nullptr;
        }
        Fog_ = BRUComponentMakers().Fog(this, GetRenderStates());
    }
    return Fog_;
}

IGameInterface* TBaseRenderUnit::GetGameOps()
{
    if (!GameOps_) {
        if (!BRUComponentMakers().GameOps) {
            ReportNoMaker("GetGameOps", "GameOpsClass");
            return nullptr;
        }
        GameOps_ = BRUComponentMakers().GameOps(this);
    }
    return GameOps_;
}

IRenderOps* TBaseRenderUnit::GetRenderOps()
{
    if (!RenderOps_) {
        if (!BRUComponentMakers().RenderOps) {
            ReportNoMaker("GetRenderOps", "RenderOpsClass");
            return nullptr;
        }
        RenderOps_ = BRUComponentMakers().RenderOps(this);
    }
    return RenderOps_;
}

IRotator* TBaseRenderUnit::GetRotator()
{
    if (!Rotator_) {
        if (!BRUComponentMakers().Rotator) {
            ReportNoMaker("GetRotator", "RotatorClass");
            return nullptr;
        }
        Rotator_ = BRUComponentMakers().Rotator(this);
        NoteBaseTickWork();
        MarkWorldChanged();
        MarkTickWork();
    }
    return Rotator_;
}

IPhysicOps* TBaseRenderUnit::GetPhysicOps()
{
    if (!PhysicOps_) {
        if (!BRUComponentMakers().PhysicOps) {
            ReportNoMaker("GetPhysicOps", "PhysicOpsClass");
            return nullptr;
        }
        PhysicOps_ = BRUComponentMakers().PhysicOps(this);
    }
    return PhysicOps_;
}

void TBaseRenderUnit::AttachKiller(TBaseRenderUnit* link)
{
    if (Killer_) {
        ReportError("TBaseRenderUnit.AttachKiller: killer already attached, " + GetObjStrInfo() + ", " +
                        (link ? link->GetObjStrInfo() : std::string("nil")),
                    "mhl");
        return;
    }
    if (!BRUComponentMakers().Killer) {
        ReportNoMaker("AttachKiller", "KillerClass");
        return;
    }
    Killer_ = BRUComponentMakers().Killer(this, link);
}

uint64_t& CollisionGeometryEpoch()
{
    static uint64_t epoch = 0;
    return epoch;
}

uint64_t& BoxEpoch()
{
    static uint64_t epoch = 1;
    return epoch;
}

ISphereWatch*& SphereWatch()
{
    static ISphereWatch* watch = nullptr;
    return watch;
}

uint64_t& FlightLinkEpoch()
{
    static uint64_t epoch = 0;
    return epoch;
}

void TBaseRenderUnit::SetBSphereOps(TBaseRenderUnit* container)
{
    if (container == SphereContainer_) return;
    ++CollisionGeometryEpoch();
    if (SphereContainer_) SphereContainer_->ReleaseSelf();
    SphereContainer_ = container;
    if (container) AddChild(container);
}

void TBaseRenderUnit::CreateBSpheresContainer()
{
    if (!BRUSphereContainerClass || SphereContainer_) return;
    SetBSphereOps(BRUSphereContainerClass->Init(this));
}

void TBaseRenderUnit::AddBoundingSpheres(const TCMTreeRef& tree)
{
    if (!tree) return;
    // Each sphere record of the tree becomes an extra sphere under its own name.
    for (const auto& sphere : tree->Spheres) {
        if (!sphere) continue;
        AddBoundingSphere(sphere->Centre, 0, sphere->Radius);
        ExtraSpheres_->back()->Name = sphere->Name;
    }
}

void TBaseRenderUnit::GetViewMatrix(TD3DXMatrix& out)
{
    if (IViewportCamera* camera = GetCamera())
        camera->GetViewMatrix(out);
    else
        out = IdentityMatrix;
}

void TBaseRenderUnit::GetProjectionMatrix(TD3DXMatrix& out)
{
    if (IViewportCamera* camera = GetCamera())
        camera->GetProjectionMatrix(out);
    else
        out = IdentityMatrix;
}

void TBaseRenderUnit::GetRotationMatrix(TD3DXMatrix& out)
{
    if (IViewportCamera* camera = GetCamera())
        camera->GetRotationMatrix(out);
    else
        out = IdentityMatrix;
}

void TBaseRenderUnit::GetInverseViewMatrix(TD3DXMatrix& out)
{
    if (IViewportCamera* camera = GetCamera())
        camera->GetInverseViewMatrix(out);
    else
        out = IdentityMatrix;
}

// --- Helper forwarding ----------------------------------------------------------------------

const TBRUClass* BRUSphereContainerClass = nullptr;

TBRUHelperMakers& BRUHelperMakers()
{
    static TBRUHelperMakers makers;
    return makers;
}

namespace {

TBaseRenderUnit* MakeContainer(TBaseRenderUnit* unit, TBaseRenderUnit* (*maker)(TBaseRenderUnit*), const char* getter,
                               const char* cls)
{
    if (!maker) {
        ReportNoMaker(getter, cls);
        return nullptr;
    }
    return maker(unit);
}

void ReportNoHelpers(const char* method, const std::string& name)
{
    ReportError(std::string("TBaseRenderUnit.") + method + ": " + name + " have no helpers", "mhl");
}

}  // namespace

TBaseRenderUnit* TBaseRenderUnit::AddHelper(const std::string& name, const TD3DXVector3& position)
{
    if (!Helpers_) Helpers_ = MakeContainer(this, BRUHelperMakers().Helpers, "AddHelper", "HelpersContainerClass");
    return Helpers_ ? Helpers_->AddHelper(name, position) : nullptr;
}

void TBaseRenderUnit::AddHelpersFromCM(const TCMTreeRef& tree)
{
    if (!Helpers_)
        Helpers_ = MakeContainer(this, BRUHelperMakers().Helpers, "AddHelpersFromCM", "HelpersContainerClass");
    if (Helpers_) Helpers_->AddHelpersFromCM(tree);
}

bool TBaseRenderUnit::GetHelper(const std::string& name, TBaseRenderUnit*& helper)
{
    helper = nullptr;
    return Helpers_ && Helpers_->GetHelper(name, helper);
}

void TBaseRenderUnit::GetWHelper(const std::string& name, TD3DXVector3& position)
{
    if (Helpers_) Helpers_->GetWHelper(name, position);
}

void TBaseRenderUnit::RemoveHelper(const std::string& name)
{
    if (!Helpers_) {
        ReportNoHelpers("RemoveHelper", name);
        return;
    }
    Helpers_->RemoveHelper(name);
}

void TBaseRenderUnit::ShowHelperLamps(float size)
{
    if (Helpers_) Helpers_->ShowHelperLamps(size);
}

TBaseRenderUnit* TBaseRenderUnit::AddUHelper(const std::string& name, const TD3DXVector3& position, float radius)
{
    if (!UHelpers_) {
        UHelpers_ = MakeContainer(this, BRUHelperMakers().UHelpers, "AddUHelper", "UHelpersContainerClass");
        // The container does not transform itself when it is made.
        if (UHelpers_) UHelpers_->SmartTransform(&GetWorldMatrix());
    }
    return UHelpers_ ? UHelpers_->AddUHelper(name, position, radius) : nullptr;
}

void TBaseRenderUnit::AddUHelpersFromCM(const TCMTreeRef& tree)
{
    if (!UHelpers_) {
        UHelpers_ = MakeContainer(this, BRUHelperMakers().UHelpers, "AddUHelpersFromCM", "UHelpersContainerClass");
        if (UHelpers_) UHelpers_->SmartTransform(&GetWorldMatrix());
    }
    if (UHelpers_) UHelpers_->AddUHelpersFromCM(tree);
}

bool TBaseRenderUnit::GetUHelper(const std::string& name, TBaseRenderUnit*& helper)
{
    helper = nullptr;
    return UHelpers_ && UHelpers_->GetUHelper(name, helper);
}

bool TBaseRenderUnit::GetUHelperByIndex(int32_t index, TBaseRenderUnit*& helper)
{
    helper = nullptr;
    return UHelpers_ && UHelpers_->GetUHelperByIndex(index, helper);
}

bool TBaseRenderUnit::HasUHelper(TBaseRenderUnit*& helper)
{
    if (UHelpers_) return UHelpers_->HasUHelper(helper);
    helper = nullptr;
    return false;
}

void TBaseRenderUnit::GetWUHelper(const std::string& name, TD3DXVector3& position)
{
    if (UHelpers_) UHelpers_->GetWUHelper(name, position);
}

void TBaseRenderUnit::RemoveUHelper(const std::string& name)
{
    if (!UHelpers_) {
        ReportNoHelpers("RemoveUHelper", name);
        return;
    }
    UHelpers_->RemoveUHelper(name);
}

void TBaseRenderUnit::RemoveUHelperObject(TBaseRenderUnit* helper)
{
    if (!UHelpers_) {
        ReportNoHelpers("RemoveUHelper", helper ? helper->GetName() : std::string("nil"));
        return;
    }
    UHelpers_->RemoveUHelperObject(helper);
}

bool TBaseRenderUnit::AttachKeyAnimation(const TCMTreeRef& tree, const std::string& name)
{
    if (!tree) return false;
    const CMAnimationTrackStruct* track = CMFindKeyTrack(*tree, name);
    if (!track) return false;
    // A second binding would leave the first component ticking in the queue,
    // both writing the local matrix every frame.
    if (auto* old = dynamic_cast<TEngineObject*>(KeyAnimation_)) old->Free();
    auto* anim = new SimpleKeyAnimationClass(this, name);
    anim->KeepTree(tree);
    KeyAnimation_ = anim;
    if (anim->SetTrack(track)) return true;
    KeyAnimation_ = nullptr;
    anim->Free();
    return false;
}
