// The viewport role of the multi-role unit: its own viewport drawn after the
// scene's list, the colour kept for ship previews, layer 2 solid then
// blended, the root's viewport back, and nothing drawn by the root's passes.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx_consts.h"
#include "render/RE_MultiroleBRU.h"
#include "render/RE_RenderList.h"
#include "support/TestSupport.h"
#include "tests/render/DeviceKit.h"
#include "tests/render/RootTestKit.h"

namespace {

using namespace roottest;

std::vector<std::string>* Drawn = nullptr;

// Notes its drawing by name, and the device ambient colour at that moment.
class TPreviewProbe : public TBaseRenderUnit {
    YORV_BRU_CLASS(TPreviewProbe)
    void RenderSelf() override
    {
        if (Drawn) Drawn->push_back(GetName());
    }
};

class ViewportRole : public devkit::TRecordTest {
protected:
    void SetUp() override
    {
        devkit::TRecordTest::SetUp();
        Drawn = &Names;
        Scope.emplace();
        Root = Scope->Root;
        Root->CreateDrawObjects();  // viewport 0 from the device
        Unit = static_cast<MultiroleBRUClass*>(MultiroleBRUClass::Class().Init(Root));
        Root->AddChild(Unit);
        Key = RootViewports->AddViewport(nullptr, &Camera);
        TD3DViewport9 rect{};
        rect.X = 2;
        rect.Y = 3;
        rect.Width = 10;
        rect.Height = 8;
        rect.MaxZ = 1;
        RootViewports->SetViewport(Key, rect);
        TD3DViewport9 own{};
        RootViewports->GetViewportRect(Root->GetOwnViewportKey(), own);
        RootRect = "SetViewport(" + std::to_string(own.X) + "," + std::to_string(own.Y) + "," +
                   std::to_string(own.Width) + "," + std::to_string(own.Height) + ")";
        Solid = MakeUnit<TPreviewProbe>(Unit, "solid", BRU_SOLID);
        Blended = MakeUnit<TPreviewProbe>(Unit, "blended", BRU_BLENDED);
        Unit->SetViewportRole(Key, 0);
        Root->RenderBefore();  // the frame's listing: takes the environment
        Names.clear();
        Log->Clear();
    }
    void TearDown() override
    {
        if (HasFailure())
            for (const auto& r : yorv_test::Reports()) std::fprintf(stderr, "report: %s\n", r.Message.c_str());
        Scope.reset();
        Drawn = nullptr;
        devkit::TRecordTest::TearDown();
    }
    // The calls of the kinds the steps make, in order.
    std::vector<std::string> StepCalls() const
    {
        std::vector<std::string> out;
        for (const std::string& c : Calls())
            if (c.rfind("Clear", 0) == 0 || c.rfind("SetViewport", 0) == 0 || c.rfind("SetRenderState(139,", 0) == 0)
                out.push_back(c);
        return out;
    }
    TEnvironmentScope World;
    std::optional<TRootScope> Scope;
    TEngineClass* Root = nullptr;
    MultiroleBRUClass* Unit = nullptr;
    TPreviewProbe* Solid = nullptr;
    TPreviewProbe* Blended = nullptr;
    TLookCamera Camera{{10, 0, 0}, {0, 0, 0}};
    int32_t Key = 0;
    std::string RootRect;
    std::vector<std::string> Names;
};

TEST_F(ViewportRole, RoleBitsKeyOrderAndLayer)
{
    EXPECT_EQ(Unit->GetFlags(), BRU_MULTIROLE | BRU_MR_VIEWPORT) << "flag word 1 cleared first";
    EXPECT_EQ(Unit->GetViewportID(), Key);
    EXPECT_FLOAT_EQ(Unit->GetRenderOrder(), 1000000.0f);
    EXPECT_EQ(Unit->GetLayer(), 2);
    EXPECT_EQ(Solid->GetLayer(), 2);
    Unit->SetViewportRole(Key, BRU2_SHIPPREVIEW);
    EXPECT_TRUE(Unit->_Is2(BRU2_SHIPPREVIEW)) << "extra flags into word 2";
}

// The root's own passes leave layer 2 alone; the unit draws nothing itself.
TEST_F(ViewportRole, NeverDrawnByTheRootsPasses)
{
    Root->RenderBefore();
    EXPECT_TRUE(Names.empty());
    Unit->RenderSelf();
    EXPECT_TRUE(Calls().empty()) << "no role drawing of its own";
}

TEST_F(ViewportRole, StepsInOrder)
{
    Unit->SetAmbientColor(0xFF203040);
    Unit->RenderViewport();
    EXPECT_EQ(Names, (std::vector<std::string>{"solid", "blended"})) << "solid pass, then blended";
    EXPECT_EQ(StepCalls(), (std::vector<std::string>{"SetViewport(2,3,10,8)", "Clear(0,1,0)", "Clear(0,2,0)",
                                                     "SetRenderState(139," + std::to_string(0xFF203040u) + ")",
                                                     "SetRenderState(139,0)", RootRect}));
    EXPECT_TRUE(Root->GetRenderList().empty()) << "the list it ran is left empty";
    EXPECT_EQ(Camera.TransformsSet, 1);
}

// A ship preview draws over what the viewport already holds.
TEST_F(ViewportRole, ShipPreviewKeepsTheColour)
{
    Unit->_Set2(BRU2_SHIPPREVIEW);
    Unit->RenderViewport();
    EXPECT_EQ(CountPrefix("Clear(0,1,"), 0u);
    EXPECT_EQ(CountPrefix("Clear(0,2,"), 1u);
}

// Children added after the role was given are drawn in layer 2 all the same.
TEST_F(ViewportRole, LayerTwoEvenForChildrenAddedLater)
{
    auto* late = MakeUnit<TPreviewProbe>(Unit, "late", BRU_SOLID);
    EXPECT_EQ(late->GetLayer(), 0);
    Unit->RenderViewport();
    EXPECT_EQ(late->GetLayer(), 2);
    EXPECT_EQ(Names, (std::vector<std::string>{"solid", "late", "blended"}));
    Names.clear();
    Root->RenderBefore();
    EXPECT_TRUE(Names.empty());
}

// RenderAfter resets the ambient colour only in the viewport role.
TEST_F(ViewportRole, RenderAfterResetsAmbient)
{
    Unit->RenderAfter();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SetRenderState(139,0)"}));
    Log->Clear();
    Unit->SetMeshRole();
    Unit->RenderAfter();
    EXPECT_TRUE(Calls().empty());
}

}  // namespace
