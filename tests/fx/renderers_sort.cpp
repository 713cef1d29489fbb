// The depth sorter: far to near, runs of equal material handed to the batch
// renderers bound by name, the full table, and its refusals.
#include <gtest/gtest.h>

#include "fx/SpriteKit.h"

namespace {

using spritekit::TSprite;

// A batch renderer that writes down what it is asked to do.
class TRecorder : public IRendererOps {
public:
    // The log is taken by reference, so several recorders write into one list and the order of
    // calls between them is kept.
    TRecorder(std::string name, std::vector<std::string>& log) : Name(std::move(name)), Log(log) {}
    // Returns the zero-based place of the new client and, having no upper limit, never replaces
    // one.
    int32_t AddClient(ISpriteRender* c) override
    {
        Log.push_back(Name + "+" + c->GetName());
        Clients.push_back(c);
        return int32_t(Clients.size()) - 1;
    }
    // Logged even when there is nothing to remove, so a needless clear shows up in the expected
    // events.
    void Clear() override
    {
        Log.push_back(Name + " clear");
        Clients.clear();
    }
    // Does nothing, because the recorders are members of the fixture and end with it.
    void Release() override {}
    // Notes the number of clients but keeps them; emptying the recorder is left to whoever calls
    // Clear.
    void Render() override { Log.push_back(Name + " draw " + std::to_string(Clients.size())); }
    std::string Name;
    std::vector<std::string>& Log;
    std::vector<ISpriteRender*> Clients;
};

class SpriteSorter : public spritekit::TSpriteTest {
protected:
    // The sorter gets the addresses of the four recorders in place of real renderers, so what it
    // hands over is seen as text, without device calls.
    void SetUp() override
    {
        spritekit::TSpriteTest::SetUp();
        Sorter = SpritesRendererDRClass::Create(
            Root, {.Burst = &Burst, .SmokeBlend = &Blend, .Lamp = &Lamp, .SmokeAlpha = &Alpha});
        ASSERT_NE(Sorter, nullptr);
    }
    // Declared ahead of the recorders, which hold a reference to it: it is built before them and
    // destroyed after them.
    std::vector<std::string> Events;
    TRecorder Burst{"burst", Events}, Blend{"blend", Events}, Lamp{"lamp", Events}, Alpha{"alpha", Events};
    SpritesRendererDRClass* Sorter = nullptr;
};

TEST_F(SpriteSorter, FarSpritesComeFirst)
{
    // The farther sprite is added second yet must be drawn first. Its straight distance to the eye
    // would be the root of 413, about 20.3, while its depth along the view is 20.
    TSprite nearer("a", {10, 0, 0}), farther("b", {20, 3, -2});
    Sorter->AddClient(&nearer);
    Sorter->AddClient(&farther);
    EXPECT_FLOAT_EQ(nearer.Sort, 10);
    EXPECT_FLOAT_EQ(farther.Sort, 20) << "the distance along the view line, not to the eye";
    Sorter->RenderSelf();
    EXPECT_EQ(Events, (std::vector<std::string>{"burst clear", "burst+b", "burst+a", "burst draw 2", "burst clear"}));
}

TEST_F(SpriteSorter, ASpriteAtTheEyeSortsAtZero)
{
    TSprite s("eye", {0, 0, 0});
    Sorter->AddClient(&s);
    EXPECT_EQ(s.Sort, 0);
}

TEST_F(SpriteSorter, RunsOfEqualMaterialAndARendererEnteredAgainIsNotClearedFirst)
{
    // Sorted by depth the materials read 1, 1, 4, 1, which makes three runs; the sprites are added
    // nearest first, so the order cannot come from submission.
    TSprite a("1", {40, 0, 0}, 1), b("2", {30, 0, 0}, 1), c("3", {20, 0, 0}, 4), d("4", {10, 0, 0}, 1);
    for (TSprite* s : {&d, &c, &b, &a}) Sorter->AddClient(s);
    Sorter->RenderSelf();
    // Just the opening run has a clear before it. Later runs rely on the clear that follows each
    // draw, or the second burst run would draw the first one's sprites again.
    EXPECT_EQ(Events, (std::vector<std::string>{"burst clear", "burst+1", "burst+2", "burst draw 2", "burst clear",
                                               "alpha+3", "alpha draw 1", "alpha clear", "burst+4", "burst draw 1",
                                               "burst clear"}));
}

TEST_F(SpriteSorter, MaterialTypesPickTheRenderersByName)
{
    struct TRow {
        int32_t Type;
        IRendererOps* Renderer;
    };
    // Types 3, 4 and 5 have renderers of their own; 0, 2 and 6 fall back to the burst renderer, as
    // type 1 uses it.
    const TRow rows[] = {{1, &Burst}, {0, &Burst}, {2, &Burst}, {3, &Blend}, {4, &Alpha}, {5, &Lamp}, {6, &Burst}};
    for (const TRow& r : rows) EXPECT_EQ(Sorter->RendererFor(r.Type), r.Renderer) << "type " << r.Type;
}

TEST_F(SpriteSorter, EqualDistancesKeepTheirOrderSoFramesRepeat)
{
    std::vector<TSprite> sprites;
    // All lie at x = 10, and the changing y does not alter the depth, so the sort keys tie.
    // Materials alternate between 1 and 4, so any swap of neighbours changes the runs and thus the
    // events.
    for (int i = 0; i < 50; ++i) sprites.emplace_back(std::to_string(i), TD3DXVector3{10, float(i % 7), 0}, 1 + 3 * (i % 2));
    std::vector<std::vector<std::string>> frames;
    for (int frame = 0; frame < 2; ++frame) {
        Events.clear();
        for (TSprite& s : sprites) Sorter->AddClient(&s);
        Sorter->RenderSelf();
        // Empties the sorter's table, so the second frame starts from the same state as the first.
        Sorter->RenderAfter();
        frames.push_back(Events);
    }
    EXPECT_EQ(frames[0], frames[1]);
    // Guards the indexed reads below, which would run past the end of a short list.
    ASSERT_GT(frames[0].size(), 3u);
    EXPECT_EQ(frames[0][1], "burst+0");
    EXPECT_EQ(frames[0][2], "burst draw 1") << "submission order: 0 (burst), then 1 (alpha) ...";
}

TEST_F(SpriteSorter, TheTableHolds20001AndFurtherClientsReplaceTheLast)
{
    // Created at full size, so the addresses given to the sorter stay valid while names and
    // positions are filled in.
    std::vector<TSprite> sprites(SpritesRendererDRClass::ClientCapacity + 1);
    for (size_t i = 0; i < sprites.size(); ++i) {
        sprites[i].Name = std::to_string(i);
        // Depth grows with the index, so the surplus sprite, number 20001, lies farthest away at
        // 20002 and must come out first.
        sprites[i].Position = {1.0f + float(i), 0, 0};
    }
    int32_t last = -1, extra = -1;
    for (size_t i = 0; i < sprites.size(); ++i) {
        const int32_t at = Sorter->AddClient(&sprites[i]);
        // The second last sprite fills the final free place, index 20000; the one after it gets
        // the same index back.
        if (i == sprites.size() - 2) last = at;
        if (i == sprites.size() - 1) extra = at;
    }
    EXPECT_EQ(last, 20000);
    EXPECT_EQ(extra, 20000) << "the 20002nd takes the 20001st's place";
    EXPECT_EQ(Sorter->GetClientCount(), 20001);
    Sorter->RenderSelf();
    ASSERT_EQ(Burst.Clients.size(), 0u) << "drawn and cleared";
    // Entry 0 is the opening clear, so the first sprite handed over is entry 1.
    EXPECT_EQ(Events[1], "burst+20001") << "the farthest is the newest";
    // Sprite 20000 was overwritten by the surplus one and must not appear anywhere.
    EXPECT_EQ(std::count(Events.begin(), Events.end(), "burst+20000"), 0);
    Sorter->RenderAfter();
    EXPECT_EQ(Sorter->GetClientCount(), 0);
}

TEST_F(SpriteSorter, AFreedRendererIsNotCalledAgain)
{
    auto* real = SpritesRendererClass::Create(Root, "fx_lamp");
    // A second sorter bound to a real lamp renderer, since the recorders are not engine objects
    // and cannot be released through the root.
    auto* sorter = SpritesRendererDRClass::Create(Root, {.Burst = &Burst, .Lamp = real});
    ASSERT_NE(sorter, nullptr);
    EXPECT_EQ(sorter->RendererFor(5), static_cast<IRendererOps*>(real));
    real->ReleaseSelf();
    Root->CleanAndRemoveZeroElementsFromChildsBRUList();
    EODestroyManager().Process();
    // The answer is null and not the burst renderer, although that one is bound: the fallback does
    // not cover a renderer that is gone.
    EXPECT_EQ(sorter->RendererFor(5), nullptr);
    TSprite lamp("lamp", {5, 0, 0}, 5);
    sorter->AddClient(&lamp);
    sorter->RenderSelf();  // nothing to draw it with: left out, no crash
}

TEST_F(SpriteSorter, Refusals)
{
    struct TRow {
        const char* Text;
        std::function<void()> Act;
    };
    // A parent that is an ordinary unit and not the engine root, for the two rows that check the
    // parent's class.
    auto* plain = roottest::MakeUnit<TBaseRenderUnit>(Root, "plain");
    const TRow rows[] = {
        {"SpritesRendererDRClass.AddClient: _client = nil", [&] { Sorter->AddClient(nullptr); }},
        {"SpritesRendererDRClass.Init: use other constructor",
         [&] { SpritesRendererDRClass::Class().Init(nullptr); }},
        {"SpritesRendererDRClass.Init: _PParent.ClassType<>TEngineClass",
         [&] { SpritesRendererDRClass::Create(plain, {}); }},
        {"SpritesRendererDRClass.CreateCopy: forbidden",
         [&] { Sorter->CreateCopy(SpritesRendererDRClass::Class(), Root); }},
        {"SpritesRendererClass.AddClient: _client = nil",
         [&] { SpritesRendererClass::Create(Root, "fx_burst")->AddClient(nullptr); }},
        {"SpritesRendererClass.Init: use other constructor", [&] { SpritesRendererClass::Class().Init(nullptr); }},
        {"SpritesRendererClass.Init: _PParent.ClassType<>TEngineClass",
         [&] { SpritesRendererClass::Create(plain, "fx_burst"); }},
        {"SpritesRendererClass.CreateCopy: forbidden",
         [&] { SpritesRendererClass::Create(Root, "fx_lamp")->CreateCopy(SpritesRendererClass::Class(), Root); }},
    };
    // Reports are emptied before each row, so the count of one belongs to that row alone. Rows
    // that first create a valid renderer thereby also show that creating it reports nothing.
    for (const TRow& r : rows) {
        yorv_test::Reports().clear();
        EXPECT_THROW(r.Act(), EShutdownRequested) << r.Text;
        // Must stop the test on failure, because the next checks read the first report.
        ASSERT_EQ(yorv_test::Reports().size(), 1u) << r.Text;
        EXPECT_EQ(yorv_test::Reports()[0].Message, r.Text);
        EXPECT_EQ(yorv_test::Reports()[0].Flags, "mhl");
    }
    // The loop empties the list just at the start of a pass, so the last row's report is still
    // there.
    yorv_test::Reports().clear();
}

}  // namespace
