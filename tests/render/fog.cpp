// The fog component: its tagged entries in the owner's lists, the mode cycle,
// and its settings from the script table mesh.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_Fog.h"
#include "render/RE_RenderObject.h"
#include "render/RE_Shader.h"
#include "support/TestSupport.h"
#include "tests/render/DeviceKit.h"

namespace {

using namespace gfx;
using devkit::Alive;

uint32_t Bits(float f)
{
    return std::bit_cast<uint32_t>(f);
}

// Each test gets its own Lua machine and its own render object. F and States are borrowed from RO
// and die with it, so a test that frees RO must stop using them after the destroy manager has run.
class Fog : public ::testing::Test {
protected:
    void SetUp() override
    {
        M.Init();
        M.SetErrorEcho(false);
        // The global pointer is set before the object and its component exist, so a script lookup
        // that takes no machine argument, such as LuaEvalStr, finds this one.
        LuaMachine = &M;
        // The scripts' own length: the number of fields of a table.
        M.RunCommand("function length(t) local n = 0 for _ in pairs(t) do n = n + 1 end return n end mesh = {}");
        RO = new TRenderObject("hull");
        RO->SetTypeName("max_name");
        F = dynamic_cast<FogClass*>(RO->GetFog());
        ASSERT_TRUE(F);
        States = RO->GetRenderStates();
    }
    void TearDown() override
    {
        // A test may already have freed the object and cleared RO. Free only queues the object, so
        // Process must run while the Lua machine is still set. The global is cleared last because
        // M dies with the fixture and would leave it dangling.
        if (RO) RO->Free();
        EODestroyManager().Process();
        LuaMachine = nullptr;
    }
    // The component's entries: set list, then restore list.
    std::vector<TRSType> Tagged(const std::vector<TRSType>& list, const std::string& tag) const
    {
        // The order of the list is kept, so comparing the result with Expected checks the sequence
        // of the entries as well as their values.
        std::vector<TRSType> out;
        for (const TRSType& e : list)
            if (e.Tag == tag) out.push_back(e);
        return out;
    }
    // Builds the seven entries from the fields as they are at the time of the call, so it must be
    // called after the change under test. Table fog stays at none whatever the mode, because the
    // mode goes into the vertex fog state.
    std::vector<TRSType> Expected(const FogClass* f) const
    {
        const std::string tag = f->FogTag();
        return {{D3DRS_FOGENABLE, RS_TRUE, tag},        {D3DRS_FOGCOLOR, f->FogColor, tag},
                {D3DRS_FOGVERTEXMODE, f->FogMode, tag}, {D3DRS_FOGTABLEMODE, D3DFOG_NONE, tag},
                {D3DRS_FOGSTART, Bits(f->DistStart), tag}, {D3DRS_FOGEND, Bits(f->DistEnd), tag},
                {D3DRS_FOGDENSITY, Bits(f->Density), tag}};
    }
    // Replaces the whole 'sky' entry, so a field given by an earlier call cannot leak into the
    // next one.
    void Table(const std::string& lua) { M.RunCommand("mesh['sky'] = {LocalSkyFog = " + lua + "}"); }

    TLuaMachine M;
    TRenderObject* RO = nullptr;
    FogClass* F = nullptr;
    IRenderStatesInterface* States = nullptr;
};

TEST_F(Fog, StartsWithItsDefaults)
{
    EXPECT_EQ(F->FogMode, D3DFOG_EXP);
    EXPECT_EQ(F->FogColor, 0u);
    EXPECT_EQ(F->DistStart, 0.0f);
    EXPECT_EQ(F->DistEnd, 4050.0f);
    // These bits are the float nearest to 0.00006. The loading tests below rely on this default
    // being large enough to enable the fog.
    EXPECT_EQ(Bits(F->Density), 0x387BA882u);
    EXPECT_EQ(F->FogTag(), "fog" + F->GetHex());
    EXPECT_EQ(RO->GetFog(), F) << "made once";
    EXPECT_TRUE(States->GetSetStates().empty()) << "nothing written before Enable";
}

TEST_F(Fog, EnablingTwiceLeavesOneSetOfEntries)
{
    States->AddSetState(D3DRS_ZENABLE, 0, "");
    F->Enable();
    // Changing the colour between the two calls exposes stale entries: if the first seven stayed,
    // the list would hold a second FOGCOLOR with value 0.
    F->FogColor = 0xFF102030;
    F->Enable();
    std::vector<TRSType> set = {{D3DRS_ZENABLE, 0, ""}};
    for (const TRSType& e : Expected(F)) set.push_back(e);
    EXPECT_EQ(States->GetSetStates(), set);
    // The restore entry carries the plain tag "fog" and not the component's own tag, so Disable,
    // which removes by own tag, leaves it in place.
    EXPECT_EQ(States->GetRestoreStates(), (std::vector<TRSType>{{D3DRS_FOGENABLE, 0, "fog"}}));
    F->Disable();
    EXPECT_EQ(States->GetSetStates(), (std::vector<TRSType>{{D3DRS_ZENABLE, 0, ""}})) << "other entries stay";
    EXPECT_EQ(States->GetRestoreStates().size(), 1u) << "the shared restore entry stays";
}

TEST_F(Fog, NextModeCyclesAndEnablesEachTime)
{
    F->FogMode = D3DFOG_NONE;
    // The cycle runs none, linear, exp, exp2, none, which is not the numeric order of the Direct3D
    // constants. Even on reaching none the seven entries are written, with FOGENABLE still true.
    for (uint32_t mode : {D3DFOG_LINEAR, D3DFOG_EXP, D3DFOG_EXP2, D3DFOG_NONE}) {
        F->NextMode();
        EXPECT_EQ(F->FogMode, mode);
        EXPECT_EQ(Tagged(States->GetSetStates(), F->FogTag()), Expected(F)) << "mode " << mode;
    }
    F->FogMode = 7;
    F->NextMode();
    EXPECT_EQ(F->FogMode, 7u) << "other values stay";
}

TEST_F(Fog, DensityAndEndSteps)
{
    const float d = F->Density;
    F->AddDensity(0.5f);
    EXPECT_EQ(F->Density, d + 0.5f);
    F->AddEnd(-50);
    EXPECT_EQ(F->DistEnd, 4000.0f);
    // Enable was never called here, so the entries come from the step methods themselves and carry
    // the new density and end distance.
    EXPECT_EQ(Tagged(States->GetSetStates(), F->FogTag()), Expected(F));
}

TEST_F(Fog, TwoComponentsKeepToTheirOwnEntries)
{
    // Both components write into the same lists, and only the tag keeps their entries apart. This
    // one is made directly and not through GetFog, so the test frees it itself.
    auto* other = new FogClass(States, RO);
    EXPECT_NE(other->FogTag(), F->FogTag());
    F->Enable();
    other->FogMode = D3DFOG_LINEAR;
    other->Enable();
    other->Disable();
    EXPECT_EQ(Tagged(States->GetSetStates(), F->FogTag()), Expected(F));
    EXPECT_TRUE(Tagged(States->GetSetStates(), other->FogTag()).empty());
    other->Free();
}

TEST_F(Fog, GoesWithTheRenderStates)
{
    // The handle is taken first because it can still be looked up once the object is gone. F
    // itself may be read until Process runs, since Free only queues the destruction.
    const uint32_t fog = F->Handle();
    RO->Free();
    RO = nullptr;
    EXPECT_EQ(F->OwnerName(), "") << "the owner is forgotten at once";
    EODestroyManager().Process();
    EXPECT_FALSE(Alive(fog)) << "released when its render-state manager went";
}

TEST_F(Fog, NeedsRenderStates)
{
    // The constructor throws, so the new expression gives its storage back and there is no object
    // to free.
    EXPECT_THROW(new FogClass(nullptr, RO), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("FogClass.Init: _fRSManager = nil"));
}

TEST_F(Fog, RenderUnitsGetTheirOwn)
{
    auto* unit = new TBaseRenderUnit();
    unit->SetName("ship");
    IRenderStatesInterface* states = RE_MakeUnitRenderStates(unit);
    auto* fog = dynamic_cast<FogClass*>(RE_MakeUnitFog(unit, states));
    ASSERT_TRUE(fog);
    EXPECT_EQ(fog->OwnerName(), "ship");
    EXPECT_EQ(fog->GetRenderStates(), states);
    // Both handles are read before the unit is freed. Freeing the unit alone must then take its
    // render states and its fog with it.
    const uint32_t statesId = dynamic_cast<TEngineObject*>(states)->Handle();
    const uint32_t fogId = fog->Handle();
    unit->Free();
    EODestroyManager().Process();
    EXPECT_FALSE(Alive(statesId));
    EXPECT_FALSE(Alive(fogId));
}

// --- Settings from scripts ---------------------------------------------------------------------------

TEST_F(Fog, LoadsFromTheMeshTable)
{
    struct Row {
        const char* table;
        uint32_t mode, colour;
        float end, density;
        // The density decides this, not the mode: 'none' with the default density is enabled,
        // while 'linear' with density 0 is not. A density of 0.00001 is also too small, even with
        // fogEnable = '1'.
        bool enabled;
    };
    const float d0 = std::bit_cast<float>(0x387BA882u);
    const Row rows[] = {
        {"{fogMode = 'linear', fogDensity = 0}", D3DFOG_LINEAR, 0, 4050, 0, false},
        {"{fogMode = 'exp2', fogDist = 1000, fogDensity = 0.5, fogColor = 'FF808080'}", D3DFOG_EXP2, 0xFF808080, 1000,
         0.5f, true},
        {"{fogMode = 'none', fogColor = '808080'}", D3DFOG_NONE, 0x808080, 4050, d0, true},
        {"{fogMode = 'exp', fogDist = '2.5e3'}", D3DFOG_EXP, 0, 2500, d0, true},
        {"{fogEnable = '1', fogDensity = 0.00001}", D3DFOG_EXP, 0, 4050, 0.00001f, false},
    };
    for (const Row& r : rows) {
        // A fresh object for each row restores the defaults. Without it the 'none' row, which
        // gives no fogDist, would still see the 1000 set by the row before it instead of 4050.
        RO->Free();
        RO = new TRenderObject("hull");
        F = dynamic_cast<FogClass*>(RO->GetFog());
        States = RO->GetRenderStates();
        Table(r.table);
        F->FogLoadFromLua("sky", "LocalSkyFog");
        EXPECT_EQ(F->FogMode, r.mode) << r.table;
        EXPECT_EQ(F->FogColor, r.colour) << r.table;
        EXPECT_EQ(F->DistEnd, r.end) << r.table;
        EXPECT_EQ(F->Density, r.density) << r.table;
        EXPECT_EQ(F->DistStart, 0.0f) << "never read";
        EXPECT_EQ(Tagged(States->GetSetStates(), F->FogTag()).empty(), !r.enabled) << r.table;
        if (r.enabled) {
            EXPECT_EQ(Tagged(States->GetSetStates(), F->FogTag()), Expected(F)) << r.table;
        }
    }
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(Fog, EnableZeroRemovesTheEntriesAndAnEmptyTableChangesNothing)
{
    F->Enable();
    Table("{}");
    F->FogLoadFromLua("sky", "LocalSkyFog");
    EXPECT_EQ(Tagged(States->GetSetStates(), F->FogTag()).size(), 7u) << "length 0: nothing happens";
    for (const char* off : {"{fogEnable = '0', fogMode = 'linear'}", "{fogEnable = 0}"}) {
        // The entries are put back in each round, otherwise the second table would pass with
        // nothing left to remove.
        F->Enable();
        Table(off);
        F->FogLoadFromLua("sky", "LocalSkyFog");
        EXPECT_TRUE(Tagged(States->GetSetStates(), F->FogTag()).empty()) << off;
        EXPECT_EQ(F->FogMode, D3DFOG_EXP) << "nothing else is read";
    }
}

TEST_F(Fog, AMissingTableGoesOnWithTheDefaults)
{
    // A missing table is not treated like an empty one: loading carries on past the length check,
    // finds no values and enables the fog with the defaults.
    F->FogLoadFromLua("nosuchmodel", "LocalSkyFog");
    EXPECT_EQ(Tagged(States->GetSetStates(), F->FogTag()), Expected(F)) << "the default density enables the fog";
}

TEST_F(Fog, BadValuesAreFatal)
{
    struct Row {
        const char* table;
        const char* message;
    };
    // Mode names are case-sensitive, so 'Linear' is refused although 'linear' is valid. Each row
    // expects its own message, so a report left by an earlier row cannot satisfy a later one.
    const Row rows[] = {
        {"{fogMode = 'Linear'}", "FogClass.FogLoadFromLua: max_name, FogType"},
        {"{fogDist = 'far'}", "FogClass.FogLoadFromLua: max_name, DistEnd"},
        {"{fogDensity = 'thick'}", "FogClass.FogLoadFromLua: max_name, fogDensity"},
        {"{fogColor = 'blue'}", "FogClass.FogLoadFromLua: max_name, fogColor"},
    };
    RO->SetTypeName("max_name");
    for (const Row& r : rows) {
        Table(r.table);
        EXPECT_THROW(F->FogLoadFromLua("sky", "LocalSkyFog"), EShutdownRequested) << r.table;
        EXPECT_TRUE(yorv_test::Reported(r.message)) << r.message;
    }
}

TEST_F(Fog, NamesFromOutsideStayData)
{
    // The key contains a quote and a bracket. Pasted into Lua source as mesh["..."], it would end
    // the index early and run the assignment to injected as a statement.
    M.RunCommand("mesh['a\"]; injected = 1; --'] = {K = {fogMode = 'linear'}}");
    F->FogLoadFromLua("a\"]; injected = 1; --", "K");
    EXPECT_EQ(F->FogMode, D3DFOG_LINEAR) << "the odd name is looked up as it is";
    EXPECT_EQ(LuaEvalStr("injected"), "");
    F->FogLoadFromLua("x", "K]; injected = 2; --");
    EXPECT_EQ(LuaEvalStr("injected"), "");
}

}  // namespace
