/*
 * Plays one track of recorded matrices on a render unit. SetTrack turns the track's length into a
 * duration, Tick moves a looping clock and picks a key from the elapsed fraction, and PickMatrix
 * hands that key out, plain or inverted, to Tick and to GetMatrix. The constructor puts the object
 * in the updater, so it may be ticked before SetTrack has run, and then does nothing. The track is
 * only pointed at, so the tree holding it has to outlive that pointer.
 */
#include "render/RE_KeyAnimation.h"

#include <cmath>

#include "render/RE_BaseRenderUnit.h"
#include "render/RE_Scene.h"

namespace {

// Frames between start and end; false when the file's floats cannot be a
// length.
bool TrackSpan(const CMAnimationTrackStruct& track, double& span)
{
    if (!std::isfinite(track.StartFrame) || !std::isfinite(track.EndFrame)) return false;
    // The open bounds below fit truncation toward zero: -2147483648.5 still becomes -2147483648,
    // while 2147483648.0 would not fit.
    span = double(track.EndFrame) - double(track.StartFrame);
    // Truncating a float outside the int32 range is undefined.
    return span > -2147483649.0 && span < 2147483648.0;
}

}  // namespace

int32_t CMTrackFrameCount(const CMAnimationTrackStruct& track)
{
    double span = 0;
    return TrackSpan(track, span) ? static_cast<int32_t>(span) : 0;
}

float CMTrackFrames(const CMAnimationTrackStruct& track)
{
    double span = 0;
    return TrackSpan(track, span) ? static_cast<float>(span) : 0.0f;
}

const CMAnimationTrackStruct* CMFindKeyTrack(const CMTreeClass& tree, const std::string& name)
{
    if (GeomObjStruct* o = nullptr; tree.FindGeomObj(name, o)) return o->Track.get();
    if (CMHelperStruct* h = nullptr; tree.FindHelper(name, h)) return h->Track.get();
    if (CMLightStruct* l = nullptr; tree.FindLight(name, l)) return l->Track.get();
    if (CMCameraStruct* c = nullptr; tree.FindCamera(name, c)) return c->Track.get();
    CMAnimationTrackStruct* t = nullptr;
    return tree.FindAnimationTrack(name, t) ? t : nullptr;
}

SimpleKeyAnimationClass::SimpleKeyAnimationClass(TBaseRenderUnit* carrier, std::string trackName)
    : ClamClass(carrier), TrackName_(std::move(trackName))
{
    IUpdaterTicks->Add(this);
}

bool SimpleKeyAnimationClass::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_IKeyAnimation || iid == IID_ICreateCopy) {
        *out = static_cast<IKeyAnimation*>(this);
        return true;
    }
    if (iid == IID_IUpdatableInterface) {
        *out = static_cast<IUpdatableInterface*>(this);
        return true;
    }
    return ClamClass::QueryInterface(iid, out);
}

void SimpleKeyAnimationClass::Free()
{
    TrackName_.clear();
    Duration_ = 0;
    // The track pointer goes before the tree reference that may be keeping its target alive.
    Track_ = nullptr;
    Flags_ = 0;
    Tree_.reset();
    ClamClass::Free();
}

TEngineObject* SimpleKeyAnimationClass::CreateCopy(TBaseRenderUnit* carrier)
{
    auto* copy = new SimpleKeyAnimationClass(carrier, TrackName_);
    // The copy shares the tree, which keeps the track it is about to point at alive. Its own clock
    // starts at 0.
    copy->Tree_ = Tree_;
    copy->SetTrack(Track_);
    copy->Flags_ = Flags_;
    return copy;
}

bool SimpleKeyAnimationClass::SetTrack(const CMAnimationTrackStruct* track)
{
    if (!track) return false;
    Track_ = track;
    FrameCount_ = CMTrackFrameCount(*track);
    // Keys play at 30 frames a second: frames 0 to 60 last 2 seconds.
    Duration_ = float(FrameCount_) / 30.0f;
    return true;
}

void SimpleKeyAnimationClass::Tick(float dt)
{
    if (!Track_ || (DesktopPauseFlag && DesktopPauseFlag())) return;
    // A zero-length (or backwards) track has no moment to pick: dividing by
    // its duration would give a NaN phase and truncate it into a key.
    if (!(Duration_ > 0)) {
        Time_ = 0;
        Phase_ = 0;
        CurrentKey_ = 0;
        return;
    }
    Time_ += dt * 0.001f;
    // Negated so that a NaN time starts the track again too.
    if (!(Time_ < Duration_)) Time_ = 0;
    Phase_ = Time_ / Duration_;
    if (Phase_ > 1) Phase_ = 1;
    const size_t n = Track_->AnimationKeys.size();
    // With 61 keys and a phase of 0.5 this picks key 30. A negative clock can give a negative key,
    // which PickMatrix refuses.
    CurrentKey_ = n > 0 ? static_cast<int32_t>(double(n - 1) * double(Phase_)) : 0;
    TBaseRenderUnit* carrier = GetCarrier();
    if ((Flags_ & KEYANIM_KEEPCARRIER) || !carrier) return;
    TD3DXMatrix m;
    if (PickMatrix(m)) carrier->SetLocalMatrix(m);
}

bool SimpleKeyAnimationClass::PickMatrix(TD3DXMatrix& out)
{
    if (!Track_ || CurrentKey_ < 0 || size_t(CurrentKey_) >= Track_->AnimationKeys.size()) return false;
    const TD3DXMatrix& key = Track_->AnimationKeys[size_t(CurrentKey_)].Matrix;
    if (!(Flags_ & KEYANIM_INVERSE)) {
        out = key;
        return true;
    }
    TD3DXMatrix inv;
    if (!D3DXMatrixInverse(inv, nullptr, key)) return false;
    // The translation row is the carrier's own, so only the upper 3x3 part of the inverse takes
    // effect.
    if (TBaseRenderUnit* carrier = GetCarrier()) {
        const TD3DXMatrix& own = carrier->GetLocalMatrix();
        inv._41 = own._41;
        inv._42 = own._42;
        inv._43 = own._43;
    }
    out = inv;
    return true;
}
