// The transform and tick walks over a scene tree that changes between them:
// after random moves of parents, children and helpers, re-parenting, units
// added and dropped, rotators, identity-for-children flags and transforms
// called from outside the walk, every world matrix is the one a full
// recompute gives, bit for bit; the ticks reach every unit with something
// to tick, in tree order, and pass over the rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "render/BRUTestKit.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_Geometry.h"
#include "scene/RE_Helper.h"

using namespace brutest;

namespace {

// Ticks into a shared log.
class TLoggingUnit : public TBaseRenderUnit {
    YORV_BRU_CLASS(TLoggingUnit)
public:
    void Tick(float dt) override
    {
        if (Log) Log->push_back(this);
        TBaseRenderUnit::Tick(dt);
    }
    std::vector<TBaseRenderUnit*>* Log = nullptr;
};

// Its world is made elsewhere (as a lamp's glow is where it is drawn): the
// walk has nothing to do for it or below it.
class TStillUnit : public TBaseRenderUnit {
    YORV_BRU_CLASS(TStillUnit)
public:
    using TransformsNothingClass = TStillUnit;
    void SmartTransform(const TD3DXMatrix*) override { ++Calls; }
    int Calls = 0;
};

// Transforms after all: the claim of its base is not its own.
class TMovingStillUnit : public TStillUnit {
    YORV_BRU_CLASS(TMovingStillUnit)
public:
    void SmartTransform(const TD3DXMatrix* parentWorld) override { TBaseRenderUnit::SmartTransform(parentWorld); }
};
// A class of its own transform without its own registration: it answers
// with its base's class, which does transform.
class TUnregisteredUnit : public TBaseRenderUnit {
public:
    void SmartTransform(const TD3DXMatrix* parentWorld) override
    {
        ++Calls;
        TBaseRenderUnit::SmartTransform(parentWorld);
    }
    int Calls = 0;
};

// Units that say which class's transform and tick ran for them: the walks
// call a registered class's own from their table, and must call the ones a
// virtual call reaches.
struct TTransformLog {
    std::vector<std::pair<TBaseRenderUnit*, int>> Ran, Ticked;
};
class TTaggedUnit : public TBaseRenderUnit {
    YORV_BRU_CLASS(TTaggedUnit)
public:
    virtual int OwnTag() const { return 1; }
    void SmartTransform(const TD3DXMatrix* parentWorld) override { Transformed(1, parentWorld); }
    void Tick(float dt) override { Ticked(1, dt); }
    TTransformLog* Log = nullptr;

protected:
    // What each class's own SmartTransform and Tick do, with its tag.
    void Transformed(int tag, const TD3DXMatrix* parentWorld)
    {
        if (Log) Log->Ran.emplace_back(this, tag);
        TBaseRenderUnit::SmartTransform(parentWorld);
    }
    void Ticked(int tag, float dt)
    {
        if (Log) Log->Ticked.emplace_back(this, tag);
        TBaseRenderUnit::Tick(dt);
    }
};
class TOtherTaggedUnit : public TTaggedUnit {
    YORV_BRU_CLASS(TOtherTaggedUnit)
public:
    int OwnTag() const override { return 2; }
    void SmartTransform(const TD3DXMatrix* parentWorld) override { Transformed(2, parentWorld); }
    void Tick(float dt) override { Ticked(2, dt); }
};
// Answers with its base's class, whose table entry is not its transform.
class TUnregisteredTaggedUnit : public TTaggedUnit {
public:
    int OwnTag() const override { return 3; }
    void SmartTransform(const TD3DXMatrix* parentWorld) override { Transformed(3, parentWorld); }
    void Tick(float dt) override { Ticked(3, dt); }
};

static_assert(TransformsNothingUnit<TStillUnit>() && !TransformsNothingUnit<TMovingStillUnit>() &&
              !TransformsNothingUnit<TBaseRenderUnit>());

// The world every unit must have after a walk from the root, computed on
// its own: local x the parent's matrix, the rotator after, children given
// the identity with 0x2000000, helper containers the parent's matrix with
// unit-length axes.
void Reference(TBaseRenderUnit* u, const TD3DXMatrix* parent, std::vector<std::pair<TBaseRenderUnit*, TD3DXMatrix>>& out)
{
    TD3DXMatrix given;
    const TD3DXMatrix* p = parent;
    if (parent && (dynamic_cast<HelpersContainerClass*>(u) || dynamic_cast<UHelpersContainerClass*>(u))) {
        given = *parent;
        MatrixNormalizeAxes(given);
        p = &given;
    }
    if (dynamic_cast<TStillUnit*>(u) && !dynamic_cast<TMovingStillUnit*>(u)) {
        out.emplace_back(u, u->GetWorldMatrix());
        return;
    }
    TD3DXMatrix world;
    if (p)
        D3DXMatrixMultiply(world, u->GetLocalMatrix(), *p);
    else
        world = u->GetLocalMatrix();
    if (IRotator* r = u->FindRotator()) r->ApplyRotation(world);
    out.emplace_back(u, world);
    const TD3DXMatrix forChilds = u->_Is2(BRU2_IDENTITYFORCHILDS) ? IdentityMatrix : world;
    for (TBaseRenderUnit* c : u->ChildsBRU)
        if (c) Reference(c, &forChilds, out);
}

// Every unit of the tree, pre-order.
void Units(TBaseRenderUnit* u, std::vector<TBaseRenderUnit*>& out)
{
    out.push_back(u);
    for (TBaseRenderUnit* c : u->ChildsBRU)
        if (c) Units(c, out);
}

TD3DXMatrix RandomPlacement(std::mt19937& rng)
{
    std::uniform_real_distribution<float> a(-3.2f, 3.2f), t(-50, 50), s(0.5f, 2.0f);
    TD3DXMatrix rz, rx, m;
    D3DXMatrixRotationZ(rz, a(rng));
    D3DXMatrixRotationX(rx, a(rng));
    D3DXMatrixMultiply(m, rz, rx);
    const float k = s(rng);
    for (float* row : {&m._11, &m._21, &m._31})
        for (int i = 0; i < 3; ++i) row[i] *= k;
    m._41 = t(rng);
    m._42 = t(rng);
    m._43 = t(rng);
    return m;
}

class TransformWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        RE_InstallHelperMakers();
        BRUComponentMakers().Rotator = &MakeTestRotator;
    }
    void TearDown() override
    {
        for (TBaseRenderUnit* u : dropped) FreeTree(u);
        if (root) FreeTree(root);
    }

    // A root with "ships": each a unit with a helper container of helpers,
    // parts below parts, and a few units of a class with its own tick;
    // with lamps, a lamp with its glow on each.
    void Build(std::mt19937& rng, int ships, bool lamps = false)
    {
        root = Make<TBaseRenderUnit>(nullptr, "root");
        for (int i = 0; i < ships; ++i) {
            TBaseRenderUnit* ship = Make<TBaseRenderUnit>(root, "ship" + std::to_string(i));
            ship->SetLocalMatrix(RandomPlacement(rng));
            for (int h = 0; h < 4; ++h) ship->AddHelper("h" + std::to_string(h), {float(h), 1, 2});
            TBaseRenderUnit* part = Make<TBaseRenderUnit>(ship, "part");
            part->SetLocalMatrix(RandomPlacement(rng));
            Make<TBaseRenderUnit>(part, "subpart")->SetLocalMatrix(RandomPlacement(rng));
            if (i % 3 == 0) Make<TLoggingUnit>(part, "logger")->Log = &log;
            if (!lamps) continue;
            // Now and then a glow of a class that transforms.
            std::mt19937 lampRng{uint32_t(i)};
            TBaseRenderUnit* lamp = Make<TBaseRenderUnit>(i % 2 ? ship : part, "lamp");
            lamp->SetLocalMatrix(RandomPlacement(lampRng));
            if (i % 4 == 3)
                Make<TMovingStillUnit>(lamp, "moving glow")->SetLocalMatrix(RandomPlacement(lampRng));
            else
                Make<TStillUnit>(lamp, "glow")->SetLocalMatrix(RandomPlacement(lampRng));
        }
        root->AddHelper("anchor", {5, 5, 5});
    }

    TBaseRenderUnit* Pick(std::mt19937& rng)
    {
        std::vector<TBaseRenderUnit*> all;
        Units(root, all);
        return all[std::uniform_int_distribution<size_t>(1, all.size() - 1)(rng)];
    }

    void ExpectFullRecompute(const std::string& step)
    {
        std::vector<std::pair<TBaseRenderUnit*, TD3DXMatrix>> expected;
        Reference(root, nullptr, expected);
        for (const auto& [u, m] : expected)
            ASSERT_EQ(std::memcmp(&u->GetWorldMatrix(), &m, sizeof m), 0) << step << ": " << u->GetName();
    }

    TBaseRenderUnit* root = nullptr;
    std::vector<TBaseRenderUnit*> log;
    std::vector<TBaseRenderUnit*> dropped;
    TMakersGuard makers;
};

TEST_F(TransformWalk, RandomStepsKeepEveryWorldMatrixAsAFullRecompute)
{
    std::mt19937 rng(77);
    Build(rng, 12, true);
    root->SmartTransform(nullptr);
    ExpectFullRecompute("first walk");
    const char* names[] = {"move", "move position", "move world", "base", "add", "adopt", "drop", "identity for childs",
                           "rotator", "turn rotator", "outside transform", "helper", "glow", "nothing"};
    uint32_t moved = 0;  // a ship moved before the last walk
    for (int step = 0; step < 600; ++step) {
        // What the last walk made: a world read before the next walk is that
        // one, whatever changed its inputs since (worlds made on first read
        // included), unless the unit's world itself was written.
        std::vector<std::pair<TBaseRenderUnit*, TD3DXMatrix>> walked;
        Reference(root, nullptr, walked);
        std::vector<TBaseRenderUnit*> written;
        auto expectWalked = [&](TBaseRenderUnit* u, const std::string& when) {
            if (std::find(written.begin(), written.end(), u) != written.end()) return;
            for (const auto& [w, m] : walked)
                if (w == u) ASSERT_EQ(std::memcmp(&u->GetWorldMatrix(), &m, sizeof m), 0) << when << ": " << u->GetName();
        };
        // A few changes between walks, often none.
        const int changes = std::uniform_int_distribution<int>(0, 3)(rng);
        std::string what;
        for (int c = 0; c < changes; ++c) {
            TBaseRenderUnit* u = Pick(rng);
            const int kind = std::uniform_int_distribution<int>(0, 13)(rng);
            what += std::string(names[kind]) + " " + u->GetName() + "; ";
            if (kind == 2 || kind == 10) {
                // Writes the world: it and everything below it read differently.
                std::vector<TBaseRenderUnit*> below;
                Units(u, below);
                written.insert(written.end(), below.begin(), below.end());
            }
            switch (kind) {
            case 0: u->SetLocalMatrix(RandomPlacement(rng)); break;
            case 1: u->SetPosition({float(step), 1, -2}); break;
            case 2: u->SetWorldPosition({3, float(step), 4}); break;
            case 3: u->SetBaseMatrix(RandomPlacement(rng)); break;
            case 4: Make<TBaseRenderUnit>(u, "added")->SetLocalMatrix(RandomPlacement(rng)); break;
            case 5: {
                TBaseRenderUnit* to = Pick(rng);
                if (!u->ContainsBRU(to) && u->GetParent()) to->AdoptChild(u, nullptr);
                break;
            }
            case 6:
                if (u->GetParent() && u->ChildsBRU.empty() && u->GetParent()->DropChild(u)) dropped.push_back(u);
                break;
            case 7:
                if (u->_Is2(BRU2_IDENTITYFORCHILDS))
                    u->_Clear2(BRU2_IDENTITYFORCHILDS);
                else
                    u->_Set2(BRU2_IDENTITYFORCHILDS);
                break;
            case 8: u->GetRotator(); break;
            case 9:
                if (auto* r = dynamic_cast<TTestRotator*>(u->FindRotator())) r->Rotation = RandomPlacement(rng);
                break;
            case 10: {
                const TD3DXMatrix m = RandomPlacement(rng);
                u->SmartTransform(&m);
                break;
            }
            case 11: u->AddHelper("late", {1, 2, 3}); break;
            case 12: Make<TStillUnit>(u, "late glow")->SetLocalMatrix(RandomPlacement(rng)); break;
            default: break;
            }
            expectWalked(u, "step " + std::to_string(step) + " after " + what);
            if (u->GetParent()) expectWalked(u->GetParent(), "step " + std::to_string(step) + " after " + what);
        }
        // Helpers of a moved ship, changed before they are read.
        TBaseRenderUnit* helper = nullptr;
        if (moved && Alive(moved) && FindObjectByHandleAs<TBaseRenderUnit>(moved)->GetHelper(
                                         "h" + std::to_string(step % 4), helper)) {
            if (step % 2 == 0)
                helper->SetLocalMatrix(RandomPlacement(rng));
            else
                helper->SetPosition({float(step), 2, 3});
            expectWalked(helper, "step " + std::to_string(step) + " helper changed");
        }
        if (TBaseRenderUnit* ship = root->ChildsBRU[std::uniform_int_distribution<size_t>(0, 11)(rng)]) {
            ship->SetLocalMatrix(RandomPlacement(rng));
            moved = ship->Handle();
        }
        root->SmartTransform(nullptr);
        // Not after every walk: a check reads every world, and worlds left
        // unread until after the next changes are what must hold too.
        if (step % 3 == 2) ExpectFullRecompute("step " + std::to_string(step) + ": " + what);
        // The clean-up of a drawn frame, now and then.
        if (step % 50 == 49) DrawnFrame(root);
    }
}

TEST_F(TransformWalk, EachUnitIsTransformedAndTickedByItsOwnClasssCalls)
{
    std::mt19937 rng(93);
    Build(rng, 6);
    TTransformLog ran;
    std::vector<TTaggedUnit*> tagged;
    const auto add = [&](TBaseRenderUnit* parent, int kind) {
        TTaggedUnit* u = nullptr;
        if (kind == 0) u = Make<TTaggedUnit>(parent, "tagged");
        if (kind == 1) u = Make<TOtherTaggedUnit>(parent, "other tagged");
        if (kind == 2) {
            u = new TUnregisteredTaggedUnit();
            u->Init(parent);
            u->SetName("unregistered tagged");
            parent->AddChild(u);
        }
        u->SetLocalMatrix(RandomPlacement(rng));
        u->Log = &ran;
        tagged.push_back(u);
    };
    int seen[4] = {}, ticked[4] = {};
    for (int step = 0; step < 300; ++step) {
        const int changes = std::uniform_int_distribution<int>(0, 3)(rng);
        for (int c = 0; c < changes; ++c) {
            TBaseRenderUnit* u = Pick(rng);
            switch (std::uniform_int_distribution<int>(0, 4)(rng)) {
            case 0: add(u, std::uniform_int_distribution<int>(0, 2)(rng)); break;
            case 1: {
                TBaseRenderUnit* to = Pick(rng);
                if (!u->ContainsBRU(to) && u->GetParent()) to->AdoptChild(u, nullptr);
                break;
            }
            case 2: u->SetLocalMatrix(RandomPlacement(rng)); break;
            default: u->SetPosition({float(step), 1, 2}); break;
            }
        }
        ran.Ran.clear();
        root->SmartTransform(nullptr);
        for (const auto& [u, tag] : ran.Ran) {
            const int own = static_cast<TTaggedUnit*>(u)->OwnTag();
            ASSERT_EQ(tag, own) << "step " << step << ": " << u->GetName();
            ++seen[own];
        }
        if (step % 5 == 4) ExpectFullRecompute("step " + std::to_string(step));
        ran.Ticked.clear();
        root->MakeTicks(16);
        for (const auto& [u, tag] : ran.Ticked) {
            const int own = static_cast<TTaggedUnit*>(u)->OwnTag();
            ASSERT_EQ(tag, own) << "tick of step " << step << ": " << u->GetName();
            ticked[own] += 1;
        }
        ASSERT_EQ(ran.Ticked.size(), tagged.size()) << "step " << step;
    }
    EXPECT_GT(ticked[2], 0);
    EXPECT_GT(ticked[3], 0);
    EXPECT_GT(seen[1], 0);
    EXPECT_GT(seen[2], 0);
    EXPECT_GT(seen[3], 0);
}

TEST_F(TransformWalk, AStillSubtreeIsPassedOverAndAMovedOneIsNot)
{
    std::mt19937 rng(5);
    Build(rng, 3);
    root->SmartTransform(nullptr);
    root->SmartTransform(nullptr);
    // Ship 1 has no unit of a class of its own (ship 0 has).
    TBaseRenderUnit* ship = root->ChildsBRU[1];
    TBaseRenderUnit* helper = nullptr;
    ASSERT_TRUE(ship->GetHelper("h1", helper));
    EXPECT_TRUE(ship->IsTransformIdle());
    EXPECT_TRUE(helper->IsTransformIdle());
    // A class with its own tick keeps its ship's ticks going, not its transform.
    root->MakeTicks(16);
    EXPECT_FALSE(root->ChildsBRU[0]->IsTickIdle());
    EXPECT_TRUE(root->ChildsBRU[1]->IsTickIdle());

    TD3DXMatrix m = ship->GetLocalMatrix();
    m._41 += 10;
    ship->SetLocalMatrix(m);
    EXPECT_FALSE(ship->IsTransformIdle());
    EXPECT_FALSE(root->IsTransformIdle());
    const float before = helper->GetWorldMatrix()._41;
    root->SmartTransform(nullptr);
    EXPECT_NE(helper->GetWorldMatrix()._41, before);
    ExpectFullRecompute("moved ship");
}

// The same tree ticked with the walk's passing over and with every unit
// visited: the same units ticked in the same order, rotators and lifetimes
// run down alike.
TEST_F(TransformWalk, TicksReachEveryUnitThatTicksInTreeOrder)
{
    std::mt19937 rng(11);
    Build(rng, 10);
    for (int step = 0; step < 300; ++step) {
        TBaseRenderUnit* u = Pick(rng);
        switch (std::uniform_int_distribution<int>(0, 7)(rng)) {
        case 0: u->SetLifeTime(0.05f); break;
        case 1: u->GetRotator(); break;
        case 2: Make<TLoggingUnit>(u, "late logger")->Log = &log; break;
        case 3: Make<TBaseRenderUnit>(u, "still"); break;
        case 4: {
            TBaseRenderUnit* to = Pick(rng);
            if (!u->ContainsBRU(to) && u->GetParent()) to->AdoptChild(u, nullptr);
            break;
        }
        default: break;
        }
        // What a full walk ticks: every logger, pre-order; what it runs down.
        std::vector<TBaseRenderUnit*> all, expected;
        Units(root, all);
        std::vector<float> life, rotated;
        for (TBaseRenderUnit* a : all) {
            if (dynamic_cast<TLoggingUnit*>(a)) expected.push_back(a);
            life.push_back(a->GetLifeTime() != 0 ? a->GetRemainingLife() - 16 * 0.001f : a->GetRemainingLife());
            auto* r = dynamic_cast<TTestRotator*>(a->FindRotator());
            rotated.push_back(r ? r->TickedMs + 16 : 0);
        }
        log.clear();
        root->MakeTicks(16);
        ASSERT_EQ(log, expected) << "step " << step;
        for (size_t i = 0; i < all.size(); ++i) {
            ASSERT_EQ(all[i]->GetRemainingLife(), life[i]) << "step " << step << " " << all[i]->GetName();
            auto* r = dynamic_cast<TTestRotator*>(all[i]->FindRotator());
            ASSERT_EQ(r ? r->TickedMs : 0, rotated[i]) << "step " << step << " " << all[i]->GetName();
            if (all[i]->GetLifeTime() != 0 && !(all[i]->GetRemainingLife() >= 0))
                ASSERT_TRUE(all[i]->_Is(BRU_DEAD)) << all[i]->GetName();
        }
        if (step % 40 == 39) DrawnFrame(root);
    }
}

// Helpers on a moving ship get their world when it is read, the one the
// walk would have made, even when their local matrix or their place in the
// tree changes first.
TEST_F(TransformWalk, HelperWorldsAreMadeOnFirstReadAsTheWalkWouldHave)
{
    std::mt19937 rng(9);
    Build(rng, 2);
    root->SmartTransform(nullptr);
    TBaseRenderUnit* ship = root->ChildsBRU[0];
    TBaseRenderUnit* other = root->ChildsBRU[1];
    TBaseRenderUnit *h0 = nullptr, *h1 = nullptr, *h2 = nullptr, *h3 = nullptr;
    ASSERT_TRUE(ship->GetHelper("h0", h0) && ship->GetHelper("h1", h1) && ship->GetHelper("h2", h2) &&
                ship->GetHelper("h3", h3));
    for (int move = 0; move < 3; ++move) {
        ship->SetLocalMatrix(RandomPlacement(rng));
        root->SmartTransform(nullptr);
        EXPECT_TRUE(h0->IsWorldDeferred());
        std::vector<std::pair<TBaseRenderUnit*, TD3DXMatrix>> expected;
        Reference(root, nullptr, expected);
        auto walked = [&](TBaseRenderUnit* u) {
            for (const auto& [w, m] : expected)
                if (w == u) return m;
            return IdentityMatrix;
        };
        const TD3DXMatrix m0 = walked(h0), m1 = walked(h1), m2 = walked(h2), m3 = walked(h3);
        // A new local matrix takes effect at the next walk, as before.
        h1->SetLocalMatrix(RandomPlacement(rng));
        h2->SetPosition({7, 8, 9});
        // Moved to another ship: its world stays until the next walk.
        if (move == 0) other->GetHelpersContainer()->AdoptChild(h3, nullptr);
        EXPECT_EQ(std::memcmp(&h0->GetWorldMatrix(), &m0, sizeof m0), 0);
        EXPECT_FALSE(h0->IsWorldDeferred());
        EXPECT_EQ(std::memcmp(&h1->GetWorldMatrix(), &m1, sizeof m1), 0);
        EXPECT_EQ(std::memcmp(&h2->GetWorldMatrix(), &m2, sizeof m2), 0);
        if (move == 0) EXPECT_EQ(std::memcmp(&h3->GetWorldMatrix(), &m3, sizeof m3), 0);
        TD3DXVector3 p;
        h0->GetPosition(p);
        EXPECT_EQ(p.x, m0._41);
        root->SmartTransform(nullptr);
        ExpectFullRecompute("move " + std::to_string(move));
    }
}

// Ships moving every walk, their helper lists passed over whole: random
// reads, local matrix changes, helpers added, released, adopted elsewhere,
// given a child or a rotator, between walks. Every world read is the one
// the last walk made (or what its own writes gave), every walk ends with
// the worlds of a full recompute, and a list stays passed over only while
// its helpers all leave their worlds for later.
TEST_F(TransformWalk, HelperListsPassedOverGiveTheWorldsOfAPerHelperWalk)
{
    std::mt19937 rng(85);
    Build(rng, 8);
    root->SmartTransform(nullptr);
    std::vector<TBaseRenderUnit*> containers;
    for (TBaseRenderUnit* ship : root->ChildsBRU)
        if (ship && ship->GetHelpersContainer()) containers.push_back(ship->GetHelpersContainer());
    auto helperOf = [&](std::mt19937& r) -> TBaseRenderUnit* {
        TBaseRenderUnit* c = containers[std::uniform_int_distribution<size_t>(0, containers.size() - 1)(r)];
        if (c->ChildsBRU.empty()) return nullptr;
        return c->ChildsBRU[std::uniform_int_distribution<size_t>(0, c->ChildsBRU.size() - 1)(r)];
    };
    int passedOver = 0;
    std::vector<std::pair<TBaseRenderUnit*, TD3DXMatrix>> frozen;
    for (int step = 0; step < 800; ++step) {
        std::vector<std::pair<TBaseRenderUnit*, TD3DXMatrix>> walked;
        Reference(root, nullptr, walked);
        auto worldOf = [&](TBaseRenderUnit* u) {
            for (const auto& [w, m] : walked)
                if (w == u) return m;
            return u->GetWorldMatrix();
        };
        const int changes = std::uniform_int_distribution<int>(0, 4)(rng);
        std::string what;
        for (int c = 0; c < changes; ++c) {
            TBaseRenderUnit* h = helperOf(rng);
            if (!h || h->_Is(BRU_DEAD)) continue;
            const int kind = std::uniform_int_distribution<int>(0, 10)(rng);
            what += std::to_string(kind) + " " + h->GetName() + "; ";
            const TD3DXMatrix before = worldOf(h);
            switch (kind) {
            case 0: h->SetLocalMatrix(RandomPlacement(rng)); break;
            case 1: h->SetPosition({float(step), 3, 1}); break;
            case 2: h->GetParent()->AddHelper("late", {2, 1, 0}); break;
            case 3: h->ReleaseSelf(); break;
            case 4: {
                TBaseRenderUnit* to = containers[std::uniform_int_distribution<size_t>(0, containers.size() - 1)(rng)];
                if (to != h->GetParent()) to->AdoptChild(h, nullptr);
                break;
            }
            case 5: Make<TBaseRenderUnit>(h, "under helper"); break;
            case 6: h->GetRotator(); break;
            case 7:
                // Out of the list, still linked to it: its world stays.
                if (h->GetParent()->DropChild(h)) {
                    dropped.push_back(h);
                    frozen.emplace_back(h, before);
                }
                break;
            default: break;  // read only
            }
            ASSERT_EQ(std::memcmp(&h->GetWorldMatrix(), &before, sizeof before), 0)
                << "step " << step << " after " << what;
        }
        // Most ships move every walk.
        for (TBaseRenderUnit* ship : root->ChildsBRU)
            if (ship && ship->GetHelpersContainer() && std::uniform_int_distribution<int>(0, 4)(rng))
                ship->SetLocalMatrix(RandomPlacement(rng));
        root->SmartTransform(nullptr);
        // A random few read after the walk, the rest left for later walks.
        std::vector<std::pair<TBaseRenderUnit*, TD3DXMatrix>> expected;
        Reference(root, nullptr, expected);
        for (const auto& [u, m] : expected)
            if (std::uniform_int_distribution<int>(0, 5)(rng) == 0)
                ASSERT_EQ(std::memcmp(&u->GetWorldMatrix(), &m, sizeof m), 0) << "step " << step << ": " << what;
        for (TBaseRenderUnit* c : containers) {
            bool deferring = true;
            for (TBaseRenderUnit* h : c->ChildsBRU)
                deferring = deferring && h && h->GetParent() == c && h->ChildsBRU.empty() && !h->FindRotator();
            if (!deferring && !c->ChildsBRU.empty()) ASSERT_FALSE(c->IsListPassedOver()) << "step " << step << " " << c->GetName();
            passedOver += c->IsListPassedOver();
        }
        if (step % 5 == 4) ExpectFullRecompute("step " + std::to_string(step) + ": " + what);
        for (const auto& [h, m] : frozen)
            ASSERT_EQ(std::memcmp(&h->GetWorldMatrix(), &m, sizeof m), 0) << "step " << step << " dropped " << h->GetName();
        if (step % 25 == 24) DrawnFrame(root);
    }
    EXPECT_GT(passedOver, 200);
    EXPECT_FALSE(frozen.empty());
}

// A helper taken out of a list that is passed over keeps the world it had,
// even when the list is passed over again at the same matrix and then moves.
TEST_F(TransformWalk, AHelperTakenOutOfAPassedOverListStaysWhereItWas)
{
    std::mt19937 rng(3);
    Build(rng, 1);
    TBaseRenderUnit* ship = root->ChildsBRU[0];
    TBaseRenderUnit* helpers = ship->GetHelpersContainer();
    root->SmartTransform(nullptr);
    ASSERT_TRUE(helpers->IsListPassedOver());
    TBaseRenderUnit* h0 = nullptr;
    ASSERT_TRUE(ship->GetHelper("h0", h0));
    ASSERT_TRUE(helpers->DropChild(h0));
    dropped.push_back(h0);
    const TD3DXMatrix kept = h0->GetWorldMatrix();
    // The rest changed, the ship not moved: a full pass at the same matrix.
    DrawnFrame(root);
    for (TBaseRenderUnit* h : helpers->ChildsBRU) h->SetPosition({1, 2, 3});
    root->SmartTransform(nullptr);
    ASSERT_TRUE(helpers->IsListPassedOver());
    ship->SetLocalMatrix(RandomPlacement(rng));
    root->SmartTransform(nullptr);
    EXPECT_EQ(std::memcmp(&h0->GetWorldMatrix(), &kept, sizeof kept), 0);
    ExpectFullRecompute("after the drop");
}

// A helper whose world was left for its first read and then made by a walk
// of its own (it got a rotator): reads take the world the walk made and
// what is written into it after, never the product the deferral would give.
TEST_F(TransformWalk, AWorldNoLongerLeftForItsReadIsReadAsMade)
{
    std::mt19937 rng(21);
    Build(rng, 2);
    TBaseRenderUnit* ship = root->ChildsBRU[0];
    for (int round = 0; round < 4; ++round) {
        const std::string name = "late" + std::to_string(round);
        ship->AddHelper(name, {float(round), 2, 3});
        TBaseRenderUnit* h = nullptr;
        ASSERT_TRUE(ship->GetHelper(name, h));
        ship->SetLocalMatrix(RandomPlacement(rng));
        root->SmartTransform(nullptr);
        ASSERT_TRUE(h->IsWorldDeferred()) << round;
        // Read or not before it stops being left for later.
        if (round % 2) h->GetWorldMatrix();
        auto* rotator = dynamic_cast<TTestRotator*>(h->GetRotator());
        ASSERT_NE(rotator, nullptr);
        rotator->Rotation = RandomPlacement(rng);
        if (round >= 2) ship->SetLocalMatrix(RandomPlacement(rng));
        root->SmartTransform(nullptr);
        ASSERT_FALSE(h->IsWorldDeferred()) << round;
        ExpectFullRecompute("round " + std::to_string(round));
        h->SetWorldPosition({float(round), 5, 6});
        TD3DXVector3 p;
        h->GetPosition(p);
        EXPECT_EQ(p.x, float(round));
        EXPECT_EQ(p.y, 5.0f);
        EXPECT_EQ(p.z, 6.0f);
    }
}

TEST_F(TransformWalk, HelpersAndPlainUnitsAloneAreNotTicked)
{
    root = Make<TBaseRenderUnit>(nullptr, "root");
    TBaseRenderUnit* ship = Make<TBaseRenderUnit>(root, "ship");
    for (int h = 0; h < 3; ++h) ship->AddHelper("h" + std::to_string(h), {1, 0, 0});
    root->MakeTicks(16);
    EXPECT_TRUE(ship->IsTickIdle());
    // A lifetime set later is ticked at the next walk.
    TBaseRenderUnit* helper = nullptr;
    ASSERT_TRUE(ship->GetHelper("h2", helper));
    helper->SetLifeTime(0.01f);
    EXPECT_FALSE(ship->IsTickIdle());
    root->MakeTicks(16);
    EXPECT_TRUE(helper->_Is(BRU_DEAD));
}

// A list the tick walk found passed over whole is not read again until
// something below it changes; a unit without a lifetime or a rotator ticks
// without reading them. After each change the walk ticks what a walk
// visiting every listed unit would: the same loggers in the same order,
// lifetimes and rotators run down once a visit.
struct TTickChange {
    const char* Name;
    // The tree: root, a logger that always ticks, its two still children
    // (the first of them with a rotator, given before the walks, when
    // rotated), and another unit under the root.
    bool Rotated;
    std::function<void(TBaseRenderUnit* lamp, TBaseRenderUnit* still, TBaseRenderUnit* other,
                       std::vector<TBaseRenderUnit*>* log)>
        Change;
};

void PlainTickVisits(TBaseRenderUnit* u, std::vector<TBaseRenderUnit*>& loggers,
                     std::vector<TBaseRenderUnit*>& visits)
{
    visits.push_back(u);
    if (dynamic_cast<TLoggingUnit*>(u)) loggers.push_back(u);
    for (TBaseRenderUnit* c : u->ChildsBRU)
        if (c) PlainTickVisits(c, loggers, visits);
}

TEST_F(TransformWalk, AListOfIdleChildrenIsTickedAgainAfterEachChange)
{
    const TTickChange changes[] = {
        {"nothing", false, [](auto*, auto*, auto*, auto*) {}},
        {"a lifetime", false, [](auto*, TBaseRenderUnit* still, auto*, auto*) { still->SetLifeTime(0.05f); }},
        {"a rotator", false, [](auto*, TBaseRenderUnit* still, auto*, auto*) { still->GetRotator(); }},
        {"a logger beside", false,
         [](TBaseRenderUnit* lamp, auto*, auto*, auto* log) { Make<TLoggingUnit>(lamp, "late")->Log = log; }},
        {"a logger below", false,
         [](auto*, TBaseRenderUnit* still, auto*, auto* log) { Make<TLoggingUnit>(still, "below")->Log = log; }},
        // Still listed by the logger, which ticks it as another's child.
        {"attached elsewhere, then a logger below", false,
         [](auto*, TBaseRenderUnit* still, TBaseRenderUnit* other, auto* log) {
             other->Attach(still);
             Make<TLoggingUnit>(still, "below")->Log = log;
         }},
        {"made again with its rotator", true,
         [](TBaseRenderUnit* lamp, TBaseRenderUnit* still, auto*, auto*) { still->InitBRU(lamp); }},
        {"a copy with its rotator", true,
         [](TBaseRenderUnit* lamp, TBaseRenderUnit* still, auto*, auto*) {
             lamp->AddChild(still->CreateCopy(still->GetClass(), lamp));
         }},
    };
    for (const TTickChange& change : changes) {
        SCOPED_TRACE(change.Name);
        root = Make<TBaseRenderUnit>(nullptr, "root");
        auto* lamp = Make<TLoggingUnit>(root, "lamp");
        lamp->Log = &log;
        TBaseRenderUnit* still = Make<TBaseRenderUnit>(lamp, "still");
        Make<TBaseRenderUnit>(lamp, "still 2");
        TBaseRenderUnit* other = Make<TBaseRenderUnit>(root, "other");
        if (change.Rotated) still->GetRotator();
        for (int t = 0; t < 2; ++t) root->MakeTicks(16);
        change.Change(lamp, still, other, &log);
        for (int t = 0; t < 3; ++t) {
            std::vector<TBaseRenderUnit*> expected, visits;
            PlainTickVisits(root, expected, visits);
            std::vector<float> life, rotated;
            for (TBaseRenderUnit* a : visits) {
                const auto n = float(std::count(visits.begin(), visits.end(), a));
                life.push_back(a->GetLifeTime() != 0 ? a->GetRemainingLife() - n * 16 * 0.001f
                                                     : a->GetRemainingLife());
                auto* r = dynamic_cast<TTestRotator*>(a->FindRotator());
                rotated.push_back(r ? r->TickedMs + n * 16 : 0);
            }
            log.clear();
            root->MakeTicks(16);
            ASSERT_EQ(log, expected) << "tick " << t;
            for (size_t i = 0; i < visits.size(); ++i) {
                EXPECT_FLOAT_EQ(visits[i]->GetRemainingLife(), life[i]) << visits[i]->GetName();
                auto* r = dynamic_cast<TTestRotator*>(visits[i]->FindRotator());
                EXPECT_EQ(r ? r->TickedMs : 0, rotated[i]) << visits[i]->GetName();
            }
        }
        // Listed twice: out of the logger's list before the tree goes.
        if (still->GetParent() == other) lamp->ChildsBRU[0] = nullptr;
        FreeTree(root);
        root = nullptr;
        log.clear();
    }
}

// A unit whose transform does nothing is not called and holds no walk: its
// lamp is passed over while still, and follows its ship when that moves.
// One of another parent's list, or of a class that transforms, still does.
TEST_F(TransformWalk, AGlowHoldsNoWalkAndItsLampFollowsItsShip)
{
    root = Make<TBaseRenderUnit>(nullptr, "root");
    TBaseRenderUnit* ship = Make<TBaseRenderUnit>(root, "ship");
    std::mt19937 rng(3);
    ship->SetLocalMatrix(RandomPlacement(rng));
    TBaseRenderUnit* lamp = Make<TBaseRenderUnit>(ship, "lamp");
    lamp->SetLocalMatrix(RandomPlacement(rng));
    auto* glow = Make<TStillUnit>(lamp, "glow");
    root->SmartTransform(nullptr);
    root->SmartTransform(nullptr);
    EXPECT_EQ(glow->Calls, 0);
    EXPECT_TRUE(lamp->IsTransformIdle());
    EXPECT_TRUE(ship->IsTransformIdle());
    ExpectFullRecompute("still");

    ship->SetLocalMatrix(RandomPlacement(rng));
    root->SmartTransform(nullptr);
    ExpectFullRecompute("ship moved");
    EXPECT_TRUE(lamp->IsTransformIdle());
    // Its own matrix written directly (as a glow does) moves nothing above.
    glow->SetLocalMatrix(RandomPlacement(rng));
    root->SmartTransform(nullptr);
    EXPECT_EQ(glow->Calls, 0);
    EXPECT_TRUE(lamp->IsTransformIdle());
    ExpectFullRecompute("glow moved");

    // Listed by another unit too: that list's holder is walked each time.
    TBaseRenderUnit* other = Make<TBaseRenderUnit>(root, "other");
    other->ChildsBRU.push_back(glow);
    other->MarkWorldChanged();
    root->SmartTransform(nullptr);
    root->SmartTransform(nullptr);
    EXPECT_FALSE(other->IsTransformIdle());
    EXPECT_TRUE(lamp->IsTransformIdle());
    other->ChildsBRU.pop_back();
    other->MarkWorldChanged();

    // Its own transform is called, though its class answers as the base.
    auto* own = new TUnregisteredUnit();
    own->Init(lamp);
    lamp->AddChild(own);
    root->SmartTransform(nullptr);
    EXPECT_EQ(own->Calls, 1);

    auto* moving = Make<TMovingStillUnit>(lamp, "moving glow");
    moving->SetLocalMatrix(RandomPlacement(rng));
    root->SmartTransform(nullptr);
    ExpectFullRecompute("a glow that transforms");
    ship->SetLocalMatrix(RandomPlacement(rng));
    root->SmartTransform(nullptr);
    ExpectFullRecompute("a glow that transforms, moved");
    EXPECT_EQ(glow->Calls, 0);
}

// Lists whose children all transform nothing (lamps' glows) are passed over
// unread while nothing in them changes; after each change the worlds are
// those of a full recompute and the list is read again until it holds
// glows alone.
struct TGlowChange {
    const char* Name;
    // Changes the lamp's list (its ship moves after every change).
    std::function<void(TBaseRenderUnit* lamp, TBaseRenderUnit* glow, std::mt19937& rng)> Change;
    bool GlowsOnly;  // the list holds glows of its own alone afterwards
};

TEST_F(TransformWalk, AListOfGlowsIsPassedOverUntilItChanges)
{
    const TGlowChange changes[] = {
        {"nothing", [](auto*, auto*, auto&) {}, true},
        {"a glow moved", [](auto*, TBaseRenderUnit* glow, std::mt19937& rng) { glow->SetLocalMatrix(RandomPlacement(rng)); },
         true},
        {"the lamp moved",
         [](TBaseRenderUnit* lamp, auto*, std::mt19937& rng) { lamp->SetLocalMatrix(RandomPlacement(rng)); }, true},
        {"another glow", [](TBaseRenderUnit* lamp, auto*, auto&) { Make<TStillUnit>(lamp, "glow 2"); }, true},
        {"a part that transforms",
         [](TBaseRenderUnit* lamp, auto*, std::mt19937& rng) {
             Make<TBaseRenderUnit>(lamp, "part")->SetLocalMatrix(RandomPlacement(rng));
         },
         false},
        {"a glow that transforms",
         [](TBaseRenderUnit* lamp, auto*, std::mt19937& rng) {
             Make<TMovingStillUnit>(lamp, "moving glow")->SetLocalMatrix(RandomPlacement(rng));
         },
         false},
        {"helpers", [](TBaseRenderUnit* lamp, auto*, auto&) { lamp->AddHelper("h", {1, 2, 3}); }, false},
        {"a rotator on the glow", [](auto*, TBaseRenderUnit* glow, auto&) { glow->GetRotator(); }, true},
        {"the glow dropped", [](TBaseRenderUnit* lamp, TBaseRenderUnit* glow, auto&) { lamp->DropChild(glow); },
         false},
        {"the glow adopted by the ship",
         [](TBaseRenderUnit* lamp, TBaseRenderUnit* glow, auto&) { lamp->GetParent()->AdoptChild(glow, nullptr); },
         false},
    };
    for (const TGlowChange& change : changes) {
        SCOPED_TRACE(change.Name);
        std::mt19937 rng(21);
        root = Make<TBaseRenderUnit>(nullptr, "root");
        TBaseRenderUnit* ship = Make<TBaseRenderUnit>(root, "ship");
        ship->SetLocalMatrix(RandomPlacement(rng));
        TBaseRenderUnit* lamp = Make<TBaseRenderUnit>(ship, "lamp");
        lamp->SetLocalMatrix(RandomPlacement(rng));
        auto* glow = Make<TStillUnit>(lamp, "glow");
        for (int t = 0; t < 2; ++t) {
            ship->SetLocalMatrix(RandomPlacement(rng));
            root->SmartTransform(nullptr);
        }
        ASSERT_TRUE(lamp->IsNothingListPassedOver());
        change.Change(lamp, glow, rng);
        // The full pass after the change, then walks of a moving ship: the
        // list passes over unread only while it holds glows alone.
        for (int t = 0; t < 3; ++t) {
            ship->SetLocalMatrix(RandomPlacement(rng));
            root->SmartTransform(nullptr);
            ExpectFullRecompute(std::string(change.Name) + ", walk " + std::to_string(t));
            EXPECT_EQ(lamp->IsNothingListPassedOver(), change.GlowsOnly) << "walk " << t;
            EXPECT_EQ(glow->Calls, 0);
        }
        if (glow->GetParent() != lamp) dropped.push_back(glow);
        if (glow->GetParent() == ship) dropped.pop_back();
        FreeTree(root);
        root = nullptr;
        for (TBaseRenderUnit* u : dropped) FreeTree(u);
        dropped.clear();
    }
}

// Ticks into a log and does something to the tree once, as it ticks.
class TActingUnit : public TLoggingUnit {
    YORV_BRU_CLASS(TActingUnit)
public:
    void Tick(float dt) override
    {
        TLoggingUnit::Tick(dt);
        if (auto act = std::move(Act)) act();
    }
    std::function<void()> Act;
};

// Every unit's Tick in tree order, reading every list each step: what the
// walk must come to.
void PlainTicks(TBaseRenderUnit* u, float dt)
{
    u->Tick(dt);
    for (size_t i = 0; i < u->ChildsBRU.size(); ++i)
        if (TBaseRenderUnit* c = u->ChildsBRU[i]) PlainTicks(c, dt);
}

// A ship whose list holds a ticking unit among idle ones: the tick walk's
// summary by slot passes the idle ones over unread while nothing is marked.
// Two like trees, one ticked by the walk and one by PlainTicks, after the
// same changes: the same units ticked in the same order, the same lifetimes
// and rotators.
struct TShipTree {
    TBaseRenderUnit* Root = nullptr;
    TBaseRenderUnit* Ship = nullptr;
    TActingUnit* Logger = nullptr;
    std::vector<TBaseRenderUnit*> Slots;
    std::vector<TBaseRenderUnit*> Log;
};

void BuildShipTree(TShipTree& t)
{
    t.Root = Make<TBaseRenderUnit>(nullptr, "root");
    t.Ship = Make<TBaseRenderUnit>(t.Root, "ship");
    for (int i = 0; i < 5; ++i) {
        if (i == 1) {
            t.Logger = Make<TActingUnit>(t.Ship, "logger");
            t.Logger->Log = &t.Log;
            t.Slots.push_back(t.Logger);
            continue;
        }
        TBaseRenderUnit* still = Make<TBaseRenderUnit>(t.Ship, "still " + std::to_string(i));
        Make<TBaseRenderUnit>(still, "part " + std::to_string(i));
        t.Slots.push_back(still);
    }
    for (size_t i = 0; i < t.Slots.size(); ++i) t.Slots[i]->SetRenderOrder(float(i));
}

struct TSlotChange {
    const char* Name;
    // tick: one more tick of the tree's own kind.
    std::function<void(TShipTree& t, const std::function<void()>& tick)> Change;
};

std::vector<std::string> Names(const std::vector<TBaseRenderUnit*>& units)
{
    std::vector<std::string> names;
    for (TBaseRenderUnit* u : units) names.push_back(u->GetName());
    return names;
}

TEST_F(TransformWalk, ATickSlotPassedOverIsReadAgainAfterEachChange)
{
    const TSlotChange changes[] = {
        {"nothing", [](TShipTree&, auto&) {}},
        {"a lifetime", [](TShipTree& t, auto&) { t.Slots[2]->SetLifeTime(0.04f); }},
        {"a rotator below", [](TShipTree& t, auto&) { t.Slots[0]->ChildsBRU[0]->GetRotator(); }},
        {"a logger below",
         [](TShipTree& t, auto&) { Make<TLoggingUnit>(t.Slots[3]->ChildsBRU[0], "below")->Log = &t.Log; }},
        {"a later slot given a logger as the logger ticks",
         [](TShipTree& t, auto&) {
             t.Logger->Act = [&t] { Make<TLoggingUnit>(t.Slots[4], "late")->Log = &t.Log; };
         }},
        {"an earlier slot given a logger as the logger ticks",
         [](TShipTree& t, auto&) {
             t.Logger->Act = [&t] { Make<TLoggingUnit>(t.Slots[0], "early")->Log = &t.Log; };
         }},
        {"the logger sorted first",
         [](TShipTree& t, auto&) {
             t.Logger->SetRenderOrder(-1);
             t.Ship->SortChilds();
         }},
        {"the slot before the logger dropped and packed",
         [](TShipTree& t, const std::function<void()>& tick) {
             t.Ship->DropChild(t.Slots[0]);
             tick();
             DrawnFrame(t.Root);
         }},
        {"a logger made again in a passed slot",
         [](TShipTree& t, auto&) {
             t.Slots[3]->InitBRU(t.Ship);
             t.Slots[3]->SetLifeTime(0.05f);
         }},
    };
    for (const TSlotChange& change : changes) {
        SCOPED_TRACE(change.Name);
        TShipTree walked, plain;
        BuildShipTree(walked);
        BuildShipTree(plain);
        const std::function<void()> walkTick = [&] { walked.Root->MakeTicks(16); };
        const std::function<void()> plainTick = [&] { PlainTicks(plain.Root, 16); };
        for (int t = 0; t < 2; ++t) {
            walkTick();
            plainTick();
        }
        for (size_t i = 0; i < walked.Slots.size(); ++i)
            EXPECT_EQ(walked.Ship->IsTickSlotPassedOver(i), walked.Slots[i] != walked.Logger) << i;
        change.Change(walked, walkTick);
        change.Change(plain, plainTick);
        for (int t = 0; t < 3; ++t) {
            walked.Log.clear();
            plain.Log.clear();
            walkTick();
            plainTick();
            ASSERT_EQ(Names(walked.Log), Names(plain.Log)) << "tick " << t;
            std::vector<TBaseRenderUnit*> a, b;
            Units(walked.Root, a);
            Units(plain.Root, b);
            ASSERT_EQ(Names(a), Names(b));
            for (size_t i = 0; i < a.size(); ++i) {
                EXPECT_EQ(a[i]->GetRemainingLife(), b[i]->GetRemainingLife()) << a[i]->GetName();
                EXPECT_EQ(a[i]->_Is(BRU_DEAD), b[i]->_Is(BRU_DEAD)) << a[i]->GetName();
                auto* ra = dynamic_cast<TTestRotator*>(a[i]->FindRotator());
                auto* rb = dynamic_cast<TTestRotator*>(b[i]->FindRotator());
                EXPECT_EQ(ra ? ra->TickedMs : -1, rb ? rb->TickedMs : -1) << a[i]->GetName();
            }
        }
        FreeTree(walked.Root);
        FreeTree(plain.Root);
    }
}

// Writes its world itself, as an effect placing itself on a surface does.
class TWorldWriter : public TBaseRenderUnit {
    YORV_BRU_CLASS(TWorldWriter)
public:
    void Place(const TD3DXMatrix& m) { SetWorldMatrix(m); }
};

// The matrix a unit gave its children is its world itself until the world
// is written otherwise: helpers whose worlds wait for their first read then
// take the matrix they were given, whatever wrote the world since.
struct TWorldWrite {
    const char* Name;
    std::function<void(TWorldWriter* parent, std::mt19937& rng)> Write;
};

TEST_F(TransformWalk, HelpersReadTheMatrixTheyWereGivenAfterTheirParentsWorldIsWritten)
{
    const TWorldWrite writes[] = {
        {"its world position", [](TWorldWriter* p, auto&) { p->SetWorldPosition({7, 8, 9}); }},
        {"its class's own write", [](TWorldWriter* p, std::mt19937& rng) { p->Place(RandomPlacement(rng)); }},
    };
    for (const TWorldWrite& write : writes) {
        SCOPED_TRACE(write.Name);
        std::mt19937 rng(8);
        root = Make<TBaseRenderUnit>(nullptr, "root");
        TBaseRenderUnit* ship = Make<TBaseRenderUnit>(root, "ship");
        auto* parent = Make<TWorldWriter>(ship, "parent");
        parent->SetLocalMatrix(RandomPlacement(rng));
        std::vector<TBaseRenderUnit*> helpers;
        for (int h = 0; h < 3; ++h) {
            helpers.push_back(Make<HelperClass>(parent, "h" + std::to_string(h)));
            helpers.back()->SetLocalMatrix(RandomPlacement(rng));
        }
        for (int t = 0; t < 3; ++t) {
            ship->SetLocalMatrix(RandomPlacement(rng));
            root->SmartTransform(nullptr);
        }
        ASSERT_TRUE(helpers[0]->IsWorldDeferred());
        std::vector<TD3DXMatrix> given;
        for (TBaseRenderUnit* h : helpers) {
            TD3DXMatrix m;
            D3DXMatrixMultiply(m, h->GetLocalMatrix(), parent->GetWorldMatrix());
            given.push_back(m);
        }
        write.Write(parent, rng);
        for (size_t h = 0; h < helpers.size(); ++h)
            EXPECT_EQ(std::memcmp(&helpers[h]->GetWorldMatrix(), &given[h], sizeof given[h]), 0) << h;
        FreeTree(root);
        root = nullptr;
    }
}

// A unit whose list went empty keeps the matrix it last gave: a child that
// comes back is walked again when the unit stands elsewhere, even where it
// stood before that (and its copy of the matrix held that place).
TEST_F(TransformWalk, AChildBackInAnEmptiedListIsWalkedWhereItsParentMovedTo)
{
    std::mt19937 rng(12);
    root = Make<TBaseRenderUnit>(nullptr, "root");
    TBaseRenderUnit* parent = Make<TBaseRenderUnit>(root, "parent");
    const TD3DXMatrix first = RandomPlacement(rng);
    parent->SetLocalMatrix(first);
    TBaseRenderUnit* child = Make<TBaseRenderUnit>(parent, "child");
    child->SetLocalMatrix(RandomPlacement(rng));
    for (int t = 0; t < 2; ++t) root->SmartTransform(nullptr);
    // The copy takes the first place, then the walk gives it again.
    parent->SetWorldPosition({1, 2, 3});
    root->SmartTransform(nullptr);
    parent->SetLocalMatrix(RandomPlacement(rng));
    root->SmartTransform(nullptr);
    ExpectFullRecompute("second place");
    ASSERT_TRUE(parent->DropChild(child));
    DrawnFrame(root);
    parent->SetLocalMatrix(RandomPlacement(rng));
    root->SmartTransform(nullptr);
    parent->SetLocalMatrix(first);
    root->SmartTransform(nullptr);
    parent->AddChild(child);
    root->SmartTransform(nullptr);
    ExpectFullRecompute("back at the first place");
}

}  // namespace
