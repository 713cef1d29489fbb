// The orbit distance: the zoom rate over the range, the wheel zoom and its
// factor, the drag zoom and its floor, equal limits, the orbit damping.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/physics/CameraTestKit.h"

namespace {

// Radius 10 with the default factors 1 and 10: minimum 10, maximum 100.
class CameraZoom : public camtest::TCameraFixture {
protected:
    void SetUp() override
    {
        TCameraFixture::SetUp();
        Cam->SetObjectRadius(10);
    }
};

TEST_F(CameraZoom, RateIsAQuarterInTheMiddleAndNothingAtTheEnds)
{
    ASSERT_EQ(Cam->GetMinDist(), 10.0f);
    ASSERT_EQ(Cam->GetMaxDist(), 100.0f);
    const std::pair<float, float> rows[] = {{55, 0.25f}, {32.5f, 0.15389f}, {77.5f, 0.15389f},
                                            {10, 0},     {5, 0},            {100, 0}, {1000, 0}};
    for (auto [distance, rate] : rows) EXPECT_NEAR(Cam->ZoomRate(distance), rate, 1e-4) << distance;
}

TEST_F(CameraZoom, RateOfAnAbsurdDistanceIsFatal)
{
    EXPECT_THROW(Cam->ZoomRate(2e9f), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("LADist=2000000000, GetMinDist=10, EndDist=100, ObjsBRUList.Count=0"));
}

TEST_F(CameraZoom, EqualLimitsHaveNoRate)
{
    Cam->SetDistanceRange(550, 550);
    EXPECT_EQ(Cam->ZoomRate(55), 0.0f);
    EXPECT_EQ(Cam->ZoomRate(20), 0.0f);
}

// The wheel moves the distance by k x v x s with k = 1 - 0.9 (2x - 1)^4.
TEST_F(CameraZoom, WheelFactorOverTheRange)
{
    const std::pair<float, float> rows[] = {{55, 1.0f}, {10, 0.1f}, {32.5f, 0.94375f}};
    for (auto [distance, k] : rows) {
        SCOPED_TRACE(distance);
        Cam->SetDistance(distance);
        Cam->ZoomImpulse(-10);  // outwards, 9 per second
        ASSERT_FLOAT_EQ(Cam->GetWheelVelocity(), 9.0f);
        Cam->ZoomTick(10);
        EXPECT_NEAR(Cam->GetDistance() - distance, k * 9 * 0.01f, 1e-5);
        EXPECT_NEAR(Cam->GetWheelVelocity(), 9.0f - 90 * 0.01f * 3, 1e-5) << "slows by 3 x range per second";
        Cam->ZoomImpulse(Cam->GetWheelVelocity() / 0.9f);  // back to 0
    }
}

TEST_F(CameraZoom, WheelStopsAtTheLimitsAndClearsItsBit)
{
    Cam->SetDistance(10);
    Cam->ZoomImpulse(10);  // inwards at the minimum
    EXPECT_TRUE(Cam->TestFlags(CAM_WHEELZOOM));
    Cam->ZoomTick(16);
    EXPECT_EQ(Cam->GetWheelVelocity(), 0.0f);
    EXPECT_EQ(Cam->GetDistance(), 10.0f);
    Cam->ZoomTick(16);
    EXPECT_FALSE(Cam->TestFlags(CAM_WHEELZOOM));
    Cam->SetDistance(50);
    Cam->ZoomImpulse(1000);  // far beyond the limit of 1.4 x range
    for (int i = 0; i < 200; ++i) {
        Cam->ZoomTick(16);
        ASSERT_GE(Cam->GetDistance(), 10.0f);
    }
    // 126 per second at most, slowing by 270 per second, slowest at the ends.
    EXPECT_GT(Cam->GetDistance(), 10.0f);
    EXPECT_LT(Cam->GetDistance(), 50.0f - 126 * 0.466f / 2 * 0.8f);
    EXPECT_FALSE(Cam->TestFlags(CAM_WHEELZOOM)) << "stopped";
    Cam->EnableZoom(false);
    Cam->SetDistance(50);
    Cam->ZoomImpulse(-10);
    Cam->ZoomTick(16);
    EXPECT_EQ(Cam->GetDistance(), 50.0f) << "no user control, no wheel";
}

// Object view ends with the range 550 % .. 550 %: nothing to zoom in, and
// the factors must not divide 0 by 0 into the eye.
TEST_F(CameraZoom, EqualLimitsKeepTheDistanceFinite)
{
    camtest::TOrbitUnit* u = Unit({0, 0, 0}, 10);
    Cam->SetObjectViewMode(u, 60, 100, 900);
    Cam->ResetObjectViewMode();
    Cam->SetMouseButtons(1, 1);
    Cam->SetMouseButtons(0, 1);
    Cam->ZoomImpulse(25);
    for (int i = 0; i < 100; ++i) {
        Cam->MouseInput(3, 40, 20);
        Cam->Update(16);
        ASSERT_TRUE(std::isfinite(Cam->GetDistance())) << "step " << i;
        TD3DXVector3 eye;
        Cam->GetPosition(eye);
        ASSERT_TRUE(std::isfinite(eye.x) && std::isfinite(eye.y) && std::isfinite(eye.z)) << "step " << i;
    }
    EXPECT_FLOAT_EQ(Cam->GetDistance(), 55.0f);
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(CameraZoom, DragNeverPullsInsideTheFloorNorLeavesTheRange)
{
    Cam->SetMouseButtons(1, 1);
    Cam->SetDistance(60);
    float last = Cam->GetDistance();
    for (int i = 0; i < 300; ++i) {
        Cam->MouseInput(0, -400, 20);
        const float d = Cam->GetDistance();
        ASSERT_GE(d, 13.0f - 1e-4f) << "step " << i;
        ASSERT_LE(d, last) << "moving in";
        last = d;
    }
    EXPECT_NEAR(last, 13.0f, 0.5f) << "pulled in as far as the floor";
    for (int i = 0; i < 300; ++i) {
        Cam->MouseInput(0, 400, 20);
        ASSERT_LE(Cam->GetDistance(), 100.0f) << "step " << i;
    }
    EXPECT_NEAR(Cam->GetDistance(), 100.0f, 1.0f);
    // Already inside the floor (the wheel goes down to the minimum): drag
    // does not pull further in.
    Cam->SetDistance(11);
    for (int i = 0; i < 50; ++i) Cam->MouseInput(0, 0, 20);
    Cam->MouseInput(0, -400, 20);
    EXPECT_GE(Cam->GetDistance(), 11.0f - 1e-4f);
}

TEST_F(CameraZoom, DragNeedsBothButtonsOrFreeLook)
{
    Cam->SetDistance(60);
    Cam->MouseInput(0, 400, 20);
    EXPECT_EQ(Cam->GetDistance(), 60.0f);
    Cam->SetFreeLookMode();
    Cam->MouseInput(0, 400, 20);
    EXPECT_GT(Cam->GetDistance(), 60.0f);
}

// d = 0.8 - (10 s)^5: 0.799895 for 16 ms; from 100 ms on the turn stops.
TEST_F(CameraZoom, OrbitDampingByFrameTime)
{
    const std::pair<float, float> rows[] = {{16, 0.799895f}, {30, 0.79757f}, {100, 0.0f}, {200, 0.0f}};
    for (auto [ms, d] : rows) {
        SCOPED_TRACE(ms);
        CameraClass::AzimuthVelocity = 1.0f;
        CameraClass::PolarVelocity = -2.0f;
        const float azimuth = Cam->GetAzimuth();
        Cam->UpdateOrbit(ms);
        EXPECT_NEAR(CameraClass::AzimuthVelocity, d, 1e-6);
        EXPECT_NEAR(CameraClass::PolarVelocity, -2 * d, 1e-6);
        EXPECT_NEAR(Cam->GetAzimuth() - azimuth, 0.25f, 1e-6) << "a quarter of the velocity a step";
    }
}

TEST_F(CameraZoom, EveryCameraZeroesTheSharedVelocities)
{
    CameraClass::AzimuthVelocity = 1;
    CameraClass::PolarVelocity = 1;
    CameraClass::DragZoomVelocity = 1;
    CameraClass* other = new CameraClass("other");
    EXPECT_EQ(CameraClass::AzimuthVelocity + CameraClass::PolarVelocity + CameraClass::DragZoomVelocity, 0.0f);
    other->Free();
}

TEST_F(CameraZoom, SecondButtonRotatesAndClearsDrag)
{
    Cam->SetMouseButtons(0, 1);
    Cam->MouseInput(100, 0, 20);
    const float azimuth = Cam->GetAzimuth();
    Cam->UpdateOrbit(16);
    // -100 x 0.0005 x 0.016 x 80 x 1 x 1 = -0.064 of velocity, a quarter turned.
    EXPECT_NEAR(Cam->GetAzimuth() - azimuth, -0.016f, 1e-5);
    Cam->SetMouseButtons(0, 0);
    Cam->MouseInput(100, 0, 20);
    CameraClass::AzimuthVelocity = 0;
    const float still = Cam->GetAzimuth();
    Cam->UpdateOrbit(16);
    EXPECT_EQ(Cam->GetAzimuth(), still) << "no button, no rotation input";
}

}  // namespace
