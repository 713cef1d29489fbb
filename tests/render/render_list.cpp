// The render list and the root render unit: the order of the four
// layer/pass runs, the pass filter, the reused list storage, the pass a material
// gives, and the frame the root draws (on the recording device).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/Errors.h"
#include "render/RE_Materials.h"
#include "render/RE_RenderList.h"
#include "render/RE_RenderObject.h"
#include "render/RE_Shader.h"
#include "support/TestSupport.h"
#include "tests/render/DeviceKit.h"
#include "tests/render/RootTestKit.h"

namespace {

using namespace roottest;
using TCall = std::pair<std::string, int>;

// Null outside the RenderList fixture, and the probes test for that before logging. The fixture
// points it at its own Calls vector for the length of one test.
std::vector<TCall>* CallLog = nullptr;

// Logs the list actions it is given, by name and kind.
class TListProbe : public TBaseRenderUnit {
    YORV_BRU_CLASS(TListProbe)
    void RenderBefore() override
    {
        // The logged numbers 1, 2 and 8 are the entry kinds that lead to the same actions, so a
        // logged call can be compared directly with a list entry.
        if (CallLog) CallLog->push_back({GetName(), 1});
        // Passes on to the base so that the unit's own drawing work still happens; the other two
        // overrides only log.
        TBaseRenderUnit::RenderBefore();
    }
    void RenderAfter() override
    {
        if (CallLog) CallLog->push_back({GetName(), 2});
    }
    void RenderExtra() override
    {
        if (CallLog) CallLog->push_back({GetName(), 8});
    }
};

class RenderList : public ::testing::Test {
protected:
    void SetUp() override { CallLog = &Calls; }
    // Cleared before the members are destroyed, so nothing that happens while the tree goes down
    // can write to the log.
    void TearDown() override { CallLog = nullptr; }
    TListProbe* Unit(TBaseRenderUnit* parent, const std::string& name, uint64_t flags, int16_t layer = 0)
    {
        return MakeUnit<TListProbe>(parent, name, flags, layer);
    }
    std::vector<TCall> Calls;
    // Member order matters: the environment is constructed before the root scope and destroyed
    // after it, and Root can only be read from Scope once Scope exists.
    TEnvironmentScope World;
    TRootScope Scope;
    TEngineClass* Root = Scope.Root;
};

// Layer 1 solid, layer 1 blended, layer 0 solid, layer 0 blended; each unit
// before and after its children; skipped units' children still listed.
TEST_F(RenderList, FourRunsInLayerAndPassOrder)
{
    // The units are created in a different order from the one expected, and blended units sit
    // under solid ones, so tree order alone would not give the right result.
    auto* l1 = Unit(Root, "l1", BRU_SOLID, 1);
    Unit(l1, "l1b", BRU_BLENDED, 1);
    auto* a = Unit(Root, "a", BRU_SOLID);
    Unit(a, "b", BRU_BLENDED);  // blended under solid
    Unit(a, "c", BRU_SOLID);
    auto* dead = Unit(Root, "dead", BRU_SOLID);
    // A released unit stays in the tree for now. It no longer appears in the run, but the walk
    // still goes down to its child.
    dead->ReleaseSelf();
    Unit(dead, "e", BRU_SOLID);  // the dead unit's child is listed
    auto* none = Unit(Root, "none", 0);
    Unit(none, "m", BRU_SOLID);  // neither flag: not drawn, children are

    // One call on the root both builds the list and runs it.
    Root->RenderBefore();
    // Within a run, entries nest like the tree: c sits between a's two calls. The blended b comes
    // after the whole solid run, so its parent is not drawn around it a second time.
    const std::vector<TCall> expected = {
        {"l1", 1}, {"l1", 2},                                  // layer 1 solid
        {"l1b", 1}, {"l1b", 2},                                // layer 1 blended
        {"a", 1}, {"c", 1}, {"c", 2}, {"a", 2},                // layer 0 solid
        {"e", 1}, {"e", 2}, {"m", 1}, {"m", 2},
        {"b", 1}, {"b", 2},                                    // layer 0 blended
    };
    EXPECT_EQ(Calls, expected);
    EXPECT_TRUE(Root->GetRenderList().empty()) << "emptied after the run";
    // Emptying the list must keep the 6000 entries reserved for it.
    EXPECT_EQ(Root->GetRenderList().capacity(), 6000u);
}

TEST_F(RenderList, NothingIsListedWithoutAnEnvironment)
{
    Unit(Root, "a", BRU_SOLID);
    Unit(Root, "b", BRU_BLENDED);
    World.Env.Has = false;
    Root->RenderBefore();
    EXPECT_TRUE(Calls.empty());
    // The root's answer is refreshed by RenderBefore, so it is checked after the run and not
    // straight after World changes.
    EXPECT_FALSE(Root->HasEnvironment());

    RenderEnvironment = nullptr;  // no scene at all: no environment either
    Root->RenderBefore();
    EXPECT_TRUE(Calls.empty());

    // Puts the fixture's environment back, which shows that drawing resumes once one is present
    // again.
    RenderEnvironment = &World.Env;
    World.Env.Has = true;
    Root->RenderBefore();
    // Two units, each with a before and an after entry, give four calls.
    EXPECT_EQ(Calls.size(), 4u);
    EXPECT_TRUE(Root->HasEnvironment());
}

TEST_F(RenderList, PassFilterAsksTheRootForTheEnvironment)
{
    auto* u = Unit(Root, "u", BRU_SOLID);
    World.Env.Has = false;
    Root->RenderBefore();  // the flag is taken at the start of each listing
    EXPECT_TRUE(u->IsSkippedInPass(PASS_SOLID));
    World.Env.Has = true;
    Root->RenderBefore();
    EXPECT_FALSE(u->IsSkippedInPass(PASS_SOLID));
    EXPECT_TRUE(Root->IsSkippedInPass(PASS_SOLID)) << "the root itself is never listed";
    EXPECT_TRUE(Root->IsSkippedInPass(PASS_BLENDED));
}

// Steady frames allocate nothing: the list grows once for a large tree and
// keeps its storage afterwards.
TEST_F(RenderList, ListStorageIsReusedAcrossFrames)
{
    // Logging is switched off because 4000 units would add 8000 log entries in each frame.
    CallLog = nullptr;
    for (int i = 0; i < 4000; ++i) Unit(Root, "u" + std::to_string(i), BRU_SOLID);
    std::vector<RenderListUnitClass>* list = nullptr;
    // This overload hands out the address of the root's own list, so its capacity and storage can
    // be watched across frames.
    ASSERT_TRUE(Root->GetRenderList(list));
    Root->RenderBefore();  // 8000 entries: past the 6000 reserved
    EXPECT_TRUE(list->empty());
    EXPECT_GE(list->capacity(), 8000u);
    // Taken after the first frame, because growing past the reserve may move the storage; from
    // here on it must stay put.
    const void* storage = list->data();
    for (int frame = 0; frame < 3; ++frame) Root->RenderBefore();
    EXPECT_EQ(list->data(), storage) << "the list keeps its storage";
}

TEST_F(RenderList, EntryKindsRunTheirAction)
{
    auto* u = Unit(nullptr, "u", BRU_SOLID);
    // Kinds are compared as whole values and not as bit flags: 3 does not mean 1 and 2 together,
    // and like 0 and 4 it runs nothing.
    const std::pair<uint16_t, std::vector<TCall>> cases[] = {
        {1, {{"u", 1}}}, {2, {{"u", 2}}}, {8, {{"u", 8}}}, {0, {}}, {3, {}}, {4, {}},
    };
    for (const auto& [kind, calls] : cases) {
        Calls.clear();
        RenderListUnitClass entry;
        entry.SetUnit(u, kind);
        entry.Execute();
        EXPECT_EQ(Calls, calls) << "kind " << kind;
    }
    // The unit has no parent to release it, so the test does so itself, and frees it only when
    // DiscardBRU agrees.
    if (u->DiscardBRU()) u->Free();
}

TEST_F(RenderList, DrawingPutsTheRenderMatrixWhereTheUnitWasDrawn)
{
    auto* u = Unit(Root, "u", BRU_SOLID);
    TD3DXMatrix m = IdentityMatrix;
    m._41 = 7;
    u->SetLocalMatrix(m);
    // Updates the transforms down the tree, but the render matrix keeps its old value until the
    // unit is drawn; the two checks on _41 show both moments.
    Root->SmartTransform(nullptr);
    EXPECT_EQ(u->GetRenderMatrix()._41, 0) << "not drawn yet";
    Root->RenderBefore();
    EXPECT_EQ(u->GetRenderMatrix()._41, 7);
}

// --- Root construction --------------------------------------------------------------------

class TCursorUnit : public TBaseRenderUnit {
    // Adds no behaviour; its class is what RE_CursorClass points at in the construction test
    // below.
    YORV_BRU_CLASS(TCursorUnit)
};

TEST(RootRenderUnit, ConstructionMakesTheRootWithViewportZero)
{
    {
        // The inner block destroys the root at its end, so the globals can be checked for null
        // afterwards.
        TRootScope scope;
        TEngineClass* root = scope.Root;
        EXPECT_EQ(root->GetName(), "3DEngine");
        EXPECT_TRUE(root->_Is(BRU_ROOT));
        ASSERT_NE(root->GetViewports(), nullptr);
        EXPECT_EQ(RootViewports, root->GetViewports());
        EXPECT_EQ(root->GetViewports()->Count(), 1u);
        EXPECT_EQ(root->GetOwnViewportKey(), 0);
        EXPECT_EQ(root->GetViewportID(), 0);
        TD3DViewport9 v;
        ASSERT_TRUE(root->GetViewports()->GetViewportRect(0, v));
        // No device has been asked yet, so the rectangle has no size; CreateDrawObjects fills it
        // in, as the RootFrame tests show.
        EXPECT_EQ(v.Width, 0u);
        EXPECT_EQ(v.MaxZ, 1.0f);
        TBaseRenderUnit* cursor = nullptr;
        EXPECT_EQ(root->GetCursor(cursor), -1) << "no cursor class in this program";
        EXPECT_EQ(cursor, nullptr);
        EXPECT_FALSE(root->InScene());
        EXPECT_FALSE(root->IsCaptureOn());
        root->Tick(16);
        root->Tick(17);
        // The last tick keeps only the latest step, 17, while the total adds both: 16 + 17 = 33.
        EXPECT_EQ(root->GetLastTick(), 17);
        EXPECT_EQ(root->GetTotalTime(), 33);
    }
    EXPECT_EQ(RootViewports, nullptr) << "the viewport list goes with the root";
    EXPECT_EQ(TEngine, nullptr);

    // Must be set before the scope makes its root. It is global, so it goes back to null at the
    // end; otherwise later roots would have a cursor among their children, and tests that compare
    // the whole child list would fail.
    RE_CursorClass = &TCursorUnit::Class();
    {
        TRootScope scope;
        TBaseRenderUnit* cursor = nullptr;
        EXPECT_EQ(scope.Root->GetCursor(cursor), 0);
        ASSERT_NE(cursor, nullptr);
        EXPECT_EQ(cursor->GetParent(), scope.Root);
        EXPECT_EQ(scope.Root->ChildsBRU, (std::vector<TBaseRenderUnit*>{cursor}));
    }
    RE_CursorClass = nullptr;
}

class TLaser : public TBaseRenderUnit, public ILaserStart {
    YORV_BRU_CLASS(TLaser)
    TEngineObject* GetFromBRU() override { return From; }
    // A plain pointer that the laser does not own; the test sets it to the unit the laser starts
    // from.
    TEngineObject* From = nullptr;
};

TEST(RootRenderUnit, LaserByItsStartObject)
{
    TRootScope scope;
    auto* ship = MakeUnit<TBaseRenderUnit>(scope.Root, "ship");
    auto* other = MakeUnit<TBaseRenderUnit>(scope.Root, "other");
    // Has the same start object and interface as the real laser and is added first, but lacks
    // BRU_LASER. The search must go by the flag to get past it.
    auto* notLaser = MakeUnit<TLaser>(scope.Root, "not a laser kind");
    notLaser->From = ship;
    auto* laser = MakeUnit<TLaser>(scope.Root, "laser", BRU_LASER);
    laser->From = ship;
    TBaseRenderUnit* found = nullptr;
    EXPECT_TRUE(scope.Root->GetLaserByFromBRU(ship, found));
    EXPECT_EQ(found, laser);
    EXPECT_FALSE(scope.Root->GetLaserByFromBRU(other, found));
    // The failed search has to clear the result, which still holds the laser from the call before.
    EXPECT_EQ(found, nullptr);
    // A null start object is an error and not a search without a match: it throws and leaves a
    // report.
    EXPECT_THROW(scope.Root->GetLaserByFromBRU(nullptr, found), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("TEngineClass.GetLaserByFromBRU: _bruFrom=nil"));
}

// --- Pass from material ----------------------------------------------------------------------

TEST(RenderPass, MaterialTechniqueGivesThePass)
{
    const int32_t blended[] = {50, 51, 60, 61, 62, 70, 80, 81, 82, 90, 100, 101, 102, 110, 111, 112};
    // Codes 52, 63, 71 and 113 each follow directly after a blended one, so a test written as one
    // wide range would misjudge them.
    const int32_t solid[] = {10, 20, 52, 63, 0, 71, 113, 133, -1};
    auto check = [](int32_t code, bool isBlended) {
        // The unit starts with the opposite pass flag, so every code has to set one flag and clear
        // the other.
        auto* unit = MakeUnit<TBaseRenderUnit>(nullptr, "u", isBlended ? BRU_SOLID : BRU_BLENDED);
        auto* ro = new TRenderObject("part");
        ro->AddMaterial()->GetMaterial()->Technique = code;
        EXPECT_EQ(SetPassFromMaterial(unit, ro, unit), isBlended) << code;
        EXPECT_EQ(unit->_Is(BRU_BLENDED), isBlended) << code;
        EXPECT_EQ(unit->_Is(BRU_SOLID), !isBlended) << code;
        const auto& set = ro->GetRenderStates()->GetSetStates();
        const auto& restore = ro->GetRenderStates()->GetRestoreStates();
        if (isBlended) {
            // State 14 is D3DRS_ZWRITEENABLE: a blended part stops writing depth, so it does not
            // hide what is drawn behind it later.
            EXPECT_EQ(set, (std::vector<TRSType>{{14, 0, ""}})) << code;
            EXPECT_EQ(restore, (std::vector<TRSType>{{14, 0xFFFFFFFF, ""}})) << code;
        } else {
            EXPECT_TRUE(set.empty() && restore.empty()) << code << ": a solid part keeps its depth writes";
        }
        ro->Free();
        if (unit->DiscardBRU()) unit->Free();
    };
    for (int32_t code : blended) check(code, true);
    for (int32_t code : solid) check(code, false);
    EXPECT_TRUE(IsBlendedTechnique(112));
    EXPECT_FALSE(IsBlendedTechnique(52));
}

TEST(RenderPass, BlendedPartReplacesEveryDepthWriteItHad)
{
    auto* unit = MakeUnit<TBaseRenderUnit>(nullptr, "u");
    auto* ro = new TRenderObject("part");
    ro->AddMaterial()->GetMaterial()->Technique = 60;
    IRenderStatesInterface* states = ro->GetRenderStates();
    // Two entries for the same state that differ in their third field; both must go. The new entry
    // is appended, so it ends up behind the untouched state 27.
    states->AddSetState(14, 1, "fog");
    states->AddSetState(14, 1, "");
    states->AddSetState(27, 1, "");
    EXPECT_TRUE(SetPassFromMaterial(unit, ro, unit));
    EXPECT_EQ(states->GetSetStates(), (std::vector<TRSType>{{27, 1, ""}, {14, 0, ""}}));
    // A second call has to replace its own entry and not add another, so the pass can be set again
    // without the lists growing.
    EXPECT_TRUE(SetPassFromMaterial(unit, ro, unit)) << "twice gives the same lists";
    EXPECT_EQ(states->GetSetStates(), (std::vector<TRSType>{{27, 1, ""}, {14, 0, ""}}));
    EXPECT_EQ(states->GetRestoreStates(), (std::vector<TRSType>{{14, 0xFFFFFFFF, ""}}));
    ro->Free();
    if (unit->DiscardBRU()) unit->Free();
}

TEST(RenderPass, NoMaterialChangesNothing)
{
    auto* unit = MakeUnit<TBaseRenderUnit>(nullptr, "u", BRU_BLENDED);
    auto* ro = new TRenderObject("empty");
    // False is also the answer for a solid material, so the flags tell the cases apart: here
    // blended stays set, while a solid technique would have switched it.
    EXPECT_FALSE(SetPassFromMaterial(unit, ro, unit));
    EXPECT_TRUE(unit->_Is(BRU_BLENDED));
    EXPECT_FALSE(unit->_Is(BRU_SOLID));
    ro->Free();
    if (unit->DiscardBRU()) unit->Free();
}

// --- The frame on the recording device -----------------------------------------------------------

class RootFrame : public devkit::TRecordTest {
protected:
    void SetUp() override
    {
        TRecordTest::SetUp();
        // The root needs the recording device that the base SetUp makes. The log is cleared last,
        // so tests count only the calls they cause themselves.
        Scope = std::make_unique<TRootScope>();
        Root = Scope->Root;
        Root->CreateDrawObjects();
        Log->Clear();
    }
    void TearDown() override
    {
        // Printed before the root is destroyed, so the dump shows the calls of the test and not
        // those of the teardown.
        if (HasFailure()) {
            std::fprintf(stderr, "%s", ReportsText().c_str());
            for (const std::string& c : Calls()) std::fprintf(stderr, "  %s\n", c.c_str());
        }
        // The root is released while the device still exists.
        Scope.reset();
        TRecordTest::TearDown();
    }
    uint32_t BackBufferPixel(int x, int y)
    {
        std::shared_ptr<gfx::ISurface> bb;
        d3dd->GetBackBuffer(0, 0, gfx::D3DBACKBUFFER_TYPE_MONO, bb);
        gfx::TLockedRect lr;
        EXPECT_EQ(bb->LockRect(lr, nullptr, gfx::D3DLOCK_READONLY), 0);
        uint32_t p = 0;
        // Rows are Pitch bytes apart, which may be more than the width times four, and a pixel
        // takes four bytes: (799, 599) starts at 599 * Pitch + 3196. The copy is made before
        // UnlockRect, after which the pointer is no longer valid.
        std::memcpy(&p, static_cast<const uint8_t*>(lr.Bits) + y * lr.Pitch + x * 4, 4);
        bb->UnlockRect();
        return p;
    }
    TEnvironmentScope World;
    std::unique_ptr<TRootScope> Scope;
    TEngineClass* Root = nullptr;
};

TEST_F(RootFrame, SceneBracketIsGuarded)
{
    // Begin and end are guarded by the root's scene flag, so an unmatched or repeated call never
    // reaches the device.
    Root->EndScene();
    EXPECT_EQ(Count("EndScene()"), 0u) << "no scene to end";
    Root->BeginScene();
    Root->BeginScene();
    EXPECT_EQ(Count("BeginScene()"), 1u);
    EXPECT_TRUE(Root->InScene());
    Root->EndScene();
    Root->EndScene();
    EXPECT_EQ(Count("EndScene()"), 1u);
    EXPECT_FALSE(Root->InScene());
    Root->BeginScene();
    EXPECT_EQ(Count("BeginScene()"), 2u) << "the next frame's scene";
    Root->EndScene();
}

TEST_F(RootFrame, DrawObjectsTakeViewportZeroFromTheDeviceOnce)
{
    EXPECT_TRUE(Root->DrawObjectsCreated());
    TD3DViewport9 v;
    ASSERT_TRUE(Root->GetViewports()->GetViewportRect(0, v));
    EXPECT_EQ(v.Width, 800u) << "the recording device's window";
    EXPECT_EQ(v.Height, 600u);
    // Any width other than the device's will do: if either of the next two calls made the draw
    // objects again, viewport 0 would return to 800.
    Root->GetViewports()->SetViewportRect(0, 0, 0, 10, 10);
    Root->CreateDrawObjects();
    Root->Present();
    ASSERT_TRUE(Root->GetViewports()->GetViewportRect(0, v));
    EXPECT_NE(v.Width, 800u) << "made once";
}

TEST_F(RootFrame, PresentMakesTheDrawObjectsWhenMissing)
{
    TRootScope second;  // a root made while the device already exists
    EXPECT_FALSE(second.Root->DrawObjectsCreated());
    second.Root->Present();
    EXPECT_TRUE(second.Root->DrawObjectsCreated());
    EXPECT_EQ(Count("Present()"), 1u);
    // Points the globals back at the fixture's root, which outlives the second one.
    TEngine = Root;
    RootViewports = Root->GetViewports();
}

// With no environment the frame is the clear colour alone; clears come in
// the order target, depth; the viewport is applied before and after.
TEST_F(RootFrame, FrameClearsToTheBackgroundColour)
{
    // A drawable unit, so that the short call list is due to the missing environment and not to an
    // empty tree.
    auto* u = MakeUnit<TBaseRenderUnit>(Root, "u", BRU_SOLID);
    (void)u;
    World.Env.Has = false;
    Root->BeginScene();
    Root->RenderFrame();
    Root->EndScene();
    const uint32_t background = ColorToD3DColor({0.05f, 0.1f, 0.15f, 0});
    // Each channel is scaled by 255 and rounded: 0.05 gives 12.75, so 0x0D; 0.1 gives 25.5, so
    // 0x1A; 0.15 gives 38.25, so 0x26. Alpha 0 stays 0.
    EXPECT_EQ(background, 0x000D1A26u);
    const auto calls = Calls();
    std::vector<std::string> frame;
    for (const std::string& c : calls)
        if (c.rfind("Clear", 0) == 0 || c.rfind("SetViewport", 0) == 0) frame.push_back(c);
    EXPECT_EQ(frame, (std::vector<std::string>{"SetViewport(0,0,800,600)",
                                               "Clear(0,1," + std::to_string(background) + ")", "Clear(0,2,0)",
                                               "SetViewport(0,0,800,600)"}));
    // Opposite corners are read to show that the clear covers the whole 800 x 600 target.
    EXPECT_EQ(BackBufferPixel(0, 0) & 0xFFFFFF, 0x0D1A26u);
    EXPECT_EQ(BackBufferPixel(799, 599) & 0xFFFFFF, 0x0D1A26u);
}

TEST_F(RootFrame, DeadUnitsLeaveTheTreeOnlyAfterADrawnFrame)
{
    auto* keep = MakeUnit<TBaseRenderUnit>(Root, "keep", BRU_SOLID);
    auto* gone = MakeUnit<TBaseRenderUnit>(Root, "gone", BRU_SOLID);
    // The handle is taken while the unit is alive; after its destruction the pointer must not be
    // used, but a lookup by handle can still show that it is gone.
    const uint32_t id = gone->Handle();
    gone->ReleaseSelf();
    EODestroyManager().Process();  // a frame without the 3D scene
    EXPECT_EQ(Root->ChildsBRU.size(), 2u);
    // Processing alone left both children in place; only after a drawn frame may the next Process
    // remove the released one.
    Root->RenderFrame();
    EODestroyManager().Process();
    EXPECT_EQ(Root->ChildsBRU, (std::vector<TBaseRenderUnit*>{keep}));
    EXPECT_EQ(FindObjectByHandle(id), nullptr);
}

TEST_F(RootFrame, RenderToTextureMakesItsTexturesOnce)
{
    Root->EnableRenderToTexture(true);
    EXPECT_TRUE(Root->IsRenderToTexture());
    EXPECT_EQ(CountPrefix("CreateTexture"), 2u);
    ASSERT_NE(Root->GetQuad(0), nullptr);
    ASSERT_NE(Root->GetQuad(1), nullptr);
    EXPECT_EQ(Root->GetQuad(0)->GetMaterial(0)->GetTexturingTechnique(), 133);
    EXPECT_EQ(Root->GetQuad(1)->GetMaterial(0)->GetTexturingTechnique(), 20);
    gfx::TSurfaceDesc d1, d2;
    Root->GetRenderTexture(0)->GetLevelDesc(0, d1);
    Root->GetRenderTexture(1)->GetLevelDesc(0, d2);
    EXPECT_EQ(d1.Usage, gfx::D3DUSAGE_RENDERTARGET);
    // Direct3D 9 allows render targets only in the default pool; the second texture is in system
    // memory, where the CPU can read it.
    EXPECT_EQ(d1.Pool, gfx::D3DPOOL_DEFAULT);
    EXPECT_EQ(d2.Pool, gfx::D3DPOOL_SYSTEMMEM);
    EXPECT_EQ(d1.Width, 800u);
    // Switching off keeps the textures, so switching on again creates none and the count stays at
    // two.
    Root->EnableRenderToTexture(false);
    Root->EnableRenderToTexture(true);
    EXPECT_EQ(CountPrefix("CreateTexture"), 2u);

    // The scene goes into texture 1, then the quad onto the device's target.
    Log->Clear();
    Root->RenderFrame();
    const auto calls = Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().rfind("SetRenderTarget(0,surf", 0), 0u);
    // One call redirects drawing to the texture and the second goes back to the device's target
    // for the quad; primitive type 5 is the triangle strip.
    EXPECT_EQ(CountPrefix("SetRenderTarget"), 2u);
    EXPECT_EQ(CountPrefix("Clear(0,1,"), 0u) << "the texture is not cleared";
    EXPECT_EQ(CountPrefix("DrawPrimitive(5,"), 1u) << "one strip quad";
}

// A unit's render-state lists around its subtree, and the environment's
// ambient colour for units that ask for it.
TEST_F(RootFrame, ExtraAndAfterApplyTheUnitsStates)
{
    auto* u = MakeUnit<TBaseRenderUnit>(Root, "u", BRU_SOLID);
    u->RenderExtra();
    u->RenderAfter();
    EXPECT_TRUE(Calls().empty()) << "no lists, no ambient: nothing";
    IRenderStatesInterface* states = u->GetRenderStates();
    states->AddSetState(gfx::D3DRS_ZWRITEENABLE, 0, "");
    states->AddRestoreState(gfx::D3DRS_ZWRITEENABLE, 1, "");
    u->_Set2(BRU2_ENVAMBIENT);
    World.Env.Ambient = 0xFF112233;
    u->RenderExtra();
    // State 139 is D3DRS_AMBIENT. The ambient colour goes out ahead of the unit's own list, so an
    // ambient entry in that list would have the last word.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SetRenderState(139," + std::to_string(0xFF112233u) + ")",
                                                 "SetRenderState(14,0)"}));
    Log->Clear();
    u->RenderAfter();
    // Only the restore list is applied here; the ambient colour is left as it was set.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SetRenderState(14,1)"}));
    Log->Clear();
    World.Env.HasSettings = false;
    u->RenderExtra();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SetRenderState(14,0)"})) << "no settings: no ambient";
}

// The environment unit's way: a kind-8 entry ahead of its subtree.
class TEnvUnit : public TListProbe {
    YORV_BRU_CLASS(TEnvUnit)
    void RenderInList(int16_t layer, uint16_t pass) override
    {
        // The walk visits the unit once for each layer and pass, so the condition limits the extra
        // entry to one per frame. It is appended before the base lists the unit, which puts it
        // ahead of the subtree.
        if (pass == PASS_SOLID && layer == GetLayer())
            TEngine->AppendToRenderList(this, RenderListUnitClass::KindExtra);
        TBaseRenderUnit::RenderInList(layer, pass);
    }
};

TEST_F(RenderList, ExtraEntryComesAheadOfTheSubtree)
{
    auto* env = MakeUnit<TEnvUnit>(Root, "env", BRU_SOLID);
    Unit(env, "x", BRU_SOLID);
    Root->RenderBefore();
    EXPECT_EQ(Calls, (std::vector<TCall>{{"env", 8}, {"env", 1}, {"x", 1}, {"x", 2}, {"env", 2}}));
}

// A class of its own listing without a registration of its own: it answers
// with its parent's class, which lists as the base does.
class TUnregisteredEnvUnit : public TListProbe {
public:
    void RenderInList(int16_t layer, uint16_t pass) override
    {
        // Unlike TEnvUnit it does not look at the layer, so it adds an extra entry in the blended
        // pass of each layer.
        if (pass == PASS_BLENDED) TEngine->AppendToRenderList(this, RenderListUnitClass::KindExtra);
        TListProbe::RenderInList(layer, pass);
    }
};

// The root lists its four passes in one walk; the list it runs is the four
// listings one after another, whatever classes list their own way and
// wherever they sit.
TEST_F(RenderList, OneWalkListsAsFourWould)
{
    EXPECT_TRUE(Root->ListsLikeBase());
    // The tree mixes both layers, both passes and both kinds of special listing, some of them
    // nested under plain units, to reach the cases where a single walk could differ from four.
    auto* env = MakeUnit<TEnvUnit>(Root, "env", BRU_SOLID, 1);
    Unit(env, "e1", BRU_BLENDED, 1);
    auto* e0 = Unit(env, "e0", BRU_SOLID);
    MakeUnit<TEnvUnit>(e0, "env0", BRU_BLENDED);
    auto* a = Unit(Root, "a", BRU_SOLID);
    // Built by hand: name, flag and parent link are set one by one, since MakeUnit is not used for
    // this class.
    auto* odd = static_cast<TUnregisteredEnvUnit*>(NewBRU<TUnregisteredEnvUnit>(a));
    odd->SetName("odd");
    odd->_Set(BRU_SOLID);
    a->AddChild(odd);
    Unit(odd, "o1", BRU_BLENDED, 1);
    Unit(odd, "o0", BRU_SOLID);
    Unit(a, "b", BRU_BLENDED);
    EXPECT_FALSE(env->ListsLikeBase());
    EXPECT_FALSE(odd->ListsLikeBase()) << "its parent's class would hide its own listing";
    EXPECT_TRUE(a->ListsLikeBase());

    Root->RenderBefore();  // takes the environment flag the pass filter reads
    Calls.clear();
    std::vector<TCall> expected;
    for (const auto& [layer, pass] : {std::pair<int16_t, uint16_t>{1, PASS_SOLID}, {1, PASS_BLENDED},
                                      {0, PASS_SOLID}, {0, PASS_BLENDED}}) {
        // Listing does not run anything, so the entries can be copied as the expected calls. The
        // list is cleared each time, or the next pass would be added behind this one.
        Root->RenderInList(layer, pass);
        for (const RenderListUnitClass& e : Root->GetRenderList()) expected.push_back({e.Unit->GetName(), e.Kind});
        Root->GetRenderList().clear();
    }
    // Guards against two equal but nearly empty listings.
    ASSERT_GT(expected.size(), 20u);
    Root->RenderBefore();
    EXPECT_EQ(Calls, expected);
    EXPECT_TRUE(Root->GetRenderList().empty());
}

// A unit that lists more entries while it is drawn (enough to move the
// list's storage).
class TAppendingUnit : public TListProbe {
    YORV_BRU_CLASS(TAppendingUnit)
    void RenderBefore() override
    {
        TListProbe::RenderBefore();
        // 7000 entries exceed the 6000 reserved, so the vector moves while the root is running it.
        // The runner must not hold a reference or iterator into the list across a call.
        for (int i = 0; i < 7000; ++i) TEngine->AppendToRenderList(this, RenderListUnitClass::KindExtra);
    }
};

// Entries appended while the list runs are not run, the entries after the
// appending one still are, and the next frame starts from an empty list.
TEST_F(RenderList, EntriesAppendedWhileRunningAreDropped)
{
    MakeUnit<TAppendingUnit>(Root, "a", BRU_SOLID);
    Unit(Root, "b", BRU_SOLID);
    // The second frame would show leftovers of the first as calls of kind 8 from unit a.
    for (int frame = 0; frame < 2; ++frame) {
        Calls.clear();
        Root->RenderBefore();
        EXPECT_EQ(Calls, (std::vector<TCall>{{"a", 1}, {"a", 2}, {"b", 1}, {"b", 2}})) << "frame " << frame;
        EXPECT_TRUE(Root->GetRenderList().empty());
    }
}

}  // namespace
