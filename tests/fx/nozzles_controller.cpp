// The nozzle controller of a ship: the jets and glow lamps made from the
// model's "nozzles" records, single jets switched by name, thrust scaling
// jets and lamps, the stop bit, jets that went back to their pool left
// alone, and a wing's records listed by its ship but freed once by the wing.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "fx/FX_Jets.h"
#include "fx/JetKit.h"
#include "render/RE_UnitLoad.h"
#include "scene/RE_Lamp.h"
#include "scene/RE_Nozzles.h"
#include "scene/RE_Ship.h"
#include "scene/RE_Turret.h"
#include "scene/ShipTestKit.h"
#include "support/NodeTree.h"
#include "support/TestSupport.h"

namespace {

using TNode = yorv_test::TTreeNode;

// Model records of nodes; values as text, floats read from the text.
class TNozzleTable : public yorv_test::TTreeTable {
public:
    // The nodes are linked to each other through Kids and also listed in Records, so they are
    // freed from the flat list, where New entered each of them once.
    ~TNozzleTable() override
    {
        for (TNode* n : Owned_) n->Free();
    }
    // A nozzle record of model (made on first use) from key/value pairs.
    void AddNozzle(const std::string& model, const std::map<std::string, std::string>& values)
    {
        // A reference to the map's slot: the first use of a model creates it as null, and the
        // assignment below fills it in place.
        TNode*& rec = Records[model];
        if (!rec) {
            rec = New(model, "");
            // The "nozzles" node has to be the first child of the record, because the records are
            // appended through Kids.front(). Path and name may follow it in any order.
            rec->Kids.push_back(New("nozzles", ""));
        }
        TNode* n = New("", "");
        for (const auto& [k, v] : values) n->Kids.push_back(New(k, v));
        rec->Kids.front()->Kids.push_back(n);
    }
    // The model's file: path/name.cm.
    void SetFile(const std::string& model, const std::string& path, const std::string& name)
    {
        // Needs a record made by AddNozzle before; for a new model the slot would hold null and be
        // dereferenced here.
        Records[model]->Kids.push_back(New("path", path));
        Records[model]->Kids.push_back(New("name", name));
    }
    TEngineObject* GetMesh(const std::string& model) override
    {
        // Searched with find, not with [], so that asking for an unknown model returns null
        // without leaving an empty slot in Records.
        auto it = Records.find(model);
        return it == Records.end() ? nullptr : it->second;
    }
    float GetFloat(TEngineObject* node) override
    {
        // The node must be one of this table's own, as the cast is not checked. An empty text
        // counts as 0, while a text that is no number makes stof throw.
        const std::string& t = static_cast<TNode*>(node)->Text;
        return t.empty() ? 0.0f : std::stof(t);
    }
    // An unknown key gives an empty string and, through [], gets an entry in Settings.
    std::string GetSetting(const std::string& key) override { return Settings[key]; }

    std::map<std::string, TNode*> Records;
    std::map<std::string, std::string> Settings;

private:
    TNode* New(const std::string& name, const std::string& text)
    {
        auto* n = new TNode();
        n->Name = name;
        n->Text = text;
        Owned_.push_back(n);
        return n;
    }
    // The owner of the nodes; Records and the Kids lists merely point into it.
    std::vector<TNode*> Owned_;
};

class Nozzles : public jetkit::TJetTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, as it provides the root and Lua. The settings are written
        // anew for each test, so one that switches poorfx on does not affect the next.
        TJetTest::SetUp();
        RE_InstallSceneUnits();
        Run("fx.fx_simple_lamp = {id = 'fx_simple_lamp', type = 'particle'} fxorder = {'fx_simple_lamp'}");
        LoadFxTemplates();
        Table.Settings = {{"poorfx", "0"}, {"nozzlesEnable", "1"}};
        GameMeshTable = &Table;
        Ship = MakeShip("ship", true);
    }
    void TearDown() override
    {
        // What the test released is destroyed before the base takes the rest of the scene down.
        EODestroyManager().Process();
        TJetTest::TearDown();
        RE_LampClass = nullptr;
    }
    ShipClass* MakeShip(const std::string& name, bool helpers)
    {
        auto* s = brutest::Make<ShipClass>(Root, name);
        if (helpers) {
            // The jet helper stands at x = 10 and the tail at (-5, 2, 0) from the ship. A ship
            // without helpers is for the case where a lamp finds no helper to stand on.
            s->AddHelper("jet", {10, 0, 0});
            s->AddHelper("tail", {-5, 2, 0});
        }
        Root->SmartTransform(nullptr);
        return s;
    }
    NozzlesController* Controller(TBaseRenderUnit* unit)
    {
        void* p = nullptr;
        // Asking for INozzles makes the controller if the unit has none yet, so calling this
        // changes the unit. The pointer comes back as void* and must be cast to INozzles* first,
        // the type it was stored as, before the dynamic_cast can find the controller.
        if (!unit->QueryInterface(IID_INozzles, &p)) return nullptr;
        return dynamic_cast<NozzlesController*>(static_cast<INozzles*>(p));
    }
    NozzlesController* Build(TBaseRenderUnit* unit, const std::string& model = "m")
    {
        NozzlesController* c = Controller(unit);
        // The nozzles are made from the model's record in the table, not from the unit, so several
        // ships can be built from the same model.
        if (c) c->CreateNozzles(Table.GetMesh(model), nullptr);
        return c;
    }
    // This ship and another, each with three jets (two at "jet", one at
    // "tail" between them).
    std::tuple<NozzlesController*, ShipClass*, NozzlesController*> TwoShipsOfThreeJets()
    {
        // Adds three records to model "m", from which both ships are built. A second call in the
        // same test would leave six records there and give its ships six jets each.
        for (const char* helper : {"jet", "tail", "jet"})
            Table.AddNozzle("m", {{"helper_name", helper}, {"fx_name", "rj"}});
        NozzlesController* nc = Build(Ship);
        ShipClass* other = MakeShip("other", true);
        return {nc, other, Build(other)};
    }
    static std::shared_ptr<TBRUFXStruct> Record(NozzlesController* c, size_t i)
    {
        // The list holds weak pointers. Null means either an index past the end or a record that
        // has gone with its controller.
        return i < c->GetJets().size() ? c->GetJets()[i].lock() : nullptr;
    }
    static FXJetClass* JetOf(NozzlesController* c, size_t i)
    {
        auto r = Record(c, i);
        // Null also when the record is still there but has let go of its jet, as happens when the
        // jet is killed.
        return r ? dynamic_cast<FXJetClass*>(r->GetJet()) : nullptr;
    }
    static TLampClass* LampOf(NozzlesController* c, size_t i)
    {
        // Lamps are listed by handle, so a lamp that has gone is simply not found, though its
        // handle may still stand in the list.
        return i < c->GetLamps().size() ? FindObjectByHandleAs<TLampClass>(c->GetLamps()[i]) : nullptr;
    }
    // The root's clean-up after a frame: dead units go (jets to their pool).
    void CleanUp()
    {
        // Dead children leave the list first, then the gaps are closed, then the queued objects
        // are destroyed. A released unit can still be read until this has run.
        Root->CleanAndRemoveZeroElementsFromChildsBRUList();
        Root->PackChilds();
        EODestroyManager().Process();
    }

    TNozzleTable Table;
    ShipClass* Ship = nullptr;
};

TEST_F(Nozzles, CreateNozzlesMakesJetsAndLampsFromTheRecords)
{
    struct Case {
        const char* what;
        std::map<std::string, std::string> nozzle;
        const char* poorfx;
        size_t jets, lamps;
        float intensity, curSize;
        bool random;
    };
    // The first two digits of a coloured lamp's color give its intensity: 80 is 128, hence
    // 128/255, and FF gives 1. A lamp with a color is a random one, a lamp without is static and
    // keeps the size of its record. Under poorfx the jet is made and the lamp left out.
    const Case cases[] = {
        {"jet with a coloured lamp",
         {{"helper_name", "jet"}, {"fx_name", "rj"}, {"color", "80FF8040"}, {"size", "7"}, {"percents", "20"},
          {"frequency", "2"}, {"texture", ""}},
         "0", 1, 1, 128.0f / 255.0f, 15.0f, true},
        {"lamp only, plain", {{"helper_name", "tail"}, {"fx_name", ""}, {"size", "7"}}, "0", 0, 1, 1.0f, 7.0f, false},
        {"lamp only, coloured", {{"helper_name", "tail"}, {"color", "FF00FF00"}, {"size", "3.5"}}, "0", 0, 1, 1.0f,
         3.5f, true},
        {"jet without lamps under poorfx", {{"helper_name", "jet"}, {"fx_name", "pj"}}, "1", 1, 0, 0, 0, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has a model of its own, m0 to m3, because AddNozzle appends: with a shared
        // model the second ship would get the first case's nozzle as well.
        const std::string model = "m" + std::to_string(n);
        Table.Settings["poorfx"] = c.poorfx;
        Table.AddNozzle(model, c.nozzle);
        ShipClass* ship = MakeShip("ship" + std::to_string(n++), true);
        NozzlesController* nc = Build(ship, model);
        ASSERT_NE(nc, nullptr);
        EXPECT_TRUE(yorv_test::Reports().empty());
        ASSERT_EQ(nc->GetJets().size(), c.jets);
        ASSERT_EQ(nc->GetLamps().size(), c.lamps);
        if (c.jets) {
            auto r = Record(nc, 0);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->EffectName, c.nozzle.at("fx_name"));
            EXPECT_EQ(r->HelperName, "jet");
            EXPECT_EQ(r->JetName, "jet0");
            EXPECT_EQ(r->Enabled, 1);
            FXJetClass* jet = JetOf(nc, 0);
            ASSERT_NE(jet, nullptr);
            EXPECT_EQ(jet->GetParent(), Root) << "jets hang under the root";
            EXPECT_TRUE(jet->_Is(BRU_NOZZLEON));
            // The name holds the hex of both ship and jet, so the jets of two ships with the same
            // name stay distinct under the common root.
            EXPECT_EQ(jet->GetName(), ship->GetName() + "_" + ship->GetHex() + ".fxjet_" + jet->GetHex());
            EXPECT_TRUE(ship->IsSubscriber(jet) && jet->IsSubscriber(ship)) << "linked";
        }
        if (c.lamps) {
            TLampClass* lamp = LampOf(nc, 0);
            ASSERT_NE(lamp, nullptr);
            EXPECT_EQ(lamp->GetParent(), ship);
            const bool coloured = c.nozzle.count("color") != 0;
            // The name of a plain lamp ends in "jet" whatever its helper: in the second case the
            // helper is tail and the lamp is called "lamp for ship1jet".
            if (coloured)
                EXPECT_EQ(lamp->GetName(), ship->GetName() + ".jetlamp_" + lamp->GetHex());
            else
                EXPECT_EQ(lamp->GetName(), "lamp for " + ship->GetName() + "jet");
            EXPECT_NEAR(lamp->GetCurIntensity(), c.intensity, 1e-6f);
            EXPECT_EQ(lamp->_Is(LAMP_RANDOM), c.random);
            EXPECT_EQ(lamp->_Is(LAMP_STATIC), !c.random);
            void* p = nullptr;
            ASSERT_TRUE(lamp->QueryInterface(IID_ISize, &p));
            EXPECT_FLOAT_EQ(static_cast<ISize*>(p)->GetSize(), c.curSize);
            if (coloured) {
                // Converted through stoul, since a value such as 80FF8040 is too large for a
                // signed 32-bit integer.
                EXPECT_EQ(lamp->GetColor(), static_cast<uint32_t>(std::stoul(c.nozzle.at("color"), nullptr, 16)));
            }
        }
    }
}

TEST_F(Nozzles, JetNamesCountTheNozzlesAndLampsFollowTheirHelpers)
{
    Table.AddNozzle("m", {{"helper_name", "tail"}, {"size", "2"}});
    Table.AddNozzle("m", {{"helper_name", "jet"}, {"fx_name", "rj"}});
    NozzlesController* nc = Build(Ship);
    ASSERT_EQ(nc->GetJets().size(), 1u);
    // The number in a jet's name is the index of its nozzle record, not of the jet. The first
    // record makes a lamp and no jet but still counts, so the only jet is jet1. Each of the two
    // records makes a lamp.
    EXPECT_EQ(Record(nc, 0)->JetName, "jet1");
    ASSERT_EQ(nc->GetLamps().size(), 2u);
    TD3DXMatrix m = IdentityMatrix;
    m._41 = 100;
    Ship->SetLocalMatrix(m);
    Root->SmartTransform(nullptr);
    TLampClass* lamp = LampOf(nc, 1);
    lamp->RenderExtra();
    // The ship stands at 100 and the helper jet 10 further on, so the lamp belongs at 110.
    // RenderExtra is called first to bring the lamp after its helper.
    EXPECT_FLOAT_EQ(lamp->GetWorldMatrix()._41, 110);
}

TEST_F(Nozzles, ALampOfAUnitWithoutHelpersStandsAtTheOrigin)
{
    Table.AddNozzle("m", {{"helper_name", "jet"}, {"size", "2"}});
    // The record names a helper that the ship does not have. For a lamp this is no error and puts
    // it at the origin; for a jet the same situation is fatal.
    ShipClass* bare = MakeShip("bare", false);
    NozzlesController* nc = Build(bare);
    ASSERT_EQ(nc->GetLamps().size(), 1u);
    TLampClass* lamp = LampOf(nc, 0);
    TD3DXVector3 at{1, 1, 1};
    lamp->GetPosition(at);
    EXPECT_FLOAT_EQ(at.x, 0);
    EXPECT_FLOAT_EQ(at.y, 0);
    EXPECT_FLOAT_EQ(at.z, 0);
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(Nozzles, EnableJetFindsAnyCaseAndReportsAnUnknownName)
{
    Table.AddNozzle("m", {{"helper_name", "jet"}, {"fx_name", "rj"}});
    NozzlesController* nc = Build(Ship);
    FXJetClass* jet = JetOf(nc, 0);
    ASSERT_NE(jet, nullptr);
    // The name is matched without regard to case. Both the jet's bit and the record's Enabled
    // field follow the switch, so the two have to be changed together.
    nc->EnableJet("JET0", false);
    EXPECT_FALSE(jet->_Is(BRU_NOZZLEON));
    EXPECT_EQ(Record(nc, 0)->Enabled, 0);
    nc->EnableJet("Jet0", true);
    EXPECT_TRUE(jet->_Is(BRU_NOZZLEON));
    // The one jet is jet0, so jet1 is unknown. The exception comes after a report that gives the
    // unit's name and the name asked for.
    EXPECT_THROW(nc->EnableJet("jet1", true), EShutdownRequested);
    ASSERT_FALSE(yorv_test::Reports().empty());
    EXPECT_EQ(yorv_test::Reports().back().Message, "Undefined request (bruFX name=\"ship\", FXIndex=\"jet1\")");
}

TEST_F(Nozzles, AMissingHelperOrTemplateIsReported)
{
    // The ship has the helpers jet and tail but no nose. The second half has a valid helper and a
    // template that is not a nozzle jet, which is reported in different words.
    Table.AddNozzle("m", {{"helper_name", "nose"}, {"fx_name", "rj"}});
    Controller(Ship);
    EXPECT_THROW(Build(Ship), EShutdownRequested);
    ASSERT_FALSE(yorv_test::Reports().empty());
    EXPECT_EQ(yorv_test::Reports().front().Message, "ShipClass.CreateNozzles: ship: GetHelper(nose,fxdesc.JetBRU)");
    yorv_test::Reports().clear();
    Table.AddNozzle("m2", {{"helper_name", "jet"}, {"fx_name", "pp"}});
    EXPECT_THROW(Build(Ship, "m2"), EShutdownRequested);
    ASSERT_FALSE(yorv_test::Reports().empty());
    EXPECT_NE(yorv_test::Reports().front().Message.find("unregistered fx: \"pp\""), std::string::npos)
        << "only nozzle-jet templates: " << yorv_test::Reports().front().Message;
}

TEST_F(Nozzles, SetThrustScalesJetsAndLampsAndNothingUnderPoorFX)
{
    Table.AddNozzle("m", {{"helper_name", "jet"}, {"fx_name", "rj"}, {"color", "FFFFFFFF"}, {"size", "4"}});
    NozzlesController* nc = Build(Ship);
    FXJetClass* jet = JetOf(nc, 0);
    TLampClass* lamp = LampOf(nc, 0);
    ASSERT_TRUE(jet && lamp);
    void* p = nullptr;
    ASSERT_TRUE(Ship->QueryInterface(IID_INozzlesControl, &p));
    auto* control = static_cast<INozzlesControl*>(p);
    // The first argument is the lamps' intensity, the second scales the jets' lifetime, the third
    // their spawn interval. The jet's own lifetime is 2, so a factor of 1 gives 2 and the factor
    // 0.1 below gives 0.2.
    control->SetThrust(0.5f, 1.0f, 0.1f);
    EXPECT_FLOAT_EQ(jet->GetJetLifeTime(), 2.0f);
    EXPECT_FLOAT_EQ(jet->GetScaledSpawnTimeDelta(), jet->GetSpawnTimeDelta() * 0.1f);
    EXPECT_FLOAT_EQ(lamp->GetCurIntensity(), 0.5f);
    control->SetThrust(0.0f, 0.1f, 0.1f);
    EXPECT_FLOAT_EQ(jet->GetJetLifeTime(), 0.2f);
    EXPECT_FLOAT_EQ(lamp->GetCurIntensity(), 0.0f);
    Table.Settings["poorfx"] = "1";
    // Under poorfx the whole call has no effect: jet and lamp keep the values of the drive before,
    // 0.2 and 0.
    control->SetThrust(1.0f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(jet->GetJetLifeTime(), 0.2f);
    EXPECT_FLOAT_EQ(lamp->GetCurIntensity(), 0.0f);
    // Only jets carrying the jet bit are driven.
    Table.Settings["poorfx"] = "0";
    // Without the jet bit the jet is passed over and stays at 0.2, while the lamp, which does not
    // depend on that bit, goes to 1.
    jet->_Clear(BRU_JET);
    control->SetThrust(1.0f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(jet->GetJetLifeTime(), 0.2f);
    EXPECT_FLOAT_EQ(lamp->GetCurIntensity(), 1.0f);
    // A lamp killed while listed is skipped once it is gone.
    const uint32_t h = lamp->Handle();
    lamp->ReleaseSelf();
    // The lamp is a child of the ship, not of the root, so the ship's list is the one to clean.
    Ship->CleanAndRemoveZeroElementsFromChildsBRUList();
    EODestroyManager().Process();
    ASSERT_EQ(FindObjectByHandle(h), nullptr);
    control->SetThrust(0.5f, 1.0f, 1.0f);
    // The handle of the lamp that has gone stays in the list; SetThrust finds no object for it and
    // goes on.
    EXPECT_EQ(nc->GetLamps().size(), 1u);
}

TEST_F(Nozzles, ShipsAnswerTheControlOnlyOnceTheControllerExists)
{
    void* p = nullptr;
    // Asking for the control does not make a controller, in contrast to asking for INozzles. The
    // failed query leaves p null, and after the controller exists the same query returns it.
    EXPECT_FALSE(Ship->QueryInterface(IID_INozzlesControl, &p));
    EXPECT_EQ(p, nullptr);
    NozzlesController* nc = Controller(Ship);
    ASSERT_NE(nc, nullptr);
    EXPECT_EQ(Controller(Ship), nc) << "made once";
    ASSERT_TRUE(Ship->QueryInterface(IID_INozzlesControl, &p));
    EXPECT_EQ(p, static_cast<INozzlesControl*>(nc));
}

TEST_F(Nozzles, RemoveJetsSetsTheStopBitAndRemoveLampsReleases)
{
    Table.AddNozzle("m", {{"helper_name", "jet"}, {"fx_name", "rj"}});
    Table.AddNozzle("m", {{"helper_name", "tail"}, {"fx_name", "rj"}});
    NozzlesController* nc = Build(Ship);
    FXJetClass* a = JetOf(nc, 0);
    FXJetClass* b = JetOf(nc, 1);
    TLampClass* lamp = LampOf(nc, 0);
    ASSERT_TRUE(a && b && lamp);
    // A list with a copy of the first weak pointer, so it does not change while RemoveJets alters
    // the controller's own list.
    TNozzleJetList first{nc->GetJets()[0]};
    nc->RemoveJets(first);
    EXPECT_TRUE(a->_Is(BRU_JETRELEASED));
    EXPECT_FALSE(b->_Is(BRU_JETRELEASED));
    ASSERT_EQ(nc->GetJets().size(), 1u);
    // The remaining jet moves to index 0 but keeps its name: names are given when the jets are
    // made and are not counted again.
    EXPECT_EQ(Record(nc, 0)->JetName, "tail1");
    // The controller's own list is passed as the list of what to remove, so RemoveJets has to cope
    // with its argument shrinking under it.
    nc->RemoveJets(nc->GetJets());
    EXPECT_TRUE(b->_Is(BRU_JETRELEASED));
    EXPECT_TRUE(nc->GetJets().empty());
    nc->RemoveLamps({lamp->Handle()});
    EXPECT_TRUE(lamp->_Is(BRU_DEAD));
    EXPECT_EQ(nc->GetLamps().size(), 1u);
}

// SetThrust reads the listed records without taking a share: the list it
// reads them from must follow every removal, and a record that went with
// another controller must be passed over, not read.
TEST_F(Nozzles, SetThrustDrivesTheListedJetsThatAreStillThere)
{
    NozzlesController *nc = nullptr, *otherNc = nullptr;
    ShipClass* other = nullptr;
    std::tie(nc, other, otherNc) = TwoShipsOfThreeJets();
    ASSERT_EQ(nc->GetJets().size(), 3u);
    ASSERT_EQ(otherNc->GetJets().size(), 3u);
    FXJetClass* jets[3] = {JetOf(nc, 0), JetOf(nc, 1), JetOf(nc, 2)};
    FXJetClass* borrowed = JetOf(otherNc, 1);
    ASSERT_TRUE(jets[0] && jets[1] && jets[2] && borrowed);
    const float base = jets[0]->GetBaseLifeTime();
    TNozzleJetList one{otherNc->GetJets()[1]};
    nc->AddJets(&one);
    // The list held three own jets and the borrowed one. Taking out index 1 leaves the own jets 0
    // and 2 and then the borrowed one at index 2, which the rest of the test relies on.
    nc->RemoveJets(TNozzleJetList{nc->GetJets()[1]});
    ASSERT_EQ(nc->GetJets().size(), 3u);
    nc->SetThrust(1.0f, 0.5f, 1.0f);
    for (FXJetClass* j : {jets[0], jets[2], borrowed}) EXPECT_FLOAT_EQ(j->GetJetLifeTime(), base * 0.5f);
    EXPECT_FLOAT_EQ(jets[1]->GetJetLifeTime(), base) << "removed from the list";

    // The other ship goes with its controller and records; its jet lives on
    // until it dies out, and is no longer this controller's to drive.
    other->ReleaseSelf();
    CleanUp();
    // The other controller owned the record, and this list had just a weak pointer to it. The
    // entry stays in the list, expired.
    ASSERT_TRUE(nc->GetJets()[2].expired());
    nc->SetThrust(1.0f, 0.25f, 1.0f);
    for (FXJetClass* j : {jets[0], jets[2]}) EXPECT_FLOAT_EQ(j->GetJetLifeTime(), base * 0.25f);
    EXPECT_FLOAT_EQ(jets[1]->GetJetLifeTime(), base);
    // Still the half from the drive before, not a quarter: without its record the jet is out of
    // this controller's reach even though it still burns.
    EXPECT_FLOAT_EQ(borrowed->GetJetLifeTime(), base * 0.5f) << "its record went";
    EXPECT_TRUE(yorv_test::Reports().empty()) << yorv_test::Reports().front().Message;
}

// SetThrust drives copies of its records' jets, taken again whenever its
// list or any record changed: after every change it drives exactly the
// jets the records themselves name.
TEST_F(Nozzles, SetThrustDrivesTheJetsTheRecordsNameAfterEveryChange)
{
    NozzlesController *nc = nullptr, *otherNc = nullptr;
    ShipClass* other = nullptr;
    std::tie(nc, other, otherNc) = TwoShipsOfThreeJets();
    // The jets whose lifetime is checked after each step, driven or not. 0 to 2 belong to the
    // first ship, 3 to 5 to the other.
    std::vector<FXJetClass*> seen;
    for (NozzlesController* c : {nc, otherNc})
        for (size_t i = 0; i < c->GetJets().size(); ++i) seen.push_back(JetOf(c, i));
    ASSERT_EQ(seen.size(), 6u);
    float life = 0.5f;
    // The plain path: every listed record still there, its jet as GetJet
    // answers, with the jet bit and the jet's face.
    auto check = [&](const char* step) {
        // Every jet is first set to 7 times its own lifetime, a factor SetThrust is not given
        // here, so a jet that was passed over is recognised by the 7 still on it.
        for (FXJetClass* j : seen) j->ScaleLifeTime(7.0f);
        // The expected set is worked out from the records right before the drive. It demands a
        // live record, a jet, the jet bit and a face, so it follows whatever the step has just
        // changed.
        std::vector<FXJetClass*> driven;
        for (const auto& w : nc->GetJets())
            if (auto r = w.lock())
                if (TBaseRenderUnit* jet = r->GetJet(); jet && jet->_Is(BRU_JET) && r->JetFace())
                    driven.push_back(dynamic_cast<FXJetClass*>(jet));
        // The factor differs from that of the call before, moving up from 0.5 in steps of 0.1 and
        // then starting again, so a drive is not the repeat of the last one.
        life = life > 0.8f ? 0.5f : life + 0.1f;
        nc->SetThrust(1.0f, life, 1.0f);
        for (FXJetClass* j : seen) {
            const bool in = std::find(driven.begin(), driven.end(), j) != driven.end();
            EXPECT_FLOAT_EQ(j->GetJetLifeTime(), j->GetBaseLifeTime() * (in ? life : 7.0f)) << step;
        }
    };
    check("built");
    nc->AddJets(&otherNc->GetJets());
    check("a wing's records listed");
    // Of the six listed records this takes one of each ship: index 1 is the ship's second, index 4
    // the other ship's second. Four remain, and index 2 is now the other ship's first.
    nc->RemoveJets(TNozzleJetList{nc->GetJets()[1], nc->GetJets()[4]});
    check("two removed");
    seen[0]->_Clear(BRU_JET);
    check("no jet bit");
    seen[0]->_Set(BRU_JET);
    check("the jet bit back");
    // The jet of the record at index 2. The record survives and has no jet from here on, so the
    // expected set shrinks by one although the list does not.
    seen[3]->ReleaseSelf();
    check("a listed jet killed");
    CleanUp();
    check("and back in its pool");
    ShipClass* third = MakeShip("third", true);
    NozzlesController* thirdNc = Build(third, "m");
    // The pool may hand the killed jet out again, so just the jets not yet seen are added; a jet
    // entered twice would be checked twice.
    for (size_t i = 0; i < thirdNc->GetJets().size(); ++i)
        if (std::find(seen.begin(), seen.end(), JetOf(thirdNc, i)) == seen.end()) seen.push_back(JetOf(thirdNc, i));
    check("the pool's jet given to another ship");
    // A record of nobody's, its jet set and let go of while listed.
    auto record = std::make_shared<TBRUFXStruct>();
    // The controller keeps a weak pointer to the record, and the test holds the one share that
    // keeps it alive. Without a jet it is passed over.
    nc->AddJet(record);
    check("a record without a jet");
    FXJetClass* lent = JetOf(thirdNc, 0);
    void* face = nullptr;
    ASSERT_TRUE(lent->QueryInterface(IID_INozzleJet, &face));
    // Now two records name the same jet, its maker's and this one. It is driven through this
    // record because the third ship's own records are not in the list.
    record->SetJet(lent, static_cast<INozzleJet*>(face));
    check("its jet set");
    record->LetGoOfJet();
    check("its jet let go of");
    record->SetJet(lent, static_cast<INozzleJet*>(face));
    check("set again");
    auto second = std::make_shared<TBRUFXStruct>();
    FXJetClass* lentToo = JetOf(thirdNc, 1);
    ASSERT_TRUE(lentToo->QueryInterface(IID_INozzleJet, &face));
    // Setting a jet on a record outside the list must not make the controller drive that jet; it
    // joins in the next step, when the record is added.
    second->SetJet(lentToo, static_cast<INozzleJet*>(face));
    check("a record with its jet, not listed");
    nc->AddJet(second);
    check("listed");
    other->ReleaseSelf();
    CleanUp();
    // The other ship took its records with it. Index 2 is one of them, as worked out at the
    // removal of two, so its pointer has expired.
    ASSERT_TRUE(nc->GetJets()[2].expired());
    check("the wing's records gone");
    // Ends the last share, so the weak pointer in the list expires and the lent jet drops out of
    // the drive. The second record is still held and still driven.
    record.reset();
    check("the record of nobody's still held by the list's owner");
    EXPECT_TRUE(yorv_test::Reports().empty()) << yorv_test::Reports().front().Message;
}

// A record's face is driven whatever it lies: beside its jet (the copy
// keeps its distance) or far from it (on the stack here: the records are
// read), each exactly as the record names it.
TEST_F(Nozzles, SetThrustDrivesARecordsFaceWhereverItLies)
{
    // A face that keeps the factors it was given and is no part of a jet, so what SetThrust passed
    // to it can be read back directly.
    class TFace : public INozzleJet {
    public:
        float GetThickness() override { return 1; }
        void ScaleLifeTime(float factor) override { Life = factor; }
        void ScaleSpawnTimeDelta(float factor) override { Spawn = factor; }
        float Life = 0, Spawn = 0;
    };
    NozzlesController *nc = nullptr, *otherNc = nullptr;
    ShipClass* other = nullptr;
    std::tie(nc, other, otherNc) = TwoShipsOfThreeJets();
    FXJetClass* jet = JetOf(otherNc, 0);
    FXJetClass* near = JetOf(nc, 0);
    ASSERT_TRUE(jet && near);
    const float base = near->GetBaseLifeTime();
    TFace far;
    auto record = std::make_shared<TBRUFXStruct>();
    // Pairs a real jet of the other ship with a face that is not its own. The jet supplies the bit
    // that is checked, the face receives the factors.
    record->SetJet(jet, &far);
    nc->AddJet(record);
    nc->SetThrust(1.0f, 0.5f, 0.25f);
    EXPECT_FLOAT_EQ(far.Life, 0.5f);
    EXPECT_FLOAT_EQ(far.Spawn, 0.25f);
    EXPECT_FLOAT_EQ(near->GetJetLifeTime(), base * 0.5f) << "the others with the records read";
    // The jet's own lifetime is untouched, which shows that the factors go to the face named by
    // the record and not to the face the jet itself would answer with.
    EXPECT_FLOAT_EQ(jet->GetJetLifeTime(), jet->GetBaseLifeTime()) << "only its face";
    // Its face the jet's own again: driven from the copy.
    void* face = nullptr;
    ASSERT_TRUE(jet->QueryInterface(IID_INozzleJet, &face));
    // The same record now names the jet's own face. The next drive reaches the jet, 0.75 of its
    // base, while the stack face keeps its 0.5 from before.
    record->SetJet(jet, static_cast<INozzleJet*>(face));
    nc->SetThrust(1.0f, 0.75f, 0.25f);
    EXPECT_FLOAT_EQ(far.Life, 0.5f);
    EXPECT_FLOAT_EQ(jet->GetJetLifeTime(), jet->GetBaseLifeTime() * 0.75f);
    EXPECT_FLOAT_EQ(near->GetJetLifeTime(), base * 0.75f);
    record->SetJet(jet, &far);
    nc->SetThrust(1.0f, 0.25f, 0.5f);
    EXPECT_FLOAT_EQ(far.Life, 0.25f);
    EXPECT_FLOAT_EQ(far.Spawn, 0.5f);
    // With the foreign face back in place the jet keeps its 0.75 and the quarter goes to the face,
    // so changing the face alone is enough to redirect the drive.
    EXPECT_FLOAT_EQ(jet->GetJetLifeTime(), jet->GetBaseLifeTime() * 0.75f);
    EXPECT_FLOAT_EQ(near->GetJetLifeTime(), base * 0.25f);
    // Ends the record's tie to the jet and to the face on the stack while both still exist.
    record->LetGoOfJet();
    EXPECT_TRUE(yorv_test::Reports().empty()) << yorv_test::Reports().front().Message;
}

// What the controllers' copies rest on.
TEST_F(Nozzles, ARecordsVersionMovesWithItsJetAndWhenItGoes)
{
    auto record = std::make_shared<TBRUFXStruct>();
    // The version is one counter for all records, read through the class, so a controller can
    // notice a change in a record without looking at each one.
    uint64_t v = TBRUFXStruct::Version();
    // Setting null on a record that had no jet counts as a change too: the version moves with the
    // call, whatever the value.
    record->SetJet(nullptr, nullptr);
    EXPECT_NE(TBRUFXStruct::Version(), v) << "set";
    v = TBRUFXStruct::Version();
    record->LetGoOfJet();
    EXPECT_NE(TBRUFXStruct::Version(), v) << "let go of";
    v = TBRUFXStruct::Version();
    record->Enabled = 1;
    // Enabled is a plain field, and writing it leaves the version alone. A field that SetThrust
    // comes to depend on would have to move the version as the jet does.
    EXPECT_EQ(TBRUFXStruct::Version(), v) << "what SetThrust does not read";
    record.reset();
    // The end of a record has to count as well, since a controller's copies would otherwise go on
    // naming the jet of a record that is gone.
    EXPECT_NE(TBRUFXStruct::Version(), v) << "gone";
}

TEST_F(Nozzles, AJetReusedByAnotherShipIsLeftAlone)
{
    Table.AddNozzle("m", {{"helper_name", "jet"}, {"fx_name", "rj"}});
    NozzlesController* nc = Build(Ship);
    FXJetClass* jet = JetOf(nc, 0);
    ASSERT_NE(jet, nullptr);
    // Killed, and the root's clean-up hands it back to its pool.
    jet->ReleaseSelf();
    // The record lets go of its jet as soon as it is killed, before the clean-up. This is what
    // keeps the old controller away once the unit has a new user.
    EXPECT_EQ(JetOf(nc, 0), nullptr);
    CleanUp();
    ShipClass* other = MakeShip("other", true);
    NozzlesController* oc = Build(other);
    FXJetClass* theirs = JetOf(oc, 0);
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(theirs, jet) << "the pool hands the same unit out again";
    // A lifetime unlike the template's 2. Had the first ship's controller reached the jet, the 0.1
    // below would have made it 0.3.
    theirs->SetLifeTime(3);
    nc->SetThrust(1.0f, 0.1f, 0.1f);
    // The record is still listed under its name, so this is no unknown request; it has no jet to
    // switch, and the new owner's jet stays on.
    nc->EnableJet("jet0", false);
    nc->SetJetsVisible(false);
    nc->RemoveJets(nc->GetJets());
    EXPECT_FLOAT_EQ(theirs->GetJetLifeTime(), 3.0f);
    EXPECT_TRUE(theirs->_Is(BRU_NOZZLEON));
    EXPECT_FALSE(theirs->_Is(BRU_JETRELEASED));
    EXPECT_TRUE(theirs->_Is(BRU_VISIBLE));
    // The first ship and its controller go; the reused jet, killed later,
    // tells no one that is gone.
    Ship->ReleaseSelf();
    Ship = nullptr;
    CleanUp();
    // The jet was once linked to the first ship, which is gone by now. Its death must reach the
    // present owner alone, whose record then answers null.
    theirs->ReleaseSelf();
    CleanUp();
    EXPECT_EQ(JetOf(oc, 0), nullptr);
}

TEST_F(Nozzles, AWingsRecordsAreFreedOnceWhenTheShipGoesFirst)
{
    Table.AddNozzle("m", {{"helper_name", "jet"}, {"fx_name", "rj"}, {"color", "FF102030"}});
    NozzlesController* shipNc = Build(Ship);
    ShipClass* wing = MakeShip("wing", true);
    NozzlesController* wingNc = Build(wing);
    // The ship gets weak pointers to the wing's records, not the records themselves. Null lists
    // are accepted below and add nothing, so both counts stay at 2.
    shipNc->AddJets(&wingNc->GetJets());
    shipNc->AddLamps(&wingNc->GetLamps());
    shipNc->AddJets(nullptr);
    shipNc->AddLamps(nullptr);
    ASSERT_EQ(shipNc->GetJets().size(), 2u);
    ASSERT_EQ(shipNc->GetLamps().size(), 2u);
    // Weak pointers, so that watching the records does not keep them alive and hide when they are
    // freed.
    std::weak_ptr<TBRUFXStruct> wingRecord = wingNc->GetJets()[0];
    std::weak_ptr<TBRUFXStruct> shipRecord = shipNc->GetJets()[0];
    // The ship's thrust drives the wing's jets and lamps too.
    shipNc->SetThrust(0.25f, 0.5f, 0.1f);
    // The template's lifetime 2 times 0.5 is 1. The call went to the ship's controller, the result
    // is read through the wing's.
    EXPECT_FLOAT_EQ(JetOf(wingNc, 0)->GetJetLifeTime(), 1.0f);
    EXPECT_FLOAT_EQ(LampOf(wingNc, 0)->GetCurIntensity(), 0.25f);
    // The ship goes first: its own record with it, the wing's stays the wing's.
    Ship->ReleaseSelf();
    Ship = nullptr;
    CleanUp();
    // Each record goes with the controller that made it. The ship's has expired, while the wing's
    // is intact and goes below with the wing.
    EXPECT_TRUE(shipRecord.expired());
    ASSERT_FALSE(wingRecord.expired());
    EXPECT_EQ(wingRecord.lock()->JetName, "jet0");
    wing->ReleaseSelf();
    CleanUp();
    EXPECT_TRUE(wingRecord.expired());
}

TEST_F(Nozzles, AWingHandsItsJetsAndLampsToTheShipWhileAttached)
{
    const std::string dir = yorv_test::MakeTempDir();
    yorv_test::WriteText(dir + "/w.cm", shiptest::ShipModelBytes());
    Table.AddNozzle("w", {{"helper_name", "tail"}, {"fx_name", "rj"}, {"color", "FFFFFFFF"}});
    // Comes after AddNozzle, which makes the record for "w". Path and name lead to the w.cm just
    // written.
    Table.SetFile("w", dir, "w");
    Run("mesh = { w = {} }");
    RE_GetEnvironmentHook = &shiptest::TestEnv;
    RE_GetEnvironmentSetHook = &shiptest::TestEnvSetHook;
    auto makeWing = [&] {
        // The wing starts without a parent; Attach puts it on the ship. Until then the test alone
        // is responsible for it.
        auto* wing = static_cast<WingClass*>(WingClass::Class().Init(nullptr));
        wing->SetName("wing");
        wing->LoadItemModel("w");
        return wing;
    };
    // Makes the ship's controller with empty lists, so the counts of 1 after the attachment come
    // from the wing.
    NozzlesController* shipNc = Controller(Ship);
    WingClass* wing = makeWing();
    void* p = nullptr;
    // The control is used for the question because asking for INozzles would itself make the
    // controller whose absence is tested.
    EXPECT_FALSE(wing->QueryInterface(IID_INozzlesControl, &p)) << "no nozzles before the attachment";
    Ship->Attach(wing);
    NozzlesController* wingNc = Controller(wing);
    ASSERT_NE(wingNc, nullptr);
    ASSERT_EQ(wingNc->GetJets().size(), 1u);
    ASSERT_EQ(shipNc->GetJets().size(), 1u);
    ASSERT_EQ(shipNc->GetLamps().size(), 1u);
    FXJetClass* jet = JetOf(wingNc, 0);
    TLampClass* lamp = LampOf(wingNc, 0);
    ASSERT_TRUE(jet && lamp);
    EXPECT_EQ(JetOf(shipNc, 0), jet);
    shipNc->SetThrust(0.5f, 0.5f, 0.1f);
    EXPECT_FLOAT_EQ(jet->GetJetLifeTime(), 1.0f);
    EXPECT_FLOAT_EQ(lamp->GetCurIntensity(), 0.5f);
    // Detached: the ship lets go, the jet dies out, the lamp is released.
    wing->Detach();
    // Detaching empties the ship's lists at once. The jet just gets its stop bit so that it can
    // die out, while the lamp is marked dead straight away.
    EXPECT_TRUE(shipNc->GetJets().empty());
    EXPECT_TRUE(shipNc->GetLamps().empty());
    EXPECT_TRUE(jet->_Is(BRU_JETRELEASED));
    EXPECT_TRUE(lamp->_Is(BRU_DEAD));
    // The wing's controller is still there until the destroy queue has run, so the query that
    // follows has to come after it.
    EODestroyManager().Process();
    EXPECT_FALSE(wing->QueryInterface(IID_INozzlesControl, &p)) << "its controller went";
    // Detached, the wing has no parent to free it. Free is called when DiscardBRU says yes.
    if (wing->DiscardBRU()) wing->Free();
    // Attached again and the ship goes first: every record is freed once.
    WingClass* second = makeWing();
    Ship->Attach(second);
    std::weak_ptr<TBRUFXStruct> record = Controller(second)->GetJets()[0];
    ASSERT_EQ(shipNc->GetJets().size(), 1u);
    Ship->ReleaseSelf();
    Ship = nullptr;
    // The wing is attached this time, so it goes with the ship in the same clean-up, and its
    // record, listed by both controllers, is freed through its one owner.
    CleanUp();
    EXPECT_TRUE(record.expired());
    EXPECT_TRUE(yorv_test::Reports().empty()) << yorv_test::Reports().front().Message;
    RE_GetEnvironmentHook = nullptr;
    RE_GetEnvironmentSetHook = nullptr;
    CMTreeManager().Clear();
}

// The ship's own jet and lamp stay through the wing's visit; the wing's
// come and go with it.
TEST_F(Nozzles, AShipsJetsAndLampsRiseWithAWingAndFallBack)
{
    const std::string dir = yorv_test::MakeTempDir();
    yorv_test::WriteText(dir + "/w.cm", shiptest::ShipModelBytes());
    Table.AddNozzle("m", {{"helper_name", "jet"}, {"fx_name", "rj"}, {"color", "FF102030"}});
    Table.AddNozzle("w", {{"helper_name", "tail"}, {"fx_name", "rj"}, {"color", "FFFFFFFF"}});
    // The helpers of the wing come from its loaded model and not from MakeShip, so nose can be
    // used here although the ship lacks it.
    Table.AddNozzle("w", {{"helper_name", "nose"}, {"fx_name", "rj"}, {"color", "FFFFFFFF"}});
    Table.SetFile("w", dir, "w");
    Run("mesh = { w = {} }");
    RE_GetEnvironmentHook = &shiptest::TestEnv;
    RE_GetEnvironmentSetHook = &shiptest::TestEnvSetHook;
    NozzlesController* shipNc = Build(Ship);
    ASSERT_EQ(shipNc->GetJets().size(), 1u);
    ASSERT_EQ(shipNc->GetLamps().size(), 1u);
    // Kept as a pointer to compare after the wing's visit: an equal count alone would not show
    // that the jet left in the list is the ship's own.
    FXJetClass* own = JetOf(shipNc, 0);
    auto* wing = static_cast<WingClass*>(WingClass::Class().Init(nullptr));
    wing->SetName("wing");
    ASSERT_TRUE(wing->LoadItemModel("w"));
    Ship->Attach(wing);
    NozzlesController* wingNc = Controller(wing);
    ASSERT_EQ(wingNc->GetJets().size(), 2u);
    // One jet of the ship and two of the wing; the lamps add up the same way. After Detach both
    // lists are back at one.
    EXPECT_EQ(shipNc->GetJets().size(), 3u);
    EXPECT_EQ(shipNc->GetLamps().size(), 3u);
    // Taken before Detach, while the wing's records still lead to their jets.
    std::vector<FXJetClass*> theirs = {JetOf(wingNc, 0), JetOf(wingNc, 1)};
    wing->Detach();
    EXPECT_EQ(shipNc->GetJets().size(), 1u);
    EXPECT_EQ(shipNc->GetLamps().size(), 1u);
    EXPECT_EQ(JetOf(shipNc, 0), own);
    EXPECT_FALSE(own->_Is(BRU_JETRELEASED)) << "the ship's own jet burns on";
    for (FXJetClass* jet : theirs) EXPECT_TRUE(jet && jet->_Is(BRU_JETRELEASED)) << "the wing's jets stop";
    EODestroyManager().Process();
    if (wing->DiscardBRU()) wing->Free();
    EXPECT_TRUE(yorv_test::Reports().empty()) << yorv_test::Reports().front().Message;
    RE_GetEnvironmentHook = nullptr;
    RE_GetEnvironmentSetHook = nullptr;
    CMTreeManager().Clear();
}

TEST_F(Nozzles, TheControllerGoesOnceWithItsUnit)
{
    NozzlesController* nc = Controller(Ship);
    // The handle is read while the controller exists, so its end can be confirmed without touching
    // the freed object.
    const uint32_t h = nc->Handle();
    Ship->ReleaseSelf();
    Ship = nullptr;
    Root->CleanAndRemoveZeroElementsFromChildsBRUList();
    // The clean-up releases the controller with its unit but does not free it yet, so nc may still
    // be read here. After Process only the handle may be used.
    EXPECT_TRUE(nc->IsReleased());
    EODestroyManager().Process();
    EXPECT_EQ(FindObjectByHandle(h), nullptr);
}

}  // namespace

namespace {

// A drive with the thrust of the last one, nothing written between, touches
// no jet: after every step each jet's lifetime and spawn interval are those
// of driving every jet on every call.
TEST_F(Nozzles, ARepeatedThrustLeavesTheJetsAsEveryDriveWould)
{
    NozzlesController *nc = nullptr, *otherNc = nullptr;
    ShipClass* other = nullptr;
    std::tie(nc, other, otherNc) = TwoShipsOfThreeJets();
    std::vector<FXJetClass*> jets;
    for (size_t i = 0; i < 3; ++i) jets.push_back(JetOf(nc, i));
    for (FXJetClass* j : jets) ASSERT_NE(j, nullptr);
    // What every drive writing through would leave: base and scaled values.
    struct TModel {
        // Base values are what a setter leaves, the other two what a jet shows after scaling. Both
        // are needed because each drive starts again from the base.
        float BaseLife, Life, BaseSpawn, Spawn;
    };
    std::vector<TModel> model;
    for (FXJetClass* j : jets)
        model.push_back({j->GetBaseLifeTime(), j->GetJetLifeTime(), j->GetSpawnTimeDelta(), j->GetScaledSpawnTimeDelta()});
    enum Op { Thrust, SetLife, ScaleLife, SetSpawn, ClearBit, SetBit, OtherDrives };
    // Jet is the index of the jet a step works on and has no bearing on the two driving steps, for
    // which A and B are the lifetime and spawn factors. For the setters A is the new value or
    // factor.
    struct Step {
        Op What;
        size_t Jet;
        float A, B;
    };
    // Most changes are followed by the same thrust as before them. Setting jet 1 to 3, for
    // example, makes its lifetime 3, and the repeated factor 0.5 must bring it to 1.5; a
    // controller that skipped the call as a mere repeat would leave 3.
    const Step steps[] = {
        {Thrust, 0, 0.5f, 0.1f},  {Thrust, 0, 0.5f, 0.1f},     {SetLife, 1, 3.0f, 0},   {Thrust, 0, 0.5f, 0.1f},
        {Thrust, 0, 0.5f, 0.1f},  {ScaleLife, 2, 0.5f, 0},     {Thrust, 0, 0.5f, 0.1f}, {SetSpawn, 0, 0.7f, 0},
        {Thrust, 0, 0.5f, 0.1f},  {Thrust, 0, 0.1f, 0.1f},     {Thrust, 0, 0.1f, 0.1f}, {ClearBit, 1, 0, 0},
        {Thrust, 0, 0.5f, 0.1f},  {SetLife, 1, 4.0f, 0},       {SetBit, 1, 0, 0},       {Thrust, 0, 0.5f, 0.1f},
        {Thrust, 0, 0.5f, 0.1f},  {OtherDrives, 0, 0.25f, 1},  {Thrust, 0, 0.5f, 0.1f}, {ClearBit, 0, 0, 0},
        {Thrust, 0, 0.5f, 0.5f},  {SetBit, 0, 0, 0},           {Thrust, 0, 0.5f, 0.5f}, {Thrust, 0, 0.5f, 0.5f}};
    void* p = nullptr;
    ASSERT_TRUE(other->QueryInterface(IID_INozzlesControl, &p));
    auto* otherControl = static_cast<INozzlesControl*>(p);
    // The other ship's controller drives the first jet too, as a ship drives
    // a wing's jets.
    otherNc->AddJets(&nc->GetJets());
    int n = 0;
    for (const Step& s : steps) {
        FXJetClass* j = jets[s.Jet];
        TModel& m = model[s.Jet];
        // The plain rule to compare with: every jet that has the bit is written on every call.
        // Jets without the bit keep their last values, also when a setter changed them meanwhile.
        auto driveModel = [&](float life, float spawn, size_t count) {
            for (size_t i = 0; i < count; ++i)
                if (jets[i]->_Is(BRU_JET)) {
                    // Scaled from the base and not from the current value, so driving twice with
                    // 0.5 gives half the base and not a quarter.
                    model[i].Life = model[i].BaseLife * life;
                    model[i].Spawn = model[i].BaseSpawn * spawn;
                }
        };
        switch (s.What) {
        case Thrust:
            nc->SetThrust(1.0f, s.A, s.B);
            driveModel(s.A, s.B, jets.size());
            break;
        case SetLife:
            j->SetLifeTime(s.A);
            // Setting a lifetime replaces the base and drops the scaling in force, whereas
            // ScaleLife below leaves the base alone.
            m.BaseLife = m.Life = s.A;
            break;
        case ScaleLife:
            j->ScaleLifeTime(s.A);
            m.Life = m.BaseLife * s.A;
            break;
        case SetSpawn:
            j->SetSpawnTimeDelta(s.A);
            m.BaseSpawn = m.Spawn = s.A;
            break;
        case ClearBit: j->_Clear(BRU_JET); break;
        case SetBit: j->_Set(BRU_JET); break;
        case OtherDrives:
            // The other controller writes 0.25 and 1 to these jets. The first controller's next
            // thrust equals its own last one but must still be written, because the jets no longer
            // hold its values.
            otherControl->SetThrust(1.0f, s.A, s.B);
            driveModel(s.A, s.B, jets.size());
            break;
        }
        for (size_t i = 0; i < jets.size(); ++i) {
            // The bits are compared, so there is no tolerance at all: a skipped drive has to leave
            // precisely the float that one multiplication of the base would give.
            EXPECT_EQ(std::bit_cast<uint32_t>(jets[i]->GetJetLifeTime()), std::bit_cast<uint32_t>(model[i].Life))
                << "step " << n << " jet " << i;
            EXPECT_EQ(std::bit_cast<uint32_t>(jets[i]->GetScaledSpawnTimeDelta()), std::bit_cast<uint32_t>(model[i].Spawn))
                << "step " << n << " jet " << i;
        }
        ++n;
    }
}

}  // namespace
