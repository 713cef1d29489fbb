// Dynamic positions: reads of a unit or its helper, what a client learns when
// the unit goes, copies for other clients, and the target positions of
// physics target objects across retargets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "render/BRUTestKit.h"
#include "render/RE_BaseRenderUnit.h"
#include "scene/RE_DynamicPosition.h"
#include "scene/RE_Helper.h"
#include "support/TestSupport.h"

using namespace brutest;

namespace {

// A flight unit with a fixed velocity and axes.
class TFakeFlight : public TEngineObject, public IBRUFlightUnit {
public:
    void ForgetOwnerUnit() override {}
    void CopyMatrixToOwnerUnit() override {}
    bool GetVelocity(TD3DXVector3& out) override
    {
        out = Velocity;
        return true;
    }
    void GetUnitAxes(TD3DXVector3* forward, TD3DXVector3* side, TD3DXVector3* up) override
    {
        if (forward) *forward = {0, 1, 0};
        if (side) *side = {1, 0, 0};
        if (up) *up = Up;
    }
    TD3DXVector3 Velocity{10, 20, 30};
    TD3DXVector3 Up{0, 0.6f, 0.8f};
};

// A client recording the messages its position sends.
class TClient : public TEngineObject {
public:
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override
    {
        if (sender == Watched) Codes.push_back(msg);
        if (msg == EM_SENDER_IS_NO_LONGER_EXISTS && sender == Watched) Watched = nullptr;
        TEngineObject::Message(sender, msg, param);
    }
    TEngineObject* Watched = nullptr;
    std::vector<int32_t> Codes;
};

// A unit whose class answers its position its own way (half a unit beside
// its world row) and names a flight unit of its own.
class TBesideUnit : public TBaseRenderUnit {
    YORV_BRU_CLASS(TBesideUnit)
    void GetPosition(TD3DXVector3& out) override
    {
        TBaseRenderUnit::GetPosition(out);
        out.x += 0.5f;
    }
    bool GetBPU(TEngineObject*& out) override
    {
        out = Flight;
        return out != nullptr;
    }
    TEngineObject* Flight = nullptr;
};

void ExpectVec(const TD3DXVector3& v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, 1e-4f);
    EXPECT_NEAR(v.y, y, 1e-4f);
    EXPECT_NEAR(v.z, z, 1e-4f);
}

class DynamicPositions : public ::testing::Test {
protected:
    void SetUp() override { RE_InstallHelperMakers(); }
    void TearDown() override
    {
        if (ship) FreeTree(ship);
        EODestroyManager().Process();
    }
    // A ship at (100, 0, 0) with a flight unit and a helper "nose" at (5, 0, 0).
    void MakeShip(bool withFlight = true)
    {
        ship = Make<TBaseRenderUnit>(nullptr, "ship");
        ship->_Set(BRU_SHIP);
        TD3DXMatrix m = IdentityMatrix;
        m._41 = 100;
        ship->SetLocalMatrix(m);
        ship->SmartTransform(nullptr);
        ship->AddHelper("nose", {5, 0, 0});
        if (withFlight) {
            flight = new TFakeFlight();
            ship->SetBPU(flight);
        }
    }
    DynamicPositionClass* MakePosition(TClient* client, const std::string& name)
    {
        auto* pos = new DynamicPositionClass();
        pos->Init(client, name, ship);
        client->Watched = pos;
        return pos;
    }
    TBaseRenderUnit* ship = nullptr;
    TFakeFlight* flight = nullptr;
};

TEST_F(DynamicPositions, EmptyNameTracksTheUnitItself)
{
    MakeShip(false);
    auto* client = new TClient();
    DynamicPositionClass* pos = MakePosition(client, "");
    TD3DXVector3 p, v;
    TBaseRenderUnit* unit = nullptr;
    EXPECT_TRUE(pos->GetPosition(p));
    ExpectVec(p, 100, 0, 0);
    EXPECT_TRUE(pos->GetHelperBRU(unit));
    EXPECT_EQ(unit, ship);
    // No flight unit (a planet, a location object): no velocity, no direction.
    EXPECT_FALSE(pos->GetVelocity(v));
    ExpectVec(v, 0, 0, 0);
    EXPECT_FALSE(pos->GetDirection(v));
    ExpectVec(v, 0, 0, 1);
    IPhVector* vec = reinterpret_cast<IPhVector*>(1);
    EXPECT_FALSE(pos->GetVelocityVector(vec));
    EXPECT_EQ(vec, nullptr);
    client->Free();
}

TEST_F(DynamicPositions, HelperOfAShipThroughTheShipsEnd)
{
    MakeShip();
    auto* client = new TClient();
    DynamicPositionClass* pos = MakePosition(client, "NOSE");
    const uint32_t posId = pos->Handle();
    TD3DXVector3 p, v;
    TD3DXMatrix m;
    EXPECT_TRUE(pos->GetPosition(p));
    ExpectVec(p, 105, 0, 0);
    EXPECT_TRUE(pos->GetVelocity(v));  // the helper answers with its ship's flight unit
    ExpectVec(v, 10, 20, 30);
    EXPECT_TRUE(pos->GetDirection(v));
    ExpectVec(v, 0, 0.6f, 0.8f);
    EXPECT_TRUE(pos->GetMatrix(m));
    EXPECT_FLOAT_EQ(m._41, 105);

    FreeTree(ship);
    ship = nullptr;
    ASSERT_EQ(client->Codes, std::vector<int32_t>{EM_TARGET_LOST});
    ASSERT_TRUE(Alive(posId));  // the client decides when it goes
    EXPECT_FALSE(pos->GetPosition(p));
    ExpectVec(p, 105, 0, 0);
    EXPECT_FALSE(pos->GetMatrix(m));
    EXPECT_FLOAT_EQ(m._41, 105);
    EXPECT_FALSE(pos->GetVelocity(v));
    ExpectVec(v, 0, 0, 0);
    EXPECT_FALSE(pos->GetDirection(v));
    ExpectVec(v, 0, 0, 1);
    TBaseRenderUnit* unit = reinterpret_cast<TBaseRenderUnit*>(1);
    EXPECT_FALSE(pos->GetHelperBRU(unit));
    EXPECT_EQ(unit, nullptr);

    client->Free();
    EXPECT_TRUE(Alive(posId));  // released, freed at the end of the frame
    EODestroyManager().Process();
    EXPECT_FALSE(Alive(posId));
}

TEST_F(DynamicPositions, CloneLivesOnWhenTheFirstClientGoes)
{
    MakeShip();
    auto* first = new TClient();
    DynamicPositionClass* pos = MakePosition(first, "nose");
    const uint32_t posId = pos->Handle();
    auto* second = new TClient();
    auto* copy = dynamic_cast<DynamicPositionClass*>(pos->Clone(second));
    ASSERT_NE(copy, nullptr);
    second->Watched = copy;
    EXPECT_EQ(copy->GetLink(), second);
    EXPECT_EQ(copy->GetHelperName(), "nose");

    first->Free();
    EODestroyManager().Process();
    EXPECT_FALSE(Alive(posId));
    EXPECT_TRUE(Alive(copy->Handle()));

    TD3DXMatrix m = IdentityMatrix;
    m._41 = 200;
    ship->SetLocalMatrix(m);
    ship->SmartTransform(nullptr);
    TD3DXVector3 p;
    EXPECT_TRUE(copy->GetPosition(p));
    ExpectVec(p, 205, 0, 0);

    FreeTree(ship);
    ship = nullptr;
    EXPECT_EQ(second->Codes, std::vector<int32_t>{EM_TARGET_LOST});
    // Freeing the position itself tells its client with code 1.
    copy->Free();
    EXPECT_EQ(second->Codes, (std::vector<int32_t>{EM_TARGET_LOST, EM_SENDER_IS_NO_LONGER_EXISTS}));
    second->Free();
}

TEST_F(DynamicPositions, ClientTrackingItselfGoesCleanly)
{
    MakeShip();
    auto* pos = new DynamicPositionClass();
    pos->Init(ship, "", ship);
    const uint32_t posId = pos->Handle();
    FreeTree(ship);
    ship = nullptr;
    EXPECT_FALSE(Alive(posId));
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(DynamicPositions, FaultsNameTheirStage)
{
    MakeShip();
    auto* client = new TClient();
    struct Case {
        TEngineObject* Link;
        std::string Name;
        TBaseRenderUnit* Unit;
        std::string Report;
    };
    const std::vector<Case> cases = {
        {nullptr, "", nullptr, "DynamicPositionClass.Init: LINK av"},
        {client, "nose", nullptr, "DynamicPositionClass.Init: bru=nil)"},
        {client, "tail", ship,
         "DynamicPositionClass.Init: not [[TBaseRenderUnit, name: \"ship\", strID: \"\"]].GetHelper(\"tail\",pHelper)"},
    };
    for (const Case& c : cases) {
        yorv_test::Reports().clear();
        auto* pos = new DynamicPositionClass();
        EXPECT_THROW(pos->Init(c.Link, c.Name, c.Unit), EShutdownRequested) << c.Report;
        ASSERT_FALSE(yorv_test::Reports().empty()) << c.Report;
        EXPECT_EQ(yorv_test::Reports().front().Message, c.Report);
        pos->Free();
    }
    client->Free();
}

// --- Target positions ------------------------------------------------------------------------

// A stand-in for the physics target object: retargeting frees the previous
// owner and makes a new one, as the physics side does.
class TTarget : public TEngineObject {
public:
    void SetTarget(TBaseRenderUnit* unit)
    {
        if (Owner) {
            DynamicTargetBRUClass* old = Owner;
            Owner = nullptr;
            old->Free();
        }
        Owner = new DynamicTargetBRUClass();
        Owner->Init(this);
        ASSERT_TRUE(Owner->GetIDynamicTargetPositionInterface(Position, this, "", unit));
    }
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override
    {
        if (msg == EM_TARGET_LOST) ++Lost;
        if (msg == EM_SENDER_IS_NO_LONGER_EXISTS) {
            if (ClearIntfIfSameObject(sender, Owner)) Position = nullptr;
        }
        TEngineObject::Message(sender, msg, param);
    }
    DynamicTargetBRUClass* Owner = nullptr;
    IDynamicTargetPosition* Position = nullptr;
    int32_t Lost = 0;
};

size_t LiveTargetPositions(const std::vector<uint32_t>& ids)
{
    size_t n = 0;
    for (uint32_t id : ids)
        if (FindObjectByHandleAs<DynamicTargetPositionClass>(id)) ++n;
    return n;
}

uint32_t HandleOf(IDynamicTargetPosition* p)
{
    return dynamic_cast<TEngineObject*>(p)->Handle();
}

TEST_F(DynamicPositions, ThreeRetargetsLeaveOneTargetPosition)
{
    MakeShip();
    auto* target = new TTarget();
    std::vector<uint32_t> ids;
    for (int i = 0; i < 3; ++i) {
        target->SetTarget(ship);
        ids.push_back(HandleOf(target->Position));
    }
    EXPECT_EQ(LiveTargetPositions(ids), 1u);
    EXPECT_NE(FindObjectByHandle(ids.back()), nullptr);

    TD3DXVector3 p;
    EXPECT_TRUE(target->Position->GetPosition(p));
    ExpectVec(p, 100, 0, 0);
    // The unit going is told once, by the one live position.
    FreeTree(ship);
    ship = nullptr;
    EXPECT_EQ(target->Lost, 1);
    EXPECT_FALSE(target->Position->GetPosition(p));
    ExpectVec(p, 100, 0, 0);

    // The target going frees the position and the owner, once.
    const uint32_t ownerId = target->Owner->Handle();
    target->Free();
    EXPECT_EQ(LiveTargetPositions(ids), 0u);
    EODestroyManager().Process();
    EXPECT_FALSE(Alive(ownerId));
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(DynamicPositions, SecondAskReturnsTheFirstPosition)
{
    MakeShip();
    TBaseRenderUnit* other = Make<TBaseRenderUnit>(nullptr, "other");
    auto* target = new TTarget();
    target->SetTarget(ship);
    IDynamicTargetPosition* again = nullptr;
    ASSERT_TRUE(target->Owner->GetIDynamicTargetPositionInterface(again, target, "nose", other));
    EXPECT_EQ(again, target->Position);
    TBaseRenderUnit* unit = nullptr;
    EXPECT_TRUE(again->GetHelperBRU(unit));
    EXPECT_EQ(unit, ship);
    target->Free();
    EODestroyManager().Process();
    FreeTree(other);
}

TEST_F(DynamicPositions, TargetPositionOnAHelperReportsAMissingOne)
{
    MakeShip();
    auto* target = new TTarget();
    auto* pos = new DynamicTargetPositionClass();
    EXPECT_THROW(pos->Init(target, "tail", ship), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("DynamicTargetPositionClass.Init: not bru.GetHelper(\"tail\",pHelper)"));
    pos->Free();
    target->Free();
}

// A position reads the world row and the flight link itself only for a
// class that reads them as the base does: every read, of the unit, its helper
// (whose world waits for its first read after a walk) or a unit whose class
// answers its own way, and of their copies, gives the bits the unit's own
// GetPosition gives, and the velocity of the flight unit its GetBPU names.
TEST_F(DynamicPositions, EveryReadIsTheUnitsOwnAnswer)
{
    MakeShip(false);
    auto* beside = Make<TBesideUnit>(ship, "beside");
    TFakeFlight* flights[2] = {new TFakeFlight(), new TFakeFlight()};
    flights[1]->Velocity = {-4, 5, -6};
    TBaseRenderUnit* nose = nullptr;
    ASSERT_TRUE(ship->GetHelper("nose", nose));
    std::vector<TClient*> clients;
    std::vector<std::pair<DynamicPositionClass*, TBaseRenderUnit*>> positions;
    auto track = [&](TBaseRenderUnit* unit, const std::string& name, TBaseRenderUnit* tracked) {
        clients.push_back(new TClient());
        auto* pos = new DynamicPositionClass();
        pos->Init(clients.back(), name, unit);
        clients.back()->Watched = pos;
        positions.push_back({pos, tracked});
        clients.push_back(new TClient());
        auto* copy = static_cast<DynamicPositionClass*>(pos->Clone(clients.back()));
        clients.back()->Watched = copy;
        positions.push_back({copy, tracked});
    };
    track(beside, "", beside);
    track(ship, "", ship);
    track(ship, "nose", nose);
    track(beside, "", beside);
    std::mt19937 random(91);
    std::uniform_real_distribution<float> at(-1000, 1000);
    for (int step = 0; step < 600; ++step) {
        switch (random() % 5) {
        case 0: {
            TBaseRenderUnit* unit = random() % 2 ? ship : beside;
            TD3DXMatrix m = unit->GetLocalMatrix();
            m._41 = at(random);
            m._42 = at(random);
            m._43 = at(random);
            m._11 = 1 + at(random) * 0.001f;
            unit->SetLocalMatrix(m);
            break;
        }
        case 1:
            ship->SmartTransform(nullptr);
            break;
        case 2: {
            // The base's link and the class's own, each to either flight unit or none.
            TEngineObject* flight = random() % 3 ? flights[random() % 2] : nullptr;
            if (random() % 2)
                ship->SetBPU(flight);
            else
                beside->Flight = flight;
            break;
        }
        default: {
            // The position first: a deferred world is made by whichever read comes first.
            auto& [pos, unit] = positions[random() % positions.size()];
            TD3DXVector3 read{}, own{};
            ASSERT_TRUE(pos->GetPosition(read));
            unit->GetPosition(own);
            ASSERT_EQ(std::memcmp(&read, &own, sizeof read), 0) << "step " << step << " " << unit->GetName();
            TEngineObject* bpu = nullptr;
            auto* flight = unit->GetBPU(bpu) ? dynamic_cast<IBRUFlightUnit*>(bpu) : nullptr;
            own = {};
            if (flight) flight->GetVelocity(own);
            ASSERT_EQ(pos->GetVelocity(read), flight != nullptr) << "step " << step << " " << unit->GetName();
            ASSERT_EQ(std::memcmp(&read, &own, sizeof read), 0) << "step " << step << " " << unit->GetName();
        }
        }
    }
    ship->SetBPU(nullptr);
    beside->Flight = nullptr;
    for (TFakeFlight* flight : flights) flight->Free();
    for (TClient* client : clients) client->Free();
    EODestroyManager().Process();
}

}  // namespace

namespace {

// Each read of a unit whose world is made, and of a helper whose world waits
// for it, is what the position answers once the unit has gone and what a copy
// made after it answers then: random moves and walks, reads of some of them,
// then the unit goes.
TEST_F(DynamicPositions, TheLastReadIsWhatAPositionKeeps)
{
    std::mt19937 random(17);
    std::uniform_real_distribution<float> at(-1000, 1000);
    int reads[2] = {0, 0};  // of a world left for the read, of a made one
    for (int round = 0; round < 40; ++round) {
        MakeShip(false);
        TBaseRenderUnit* nose = nullptr;
        ASSERT_TRUE(ship->GetHelper("nose", nose));
        auto* client = new TClient();
        const bool ofNose = round % 2;
        DynamicPositionClass* pos = MakePosition(client, ofNose ? "nose" : "");
        TD3DXVector3 last{};
        ASSERT_TRUE(pos->GetPosition(last));
        for (int step = 0; step < 30; ++step) {
            TD3DXMatrix m = ship->GetLocalMatrix();
            m._41 = at(random);
            m._42 = at(random);
            m._43 = at(random);
            ship->SetLocalMatrix(m);
            if (random() % 2) ship->SmartTransform(nullptr);
            if (random() % 3 == 0) continue;
            ++reads[(ofNose ? nose : ship)->WorldIsMade()];
            ASSERT_TRUE(pos->GetPosition(last));
        }
        // A move no one reads.
        TD3DXMatrix m = ship->GetLocalMatrix();
        m._41 += 1;
        ship->SetLocalMatrix(m);
        ship->SmartTransform(nullptr);
        auto* other = new TClient();
        auto* copy = static_cast<DynamicPositionClass*>(pos->Clone(other));
        other->Watched = copy;
        FreeTree(ship);
        ship = nullptr;
        TD3DXVector3 kept{}, copied{};
        EXPECT_FALSE(pos->GetPosition(kept));
        EXPECT_FALSE(copy->GetPosition(copied));
        ASSERT_EQ(std::memcmp(&kept, &last, sizeof kept), 0) << "round " << round;
        ASSERT_EQ(std::memcmp(&copied, &last, sizeof copied), 0) << "round " << round;
        client->Free();
        other->Free();
        EODestroyManager().Process();
    }
    EXPECT_GT(reads[0], 0);
    EXPECT_GT(reads[1], 0);
}

}  // namespace
