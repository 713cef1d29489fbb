#pragma once
// The camera's spline move: carries the camera along way points on Hermite
// curves or straight segments, per segment by a time or a speed, turning the
// view between the points' directions or keeping it on an object.
//
// - SetWayPoints builds one node per way point and waits paused at node 0;
// - Tick carries the overshoot of a segment into the next ones;
// - the done event fires once, as the last act of the tick that ends the move.
#include <cstdint>
#include <vector>

#include "render/RE_Math.h"

class ICameraPosition;
class TEngineObject;
class TPhDynamicTargetObj;

// One way point as the camera tracks hand it over.
struct TWayPoint {
    TD3DXVector3 Position;
    TD3DXVector3 Direction;    // of view at this point
    TD3DXVector3 UpVector;     // zero counts as (0, 0, 1)
    float MoveTime = 0;        // seconds to the next point
    float Speed = 0;           // instead of the move time with use velocity
    uint8_t UseSpline = 0;
    uint8_t UseVelocity = 0;
    uint32_t DirectionObj = 0; // handle id of a render unit to look at, 0 for none
};
using TWayPointArray = std::vector<TWayPoint>;

// Node flags.
inline constexpr uint64_t WN_SPLINE = 1;       // curve to the next node
inline constexpr uint64_t WN_STRAIGHT = 2;     // straight line to it
inline constexpr uint64_t WN_STAND = 4;        // no movement (length 0)
inline constexpr uint64_t WN_JUMP = 8;         // time 0: at the next node at once
inline constexpr uint64_t WN_LOOKAT = 16;      // look at the direction object
inline constexpr uint64_t WN_INTERPOLATE = 32; // turn toward the next node's direction
inline constexpr uint64_t WN_BYSPEED = 128;    // time from the speed

struct TWayNode {
    TD3DXVector3 Position;
    TD3DXVector3 Segment;       // next position - this one (the last node repeats the previous)
    TD3DXQuaternion DirRotation; // (1, 0, 0) onto the direction
    TD3DXQuaternion UpRotation;  // (1, 0, 0) onto the up vector
    float Time = 0;             // seconds
    float Velocity = 0;
    float Length = 0;           // |segment|, or the curve's length
    uint64_t Flags = 0;
    uint32_t DirectionObj = 0;  // handle id, looked up when the node starts
};
using TWayNodeArray = std::vector<TWayNode>;

// The speed on spline segments (length / time of the current node).
struct TSplineVelocityComponent {
    float Speed = 0;
};

// The curve of one spline segment, sampled at N points.
class TSpline {
public:
    explicit TSpline(int n);
    int Resolution() const { return N_; }
    // The sum of N chords of the Hermite curve from a to b.
    float SegmentLength(const TWayNode& a, const TWayNode& b) const;
    // Samples the curve from a to b with distances along it; index 0.
    void Prepare(const TWayNode& a, const TWayNode& b);
    // The point at curve distance d, searching on from the current index;
    // the last point when d is beyond the curve.
    TD3DXVector3 PointAtDistance(float d);

    struct Point {
        TD3DXVector3 Position;
        TD3DXVector3 ToNext;
        float Distance = 0;
    };
    const std::vector<Point>& Points() const { return Points_; }

private:
    int N_;
    size_t Current_ = 0;
    std::vector<Point> Points_;
};

class TSplineMoveComponent {
public:
    // No nodes, a curve of n points, not paused.
    TSplineMoveComponent(int n, ICameraPosition* camera);
    ~TSplineMoveComponent();
    TSplineMoveComponent(const TSplineMoveComponent&) = delete;
    TSplineMoveComponent& operator=(const TSplineMoveComponent&) = delete;

    // doneEvent: an engine object with IGameEvent, or nil; held by handle.
    // Puts the camera at the first point and waits for Resume.
    void SetWayPoints(const TWayPointArray& points, TEngineObject* doneEvent);
    // Seconds.
    void Tick(float seconds);
    // Done event dropped, back to node 0, paused.
    void Rewind();
    void Resume() { Paused_ = false; }

    // --- State, for tests ---
    const TWayNodeArray& Nodes() const { return Nodes_; }
    size_t NodeIndex() const { return Index_; }
    bool Paused() const { return Paused_; }
    float Elapsed() const { return Elapsed_; }
    uint32_t DoneEvent() const { return DoneEvent_; }
    const TSplineVelocityComponent& Velocity() const { return Velocity_; }

private:
    // One segment's part of a tick; true when the move ended in it.
    bool TickSegment(float& seconds);
    void NextNode();
    void MoveStep(float x);
    void TurnStep();
    // The look-at target follows the node's direction object, if it still lives.
    void Follow(const TWayNode& node);
    void FireDone();

    ICameraPosition* Camera_;
    float Elapsed_ = 0;   // in the current segment, seconds
    float Distance_ = 0;  // along the current curve
    TSplineVelocityComponent Velocity_;
    TWayNodeArray Nodes_;
    TSpline Spline_;
    size_t Index_ = 0;
    bool Paused_ = false;
    uint32_t DoneEvent_ = 0;         // handle id
    TPhDynamicTargetObj* LookAt_;    // owned
    bool Looking_ = false;           // the look-at target follows a live unit
};
