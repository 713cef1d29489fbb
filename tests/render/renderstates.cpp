// Render-state lists (the flag table, tags, applying) and the pixel-shader
// cache, on the recording device.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "render/RE_D3D.h"
#include "render/RE_Shader.h"
#include "support/TestSupport.h"
#include "tests/render/DeviceKit.h"

namespace {

using namespace gfx;
using devkit::Alive;

// Expected value of the plain on/off states in the table below. D3DRS_ZENABLE is the exception:
// its rows expect a literal 1.
constexpr uint32_t T = RS_TRUE;

// A plain owner for the lists.
class TOwner : public TEngineObject {
public:
    const char* ClassName() const override { return "TOwner"; }
};

// An owner and its list manager as one pair. The manager is never freed here directly: freeing the
// owner releases it into the destroy queue, and Process then deletes it, so nothing is left over
// when the pair goes out of scope.
struct TStates {
    TStates() : Owner(new TOwner()), States(new RenderStateManagerClass(Owner)) {}
    ~TStates()
    {
        // The handle is asked, not the pointer: if a test has already freed the owner, Owner
        // dangles but its id can still be looked up.
        if (Alive(OwnerId)) Owner->Free();
        EODestroyManager().Process();
    }
    TOwner* Owner;
    RenderStateManagerClass* States;
    // Must stay below Owner. Members are initialised in the order of declaration, and this one
    // reads Owner.
    uint32_t OwnerId = Owner->Handle();
};

// Turns a braced list into a vector inside EXPECT_EQ. A bare braced list would be split at its
// commas by the macro and has no type to compare with.
std::vector<TRSType> L(std::initializer_list<TRSType> l)
{
    return l;
}

TEST(RenderStates, FlagTable)
{
    struct Row {
        uint64_t flags;
        std::vector<TRSType> list;
    };
    // Each row gives flag bits and the exact list they must yield, with empty tags. 0x10015 is
    // 0x10000 + 0x10 + 0x4 + 0x1 and gives four entries in table order. 0x1C0000 holds all three
    // cull bits; they share one state and tag, so each overwrites the one before and only
    // D3DCULL_CCW, from the highest bit, is left.
    const Row rows[] = {
        {0x1, {{D3DRS_ZENABLE, 1, ""}}},
        {0x2, {{D3DRS_ZENABLE, 0, ""}}},
        {0x4, {{D3DRS_LIGHTING, T, ""}}},
        {0x8, {{D3DRS_LIGHTING, 0, ""}}},
        {0x10, {{D3DRS_ZWRITEENABLE, T, ""}}},
        {0x20, {{D3DRS_ZWRITEENABLE, 0, ""}}},
        {0x40, {{D3DRS_DITHERENABLE, T, ""}}},
        {0x80, {{D3DRS_DITHERENABLE, 0, ""}}},
        {0x100, {{D3DRS_ALPHABLENDENABLE, T, ""}}},
        {0x200, {{D3DRS_ALPHABLENDENABLE, 0, ""}}},
        {0x400, {{D3DRS_SPECULARENABLE, T, ""}}},
        {0x800, {{D3DRS_SPECULARENABLE, 0, ""}}},
        {0x1000, {{D3DRS_COLORVERTEX, T, ""}}},
        {0x2000, {{D3DRS_COLORVERTEX, 0, ""}}},
        {0x4000, {{D3DRS_NORMALIZENORMALS, T, ""}}},
        {0x8000, {{D3DRS_NORMALIZENORMALS, 0, ""}}},
        {0x10000, {{D3DRS_CLIPPING, T, ""}}},
        {0x20000, {{D3DRS_CLIPPING, T, ""}}},
        {0x40000, {{D3DRS_CULLMODE, D3DCULL_NONE, ""}}},
        {0x80000, {{D3DRS_CULLMODE, D3DCULL_CW, ""}}},
        {0x100000, {{D3DRS_CULLMODE, D3DCULL_CCW, ""}}},
        // Table order, and of two bits for one state the later one wins.
        {0x10015,
         {{D3DRS_ZENABLE, 1, ""}, {D3DRS_LIGHTING, T, ""}, {D3DRS_ZWRITEENABLE, T, ""}, {D3DRS_CLIPPING, T, ""}}},
        {0x3, {{D3DRS_ZENABLE, 0, ""}}},
        {0x1C0000, {{D3DRS_CULLMODE, D3DCULL_CCW, ""}}},
        {0xC0000, {{D3DRS_CULLMODE, D3DCULL_CW, ""}}},
        {0x200000, {}},                // past the table
        {0x100000000ull, {}},          // the high word is not used
    };
    for (const Row& r : rows) {
        // A new pair for each row and each direction, so that no entry carries over from one check
        // to the next.
        TStates s;
        s.States->SetStatesFromFlags(r.flags, 0);
        EXPECT_EQ(s.States->GetSetStates(), r.list) << std::hex << "set 0x" << r.flags;
        EXPECT_TRUE(s.States->GetRestoreStates().empty());
        TStates t;
        // The same bits as the second argument must give the same entries, now in the restore
        // list, with the set list untouched.
        t.States->SetStatesFromFlags(0, r.flags);
        EXPECT_EQ(t.States->GetRestoreStates(), r.list) << std::hex << "restore 0x" << r.flags;
        EXPECT_TRUE(t.States->GetSetStates().empty());
    }
}

TEST(RenderStates, SetAndRestoreListsApart)
{
    TStates s;
    // 0x10 switches z writing on and 0x20 switches it off. In one list the second would replace
    // the first; here each argument fills its own list, so both values survive.
    s.States->SetStatesFromFlags(0x10, 0x20);
    EXPECT_EQ(s.States->GetSetStates(), L({{D3DRS_ZWRITEENABLE, T, ""}}));
    EXPECT_EQ(s.States->GetRestoreStates(), L({{D3DRS_ZWRITEENABLE, 0, ""}}));
}

TEST(RenderStates, EntriesAreKeyedByStateAndTag)
{
    TStates s;
    IRenderStatesInterface* rs = s.States;
    rs->AddSetState(28, 1, "T");
    rs->AddSetState(28, 5, "T");
    EXPECT_EQ(rs->GetSetStates(), L({{28, 5, "T"}})) << "replaced in place";
    rs->AddSetState(7, 1, "");
    rs->AddSetState(28, 1, "");
    rs->AddSetState(28, 2, "U");
    // State 28 stands here three times, under "T", "" and "U": the empty tag is a key like the
    // others and does not match the tagged entries. New keys go to the end.
    EXPECT_EQ(rs->GetSetStates(), L({{28, 5, "T"}, {7, 1, ""}, {28, 1, ""}, {28, 2, "U"}}));
    rs->AddSetState(28, 9, "T");
    EXPECT_EQ(rs->GetSetStates()[0], (TRSType{28, 9, "T"})) << "keeps its place";
    // Removal by tag looks at the tag alone, whatever the state is.
    rs->RemoveSetStatesByTag("U");
    EXPECT_EQ(rs->GetSetStates(), L({{28, 9, "T"}, {7, 1, ""}, {28, 1, ""}}));
    // Removal by state ignores the tag: both 28/"T" and 28/"" go, and only state 7 is left.
    rs->RemoveSetState(28);
    EXPECT_EQ(rs->GetSetStates(), L({{7, 1, ""}})) << "every tag of the state";

    // State 7 is still in the set list without a tag, and one more goes into the restore list.
    // RemoveUntaggedStates therefore has something to drop from both lists, and one tagged entry
    // to keep in each.
    rs->AddRestoreState(28, 0, "fog");
    rs->AddRestoreState(7, 1, "");
    rs->AddSetState(9, 1, "x");
    rs->RemoveUntaggedStates();
    EXPECT_EQ(rs->GetSetStates(), L({{9, 1, "x"}}));
    EXPECT_EQ(rs->GetRestoreStates(), L({{28, 0, "fog"}}));
    // "fo" is the beginning of "fog", so a prefix or substring comparison would wrongly remove the
    // entry.
    rs->RemoveRestoreStatesByTag("fo");
    EXPECT_EQ(rs->GetRestoreStates().size(), 1u) << "tags match exactly";
    rs->RemoveRestoreState(28);
    EXPECT_TRUE(rs->GetRestoreStates().empty());
}

TEST(RenderStates, TheManagerGoesWithItsOwner)
{
    auto* owner = new TOwner();
    auto* states = new RenderStateManagerClass(owner);
    // Taken while the object lives, because after Process the pointer may no longer be used to ask
    // for it.
    const uint32_t id = states->Handle();
    EXPECT_TRUE(owner->IsSubscriber(states));
    EXPECT_TRUE(states->IsSubscriber(owner));
    // The owner's Free only makes the manager let go of it and join the destroy list. The
    // manager's memory stays valid until Process runs, which is why it can still be read in
    // between.
    owner->Free();
    EXPECT_EQ(states->GetOwner(), nullptr);
    EXPECT_TRUE(states->InDestroyList()) << "released, freed at the end of the frame";
    EODestroyManager().Process();
    EXPECT_FALSE(Alive(id));
    void* out = nullptr;
    // A manager may be made without an owner, but then no owner's Free releases it and it has to
    // be freed by hand, as at the end of this test.
    auto* other = new RenderStateManagerClass(nullptr);
    EXPECT_TRUE(other->QueryInterface(IID_IRenderStatesInterface, &out));
    // The cast adjusts the pointer to the interface base before comparing. The address of that
    // base can differ from the address of the object itself.
    EXPECT_EQ(out, static_cast<IRenderStatesInterface*>(other));
    other->Free();
}

class RenderStatesOnDevice : public devkit::TRecordTest {};

TEST_F(RenderStatesOnDevice, ApplySendsEveryEntryInOrder)
{
    TStates s;
    // 0x100002 is the D3DCULL_CCW bit plus the z-off bit. The table puts state 7 before state 22,
    // and the tagged fog entry added next comes last as 28.
    s.States->SetStatesFromFlags(0x100002, 0x1);
    s.States->AddSetState(D3DRS_FOGENABLE, 1, "fogX");
    Log->Clear();
    s.States->ApplySetStates();
    s.States->ApplySetStates();
    s.States->ApplyRestoreStates();
    // Two set passes of three calls and one restore pass of one call make seven. The second pass
    // repeats values the device already has, and they are still sent.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SetRenderState(7,0)", "SetRenderState(22,3)", "SetRenderState(28,1)",
                                                 "SetRenderState(7,0)", "SetRenderState(22,3)", "SetRenderState(28,1)",
                                                 "SetRenderState(7,1)"}))
        << "never cached";
    EXPECT_EQ(RS(D3DRS_ZENABLE), 1u);
}

// --- Pixel shaders --------------------------------------------------------------------------

class Shaders : public devkit::TRecordTest {
protected:
    void SetUp() override
    {
        // The base is set up first and torn down last, so that the cache is made and dropped while
        // the recording fixture is in place.
        TRecordTest::SetUp();
        Dir = yorv_test::MakeTempDir();
        Write("good.psh", "ps.1.1\ntex t0\nmov r0, t0\n");
        // In ps.1.1 texbem needs t0 to have been loaded by an earlier instruction. Here none was,
        // so the text does not assemble.
        Write("bad.psh", "ps.1.1\ntexbem t1, t0\n");
        Cache = std::make_unique<ShadersManagerClass>(d3dd, PixelShaderClass::Make);
        // Drops what setup recorded, so that the counts in the tests cover only their own calls.
        Log->Clear();
    }
    void TearDown() override
    {
        Cache.reset();
        TRecordTest::TearDown();
    }
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the cache reads it.
    void Write(const std::string& name, const std::string& text) { std::ofstream(Dir + "/" + name) << text; }
    std::string Path(const std::string& name) const { return Dir + "/" + name; }

    std::string Dir;
    std::unique_ptr<ShadersManagerClass> Cache;
};

TEST_F(Shaders, TheCacheLoadsEachNameOnce)
{
    ShaderClass* a = nullptr;
    ShaderClass* b = nullptr;
    EXPECT_EQ(Cache->GetShader(Path("good.psh"), a), 0);
    EXPECT_EQ(Cache->GetShader(Path("good.psh"), b), 0);
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(CountPrefix("CreatePixelShader()="), 1u);
    EXPECT_TRUE(a->GetD3DShader());
    EXPECT_TRUE(a->IsCached());
    EXPECT_EQ(a->GetFileName(), Path("good.psh"));
    // Names are compared with their case: another case is another shader
    // (the file itself is found ignoring case).
    ShaderClass* c = nullptr;
    // Only good.psh exists on disk. The lookup finds that file, but the cache keys on the name as
    // given and so makes a second entry.
    EXPECT_EQ(Cache->GetShader(Path("GOOD.psh"), c), 0);
    EXPECT_NE(c, a);
    EXPECT_TRUE(c->GetD3DShader());
    EXPECT_EQ(Cache->Shaders().size(), 2u);
}

TEST_F(Shaders, AFileThatDoesNotAssembleIsCachedWithoutDeviceShader)
{
    for (const char* name : {"bad.psh", "missing.psh"}) {
        ShaderClass* s = nullptr;
        // The result is 0 even when the file is absent or does not assemble. A caller learns of
        // the failure only from a null GetD3DShader().
        EXPECT_EQ(Cache->GetShader(Path(name), s), 0) << name;
        ASSERT_TRUE(s) << name;
        EXPECT_FALSE(s->GetD3DShader()) << name;
        EXPECT_TRUE(s->IsCached());
        ShaderClass* again = nullptr;
        Cache->GetShader(Path(name), again);
        EXPECT_EQ(again, s) << "not loaded again";
    }
    // The prefix has no bracket, so it matches every form of the call: the device was not even
    // asked.
    EXPECT_EQ(CountPrefix("CreatePixelShader"), 0u);
    EXPECT_TRUE(yorv_test::Reports().empty()) << "the error log only";
}

TEST_F(Shaders, ClonesAndReleases)
{
    ShaderClass* cached = nullptr;
    Cache->GetShader(Path("good.psh"), cached);
    // Callers must not count on Clone giving a new object: for a cached shader the same pointer
    // comes back.
    EXPECT_EQ(cached->Clone(nullptr), cached) << "a cached shader is its own copy";
    cached->Release();
    EXPECT_TRUE(Alive(cached->Handle())) << "the cache keeps it";

    // Made outside the cache, so Release really frees it, and Clone has to build a second object.
    auto* own = new PixelShaderClass(d3dd);
    own->LoadFromFile(Path("good.psh"));
    auto* copy = dynamic_cast<PixelShaderClass*>(own->Clone(nullptr));
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, own);
    EXPECT_EQ(copy->GetD3DShader(), own->GetD3DShader());
    EXPECT_EQ(copy->GetFileName(), own->GetFileName());
    EXPECT_TRUE(copy->Device.expired()) << "a copy has no device";
    const uint32_t id = own->Handle();
    own->Release();
    EXPECT_FALSE(Alive(id)) << "an uncached shader is freed";
    // Both objects share ownership of one device shader, so it outlives the one that loaded it.
    EXPECT_TRUE(copy->GetD3DShader()) << "the copy keeps the shared device shader";
    copy->Release();
}

}  // namespace
