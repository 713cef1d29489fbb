// The CM reader: every chunk type into its records, the lookups, the
// universal helpers, the tree manager, and files that lie about themselves.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <functional>
#include <limits>

#include "core/VarManager.h"
#include "render/RE_CMTree.h"
#include "render/CMTestKit.h"
#include "support/TestSupport.h"

namespace {

using cmkit::F;
using cmkit::Join;
using cmkit::MatrixWords;
using cmkit::TCMFile;
using cmkit::Words;

void ExpectVec(const TD3DXVector3& v, float x, float y, float z)
{
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
}

// One 88-byte key: weight in percent, the matrix's translation, a colour.
std::string Key(float weight, float tx = 0, uint32_t v1 = 0, uint32_t v2 = 0)
{
    // Five words (20 bytes), a matrix of twelve words (48), four colour floats (16) and the factor
    // (4) make 88. The matrix carries three values a row, so the reader has to supply the fourth
    // column. No test looks at the words holding 0xDEAD and 0xBEEF.
    return Words(Join({{0xDEAD, v1, F(weight), v2, 0xBEEF},
                       MatrixWords(tx, 0, 0),
                       {F(0.1f), F(0.2f), F(0.3f), F(0.4f)},
                       {F(0.75f)}}));
}

// Six words behind the common 20 bytes make the 44-byte header the reader asks for. The last word
// is the key count, which must agree with the number of Key blocks passed as data. The names are
// entered into the file's string table here, so the table has to be written later.
std::vector<uint32_t> TrackWords(TCMFile& f, const std::string& name, uint32_t keys, float start = 0, float end = 0)
{
    return {f.S(name), f.S(name + "_2"), F(start), F(end), 0x77, keys};
}

// The material header's 45 words after the common 20 bytes.
std::vector<uint32_t> MaterialWords(TCMFile& f, const std::string& name, const std::string& diffuse = {},
                                    const std::string& opacity = {})
{
    // Word i lies at byte 20 + 4 x i, so 45 words end at 200, the least size the reader accepts
    // for a material. Words left at 0 refer to the empty string, and the reader then makes no map
    // of them.
    std::vector<uint32_t> w(45, 0);
    w[0] = f.S(name);
    w[1] = f.S(name + "_2");
    w[2] = 0x1234;
    // Half grey with full alpha: 0.5 becomes 0x80 and 1.0 becomes 0xFF, which the reader test
    // expects as 0xFF808080.
    for (int i = 0; i < 4; ++i) w[3 + i] = F(i == 3 ? 1.0f : 0.5f);  // colour 1
    if (!diffuse.empty()) {
        w[15] = f.S("dmap1");  // +80
        w[16] = f.S(diffuse);  // +84
    }
    if (!opacity.empty()) {
        w[43] = f.S("omap1");  // +192
        w[44] = f.S(opacity);  // +196
    }
    return w;
}

std::vector<cmkit::TVertex> Quad()
{
    // Each vertex is a position, a normal and one pair of texture coordinates: eight floats, or 32
    // bytes. The corners go round the square, so the indices 0 1 2 and 0 2 3 cover it with two
    // triangles.
    return {{0, 0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 0, 1, 1, 0}, {1, 1, 0, 0, 0, 1, 1, 1}, {0, 1, 0, 0, 0, 1, 0, 1}};
}

// A file with every chunk type, unknown chunks with data at every level,
// and the alternative end chunk followed by garbage.
std::string FullFile()
{
    // The parts are written in the order the reader walks them, and each opening chunk is matched
    // by its closing type. Names are gathered while the chunks are built, so the string table
    // comes near the end, although the reader needs it to resolve names from the first chunk on.
    TCMFile f;
    f.Scene("space", 1.0f, 0.5f, 0.0f, 1.0f);
    // The reader doesn't know this type and has to step over it by its header and data sizes. The
    // two extra header words and the text check that both are counted.
    f.Chunk(0x12345, {7, 7}, "junk at top level");
    // The object.
    f.ObjectBegin("hull", "hull_2", MatrixWords(10, 20, 30, 2),
                  {F(1), F(2), F(3), F(-1), F(-2), F(-3), F(4), F(5), F(6), F(7), F(8), F(9), F(11), F(12), F(13)},
                  {F(0), F(1), F(2.0f), F(std::numeric_limits<float>::quiet_NaN())}, f.S("hull_3"));
    f.Chunk(0x777777, {}, "junk in object");
    f.VertexList(Quad());
    f.IndexList({0, 1, 2, 0, 2, 3});
    // The three header words are the count, the entry size and the channel: four pairs of 8 bytes,
    // which is the eight floats that follow.
    f.Chunk(0x40000005, {4, 8, 1}, Words({F(0.1f), F(0.2f), F(0.3f), F(0.4f), F(0.5f), F(0.6f), F(0.7f), F(0.8f)}));
    // This material stands directly in the object, not in a material list. Its own unknown chunk
    // and an end chunk that carries data check that neither upsets the walk.
    f.Chunk(0x1, MaterialWords(f, "steel", "steel.dds", "steel_a.dds"), "material data");
    f.Chunk(0x999, {}, "junk in material");
    f.IndexList({0, 1, 2});
    f.Chunk(0x2, {}, "junk on material end");
    f.Chunk(0x200);
    f.Chunk(0x1, MaterialWords(f, "glass"));
    f.IndexList({0, 2, 3});
    f.End(0x2);
    f.Chunk(0x5555, {}, "junk in material list");
    // Has an index list with nothing in it, so the reader is expected to drop this material from
    // the object's list.
    f.Chunk(0x1, MaterialWords(f, "empty"));
    f.IndexList({});
    f.End(0x2);
    f.Chunk(0x400, {}, "junk on list end");
    f.Chunk(0x10000000, {f.S("oroot"), f.S("oroot_2"), F(2), F(12)});
    // The object gets two tracks, and the later one replaces this one.
    f.Chunk(0x20000000, TrackWords(f, "first", 1), Key(10));
    f.End(0x40000000);
    // The weights are percentages, so the three keys stand for 0, 0.5 and 1. The last key also has
    // distinct numbers for its translation (4) and its two values (5 and 6), so a mix-up of fields
    // would show.
    f.Chunk(0x20000000, TrackWords(f, "hulltrack", 3, 0, 2), Key(0) + Key(50) + Key(100, 4, 5, 6));
    f.Chunk(0x31, {}, "junk in track");
    f.Chunk(0x40000000, {}, "junk on track end");
    f.Chunk(0x8, {}, "junk on object end");
    // Helpers.
    f.Chunk(0x8000);
    f.Chunk(0x4321, {}, "junk in helper list");
    // The position 1, 2, 3 and the matrix translation 9, 9, 9 differ on purpose: the helper record
    // keeps both, while the universal helper is built from the position alone.
    f.Chunk(0x800, Join({{f.S("gun01"), f.S("gun01_2"), F(1), F(2), F(3)}, MatrixWords(9, 9, 9)}), {}, f.S("gun01_3"));
    f.Chunk(0x20000000, TrackWords(f, "guntrack", 1), Key(0));
    f.End(0x40000000);
    f.Chunk(0x4444, {}, "junk in helper");
    f.Chunk(0x1000, {}, "junk on helper end");
    f.Chunk(0x10000, {}, "junk on helper list end");
    // Lights.
    f.Chunk(0x40000);
    f.Chunk(0x100000, {f.S("sun"), f.S("sun_2"), F(4), F(5), F(6), 77, F(1), F(0.5f), F(0.25f), F(1)});
    f.Chunk(0x20000000, TrackWords(f, "suntrack", 2), Key(0) + Key(0));
    f.End(0x40000000);
    f.End(0x200000);
    f.End(0x80000);
    // Cameras.
    f.Chunk(0x4000000);
    f.Chunk(0x1000000,
            Join({{f.S("cam"), f.S("cam_2"), f.S("cam_4"), 1, 2, 3, 0, 0, 0}, MatrixWords(7, 8, 9), {4, 5, 6, F(60)}}));
    f.Chunk(0x20000000, TrackWords(f, "camtrack", 1), Key(0));
    f.End(0x40000000);
    f.End(0x2000000);
    f.End(0x8000000);
    // A sphere, with data that is skipped.
    f.Chunk(0x800000, Join({{f.S("bs1"), f.S("bs1_2"), F(1), F(1), F(1), F(2.5f)}, MatrixWords(3, 3, 3)}),
            "sphere data");
    // Shapes: the points follow the header; the chunks after them carry no data.
    std::vector<uint32_t> points;
    // Point i lies at x = i, so a point looked up by name shows by its position which one was
    // found.
    for (int i = 0; i < 12; ++i) points.insert(points.end(), {F(float(i)), F(0), F(0)});
    f.Chunk(0x40000001);
    f.Chunk(0x40000003, Join({{f.S("rail"), f.S("rail_2"), f.S("rail_4"), 1, 2, 3, 4, 5, 6}, MatrixWords(), {12}}),
            Words(points));
    f.Chunk(0x1234);
    f.Chunk(0x20000000, {0, 0, 0, 0, 0, 0});  // not a track here: a plain chunk without data
    f.End(0x40000004);
    f.Chunk(0x40000002);
    // Scene animation: two roots (the second stays), two tracks.
    f.Chunk(0x10000000, {f.S("root1"), 0, F(0), F(5)});
    // Replaces the scene root written just before it: the reader keeps one scene root, unlike the
    // scene tracks, which are collected in a list.
    f.Chunk(0x10000000, {f.S("root2"), 0, F(1), F(99)});
    f.Chunk(0x20000000, TrackWords(f, "morph1", 2, 0, 1), Key(25) + Key(75));
    f.Chunk(0x5, {}, "junk in scene track");
    f.End(0x40000000);
    // A track may have no keys at all and is still kept in the list.
    f.Chunk(0x20000000, TrackWords(f, "morph2", 0));
    f.End(0x40000000);
    // Must come after the last call that enters a name, or that name would be missing from the
    // table.
    f.StringTable();
    f.Chunk(0x80000000);
    // If the reader went on past the end chunk, it would take this text for a chunk header and
    // report an error.
    f.Raw("garbage behind the end that is no chunk at all");
    return f.Bytes();
}

class CMReader : public ::testing::Test {
protected:
    // The name is not opened as a file here. It serves as the file name that appears in the
    // reader's messages.
    void Load(const std::string& bytes, const std::string& name = "full.cm") { tree.LoadFromMemory(name, bytes); }
    CMTreeClass tree;
};

// Reads the full file once and checks each kind of record against the numbers FullFile wrote. The
// empty report list shows that the unknown chunks at each level were skipped without complaint.
TEST_F(CMReader, EveryChunkTypeIntoItsRecords)
{
    Load(FullFile());
    EXPECT_TRUE(yorv_test::Reports().empty());
    EXPECT_EQ(tree.SceneName, "space");
    // Packed as alpha, red, green, blue: 1.0 gives 0xFF, 0.5 gives 0x80 and 0 gives 0x00.
    EXPECT_EQ(tree.SceneColor, 0xFFFF8000u);

    // The table of records: list, name, second and third names.
    struct Row {
        const char* list;
        std::string name, name2, name3;
    };
    // Copies the names of the different record types into rows of one shape so that one loop can
    // compare them. Cameras and shapes keep their extra name in Name4, the other kinds in Name3.
    std::vector<Row> got;
    for (const auto& o : tree.Objects) got.push_back({"object", o->Name, o->Name2, o->Name3});
    for (const auto& h : tree.Helpers) got.push_back({"helper", h->Name, h->Name2, h->Name3});
    for (const auto& l : tree.Lights) got.push_back({"light", l->Name, l->Name2, l->Name3});
    for (const auto& c : tree.CameraList) got.push_back({"camera", c->Name, c->Name2, c->Name4});
    for (const auto& s : tree.Spheres) got.push_back({"sphere", s->Name, s->Name2, s->Name3});
    for (const auto& s : tree.Shapes) got.push_back({"shape", s->Name, s->Name2, s->Name4});
    for (const auto& t : tree.SceneTracks) got.push_back({"track", t->Name, t->Name2, t->Name3});
    const std::vector<Row> expected = {
        {"object", "hull", "hull_2", "hull_3"}, {"helper", "gun01", "gun01_2", "gun01_3"},
        {"light", "sun", "sun_2", ""},          {"camera", "cam", "cam_2", "cam_4"},
        {"sphere", "bs1", "bs1_2", ""},         {"shape", "rail", "rail_2", "rail_4"},
        {"track", "morph1", "morph1_2", ""},    {"track", "morph2", "morph2_2", ""},
    };
    // Has to stop the test on a mismatch, since the loop below indexes both lists with the same
    // number.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(got[i].list, expected[i].list);
        EXPECT_EQ(got[i].name, expected[i].name);
        EXPECT_EQ(got[i].name2, expected[i].name2);
        EXPECT_EQ(got[i].name3, expected[i].name3);
    }

    const GeomObjStruct& o = *tree.Objects[0];
    ExpectVec(o.Vector1, 1, 2, 3);
    ExpectVec(o.Vector2, -1, -2, -3);
    ExpectVec(o.Vector4, 7, 8, 9);
    ExpectVec(o.Vector5, 11, 12, 13);
    // The matrix was written with scale 2 and translation 10, 20, 30, which land in the diagonal
    // and in the fourth row. The fourth column isn't in the file; the reader completes it with 0,
    // 0, 0, 1.
    EXPECT_FLOAT_EQ(o.Matrix._11, 2);
    EXPECT_FLOAT_EQ(o.Matrix._41, 10);
    EXPECT_FLOAT_EQ(o.Matrix._43, 30);
    EXPECT_FLOAT_EQ(o.Matrix._14, 0);
    EXPECT_FLOAT_EQ(o.Matrix._44, 1);
    // r 0, g 1, b 2 (above 1), a NaN: the NaN and the overflow stay inside the byte.
    EXPECT_EQ(o.Color, 0x0000FFFFu);
    ASSERT_EQ(o.VertexCount, 4u);
    ASSERT_EQ(o.Vertices.size(), 4u);
    ExpectVec(o.Vertices[2].Position, 1, 1, 0);
    EXPECT_FLOAT_EQ(o.Vertices[3].v, 1);
    EXPECT_EQ(o.Indices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(o.IndexCount, 6u);
    ASSERT_TRUE(o.TexCoords2.has_value());
    // Entry 3 holds the seventh and eighth floats written, 0.7 and 0.8.
    EXPECT_FLOAT_EQ((*o.TexCoords2)[3].v2, 0.8f);

    // Direct and listed materials join one list in file order; the empty one is dropped.
    ASSERT_TRUE(o.Materials.has_value());
    ASSERT_EQ(o.Materials->size(), 2u);
    const CMMaterialStruct& steel = (*o.Materials)[0];
    EXPECT_EQ(steel.Name, "steel");
    EXPECT_EQ(steel.Name2, "steel_2");
    EXPECT_EQ(steel.Value, 0x1234u);
    EXPECT_EQ(steel.Color1, 0xFF808080u);
    ASSERT_TRUE(steel.DiffuseMap.has_value());
    EXPECT_EQ(steel.DiffuseMap->Name, "dmap1");
    EXPECT_EQ(steel.DiffuseMap->Name2, "steel.dds");
    // The words for this map were left at 0, so the record holds no map at all rather than one
    // with empty names.
    EXPECT_FALSE(steel.SelfillumMap.has_value());
    ASSERT_TRUE(steel.OpacityMap.has_value());
    EXPECT_EQ(steel.OpacityMap->Name2, "steel_a.dds");
    EXPECT_EQ(steel.Indices, (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ((*o.Materials)[1].Name, "glass");
    EXPECT_FALSE((*o.Materials)[1].DiffuseMap.has_value());
    EXPECT_EQ((*o.Materials)[1].IndexCount, 3u);

    // The object's root and its last track with the keys in their memory form.
    ASSERT_NE(o.AnimationRoot, nullptr);
    EXPECT_EQ(o.AnimationRoot->Name, "oroot");
    EXPECT_FLOAT_EQ(o.AnimationRoot->EndFrame, 12);
    ASSERT_NE(o.Track, nullptr);
    // Not "first": the second track of the object took its place.
    EXPECT_EQ(o.Track->Name, "hulltrack");
    EXPECT_EQ(o.Track->Value, 0x77u);
    ASSERT_EQ(o.Track->KeyCount, 3u);
    const CMAnimationKEY& k = o.Track->AnimationKeys[2];
    // The file stores one percentage a key, and the reader divides it by 100 and puts the result
    // into each element of the weight: 50 becomes 0.5 throughout.
    for (float w : o.Track->AnimationKeys[1].Weight) EXPECT_FLOAT_EQ(w, 0.5f);
    for (float w : k.Weight) EXPECT_FLOAT_EQ(w, 1.0f);
    EXPECT_EQ(k.Value1, 5u);
    EXPECT_EQ(k.Value2, 6u);
    EXPECT_FLOAT_EQ(k.Matrix._41, 4);
    EXPECT_FLOAT_EQ(k.Matrix._44, 1);
    EXPECT_FLOAT_EQ(k.Color.a, 0.4f);
    EXPECT_FLOAT_EQ(k.Factor, 0.75f);

    const CMHelperStruct& h = *tree.Helpers[0];
    ExpectVec(h.Position, 1, 2, 3);
    // The record keeps the matrix as stored in the file, which is not the one its universal helper
    // gets.
    EXPECT_FLOAT_EQ(h.Matrix._41, 9);
    ASSERT_NE(h.Track, nullptr);
    EXPECT_EQ(h.Track->Name, "guntrack");

    const CMLightStruct& l = *tree.Lights[0];
    ExpectVec(l.Position, 4, 5, 6);
    EXPECT_EQ(l.Value, 77u);
    EXPECT_FLOAT_EQ(l.Color.b, 0.25f);
    ASSERT_NE(l.Track, nullptr);
    EXPECT_EQ(l.Track->KeyCount, 2u);

    const CMCameraStruct& c = *tree.CameraList[0];
    EXPECT_EQ(c.Values1[2], 3u);
    EXPECT_EQ(c.Values2[0], 4u);
    EXPECT_FLOAT_EQ(c.Matrix._42, 8);
    EXPECT_FLOAT_EQ(c.Fov, 60);
    ASSERT_NE(c.Track, nullptr);

    const BoundingSphereStruct& s = *tree.Spheres[0];
    ExpectVec(s.Centre, 1, 1, 1);
    EXPECT_FLOAT_EQ(s.Radius, 2.5f);
    EXPECT_FLOAT_EQ(s.Matrix._43, 3);
    // The file holds no value for this radius or for the collision radius, so both must be 0 after
    // loading rather than uninitialised.
    EXPECT_FLOAT_EQ(s.WorldRadius, 0);
    EXPECT_FLOAT_EQ(s.CollisionRadius, 0);

    const CMShapeStruct& sh = *tree.Shapes[0];
    EXPECT_EQ(sh.Values[5], 6u);
    ASSERT_EQ(sh.PointCount, 12u);
    ExpectVec(sh.Points[11], 11, 0, 0);

    ASSERT_NE(tree.SceneAnimationRoot, nullptr);
    // The second root replaced the first, so both the name and the frames come from "root2".
    EXPECT_EQ(tree.SceneAnimationRoot->Name, "root2");
    EXPECT_FLOAT_EQ(tree.SceneAnimationRoot->EndFrame, 99);
    EXPECT_EQ(tree.SceneTracks[0]->KeyCount, 2u);
    EXPECT_FLOAT_EQ(tree.SceneTracks[0]->AnimationKeys[1].Weight[1], 0.75f);
    EXPECT_EQ(tree.SceneTracks[1]->KeyCount, 0u);
}

// The list is filled by kind: helpers, spheres, objects, then shape points. The lookup by name
// relies on this order when a name occurs more than once.
TEST_F(CMReader, UniversalHelpersInTheirOrderWithShapePointNames)
{
    Load(FullFile());
    std::vector<std::string> names;
    for (const auto& u : tree.UniversalHelpers) names.push_back(u.Name);
    // The first point of a shape takes the shape's bare name, and the others add their index in
    // two digits. Twelve points therefore give "rail" and then "rail01" to "rail11".
    const std::vector<std::string> expected = {"gun01",  "bs1",    "hull",   "rail",   "rail01",
                                               "rail02", "rail03", "rail04", "rail05", "rail06",
                                               "rail07", "rail08", "rail09", "rail10", "rail11"};
    EXPECT_EQ(names, expected);
    // A helper takes the identity moved to its position, not its own matrix.
    const auto& gun = tree.UniversalHelpers[0];
    ExpectVec(gun.Position, 1, 2, 3);
    EXPECT_FLOAT_EQ(gun.Matrix._11, 1);
    EXPECT_FLOAT_EQ(gun.Matrix._41, 1);
    EXPECT_FLOAT_EQ(gun.Matrix._43, 3);
    EXPECT_FLOAT_EQ(tree.UniversalHelpers[1].Radius, 2.5f);
    ExpectVec(tree.UniversalHelpers[2].Position, 7, 8, 9);  // vector 4 of the object
    EXPECT_FLOAT_EQ(tree.UniversalHelpers[2].Matrix._41, 10);
    ExpectVec(tree.UniversalHelpers[14].Position, 11, 0, 0);

    TD3DXVector3 p;
    // Starts at a value no lookup should give back, so the 0 expected below proves that the radius
    // was written.
    float r = -1;
    // Letter case is ignored. The number is the point's index, so "RAIL10" is the point at x = 10.
    tree.GetUniversalHelper("RAIL10", p, r);
    ExpectVec(p, 10, 0, 0);
    EXPECT_FLOAT_EQ(r, 0);
    EXPECT_THROW(tree.GetUniversalHelper("nowhere", p, r), EShutdownRequested);
    EXPECT_EQ(yorv_test::Reports().back().Message, "CMTreeClass.GetUniversalHelper(): unknown helper [nowhere]!!!");
}

TEST_F(CMReader, UniversalHelperPrecedence)
{
    // The same name as helper, sphere, object and shape point: the earlier kind wins.
    struct Case {
        bool helper, sphere, object;
        float x;
    };
    // Each kind puts the shared name at an x of its own: helper 1, sphere 2, object 3, shape point
    // 4. Each case leaves out one more of the earlier kinds, so x tells which kind won.
    for (const Case& c : {Case{true, true, true, 1}, Case{false, true, true, 2}, Case{false, false, true, 3},
                          Case{false, false, false, 4}}) {
        TCMFile f;
        f.Scene();
        if (c.helper) {
            f.Chunk(0x8000);
            f.Chunk(0x800, Join({{f.S("dup"), 0, F(1), F(0), F(0)}, MatrixWords()}));
            f.End(0x1000).End(0x10000);
        }
        if (c.sphere) f.Chunk(0x800000, Join({{f.S("dup"), 0, F(2), F(0), F(0), F(1)}, MatrixWords()}));
        if (c.object) {
            // The 3 is the tenth float, the x of the object's fourth vector, because that vector
            // gives an object's universal helper its position.
            f.ObjectBegin("dup", "", MatrixWords(), {0, 0, 0, 0, 0, 0, 0, 0, 0, F(3), F(0), F(0)});
            f.End(0x8);
        }
        f.Chunk(0x40000001);
        // A single point gets no number behind its name, so it competes under the bare name "dup".
        f.Chunk(0x40000003, Join({{f.S("dup"), 0, 0, 0, 0, 0, 0, 0, 0}, MatrixWords(), {1}}),
                Words({F(4), F(0), F(0)}));
        f.End(0x40000004).End(0x40000002);
        f.StringTable().Eof();
        CMTreeClass t;
        t.LoadFromMemory("dup.cm", f.Bytes());
        TD3DXVector3 p;
        float r;
        t.GetUniversalHelper("DUP", p, r);
        EXPECT_FLOAT_EQ(p.x, c.x);
    }
}

// The Find methods ignore letter case and answer with a bool, without a report. The Get methods
// need the exact spelling and treat a miss as fatal, so a name that Find accepts can still stop a
// Get.
TEST_F(CMReader, LookupsFindIgnoringCaseGettersOnlyExactly)
{
    Load(FullFile());
    GeomObjStruct* o = nullptr;
    EXPECT_TRUE(tree.FindGeomObj("HULL", o));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->Name, "hull");
    // The whole name has to match, not just its beginning. A miss also sets the pointer to null,
    // so the result of the earlier hit can't be used by mistake.
    EXPECT_FALSE(tree.FindGeomObj("hul", o));
    EXPECT_EQ(o, nullptr);
    CMHelperStruct* h = nullptr;
    EXPECT_TRUE(tree.FindHelper("Gun01", h));
    EXPECT_TRUE(tree.FindHelper2("GUN01", h));
    CMLightStruct* l = nullptr;
    EXPECT_TRUE(tree.FindLight("SUN", l));
    CMCameraStruct* c = nullptr;
    EXPECT_TRUE(tree.FindCamera("Cam", c));
    CMAnimationTrackStruct* t = nullptr;
    EXPECT_TRUE(tree.FindAnimationTrack("MORPH2", t));
    EXPECT_FALSE(tree.FindAnimationTrack("hulltrack", t));  // an object's track is no scene track
    BoundingSphereStruct* s = nullptr;
    EXPECT_TRUE(tree.FindBoundingSphere("Bs1", s));
    EXPECT_TRUE(yorv_test::Reports().empty());

    ExpectVec(tree.GetLightPosition("sun"), 4, 5, 6);
    EXPECT_FLOAT_EQ(tree.GetLightColor("sun").g, 0.5f);
    EXPECT_FLOAT_EQ(tree.GetObjectMatrix("hull")._42, 20);

    struct Miss {
        std::function<void()> call;
        std::string message;
    };
    // Each call is paired with the message it must cause. The table is built after loading, as the
    // last message contains the actual number of strings.
    const std::vector<Miss> misses = {
        {[&] { tree.GetLightPosition("SUN"); }, "Light not found: SUN"},
        {[&] { tree.GetLightColor("Sun"); }, "Light not found: Sun"},
        {[&] { tree.GetObjectMatrix("Hull"); }, "Object not found: Hull"},
        {[&] { tree.GetStrByID(1000); }, "CMTreeClass.GetStrByID: str_id>=StringsList.Count in full.cm, count: " +
                                             std::to_string(tree.StringsList.size()) + ", id: 1000"},
    };
    for (const auto& m : misses) {
        // Cleared for each case so that the count of exactly one report below belongs to this call
        // alone.
        yorv_test::Reports().clear();
        EXPECT_THROW(m.call(), EShutdownRequested);
        ASSERT_EQ(yorv_test::Reports().size(), 1u);
        EXPECT_EQ(yorv_test::Reports()[0].Message, m.message);
        EXPECT_EQ(yorv_test::Reports()[0].Flags, "mhl");
    }
}

// The string table is written by hand to get entries that the kit doesn't produce: one without
// data and one with a zero byte in its middle.
TEST_F(CMReader, StringsMaterialsAndEmptyNames)
{
    TCMFile f;
    // Indices as the hand-made table below holds them.
    f.AddDuplicate("");  // 1: a string chunk without data
    // Entered in this order, the names get the indices 2 to 7, behind the empty entry 0 and the
    // entry 1 added above. The hand-made table must list its strings in the same order, or the
    // chunks would refer to the wrong names.
    for (const char* s : {"plain", "allempty", "m1", "m1_2", "m2", "m2_2"}) f.S(s);
    f.Scene();
    f.ObjectBegin("plain");
    f.VertexList(Quad());
    f.End(0x8);
    f.ObjectBegin("allempty");
    f.VertexList(Quad());
    f.Chunk(0x1, MaterialWords(f, "m1"));
    f.End(0x2);  // no index list at all
    f.Chunk(0x1, MaterialWords(f, "m2"));
    f.IndexList({});
    f.End(0x2);
    f.End(0x8);
    // The words of a plain header are the header size, the data size, the type and two more. This
    // opens the table and adds entry 0, whose data is a lone zero byte, and entry 1, which has no
    // data. Both are read as empty strings.
    std::string table =
        Words({20, 0, 0x2000, 1, 0}) + Words({20, 1, 0x40, 1, 0}) + std::string(1, '\0') + Words({20, 0, 0x40, 1, 0});
    // The length 7 is given because a plain literal would end at its first zero byte. The data is
    // then "m1_2", a zero, "xy" and the closing zero: eight bytes, of which the reader keeps four.
    for (std::string s :
         std::vector<std::string>{"plain", "allempty", "m1", std::string("m1_2\0xy", 7), "m2", "m2_2"}) {
        s.push_back('\0');
        table += Words({20, uint32_t(s.size()), 0x40, 1, 0}) + s;
    }
    table += Words({20, 0, 0x4000, 1, 0});
    f.Raw(table).Eof();
    Load(f.Bytes());
    ASSERT_EQ(tree.StringsList.size(), 8u);
    EXPECT_EQ(tree.StringsList[0], "");
    EXPECT_EQ(tree.StringsList[1], "");
    EXPECT_EQ(tree.StringsList[5], "m1_2");  // the text ends at its first zero byte
    ASSERT_EQ(tree.Objects.size(), 2u);
    EXPECT_EQ(tree.Objects[0]->Name, "plain");
    EXPECT_EQ(tree.Objects[0]->Name2, "");
    // An object without a material chunk has no list at all. One whose materials were all dropped,
    // for a missing or an empty index list, has a list with nothing in it. Code that asks only
    // whether the list exists gets different answers for the two.
    EXPECT_FALSE(tree.Objects[0]->Materials.has_value());
    ASSERT_TRUE(tree.Objects[1]->Materials.has_value());
    EXPECT_TRUE(tree.Objects[1]->Materials->empty());
    EXPECT_EQ(tree.SceneName, "");
}

// --- Files that lie --------------------------------------------------------------------------

struct TBadFile {
    const char* what;
    // A function rather than the bytes themselves, so a file is built only when its case runs.
    std::function<std::string()> bytes;
    std::string message;
};

// Takes the file by value, so the caller's copy is unchanged by the appended bytes.
std::string Tail(TCMFile f, const std::string& bad)
{
    f.Raw(bad);
    return f.Bytes();
}

// Scene and string table first, then what the case adds.
TCMFile Head()
{
    // With the table complete at the front, the reader's search for it succeeds, and whatever
    // follows is first met in the walk over the chunks. Cases that aim at the search build their
    // file without this helper.
    TCMFile f;
    f.Scene();
    f.S("box");
    f.S("t");
    f.StringTable();
    return f;
}

std::string HeadSize()
{
    // The length of the head is also the offset at which the next chunk starts, which is what the
    // messages give after "at".
    return std::to_string(Head().Bytes().size());
}

// Puts the body inside an object. With close set to false the file ends right behind the body, so
// the "bytes left" in a message counts just the data the case wrote, without the closing chunks.
std::string ObjectWith(const std::function<void(TCMFile&)>& body, bool close = true)
{
    TCMFile f = Head();
    f.ObjectBegin("box");
    body(f);
    if (close) f.End(0x8).Eof();
    return f.Bytes();
}

const std::vector<cmkit::TVertex> Three = {
    {0, 0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 0, 1, 0, 0}, {0, 1, 0, 0, 0, 1, 0, 0}};

// Each case pairs a damaged file with the exact message it must cause. The reader first runs
// through the chunks in search of the string table and then walks them again to load, so the same
// kind of damage can give a different message depending on whether it is met before or after the
// table.
std::vector<TBadFile> BadFiles()
{
    const std::string in = " in bad.cm";
    return {
        {"empty file", [] { return std::string(); }, "Zero chunk type in bad.cm"},
        {"shorter than a header", [] { return std::string(12, '\x14'); }, "Zero chunk type in bad.cm"},
        {"no string table",
         [] {
             // The search runs to the end of the file without finding a table, which is fatal even
             // though the chunks themselves are sound.
             TCMFile f;
             f.Scene().Triangle("box").Eof();
             return f.Bytes();
         },
         "Zero chunk type in bad.cm"},
        {"no names at all and no table",
         [] {
             TCMFile f;
             f.Scene().Eof();
             return f.Bytes();
         },
         "Zero chunk type in bad.cm"},
        {"zero header during the table search",
         [] {
             TCMFile f;
             // A header size of 0 would keep the search on the same spot for ever if it were
             // accepted.
             f.Scene().Raw(Words({0, 0, 0x99, 1, 0})).StringTable().Eof();
             return f.Bytes();
         },
         "FileRead(CMFile,pchunk^,HeaderSize)=0" + in},
        {"undersized header during the table search",
         [] {
             TCMFile f;
             // Eight bytes are less than the common 20-byte header, so a step of this size would
             // land inside the header just read.
             f.Scene().Raw(Words({8, 0, 0x99, 1, 0})).StringTable().Eof();
             return f.Bytes();
         },
         "FileRead(CMFile,pchunk^,HeaderSize)=0" + in},
        {"zero type during the table search",
         [] {
             TCMFile f;
             f.Scene().Raw(Words({20, 0, 0, 1, 0})).StringTable().Eof();
             return f.Bytes();
         },
         "Zero chunk type in bad.cm"},
        {"data size past the end during the table search",
         [] {
             TCMFile f;
             // The last argument replaces the data size in the header. Added to the 20 header
             // bytes in 32 bits, 0xFFFFFFF0 would wrap round to 4, so the end of the chunk has to
             // be checked without overflow.
             f.Scene().Chunk(0x99, {}, {}, 0, {}, 0xFFFFFFF0u).StringTable().Eof();
             return f.Bytes();
         },
         "Zero chunk type in bad.cm"},
        {"no end chunk", [] { return Head().Bytes(); }, "FileRead(CMFile,pchunk^,HeaderSize)=0" + in},
        {"truncated header",
         [] {
             // Only 8 of the 20 bytes every header needs are there.
             return Tail(Head(), Words({60, 0}));
         },
         "FileRead(CMFile,pchunk^,HeaderSize)=0" + in},
        {"header larger than the file",
         [] {
             TCMFile f = Head();
             f.Chunk(0x99, {}, {}, 0, 1000u);
             return f.Bytes();
         },
         "FileRead(CMFile,pchunk^,HeaderSize)=0" + in},
        {"zero header in the walk",
         [] {
             return Tail(Head(), Words({0, 0, 0x4, 1, 0}));
         },
         "FileRead(CMFile,pchunk^,HeaderSize)=0" + in},
        {"skip past the end",
         [] {
             TCMFile f = Head();
             // The size points far beyond the file, so the walk finds no further header where it
             // would continue.
             f.Chunk(0x99, {}, {}, 0, {}, 0x7FFFFFFFu).Eof();
             return f.Bytes();
         },
         "FileRead(CMFile,pchunk^,HeaderSize)=0" + in},
        {"scene header too small",
         [] {
             TCMFile f;
             // One extra word makes a header of 24 bytes, and the scene needs five words, or 40
             // bytes. The offset is 0 because this chunk opens the file.
             f.Chunk(0x20, {0}).StringTable().Eof();
             return f.Bytes();
         },
         "CMTreeClass.LoadFromFile: chunk header too small in bad.cm: type $00000020, header_size 24, needs 40, at 0"},
        {"object header too small",
         [] {
             return Tail(Head(), Words({28, 0, 0x4, 1, 0, 1, 0}));
         },
         "CMTreeClass.LoadFromFile: chunk header too small in bad.cm: type $00000004, header_size 28, needs 152, at " +
             HeadSize()},
        {"material header too small",
         [] {
             TCMFile f = Head();
             f.ObjectBegin("box");
             // The ten words are consistent with the stated 40 bytes, but a material needs 200.
             // The expected offset is the head plus the object's 152-byte header.
             f.Raw(Words({40, 0, 0x1, 1, 0, 0, 0, 0, 0, 0}));
             return f.Bytes();
         },
         "CMTreeClass.LoadFromFile: chunk header too small in bad.cm: type $00000001, header_size 40, needs 200, at " +
             std::to_string(Head().Bytes().size() + 152)},
        {"vertex list header too small", [] { return ObjectWith([](TCMFile& f) { f.Chunk(0x10, {3}); }); },
         "CMTreeClass.LoadFromFile: chunk header too small in bad.cm: type $00000010, header_size 24, needs 28, at " +
             std::to_string(Head().Bytes().size() + 152)},
        {"track header too small", [] { return ObjectWith([](TCMFile& f) {
                                            f.Chunk(0x20000000, {0, 0, 0, 0});
                                        }); },
         "CMTreeClass.LoadFromFile: chunk header too small in bad.cm: type $20000000, header_size 36, needs 44, at " +
             std::to_string(Head().Bytes().size() + 152)},
        {"helper header too small",
         [] {
             TCMFile f = Head();
             // The offset in the message is the head plus 20, the size of the bare chunk that
             // opens the helper list.
             f.Chunk(0x8000).Chunk(0x800, {0, 0, 0});
             return f.Bytes();
         },
         "CMTreeClass.LoadFromFile: chunk header too small in bad.cm: type $00000800, header_size 32, needs 88, at " +
             std::to_string(Head().Bytes().size() + 20)},
        {"vertex list longer than the file",
         [] {
             // 1000 vertices of 32 bytes need 32000 bytes, and only 64 follow. The count must be
             // refused before memory is filled from it.
             return ObjectWith([](TCMFile& f) { f.Chunk(0x10, {1000, 32}, std::string(64, '\0')); }, false);
         },
         "CMTreeClass.LoadFromFile: vertex list longer than the file in bad.cm: count 1000, bytes left 64"},
        {"index count of all bits",
         [] {
             return ObjectWith([](TCMFile& f) { f.Chunk(0x80, {0xFFFFFFFFu, 0}); }, false);
         },
         "CMTreeClass.LoadFromFile: index list longer than the file in bad.cm: count 4294967295, bytes left 0"},
        {"texture coordinates longer than the file",
         [] {
             // 0x20000000 entries of 8 bytes come to exactly 2^32, which is 0 in 32 bits. A
             // product that wrapped would seem to fit into the 8 bytes left, so the comparison
             // needs a wider type.
             return ObjectWith([](TCMFile& f) { f.Chunk(0x40000005, {0x20000000, 8, 1}, "12345678"); }, false);
         },
         "CMTreeClass.LoadFromFile: texture-coordinate list longer than the file in bad.cm: count 536870912, bytes "
         "left "
         "8"},
        {"track keys longer than the file",
         [] {
             // Five keys of 88 bytes need 440, and the file holds one.
             return ObjectWith([](TCMFile& f) { f.Chunk(0x20000000, {0, 0, 0, 0, 0, 5}, Key(0)); }, false);
         },
         "CMTreeClass.LoadFromFile: track keys longer than the file in bad.cm: count 5, bytes left 88"},
        {"shape points longer than the file",
         [] {
             TCMFile f = Head();
             f.Chunk(0x40000001);
             // A point is three floats, so 100 points need 1200 bytes, and 12 are left.
             f.Chunk(0x40000003, Join({{0, 0, 0, 0, 0, 0, 0, 0, 0}, MatrixWords(), {100}}), Words({F(1), F(2), F(3)}));
             return f.Bytes();
         },
         "CMTreeClass.LoadFromFile: shape points longer than the file in bad.cm: count 100, bytes left 12"},
        {"string longer than the file",
         [] {
             TCMFile f;
             f.Scene();
             f.Raw(Words({20, 0, 0x2000, 1, 0}) + Words({20, 1000, 0x40, 1, 0}) + "ab");
             return f.Bytes();
         },
         "CMTreeClass.LoadFromFile: string longer than the file in bad.cm: count 1000, bytes left 2"},
        {"string without its zero byte",
         [] {
             TCMFile f;
             f.Scene();
             // Strings count from 0, so the entry holding "abc" is string 1. Its data size is 3
             // and leaves no room for the closing zero.
             f.Raw(Words({20, 0, 0x2000, 1, 0}) + Words({20, 1, 0x40, 1, 0}) + std::string(1, '\0') +
                   Words({20, 3, 0x40, 1, 0}) + "abc" + Words({20, 0, 0x4000, 1, 0}));
             f.Eof();
             return f.Bytes();
         },
         "CMTreeClass.LoadFromFile: string 1 without its zero byte in bad.cm"},
        {"string table without its end",
         [] {
             TCMFile f;
             f.Scene();
             // The strings are sound, but the closing chunk of the table is absent, so the reader
             // looks for another header at the end of the file.
             f.Raw(Words({20, 0, 0x2000, 1, 0}) + Words({20, 1, 0x40, 1, 0}) + std::string(1, '\0'));
             return f.Bytes();
         },
         "FileRead(CMFile,pchunk^,HeaderSize)=0" + in},
        {"name index past the table",
         [] {
             TCMFile f;
             // The table holds just the empty string at index 0, so its count is 1 and index 7
             // lies beyond it.
             f.Chunk(0x20, {7, 0, 0, 0, 0}).StringTable().Eof();
             return f.Bytes();
         },
         "CMTreeClass.GetStrByID: str_id>=StringsList.Count in bad.cm, count: 1, id: 7"},
        {"vertex size not 32", [] { return ObjectWith([](TCMFile& f) { f.VertexList(Three, 28); }); },
         "pchvlist.vertex_size<>sizeof(D3DVERTEX)"},
        {"texture-coordinate size not 8",
         [] { return ObjectWith([](TCMFile& f) {
                  f.Chunk(0x40000005, {1, 12, 1}, std::string(12, '\0'));
              }); },
         "pchtclist <> 8 (UV in CMParser)"},
        {"texture-coordinate channel not 1",
         [] { return ObjectWith([](TCMFile& f) {
                  f.Chunk(0x40000005, {1, 8, 2}, std::string(8, '\0'));
              }); },
         "pchtclist.chanal <> 1: not supported"},
        {"index at the vertex count",
         [] {
             return ObjectWith([](TCMFile& f) {
                 f.VertexList(Three);
                 // Three vertices allow the indices 0 to 2, so 3 is the first one out of range and
                 // tests the exact limit.
                 f.IndexList({0, 1, 3});
             });
         },
         "CMTreeClass.LoadFromFile: index 3 at or above the vertex count 3 in object box of bad.cm"},
        {"indices without vertices", [] { return ObjectWith([](TCMFile& f) {
                                              f.IndexList({0, 0, 0});
                                          }); },
         "CMTreeClass.LoadFromFile: index 0 at or above the vertex count 0 in object box of bad.cm"},
        {"material index past the vertices",
         [] {
             return ObjectWith([](TCMFile& f) {
                 f.VertexList(Three);
                 // A material of zeros only has no names and no maps, so the index list that
                 // follows is the one thing that can fail. The vertices belong to the object, and
                 // the material's indices are checked against their count.
                 f.Chunk(0x1, std::vector<uint32_t>(45, 0));
                 f.IndexList({0, 1, 5});
                 f.End(0x2);
             });
         },
         "CMTreeClass.LoadFromFile: index 5 at or above the vertex count 3 in object box of bad.cm"},
        {"fewer texture coordinates than vertices",
         [] {
             return ObjectWith([](TCMFile& f) {
                 f.VertexList(Three);
                 // The list itself is well formed, with 2 x 8 = 16 bytes of data. It fails because
                 // a second set of coordinates must cover every vertex.
                 f.Chunk(0x40000005, {2, 8, 1}, std::string(16, '\0'));
             });
         },
         "CMTreeClass.LoadFromFile: 2 texture coordinates for 3 vertices in object box of bad.cm"},
        {"zero chunk in a track",
         [] {
             return ObjectWith([](TCMFile& f) {
                 f.Chunk(0x20000000, {0, 0, 0, 0, 0, 0});
                 // A type the track doesn't know is skipped, but type 0 is fatal here, with a
                 // message of its own.
                 f.Raw(Words({20, 0, 0, 1, 0}));
             });
         },
         "animation load:     case pchunk.chunk_type of: 0"},
        {"zero chunk in a shape",
         [] {
             TCMFile f = Head();
             f.Chunk(0x40000001);
             f.Chunk(0x40000003, Join({{0, 0, 0, 0, 0, 0, 0, 0, 0}, MatrixWords(), {0}}));
             f.Raw(Words({20, 0, 0, 1, 0}));
             return f.Bytes();
         },
         "fff"},
    };
}

TEST_F(CMReader, MalformedFilesAreFatalWithTheirMessage)
{
    for (const TBadFile& b : BadFiles()) {
        SCOPED_TRACE(b.what);
        yorv_test::Reports().clear();
        // A new tree for each case, so nothing a failed load has left behind can affect the next
        // one.
        CMTreeClass t;
        EXPECT_THROW(t.LoadFromMemory("bad.cm", b.bytes()), EShutdownRequested);
        // Exactly one report: the load stops at the first fault and adds no follow-up messages.
        ASSERT_EQ(yorv_test::Reports().size(), 1u);
        EXPECT_EQ(yorv_test::Reports()[0].Message, b.message);
        EXPECT_EQ(yorv_test::Reports()[0].Flags, "mhl");
    }
}

TEST_F(CMReader, ListsWithRoomToSpareAreRead)
{
    // The counts decide what is read; the walk goes on right behind the list.
    TCMFile f;
    f.Scene().Triangle("a").Triangle("b").StringTable().Eof();
    Load(f.Bytes());
    ASSERT_EQ(tree.Objects.size(), 2u);
    // The second object is right only if the walk left the first one's lists at the correct byte.
    EXPECT_FLOAT_EQ(tree.Objects[1]->Vertices[1].Position.x, 1);
}

// --- Files on disk and the manager -----------------------------------------------------------

class CMFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = yorv_test::MakeTempDir();
        TCMFile f;
        f.Scene("onfile").Triangle("box").StringTable().Eof();
        f.Save(dir + "/ship.cm");
        // The same content under a backup name, for the rule about the ending.
        f.Save(dir + "/ship.cm.bak");
    }
    void TearDown() override
    {
        // The manager is shared by the whole program, so trees cached by one test would otherwise
        // be found by the next. The cube mode variable is put back for the same reason.
        CMTreeManager().Clear();
        spVars.Put("vis.cubemode", int32_t(0));
    }
    std::string dir;
};

// The ending is added only when the name doesn't contain ".cm" in lower case. So "ship" gets it
// and "ship.cm.bak" doesn't.
TEST_F(CMFiles, NamesGetTheirEndingAndTheFileItsStamp)
{
    CMTreeClass t;
    t.LoadFromFile(dir + "/ship");
    EXPECT_EQ(t.GetFileName(), dir + "/ship.cm");
    EXPECT_EQ(t.SceneName, "onfile");
    EXPECT_EQ(t.FileSize, int32_t(std::filesystem::file_size(dir + "/ship.cm")));

    // Any ".cm" in the name, a backup name too, is opened as it stands.
    CMTreeClass bak;
    bak.LoadFromFile(dir + "/ship.cm.bak");
    EXPECT_EQ(bak.GetFileName(), dir + "/ship.cm.bak");
    EXPECT_EQ(bak.Objects.size(), 1u);

    // Letter case of the path does not matter; that of the ending does.
    CMTreeClass upper;
    upper.LoadFromFile(dir + "/SHIP");
    EXPECT_EQ(upper.Objects.size(), 1u);
    CMTreeClass shouting;
    // The upper-case ending isn't recognised, so ".cm" is added and no such file exists. The name
    // has already been stored when the load fails, which is why it can be checked afterwards.
    EXPECT_THROW(shouting.LoadFromFile(dir + "/SHIP.CM"), EShutdownRequested);
    EXPECT_EQ(shouting.GetFileName(), dir + "/SHIP.CM.cm");
}

// The stamp packs the date into the high 16 bits and the time into the low 16. The year counts
// from 1980, so 2020 gives 40. Seconds are stored in steps of two, so 31 becomes 15 and one second
// is lost.
TEST_F(CMFiles, TheDateStampIsThePackedLocalTime)
{
    std::tm tm{};
    tm.tm_year = 2020 - 1900;
    tm.tm_mon = 4;
    tm.tm_mday = 17;
    tm.tm_hour = 13;
    tm.tm_min = 45;
    tm.tm_sec = 31;
    // Lets mktime work out whether daylight saving applies. A fixed value could move the time by
    // an hour in some time zones.
    tm.tm_isdst = -1;
    const auto sys = std::chrono::system_clock::from_time_t(std::mktime(&tm));
    std::filesystem::last_write_time(dir + "/ship.cm", std::chrono::file_clock::from_sys(sys));
    CMTreeClass t;
    // Before a file has been loaded the date is -1.
    EXPECT_EQ(t.GetFileDate(), -1);
    t.LoadFromFile(dir + "/ship.cm");
    const uint32_t date = (40u << 9) | (5u << 5) | 17u;
    const uint32_t time = (13u << 11) | (45u << 5) | 15u;
    EXPECT_EQ(uint32_t(t.GetFileDate()), date << 16 | time);
}

// The message gives the full path, made of the working folder and the relative name, and already
// includes the ending that was added.
TEST_F(CMFiles, MissingFileIsFatalWithTheFolder)
{
    CMTreeClass t;
    EXPECT_THROW(t.LoadFromFile("no/such/model"), EShutdownRequested);
    ASSERT_EQ(yorv_test::Reports().size(), 1u);
    EXPECT_EQ(yorv_test::Reports()[0].Message, "CMTreeClass.LoadFromFile: File not found: " +
                                                   std::filesystem::current_path().string() + "/no/such/model.cm");
}

TEST_F(CMFiles, ManagerSharesOneTreePerNameIgnoringCase)
{
    const std::string name = dir + "/ship.cm";
    TCMTreeRef a = CMTreeManager().GetCMTree(name);
    TCMTreeRef b = CMTreeManager().GetCMTree(dir + "/SHIP.cm");
    EXPECT_EQ(a, b);
    EXPECT_EQ(CMTreeManager().Count(), 1u);
    // Without the ending it is another entry, and a second load.
    TCMTreeRef c = CMTreeManager().GetCMTree(dir + "/ship");
    // The manager compares the names as they are passed in, apart from letter case, and not the
    // files they lead to. Two trees can therefore exist for one file.
    EXPECT_NE(c, a);
    EXPECT_EQ(c->GetFileName(), name);
    EXPECT_EQ(CMTreeManager().Count(), 2u);

    // A released tree lives on for its holders; the next Get loads afresh.
    CMTreeManager().ReleaseCMTree(dir + "/Ship.CM");
    EXPECT_EQ(CMTreeManager().Count(), 1u);
    EXPECT_EQ(a->Objects.size(), 1u);
    TCMTreeRef d = CMTreeManager().GetCMTree(name);
    EXPECT_NE(d, a);

    // Releasing a name the manager doesn't hold is fatal, so releases have to match earlier calls
    // of GetCMTree.
    EXPECT_THROW(CMTreeManager().ReleaseCMTree("never.cm"), EShutdownRequested);
    EXPECT_EQ(yorv_test::Reports().back().Message, "CMTreeManagerClass.ReleaseCMTree: cm not found: never.cm");
}

// A name whose load throws must not stay behind in the manager, or a later request would be handed
// a tree that was never filled.
TEST_F(CMFiles, AFailedLoadLeavesNoEntry)
{
    EXPECT_THROW(CMTreeManager().GetCMTree(dir + "/absent.cm"), EShutdownRequested);
    EXPECT_EQ(CMTreeManager().Count(), 0u);
}

// The variable is read when a tree is constructed, so it has to be set before that. The value 2
// gives 0, which shows that the mode isn't simply switched on by anything other than zero.
TEST_F(CMFiles, CubeModeComesFromTheVariable)
{
    spVars.Put("vis.cubemode", int32_t(1));
    CMTreeClass on;
    EXPECT_EQ(on.CubeMode, 1);
    spVars.Put("vis.cubemode", int32_t(2));
    CMTreeClass off;
    EXPECT_EQ(off.CubeMode, 0);
}

}  // namespace

namespace {

// The fuzzer's seed files are real models: each loads without a report.
TEST(CMSeeds, TheFuzzCorpusLoads)
{
    const std::filesystem::path dir = std::filesystem::path(YORV_SOURCE_DIR) / "tests/fuzz/corpus/fuzz_cm_reader";
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        SCOPED_TRACE(e.path().string());
        CMTreeClass t;
        // The loader adds ".cm" to names that lack it, so a seed file must have that ending in its
        // name to be opened as it stands.
        t.LoadFromFile(e.path().string());
        EXPECT_TRUE(yorv_test::Reports().empty());
        ++files;
    }
    // An empty folder would let the loop pass without checking a single file; this makes sure the
    // seeds were really found.
    EXPECT_GE(files, 4u);
}

}  // namespace
