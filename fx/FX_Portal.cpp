/*
 * Runs a gate along one timeline in seconds: opening, an open stretch that repeats until closing
 * is requested, then closing. LoadPortal builds the gate from a model and its key-frame file,
 * CreateCopy carries the result over to a copy, and SetFromDescStruct places it. Tick advances the
 * time and the state bits, and UpdateFrame turns the time into a phase and a frame. While drawing,
 * RenderExtra sets the clip plane and RenderAfter switches it off, so the two must stay paired
 * around the subtree. SetTimes works on the loaded duration and has to follow the loading.
 */
#include "fx/FX_Portal.h"

#include <algorithm>
#include <cmath>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "render/RE_CMTree.h"
#include "render/RE_D3D.h"
#include "render/RE_Geometry.h"
#include "render/RE_KeyAnimation.h"
#include "render/RE_Math.h"
#include "render/RE_MeshTable.h"
#include "render/RE_MultiroleBRU.h"
#include "render/RE_RenderList.h"
#include "render/RE_RenderObject.h"
#include "render/RE_TEngine.h"
#include "render/RE_UnitLoad.h"

namespace {

constexpr uint64_t BRU_PORTALUNIT = 0x0000000800000000ull;
constexpr uint64_t BRU2_PORTALUNIT = 0x2008000ull;
constexpr uint64_t BRU2_BLENDEDPART = 0x800000ull;
// Turns track frames into seconds: a track from frame 0 to frame 150 lasts 5 s.
constexpr float KeyFramesPerSecond = 30.0f;

}  // namespace

void FXPortalClass::InitBRU(TBaseRenderUnit* parent)
{
    TBaseRenderUnit::InitBRU(parent);
    SetName("FX Portal");
    _Set(BRU_PORTALUNIT);
    // In the blended pass with its parts: with only its kind bit no pass
    // listed it, so no frame set its clip plane or placed its parts.
    _Set(BRU_BLENDED);
    _Set2(BRU2_PORTALUNIT);
    State_ = PORTAL_OPENING | PORTAL_CLIPPLANE;
    OpenEnd_ = CloseStart_ = 0;
    GatePoint_ = {};
    GateNormal_ = {0, 1, 0};
    SetRenderOrder(10.0f);
}

FXPortalClass* FXPortalClass::LoadPortal(const std::string& meshKey, const std::string& id)
{
    SetName(id);
    // No model key: an empty gate (nothing to load, nothing to play).
    if (meshKey.empty()) return this;
    const std::string m = MeshEntryExpr(meshKey);
    const std::string path = LuaEvalStr(m + ".path"), name = LuaEvalStr(m + ".name");
    const std::string file = MeshModelFile(path, name);
    TCMTreeRef model = CMTreeManager().GetCMTree(file);
    if (!model) return this;
    SetCMTree(model);
    // The gate point is point01 and the normal runs from it towards point02: (0,0,0) and (0,0,4)
    // give (0,0,1). If a helper is missing, the value it would set stays as it was.
    CMHelperStruct* a = nullptr;
    CMHelperStruct* b = nullptr;
    if (model->FindHelper("point01", a) && a) GatePoint_ = a->Position;
    if (model->FindHelper("point02", b) && b) {
        TD3DXVector3 n;
        VecSub(b->Position, GatePoint_, n);
        // Two helpers on one point give no direction: the normal stays.
        if (VecLength(n) > 0) VecNormalizeTo(n, GateNormal_);
    }
    // Cuts the last three characters, so the path has to end in ".cm": "gate.cm" becomes
    // "gate.cma".
    const std::string animFile = file.substr(0, file.size() - 3) + ".cma";
    AnimTree_ = CMTreeManager().GetCMTree(animFile);
    if (AnimTree_) {
        AttachKeyAnimation(AnimTree_, "base");
        AddLampsFromCM(AnimTree_);
    }
    // Parts are numbered from fx1 without gaps: the first missing name ends the loop, so an fx4
    // behind a missing fx3 is not loaded. A part that is found but cannot be created is skipped
    // and the count goes on.
    for (int32_t i = 1;; ++i) {
        const std::string object = "fx" + std::to_string(i);
        GeomObjStruct* g = nullptr;
        if (!model->FindGeomObj(object, g)) break;
        MultiroleBRUClass* part = CreateMultiroleBRUFromCM(object, this, 0, 0, model);
        if (!part) continue;
        TBaseRenderUnit* unit = part;
        unit->_Set(BRU_BLENDED);
        unit->_Set2(BRU2_BLENDEDPART);
        if (AnimTree_) unit->AttachKeyAnimation(AnimTree_, object);
        if (const auto* list = unit->GetROList())
            for (TRenderObject* ro : *list)
                if (ROMaterialClass* mat = ro ? ro->GetMaterial(0) : nullptr) mat->SetTexturingTechnique(60);
        AddChild(unit);
        unit->_Set(BRU_VISIBLE);
    }
    // Without a scene track the duration and frame count are left alone; at their initial 0,
    // UpdateFrame holds the portal at its start.
    if (AnimTree_ && !AnimTree_->SceneTracks.empty()) {
        if (!AnimTree_->SceneAnimationRoot) {
            ReportError("CMAData.PAnimationRoot=nil", "mhl");
            return this;
        }
        const CMAnimationTrackStruct& track = *AnimTree_->SceneTracks.front();
        Duration_ = (track.EndFrame - track.StartFrame) / KeyFramesPerSecond;
        Frames_ = static_cast<int32_t>(track.AnimationKeys.size());
        // Default split until SetTimes replaces it: a 5 s track is open from 1.5 s and may close
        // from 3.5 s.
        OpenEnd_ = 0.3f * Duration_;
        CloseStart_ = 0.7f * Duration_;
    }
    return this;
}

void FXPortalClass::SetTimes(float openPercent, float closePercent)
{
    OpenPercent_ = openPercent;
    ClosePercent_ = closePercent;
    OpenEnd_ = openPercent * 0.01f * Duration_;
    CloseStart_ = closePercent * 0.01f * Duration_;
}

void FXPortalClass::UpdateFrame()
{
    // No length or no frames: the start (0/0 would be NaN).
    if (!(Duration_ > 0) || Frames_ <= 0) {
        Phase_ = 0;
        Frame_ = 0;
        return;
    }
    Phase_ = Time_ / Duration_;
    // Time_ is capped at Duration_ by Tick, so the result stays within 0 and Frames_ - 1: with 101
    // frames, phase 0.5 gives frame 50.
    Frame_ = static_cast<int32_t>(std::lround(float(Frames_ - 1) * Phase_));
}

void FXPortalClass::SetFromDescStruct(const FXDescrStruct* desc)
{
    if (!desc) return;
    Local_ = desc->PortalMatrix;
    SetPosition(desc->PortalPosition);
    // The gate faces against the second row (local y axis) of the placing matrix, which replaces
    // the normal taken from the model. A zero row leaves the earlier normal.
    TD3DXVector3 n{-Local_._21, -Local_._22, -Local_._23};
    if (VecLength(n) > 0) VecNormalizeTo(n, GateNormal_);
}

// The phase checks run in order within one tick, so a long step can cross several phases: with a
// close request pending, a jump past Duration_ ends the portal at once. A closed portal has none
// of the three phase bits and returns at the first line.
void FXPortalClass::Tick(float dt)
{
    if (!HasStateFlags(PORTAL_OPENING | PORTAL_OPEN | PORTAL_CLOSING)) return;
    Time_ += dt * 0.001f;
    if (HasStateFlags(PORTAL_OPENING) && Time_ >= OpenEnd_) {
        ClearStateFlags(PORTAL_OPENING);
        SetStateFlags(PORTAL_OPEN);
    }
    if (HasStateFlags(PORTAL_OPEN) && Time_ >= CloseStart_) {
        if (HasStateFlags(PORTAL_CLOSEREQUEST)) {
            ClearStateFlags(PORTAL_OPEN);
            SetStateFlags(PORTAL_CLOSING);
        } else {
            // Loops the open part: with limits of 1.5 s and 3.5 s, reaching 3.5 s jumps back to
            // 1.5 s and drops any overshoot. A close request therefore takes effect at the end of
            // the current round.
            Time_ = OpenEnd_;
        }
    }
    if (HasStateFlags(PORTAL_CLOSING) && Time_ >= Duration_) {
        SetStateFlags(PORTAL_CLOSED);
        ClearStateFlags(PORTAL_OPENING | PORTAL_OPEN | PORTAL_CLOSING);
        // Pending parents are handled while the portal still holds its children, before it
        // releases itself.
        ProcessPendingParents();
        ReleaseSelf();
        Time_ = Duration_;
    }
    Time_ = std::min(Time_, Duration_);
    UpdateFrame();
}

// Each part's own rotation is applied first, then the portal's, while the two translations are
// simply added: a portal at (100,0,0) and a part at (0,5,0) give (100,5,0). The result overwrites
// the matrix it was read from, so a second run on the same matrix would add the placement twice.
// Ships keep their own matrix.
void FXPortalClass::RenderSelf()
{
    RenderExtra();
    for (TBaseRenderUnit* child : ChildsBRU) {
        if (!child || child->_Is(BRU_SHIP)) continue;
        const TD3DXMatrix& own = child->GetLocalMatrix();
        TD3DXMatrix rotation = own;
        MatrixClearTranslation(rotation);
        TD3DXMatrix placed = Local_;
        placed._41 += own._41;
        placed._42 += own._42;
        placed._43 += own._43;
        TD3DXMatrix m;
        D3DXMatrixMultiply(m, rotation, placed);
        child->SetLocalMatrix(m);
    }
}

void FXPortalClass::RenderExtra()
{
    TBaseRenderUnit::RenderExtra();
    TD3DXVector3 p;
    VecTransform(p, GatePoint_, World_);
    Plane_[0] = GateNormal_.x;
    Plane_[1] = GateNormal_.y;
    Plane_[2] = GateNormal_.z;
    // Plane equation n·x + d = 0 through the gate point in world space. With normal (0,1,0) and a
    // gate point at y = 10, d is -10: a point at y = 12 gives 2 and is kept, one at y = 8 gives -2
    // and is cut. The normal is used as stored, without World_.
    Plane_[3] = -VecDot(GateNormal_, p);
    if (d3dd) {
        d3dd->SetClipPlane(0, Plane_);
        if (HasStateFlags(PORTAL_CLIPPLANE)) d3dd->SetRenderState(gfx::D3DRS_CLIPPLANEENABLE, gfx::D3DCLIPPLANE0);
    }
}

void FXPortalClass::RenderAfter()
{
    // The enable state is global to the device: left on, it would cut whatever is drawn after the
    // portal.
    if (d3dd) d3dd->SetRenderState(gfx::D3DRS_CLIPPLANEENABLE, 0);
    TBaseRenderUnit::RenderAfter();
}

bool FXPortalClass::CarriesUnit() const
{
    for (const TBaseRenderUnit* child : ChildsBRU)
        if (child && !child->_Is(BRU_DEAD) && child->GetPendingParent()) return true;
    return false;
}

void FXPortalClass::RenderInList(int16_t layer, uint16_t pass)
{
    // A carried ship is drawn in the solid pass, where the portal (blended)
    // had no entry: without this bracket it flew through the gate uncut.
    // Only the extra step opens it: the parts are placed once a frame, by
    // the blended pass's RenderSelf.
    TEngineClass* root = TEngine;
    // Decided once, before the subtree is listed, so the opening and the closing entry come as a
    // pair even if the children change in between.
    const bool bracket =
        root && pass == PASS_SOLID && layer == Layer_ && !IsSkippedInPass(PASS_BLENDED) && CarriesUnit();
    if (bracket) root->AppendToRenderList(this, RenderListUnitClass::KindExtra);
    TBaseRenderUnit::RenderInList(layer, pass);
    if (bracket) root->AppendToRenderList(this, RenderListUnitClass::KindAfter);
}

// Copies the running time and state too, so a copy of a portal in mid-animation goes on from the
// same moment. Plane_ is left out because RenderExtra computes it anew.
TBaseRenderUnit* FXPortalClass::CreateCopy(const TBRUClass& cls, TBaseRenderUnit* parent)
{
    TBaseRenderUnit* copy = TBaseRenderUnit::CreateCopy(cls, parent);
    if (auto* p = dynamic_cast<FXPortalClass*>(copy)) {
        p->Phase_ = Phase_;
        p->Frame_ = Frame_;
        p->State_ = State_;
        p->GatePoint_ = GatePoint_;
        p->GateNormal_ = GateNormal_;
        p->OpenEnd_ = OpenEnd_;
        p->CloseStart_ = CloseStart_;
        p->Time_ = Time_;
        p->Duration_ = Duration_;
        p->Frames_ = Frames_;
        p->AnimTree_ = AnimTree_;
        p->MeshKey_ = MeshKey_;
        p->OpenPercent_ = OpenPercent_;
        p->ClosePercent_ = ClosePercent_;
    }
    return copy;
}
