// Morph render objects: the streams made from a CM file, the tracks bound to
// them and the processor blend of weighted targets, on the recording device.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/gfx_record.h"
#include "render/CMTestKit.h"
#include "render/RE_CMTree.h"
#include "render/RE_D3D.h"
#include "render/RE_Morph.h"
#include "render/RE_RenderObject.h"
#include "support/TestSupport.h"

namespace {

using cmkit::F;
using cmkit::Join;
using cmkit::MatrixWords;
using cmkit::TVertex;
using cmkit::Words;

// A track of n keys whose weight (percent) is weight(i) at key i.
std::string Keys(uint32_t n, float (*weight)(uint32_t))
{
    // The weight is the third word of a key and the one word that varies; the matrix and the
    // trailing ones stay constant, so two tracks from here differ in weight and length alone.
    std::string s;
    for (uint32_t i = 0; i < n; ++i)
        s += Words(Join({{0, 0, F(weight(i)), 0, 0}, MatrixWords(), {F(1), F(1), F(1), F(1)}, {F(1)}}));
    return s;
}

// The defaults give tracks for smile and frown, none for the base, and one texture set.
struct TFile {
    bool baseTrack = false;  // a track named after the base too
    bool frownTrack = true;
    bool texCoords2 = false;
};

// face (the base, pivot (10, 0, 0)), smile and frown (targets modelled
// elsewhere: pivots (0, 0, 5) and (0, 7, 0)), other (four vertices: no target).
std::string MorphFile(const TFile& o)
{
    cmkit::TCMFile f;
    f.Scene();
    // Vertices are given in the same space as the pivot, not relative to it. Face's second vertex
    // (11, 0, 0) with pivot (10, 0, 0) therefore reaches its stream as (1, 0, 0).
    const auto object = [&](const std::string& name, float px, float py, float pz, const std::vector<TVertex>& v,
                            bool tex2) {
        f.ObjectBegin(name, "", MatrixWords(px, py, pz));
        f.VertexList(v);
        f.IndexList({0, 1, 2});
        // One pair of floats for each of the three vertices: 3 x 8 bytes = 24, the size of the six
        // floats.
        if (tex2) f.Chunk(0x40000005, {3, 8, 1}, Words({F(0.1f), F(0.2f), F(0.3f), F(0.4f), F(0.5f), F(0.6f)}));
        f.End(0x8);
    };
    object("face", 10, 0, 0, {{10, 0, 0, 0, 0, 1, 0.5f, 0.25f}, {11, 0, 0, 0, 0, 1, 1, 0}, {10, 1, 0, 0, 0, 1, 0, 1}},
           o.texCoords2);
    // Relative to its pivot, smile differs from the base in vertex 0 only: z is 9 - 5 = 4 and the
    // normal is (0, 1, 1).
    object("smile", 0, 0, 5, {{0, 0, 9, 0, 1, 1, 0, 0}, {1, 0, 5, 0, 0, 1, 0, 0}, {0, 1, 5, 0, 0, 1, 0, 0}}, false);
    // Relative to its pivot, frown moves vertex 1 from x 1 to x 5 and tilts the normal of vertex
    // 2. Smile and frown touch different vertices, so each one's share of a blend can be read
    // separately.
    object("frown", 0, 7, 0, {{0, 7, 0, 0, 0, 1, 0, 0}, {5, 7, 0, 0, 0, 1, 0, 0}, {0, 8, 0, 1, 0, 1, 0, 0}}, false);
    object("other", 0, 0, 0,
           {{0, 0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 0, 1, 0, 0}, {0, 1, 0, 0, 0, 1, 0, 0}, {1, 1, 0, 0, 0, 1, 0, 0}},
           false);
    // Weights per frame: smile 25 at frame 10, frown 50 at frame 10.
    f.Chunk(0x20000000, {f.S("smile"), 0, F(0), F(19), 0, 20},
            Keys(20, [](uint32_t i) { return i == 10 ? 25.0f : 0.0f; }));
    f.End(0x40000000);
    if (o.frownTrack) {
        // Twelve keys against smile's twenty, so frame 12 lies inside one track and outside the
        // other. The weight is 100 except at frame 10, so a blend that reads the wrong frame shows
        // up as a full frown.
        f.Chunk(0x20000000, {f.S("frown"), 0, F(0), F(11), 0, 12},
                Keys(12, [](uint32_t i) { return i == 10 ? 50.0f : 100.0f; }));
        f.End(0x40000000);
    }
    if (o.baseTrack) {
        f.Chunk(0x20000000, {f.S("face"), 0, F(0), F(11), 0, 12}, Keys(12, [](uint32_t) { return 100.0f; }));
        f.End(0x40000000);
    }
    f.StringTable().Eof();
    return f.Bytes();
}

// The floats of a stream's buffer.
std::vector<float> Floats(const VertexStreamDataClass& s)
{
    void* p = nullptr;
    // Offset 0 and size 0 mean the whole buffer in Direct3D. The copy has to be finished before
    // Unlock, after which p may no longer be used.
    EXPECT_EQ(s.GetVB()->Lock(0, 0, &p, 0), 0);
    // Strides are in bytes: three vertices of 36 bytes give 3 x 36 / 4 = 27 floats.
    std::vector<float> out(s.GetVertexCount() * s.GetStride() / 4);
    std::memcpy(out.data(), p, out.size() * 4);
    s.GetVB()->Unlock();
    return out;
}

// Make() builds the file, the tree and the render object and leaves the tree and the morpher in
// the fixture, where Stream() and the tests read them. A second Make() replaces both, while the
// earlier render object stays in the list for TearDown.
class Morph : public ::testing::Test {
protected:
    void SetUp() override
    {
        log = std::make_shared<gfx::TCallLog>();
        driver = gfx::CreateRecordDriver(gfx::TRecordOptions{}, log);
        gfx::TPresentParams p;
        p.Windowed = 1;
        p.BackBufferFormat = gfx::D3DFMT_X8R8G8B8;
        // Fills the global device that the render code draws on. A fatal failure here makes gtest
        // skip the test body, but TearDown still runs.
        ASSERT_EQ(driver->CreateDevice(0, gfx::D3DDEVTYPE_HAL, nullptr, 0x44, p, d3dd), 0);
    }
    void TearDown() override
    {
        // The render objects go first, while the device that their vertex buffers came from still
        // exists.
        for (auto* r : made) r->Free();
        d3dd.reset();
    }
    TRenderObject* Make(const TFile& o, uint64_t flags = CMRO_MORPH_FIXED)
    {
        tree = std::make_shared<CMTreeClass>();
        tree->LoadFromMemory("face.cm", MorphFile(o));
        TRenderObject* ro = tree->CreateMorphRO("face", 0, flags);
        // Recorded before the checks below, so TearDown frees the object even when one of them
        // fails.
        made.push_back(ro);
        morpher = dynamic_cast<MorpherClass*>(ro->GetMorpher());
        EXPECT_NE(morpher, nullptr);
        // Gives the streams their tracks, from which a blend takes its weights; a stream left
        // without one is not blended.
        if (morpher) morpher->BindTracks(*tree);
        return ro;
    }
    // The index is a place in the morpher's list, not a stream number. On the fixed path the
    // result stream (-1) comes first, so Stream(2) is smile, whose stream number is 1; on the
    // shader path the two agree.
    VertexStreamDataClass* Stream(uint32_t i)
    {
        VertexStreamDataClass* s = nullptr;
        EXPECT_TRUE(morpher->GetVertexData(i, s));
        return s;
    }

    std::shared_ptr<gfx::TCallLog> log;
    std::shared_ptr<gfx::IDriver> driver;
    std::shared_ptr<CMTreeClass> tree;
    std::vector<TRenderObject*> made;
    // Borrowed from the render object made last, so it must not be freed here.
    MorpherClass* morpher = nullptr;
};

TEST_F(Morph, StreamsOfTheFixedPath)
{
    TRenderObject* ro = Make({});
    EXPECT_TRUE(ro->HasFlags(0x20000000, 0));
    EXPECT_FALSE(ro->HasFlags(0x10000000, 0));
    EXPECT_EQ(ro->GetTypeName(), "face");
    EXPECT_EQ(ro->VertexCount, 3u);
    // The base's pivot becomes the object's translation. The vertices are stored relative to it,
    // so vertex 1 still ends up at 10 + 1 = 11.
    EXPECT_FLOAT_EQ(ro->LocalMatrix._41, 10);
    EXPECT_EQ(morpher->GetFileName(), "face.cm");
    EXPECT_EQ(morpher->GetTree(), tree.get());

    struct Row {
        int32_t stream;
        std::string name;
        uint32_t stride, fvf;
        bool tracked;
    };
    // Format 0x16 is a position, one blend weight and a normal: 3 + 1 + 3 floats, 28 bytes. 0x116
    // adds one pair of texture coordinates for 36, and 0x100 is that pair alone, 8 bytes. The base
    // thus appears twice, as geometry and as texture coordinates.
    const std::vector<Row> expected = {{-1, "Result", 36, 0x116, false},
                                       {0, "face", 28, 0x16, false},
                                       {1, "smile", 28, 0x16, true},
                                       {2, "frown", 28, 0x16, true},
                                       {3, "face", 8, 0x100, false}};
    // Fatal on a mismatch, because the loop below looks up a stream for each expected row.
    ASSERT_EQ(morpher->GetCount(), expected.size());
    for (uint32_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const VertexStreamDataClass& s = *Stream(i);
        EXPECT_EQ(s.GetStream(), expected[i].stream);
        EXPECT_EQ(s.GetName(), expected[i].name);
        EXPECT_EQ(s.GetStride(), expected[i].stride);
        EXPECT_EQ(s.GetFVF(), expected[i].fvf);
        EXPECT_EQ(s.GetVertexCount(), 3u);
        EXPECT_EQ(s.GetTrack() != nullptr, expected[i].tracked);
    }
    // Positions from each object's own pivot, weight 1, v negated.
    EXPECT_EQ(Floats(*Stream(0)), (std::vector<float>{0, 0, 0, 1,     0, 0, 1, 0.5f, -0.25f, 1, 0, 0, 1, 0,
                                                      0, 1, 1, -0.0f, 0, 1, 0, 1,    0,      0, 1, 0, -1}));
    EXPECT_EQ(Floats(*Stream(2)), (std::vector<float>{0, 0, 4, 1, 0, 1, 1, 1, 0, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1}));
    // The file's v of 0.25 is stored as -0.25. The comparison treats -0.0f and 0 as equal, so the
    // sign of a zero is not tested.
    EXPECT_EQ(Floats(*Stream(4)), (std::vector<float>{0.5f, -0.25f, 1, -0.0f, 0, -1}));
}

TEST_F(Morph, TwoWeightedTargetsBlendAroundTheBase)
{
    TRenderObject* ro = Make({});
    // Each target adds weight x (target - base) to the full base, so the weights need not sum to
    // 100; here they make 75. Normals are blended the same way and not brought back to unit
    // length, as the (0, 0.25, 1) of vertex 0 shows.
    ro->SetMorphTime(10);  // smile 25 %, frown 50 %
    const std::vector<float> r = Floats(*Stream(0));
    // Vertex 0: base (0,0,0) n (0,0,1); smile (0,0,4) n (0,1,1); frown (0,0,0) n (0,0,1).
    // Vertex 1: base (1,0,0); smile (1,0,0); frown (5,0,0).
    // Vertex 2: base (0,1,0) n (0,0,1); smile (0,1,0); frown (0,1,0) n (1,0,1).
    const std::vector<float> expected = {0, 0, 1, 1, 0,    0.25f, 1, 0.5f, -0.25f,  // 0.25 x 4 in z, normal y + 0.25
                                         3, 0, 0, 1, 0,    0,     1, 1,    -0.0f,   // 1 + 0.5 x 4 in x
                                         0, 1, 0, 1, 0.5f, 0,     1, 0,    -1};     // normal x + 0.5
    ASSERT_EQ(r.size(), expected.size());
    for (size_t i = 0; i < r.size(); ++i) EXPECT_FLOAT_EQ(r[i], expected[i]) << i;

    // Another frame starts again from the base: frame 0 has smile 0 %, frown 100 %.
    ro->SetMorphTime(0);
    const std::vector<float> r0 = Floats(*Stream(0));
    // A result vertex has nine floats, so index 9 is the x of vertex 1: 1 + 1.0 x (5 - 1) = 5.
    // Adding the same 4 to the 3 left by frame 10 would give 7.
    EXPECT_FLOAT_EQ(r0[9], 5);
    EXPECT_FLOAT_EQ(r0[2], 0);
}

TEST_F(Morph, TheBaseIsStreamZeroEvenWithoutATrack)
{
    // Only frown is tracked: were the first tracked stream the base, frown
    // would be blended around itself and the result would be frown.
    Make({.baseTrack = false, .frownTrack = true});
    CMAnimationTrackStruct* none = nullptr;
    // Guards the premise of the test: if the file did have a track for the base, the check below
    // would prove nothing.
    ASSERT_FALSE(tree->FindAnimationTrack("face", none));
    Stream(2)->SetTrack(nullptr);  // smile untracked as well
    morpher->CalcMAResultVertexBuffer(10);
    const std::vector<float> r = Floats(*Stream(0));
    EXPECT_FLOAT_EQ(r[9], 3);  // base 1 + 0.5 x (5 - 1)
    // A track of the base's own name changes nothing.
    Make({.baseTrack = true});
    // The morpher is now the second object's, with smile tracked again. Smile has the base's x at
    // vertex 1, so its 25 % leaves this value alone.
    morpher->CalcMAResultVertexBuffer(10);
    EXPECT_FLOAT_EQ(Floats(*Stream(0))[9], 3);
}

TEST_F(Morph, AnUntrackedTargetIsNotBlended)
{
    TRenderObject* ro = Make({.frownTrack = false});
    ro->SetMorphTime(10);
    const std::vector<float> r = Floats(*Stream(0));
    // 0 + 0.25 x 4 = 1: the missing track drops its own target, not the whole blend.
    EXPECT_FLOAT_EQ(r[2], 1);  // smile
    EXPECT_FLOAT_EQ(r[9], 1);  // frown would have moved it
}

TEST_F(Morph, SecondTextureSetWidensTheResult)
{
    Make({.texCoords2 = true});
    // The second pair adds 8 bytes to the result (36 + 8 = 44) and to the texture stream (8 + 8 =
    // 16). The format's texture count goes from 1 to 2, which turns 0x116 into 0x216.
    EXPECT_EQ(Stream(0)->GetStride(), 44u);
    EXPECT_EQ(Stream(0)->GetFVF(), 0x216u);
    EXPECT_EQ(Stream(4)->GetStride(), 16u);
    EXPECT_EQ(Stream(4)->GetFVF(), 0x200u);
    const std::vector<float> t = Floats(*Stream(4));
    // Four floats a vertex, the first set's pair and then the second's, so indices 2 and 3 are the
    // second pair of vertex 0, with v negated.
    EXPECT_FLOAT_EQ(t[2], 0.1f);
    EXPECT_FLOAT_EQ(t[3], -0.2f);
    morpher->CalcMAResultVertexBuffer(10);
    const std::vector<float> r = Floats(*Stream(0));
    // With eleven floats a vertex, indices 9 and 10 are the second texture pair of vertex 0, not
    // the x of vertex 1 as in the tests with one set.
    EXPECT_FLOAT_EQ(r[9], 0.1f);  // texture coordinates stay as made
    EXPECT_FLOAT_EQ(r[10], -0.2f);
    EXPECT_FLOAT_EQ(r[2], 1);
}

TEST_F(Morph, FramesOutsideATrackAreFatal)
{
    TRenderObject* ro = Make({});
    // 12 is just past frown's last key but inside smile's track, 20 is past both, and -1 is before
    // the first key. One track out of range is enough to fail.
    for (int32_t frame : {12, 20, -1}) {
        yorv_test::Reports().clear();
        EXPECT_THROW(ro->SetMorphTime(frame), EShutdownRequested);  // frown has 12 keys
        ASSERT_EQ(yorv_test::Reports().size(), 1u);
        EXPECT_EQ(yorv_test::Reports()[0].Message, "CalcMAResultVertexBuffer");
    }
    // The last key of the shorter track is still a valid frame and must not throw.
    ro->SetMorphTime(11);
}

TEST_F(Morph, ShaderPathHasNoResultStream)
{
    // Flags of 0 select the shader path, which has the four source streams and no result to blend
    // into.
    TRenderObject* ro = Make({}, 0);
    EXPECT_TRUE(ro->HasFlags(0x10000000, 0));
    EXPECT_FALSE(ro->HasFlags(0x20000000, 0));
    ASSERT_EQ(morpher->GetCount(), 4u);
    EXPECT_EQ(Stream(0)->GetStream(), 0);
    EXPECT_EQ(Stream(3)->GetStream(), 3);
    EXPECT_FALSE(ro->GetVertexDeclaration().empty());
    // The processor blend requires the first entry to be stream -1. Here that entry is the base,
    // stream 0, so the call is refused.
    EXPECT_THROW(morpher->CalcMAResultVertexBuffer(10), EShutdownRequested);
    EXPECT_EQ(yorv_test::Reports().back().Message, "BRU MAObj: error: pvsdRes.Stream<>-1");

    // Drops the calls logged while the object was made, so the counts below belong to SetStreams
    // alone.
    log->Clear();
    morpher->SetStreams();
    EXPECT_EQ(log->CountPrefix("SetStreamSource(0,"), 1u);
    EXPECT_EQ(log->CountPrefix("SetStreamSource(3,"), 1u);
    EXPECT_EQ(log->CountPrefix("SetStreamSource("), 4u);
}

// Cube mode draws boxes for ordinary objects only: a morph keeps its own
// builder and its streams.
TEST_F(Morph, CubeModePlaysNoPartInAMorph)
{
    // Make() does not serve here: it creates a tree and loads it in one go, leaving no point at
    // which to set CubeMode before the load.
    for (uint64_t flags : {uint64_t(CMRO_MORPH_FIXED), uint64_t(0)}) {
        SCOPED_TRACE(flags);
        yorv_test::Reports().clear();
        tree = std::make_shared<CMTreeClass>();
        tree->CubeMode = 1;
        tree->LoadFromMemory("face.cm", MorphFile({}));
        TRenderObject* ro = tree->CreateMorphRO("face", 0, flags);
        ASSERT_NE(ro, nullptr);
        made.push_back(ro);
        EXPECT_TRUE(yorv_test::Reports().empty());
        auto* m = dynamic_cast<MorpherClass*>(ro->GetMorpher());
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->GetCount(), flags ? 5u : 4u);
    }
}

TEST_F(Morph, EveryCallMakesANewObject)
{
    TRenderObject* a = Make({});
    // Made from the same tree with the same name and flags, so a cache keyed on these would return
    // the first object again.
    TRenderObject* b = tree->CreateMorphRO("face", 0, CMRO_MORPH_FIXED);
    made.push_back(b);
    EXPECT_NE(a, b);
}

TEST_F(Morph, FailuresAreFatalWithTheirText)
{
    MorpherClass* empty = new MorpherClass();
    EXPECT_THROW(empty->CalcMAResultVertexBuffer(0), EShutdownRequested);
    EXPECT_EQ(yorv_test::Reports().back().Message,
              "MorpherClass.CalcMAResultVertexBuffer: not GetVertexData(0,pvsdRes)");
    EXPECT_THROW(empty->AddStream(0, 3, "x", nullptr, nullptr, 28), EShutdownRequested);
    EXPECT_EQ(yorv_test::Reports().back().Message, "VertexStreamDataClass.Init: (_vb=nil)");
    // This morpher belongs to no render object and is not in the list, so the test frees it
    // itself.
    empty->Free();

    // Without a device the vertex buffers cannot be created. The tree is still loaded first, so
    // the failure comes from making the object and not from reading the file.
    d3dd.reset();
    tree = std::make_shared<CMTreeClass>();
    tree->LoadFromMemory("face.cm", MorphFile({}));
    yorv_test::Reports().clear();
    TRenderObject* ro = nullptr;
    // The throw comes before the assignment, so ro stays null and there is nothing to add to the
    // list.
    EXPECT_THROW(ro = tree->CreateMorphRO("face", 0, CMRO_MORPH_FIXED), EShutdownRequested);
    EXPECT_EQ(yorv_test::Reports().back().Message, "CMParser: d3dd.CreateVertexBuffer(): face");
    (void)ro;
}

}  // namespace
