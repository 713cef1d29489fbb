// engine_ModifyVEffect: the handle look-up and its refusals, any effect
// killed, portals closed or taking a ship along, bursts at a laser's ends.
#include <gtest/gtest.h>

#include <functional>

#include "fx/EmitterKit.h"
#include "fx/FX_ModifyEffect.h"
#include "render/RE_TEngine.h"

namespace {

class ModifyVEffect : public emitterkit::TEmitterTest {
protected:
    // The burst has one resting particle with a lifetime of 1 s, so its end can be counted in
    // frames. Its particle template p is loaded along with it because the burst refers to it by
    // key.
    void SetUp() override
    {
        TEmitterTest::SetUp();
        Load("fx.p = {id = 'p', type = 'particle'} "
             "fx.b = {id = 'b', type = 'burst', numParticles = '1', vmin = '0', vmax = '0', MinSize = '1', "
             "MaxSize = '1', MinLifeTime = '1', MaxLifeTime = '1', particleID = 'p', color = 'FFFFFFFF', "
             "friction = '0'}",
             {"p", "b"});
    }
    // The function with these arguments, as a script calls it.
    void Call(const std::vector<std::string>& args)
    {
        // The stack is emptied first so that the arguments land at indices 1, 2 and 3, as in a
        // call from a script. It is emptied again on both ways out; the exception is passed on for
        // EXPECT_THROW to see.
        lua_State* L = Lua.State();
        lua_settop(L, 0);
        for (const std::string& a : args) lua_pushstring(L, a.c_str());
        try {
            engine_ModifyVEffect(L);
        } catch (...) {
            lua_settop(L, 0);
            throw;
        }
        lua_settop(L, 0);
    }
    void ExpectFatal(const std::vector<std::string>& args, const std::string& message)
    {
        EXPECT_THROW(Call(args), EShutdownRequested);
        // back() on an empty list is undefined, so the list is checked first. The last report is
        // compared as a whole, which lets one test expect several failures in a row without
        // clearing the list.
        ASSERT_FALSE(yorv_test::Reports().empty());
        EXPECT_EQ(yorv_test::Reports().back().Message, message);
    }
    TBaseRenderUnit* Burst() { return Spawn("b", {ShipH(), "h1"}); }
    // Init makes the unit for the given parent, and AddChild then enters it in the parent's child
    // list. The static_cast holds because the unit comes from T's own class object.
    template <class T>
    T* Under(TBaseRenderUnit* parent)
    {
        auto* u = static_cast<T*>(T::Class().Init(parent));
        parent->AddChild(u);
        return u;
    }
    // Passes over empty slots in the child list and bursts already marked dead. The order of the
    // children is kept, so the newest burst is at the back.
    std::vector<FXBurstClass*> BurstsOfRoot()
    {
        std::vector<FXBurstClass*> list;
        for (TBaseRenderUnit* c : Root->ChildsBRU)
            if (c && IsExactClass(c, FXBurstClass::Class()) && !c->_Is(BRU_DEAD))
                list.push_back(static_cast<FXBurstClass*>(c));
        return list;
    }
};

TEST_F(ModifyVEffect, AnyOtherEffectIsKilledOrRefused)
{
    TBaseRenderUnit* burst = Burst();
    ASSERT_NE(burst, nullptr);
    // The command is compared without regard to case: here it is all lower case, and the script
    // call below writes KillEffect.
    Call({burst->GetHex(), "killeffect", ""});
    EXPECT_TRUE(burst->_Is(BRU_DEAD));

    TBaseRenderUnit* other = Burst();
    // A burst knows no command but the kill. Anything else is fatal, names the unit's class and
    // leaves the unit alive, whereas a portal or a laser ignores commands it does not know.
    ExpectFatal({other->GetHex(), "close", ""}, "engine_ModifyVEffect: undefined bru.ClassType: FXBurstClass");
    EXPECT_FALSE(other->_Is(BRU_DEAD));

    // The scripts reach it by name.
    Run("engine_ModifyVEffect(" + LuaQuote(other->GetHex()) + ", 'KillEffect', '')");
    EXPECT_TRUE(other->_Is(BRU_DEAD));
}

TEST_F(ModifyVEffect, HandlesThatNameNoLiveEffect)
{
    TBaseRenderUnit* dead = Burst();
    // The unit is marked dead but the destroy queue has not run, so the object still exists under
    // its handle. The look-up has to refuse it by its dead bit and not merely by absence.
    dead->ReleaseSelf();
    const std::string templ = Template("b")->GetHex();
    struct Case {
        const char* what;
        std::string name;
    };
    const Case cases[] = {
        {"zero", "00000000"},
        {"unknown", "7FFFFFF0"},
        {"dead", dead->GetHex()},
        // A killed template would spoil every later spawn of it.
        {"a template", templ},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectFatal({c.name, "KillEffect", ""}, "engine_ModifyVEffect: " + c.name + " not found");
    }
    EXPECT_FALSE(Template("b")->_Is(BRU_DEAD));
    // Not a hexadecimal number at all: the conversion's own report.
    EXPECT_THROW(Call({"zz", "KillEffect", ""}), EShutdownRequested);
    // Compared by its beginning only, since the text after the parameter comes from the failed
    // conversion and not from this function.
    EXPECT_NE(yorv_test::Reports().back().Message.find("engine_ModifyVEffect: read first parameter: zz"),
              std::string::npos);
}

TEST_F(ModifyVEffect, PortalCloseAndAddChild)
{
    auto* portal = Under<FXPortalClass>(Root);
    EXPECT_EQ(portal->GetStateFlags(), PORTAL_OPENING | PORTAL_CLIPPLANE);
    // Close sets a request bit and does not remove the portal at once, so the handle still answers
    // the calls that follow.
    Call({portal->GetHex(), "Close", ""});
    EXPECT_TRUE(portal->HasStateFlags(PORTAL_CLOSEREQUEST));
    Call({portal->GetHex(), "spin", ""});
    EXPECT_TRUE(yorv_test::Reports().empty()) << "other commands do nothing";

    // The unit is found by its string id but has no flight unit, so it is refused before it is
    // moved and stays under the root. An id that is not found gives the second message.
    TBaseRenderUnit* lone = brutest::Make(Root, "lone");
    lone->SetStrID("lone1");
    ExpectFatal({portal->GetHex(), "addchild", "lone1"}, "engine_ModifyVEffect: not bru2.GetBPU(BaseAIUnit)");
    EXPECT_EQ(lone->GetParent(), Root);
    ExpectFatal({portal->GetHex(), "addchild", "nobody"}, "engine_ModifyVEffect: not TEngine.FindChildByStrID(nobody)");

    // A flight unit of its own: the unit travels with the portal until
    // handed back to the root.
    auto* flight = new TEngineObject();
    Ship->SetStrID("ship1");
    Ship->SetBPU(flight);
    Call({portal->GetHex(), "ADDCHILD", "ship1"});
    // The flight unit was made just for the check. The ship lets go of it before it is freed, so
    // that no pointer to it remains.
    Ship->SetBPU(nullptr);
    flight->Free();
    EXPECT_EQ(Ship->GetParent(), portal);
    // The root is noted as the pending parent, the place the ship is to be handed back to after
    // its ride in the portal.
    EXPECT_EQ(Ship->GetPendingParent(), Root);
    EXPECT_NE(std::find(portal->ChildsBRU.begin(), portal->ChildsBRU.end(), Ship), portal->ChildsBRU.end());
}

TEST_F(ModifyVEffect, APortalNeverAdoptsWhatHoldsIt)
{
    // The portal hangs under the very ship it is asked to take. Adopting it would make each the
    // parent of the other and cut both off from the root, hence the refusal.
    auto* portal = Under<FXPortalClass>(Ship);
    auto* flight = new TEngineObject();
    Ship->SetStrID("ship1");
    Ship->SetBPU(flight);
    ExpectFatal({portal->GetHex(), "addchild", "ship1"}, "engine_ModifyVEffect: ship1 holds the portal");
    Ship->SetBPU(nullptr);
    flight->Free();
    EXPECT_EQ(Ship->GetParent(), Root);
}

TEST_F(ModifyVEffect, LaserBurstsAtItsEnds)
{
    TBaseRenderUnit* target = brutest::Make(Root, "target");
    Place(target, -50);
    auto* laser = Under<FXLaserClass>(Root);
    // The start is at x = 100 and the end at x = -50, matching the ship and the target, so the x
    // of a new burst tells which end it was put at.
    laser->SetPoints({100, 0, 0}, {-50, 0, 0});
    laser->SetStartPosition(Ship, "h1");
    laser->SetEndPosition(target, "");
    const std::string b = HandleText(Template("b"));
    struct Case {
        const char* command;
        float x;
    };
    // addtargetfx lands at the end point just like AddEndPointFX. The mixed spelling shows that
    // case does not matter here either.
    const Case cases[] = {{"addstartpointfx", 100}, {"AddEndPointFX", -50}, {"addtargetfx", -50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Bursts of earlier rows are still alive, so each row compares with the count just before
        // its own call: 0, 1 and 2.
        const auto before = BurstsOfRoot();
        Call({laser->GetHex(), c.command, b});
        auto after = BurstsOfRoot();
        ASSERT_EQ(after.size(), before.size() + 1);
        FXBurstClass* made = after.back();
        EXPECT_EQ(made->GetName(), made->GetHex()) << "named by its own handle";
        EXPECT_FLOAT_EQ(made->GetLocalMatrix()._41, c.x) << "at the laser's end";
    }
    EXPECT_TRUE(yorv_test::Reports().empty());

    // Other commands do nothing; a target that is no burst is refused.
    const size_t n = BurstsOfRoot().size();
    // Unlike a burst, a laser ignores KillEffect and stays alive.
    Call({laser->GetHex(), "KillEffect", b});
    EXPECT_FALSE(laser->_Is(BRU_DEAD));
    EXPECT_EQ(BurstsOfRoot().size(), n);
    ExpectFatal({laser->GetHex(), "AddStartPointFX", HandleText(Ship)}, "engine_ModifyVEffect: str[3]<>\"burst\"");

    // The laser goes first: its bursts keep their own sources (ASan).
    Root->DropChild(laser);
    laser->Free();
    // 80 frames of 20 ms are 1.6 s, more than the particle's 1 s, so each burst has ended by
    // itself although the laser it was made for is gone.
    for (int i = 0; i < 80; ++i) Frame();
    EXPECT_TRUE(BurstsOfRoot().empty());
}

}  // namespace
