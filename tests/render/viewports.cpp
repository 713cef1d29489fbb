// The viewport list and the light manager: slots and tags, rectangles in
// interface units, applying a viewport with its camera.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/CoreServices.h"
#include "render/RE_Viewport.h"
#include "support/TestSupport.h"
#include "tests/render/DeviceKit.h"
#include "tests/render/RootTestKit.h"

namespace {

using namespace roottest;

// Checks TLightManager and TViewportClass first with no device, reading back the records they
// keep, then on the recording device of devkit::TRecordTest, where the calls made are compared as
// one ordered list of strings. Objects are built fresh in each test, so slot and viewport indices
// start at 0. What the tests do share are the globals ScreenScaleX, ScreenScaleY and
// RE_GameCamera; a test that changes one puts the old value back before it ends.
const TD3DXColor White = {1, 1, 1, 1};

TEST(LightManager, EightSlotsThenNone)
{
    TLightManager lights;
    EXPECT_EQ(lights.GetLightsInUse(), 0);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(lights.FindFreeSlot(), i);
        // Tags run from 1 because a freed slot reads tag 0. Tag and position differ per slot, so
        // the loop at the end would notice a refused ninth light overwriting one of the eight.
        gfx::TLight* l = lights.AddPointLight(uint16_t(i + 1), {float(i), 0, 0}, White, 1.0f, 0.5f);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l, &lights.GetSlot(i).Light) << "the slot's own record";
    }
    EXPECT_EQ(lights.FindFreeSlot(), -1);
    EXPECT_EQ(lights.AddPointLight(9, {}, White, 1, 0), nullptr);
    EXPECT_EQ(lights.AddDirectionalLight(9, {0, 0, -1}, White), nullptr);
    EXPECT_EQ(lights.GetLightsInUse(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(lights.GetSlot(i).Tag, i + 1) << "the ninth changed nothing";
        EXPECT_EQ(lights.GetSlot(i).Light.Position.x, float(i));
    }
}

TEST(LightManager, PointAndDirectionalRecords)
{
    TLightManager lights;
    const gfx::TLight& p = *lights.AddPointLight(6, {1, 2, 3}, {0.5f, 0.25f, 1, 1}, 0.75f, 0.125f);
    EXPECT_EQ(p.Type, gfx::D3DLIGHT_POINT);
    EXPECT_EQ(p.Position.y, 2);
    EXPECT_EQ(p.Diffuse.g, 0.25f);
    // Specular does not follow the diffuse colour: red 0.5 here and white's blue 1 below both go
    // with 0.4.
    EXPECT_EQ(p.Specular.r, 0.4f);
    EXPECT_EQ(p.Specular.a, 0.4f);
    EXPECT_EQ(p.Range, 1e9f);
    EXPECT_EQ(p.Attenuation0, 0.75f);
    EXPECT_EQ(p.Attenuation1, 0.125f);
    EXPECT_EQ(p.Attenuation2, 0);
    const gfx::TLight& d = *lights.AddDirectionalLight(4, {0, 0, -1}, White);
    EXPECT_EQ(d.Type, gfx::D3DLIGHT_DIRECTIONAL);
    EXPECT_EQ(d.Direction.z, -1);
    EXPECT_EQ(d.Specular.b, 0.4f);
    EXPECT_EQ(d.Range, 9999.0f);
    EXPECT_EQ(d.Attenuation0, 0);
    EXPECT_EQ(d.Attenuation1, 0.05f);
    // The point light took slot 0, so the directional one lands in slot 1.
    EXPECT_EQ(lights.GetSlot(1).Tag, 4);
}

TEST(LightManager, RemoveByTagTakesAnySharedBit)
{
    struct Case {
        uint16_t Tag;
        bool Removed;
    };
    // Tags are compared as bit masks. Removing 2 (binary 010) takes 6 (110), 2 and 3 (011), but
    // leaves 4 (100), 1 (001) and 0x8000. The manager starts empty, so a case's index is also its
    // slot.
    const Case cases[] = {{6, true}, {2, true}, {4, false}, {1, false}, {3, true}, {0x8000, false}};
    TLightManager lights;
    for (const Case& c : cases) lights.AddPointLight(c.Tag, {}, White, 1, 0);
    lights.RemoveLightsByTag(2);
    int left = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(lights.GetSlot(int32_t(i)).Tag == 0, cases[i].Removed) << "tag " << cases[i].Tag;
        left += cases[i].Removed ? 0 : 1;
    }
    EXPECT_EQ(lights.GetLightsInUse(), left);
    // Freed slots are refilled first.
    EXPECT_EQ(lights.FindFreeSlot(), 0);
    lights.AddPointLight(6, {}, White, 1, 0);
    // Slot 1 held tag 2 and was freed as well, so it is the next one offered once slot 0 is taken
    // again.
    EXPECT_EQ(lights.FindFreeSlot(), 1);
}

TEST(LightManager, RemovingAFreeSlotCountsNothing)
{
    TLightManager lights;
    lights.AddPointLight(6, {}, White, 1, 0);
    // Slot 3 is in range but free, while -1 and 8 lie just outside 0 to 7. None of them may lower
    // the count, and neither may the second removal of slot 0 below, which would otherwise take it
    // to -1.
    lights.RemoveLight(3);
    lights.RemoveLight(-1);
    lights.RemoveLight(8);
    EXPECT_EQ(lights.GetLightsInUse(), 1);
    lights.RemoveLight(0);
    lights.RemoveLight(0);
    EXPECT_EQ(lights.GetLightsInUse(), 0);
}

class LightsOnDevice : public devkit::TRecordTest {};

TEST_F(LightsOnDevice, SlotsAreDeviceLights)
{
    TLightManager lights;
    lights.AddPointLight(6, {}, White, 1, 0);
    lights.AddDirectionalLight(2, {1, 0, 0}, White);
    lights.RemoveLight(0);
    // The first number is the slot, used directly as the device's light index. Removal sends only
    // a disable and no new SetLight.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SetLight(0,1)", "LightEnable(0,1)", "SetLight(1,3)",
                                                 "LightEnable(1,1)", "LightEnable(0,0)"}));
    // Starts as true so that the false expected for light 0 has to come from the device.
    bool on = true;
    d3dd->GetLightEnable(0, on);
    EXPECT_FALSE(on);
    d3dd->GetLightEnable(1, on);
    EXPECT_TRUE(on);
}

// --- Viewports --------------------------------------------------------------------------------

class TScaleScope {
public:
    // The old factors are saved in the initialiser list, before the body overwrites the globals.
    TScaleScope(float sx, float sy) : X_(ScreenScaleX), Y_(ScreenScaleY)
    {
        ScreenScaleX = sx;
        ScreenScaleY = sy;
    }
    ~TScaleScope()
    {
        ScreenScaleX = X_;
        ScreenScaleY = Y_;
    }

private:
    float X_, Y_;
};

TEST(Viewports, RecordsAreAppendedWithTheDefaultRectangle)
{
    TViewportClass list;
    // -1 means that no viewport has been applied yet; adding records does not change it by itself.
    EXPECT_EQ(list.GetCurrentIndex(), -1);
    EXPECT_EQ(list.AddViewport(nullptr, nullptr), 0);
    const TD3DViewport9 rect{10, 20, 300, 200, 0.25f, 0.75f};
    TLookCamera camera({0, 0, 0}, {1, 0, 0});
    EXPECT_EQ(list.AddViewport(&rect, &camera), 1);
    EXPECT_EQ(list.AddViewport(nullptr, nullptr), 2);
    TD3DViewport9 got;
    ASSERT_TRUE(list.GetViewportRect(0, got));
    EXPECT_EQ(got.X + got.Y + got.Width + got.Height, 0u);
    EXPECT_EQ(got.MinZ, 0.0f);
    EXPECT_EQ(got.MaxZ, 1.0f);
    ASSERT_TRUE(list.GetViewportRect(1, got));
    EXPECT_EQ(got.Width, 300u);
    EXPECT_EQ(got.MaxZ, 0.75f);
    EXPECT_EQ(list.GetViewportCamera(1), &camera);
    EXPECT_EQ(list.GetViewportCamera(7), nullptr);
    // An index outside the list is reported, not fatal: false for a rectangle, null for a camera.
    EXPECT_FALSE(list.GetViewportRect(-1, got));
    list.SetViewport(2, rect);
    EXPECT_EQ(list.GetViewportRecord(2)->Viewport.Y, 20u);
    list.SetCamera(0, &camera);
    EXPECT_EQ(list.GetViewportCamera(0), &camera);
}

TEST(Viewports, RectangleInInterfaceUnits)
{
    struct Case {
        float Sx, Sy;
        float L, T, W, H;
        uint32_t X, Y, Width, Height;
    };
    // The factors are 1280 / 1024 and 800 / 1024, both exact in a float, so the halves are true
    // ties. Sizes are scaled by themselves, not as the difference of rounded edges: in the third
    // row the right edge 12 * 1.25 = 15 less 2 would give 13, not 12. The last row rules out
    // truncation, as 7.8125 becomes 8.
    const Case cases[] = {
        {1.25f, 1.25f, 0, 0, 1024, 768, 0, 0, 1280, 960},         // 1280 x 960 screen
        {1.25f, 1.25f, 512, 384, 100, 50, 640, 480, 125, 62},     // 62.5 rounds to even
        {1.25f, 1.25f, 2, 6, 10, 2, 2, 8, 12, 2},                 // 2.5 -> 2, 7.5 -> 8, 12.5 -> 12
        {0.78125f, 0.78125f, 10, 10, 101, 101, 8, 8, 79, 79},     // 800 x 600
    };
    for (const Case& c : cases) {
        // Must be in place before SetViewportRect, which converts with the factors current at that
        // moment.
        TScaleScope scale(c.Sx, c.Sy);
        TViewportClass list;
        list.AddViewport(nullptr, nullptr);
        list.SetViewportRect(0, c.L, c.T, c.W, c.H);
        TD3DViewport9 v;
        list.GetViewportRect(0, v);
        EXPECT_EQ(v.X, c.X) << c.L;
        EXPECT_EQ(v.Y, c.Y) << c.T;
        EXPECT_EQ(v.Width, c.Width) << c.W;
        EXPECT_EQ(v.Height, c.Height) << c.H;
    }
}

TEST(Viewports, CurrentCameraStartsAsTheGameCamera)
{
    TLookCamera game({0, 0, 0}, {1, 0, 0});
    IViewportCamera* saved = RE_GameCamera;
    RE_GameCamera = &game;
    TViewportClass list;
    EXPECT_EQ(list.GetCamera(), &game);
    // The global points at a local camera, so it must be put back before that camera goes out of
    // scope.
    RE_GameCamera = saved;
}

TEST(Viewports, ApplyWithoutDeviceDoesNothing)
{
    TViewportClass list;
    TLookCamera camera({0, 0, 0}, {1, 0, 0});
    list.AddViewport(nullptr, &camera);
    list.Apply(0);
    // Apply leaves before it touches any state, so neither the index nor the camera moves.
    EXPECT_EQ(list.GetCurrentIndex(), -1);
    EXPECT_EQ(camera.TransformsSet, 0);
}

class ViewportsOnDevice : public devkit::TRecordTest {};

TEST_F(ViewportsOnDevice, ApplySetsRectangleAndCamera)
{
    TLookCamera game({0, 0, 0}, {1, 0, 0});
    IViewportCamera* saved = RE_GameCamera;
    RE_GameCamera = &game;
    TViewportClass list;
    TLookCamera camera({0, 0, 0}, {0, 1, 0});
    const TD3DViewport9 full{0, 0, 800, 600, 0, 1};
    const TD3DViewport9 preview{100, 50, 200, 150, 0, 1};
    list.AddViewport(&full, nullptr);
    list.AddViewport(&preview, &camera);

    list.Apply(1);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SetViewport(100,50,200,150)"}));
    EXPECT_EQ(camera.TransformsSet, 1);
    // The near and far planes come from Apply; the rectangle's depth range of 0 to 1 is not used
    // for them.
    EXPECT_EQ(camera.LastNear, 3.0f);
    EXPECT_EQ(camera.LastFar, 150000.0f);
    EXPECT_EQ(camera.Width, 200.0f);
    EXPECT_EQ(camera.Height, 150.0f);
    EXPECT_EQ(list.GetCamera(), &camera);
    EXPECT_EQ(list.GetCurrentIndex(), 1);
    gfx::TViewport v;
    d3dd->GetViewport(v);
    EXPECT_EQ(v.X, 100u);
    EXPECT_EQ(v.Height, 150u);

    // Without a camera: the current one stays, the record takes the game camera.
    list.Apply(0);
    EXPECT_EQ(list.GetCamera(), &camera);
    EXPECT_EQ(list.GetViewportCamera(0), &game);
    EXPECT_EQ(game.TransformsSet, 0) << "not on this call";
    EXPECT_EQ(list.GetCurrentIndex(), 0);
    // The record now holds the game camera, stored by the call before, so this Apply takes the
    // path for a record with a camera.
    list.Apply(0);
    EXPECT_EQ(game.TransformsSet, 1) << "the next call uses it";
    EXPECT_EQ(list.GetCamera(), &game);
    RE_GameCamera = saved;
}

TEST_F(ViewportsOnDevice, ClearsStayInTheViewport)
{
    TViewportClass list;
    list.ClearTarget(0xFF112233);
    list.ClearZBuffer(0.5f);
    // The leading 0 is the rectangle count, which makes Direct3D clear the whole current viewport.
    // Next come the flags, 1 for the target and 2 for the depth buffer, then the colour in
    // decimal. The depth 0.5 is not part of the recorded text.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Clear(0,1," + std::to_string(0xFF112233u) + ")", "Clear(0,2,0)"}));
}

}  // namespace
