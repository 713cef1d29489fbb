// Bullets: the template's settings, the launch, the flight step, the frames,
// the quad and the shared quad buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "fx/BulletKit.h"
#include "render/RE_Buffers.h"
#include "render/TextureKit.h"
#include "render/RE_Materials.h"
#include "render/RE_RenderObject.h"

namespace {

using bulletkit::TBulletTest;
using bulletkit::TFixedConfig;

class FxBullet : public TBulletTest {};

// Length of the flight velocity in units per second. The cast only lets a const bullet reach
// Particle(); nothing is written through it.
float Speed(const FXBulletClass* b)
{
    const TD3DXVector3& v = const_cast<FXBulletClass*>(b)->Particle().Velocity;
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

TEST_F(FxBullet, TheTemplateReadsItsKeys)
{
    // Velocity, length and lifetime aren't among these extra keys: the 500, 100 and 2 checked
    // below come from DefineBullet itself, and the later tests reckon with them.
    DefineBullet("b", "startsize = '4', endsize = '8', color = 'FF00FF00', rnd_length_from = '0.5', "
                      "rnd_length_to = '1.5', mesh = ''");
    LoadFxTemplates();
    auto* t = static_cast<FXBulletClass*>(Template("b"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetSpeedSetting(), 500.0f);
    EXPECT_EQ(t->GetLength(), 100.0f);
    EXPECT_EQ(t->Particle().LifeTime, 2.0f);
    // What changes in flight starts at its full or first value: Remaining at LifeTime, CurSize at
    // StartSize, CurColor at StartColor.
    EXPECT_EQ(t->Particle().Remaining, 2.0f);
    EXPECT_EQ(t->Particle().StartSize, 4.0f);
    EXPECT_EQ(t->Particle().CurSize, 4.0f);
    EXPECT_EQ(t->Particle().EndSize, 8.0f);
    EXPECT_EQ(t->Particle().StartColor, 0xFF00FF00u);
    EXPECT_EQ(t->Particle().CurColor, 0xFF00FF00u);
    EXPECT_TRUE(t->_Is(BRU_FX | BRU_BLENDED));
    EXPECT_TRUE(t->_Is(BRU_EXTRAORIENT));
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(FxBullet, AMissingRequiredKeyIsFatalWithItsContext)
{
    // The text is paired with each key by hand because the report for velocity names
    // QueueParticleStartVelocity, not the Lua key.
    struct TCase {
        const char* Missing;
        const char* Text;
    };
    const TCase cases[] = {
        {"velocity", "FXKineticClass.CreateFromLua: QueueParticleStartVelocity:  for b"},
        {"lifetime", "FXKineticClass.CreateFromLua: lifetime:  for b"},
        {"len", "FXKineticClass.CreateFromLua: len:  for b"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Missing);
        yorv_test::Reports().clear();
        // Defined anew in each round, so that just one key is missing at a time.
        DefineBullet("b");
        Run(std::string("fx.b.") + c.Missing + " = nil");
        EXPECT_THROW(LoadFxTemplates(), EShutdownRequested);
        EXPECT_TRUE(yorv_test::Reported(c.Text));
        // Clears whatever the broken-off load left in the template list before the next round
        // loads again.
        FreeTemplates();
    }
}

TEST_F(FxBullet, TheRandomLengthStaysInItsRangeAndIsExactWithoutIt)
{
    DefineBullet("r", "rnd_length_from = '0.5', rnd_length_to = '1.5'");
    DefineBullet("p");
    LoadFxTemplates();
    // Start values outside the possible lengths, so the first launch replaces both.
    float lo = 1e9f, hi = 0;
    for (int i = 0; i < 200; ++i) {
        FXBulletClass* b = Launch("r");
        ASSERT_NE(b, nullptr);
        lo = std::min(lo, b->GetLength());
        hi = std::max(hi, b->GetLength());
        // Without the two range keys the length is the plain setting, even when launches with a
        // random length come in between.
        EXPECT_EQ(Launch("p")->GetLength(), 100.0f);
    }
    // The factors scale len: 100 * 0.5 = 50 is the lowest length allowed, and 100 * 1.5 = 150 must
    // not be reached.
    EXPECT_GE(lo, 50.0f);
    EXPECT_LT(hi, 150.0f);
    // With evenly spread lengths, the chance that 200 launches all miss the lowest tenth of the
    // range is 0.9^200, below one in a billion, so this doesn't fail by bad luck.
    EXPECT_LT(lo, 60.0f) << "the whole range is used";
    EXPECT_GT(hi, 140.0f);
}

TEST_F(FxBullet, TheSpeedIsTheShootersSpeedPlusTheSettingWhateverTheDirections)
{
    DefineBullet("b");
    LoadFxTemplates();
    struct TCase {
        TD3DXVector3 Shooter;
        float Speed;
    };
    // Speeds add as plain numbers: (-60, 0, 80) has length 100, so 500 + 100 = 600. Adding the
    // vectors would give about 510 for the shooter moving along x, as the aim is along z.
    const TCase cases[] = {{{0, 0, 0}, 500}, {{100, 0, 0}, 600}, {{0, -100, 0}, 600}, {{-60, 0, 80}, 600}};
    for (const TCase& c : cases) {
        auto* config = new TFixedConfig();
        // Start and target differ only in z, so the expected direction is exactly +z whatever the
        // shooter does.
        config->From = {10, 0, 0};
        config->To = {10, 0, 300};
        config->ShooterVelocity = c.Shooter;
        FXBulletClass* b = Launch("b", config);
        EXPECT_NEAR(Speed(b), c.Speed, 1e-3f);
        EXPECT_NEAR(b->Particle().Direction.z, 1.0f, 1e-6f) << "aimed at the target";
        TD3DXVector3 p;
        b->GetPosition(p);
        EXPECT_EQ(p.x, 10.0f);
    }
    // The detector holds the path of the last launch: 600 units per second along z, scaled by the
    // lifetime of 2 s, which makes 1200 units.
    EXPECT_NEAR(Detector->PathScale, 2.0f, 1e-6f) << "the path over the whole lifetime";
    EXPECT_NEAR(Detector->PathDirection.z, 600.0f, 1e-3f);
    // One preparation for each of the four launches.
    EXPECT_EQ(Detector->Prepared, 4);
}

TEST_F(FxBullet, ALaunchWithoutInitiatorOrTargetIsFatal)
{
    DefineBullet("b");
    LoadFxTemplates();
    for (const char* which : {"1", "2"}) {
        SCOPED_TRACE(which);
        yorv_test::Reports().clear();
        // Picks one of the two flags and clears it; the other end of the flight stays valid, so
        // the report can only concern the one removed. Its whole message is the digit.
        auto* config = new TFixedConfig();
        (std::string(which) == "1" ? config->HasInitiator : config->HasTarget) = false;
        EXPECT_THROW(Launch("b", config), EShutdownRequested);
        ASSERT_FALSE(yorv_test::Reports().empty());
        EXPECT_EQ(yorv_test::Reports().back().Message, which);
        // The launch ended in a throw, so the test lets go of the config itself; tests whose
        // launch succeeds don't do this.
        config->Release();
    }
}

TEST_F(FxBullet, AnInitiatorWithoutUnitIsFatalAfterTheFlightIsSet)
{
    DefineBullet("b");
    LoadFxTemplates();
    auto* config = new TFixedConfig();
    TBaseRenderUnit* none = nullptr;
    config->Gun = none;
    Gun = nullptr;
    // Launch puts the fixture's gun in when none is given: leave it out here.
    auto* templ = static_cast<FXBulletClass*>(Template("b"));
    // The launch by hand: copy the template, hang the copy in the tree, give it the detector and
    // the config its parent, and only then apply the config.
    auto* b = static_cast<FXBulletClass*>(templ->CreateCopy(templ->GetClass(), Root));
    Root->AddChild(b);
    b->UseCollisionDetector(Detector);
    config->Parent = Root;
    EXPECT_THROW(b->SetFromDescStruct2(config), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("FXBulletClass.SetFromDescStruct: not FInitiator.GetObject(TObject(bru))"));
    // The throw comes before the collision path is prepared, so the detector has seen nothing of
    // this bullet.
    EXPECT_EQ(Detector->Prepared, 0);
    config->Release();
}

TEST_F(FxBullet, TheBulletMovesAgesAndIsReleasedAtItsEnd)
{
    DefineBullet("b");
    LoadFxTemplates();
    FXBulletClass* b = Launch("b");
    // Steps are in milliseconds: each covers 500 * 0.5 = 250 units, so three reach 750 with half a
    // second of life left.
    for (int i = 0; i < 3; ++i) b->Step(500);
    TD3DXVector3 p;
    b->GetPosition(p);
    EXPECT_NEAR(p.x, 750.0f, 1e-3f);
    EXPECT_FALSE(b->_Is(BRU_DEAD));
    // The fourth step uses up the 2 s exactly. Reaching zero is enough to die, and the move to
    // 1000 still takes place.
    b->Step(500);
    EXPECT_TRUE(b->_Is(BRU_DEAD));
    EXPECT_EQ(b->Particle().CurColor, 0u);
    b->Step(500);
    b->GetPosition(p);
    EXPECT_NEAR(p.x, 1000.0f, 1e-3f) << "a dead bullet stays";
    // Five steps were asked for, but the one after death doesn't reach the detector.
    EXPECT_EQ(Detector->Steps, 4);
}

TEST_F(FxBullet, ALifetimeOfZeroIsDeadAtTheFirstStep)
{
    DefineBullet("b", "lifetime = '0'");
    LoadFxTemplates();
    FXBulletClass* b = Launch("b");
    b->Step(16);
    EXPECT_TRUE(b->_Is(BRU_DEAD));
    // This also catches NaN, which compares unequal to every number.
    EXPECT_EQ(b->Particle().LifeFraction, 0.0f) << "no 0/0";
    EXPECT_EQ(b->Particle().CurColor, 0u);
}

TEST_F(FxBullet, WhilePausedBulletsNeitherMoveNorAge)
{
    DefineBullet("b");
    LoadFxTemplates();
    FXBulletClass* b = Launch("b");
    DesktopPauseFlag = [] { return true; };
    // Goes through _Tick rather than Step, since the pause has to hold back the tick as a whole:
    // both place and remaining life must stay.
    b->_Tick(500);
    TD3DXVector3 p;
    b->GetPosition(p);
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(b->Particle().Remaining, 2.0f);
    DesktopPauseFlag = [] { return false; };
    // The same tick with the pause off moves 500 * 0.5 = 250 units and takes half a second from
    // the life, so the paused time isn't made up for.
    b->_Tick(500);
    b->GetPosition(p);
    EXPECT_NEAR(p.x, 250.0f, 1e-3f);
    EXPECT_NEAR(b->Particle().Remaining, 1.5f, 1e-6f);
}

TEST_F(FxBullet, BulletsAreSteppedOnceAFrameByTheirOwnQueue)
{
    DefineBullet("b");
    LoadFxTemplates();
    FXBulletClass* b = Launch("b");
    // The test never enters the bullet in the queue, so the launch must have done it.
    ASSERT_TRUE(IUpdaterTicks->GetBulletQueue()->Contains(b));
    int32_t steps = 0;
    IUpdaterTicks->Tick(steps, 33);
    TD3DXVector3 p;
    b->GetPosition(p);
    // 500 * 0.033 = 16.5 units. A bullet stepped a second time in the same frame, say by the tree
    // as well, would be at 33.
    EXPECT_NEAR(p.x, 500.0f * 0.033f, 1e-3f) << "the whole frame in one step";
}

// Makes a fresh folder the current directory, because the templates name their frame files by
// relative paths.
class FxBulletFrames : public TBulletTest {
protected:
    void SetUp() override
    {
        TBulletTest::SetUp();
        // Its own folder: ctest runs the cases of this file side by side.
        Dir_ = yorv_test::MakeTempDir();
        std::filesystem::create_directories(Dir_ / "fx");
        Saved_ = std::filesystem::current_path();
        std::filesystem::current_path(Dir_);
    }
    void TearDown() override
    {
        // Leave the folder before removing it: some systems refuse to delete the current
        // directory, and the base teardown should run in one that exists.
        std::filesystem::current_path(Saved_);
        std::filesystem::remove_all(Dir_);
        TBulletTest::TearDown();
    }
    // As named, and where the texture manager looks (with its fallback).
    void Touch(const std::string& name)
    {
        const std::vector<uint8_t> bmp = texkit::Bmp(1, 1, 0xFFFFFFFFu);
        for (const std::filesystem::path& at : {Dir_ / name, Dir_ / "textures" / name, Dir_ / "textures/general/checker.bmp"}) {
            // Opening a stream doesn't create folders, so the parents have to be there first.
            std::filesystem::create_directories(at.parent_path());
            std::ofstream(at, std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
        }
    }
    std::filesystem::path Dir_, Saved_;
};

TEST_F(FxBulletFrames, ThreeFramesFadeInFromBlack)
{
    // The template names only the first file; the others are found by counting the number up, and
    // the search ends at the absent shot0003.
    for (const char* n : {"fx/shot0000.bmp", "fx/shot0001.bmp", "fx/shot0002.bmp"}) Touch(n);
    DefineBullet("b", "textures = 'fx/shot0000.bmp', color = 'FF808080'");
    LoadFxTemplates();
    auto* t = static_cast<FXBulletClass*>(Template("b"));
    ASSERT_NE(t->GetFrames(), nullptr);
    EXPECT_EQ(t->GetFrames()->size(), 3u) << "up to the first missing file";
    FXBulletClass* b = Launch("b");
    EXPECT_EQ(b->GetFrames(), t->GetFrames()) << "shared";
    struct TStep {
        float Dt;
        int32_t Frame;
        uint32_t Color;
    };
    // Lifetime 2 s; the fraction is read before each step.
    const TStep steps[] = {{1, 0, 0xFF000000}, {999, 0, 0xFF000000}, {500, 1, 0xFF404040}, {450, 2, 0xFF606060}};
    // The fraction of life gone before the four steps is 0, 0.0005, 0.5 and 0.75. Three times
    // that, cut to a whole number, gives frames 0, 0, 1 and 2; 0x80 times that gives 0, 0, 0x40
    // and 0x60. The steps sum to 1950 ms, so the bullet is still alive at the end.
    for (const TStep& s : steps) {
        SCOPED_TRACE(s.Dt);
        b->Step(s.Dt);
        EXPECT_EQ(b->GetFrameIndex(), s.Frame);
        // The colour is a grey, so one channel stands for all three; one unit is left for
        // rounding. Alpha isn't faded.
        EXPECT_NEAR(int(b->Particle().CurColor & 0xFF), int(s.Color & 0xFF), 1);
        EXPECT_EQ(b->Particle().CurColor >> 24, 0xFFu);
    }
}

TEST_F(FxBulletFrames, APatternWithoutItsNumberLoadsOneFrame)
{
    Touch("fx/single.bmp");
    DefineBullet("b", "textures = 'fx/single.bmp'");
    LoadFxTemplates();
    auto* t = static_cast<FXBulletClass*>(Template("b"));
    ASSERT_NE(t->GetFrames(), nullptr);
    EXPECT_EQ(t->GetFrames()->size(), 1u);
}

TEST_F(FxBulletFrames, APatternWithoutAThreeLetterExtensionIsFatal)
{
    DefineBullet("b", "textures = 'fx/shot0000.jpeg'");
    // No file is made here: the name alone decides. Counted from 1, the character at length - 3 is
    // the j of jpeg, where a dot is required.
    EXPECT_THROW(LoadFxTemplates(), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("length(str)-3]<>\".\": fx/shot0000.jpeg"));
}

TEST_F(FxBullet, TheBurstTableEndsAtAnEmptyId)
{
    // The burst and the particle it names enter fxorder before the bullet is defined.
    Run(std::string(fxkit::kEmitterParticle) + "fx.hb = {id = 'hb', type = 'burst', " + fxkit::kEmitterKeys +
        "} table.insert(fxorder, 'fxkit_p') table.insert(fxorder, 'hb')");
    DefineBullet("b", "bursts = {{id = 'hb', size = '3'}, {id = ''}, {id = 'hb', size = '5'}}");
    LoadFxTemplates();
    auto* t = static_cast<FXBulletClass*>(Template("b"));
    // The empty id ends the reading, so the third entry is dropped although it is complete.
    ASSERT_EQ(t->GetBursts()->size(), 1u);
    EXPECT_EQ((*t->GetBursts())[0].Size, 3.0f);
    Launch("b");
    // The launch works on a copy, yet the pointer shows up in the template's table, which proves
    // both use the same one.
    EXPECT_EQ((*t->GetBursts())[0].Template, Template("hb")) << "resolved at the first copy, shared";
}

TEST_F(FxBullet, UnderPoorEffectsTheBurstTableIsNotRead)
{
    // Has to be set before the load, as that is when the table would be read.
    Settings.Values["poorfx"] = "1";
    DefineBullet("b", "bursts = {{id = 'hb', size = '3'}}");
    LoadFxTemplates();
    EXPECT_TRUE(static_cast<FXBulletClass*>(Template("b"))->GetBursts()->empty());
}

// --- The quad ---------------------------------------------------------------------------

class FxBulletQuad : public TBulletTest {
protected:
    // Copies n vertices out while the buffer is locked, since the pointer doesn't hold after the
    // unlock. A failed lock gives an empty list, so check the size before indexing where that can
    // happen.
    std::vector<TVertexDiffuseTex2> Vertices(TRenderObject* ro, uint32_t from, uint32_t n)
    {
        void* data = nullptr;
        std::vector<TVertexDiffuseTex2> out;
        if (ro->LockVertices(data, from, n, 0) == 0 && data) {
            auto* v = static_cast<TVertexDiffuseTex2*>(data);
            out.assign(v, v + n);
            ro->UnlockVertices();
        }
        return out;
    }
};

TEST_F(FxBulletQuad, TheSharedBufferHasItsTextureCoordinatesPreset)
{
    DefineBullet("b");
    LoadFxTemplates();
    TRenderObject* ro = FXBulletClass::GetSharedQuads();
    ASSERT_NE(ro, nullptr) << "made by the first bullet";
    ROMaterialClass* m = ro->GetMaterial(0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetTexturingTechnique(), 60);
    EXPECT_EQ(m->GetPrimitiveCount(), 0u);
    // Six vertices make a quad, so this reads the one at index 511, well past the first, to show
    // the preset isn't limited to the start.
    const std::vector<TVertexDiffuseTex2> v = Vertices(ro, 6 * 511, 6);
    ASSERT_EQ(v.size(), 6u);
    // Two triangles without an index buffer: corners 2 and 3 coincide, and so do 0 and 5.
    const float uv[6][2] = {{0, 0}, {1, 0}, {1, 1}, {1, 1}, {0, 1}, {0, 0}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v[size_t(i)].u1, uv[i][0]);
        EXPECT_EQ(v[size_t(i)].v1, uv[i][1]);
    }
}

TEST_F(FxBulletQuad, AQuadIsNeverThinnerThanTenUnits)
{
    DefineBullet("b", "startsize = '1'");
    DefineBullet("w", "startsize = '40'");
    LoadFxTemplates();
    TRenderObject* ro = FXBulletClass::GetSharedQuads();
    struct TCase {
        const char* Key;
        float Width;
    };
    for (const TCase& c : {TCase{"b", 10.0f}, TCase{"w", 40.0f}}) {
        SCOPED_TRACE(c.Key);
        FXBulletClass* b = Launch(c.Key);
        // Set directly, so the vertex colour can be checked without ageing the bullet.
        b->Particle().CurColor = 0xFF123456;
        // AddQuad appends after the primitives already counted; from zero, each round writes to
        // vertices 0 to 5, which are the ones read back.
        ro->GetMaterial(0)->SetPrimitiveCount(0);
        b->AddQuad(ro, IdentityMatrix);
        EXPECT_EQ(ro->GetMaterial(0)->GetPrimitiveCount(), 2u);
        const std::vector<TVertexDiffuseTex2> v = Vertices(ro, 0, 6);
        // V0 and V1 at the head, across the flight (along x here).
        EXPECT_NEAR(std::fabs(v[0].y - v[1].y), c.Width, 1e-4f);
        EXPECT_NEAR(v[2].x - v[1].x, 100.0f, 1e-4f) << "the tail a length further";
        EXPECT_EQ(v[3].x, v[2].x);
        EXPECT_EQ(v[5].x, v[0].x);
        EXPECT_EQ(v[0].diffuse, 0xFF123456u);
        EXPECT_EQ(v[0].u1, 0.0f) << "texture coordinates untouched";
    }
    // The buffer is shared between bullets, so the test's quads are taken out again.
    ro->GetMaterial(0)->SetPrimitiveCount(0);
}

TEST_F(FxBulletQuad, ABulletFlyingAtTheCameraStillGetsItsWidth)
{
    DefineBullet("b");
    LoadFxTemplates();
    auto* config = new TFixedConfig();
    // With an identity view, a flight along z is also the viewing direction, so the two give no
    // sideways direction for the width.
    config->To = {0, 0, 500};
    FXBulletClass* b = Launch("b", config);
    TRenderObject* ro = FXBulletClass::GetSharedQuads();
    b->AddQuad(ro, IdentityMatrix);
    const std::vector<TVertexDiffuseTex2> v = Vertices(ro, 0, 6);
    // The flight is along z, so the width lies in the xy plane, at whatever angle the code chose.
    const float w = std::hypot(v[0].x - v[1].x, v[0].y - v[1].y);
    EXPECT_NEAR(w, 10.0f, 1e-4f);
    EXPECT_FALSE(std::isnan(v[0].x));
    ro->GetMaterial(0)->SetPrimitiveCount(0);
}

TEST_F(FxBulletQuad, ALengthOfZeroSkipsTheQuad)
{
    DefineBullet("b", "len = '0'");
    LoadFxTemplates();
    FXBulletClass* b = Launch("b");
    TRenderObject* ro = FXBulletClass::GetSharedQuads();
    b->AddQuad(ro, IdentityMatrix);
    // Nothing is appended and nothing reported: a zero length is a valid setting, not an error.
    EXPECT_EQ(ro->GetMaterial(0)->GetPrimitiveCount(), 0u);
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(FxBulletQuad, AFullBufferIsFatal)
{
    DefineBullet("b");
    LoadFxTemplates();
    FXBulletClass* b = Launch("b");
    TRenderObject* ro = FXBulletClass::GetSharedQuads();
    // AddQuad doesn't mind the same bullet again, so one is enough to fill the buffer to the last
    // quad, two primitives each. Only the next call may throw.
    for (uint32_t i = 0; i < BulletQuadCapacity; ++i) b->AddQuad(ro, IdentityMatrix);
    EXPECT_EQ(ro->GetMaterial(0)->GetPrimitiveCount(), 2 * BulletQuadCapacity);
    EXPECT_THROW(b->AddQuad(ro, IdentityMatrix), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("FXBulletClass.AddQuad: _ro.CP_MaxElements<=_ro.PrimitivesCount[1]"));
    ro->GetMaterial(0)->SetPrimitiveCount(0);
}

TEST_F(FxBulletQuad, RenderSelfDrawsOneQuadAndLeavesTheBufferEmptyAndTheViewAsItWas)
{
    DefineBullet("b");
    LoadFxTemplates();
    FXBulletClass* b = Launch("b");
    TD3DXMatrix view = IdentityMatrix;
    // A shift in z tells the two spaces apart: the bullet flies at world z = 0, which is z = 50 in
    // view space.
    view._43 = 50;
    d3dd->SetTransform(gfx::D3DTS_VIEW, &view._11);
    Log->Clear();
    b->RenderSelf();
    EXPECT_GE(CountPrefix("DrawPrimitive"), 1u);
    TD3DXMatrix after;
    d3dd->GetTransform(gfx::D3DTS_VIEW, &after._11);
    // The vertices already contain the view, so whatever transform the draw needs, the caller's
    // must be back afterwards.
    EXPECT_EQ(after._43, 50.0f);
    EXPECT_EQ(FXBulletClass::GetSharedQuads()->GetMaterial(0)->GetPrimitiveCount(), 0u);
    // Setting the count to zero doesn't wipe the vertices, so the drawn quad can still be read.
    const std::vector<TVertexDiffuseTex2> v = Vertices(FXBulletClass::GetSharedQuads(), 0, 1);
    EXPECT_NEAR(v[0].z, 50.0f, 1e-4f) << "written in view space";
}

TEST_F(FxBulletQuad, TheSharedBufferGoesWithTheEffectUnitManager)
{
    DefineBullet("b");
    LoadFxTemplates();
    ASSERT_NE(FXBulletClass::GetSharedQuads(), nullptr);
    // Templates go before the manager, the same order as in the fixture's teardown.
    FreeTemplates();
    delete Man;
    // The teardown deletes Man again, so it must point to a live manager.
    Man = new BRUManClass();
    EXPECT_EQ(FXBulletClass::GetSharedQuads(), nullptr);
}

TEST_F(FxBullet, MovingUnitAnswersTheFlightVelocity)
{
    DefineBullet("b");
    LoadFxTemplates();
    FXBulletClass* b = Launch("b");
    void* p = nullptr;
    ASSERT_TRUE(b->QueryInterface(IID_IMovingUnit, &p));
    TD3DXVector3 v;
    // The cast from void is right only because the query above filled p for this very interface.
    EXPECT_TRUE(static_cast<IMovingUnit*>(p)->GetVelocity(v));
    EXPECT_NEAR(v.x, 500.0f, 1e-3f);
    // The answer depends on the bullet's state: the collision interface is refused as long as it
    // has hit nothing.
    EXPECT_FALSE(b->QueryInterface(IID_IBRUCollisionInfo, &p)) << "no hit yet";
}

}  // namespace
