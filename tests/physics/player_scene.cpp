// The player's ship on the real tick: under player control its flight unit
// steps the collision component, which finds the other ship through its
// spheres and hull; the ship slides along the hull instead of passing it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <unistd.h>

#include "physics/PE_PlayerPhysicComponentUnit.h"
#include "render/RE_GameEvent.h"
#include "render/RE_MeshTable.h"
#include "render/RE_RenderObject.h"
#include "support/SettingsTable.h"
#include "support/TestSupport.h"
#include "tests/physics/NPCKit.h"
#include "tests/physics/PlayerKit.h"

namespace {

// Only the events are faked: they count.
using TCountingEvent = playerkit::TFakeEvent;

struct TCollisionOn : yorv_test::TSettingsTable {
    TCollisionOn() { Values["useCollision"] = "1"; }
};

bool Finite(const TD3DXVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

class PlayerScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        SavedTable_ = GameMeshTable;
        GameMeshTable = &Settings;
    }
    void TearDown() override
    {
        GameMeshTable = SavedTable_;
        OwnOwner->Free();
        OtherOwner->Free();
        Body->Free();
    }
    // The player's ship at the origin flying +X at speed, and a ship ahead
    // with an extra sphere over a slanted hull wall through wall.
    void Build(const TD3DXVector3& wall, float speed = 100)
    {
        Player = World.Ship("player", {0, 0, 0});
        // The body whose box the collision search takes.
        Body->BoxMin = {-10, -5, -2};
        Body->BoxMax = {10, 5, 2};
        Player->GetOwnerBRU()->AddRO(Body);
        npckit::TNPCWorld::Sync(Player);
        Player->SetPShipPhType();
        Player->SetThrottleVelocity(speed);
        Player->SetVelocityVector({speed, 0, 0});
        Player->GetOwnerBRU()->SetCollisionEvent(&Own);
        Other = World.Ship("other", {wall.x + 5, wall.y, wall.z});
        TBaseRenderUnit* u = Other->GetOwnerBRU();
        const TD3DXMatrix& w = u->GetWorldMatrix();
        u->AddBoundingSphere({(wall.x - w._41) / w._11, 0, 0}, 0, 3);
        u->TransformSpheres(w);
        playerkit::LoadHull(u, playerkit::SlantedWall(wall, 60), "/tmp/yorv_player_scene_" +
                                                                   std::to_string(::getpid()) + ".cm");
        u->SetCollisionEvent(&Theirs);
    }
    // One frame: the flight unit's tick (ms), then the unit and its spheres
    // where the flight unit is.
    void Tick(float ms = 20)
    {
        Player->Tick(ms);
        npckit::TNPCWorld::Sync(Player);
    }
    TD3DXVector3 Velocity()
    {
        TD3DXVector3 v;
        Player->GetVelocityVector()->GetValue(v);
        return v;
    }

    TCollisionOn Settings;
    npckit::TNPCWorld World;
    TEngineObject* OwnOwner = new TEngineObject();
    TEngineObject* OtherOwner = new TEngineObject();
    TCountingEvent Own{OwnOwner}, Theirs{OtherOwner};
    BaseAIUnitClass* Player = nullptr;
    BaseAIUnitClass* Other = nullptr;
    TRenderObject* Body = new TRenderObject();

private:
    IGameMeshTable* SavedTable_ = nullptr;
};

TEST_F(PlayerScene, SlidesAlongTheHullAndFiresOncePerContact)
{
    Build({40, 0, 0});
    int contacts = 0;
    bool wasTouching = false;
    float clearance = 1e9f;
    for (int i = 0; i < 150; ++i) {
        const int before = Own.Fired;
        Tick();
        const TD3DXVector3 v = Velocity();
        ASSERT_TRUE(Finite(v)) << i;
        TD3DXVector3 p;
        Player->GetPosition(p);
        ASSERT_TRUE(Finite(p)) << i;
        // The centre's distance in front of the wall's plane (its normal
        // faces the ship).
        clearance = std::min(clearance, -0.866f * (p.x - 40) + 0.5f * p.y);
        const bool touching = Own.Fired > before;
        if (touching && !wasTouching) ++contacts;
        wasTouching = touching;
        EXPECT_LE(Own.Fired - before, 1) << "one event a tick at most";
    }
    EXPECT_GE(contacts, 1) << "the wall was reached";
    EXPECT_EQ(Own.Fired, contacts) << "once per contact";
    EXPECT_EQ(Own.Data, OtherOwner) << "the other ship's owner";
    EXPECT_EQ(Theirs.Fired, 0);
    EXPECT_GT(clearance, 0) << "the centre never passed the wall";
    const TD3DXVector3 v = Velocity();
    EXPECT_GT(v.y, 0) << "deflected along the wall, away from -Y";
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(PlayerScene, WithCollisionOffTheShipPassesThrough)
{
    Settings.Values["useCollision"] = "0";
    Build({40, 0, 0});
    for (int i = 0; i < 150; ++i) Tick();
    TD3DXVector3 p;
    Player->GetPosition(p);
    EXPECT_LT(-0.866f * (p.x - 40) + 0.5f * p.y, 0) << "no slide: past the wall";
    EXPECT_EQ(Own.Fired, 0);
}

}  // namespace
