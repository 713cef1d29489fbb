// The multi-role unit's mesh role: its role bits, a CM object as a mesh
// part, and the fog and clip-plane states it switches off and puts back.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/gfx_consts.h"
#include "render/BRUTestKit.h"
#include "render/CMTestKit.h"
#include "render/DeviceKit.h"
#include "render/RE_CMTree.h"
#include "render/RE_MultiroleBRU.h"
#include "render/RE_RenderObject.h"
#include "render/RE_UnitLoad.h"

namespace {

class MeshRole : public devkit::TRecordTest {
protected:
    void TearDown() override
    {
        // The unit goes before the tree it was made from, and both go before the base class takes
        // down its part of the fixture.
        if (Unit) brutest::FreeTree(Unit);
        Tree.reset();
        devkit::TRecordTest::TearDown();
    }
    MultiroleBRUClass* MakeFromCM()
    {
        cmkit::TCMFile f;
        f.Scene();
        f.Triangle("part");
        f.StringTable().Eof();
        Tree = std::make_shared<CMTreeClass>();
        Tree->LoadFromMemory("part.cm", f.Bytes());
        // Kept in the fixture so that TearDown frees it, even when a test stops early.
        Unit = CreateMultiroleBRUFromCM("part", nullptr, 2, 0, Tree);
        return Unit;
    }
    // The values state took, in order, while the unit drew.
    std::vector<std::string> StateCalls(uint32_t state)
    {
        std::vector<std::string> out;
        // The comma closes the number: without it, state 28 would also match calls for states such
        // as 280.
        const std::string prefix = "SetRenderState(" + std::to_string(state) + ",";
        for (const std::string& c : Calls())
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }
    TCMTreeRef Tree;
    MultiroleBRUClass* Unit = nullptr;
};

TEST_F(MeshRole, ACMObjectBecomesAMeshPart)
{
    MakeFromCM();
    ASSERT_NE(Unit, nullptr);
    EXPECT_EQ(Unit->GetName(), "part");
    // The role clears every other bit (visibility too); the material then
    // chooses the pass.
    EXPECT_EQ(Unit->GetFlags(), BRU_MULTIROLE | BRU_MR_MESH | BRU_SOLID);
    ASSERT_NE(Unit->GetROList(), nullptr);
    EXPECT_EQ(Unit->GetROList()->size(), 1u);
    EXPECT_EQ(Unit->GetParent(), nullptr);
}

TEST_F(MeshRole, FogOffWhileDrawingThenAsFound)
{
    MakeFromCM();
    Unit->_Set(BRU_VISIBLE);
    Unit->SetFogEnabled(false);
    // Fog is switched on before the log is cleared, so the two calls found below are the unit's
    // own: off for drawing, then back to the 1 it found.
    d3dd->SetRenderState(gfx::D3DRS_FOGENABLE, 1);
    Log->Clear();
    Unit->RenderSelf();
    EXPECT_EQ(StateCalls(gfx::D3DRS_FOGENABLE),
              (std::vector<std::string>{"SetRenderState(28,0)", "SetRenderState(28,1)"}));
    EXPECT_EQ(RS(gfx::D3DRS_FOGENABLE), 1u);
    EXPECT_EQ(StateCalls(gfx::D3DRS_CLIPPLANEENABLE).size(), 0u) << "clip planes untouched without 0x800000";

    // A unit that keeps fog makes no fog call at all, rather than setting the value that is
    // already there.
    Unit->SetFogEnabled(true);
    Log->Clear();
    Unit->RenderSelf();
    EXPECT_TRUE(StateCalls(gfx::D3DRS_FOGENABLE).empty());
}

TEST_F(MeshRole, ClipPlaneZeroRestored)
{
    MakeFromCM();
    Unit->_Set2(0x800000);
    // A nonzero starting value is needed: from 0, switching off and putting back would look the
    // same.
    d3dd->SetRenderState(gfx::D3DRS_CLIPPLANEENABLE, 1);
    Log->Clear();
    Unit->RenderSelf();
    EXPECT_EQ(StateCalls(gfx::D3DRS_CLIPPLANEENABLE),
              (std::vector<std::string>{"SetRenderState(152,0)", "SetRenderState(152,1)"}));
    EXPECT_EQ(RS(gfx::D3DRS_CLIPPLANEENABLE), 1u);
}

TEST_F(MeshRole, WithoutTheRoleNothingIsDrawn)
{
    // Created straight from its class, so no role bits are set by the CM path. It is stored in
    // Unit for TearDown to free.
    Unit = static_cast<MultiroleBRUClass*>(MultiroleBRUClass::Class().Init(nullptr));
    Log->Clear();
    Unit->RenderSelf();
    EXPECT_EQ(CountPrefix("Draw"), 0u);
    EXPECT_EQ(CountPrefix("SetTransform"), 0u);
}

TEST_F(MeshRole, CopiesKeepAmbientAndFog)
{
    MakeFromCM();
    Unit->SetAmbientColor(0xFF123456);
    Unit->SetFogEnabled(false);
    auto* copy = static_cast<MultiroleBRUClass*>(Unit->CreateCopy(MultiroleBRUClass::Class(), nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetAmbientColor(), 0xFF123456u);
    EXPECT_TRUE(copy->IsFogDisabled());
    // The copy has no parent and is not held by the fixture, so it is freed here.
    brutest::FreeTree(copy);
}

}  // namespace
