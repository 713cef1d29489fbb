// The centre of a group of render units and the unit nearest to a point.
#include <gtest/gtest.h>

#include <vector>

#include "render/RE_BaseRenderUnit.h"
#include "render/RE_Geometry.h"
#include "support/TestSupport.h"

namespace {

class TPlacedUnit : public TBaseRenderUnit {
    YORV_BRU_CLASS(TPlacedUnit)
public:
    void Place(const TD3DXVector3& p)
    {
        // The fourth row of a Direct3D world matrix holds the translation, so setting it moves the
        // unit and leaves its rotation and scale alone.
        World_._41 = p.x;
        World_._42 = p.y;
        World_._43 = p.z;
    }
};

class UnitGroups : public ::testing::Test {
protected:
    TBaseRenderUnit* At(const TD3DXVector3& p)
    {
        auto* u = static_cast<TPlacedUnit*>(TPlacedUnit::Class().Init(nullptr));
        u->Place(p);
        // Kept here so that units made inline in a test's list are still released in TearDown.
        Units_.push_back(u);
        return u;
    }
    void TearDown() override
    {
        for (TBaseRenderUnit* u : Units_)
            if (u->DiscardBRU()) u->Free();
    }

private:
    std::vector<TBaseRenderUnit*> Units_;
};

TEST_F(UnitGroups, NearestIsTheFirstOfTheClosest)
{
    const std::vector<TBaseRenderUnit*> units = {At({5, 0, 0}), At({0, 3, 0}), At({0, 0, -4})};
    float largest = -1;
    // The distances are 5, 3 and 4, so index 1 is nearest, and the largest reported is the 5 of
    // the first unit.
    EXPECT_EQ(CalcNearestBRU({0, 0, 0}, units, &largest), 1);
    EXPECT_FLOAT_EQ(largest, 5.0f);
    EXPECT_EQ(CalcNearestBRU({0, 0, 0}, units), 1) << "the largest distance is optional";
    const std::vector<TBaseRenderUnit*> ties = {At({2, 0, 0}), At({-2, 0, 0})};
    // Both units lie 2 away; the earlier index wins.
    EXPECT_EQ(CalcNearestBRU({0, 0, 0}, ties), 0);
    const std::vector<TBaseRenderUnit*> gaps = {nullptr, At({9, 0, 0})};
    // The index counts the empty entry as well, so the answer is 1 and not 0.
    EXPECT_EQ(CalcNearestBRU({0, 0, 0}, gaps), 1) << "empty entries are passed over";
}

TEST_F(UnitGroups, CentreIsTheMeanPosition)
{
    TD3DXVector3 c;
    CalcBRUGroupCenter(c, {At({2, 0, 0}), At({0, 4, 0}), At({1, 2, 6})});
    // The means are (2+0+1)/3 = 1, (0+4+2)/3 = 2 and (0+0+6)/3 = 2.
    EXPECT_FLOAT_EQ(c.x, 1);
    EXPECT_FLOAT_EQ(c.y, 2);
    EXPECT_FLOAT_EQ(c.z, 2);
}

TEST_F(UnitGroups, EmptyListsAreFatal)
{
    TD3DXVector3 c;
    EXPECT_THROW(CalcBRUGroupCenter(c, {}), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("CalcBRUGroupCenter: _BRUList.Count = 0"));
    EXPECT_THROW(CalcNearestBRU({}, {}), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("CalcNearestBRU: _BRUList.Count = 0"));
    // This list has one entry, yet no unit to choose, so there is no index to return.
    EXPECT_THROW(CalcNearestBRU({}, {nullptr}), EShutdownRequested) << "nothing but empty entries";
}

}  // namespace
