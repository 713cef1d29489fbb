// The effect library and FXSpawn: loading order, the tail of the key list,
// reloads, keys that are no Lua names, the spawn rows per class and the
// refused handles.
#include <gtest/gtest.h>

#include "fx/FX_Bullet.h"
#include "fx/FX_Jets.h"
#include "fx/FX_Particles.h"
#include "fx/FxKit.h"
#include "scene/RE_Helper.h"

namespace {

using fxkit::TFxTest;

// Tests here work in two stages: Define writes the Lua tables fx and fxorder, and a later
// LoadFxTemplates or engine_ReloadFx turns them into templates. Until that load runs there is
// nothing for Template() or TemplateNames() to find.
class FxLibrary : public TFxTest {
protected:
    // fx entries key -> type, with id = key, in fxorder.
    void Define(const std::vector<std::pair<std::string, std::string>>& entries)
    {
        // Collects the quoted keys, each followed by a comma. Lua accepts the comma left at the
        // end, so keys a and b give fxorder = {"a","b",} and an empty list gives {}.
        std::string order;
        for (const auto& [key, type] : entries) {
            // Key and type go in as arguments of the chunk rather than as pasted text, so a key
            // such as spark-2, which cannot be written as fx.spark-2, still works as an index.
            // Bullets get their three required keys here; the other types are filled in below.
            Lua.DoStringWithArgs("local k, t = ... fx[k] = {id = k, type = t} "
                                 "if t == 'bullet' then fx[k].velocity = '1' fx[k].lifetime = '1' fx[k].len = '1' end",
                                 {key, type});
            order += LuaQuote(key) + ",";
        }
        // The order has to be written out as an array, since pairs() over the string keys of fx
        // visits them in no defined order.
        Run("fxorder = {" + order + "}");
        // Emitters get every key they need, their particles from "particle".
        Run(std::string("for _, e in pairs(fx) do if e.type == 'burst' or e.type:find('^smoke_') then "
                        "for k, v in pairs({") + fxkit::kEmitterKeys + "}) do e[k] = v end e.particleID = 'particle' end end "
            "for _, e in pairs(fx) do if e.type == 'sphere' then e.r = '1' e.color = 'FFFFFF' e.opacity = '1' end "
            "if e.type:find('mesh$') then e.LifeTime = '1' e.meshname = 'model' end "
            "if e.type == 'glow' then e.size = '1' e.color = 'FFFFFF' e.texture = '' end end");
    }
    // Returns the names in the order of the template list and keeps duplicates, so a comparison
    // checks the loading order and repeated loads as well as the set of names.
    std::vector<std::string> TemplateNames() const
    {
        std::vector<std::string> names;
        for (TBaseRenderUnit* t : FXTemplateList()) names.push_back(t->GetName());
        return names;
    }
};

TEST_F(FxLibrary, ParticlesLoadFirstAndTheTailAfterTheLastCaretIsDropped)
{
    Define({{"a", "burst"}, {"b", "particle"}, {"c", "particle_alpha"}, {"d", "particle"}, {"e", "nozzlejet"}});
    // The stub returns the keys joined by '^'. Only a key with a caret after it counts, so a, b, c
    // and d load and e, the unterminated tail, does not.
    Run("function GetGameTable(name) return 'a^b^c^d^e' end");
    LoadFxTemplates();
    // The two entries of type particle, b and d, come first in their own order, then a and c in
    // theirs. c is a particle_alpha and waits with the rest although its class is FXParticleClass
    // too.
    EXPECT_EQ(TemplateNames(), (std::vector<std::string>{"b", "d", "a", "c"}));
    EXPECT_EQ(Eval("fx.e.hex"), "") << "the key after the last '^' is not loaded";
    auto* c = dynamic_cast<FXParticleClass*>(Template("c"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetMaterialType(), 4);
    EXPECT_TRUE(IsExactClass(Template("a"), FXBurstClass::Class()));
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(FxLibrary, EveryTypeMakesItsClassAndUnknownTypesAreSilent)
{
    // Fifteen entries with one of an unknown type, zz. The expected list below has the other
    // fourteen, so the size comparison further down also catches a template made for zz.
    Define({{"bu", "burst"},   {"so", "sound"},       {"nj", "nozzlejet"},   {"bl", "bullet"},
            {"la", "laser"},   {"sh", "shield"},      {"gl", "glow"},        {"sp", "sphere"},
            {"sb", "smoke_blend"}, {"sa", "smoke_alpha"}, {"de", "defect"},  {"me", "mesh"},
            {"dm", "directed_mesh"}, {"zz", "hologram"}, {"fx_simple_lamp", "particle"}});
    // Define fills in nothing for the type defect, so its keys are set by hand before the load.
    Run("fx.de.LifeTime = '1' fx.de.size = '1' fx.de.color = 'FFFFFFFF'");
    LoadFxTemplates();
    const std::vector<std::pair<std::string, const TBRUClass*>> expected = {
        {"bu", &FXBurstClass::Class()},  {"so", &FXSoundClass::Class()},   {"nj", &FXJetClass::Class()},
        {"bl", &FXBulletClass::Class()}, {"la", &FXLaserClass::Class()},   {"sh", &FXShieldClass::Class()},
        {"gl", &FXGlowClass::Class()},   {"sp", &FXSphereClass::Class()},  {"sb", &FXSmokeClass::Class()},
        {"sa", &FXSmokeClass::Class()},  {"de", &FXDefectClass::Class()},  {"me", &FXMeshClass::Class()},
        {"dm", &FXDirectedMeshClass::Class()}, {"fx_simple_lamp", &FXParticleClass::Class()}};
    for (const auto& [key, cls] : expected) {
        SCOPED_TRACE(key);
        TBaseRenderUnit* t = Template(key);
        ASSERT_NE(t, nullptr);
        // The exact class is compared because a cast would also accept a derived class. The two
        // smokes share one class and are told apart by their blend modes, 3 and 4, at the end of
        // the test.
        EXPECT_TRUE(IsExactClass(t, *cls));
        EXPECT_EQ(t->GetName(), key);
    }
    EXPECT_EQ(Eval("fx.zz.hex"), "");
    EXPECT_EQ(FXTemplateList().size(), expected.size());
    // The jet stands in a list of its own as well as in the full template list, whose size has
    // just been checked with the jet included.
    EXPECT_EQ(FXNozzleJetList(), (std::vector<TBaseRenderUnit*>{Template("nj")}));
    EXPECT_EQ(static_cast<FXSmokeClass*>(Template("sb"))->GetBlendMode(), 3);
    EXPECT_EQ(static_cast<FXSmokeClass*>(Template("sa"))->GetBlendMode(), 4);
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(FxLibrary, AReloadAppendsAndHandlesNameTheNewerTemplates)
{
    Define({{"spark-2", "particle"}, {"boom", "burst"}});
    // The script function serves as the first load too, so both passes go through the same path
    // and the second differs only in finding templates already there.
    Run("engine_ReloadFx()");
    TBaseRenderUnit* first = Template("spark-2");
    ASSERT_NE(first, nullptr) << "a key that is no Lua name loads";
    Run("engine_ReloadFx()");
    TBaseRenderUnit* second = Template("spark-2");
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // A reload does not replace anything: the two keys loaded twice give four templates, the
    // second pair after the first.
    EXPECT_EQ(TemplateNames(), (std::vector<std::string>{"spark-2", "boom", "spark-2", "boom"}));
    EXPECT_EQ(TBaseRenderUnit::FindFXTemplate("spark-2", nullptr), first) << "the first-loaded answers by name";
    // The two look-ups part after a reload. The search by name stops at the first template, while
    // the hex field of the Lua entry was overwritten and names the second one, which is what
    // scripts pass to FXSpawn.
    EXPECT_EQ(Eval(FxEntryExpr("spark-2") + ".hex"), HandleText(second));
}

TEST_F(FxLibrary, AnIdUnlikeItsKeyIsFatal)
{
    // The id of k is 'other', and the entry found under that name has the id 'x'. The report
    // therefore names fx["other"] and not fx["k"], and the exception leaves before the load is
    // complete.
    Run("fx.k = {id = 'other', type = 'burst'} fx.other = {id = 'x', type = 'none'} fxorder = {'k'}");
    EXPECT_THROW(LoadFxTemplates(), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("FXE int err: fx[\"other\"].id <> other"));
}

class FxSpawn : public FxLibrary {
protected:
    // Templates are defined and loaded first, because a spawn list names its template by handle.
    // Ship then gets one helper, h1, which the test of refused lists relies on when it counts the
    // ship's children.
    void SetUp() override
    {
        FxLibrary::SetUp();
        Define({{"shield", "shield"}, {"burst", "burst"}, {"sound", "sound"}, {"laser", "laser"},
                {"sphere", "sphere"}, {"smoke", "smoke_blend"}, {"mesh", "mesh"}, {"dmesh", "directed_mesh"},
                {"particle", "particle"}, {"jet", "nozzlejet"}, {"bullet", "bullet"}, {"glow", "glow"},
                {"fx_simple_lamp", "particle"}});
        LoadFxTemplates();
        Ship = brutest::Make(Root, "ship");
        // Ship and Other come from the same call; this bit is set on Ship alone. The laser test
        // uses Other as the start unit that has to be refused.
        Ship->_Set(BRU_SHIP);
        RE_InstallHelperMakers();
        Ship->AddHelper("h1", {});
        Other = brutest::Make(Root, "other");
    }
    std::string H(const std::string& key) { return HandleText(Template(key)); }
    TBaseRenderUnit* Ship = nullptr;
    TBaseRenderUnit* Other = nullptr;
};

TEST_F(FxSpawn, EachClassHasItsRowParentAndName)
{
    const std::string ship = HandleText(Ship), other = HandleText(Other);
    struct TCase {
        std::string Key;
        // The items from number 2 on. Items 0 and 1 are the same for each row and are put in front
        // by the loop.
        std::vector<std::string> Tail;
        TBaseRenderUnit* Parent;
        std::string Prefix;  // "" with Hex: the 8 hex digits alone
        bool Hex;
    };
    const TCase cases[] = {
        // Shields and lasers check their units' classes: their rows are
        // tested with them (shieldfx_flash.cpp, laser_beam.cpp).
        {"burst", {ship, "h1"}, Root, "", true},
        {"sound", {ship}, Root, "", true},
        {"sphere", {ship, "2.5", "00FF00", "0.5"}, Ship, "_copy_of_sphere_", false},
        {"smoke", {ship, "h1"}, Root, "smoke_", true},
        {"mesh", {ship, "h1"}, Root, "", true},
        {"dmesh", {ship, "h1", other}, Root, "", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Key);
        // Item 0 is empty when the script found a handle; text there is taken as its complaint and
        // refused, as the refused lists show. Item 1 is the template's handle, and what follows
        // depends on the template's class.
        std::vector<std::string> list = {"", H(c.Key)};
        list.insert(list.end(), c.Tail.begin(), c.Tail.end());
        TBaseRenderUnit* u = FXSpawn(list);
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->GetParent(), c.Parent);
        // A new effect is appended, so it is the last child of its parent. The sphere hangs under
        // the ship, the other rows under the root.
        EXPECT_EQ(c.Parent->ChildsBRU.back(), u);
        EXPECT_EQ(u->GetTemplate(), Template(c.Key));
        // With Hex set the name is exactly the prefix and the unit's own hex digits, so a smoke is
        // "smoke_" and its hex. For the sphere just the beginning is compared.
        if (c.Hex)
            EXPECT_EQ(u->GetName(), c.Prefix + u->GetHex());
        else
            EXPECT_EQ(u->GetName().rfind(c.Prefix, 0), 0u) << u->GetName();
        // The sound row returns a unit that is already marked dead, so a non-null result alone
        // does not mean that the effect lives on.
        const bool built = c.Key != "sound";
        EXPECT_EQ(u->_Is(BRU_DEAD), !built) << "a kind still to come releases its copy";
    }
    // These classes have no spawn row. They give nullptr without a report or an exception, unlike
    // a malformed list, which is fatal.
    for (const char* key : {"particle", "jet", "bullet", "glow"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(FXSpawn({"", H(key), ship, "h"}), nullptr);
    }
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(FxSpawn, SoundWithTheSoundEngineOffIsNilWithoutReadingItsTarget)
{
    // The list stops after item 1. Had the target been read, a missing item would have been
    // reported, so the empty report list shows that the engine is checked first.
    SoundEngine = nullptr;
    EXPECT_EQ(FXSpawn({"", H("sound")}), nullptr);
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(FxSpawn, TheSphereKeepsItsExactSixItems)
{
    const std::string ship = HandleText(Ship);
    // The count includes items 0 and 1: this list has five items and the next one seven. Too many
    // is as fatal as too few.
    EXPECT_THROW(FXSpawn({"", H("sphere"), ship, "2", "FF"}), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("sphere takes 6 items, not 5"));
    yorv_test::Reports().clear();
    EXPECT_THROW(FXSpawn({"", H("sphere"), ship, "2", "FF", "1", "extra"}), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("sphere takes 6 items, not 7"));
}

TEST_F(FxSpawn, ALaserStartsAtAShipOnly)
{
    EXPECT_THROW(FXSpawn({"", H("laser"), HandleText(Other), "h", HandleText(Ship), "h"}), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("unknown attaker obj type"));
}

TEST_F(FxSpawn, RefusedListsAreReportedAndMakeNothing)
{
    TBaseRenderUnit* gone = brutest::Make(nullptr, "gone");
    // The handle text is taken while the unit still exists. After FreeTree it names nothing, which
    // gives the cases below a handle that was once valid.
    const std::string goneHandle = HandleText(gone);
    brutest::FreeTree(gone);
    const std::string ship = HandleText(Ship);
    struct TCase {
        std::vector<std::string> List;
        std::string Report;
    };
    // Each report names the first item at fault by its index in the list. The row with an empty
    // report is the exception: a burst accepts a template as its source, whereas shield and sphere
    // refuse one.
    const std::vector<TCase> cases = {
        {{"no hex for boom", H("burst"), ship, "h"}, "FXSpawn: [no hex for boom][" + H("burst") + "] script must give hex"},
        {{"", H("burst"), goneHandle, "h"}, "item 2 is no live render unit: " + goneHandle},
        {{"", H("burst"), "123456789", "h"}, "item 2 is no live render unit: 123456789"},
        {{"", H("burst"), ship}, "item 3 missing"},
        {{"", ship, ship, "h"}, "item 1 is no live effect template: " + ship},
        {{"", "987654", ship, "h"}, "item 1 is no live effect template: 987654"},
        {{"", goneHandle, ship, "h"}, "item 1 is no live effect template: " + goneHandle},
        {{"", H("burst"), H("particle"), ""}, ""},  // a template is a live unit too
        {{"", H("shield"), H("particle"), ship}, "item 2 is part of an effect template: " + H("particle")},
        {{"", H("sphere"), H("shield"), "2", "FF", "1"}, "item 2 is part of an effect template: " + H("shield")},
        {{}, "item 0 missing"},
        {{""}, "item 1 missing"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Report);
        // Cleared for each case, so that Reported() cannot be satisfied by a message left over
        // from an earlier row.
        yorv_test::Reports().clear();
        if (c.Report.empty()) {
            EXPECT_NE(FXSpawn(c.List), nullptr);
            continue;
        }
        // The throw comes before the assignment, so u keeps its null; a value here would mean that
        // the spawn had returned.
        TBaseRenderUnit* u = nullptr;
        EXPECT_THROW(u = FXSpawn(c.List), EShutdownRequested);
        EXPECT_EQ(u, nullptr);
        EXPECT_TRUE(yorv_test::Reported(c.Report));
    }
    // The single child is h1 from SetUp. The burst that was accepted hangs under the root and does
    // not count here.
    EXPECT_EQ(Ship->ChildsBRU.size(), 1u) << "its helpers alone";
}

TEST_F(FxSpawn, ASphereOnAUniversalHelperMovesToADebugHelperOfTheRoot)
{
    auto* helper = brutest::Make<UniHelperClass>(Root, "uh");
    // With a ship as item 2 the sphere becomes a child of that unit. With a universal helper it
    // gets a parent whose name starts with dbg_ve, and the helper's own child list stays without
    // it.
    TBaseRenderUnit* u = FXSpawn({"", H("sphere"), HandleText(helper), "1", "FFFFFF", "1"});
    ASSERT_NE(u, nullptr);
    ASSERT_NE(u->GetParent(), nullptr);
    EXPECT_EQ(u->GetParent()->GetName().rfind("dbg_ve", 0), 0u) << u->GetParent()->GetName();
    EXPECT_EQ(u->GetParent()->GetRoot(), Root) << "a helper of the root";
    EXPECT_EQ(std::count(helper->ChildsBRU.begin(), helper->ChildsBRU.end(), u), 0);
}

}  // namespace
