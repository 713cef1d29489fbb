// The camera adapter of a figure with two CM cameras: the eye follows its
// track or stands at its camera's matrix, the driven camera takes the eye
// camera's field of view only without a track, the helpers ride with the
// carrier, and the adapter lets go of everything when the carrier goes.
#include <gtest/gtest.h>

#include <memory>

#include "core/eClasses.h"
#include "physics/CA_CameraAdapter.h"
#include "physics/CA_Camera.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_Geometry.h"
#include "render/RE_KeyAnimation.h"
#include "scene/RE_CameraAdapterLink.h"
#include "support/TestSupport.h"

namespace {

TD3DXMatrix At(float x, float y, float z)
{
    TD3DXMatrix m = IdentityMatrix;
    MatrixSetTranslation(m, TD3DXVector3{x, y, z});
    return m;
}

// "eye" at (0, -100, 20) with a field of view of 40, "look" at (0, 50, 0)
// with 90; an eye track moves it from (0, -100, 20) by 10 along x a frame.
TCMTreeRef TwoCameras(bool eyeTrack)
{
    auto tree = std::make_shared<CMTreeClass>(std::string("figure.cm"));
    auto eye = std::make_unique<CMCameraStruct>();
    eye->Name = "eye";
    eye->Matrix = At(0, -100, 20);
    eye->Fov = 40;
    if (eyeTrack) {
        eye->Track = std::make_unique<CMAnimationTrackStruct>();
        eye->Track->Name = "eye";
        eye->Track->StartFrame = 0;
        // Both end frames count, so frames 0 to 30 need 31 keys, and the last key has x = 300.
        eye->Track->EndFrame = 30;
        eye->Track->KeyCount = 31;
        for (int i = 0; i <= 30; ++i) {
            CMAnimationKEY key;
            key.Matrix = At(10.0f * i, -100, 20);
            eye->Track->AnimationKeys.push_back(key);
        }
    }
    auto look = std::make_unique<CMCameraStruct>();
    look->Name = "look";
    look->Matrix = At(0, 50, 0);
    look->Fov = 90;
    // The moves leave the local pointers empty, so the cameras must be complete by now. The eye
    // goes in first and the look camera second.
    tree->CameraList.push_back(std::move(eye));
    tree->CameraList.push_back(std::move(look));
    return tree;
}

// Measures the offset as one length, so a single tolerance covers all three axes.
float Dist(const TD3DXVector3& a, const TD3DXVector3& b)
{
    TD3DXVector3 d;
    VecSub(a, b, d);
    return VecLength(d);
}

// Holds a camera and a parentless carrier at the origin, with the adapter made later by each test.
// A test that frees one of the three itself must set its pointer to null, as TearDown frees
// whatever is still set.
class CameraAdapter : public ::testing::Test {
protected:
    void SetUp() override
    {
        Camera = new CameraClass("preview");
        Carrier = static_cast<TBaseRenderUnit*>(TBaseRenderUnit::Class().Init(nullptr));
        Carrier->SetName("figure");
        PlaceCarrier(0, 0, 0);
    }
    void TearDown() override
    {
        if (Adapter) Adapter->Free();
        // The carrier is freed only if DiscardBRU returns true, as elsewhere in these tests.
        if (Carrier && Carrier->DiscardBRU()) Carrier->Free();
        if (Camera) Camera->Free();
        // Runs the pending destructions, so that none is carried over into the next test.
        EODestroyManager().Process();
    }
    void PlaceCarrier(float x, float y, float z)
    {
        Carrier->SetLocalMatrix(At(x, y, z));
        // Brings the world matrices up to date with the new local one; the adapter's helpers hang
        // below the carrier and move with it.
        Carrier->SmartTransform(nullptr);
    }
    CameraAdapterClass* Make(bool eyeTrack)
    {
        TEngineObject* made = PE_MakeCameraAdapter(Camera, Carrier, TwoCameras(eyeTrack), "eye", "look");
        // The maker returns a plain engine object, so the cast gives null if it made nothing or
        // another type. The fixture keeps the result and frees it in TearDown, so call this once
        // per test.
        Adapter = dynamic_cast<CameraAdapterClass*>(made);
        return Adapter;
    }
    TD3DXVector3 Eye()
    {
        TD3DXVector3 e;
        Camera->GetPosition(e);
        return e;
    }
    TD3DXVector3 Target()
    {
        TD3DXVector3 t;
        Camera->GetTarget(t);
        return t;
    }

    CameraClass* Camera = nullptr;
    TBaseRenderUnit* Carrier = nullptr;
    CameraAdapterClass* Adapter = nullptr;
};

TEST_F(CameraAdapter, InitHangsNamedHelpersAndTakesTheCameraFromTheUser)
{
    ASSERT_NE(Make(false), nullptr);
    EXPECT_FALSE(Camera->TestFlags(CAM_USERCONTROL));
    EXPECT_FALSE(Camera->TestFlags(CAM_FLUCTUATION));
    ASSERT_EQ(Carrier->ChildsBRU.size(), 2u);
    // The child order is part of the check: the eye helper is hung first, the target helper
    // second.
    EXPECT_EQ(Carrier->ChildsBRU[0], Adapter->GetEyeHelper());
    EXPECT_EQ(Carrier->ChildsBRU[1], Adapter->GetTargetHelper());
    // The adapter's own hex string ends both names, which ties the helpers to this adapter.
    EXPECT_EQ(Adapter->GetEyeHelper()->GetName(), "cam_for_camadapter_" + Adapter->GetHex());
    EXPECT_EQ(Adapter->GetTargetHelper()->GetName(), "camtarget_for_camadapter_" + Adapter->GetHex());
    EXPECT_TRUE(IUpdaterTicks->GetGeneralQueue()->Contains(Adapter));
}

TEST_F(CameraAdapter, AnimatedEyeFollowsItsTrackAndKeepsTheFieldOfView)
{
    // Read before the adapter exists, since making it is the step that could change the field of
    // view.
    const float fov = Camera->GetFOV();
    Make(true);
    EXPECT_EQ(Camera->GetFOV(), fov);
    EXPECT_NE(Adapter->GetEyeHelper()->GetKeyAnimation(), nullptr);
    EXPECT_EQ(Adapter->GetTargetHelper()->GetKeyAnimation(), nullptr);
    int32_t steps = 0;
    IUpdaterTicks->Tick(steps, 500);  // the track moves the eye helper
    // The first tick changes the eye helper's animation; this passes the result on to the world
    // matrices before the adapter reads them in the second tick.
    Carrier->SmartTransform(nullptr);
    IUpdaterTicks->Tick(steps, 20);  // the adapter reads the helpers
    const TD3DXVector3 eye = Eye();
    // The track moves x by 10 a frame, so more than 100 means playback has gone past frame 10. The
    // exact frame is left open, while y is the same in all keys and can be checked closely.
    EXPECT_GT(eye.x, 100);
    EXPECT_NEAR(eye.y, -100, 1e-4f);
    EXPECT_NEAR(Dist(Target(), {0, 50, 0}), 0, 1e-4f);
    EXPECT_TRUE(Camera->TestFlags(CAM_PINNED));
}

TEST_F(CameraAdapter, FixedCamerasStandAtTheirMatricesWithTheEyesFieldOfView)
{
    Make(false);
    // The look camera has 90, so 40 shows that the value came from the eye camera.
    EXPECT_EQ(Camera->GetFOV(), 40);
    // The helpers were hung after SetUp placed the carrier, so their world matrices have to be
    // worked out before the tick.
    Carrier->SmartTransform(nullptr);
    Adapter->_Tick(20);
    EXPECT_NEAR(Dist(Eye(), {0, -100, 20}), 0, 1e-4f);
    EXPECT_NEAR(Dist(Target(), {0, 50, 0}), 0, 1e-4f);
}

TEST_F(CameraAdapter, MovingTheCarrierMovesEyeAndTarget)
{
    Make(false);
    PlaceCarrier(100, 0, -5);
    Adapter->_Tick(20);
    // The carrier's offset is added to each camera's own place: (0, -100, 20) + (100, 0, -5) =
    // (100, -100, 15) for the eye, and (0, 50, 0) becomes (100, 50, -5) for the target.
    EXPECT_NEAR(Dist(Eye(), {100, -100, 15}), 0, 1e-4f);
    EXPECT_NEAR(Dist(Target(), {100, 50, -5}), 0, 1e-4f);
}

TEST_F(CameraAdapter, NoOrbitZoomOrFluctuationAfterInit)
{
    Make(false);
    Carrier->SmartTransform(nullptr);
    Adapter->_Tick(20);
    // Taken after the tick, because that tick places the camera and so settles these three values.
    const float azimuth = Camera->GetAzimuth(), polar = Camera->GetPolar(), distance = Camera->GetDistance();
    Camera->SetMouseButtons(0, 1);
    Camera->MouseInput(300, 200, 20);
    Camera->ZoomImpulse(50);
    // Several updates follow the input, so a change that builds up gradually would show as well.
    // The comparisons below are exact, with no tolerance.
    for (int i = 0; i < 10; ++i) Camera->Update(30);
    EXPECT_EQ(Camera->GetAzimuth(), azimuth);
    EXPECT_EQ(Camera->GetPolar(), polar);
    EXPECT_EQ(Camera->GetDistance(), distance);
}

TEST_F(CameraAdapter, FreedCarrierLeavesTheAdapterOutOfTheUpdater)
{
    Make(true);
    if (Carrier->DiscardBRU()) Carrier->Free();
    // Keeps TearDown from freeing the carrier again.
    Carrier = nullptr;
    EODestroyManager().Process();  // the helpers go too
    EXPECT_FALSE(IUpdaterTicks->Contains(Adapter));
    EXPECT_EQ(Adapter->GetCarrier(), nullptr);
    EXPECT_EQ(Adapter->GetEyeHelper(), nullptr);
    EXPECT_EQ(Adapter->GetTargetHelper(), nullptr);
    // The adapter drops the camera too, although the camera is still alive; losing the carrier
    // ends the whole link.
    EXPECT_EQ(Adapter->GetCamera(), nullptr);
    const TD3DXVector3 eye = Eye();
    int32_t steps = 0;
    IUpdaterTicks->Tick(steps, 100);  // ASan: nothing freed is read
    // Ticked by hand because the updater no longer holds the adapter. The tick must do nothing, so
    // the camera stays where it was.
    Adapter->_Tick(20);
    EXPECT_NEAR(Dist(Eye(), eye), 0, 1e-6f);
}

TEST_F(CameraAdapter, FreedCameraIsNoLongerDriven)
{
    Make(false);
    Camera->Free();
    Camera = nullptr;
    // Freeing the camera alone is enough to take the adapter out of the updater; the carrier is
    // still there.
    EXPECT_FALSE(IUpdaterTicks->Contains(Adapter));
    int32_t steps = 0;
    IUpdaterTicks->Tick(steps, 100);
    // There is no value left to compare: the test is that a direct tick copes without a camera.
    Adapter->_Tick(20);
}

TEST_F(CameraAdapter, FigureWithTwoCamerasGetsItsAdapterFromTheMaker)
{
    // What the figure's Load does with a tree of exactly two cameras.
    const TCameraAdapterMaker saved = RE_GetCameraAdapterMaker();
    PE_InstallCameraAdapterMaker();
    ASSERT_NE(RE_GetCameraAdapterMaker(), nullptr);
    // The maker takes the viewport interface, not the camera class. The GetCamera check below
    // shows that the adapter gets back to the same camera object.
    IViewportCamera* viewportCamera = Camera;
    TEngineObject* made = RE_GetCameraAdapterMaker()(viewportCamera, Carrier, TwoCameras(true), "eye", "look");
    RE_SetCameraAdapterMaker(saved);
    Adapter = dynamic_cast<CameraAdapterClass*>(made);
    ASSERT_NE(Adapter, nullptr);
    EXPECT_EQ(Adapter->GetCamera(), Camera);
    EXPECT_EQ(Adapter->GetCarrier(), Carrier);
    EXPECT_NE(Adapter->GetEyeHelper()->GetKeyAnimation(), nullptr);
    // The figure frees it when it goes: out of the updater, the camera left alone.
    Adapter->Free();
    // The adapter is already freed, so TearDown must not see it.
    Adapter = nullptr;
    // Reading the name shows that the camera outlived its adapter.
    EXPECT_EQ(Camera->GetName(), "preview");
    EXPECT_FALSE(IUpdaterTicks->GetGeneralQueue()->Contains(made));
}

TEST_F(CameraAdapter, BadInputIsFatal)
{
    // Made directly, without the maker, so that each step can be given bad input by itself. It is
    // not stored in the fixture, so the test frees it at the end.
    auto* adapter = new CameraAdapterClass();
    EXPECT_THROW(adapter->Init(Camera, nullptr), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("CameraAdapterClass.Init: carrier = nil"));
    // The tree exists but holds no cameras; an empty list is reported with the same text as a nil
    // one.
    EXPECT_THROW(adapter->AttachAnimators(std::make_shared<CMTreeClass>(std::string("empty.cm")), "eye", "look"),
                 EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("CameraAdapterClass.AttachAnimators: _cmtree.CameraList = nil"));
    adapter->Free();
}

}  // namespace
