// Levels of detail: the selection walk, the list's upkeep, and the list a CM
// tree gives for an object name.
#include <gtest/gtest.h>

#include "render/CMTestKit.h"
#include "render/RE_CMTree.h"
#include "render/RE_LOD.h"
#include "render/RE_RenderObject.h"
#include "support/TestSupport.h"

namespace {

// Three render objects with switching distances 100, 300 and 1200 in one list. The records refer
// to the objects without owning them, so the fixture frees both.
class LOD : public ::testing::Test {
protected:
    void SetUp() override
    {
        lod = new TBRULOD();
        for (int i = 0; i < 3; ++i) {
            ro[i] = new TRenderObject("ro" + std::to_string(i));
            // Counts of 10, 20 and 30 give the distinct running sums 10, 30 and 60, which the
            // selection test relies on.
            ro[i]->TriangleCount = uint32_t(10 * (i + 1));
        }
        // Added out of order: the list sorts itself.
        lod->Add("far", ro[2], 1200);
        lod->Add("base", ro[0], 100);
        lod->Add("mid", ro[1], 300);
    }
    void TearDown() override
    {
        lod->Free();
        for (auto* r : ro) r->Free();
    }
    TBRULOD* lod = nullptr;
    TRenderObject* ro[3] = {};
};

TEST_F(LOD, SelectionByDistanceMeasure)
{
    struct Case {
        float x;
        int expected;
        int32_t triangles;
    };
    // The walk stops at the first record whose distance is greater than x, so x = 100 already
    // passes the 100 record and takes the 300 one. Beyond 1200 the last record stays. The triangle
    // figure is the sum over the records walked, not the chosen object's own count: 300 gives 10 +
    // 20 + 30 = 60.
    const Case cases[] = {
        {0, 0, 10},   {50, 0, 10},   {99.9f, 0, 10}, {100, 1, 30},  {299.9f, 1, 30},
        {300, 2, 60}, {1199, 2, 60}, {1200, 2, 60},  {5000, 2, 60}, {-1, 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        TRenderObject* got = nullptr;
        int32_t tris = -1;
        EXPECT_TRUE(lod->SelectRO(c.x, got, tris));
        EXPECT_EQ(got, ro[c.expected]);
        EXPECT_EQ(tris, c.triangles);
    }
}

TEST_F(LOD, RecordsByIndexAndEmptyLists)
{
    TRenderObject* got = nullptr;
    ASSERT_TRUE(lod->GetRO(1, got));
    EXPECT_EQ(got, ro[1]);
    // One past the last index: the call fails and also clears the pointer left from the call
    // before.
    EXPECT_FALSE(lod->GetRO(3, got));
    EXPECT_EQ(got, nullptr);

    TBRULOD* empty = new TBRULOD();
    int32_t tris = -1;
    // Both outputs start with wrong values, so the checks show that a failed selection resets
    // them.
    got = ro[0];
    EXPECT_FALSE(empty->SelectRO(100, got, tris));
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(tris, 0);
    void* face = nullptr;
    EXPECT_TRUE(empty->QueryInterface(IID_IBRULOD, &face));
    EXPECT_EQ(face, empty);
    empty->Free();
}

TEST_F(LOD, AddListTakesRecordsOverAndSorts)
{
    // A null list is accepted and changes nothing.
    lod->AddList(nullptr);
    EXPECT_EQ(lod->Records().size(), 3u);
    auto list = std::make_unique<TLodList>();
    list->push_back({"near", 50, ro[2]});
    list->push_back({"middle", 200, ro[0]});
    // The list object is handed over, and its records are merged by distance among the old ones.
    // An object may appear in several records, as ro[2] does here.
    lod->AddList(std::move(list));
    std::vector<float> d;
    for (const auto& r : lod->Records()) d.push_back(r.Distance);
    EXPECT_EQ(d, (std::vector<float>{50, 100, 200, 300, 1200}));
    EXPECT_EQ(lod->Records()[0].Name, "near");
}

class LODList : public ::testing::Test {
protected:
    void Load(const std::vector<std::string>& names)
    {
        cmkit::TCMFile f;
        f.Scene();
        for (const auto& n : names) f.Triangle(n);
        f.StringTable().Eof();
        tree.LoadFromMemory("ship.cm", f.Bytes());
    }
    CMTreeClass tree;
};

TEST_F(LODList, ObjectAndItsSuffixedVersionsInFileOrder)
{
    Load({"ship_lod_", "Ship", "ship_lod_300"});
    // ship_lod_ has no digits: fatal.
    EXPECT_THROW(tree.GetLODList("ship", 0), EShutdownRequested);
    // One bad suffix ends the whole call, although the other two names are valid.
    EXPECT_EQ(yorv_test::Reports().back().Message, "count=0 in lod name: ship_lod_");
}

TEST_F(LODList, DistancesFromTheDigitsAfterTheMarker)
{
    // The plain name gets distance 100. The number ends at the first non-digit, so "1200x" reads
    // as 1200, and the marker may stand inside a longer name, as in "bigship_lod_50". The result
    // keeps file order, not distance order.
    Load({"hull", "Ship", "ship_lod_300", "shipyard", "bigship_lod_50", "ship_lod_1200x", "SHIP_lod_7"});
    auto list = tree.GetLODList("ship", 0);
    ASSERT_NE(list, nullptr);
    std::vector<std::pair<std::string, float>> got;
    for (const auto& r : *list) got.emplace_back(r.Name, r.Distance);
    // The name itself ignoring case; the suffix only where "ship_lod_" occurs as written.
    const std::vector<std::pair<std::string, float>> expected = {
        {"Ship", 100}, {"ship_lod_300", 300}, {"bigship_lod_50", 50}, {"ship_lod_1200x", 1200}};
    EXPECT_EQ(got, expected);
    for (const auto& r : *list) {
        ASSERT_NE(r.RO, nullptr);
        EXPECT_EQ(r.RO->GetName(), r.Name);
    }
    TRenderObject* shipRO = (*list)[0].RO;
    // The pointers are copied out first because the list is moved away below, and the objects
    // still have to be freed at the end.
    std::vector<TRenderObject*> made;
    for (const auto& r : *list) made.push_back(r.RO);
    // The tree's cache hands the same objects out again.
    EXPECT_EQ(tree.CreateRO("SHIP", 0, 0x10), shipRO);

    TBRULOD* lod = new TBRULOD();
    lod->AddList(std::move(list));
    TRenderObject* got100 = nullptr;
    int32_t tris = 0;
    // Sorted, the distances are 50, 100, 300, 1200. 60 passes the first and stops at 100, which is
    // "Ship".
    lod->SelectRO(60, got100, tris);
    EXPECT_EQ(got100, shipRO);
    lod->Free();

    // No match gives null, not an empty list.
    EXPECT_EQ(tree.GetLODList("cruiser", 0), nullptr);
    for (auto* r : made) r->Free();
}

}  // namespace
