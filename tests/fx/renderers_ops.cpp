// The root's render operations: the five sprite renderers made once, their
// clearing and drawing, copies, and the component freed with its renderers.
#include <gtest/gtest.h>

#include "fx/FX_Particles.h"
#include "fx/SpriteKit.h"

namespace {

using spritekit::TSprite;

// Follows the root's render component from first use to its release. The first GetSpritesRenderer
// call creates four batch renderers and a sorter as children of the root; until then the getters
// for the sorter and the batch renderers give null. Sprites go to the sorter, which passes them by
// material type to the batch renderers, and DrawRenderers or the root's own render walk puts them
// on the device. Renderers live in the root's child list, so their removal needs the root's
// clean-up and the destroy manager as well as the component.
class RenderOps : public spritekit::TSpriteTest {};

TEST_F(RenderOps, TheFiveRenderersAreMadeOnceInOrder)
{
    RenderOpsClass* ops = Ops();
    ASSERT_NE(ops, nullptr);
    EXPECT_EQ(Root->GetRenderOps(), static_cast<IRenderOps*>(ops)) << "made on first use, then kept";
    // Counted after the component exists but before its renderers do, so the growth of five is the
    // renderers alone; the repeated GetSpritesRenderer call must add nothing.
    const size_t before = Root->ChildsBRU.size();
    IRendererOps* sorter = ops->GetSpritesRenderer();
    ASSERT_NE(sorter, nullptr);
    EXPECT_EQ(ops->GetSpritesRenderer(), sorter);
    EXPECT_EQ(Root->ChildsBRU.size(), before + 5);
    std::vector<std::string> names;
    for (int type : {1, 3, 5, 4}) names.push_back(ops->GetBatchRenderer(type)->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"SpritesRenderer_fx_burst", "SpritesRenderer_fx_smoke_blend",
                                               "SpritesRenderer_fx_lamp", "SpritesRenderer_fx_smoke_alpha"}));
    EXPECT_EQ(ops->GetSorter()->GetName(), "SpritesRendererDR");
    for (int type : {1, 3, 5}) {
        const float key = ops->GetBatchRenderer(type)->GetRenderOrder();
        // The key is checked as a range, leaving room for an offset of less than 0.099 above 3.01.
        EXPECT_GE(key, 3.01f);
        EXPECT_LT(key, 3.01f + 0.099f);
    }
    EXPECT_GE(ops->GetBatchRenderer(4)->GetRenderOrder(), 3.1f) << "alpha smoke after the others";
    // The sorter hands each material to the renderer of its name.
    for (int type : {1, 3, 4, 5})
        EXPECT_EQ(ops->GetSorter()->RendererFor(type), static_cast<IRendererOps*>(ops->GetBatchRenderer(type)));
    // Made from inside the root's render walk, they leave the order to the root's tick.
    EXPECT_EQ(Root->ChildsBRU.back(), ops->GetSorter());
    Root->SortChilds();
    // Neighbours are compared in pairs, so equal keys pass and just a falling key fails.
    for (size_t i = 1; i < Root->ChildsBRU.size(); ++i)
        EXPECT_LE(Root->ChildsBRU[i - 1]->GetRenderOrder(), Root->ChildsBRU[i]->GetRenderOrder());
}

TEST_F(RenderOps, ClearingBeforeTheRenderersExistDoesNothing)
{
    RenderOpsClass* ops = Ops();
    const size_t before = Root->ChildsBRU.size();
    // Both calls must cope with empty slots and must not create the set themselves, which the
    // unchanged child count shows.
    ops->ClearRenderers();
    ops->DrawRenderers();
    EXPECT_EQ(Root->ChildsBRU.size(), before);
    EXPECT_EQ(ops->GetSorter(), nullptr);
}

TEST_F(RenderOps, ClearRenderersEmptiesEveryTable)
{
    RenderOpsClass* ops = Ops();
    IRendererOps* sorter = ops->GetSpritesRenderer();
    // One sprite waits in the sorter and the other directly in a batch renderer, so clearing just
    // one of the two tables would be noticed.
    TSprite a("a", {10, 0, 0}), b("b", {10, 0, 0}, 4);
    sorter->AddClient(&a);
    ops->GetBatchRenderer(4)->AddClient(&b);
    ops->ClearRenderers();
    EXPECT_EQ(ops->GetSorter()->GetClientCount(), 0);
    EXPECT_EQ(ops->GetBatchRenderer(4)->GetClientCount(), 0);
}

TEST_F(RenderOps, DrawRenderersDrawsTheFramesSprites)
{
    RenderOpsClass* ops = Ops();
    IRendererOps* sorter = ops->GetSpritesRenderer();
    // The farther sprite has another material, so the two cannot share a draw: each gives one
    // quad, 2 primitives.
    TSprite a("a", {10, 0, 0}), b("b", {20, 0, 0}, 4);
    sorter->AddClient(&a);
    sorter->AddClient(&b);
    Log->Clear();
    ops->DrawRenderers();
    EXPECT_EQ(DrawnPrimitives(), (std::vector<uint32_t>{2, 2})) << "b (alpha), then a (burst)";
    EXPECT_EQ(ops->GetSorter()->GetClientCount(), 0) << "cleared for the next frame";
    Log->Clear();
    // With no sprite added since, a second call draws nothing; a table left full would repeat the
    // quads.
    ops->DrawRenderers();
    EXPECT_EQ(DrawnPrimitives(), std::vector<uint32_t>{});
}

TEST_F(RenderOps, ACopyHasNoRenderers)
{
    RenderOpsClass* ops = Ops();
    ops->GetSpritesRenderer();
    auto* unit = roottest::MakeUnit<TBaseRenderUnit>(nullptr, "u");
    TEngineObject* copy = ops->CreateCopy(unit);
    void* p = nullptr;
    ASSERT_TRUE(copy->QueryInterface(IID_IRenderOps, &p));
    // The void pointer is first cast back to the interface that was asked for, and then to the
    // class; casting it straight to the class could give a wrong address.
    auto* other = dynamic_cast<RenderOpsClass*>(static_cast<IRenderOps*>(p));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->GetSorter(), nullptr);
    EXPECT_EQ(other->GetBatchRenderer(1), nullptr);
    copy->Free();
    if (unit->DiscardBRU()) unit->Free();
}

TEST_F(RenderOps, FreeingTheComponentReleasesItsRenderers)
{
    RenderOpsClass* ops = Ops();
    IRendererOps* sorter = ops->GetSpritesRenderer();
    // Handles are kept in place of pointers, because the renderers are gone by the time they are
    // looked up.
    std::vector<uint32_t> ids;
    for (int type : {1, 3, 4, 5}) ids.push_back(ops->GetBatchRenderer(type)->Handle());
    ids.push_back(ops->GetSorter()->Handle());
    TSprite a("a", {10, 0, 0});
    // A sprite is still waiting when the component is freed, and this must not raise a report.
    sorter->AddClient(&a);
    ops->Free();
    EXPECT_EQ(Root->FindRenderOps(), nullptr) << "the root heard of it";
    EXPECT_TRUE(yorv_test::Reports().empty()) << roottest::ReportsText();
    Root->RenderFrame();  // the clean-up of a drawn frame discards the dead renderers
    EODestroyManager().Process();
    for (uint32_t id : ids) EXPECT_EQ(FindObjectByHandle(id), nullptr);
    // A new component makes a new set.
    ASSERT_NE(Root->GetRenderOps()->GetSpritesRenderer(), nullptr);
}

TEST_F(RenderOps, AFreedRendererLeavesAnEmptySlot)
{
    RenderOpsClass* ops = Ops();
    ops->GetSpritesRenderer();
    SpritesRendererClass* lamp = ops->GetBatchRenderer(5);
    // Removal takes three steps: the renderer is released, the root drops it from its child list,
    // and the destroy manager disposes of it. After that both the component and the sorter must
    // answer null for its type.
    lamp->ReleaseSelf();
    Root->CleanAndRemoveZeroElementsFromChildsBRUList();
    EODestroyManager().Process();
    EXPECT_EQ(ops->GetBatchRenderer(5), nullptr);
    EXPECT_EQ(ops->GetSorter()->RendererFor(5), nullptr);
    // Clearing and drawing have to step over the empty slot while the other renderers stay in use.
    ops->ClearRenderers();
    ops->DrawRenderers();
}

}  // namespace

namespace {

// The first particle makes the renderers from inside the root's render walk:
// that frame and every later one draw each sprite once.
TEST_F(RenderOps, EveryFrameDrawsEachSpriteOnce)
{
    // Three depths but one material, so the sprites form a single run: 3 quads, 6 primitives in
    // one draw. A sprite drawn twice would raise the number or add a second draw.
    for (float x : {20.0f, 30.0f, 40.0f}) {
        auto* p = static_cast<FXParticleClass*>(BRUMan->CreateUnit(FXParticleClass::Class(), Root));
        Root->AddChild(p);
        p->SetColors(0xFFFFFFFF);
        p->SetPosition({x, 0, 0});
    }
    // Frame 0 runs with the renderers as they were just added to the child list, later frames with
    // the list sorted; the result must be the same.
    for (int frame = 0; frame < 3; ++frame) {
        Log->Clear();
        Root->RenderBefore();
        EXPECT_EQ(DrawnPrimitives(), (std::vector<uint32_t>{6})) << "frame " << frame;
        Root->SortChilds();  // the tick's sort
    }
}

}  // namespace
