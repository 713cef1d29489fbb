// The effect base: the sound list read from fx (marked sounds, an empty id,
// no sounds, "poorfx"), one template look-up shared by every instance, the
// source interface and the poor-effects spawn.
#include <gtest/gtest.h>

#include "fx/FX_Particles.h"
#include "fx/FxKit.h"

namespace {

using fxkit::TFxTest;

class FxEffectBase : public TFxTest {
protected:
    // Each burst closes with the shared emitter keys in k, so the bursts differ only in their
    // sounds. Of the four sounds only s4 carries the player key, which is the mark that the
    // "marked" burst relies on. The order list puts the particle and the sounds ahead of the
    // bursts.
    void SetUp() override
    {
        TFxTest::SetUp();
        const std::string k = std::string(", ") + fxkit::kEmitterKeys + "} ";
        Run(std::string(fxkit::kEmitterParticle) +
            "fx.s1 = {id = 's1', type = 'sound'} fx.s2 = {id = 's2', type = 'sound'} "
            "fx.s3 = {id = 's3', type = 'sound'} fx.s4 = {id = 's4', type = 'sound', player = '1'} "
            "fx.marked = {id = 'marked', type = 'burst', sounds = {{id = 's1'}, {id = 's4'}, {id = 's3'}}" + k +
            "fx.all = {id = 'all', type = 'burst', sounds = {{id = 's1'}, {id = 's2'}, {id = 's3'}}" + k +
            "fx.gap = {id = 'gap', type = 'burst', sounds = {{id = 's1'}, {id = ''}, {id = 's3'}}" + k +
            "fx.none = {id = 'none', type = 'burst'" + k +
            "fxorder = {'fxkit_p', 's1', 's2', 's3', 's4', 'marked', 'all', 'gap', 'none'}");
    }
    // Turns the outcome into names that a table row can compare. The words "no template" and "no
    // list" keep a failed look-up and a null list apart from each other and from a list that
    // exists but is empty.
    std::vector<std::string> Sounds(const std::string& key)
    {
        std::vector<std::string> names;
        auto* fx = dynamic_cast<FXBaseClass*>(Template(key));
        if (!fx) return {"no template"};
        if (!fx->GetSounds()) return {"no list"};
        for (const FXSoundStruct& s : *fx->GetSounds()) names.push_back(s.Name);
        return names;
    }
};

TEST_F(FxEffectBase, TheSoundListTable)
{
    struct TCase {
        const char* Poor;
        const char* Key;
        std::vector<std::string> Sounds;
    };
    const TCase cases[] = {
        {"0", "marked", {"s4"}},  // marked sounds replace the others
        {"0", "all", {"s1", "s2", "s3"}},
        {"0", "gap", {"s1"}},  // an empty id ends the list
        {"0", "none", {"no list"}},
        {"1", "all", {"no list"}},
        {"1", "marked", {"no list"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Poor) + " " + c.Key);
        // The sound list is built while the templates load, so each row drops the old templates
        // and sets "poorfx" before loading again; a change made afterwards would not reach the
        // list.
        FreeTemplates();
        Settings.Values["poorfx"] = c.Poor;
        LoadFxTemplates();
        EXPECT_EQ(Sounds(c.Key), c.Sounds);
    }
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(FxEffectBase, ASoundCountThatIsNoNumberIsFatal)
{
    // Replaces the script's own length function, so the count of sounds comes back as nil. Only
    // "all" is loaded, which makes it the source of the report.
    Run("function length(t) return nil end fxorder = {'all'}");
    EXPECT_THROW(LoadFxTemplates(), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("FXBaseClass.CreateFromLua: script_GetVar(length(fx.all.sounds))"));
}

TEST_F(FxEffectBase, TwoInstancesShareOneLookupOfTheirSounds)
{
    LoadFxTemplates();
    auto* templ = static_cast<FXBaseClass*>(Template("all"));
    auto* a = static_cast<FXBaseClass*>(templ->CreateCopy(templ->GetClass(), Root));
    auto* b = static_cast<FXBaseClass*>(templ->CreateCopy(templ->GetClass(), Root));
    Root->AddChild(a);
    Root->AddChild(b);
    ASSERT_EQ(a->GetSounds(), templ->GetSounds()) << "the same list, not a copy";
    ASSERT_EQ(b->GetSounds(), templ->GetSounds());
    FXDescrStruct d;
    auto* carrier = brutest::Make(Root, "carrier");
    // The first spawn fills in the Template pointers of the shared list, as the loop below checks.
    // That is what lets b spawn from the same entries while the template list is empty, bringing
    // the carrier from 3 children to 6.
    a->SpawnSounds(carrier, &d);
    EXPECT_EQ(carrier->ChildsBRU.size(), 3u);
    for (const FXSoundStruct& s : *templ->GetSounds()) EXPECT_EQ(s.Template, Template(s.Name));
    // With the templates out of the list a second look-up would be fatal.
    std::vector<TBaseRenderUnit*> saved = FXTemplateList();
    FXTemplateList().clear();
    b->SpawnSounds(carrier, &d);
    // Put back before any check, so the templates are in the list again for whatever follows.
    FXTemplateList() = saved;
    EXPECT_EQ(carrier->ChildsBRU.size(), 6u);
    EXPECT_TRUE(carrier->IsSubscriber(carrier->ChildsBRU[0])) << "carrier and sound learn of each other's end";
    EXPECT_TRUE(yorv_test::Reports().empty());

    EXPECT_THROW(a->SpawnSounds(carrier, nullptr), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("FXBaseClass.SpawnSounds: _pdesc=nil"));
    // The fatal report just provoked is expected; clearing it lets the last check speak for the
    // call without a sound engine alone.
    yorv_test::Reports().clear();
    SoundEngine = nullptr;
    // The same null description that was fatal above passes quietly here, so the sound engine has
    // to be tested before the description.
    a->SpawnSounds(carrier, nullptr);
    EXPECT_EQ(carrier->ChildsBRU.size(), 6u) << "no sound engine: nothing, not even a report";
    EXPECT_TRUE(yorv_test::Reports().empty());
}

// The interface is answered only while a source unit is set and alive, so callers must ask again
// rather than assume an earlier yes still holds. The last check shows that losing the source does
// not affect the other interfaces.
TEST_F(FxEffectBase, TheSourceInterfaceFollowsItsUnit)
{
    auto* fx = static_cast<FXBaseClass*>(FXBurstClass::Class().Init(Root));
    Root->AddChild(fx);
    void* p = nullptr;
    EXPECT_FALSE(fx->QueryInterface(IID_IFXSource, &p)) << "no source position";
    auto* ship = brutest::Make(Root, "ship");
    fx->SetSourcePosition(ship);
    ASSERT_TRUE(fx->QueryInterface(IID_IFXSource, &p));
    EXPECT_EQ(static_cast<IFXSource*>(p)->GetSourceUnit(), ship);
    // The ship leaves Root before it is freed, so that Root keeps no pointer to a deleted child.
    ASSERT_TRUE(Root->DropChild(ship));
    brutest::FreeTree(ship);
    EXPECT_FALSE(fx->QueryInterface(IID_IFXSource, &p)) << "its unit is gone";
    EXPECT_TRUE(fx->QueryInterface(IID_IUpdatableInterface, &p));
}

TEST_F(FxEffectBase, PoorEffectsSpawnNoImpacts)
{
    LoadFxTemplates();
    auto* fx = static_cast<FXBaseClass*>(FXBurstClass::Class().Init(Root));
    Root->AddChild(fx);
    auto* target = brutest::Make(Root, "target");
    TBaseRenderUnit* templ = Template("marked");
    // Changed after loading on purpose: SpawnByList looks at the setting on each call, so the same
    // template gives null under "1" and a burst under "0" with no reload between.
    Settings.Values["poorfx"] = "1";
    // Counted from here: the root may carry units of its own (the cursor).
    const size_t before = Root->ChildsBRU.size();
    EXPECT_EQ(fx->SpawnByList(templ, target, 3), nullptr);
    EXPECT_EQ(Root->ChildsBRU.size(), before);
    Settings.Values["poorfx"] = "0";
    TBaseRenderUnit* u = fx->SpawnByList(templ, target, 3);
    ASSERT_NE(u, nullptr) << "a burst from its template at the target";
    EXPECT_EQ(u->GetParent(), Root);
    EXPECT_TRUE(yorv_test::Reports().empty());
}

}  // namespace
