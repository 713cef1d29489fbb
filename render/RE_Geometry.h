#pragma once
// Geometry helpers on the math records: vector arithmetic, matrix axes,
// intersection tests, bases from directions, random directions, spherical
// angles and projection into the 1024 x 768 interface space.
//
// Every output argument may be the same record as an input. Matrices follow
// the row-vector convention of RE_Math.h: MatrixGetAxes/SetAxes work on rows,
// MatrixNormalizeAxes/GetScale/ScaleAxes on the columns of the 3 x 3 part.
#include <array>
#include <cstdint>
#include <vector>

#include "render/RE_Math.h"

class TBaseRenderUnit;

// Double-precision vector of the physics side.
struct TVector3d {
    double x = 0, y = 0, z = 0;
};

// --- Vector arithmetic --------------------------------------------------------------

// The small ones are defined here so the per-ship loops need no calls.
inline TD3DXVector3 MakeVector(float x, float y, float z) { return {x, y, z}; }
inline void VecAdd(const TD3DXVector3& a, const TD3DXVector3& b, TD3DXVector3& out) { Vec3Add(a, b, out); }
inline void VecSub(const TD3DXVector3& a, const TD3DXVector3& b, TD3DXVector3& out) { Vec3Subtract(a, b, out); }
// b - a.
inline void VecFromTo(const TD3DXVector3& a, const TD3DXVector3& b, TD3DXVector3& out) { Vec3Subtract(b, a, out); }
inline void VecScale(const TD3DXVector3& v, TD3DXVector3& out, float s) { Vec3Scale(v, out, s); }
inline void VecNegate(TD3DXVector3& v) { v = {-v.x, -v.y, -v.z}; }
inline void VecNormalize(TD3DXVector3& v) { D3DXVec3Normalize(v, v); }
inline void VecNormalizeTo(const TD3DXVector3& v, TD3DXVector3& out) { D3DXVec3Normalize(out, v); }
inline float VecLength(const TD3DXVector3& v) { return Vec3Length(v); }
inline float VecDot(const TD3DXVector3& a, const TD3DXVector3& b) { return Vec3Dot(a, b); }
inline void VecCross(const TD3DXVector3& a, const TD3DXVector3& b, TD3DXVector3& out) { Vec3Cross(a, b, out); }
// a x b with its z negated.
inline void VecCrossNegZ(const TD3DXVector3& a, const TD3DXVector3& b, TD3DXVector3& out)
{
    Vec3Cross(a, b, out);
    out.z = -out.z;
}
// acc += (a - b) x s.
void VecAddScaledDiff(const TD3DXVector3& a, const TD3DXVector3& b, TD3DXVector3& acc, float s);
inline void VecCopy(const TD3DXVector3& src, TD3DXVector3& dst) { dst = src; }
// a + (b - a) x t.
void VecLerp(const TD3DXVector3& a, const TD3DXVector3& b, TD3DXVector3& out, float t);
// Cosine of the angle between a and b; 0 when either is zero.
float VecCosAngle(const TD3DXVector3& a, const TD3DXVector3& b);
// Radians, 0 .. pi: AngleOfCosine(ClampedCosAngle(a, b)).
float VecAngleBetween(const TD3DXVector3& a, const TD3DXVector3& b);
// VecCosAngle clamped to -1 .. 1 (a NaN gives 1), so its arc cosine is never NaN.
float ClampedCosAngle(const TD3DXVector3& a, const TD3DXVector3& b);
inline float AngleOfCosine(float c) { return std::acos(c); }
TVector3d MakeVectorD(double x, double y, double z);
void VecAddD(const TVector3d& a, const TVector3d& b, TVector3d& out);
// 0 when below 1e-7.
double VecLengthD(const TVector3d& v);
void VecToVecD(const TD3DXVector3& v, TVector3d& out);
TD3DXQuaternion MakeVector4(double x, double y, double z, double w);

// --- Transforms -----------------------------------------------------------------------

// v = xyz of (v, 1) x M, without division by w.
void VecTransformInPlace(TD3DXVector3& v, const TD3DXMatrix& m);
void VecTransform(TD3DXVector3& out, const TD3DXVector3& v, const TD3DXMatrix& m);
// VecTransform(a, M) + b.
void VecTransformAndOffset(const TD3DXVector3& a, const TD3DXVector3& b, const TD3DXMatrix& m,
                           TD3DXVector3& out);
// A world point into the frame of M (by the inverse of M); a singular M gives
// the zero vector.
void VecInverseTransformCoord(const TD3DXVector3& v, const TD3DXMatrix& m, TD3DXVector3& out);
// v by D3DXMatrixRotationAxis(axis, -angle).
void VecRotateAroundAxis(const TD3DXVector3& v, const TD3DXVector3& axis, TD3DXVector3& out, float angle);
// Vector part of q^-1-conjugation in the D3DX product order: the same turn as
// VecRotateAroundAxis with the axis and angle q was made from.
void VecRotateByQuaternion(const TD3DXQuaternion& q, const TD3DXVector3& v, TD3DXVector3& out);
// The rotation that VecRotateByQuaternion uses to turn a onto b's direction.
void QuaternionFromVectors(const TD3DXVector3& a, const TD3DXVector3& b, TD3DXQuaternion& out);
// Yaw in 0 .. 2 pi in the x-z plane, pitch = arcsin of the normalised y;
// either output may be null.
void VecToAngles(const TD3DXVector3& v, float* yaw, float* pitch);

// --- Matrix helpers -------------------------------------------------------------------

// Columns of the 3 x 3 part made unit length (a zero column stays zero).
void MatrixNormalizeAxes(TD3DXMatrix& m);
void MatrixGetScale(const TD3DXMatrix& m, TD3DXVector3& out);
// Columns 1, 2, 3 times s.x, s.y, s.z.
void MatrixScaleAxes(TD3DXMatrix& m, const TD3DXVector3& s);
void MatrixTranslate(TD3DXMatrix& m, const TD3DXVector3& v);
void MatrixClearTranslation(TD3DXMatrix& m);
void MatrixGetTranslation(const TD3DXMatrix& m, TD3DXVector3& out);
void MatrixSetTranslation(TD3DXMatrix& m, const TD3DXVector3& v);
// Rows 1, 2, 3; null outputs or inputs are skipped.
void MatrixGetAxes(const TD3DXMatrix& m, TD3DXVector3* x, TD3DXVector3* y, TD3DXVector3* z);
void MatrixSetAxes(TD3DXMatrix& m, const TD3DXVector3* x, const TD3DXVector3* y, const TD3DXVector3* z);
// Orientation of an object at eye facing target (no translation).
void MatrixLookAtRotation(const TD3DXVector3& eye, const TD3DXVector3& target, const TD3DXVector3& up,
                          TD3DXMatrix& out);
// Rows 1, 2, 3 of out := direction, side, up (the rest of out is untouched).
// A zero direction is taken as (1, 0, 0). When up is parallel to the
// direction, the up vectors (0, 1, 0), (1, 0, 0), (0, 0, 1) are tried in turn
// and the result is false: false means a substitute up vector was used.
bool MatrixGetBasisForDirVect(const TD3DXVector3& direction, const TD3DXVector3& up, TD3DXMatrix& out);
// MatrixGetBasisForDirVect(direction, (0, 0, 1), out), bit for bit: that up
// vector's normalise gives it back, so it is not made.
bool MatrixGetBasisForDirZUp(const TD3DXVector3& direction, TD3DXMatrix& out);

// --- Tests and constructions ----------------------------------------------------------

// |p - c|^2 < r^2.
bool PointInSphere(const TD3DXVector3& p, const TD3DXVector3& c, float r);
// |c1 - c2| < r1 + r2.
bool SpheresIntersect(const TD3DXVector3& c1, const TD3DXVector3& c2, float r1, float r2);
// The point of the line a-b nearest p, and its parameter t (not clamped);
// a = b gives the point b and t = 0.5.
void ClosestPointOnLine(const TD3DXVector3& a, const TD3DXVector3& b, const TD3DXVector3& p, float& t,
                        TD3DXVector3& out);
// The line through a and b (not only the segment) against the sphere. True:
// hit is the entry point on a's side, fraction its distance from a over
// |b - a|. False: hit and fraction hold the line's point nearest the centre
// (unless the segment is shorter than 1e-6). inside: a or b lies in the
// sphere. fraction and inside may be null.
bool IntersectSegmentSphere(const TD3DXVector3& a, const TD3DXVector3& b, const TD3DXVector3& centre, float radius,
                            float* fraction, TD3DXVector3& hit, bool* inside);
// The point of the line a-b nearest the centre lies between a and b and
// within the radius.
bool SegmentHitsSphere(const TD3DXVector3& a, const TD3DXVector3& b, const TD3DXVector3& centre, float radius);
// Segment p-q against the triangle w0 w1 w2, from either side; hit is set
// only on a hit.
bool IntersectSegmentTriangle(const TD3DXVector3& p, const TD3DXVector3& q, const TD3DXVector3& w0,
                              const TD3DXVector3& w1, const TD3DXVector3& w2, TD3DXVector3& hit);
// Signed distance of p from the plane through planePoint (times |normal|).
float PointPlaneDistance(const TD3DXVector3& p, const TD3DXVector3& planePoint, const TD3DXVector3& normal);
// Direction of v within the plane spanned by a and b (unit length); v itself
// when a and b are parallel.
void ProjectOntoPlane(const TD3DXVector3& v, const TD3DXVector3& a, const TD3DXVector3& b, TD3DXVector3& out);
void TriangleBoundingSphere(float& radius, TD3DXVector3& centre, const TD3DXVector3& a, const TD3DXVector3& b,
                            const TD3DXVector3& c);
// The corners of the box with opposite corners a and b, in a fixed order.
void BoxCorners(const TD3DXVector3& a, const TD3DXVector3& b, std::array<TD3DXVector3, 8>& out);
// The 12 triangles of that box, 36 points.
void BoxToTriangles(const TD3DXVector3& a, const TD3DXVector3& b, std::array<TD3DXVector3, 36>& out);
// p through M (usually view x projection) into the 1024 x 768 interface
// space; out.z is the clip z before division by w. A w of 0 gives the centre.
void WorldToScreen(const TD3DXVector3& p, const TD3DXMatrix& m, TD3DXVector3& out);
// Visible screen area of the box, in interface pixels.
float BoxScreenArea(const TD3DXVector3& a, const TD3DXVector3& b, const TD3DXMatrix& m);
// A far point (9999999 out) of the pick ray through the interface pixel x, y
// (0..1024, 0..768) for a camera at eye; projection is the device's current
// projection transform.
bool ScreenPointToRay(TD3DXVector3& out, const TD3DXVector3& eye, const TD3DXVector3& direction, float x, float y,
                      const TD3DXVector3& up, const TD3DXMatrix& projection);
// A unit vector at angle (radians) from direction, turned about it by a
// random whole number of radians 0..6.
void RandomVectorInCone(const TD3DXVector3& direction, TD3DXVector3& out, float angle);
void RandomUnitVector(TD3DXVector3& out);
// Azimuth (0 .. 2 pi, in the vI-vJ plane from vI towards vJ) and polar angle
// (from vK) of v; frame vectors default to the world axes. Every pointer may
// be null. Zero vectors are reported ("mhl").
void CalcSphericAngles(const TD3DXVector3& v, float* azimuth, float* polar, const TD3DXVector3* vI = nullptr,
                       const TD3DXVector3* vJ = nullptr, const TD3DXVector3* vK = nullptr);

// --- Groups of render units -------------------------------------------------------------

// The mean of the units' world positions. An empty list is a fatal report;
// empty entries do not count.
void CalcBRUGroupCenter(TD3DXVector3& out, const std::vector<TBaseRenderUnit*>& units);
// The index of the unit whose world position is nearest to point (the first
// of equals); largest, when given, gets the largest of the distances. An
// empty list is a fatal report (and -1); empty entries are passed over.
int32_t CalcNearestBRU(const TD3DXVector3& point, const std::vector<TBaseRenderUnit*>& units,
                       float* largest = nullptr);
