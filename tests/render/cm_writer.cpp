// The CM writer: the bytes it lays out, round trips through the reader, and
// saves that fail without leaving a file behind.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "render/CM_Writer.h"
#include "render/CMTestKit.h"
#include "render/RE_CMTree.h"
#include "support/TestSupport.h"

namespace {

using cmkit::F;
using cmkit::Words;

// Reads in binary so that the bytes compare exactly as stored. A file that cannot be opened gives
// an empty string and no error.
std::string ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Files in dir, for checking that no temporary is left.
std::vector<std::string> Listing(const std::string& dir)
{
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
    // directory_iterator gives no fixed order, so the names are sorted before they are compared
    // with a list.
    std::sort(out.begin(), out.end());
    return out;
}

// Makes a one-triangle object tied to the scene's string table, but does not add it to the scene.
// Callers pass it to AddGeomObj and do not delete it themselves.
CMGeomObjClass* Box(CMSceneClass& scene, const std::string& name = "box")
{
    auto* obj = new CMGeomObjClass(scene.GetStrings());
    obj->SetNames(name, "");
    // The count must be set before the vertices, because SetVertex checks its index against it;
    // the same goes for SetIndices and SetIndex.
    obj->SetVertices(3);
    obj->SetVertex(0, {0, 0, 0}, {0, 0, 1}, 0, 0);
    obj->SetVertex(1, {1, 0, 0}, {0, 0, 1}, 1, 0);
    obj->SetVertex(2, {0, 1, 0}, {0, 0, 1}, 0, 1);
    obj->SetIndices(3);
    for (uint32_t i = 0; i < 3; ++i) obj->SetIndex(i, i);
    return obj;
}

class CMWriter : public ::testing::Test {
protected:
    void SetUp() override { dir = yorv_test::MakeTempDir(); }
    std::string dir;
};

// Builds the expected file chunk by chunk and compares bytes. Each chunk opens with its header
// size, its data size and its type, so the total can be added up: 60 + 152 + (28 + 96) + (28 + 12)
// + 20 + 20 + 21 + 24 + 20 + 20 = 501.
TEST_F(CMWriter, OneBoxIsThe501BytesOfTheFormat)
{
    CMSceneClass scene;
    CMGeomObjClass* box = Box(scene);
    box->Vectors[1] = {-1, -2, -3};
    box->Vectors[2] = {1, 2, 3};
    box->Vectors[3] = {4, 5, 6};
    box->Matrix = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 2, 0, 7, 8, 9, 1};
    box->Color = 0x00FF0000;
    scene.AddGeomObj(box);
    ASSERT_TRUE(scene.SaveToFile(dir + "/box.cm"));

    std::string expected;
    expected += Words({60, 0, 0x20, 1, 0, 0, F(0), F(0), F(0), F(0), 0, 0, 0, 0, 0});
    // The header size of 152 covers this line and the next three: 7 + 15 + 12 + 4 = 38 words of 4
    // bytes. The last two words here are indices into the string table below, 1 for box and 0 for
    // the empty second name.
    expected += Words({152, 0, 0x4, 1, 0, 1, 0});
    expected += Words({F(0), F(0), F(0), F(-1), F(-2), F(-3), F(1), F(2), F(3), F(4), F(5), F(6), F(0), F(0), F(0)});
    expected += Words({F(0), F(1), F(0), F(-1), F(0), F(0), F(0), F(0), F(2), 0, 0, 0});  // rows 1-3, no translation
    // The colour 0x00FF0000 becomes four floats, red first and alpha last, with 0xFF written as 1.
    expected += Words({F(1), F(0), F(0), F(0)});
    expected += Words({28, 96, 0x10, 1, 0, 3, 32});
    expected += Words({F(0), F(0), F(0), F(0), F(0), F(1), F(0), F(0)});
    expected += Words({F(1), F(0), F(0), F(0), F(0), F(1), F(1), F(0)});
    expected += Words({F(0), F(1), F(0), F(0), F(0), F(1), F(0), F(1)});
    expected += Words({28, 12, 0x80, 1, 0, 3, 0, 0, 1, 2});
    expected += Words({20, 0, 0x8, 1, 0});
    expected += Words({20, 0, 0x2000, 1, 0});
    expected += Words({20, 1, 0x40, 1, 0}) + std::string(1, '\0');
    expected += Words({20, 4, 0x40, 1, 0}) + std::string("box\0", 4);
    expected += Words({20, 0, 0x4000, 1, 0});
    expected += Words({20, 0, 0x400000, 1, 0});
    // Checks the hand-made bytes first, so that a slip in them is not taken for a difference in
    // the writer.
    ASSERT_EQ(expected.size(), 501u);

    const std::string got = ReadAll(dir + "/box.cm");
    ASSERT_EQ(got.size(), 501u);
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != expected[i]) {
            ADD_FAILURE() << "first difference at byte " << i;
            break;
        }
    EXPECT_TRUE(yorv_test::Reports().empty());
    EXPECT_EQ(Listing(dir), std::vector<std::string>{"box.cm"});
}

// An empty scene takes 60 + 20 + 21 + 20 + 20 = 141 bytes. Naming it deep adds one string chunk of
// 20 + 5 bytes, while an empty scene name adds nothing, since it shares the empty string at index
// 0. The second case saves over the file of the first.
TEST_F(CMWriter, ScenesWithoutObjects)
{
    struct Case {
        std::string sceneName;
        size_t size;
        std::vector<std::string> strings;
    };
    for (const Case& c : {Case{"", 141, {""}}, Case{"deep", 60 + 20 + 21 + 25 + 20 + 20, {"", "deep"}}}) {
        CMSceneClass scene;
        scene.SceneName = c.sceneName;
        scene.SceneColor = 0xFF336699;
        const std::string path = dir + "/empty.cm";
        ASSERT_TRUE(scene.SaveToFile(path));
        EXPECT_EQ(std::filesystem::file_size(path), c.size);
        CMTreeClass t;
        t.LoadFromFile(path);
        EXPECT_EQ(t.StringsList, c.strings);
        EXPECT_EQ(t.SceneName, c.sceneName);
        EXPECT_EQ(t.SceneColor, 0xFF336699u);
        EXPECT_TRUE(t.Objects.empty());
    }
}

// Box has already named the second object hull when SetNames names it again. The table still holds
// just two hulls, so indices are not handed out by SetNames itself but later, from the final
// names, and equal names are not merged.
TEST_F(CMWriter, TwoObjectsOfOneNameTakeTwoIndices)
{
    CMSceneClass scene;
    scene.AddGeomObj(Box(scene, "hull"));
    CMGeomObjClass* second = Box(scene, "hull");
    second->SetNames("hull", "other");
    scene.AddGeomObj(second);
    ASSERT_TRUE(scene.SaveToFile(dir + "/two.cm"));
    CMTreeClass t;
    t.LoadFromFile(dir + "/two.cm");
    EXPECT_EQ(t.StringsList, (std::vector<std::string>{"", "hull", "hull", "other"}));
    ASSERT_EQ(t.Objects.size(), 2u);
    EXPECT_EQ(t.Objects[0]->Name, "hull");
    EXPECT_EQ(t.Objects[0]->Name2, "");
    EXPECT_EQ(t.Objects[1]->Name2, "other");
    // Read back as written: own index list, no materials, identity rows, zero translation.
    for (const auto& o : t.Objects) {
        EXPECT_EQ(o->Indices, (std::vector<uint32_t>{0, 1, 2}));
        EXPECT_FALSE(o->Materials.has_value());
        EXPECT_FALSE(o->TexCoords2.has_value());
        EXPECT_EQ(o->Name3, "");
        EXPECT_EQ(std::memcmp(&o->Matrix, &IdentityMatrix, sizeof(TD3DXMatrix)), 0);
    }
}

// Without KeepTranslation the translation is written as zeros, whatever the matrix holds. 3000000
// lies below 2^24, so a float holds it exactly and can be compared for equality. The object has no
// vertices or indices and must still come back.
TEST_F(CMWriter, TranslationWrittenOnlyWhenAsked)
{
    for (bool keep : {false, true}) {
        CMSceneClass scene;
        auto* obj = new CMGeomObjClass(scene.GetStrings());
        obj->SetNames("place", "");
        obj->Matrix._41 = 3000000;
        obj->Matrix._43 = -9;
        obj->KeepTranslation = keep;
        scene.AddGeomObj(obj);
        ASSERT_TRUE(scene.SaveToFile(dir + "/place.cm"));
        CMTreeClass t;
        t.LoadFromFile(dir + "/place.cm");
        ASSERT_EQ(t.Objects.size(), 1u);
        EXPECT_EQ(t.Objects[0]->Matrix._41, keep ? 3000000.0f : 0.0f);
        EXPECT_EQ(t.Objects[0]->Matrix._43, keep ? -9.0f : 0.0f);
    }
}

// 70000 is more than 16 bits can count (65535), so a count or index cut to 16 bits on the way out
// or in would show here.
TEST_F(CMWriter, SeventyThousandVerticesRoundTrip)
{
    const uint32_t n = 70000;
    CMSceneClass scene;
    scene.SceneName = "big";
    auto* obj = new CMGeomObjClass(scene.GetStrings());
    obj->SetNames("mesh", "mesh2");
    obj->SetVertices(n);
    for (uint32_t i = 0; i < n; ++i)
        obj->SetVertex(i, {float(i), -float(i) * 0.5f, 1e-3f * float(i)}, {0, 1, 0}, float(i % 7) / 7.0f, 0.25f);
    obj->SetIndices(3 * n);
    // 7919 shares no factor with 70000, so the indices jump about and reach each vertex three
    // times. The largest product, 209999 * 7919, is about 1.66e9 and fits in 32 bits.
    for (uint32_t i = 0; i < 3 * n; ++i) obj->SetIndex(i, (i * 7919u) % n);
    obj->Matrix = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 100, 200, 300, 1};
    obj->Vectors[3] = {1, 2, 3};
    obj->Color = 0x7F10E0A0;
    scene.AddGeomObj(obj);
    ASSERT_TRUE(scene.SaveToFile(dir + "/big.cm"));

    CMTreeClass t;
    t.LoadFromFile(dir + "/big.cm");
    ASSERT_EQ(t.Objects.size(), 1u);
    const GeomObjStruct& o = *t.Objects[0];
    ASSERT_EQ(o.VertexCount, n);
    for (uint32_t i = 0; i < n; i += 997) {
        EXPECT_EQ(o.Vertices[i].Position.x, float(i));
        EXPECT_EQ(o.Vertices[i].Position.y, -float(i) * 0.5f);
        EXPECT_EQ(o.Vertices[i].u, float(i % 7) / 7.0f);
    }
    ASSERT_EQ(o.IndexCount, 3 * n);
    EXPECT_EQ(o.Indices[12345], (12345u * 7919u) % n);
    EXPECT_EQ(o.Matrix._22, 3);
    EXPECT_EQ(o.Matrix._41, 0);  // the translation is not written
    // Vectors counts from 0 and the reader's fields from 1, so Vectors[3] comes back as Vector4.
    EXPECT_EQ(o.Vector4.z, 3);
    EXPECT_EQ(o.Color, 0x7F10E0A0u);
    EXPECT_EQ(o.Name2, "mesh2");
}

TEST_F(CMWriter, ReadWriteReadKeepsTheGeometry)
{
    // A tree read from a hand-made file, written out again from its records.
    cmkit::TCMFile f;
    f.Scene("src").Triangle("a").Triangle("b", 5).StringTable().Eof();
    CMTreeClass first;
    first.LoadFromMemory("src.cm", f.Bytes());

    // Rebuilds a scene from the tree's records, with a string table of its own, and saves it. The
    // other vectors, the colour and the materials are not copied, and KeepTranslation is not set,
    // so the comparisons below cover names, indices and vertices. A field added to those checks
    // must be copied here first.
    const auto save = [&](const CMTreeClass& t, const std::string& path) {
        CMSceneClass scene;
        scene.SceneName = t.SceneName;
        for (const auto& o : t.Objects) {
            auto* g = new CMGeomObjClass(scene.GetStrings());
            g->SetNames(o->Name, o->Name2);
            g->SetVertices(o->VertexCount);
            for (uint32_t i = 0; i < o->VertexCount; ++i) {
                const CMVertex& v = o->Vertices[i];
                g->SetVertex(i, v.Position, v.Normal, v.u, v.v);
            }
            g->SetIndices(o->IndexCount);
            for (uint32_t i = 0; i < o->IndexCount; ++i) g->SetIndex(i, o->Indices[i]);
            g->Vectors[1] = o->Vector2;
            g->Matrix = o->Matrix;
            scene.AddGeomObj(g);
        }
        return scene.SaveToFile(path);
    };
    ASSERT_TRUE(save(first, dir + "/one.cm"));
    CMTreeClass second;
    second.LoadFromFile(dir + "/one.cm");
    ASSERT_EQ(second.Objects.size(), 2u);
    EXPECT_EQ(second.SceneName, "src");
    for (size_t k = 0; k < 2; ++k) {
        const GeomObjStruct& a = *first.Objects[k];
        const GeomObjStruct& b = *second.Objects[k];
        EXPECT_EQ(a.Name, b.Name);
        EXPECT_EQ(a.Indices, b.Indices);
        // The sizes must match before memcmp, which would otherwise read past the shorter array.
        ASSERT_EQ(a.Vertices.size(), b.Vertices.size());
        EXPECT_EQ(std::memcmp(a.Vertices.data(), b.Vertices.data(), a.Vertices.size() * sizeof(CMVertex)), 0);
    }
    // And the writer is deterministic: the second generation is byte for byte the first.
    ASSERT_TRUE(save(second, dir + "/two.cm"));
    EXPECT_EQ(ReadAll(dir + "/one.cm"), ReadAll(dir + "/two.cm"));
}

TEST_F(CMWriter, AnExistingFileIsReplacedWhole)
{
    const std::string path = dir + "/model.cm";
    {
        CMSceneClass scene;
        scene.AddGeomObj(Box(scene, "old"));
        scene.AddGeomObj(Box(scene, "older"));
        ASSERT_TRUE(scene.SaveToFile(path));
    }
    {
        CMSceneClass scene;
        scene.AddGeomObj(Box(scene, "new"));
        ASSERT_TRUE(scene.SaveToFile(dir + "/MODEL.cm"));  // the same file, another spelling
    }
    CMTreeClass t;
    t.LoadFromFile(path);
    ASSERT_EQ(t.Objects.size(), 1u);
    EXPECT_EQ(t.Objects[0]->Name, "new");
    // The name keeps its old spelling: saving as MODEL.cm found model.cm and replaced it, where a
    // case-sensitive lookup would have left two files.
    EXPECT_EQ(Listing(dir), std::vector<std::string>{"model.cm"});
}

// The saves fail at different points. A missing parent folder and a folder under the target's name
// stop the save with a message about creating the file. /dev/full can be opened but refuses data
// for lack of space, so its report comes from the first header write.
TEST_F(CMWriter, FailedSavesShowOneBoxAndLeaveNoFile)
{
    struct Case {
        const char* what;
        std::string path;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"missing folder", dir + "/missing/model.cm",
         "CMSceneClass.SaveToFile: cannot create file " + dir + "/missing/model.cm"},
        {"device that is full", "/dev/full", "CMHeaderClass.WriteToFile: error writing data"},
        {"a folder under the name", dir + "/folder.cm",
         "CMSceneClass.SaveToFile: cannot create file " + dir + "/folder.cm"},
    };
    std::filesystem::create_directory(dir + "/folder.cm");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared on each pass, so that the single report expected below belongs to this save.
        yorv_test::Reports().clear();
        CMSceneClass scene;
        scene.AddGeomObj(Box(scene));
        EXPECT_FALSE(scene.SaveToFile(c.path));
        ASSERT_EQ(yorv_test::Reports().size(), 1u);
        EXPECT_EQ(yorv_test::Reports()[0].Message, c.message);
        EXPECT_EQ(yorv_test::Reports()[0].Flags, "");
    }
    EXPECT_FALSE(std::filesystem::exists(dir + "/missing"));
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/folder.cm"));
    EXPECT_EQ(Listing(dir), std::vector<std::string>{"folder.cm"});
    // The device is still the device, and no temporary was left beside it.
    struct stat st {};
    // A save that renamed a finished file over its target, or deleted the target on failure, could
    // have replaced or removed the device node. S_ISCHR shows that it is still a character device.
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    for (const auto& e : std::filesystem::directory_iterator("/dev"))
        EXPECT_EQ(e.path().filename().string().rfind("full.tmp", 0), std::string::npos);
}

// The box already has three vertices and three indices, so sizing it again is reported but still
// done. The smaller counts then put vertex 2 and index 1 out of range; had the old sizes been
// kept, both would have been accepted and the last two reports would be missing.
TEST_F(CMWriter, MisusesShowTheirBoxAndGoOn)
{
    CMSceneClass scene;
    CMGeomObjClass* obj = Box(scene);
    scene.AddGeomObj(obj);
    obj->SetVertices(2);
    obj->SetIndices(1);
    obj->SetVertex(2, {}, {}, 0, 0);
    obj->SetIndex(1, 0);
    std::vector<std::string> got;
    for (const auto& r : yorv_test::Reports()) got.push_back(r.Message);
    EXPECT_EQ(got, (std::vector<std::string>{
                       "CMGeomObjClass.SetVertices: pverts<>nil", "CMGeomObjClass.SetIndices: pinds<>nil",
                       "CMGeomObjClass.SetVertex: index out of range", "CMGeomObjClass.SetIndex: index out of range"}));
    EXPECT_EQ(obj->GetVertexCount(), 2u);
    EXPECT_EQ(obj->GetIndexCount(), 1u);

    yorv_test::Reports().clear();
    CMHeaderClass h;
    // Without a string table Init reports, but still stores both sizes: 4 for the data and 20 for
    // the header.
    h.Init(nullptr, 1, "", 4, 20, CHUNK_STRING);
    EXPECT_TRUE(yorv_test::Reported("CMHeaderClass.Init: _fStr= nil"));
    EXPECT_EQ(h.HeaderSize(), 20u);
    EXPECT_EQ(h.DataSize(), 4u);
}

TEST_F(CMWriter, StringsAreHandedOutInOrderWithoutLookingBack)
{
    CMStringsClass s;
    EXPECT_EQ(s.AddString(""), 0u);
    EXPECT_EQ(s.AddString(""), 0u);
    EXPECT_EQ(s.AddString("a"), 1u);
    // The same text takes a new index each time, while the empty string keeps 0; hence the count
    // of 3.
    EXPECT_EQ(s.AddString("a"), 2u);
    EXPECT_EQ(s.Count(), 3u);
    CMStringsClass fresh;
    EXPECT_EQ(fresh.AddString("first"), 0u);  // no empty string yet: the text takes index 0
    // The empty string gets 0 whatever is stored there, so index 0 reads back as an empty name
    // only if the table's first entry is the empty string, as it is in the saved files above.
    EXPECT_EQ(fresh.AddString(""), 0u);
}

}  // namespace

namespace {

TEST(CMWriterRecords, HelpersLightsAndSpheresReadBackInOrder)
{
    const std::string dir = yorv_test::MakeTempDir();
    CMSceneClass scene;
    scene.SceneName = "world";
    scene.Helpers = {{"fog:smoke07", {1, 2, 3}}, {"gate", {-4, 5, 6}}};
    scene.Lights = {{"SUNLIGHT_1", {10, 0, 0}, {1, 0.5f, 0.25f, 1}}};
    scene.Spheres = {{"loc1", {7, 8, 9}, 120.5f}, {"fog_x", {0, 0, 0}, 2}};
    const std::string path = dir + "/world.cm";
    ASSERT_TRUE(scene.SaveToFile(path));
    CMTreeClass t;
    t.LoadFromFile(path);
    ASSERT_EQ(t.Helpers.size(), 2u);
    EXPECT_EQ(t.Helpers[1]->Name, "gate");
    EXPECT_EQ(t.Helpers[1]->Position.x, -4.0f);
    // The reader gives a helper's position twice, as Position and in the fourth row of its matrix,
    // so _42 is the y of gate.
    EXPECT_EQ(t.Helpers[1]->Matrix._42, 5.0f);
    ASSERT_EQ(t.Lights.size(), 1u);
    EXPECT_EQ(t.Lights[0]->Name, "SUNLIGHT_1");
    EXPECT_EQ(t.Lights[0]->Color.g, 0.5f);
    ASSERT_EQ(t.Spheres.size(), 2u);
    EXPECT_EQ(t.Spheres[0]->Name, "loc1");
    EXPECT_EQ(t.Spheres[0]->Radius, 120.5f);
    EXPECT_EQ(t.Spheres[0]->Centre.z, 9.0f);
    // Every named point is a universal helper: helpers first, then spheres.
    ASSERT_EQ(t.UniversalHelpers.size(), 4u);
    EXPECT_EQ(t.UniversalHelpers[2].Name, "loc1");
    EXPECT_EQ(t.UniversalHelpers[2].Radius, 120.5f);
}

// Each material has its own index list, apart from the object's, which runs 0, 1, 2, 3, 0, 1. The
// vertices are sized but not filled, since the checks look at names, maps and material indices.
TEST(CMWriterRecords, MaterialsKeepTheirNamesMapsAndTriangles)
{
    const std::string dir = yorv_test::MakeTempDir();
    CMSceneClass scene;
    auto* obj = new CMGeomObjClass(scene.GetStrings());
    obj->SetNames("base", "");
    obj->SetVertices(4);
    obj->SetIndices(6);
    for (uint32_t i = 0; i < 6; ++i) obj->SetIndex(i, i % 4);
    obj->Materials = {{"deepsky", "sky/deep", {0, 1, 2}}, {"plain", "", {1, 2, 3}}};
    scene.AddGeomObj(obj);
    ASSERT_TRUE(scene.SaveToFile(dir + "/m.cm"));
    CMTreeClass t;
    t.LoadFromFile(dir + "/m.cm");
    ASSERT_EQ(t.Objects.size(), 1u);
    ASSERT_TRUE(t.Objects[0]->Materials.has_value());
    const auto& m = *t.Objects[0]->Materials;
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].Name, "deepsky");
    ASSERT_TRUE(m[0].DiffuseMap.has_value());
    EXPECT_EQ(m[0].DiffuseMap->Name, "sky/deep");
    EXPECT_EQ(m[0].Indices, (std::vector<uint32_t>{0, 1, 2}));
    // An empty map name reads back as no map at all, not as a map with an empty name.
    EXPECT_FALSE(m[1].DiffuseMap.has_value());
    EXPECT_EQ(m[1].Indices, (std::vector<uint32_t>{1, 2, 3}));
}

}  // namespace
