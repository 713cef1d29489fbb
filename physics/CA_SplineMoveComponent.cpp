/*
 * Moves a camera along nodes built from way points, where each node describes the stretch to the
 * node after it. SetWayPoints sorts the stretches into kinds and works out their lengths and
 * times; after Resume, Tick spends the frame's seconds segment by segment, placing the camera with
 * MoveStep and then aiming it with TurnStep. TSpline holds the sampled curve of one segment at a
 * time, so it has to be prepared again whenever a spline node becomes current. The look-at objects
 * and the done event are kept as handles and looked up when they are needed.
 */
#include "physics/CA_SplineMoveComponent.h"

#include <algorithm>

#include "core/eClasses.h"
#include "physics/CA_Camera.h"
#include "physics/PE_BasePhysicUnit.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_GameEvent.h"
#include "render/RE_Geometry.h"

namespace {

const TD3DXVector3 XAxis = {1, 0, 0};

TD3DXVector3 Sub(const TD3DXVector3& a, const TD3DXVector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
TD3DXVector3 AddScaled(const TD3DXVector3& a, const TD3DXVector3& b, float s)
{
    return {a.x + b.x * s, a.y + b.y * s, a.z + b.z * s};
}

// The tangents are the Segment vectors of the two nodes. Two neighbouring curves therefore share
// the tangent at their common node and join without a kink.
TD3DXVector3 Hermite(const TWayNode& a, const TWayNode& b, float s)
{
    TD3DXVector3 out;
    D3DXVec3Hermite(out, a.Position, a.Segment, b.Position, b.Segment, s);
    return out;
}

// Turns a node's stored rotation back into a vector, as the rotations were built from the same (1,
// 0, 0) axis.
TD3DXVector3 Turned(const TD3DXQuaternion& q)
{
    TD3DXVector3 out;
    VecRotateByQuaternion(q, XAxis, out);
    return out;
}

}  // namespace

// --- TSpline ---------------------------------------------------------------------------------

// Prepare divides by N - 1: fewer than two points could not hold a curve.
TSpline::TSpline(int n) : N_(std::max(n, 2)), Points_(static_cast<size_t>(N_)) {}

// Both nodes need their Segment filled in before this. It adds up N chords, whereas Prepare's
// table has N points and so N - 1 chords; the two totals can differ slightly.
float TSpline::SegmentLength(const TWayNode& a, const TWayNode& b) const
{
    float length = 0;
    TD3DXVector3 previous = a.Position;
    for (int k = 1; k <= N_; ++k) {
        const TD3DXVector3 p = Hermite(a, b, static_cast<float>(k) / static_cast<float>(N_));
        length += VecLength(Sub(p, previous));
        previous = p;
    }
    return length;
}

void TSpline::Prepare(const TWayNode& a, const TWayNode& b)
{
    Points_[0].Position = a.Position;
    Points_[0].Distance = 0;
    // The samples are even in the curve parameter, not in distance: with N = 5 they lie at 0,
    // 0.25, 0.5, 0.75 and 1. The running distances below make up for that.
    for (int i = 1; i < N_; ++i)
        Points_[static_cast<size_t>(i)].Position = Hermite(a, b, static_cast<float>(i) / static_cast<float>(N_ - 1));
    for (size_t i = 0; i + 1 < Points_.size(); ++i) {
        Points_[i].ToNext = Sub(Points_[i + 1].Position, Points_[i].Position);
        Points_[i + 1].Distance = Points_[i].Distance + VecLength(Points_[i].ToNext);
    }
    // The last sample has no successor; PointAtDistance does not interpolate from it.
    Points_.back().ToNext = b.Segment;
    Current_ = 0;
}

// Finds the two samples around d and goes straight between them: with samples at distances 4 and
// 6, d = 5 gives the midpoint. The search starts at the last hit, so d must not shrink between two
// calls of Prepare; a smaller d would run through to the last point. Coinciding samples fail the
// strict d < next, which keeps the division away from zero.
TD3DXVector3 TSpline::PointAtDistance(float d)
{
    for (size_t j = Current_; j + 1 < Points_.size(); ++j) {
        const Point& p = Points_[j];
        const float next = Points_[j + 1].Distance;
        if (p.Distance <= d && d < next) {
            Current_ = j;
            return AddScaled(p.Position, p.ToNext, (d - p.Distance) / (next - p.Distance));
        }
    }
    return Points_.back().Position;
}

// --- TSplineMoveComponent -----------------------------------------------------------------------

TSplineMoveComponent::TSplineMoveComponent(int n, ICameraPosition* camera)
    : Camera_(camera), Spline_(n), LookAt_(new TPhDynamicTargetObj())
{
}

TSplineMoveComponent::~TSplineMoveComponent()
{
    LookAt_->Free();
}

void TSplineMoveComponent::SetWayPoints(const TWayPointArray& points, TEngineObject* doneEvent)
{
    Nodes_.assign(points.size(), TWayNode{});
    // Has to follow the reset of the nodes, so that it finds no flags of the old path, and to
    // precede the line that stores the event, because it clears DoneEvent_.
    Rewind();
    void* intf = nullptr;
    DoneEvent_ = doneEvent && doneEvent->QueryInterface(IID_IGameEvent, &intf) && intf ? doneEvent->Handle() : 0;

    const size_t n = Nodes_.size();
    for (size_t i = 0; i < n; ++i) {
        const TWayPoint& w = points[i];
        TWayNode& node = Nodes_[i];
        node.Position = w.Position;
        QuaternionFromVectors(XAxis, w.Direction, node.DirRotation);
        TD3DXVector3 up = w.UpVector;
        if (up.x == 0 && up.y == 0 && up.z == 0) up = {0, 0, 1};
        QuaternionFromVectors(XAxis, up, node.UpRotation);
        node.Time = w.MoveTime;
        if (w.UseVelocity) {
            // A non-zero placeholder, so the node is not taken for a jump; the real time follows
            // once the length is known. Speed 0 gives time 0 and thus a jump.
            node.Time = 1.0f;
            if (w.Speed != 0) {
                node.Velocity = w.Speed;
                node.Flags |= WN_BYSPEED;
            } else {
                node.Time = 0;
            }
        }
        node.DirectionObj = w.DirectionObj;
        node.Flags |= w.DirectionObj ? WN_LOOKAT : WN_INTERPOLATE;
    }
    for (size_t i = 0; i < n; ++i) {
        TWayNode& node = Nodes_[i];
        if (i + 1 < n) {
            node.Segment = Sub(Nodes_[i + 1].Position, node.Position);
            node.Length = VecLength(node.Segment);
        } else if (i > 0) {
            // The last node borrows the previous segment, which gives the final curve an end
            // tangent. A lone way point keeps a zero segment.
            node.Segment = Nodes_[i - 1].Segment;
        }
    }
    for (size_t i = 0; i + 1 < n; ++i) {
        TWayNode& node = Nodes_[i];
        // The order of the tests decides: time 0 is a jump even when the length is 0 too, and a
        // curve is used only with more than two points. The last node gets none of these kinds.
        if (node.Time == 0)
            node.Flags |= WN_JUMP;
        else if (node.Length == 0)
            node.Flags |= WN_STAND;
        else if (n > 2 && points[i].UseSpline)
            node.Flags |= WN_SPLINE;
        else
            node.Flags |= WN_STRAIGHT;
    }
    for (size_t i = 0; i + 1 < n; ++i) {
        TWayNode& node = Nodes_[i];
        // The curve's length has to replace the straight one before the time is derived from it: a
        // curve of 120 at speed 40 takes 3 seconds.
        if (node.Flags & WN_SPLINE) node.Length = Spline_.SegmentLength(node, Nodes_[i + 1]);
        if (node.Flags & WN_BYSPEED) node.Time = node.Length / node.Velocity;
    }
    if (n == 0) return;
    const TWayNode& first = Nodes_[0];
    if ((first.Flags & WN_SPLINE) && n > 1) Spline_.Prepare(first, Nodes_[1]);
    if (first.Flags & WN_LOOKAT) Follow(first);
    Velocity_.Speed = first.Time != 0 ? first.Length / first.Time : 0;
    // The camera goes to the first point at once, although the move is still paused. The up vector
    // is set here and not again while the move runs.
    Camera_->SetPosition(first.Position);
    Camera_->SetDirection(Turned(first.DirRotation));
    Camera_->SetUpVector(Turned(first.UpRotation));
}

void TSplineMoveComponent::Rewind()
{
    // The event has to be handed over again through SetWayPoints if a rewound move is to fire it.
    // The camera itself stays where it is until a tick runs.
    DoneEvent_ = 0;
    Index_ = 0;
    Elapsed_ = 0;
    Distance_ = 0;
    Paused_ = true;
    // A rewind from a later segment would otherwise replay node 0 on that
    // segment's curve and with its look-at object.
    if (Nodes_.size() > 1) {
        const TWayNode& first = Nodes_[0];
        if (first.Flags & WN_SPLINE) Spline_.Prepare(first, Nodes_[1]);
        if (first.Flags & WN_LOOKAT) Follow(first);
        Velocity_.Speed = first.Time != 0 ? first.Length / first.Time : 0;
    }
}

void TSplineMoveComponent::Tick(float seconds)
{
    if (Paused_) return;
    // One pass a segment; the overshoot of each goes on into the next.
    while (Index_ < Nodes_.size()) {
        const float a = Elapsed_ + seconds;
        const float t = Nodes_[Index_].Time;
        if (!(a >= t)) {
            Elapsed_ = a;
            MoveStep(seconds);
            TurnStep();
            return;
        }
        // With 0.9 of 1.0 seconds elapsed and a tick of 0.3, part is 0.1 and the next segment
        // receives 0.2. A segment of time 0 uses up nothing and is passed within the same tick.
        const float overshoot = a - t;
        const float part = seconds - overshoot;
        Elapsed_ += part;
        MoveStep(part);
        TurnStep();
        // The last node has no stretch of its own: with four nodes the move ends when node 2 is
        // finished.
        if (Index_ + 2 < Nodes_.size()) {
            NextNode();
            seconds = overshoot;
            continue;
        }
        // Last act: the event may set new way points.
        FireDone();
        return;
    }
}

void TSplineMoveComponent::NextNode()
{
    ++Index_;
    Elapsed_ = 0;
    // Goes together with Prepare, which sets the curve's search index back to the start.
    Distance_ = 0;
    const TWayNode& node = Nodes_[Index_];
    Velocity_.Speed = node.Time != 0 ? node.Length / node.Time : 0;
    if (node.Flags & WN_LOOKAT) Follow(node);
    if ((node.Flags & WN_SPLINE) && Index_ + 1 < Nodes_.size()) Spline_.Prepare(node, Nodes_[Index_ + 1]);
}

// Tick has to advance Elapsed_ first, because the straight branch works from it: 1 of 4 seconds
// puts the camera a quarter along. The spline branch adds up distance from x instead. Neither
// divides by zero, since SetWayPoints marks time 0 as a jump.
void TSplineMoveComponent::MoveStep(float x)
{
    const TWayNode& node = Nodes_[Index_];
    if (node.Flags & WN_SPLINE) {
        Distance_ += (node.Length / node.Time) * x;
        Camera_->SetPosition(Spline_.PointAtDistance(Distance_));
    } else if (node.Flags & WN_STRAIGHT) {
        Camera_->SetPosition(AddScaled(node.Position, node.Segment, Elapsed_ / node.Time));
    } else if ((node.Flags & WN_JUMP) && Index_ + 1 < Nodes_.size()) {
        Camera_->SetPosition(Nodes_[Index_ + 1].Position);
    }
}

// Runs after MoveStep, because the look-at direction is measured from the camera's new position.
void TSplineMoveComponent::TurnStep()
{
    const TWayNode& node = Nodes_[Index_];
    if ((node.Flags & WN_INTERPOLATE) && Index_ + 1 < Nodes_.size()) {
        // Without a duration the view takes the next node's direction at once.
        const float t = node.Time != 0 ? Elapsed_ / node.Time : 1.0f;
        TD3DXQuaternion q;
        D3DXQuaternionSlerp(q, node.DirRotation, Nodes_[Index_ + 1].DirRotation, t);
        Camera_->SetDirection(Turned(q));
    }
    if ((node.Flags & WN_LOOKAT) && Looking_) {
        TD3DXVector3 target, eye;
        if (LookAt_->GetPos(target)) {
            Camera_->GetPosition(eye);
            Camera_->SetDirection(Sub(target, eye));
        }
    }
}

void TSplineMoveComponent::Follow(const TWayNode& node)
{
    // By handle: a unit gone since the way points were set keeps the view
    // where it is rather than following freed memory.
    TBaseRenderUnit* unit = FindObjectByHandleAs<TBaseRenderUnit>(node.DirectionObj);
    // If the unit is gone, LookAt_ keeps its old target, but this flag stops TurnStep from using
    // it.
    Looking_ = unit != nullptr;
    if (unit) LookAt_->SetTarget(unit);
}

void TSplineMoveComponent::FireDone()
{
    const uint32_t handle = DoneEvent_;
    // Cleared before the call: the event may store a new handle through SetWayPoints, and clearing
    // it afterwards would wipe that one. It also keeps later ticks at the end of the path from
    // firing again.
    DoneEvent_ = 0;
    TEngineObject* obj = handle ? FindObjectByHandle(handle) : nullptr;
    void* intf = nullptr;
    if (obj && obj->QueryInterface(IID_IGameEvent, &intf) && intf) static_cast<IGameEvent*>(intf)->Event();
}
