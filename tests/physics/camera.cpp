// The camera's view and projection: the pose, pinned poses, overrides, the
// mirrored projection, matrices for another pose, the derived values, and
// the camera as a viewport's camera on the recording device.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "core/VarManager.h"
#include "physics/CA_Camera.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_Geometry.h"
#include "render/RE_Viewport.h"
#include "support/TestSupport.h"
#include "tests/render/DeviceKit.h"

namespace {

// Angles go into SetFOV in degrees, but the matrix helpers want radians, so the expected
// projections convert 75 degrees to about 1.309 with this constant.
constexpr float Pi = 3.14159265f;

// Walks the matrix as 16 consecutive floats starting at _11, row by row, so a failure at element
// 14 means _43. The tolerance is absolute; tests on products of matrices pass a wider one.
void ExpectNear(const TD3DXMatrix& a, const TD3DXMatrix& b, float eps = 1e-5f)
{
    for (int i = 0; i < 16; ++i) EXPECT_NEAR((&a._11)[i], (&b._11)[i], eps) << "element " << i;
}

// Gives one test a camera at a chosen screen size. It borrows the global SetupConfig for its
// lifetime, so the previous settings come back even when an assertion leaves the test early.
class TCameraScope {
public:
    explicit TCameraScope(float width = 800, float height = 600)
    {
        Saved_ = SetupConfig;
        SetupConfig.Width = int32_t(width);
        SetupConfig.Height = int32_t(height);
        // Must follow the two size assignments: a new camera takes its viewport size from
        // SetupConfig, so 1024 x 768 there is what GetViewportWidth and GetViewportHeight return.
        Camera = new CameraClass("generic");
    }
    ~TCameraScope()
    {
        Camera->Free();
        SetupConfig = Saved_;
    }
    // Owned by the scope, which ends it through Free; tests must neither free it nor keep it past
    // the scope.
    CameraClass* Camera;

private:
    TSetupConfig Saved_;
};

TEST(Camera, StartsAtTheOriginLookingAlongX)
{
    TCameraScope scope(1024, 768);
    CameraClass& c = *scope.Camera;
    EXPECT_EQ(c.GetName(), "generic");
    EXPECT_EQ(c.GetFOV(), 75.0f);
    EXPECT_EQ(c.GetViewportWidth(), 1024.0f);
    EXPECT_EQ(c.GetViewportHeight(), 768.0f);
    EXPECT_TRUE(c.TestFlags(CAM_USERCONTROL));
    EXPECT_TRUE(c.TestFlags(CAM_FLUCTUATION));
    EXPECT_FALSE(c.TestFlags(CAM_PINNED | CAM_FREELOOK));
    EXPECT_EQ(c.GetDistance(), 650.0f);
    TD3DXVector3 v;
    c.GetDirection(v);
    EXPECT_EQ(v.x, 1);
    c.GetUpVector(v);
    EXPECT_EQ(v.z, 1);
    void* p = nullptr;
    EXPECT_TRUE(c.QueryInterface(IID_ICameraPosition, &p));
    // With several base classes an interface pointer need not equal the object's own address, so
    // the result is compared with the cast base and not with &c.
    EXPECT_EQ(p, static_cast<ICameraPosition*>(&c));
    EXPECT_TRUE(c.QueryInterface(IID_ICameraMatrices, &p));
}

TEST(Camera, TransformsFromThePose)
{
    TCameraScope scope(800, 600);
    CameraClass& c = *scope.Camera;
    c.SetPosition({10, 20, 30});
    c.SetTarget({110, 20, 30});
    // No eye or offset override is given, so the camera's own pose is used. The last two arguments
    // are the near and far planes that the expected projection repeats.
    c.SetTransforms(false, nullptr, nullptr, 3, 150000);
    TD3DXMatrix view, expectedView;
    c.GetViewMatrix(view);
    D3DXMatrixLookAtLH(expectedView, {10, 20, 30}, {110, 20, 30}, {0, 0, 1});
    ExpectNear(view, expectedView);
    TD3DXMatrix projection, expected;
    c.GetProjectionMatrix(projection);
    // The negative aspect ratio does the mirroring. The vertical scale is cot(37.5 degrees), about
    // 1.303, and the horizontal one is that divided by -1.333, about -0.977, so only _11 changes
    // sign.
    D3DXMatrixPerspectiveFovLH(expected, 75 * Pi / 180, -800.0f / 600.0f, 3, 150000);
    ExpectNear(projection, expected);
    EXPECT_LT(projection._11, 0) << "mirrored horizontally";
    EXPECT_GT(projection._22, 0);
    TD3DXMatrix inverse, product;
    c.GetInverseViewMatrix(inverse);
    D3DXMatrixMultiply(product, view, inverse);
    // The product adds up the rounding of two matrices, hence a tolerance ten times wider than the
    // default.
    ExpectNear(product, IdentityMatrix, 1e-4f);
    TD3DXMatrix orientation, expectedOrientation;
    c.GetRotationMatrix(orientation);
    MatrixLookAtRotation({10, 20, 30}, {110, 20, 30}, {0, 0, 1}, expectedOrientation);
    ExpectNear(orientation, expectedOrientation);
}

TEST(Camera, OverridesAndTheOrigin)
{
    TCameraScope scope;
    CameraClass& c = *scope.Camera;
    c.SetPosition({5, 5, 5});
    c.SetDirection({0, 1, 0});
    const TD3DXVector3 eye{1, 2, 3}, offset{0, 0, -10};
    // The override below looks straight down -Z, parallel to the default up vector, and a look-at
    // matrix has no side axis then. Up along +X keeps it defined.
    c.SetUpVector({1, 0, 0});
    c.SetTransforms(false, &eye, &offset, 3, 150000);
    TD3DXMatrix view, expected;
    c.GetViewMatrix(view);
    // The eye override replaces the stored (5, 5, 5) and the offset replaces the direction: (1, 2,
    // 3) + (0, 0, -10) gives the target (1, 2, -7).
    MatrixLookAtRoll(eye, {1, 2, -7}, {1, 0, 0}, 0, expected);
    ExpectNear(view, expected);
    c.SetUpVector({0, 0, 1});
    // The first argument puts the eye at the origin but keeps the stored direction, so the target
    // is (0, 1, 0). The overrides of the previous call must leave no trace.
    c.SetTransforms(true, nullptr, nullptr, 3, 150000);
    c.GetViewMatrix(view);
    D3DXMatrixLookAtLH(expected, {0, 0, 0}, {0, 1, 0}, {0, 0, 1});
    ExpectNear(view, expected);
}

TEST(Camera, PinnedPoseComesBackForTheTransforms)
{
    TCameraScope scope;
    CameraClass& c = *scope.Camera;
    c.SetPosTarget({0, 0, 100}, {50, 0, 100});
    EXPECT_TRUE(c.TestFlags(CAM_PINNED));
    TD3DXVector3 d;
    c.GetDirection(d);
    // The direction is target minus eye at full length, 50 here, not a unit vector.
    EXPECT_EQ(d.x, 50);
    // Moves the eye away on purpose: while the pose is pinned, SetTransforms has to bring back (0,
    // 0, 100) and with it the pinned view.
    c.SetPosition({9, 9, 9});
    c.SetTransforms(false, nullptr, nullptr, 3, 150000);
    TD3DXVector3 eye;
    c.GetPosition(eye);
    EXPECT_EQ(eye.z, 100) << "the pinned eye";
    TD3DXMatrix view, expected;
    c.GetViewMatrix(view);
    D3DXMatrixLookAtLH(expected, {0, 0, 100}, {50, 0, 100}, {0, 0, 1});
    ExpectNear(view, expected);
}

TEST(Camera, MatricesForAnotherPoseLeaveTheCameraAlone)
{
    TCameraScope scope(800, 400);
    CameraClass& c = *scope.Camera;
    c.SetTransforms(false, nullptr, nullptr, 3, 150000);
    TD3DXMatrix before;
    c.GetViewMatrix(before);
    TD3DXMatrix view, projection, orientation;
    const TD3DXVector3 eye{0, 0, 10};
    c.CalcViewProjMatrices(&view, &projection, &orientation, &eye, {0, 1, 0});
    TD3DXMatrix expected;
    D3DXMatrixLookAtLH(expected, eye, {0, 1, 10}, {0, 0, 1});
    ExpectNear(view, expected);
    // This helper takes height over width, the reverse of D3DXMatrixPerspectiveFovLH, so an 800 x
    // 400 viewport gives -0.5 here where the other would be given -2.
    MatrixPerspectiveFov(expected, 75 * Pi / 180, -400.0f / 800.0f, 3, 150000);
    ExpectNear(projection, expected);
    TD3DXMatrix after;
    c.GetViewMatrix(after);
    ExpectNear(after, before);
    // The eye is the one pointer that must not be null; the projection and orientation outputs may
    // be, as the zero-size test also shows for the orientation.
    EXPECT_THROW(c.CalcViewProjMatrices(&view, nullptr, nullptr, nullptr, {1, 0, 0}), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("CameraClass.CalcViewProjMatrices: "));
}

TEST(Camera, FieldOfViewRebuildsTheProjection)
{
    TCameraScope scope;
    CameraClass& c = *scope.Camera;
    c.SetFOV(60);
    EXPECT_EQ(c.GetFOV(), 60);
    TD3DXMatrix projection;
    c.GetProjectionMatrix(projection);
    // No SetTransforms call comes between, so SetFOV itself has to refresh the matrix. The angle
    // is the vertical one: cot(30 degrees) is about 1.732.
    EXPECT_NEAR(projection._22, 1 / std::tan(30 * Pi / 180), 1e-5);
}

TEST(Camera, ViewportWithoutHeightKeepsNumbers)
{
    // Width over height is 0 / 0 here, which is NaN if divided plainly. Both routes to a
    // projection, SetTransforms and CalcViewProjMatrices, have to avoid it.
    TCameraScope scope(0, 0);
    CameraClass& c = *scope.Camera;
    c.SetTransforms(false, nullptr, nullptr, 3, 150000);
    TD3DXMatrix projection;
    c.GetProjectionMatrix(projection);
    for (int i = 0; i < 16; ++i) EXPECT_FALSE(std::isnan((&projection._11)[i])) << i;
    TD3DXMatrix view, proj2;
    const TD3DXVector3 eye{};
    c.CalcViewProjMatrices(&view, &proj2, nullptr, &eye, {1, 0, 0});
    for (int i = 0; i < 16; ++i) EXPECT_FALSE(std::isnan((&proj2._11)[i])) << i;
}

TEST(Camera, DerivedValues)
{
    TCameraScope scope;
    CameraClass& c = *scope.Camera;
    c.SetPosition({0, 0, 0});
    c.SetDirection({0, 10, 0});
    TD3DXVector3 t, v;
    c.GetTarget(t);
    EXPECT_EQ(t.y, 10) << "eye + direction";
    c.GetVelocity(v);
    EXPECT_EQ(v.x + v.y + v.z, 0) << "no frame time yet";
    // Order matters: BeginUpdate sets the frame time in milliseconds, then the camera moves, then
    // UpdateDerived turns the move into a velocity, 5 / 0.5 = 10.
    c.BeginUpdate(500);
    c.SetPosition({0, 0, 5});
    c.UpdateDerived();
    c.GetVelocity(v);
    EXPECT_NEAR(v.z, 10, 1e-5) << "5 units in half a second";
    // The plane passes through the eye at (0, 0, 5) and faces along the direction +Y, so points
    // five units behind and ahead fall on opposite sides.
    EXPECT_FALSE(c.GetViewPlane().IsInFront({0, -5, 5}));
    EXPECT_TRUE(c.GetViewPlane().IsInFront({0, 5, 5}));
    EXPECT_TRUE(c.GetFrustum().ContainsPoint({0, 100, 5}));
    EXPECT_FALSE(c.GetFrustum().ContainsPoint({0, -100, 5}));
    TD3DXMatrix w;
    c.GetWorldMatrix(w);
    EXPECT_EQ(w._12, 10) << "row 1: the direction";
    // (0, 0, 1) x (0, 10, 0) is (-10, 0, 0), scaled to -1. Row 1 alone keeps the direction's
    // length of 10.
    EXPECT_NEAR(w._21, -1, 1e-6) << "row 2: (0, 0, 1) x direction, unit length";
    EXPECT_NEAR(w._33, 1, 1e-6) << "row 3: up";
    EXPECT_EQ(w._43, 5) << "translation: the eye";
}

TEST(Camera, ObservedObjectsLeaveWhenRemoved)
{
    TCameraScope scope;
    CameraClass& c = *scope.Camera;
    TBaseRenderUnit* unit = TBaseRenderUnit::Class().Init(nullptr);
    c.SetObject(unit);
    EXPECT_EQ(c.GetObjects().size(), 1u);
    // Removing null is harmless and must not drop the observed unit.
    c.RemoveObject(nullptr);
    EXPECT_EQ(c.GetObjects().size(), 1u);
    c.RemoveObject(unit);
    EXPECT_TRUE(c.GetObjects().empty());
    // The camera only observed the unit, so the test still has to dispose of it; DiscardBRU's
    // answer decides whether Free is called.
    if (unit->DiscardBRU()) unit->Free();
}

// As a viewport's camera: the viewport's size before the transforms, and
// both transforms on the device.
class CameraOnDevice : public devkit::TRecordTest {};

TEST_F(CameraOnDevice, AppliedViewportSetsTheTransforms)
{
    TCameraScope scope(1024, 768);
    CameraClass& c = *scope.Camera;
    c.SetPosTarget({0, 0, 0}, {1, 0, 0});
    TViewportClass list;
    const TD3DViewport9 rect{0, 0, 300, 100, 0, 1};
    list.AddViewport(&rect, &c);
    // Applying the entry hands the camera the 300 x 100 rectangle, replacing 1024 x 768, before
    // the projection is built; that yields the aspect of -3 expected below.
    list.Apply(0);
    EXPECT_EQ(c.GetViewportWidth(), 300.0f);
    TD3DXMatrix projection, expected;
    c.GetProjectionMatrix(projection);
    D3DXMatrixPerspectiveFovLH(expected, 75 * Pi / 180, -3.0f, 3, 150000);
    ExpectNear(projection, expected);
    float onDevice[16];
    d3dd->GetTransform(gfx::D3DTS_PROJECTION, onDevice);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(onDevice[i], (&expected._11)[i], 1e-5) << i;
    TD3DXMatrix view;
    // The device is compared with the camera's own view, so a failure here means the matrix was
    // not passed on, not that it was built wrongly.
    c.GetViewMatrix(view);
    d3dd->GetTransform(gfx::D3DTS_VIEW, onDevice);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(onDevice[i], (&view._11)[i], 1e-6) << i;
}

}  // namespace
