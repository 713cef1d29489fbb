// The lights component: point-light records, copies that stand alone, and
// the light manager fed from them.
#include <gtest/gtest.h>

#include "render/RE_BaseRenderUnit.h"
#include "scene/RE_Light.h"
#include "support/TestSupport.h"

namespace {

// Makes a unit without a parent, so no tree frees it: each test hands it to FreeUnit.
TBaseRenderUnit* NewUnit()
{
    return TBaseRenderUnit::Class().Init(nullptr);
}

// DiscardBRU tells whether the unit may be freed here. Processing the destroy queue afterwards
// finishes pending destruction before the test goes on.
void FreeUnit(TBaseRenderUnit* u)
{
    if (u->DiscardBRU()) u->Free();
    EODestroyManager().Process();
}

TEST(LightComponent, APointLightRecord)
{
    TBaseRenderUnit* u = NewUnit();
    LightClass* lights = LightClass::Create(u);
    EXPECT_EQ(u->GetLights(), static_cast<ILights*>(lights));
    // Colours are ARGB: 0x80FF0000 is full red with alpha 128/255. The last two numbers become
    // Attenuation0 and Attenuation1.
    lights->AddPointLight("scenelight", {1, 2, 3}, 0x80FF0000, 0xFF0000FF, 0.5f, 0.25f);
    ASSERT_EQ(lights->GetCount(), 1);
    gfx::TLight l;
    ASSERT_TRUE(lights->GetLight(0, l));
    EXPECT_EQ(l.Type, gfx::D3DLIGHT_POINT);
    EXPECT_FLOAT_EQ(l.Diffuse.r, 1);
    EXPECT_FLOAT_EQ(l.Diffuse.g, 0);
    EXPECT_NEAR(l.Diffuse.a, 128.0f / 255, 1e-6);
    EXPECT_FLOAT_EQ(l.Specular.b, 1);
    EXPECT_EQ(l.Position.x, 1);
    EXPECT_EQ(l.Position.z, 3);
    EXPECT_EQ(l.Range, 1e9f);
    EXPECT_EQ(l.Attenuation0, 0.5f);
    EXPECT_EQ(l.Attenuation1, 0.25f);
    EXPECT_EQ(l.Attenuation2, 0);
    EXPECT_EQ(l.Ambient.r + l.Ambient.g + l.Ambient.b + l.Ambient.a, 0);
    EXPECT_EQ(l.Theta + l.Phi + l.Falloff, 0);
    struct TRow {
        int32_t Index;
        bool Found;
    };
    // With one light in the list just index 0 is valid; a negative index is refused like one past
    // the end.
    for (const TRow& r : {TRow{0, true}, TRow{1, false}, TRow{-1, false}, TRow{7, false}})
        EXPECT_EQ(lights->GetLight(r.Index, l), r.Found) << r.Index;
    // The list the render unit hands to the light manager.
    auto* list = dynamic_cast<ILightList*>(u->GetLights());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetLightCount(), 1);
    EXPECT_EQ(list->GetLightRecord(0).Position.y, 2);
    FreeUnit(u);
}

TEST(LightComponent, ACopiedListIsIndependent)
{
    TBaseRenderUnit* u = NewUnit();
    LightClass::Create(u)->AddPointLight("a", {1, 0, 0}, 0xFFFFFFFF, 0xFFFFFFFF, 1, 0);
    u->SetName("source");
    TBaseRenderUnit* copy = u->CreateCopy(TBaseRenderUnit::Class(), nullptr);
    ASSERT_NE(copy->GetLights(), nullptr);
    ASSERT_NE(copy->GetLights(), u->GetLights());
    EXPECT_EQ(copy->GetLights()->GetCount(), 1);
    // Both lists grow after the copy. If they shared storage, the counts would run together, or
    // "c" at x = 3 would show up as the copy's light 1 instead of "b" at x = 2.
    copy->GetLights()->AddPointLight("b", {2, 0, 0}, 0xFFFFFFFF, 0xFFFFFFFF, 1, 0);
    EXPECT_EQ(copy->GetLights()->GetCount(), 2);
    EXPECT_EQ(u->GetLights()->GetCount(), 1);
    u->GetLights()->AddPointLight("c", {3, 0, 0}, 0xFFFFFFFF, 0xFFFFFFFF, 1, 0);
    gfx::TLight l;
    ASSERT_TRUE(copy->GetLights()->GetLight(1, l));
    EXPECT_EQ(l.Position.x, 2);
    FreeUnit(copy);
    EXPECT_EQ(u->GetLights()->GetCount(), 2) << "the source outlives its copy";
    FreeUnit(u);
}

TEST(LightComponent, GoesWithItsCarrier)
{
    TBaseRenderUnit* u = NewUnit();
    // The handle is kept instead of the pointer, since it can still be looked up after the
    // component has died with its unit.
    const uint32_t id = LightClass::Create(u)->Handle();
    FreeUnit(u);
    EXPECT_EQ(FindObjectByHandle(id), nullptr);
}

}  // namespace
