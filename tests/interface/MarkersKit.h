#pragma once
// The radar kit's HUD screen with the three marker layers under "spaceAH",
// one pattern per marker kind (four parts each, the pointers 20 wide), the
// rocket-lock pointer, a recording play_ex, and bodies whose projection is
// set by hand: screen place, depth sign, screen size and the direction in
// the camera's frame.
#include <cmath>
#include <string>
#include <type_traits>

#include "RadarKit.h"
#include "core/CoreServices.h"
#include "interface/IE_Counters.h"
#include "interface/IE_Helpers.h"

namespace markertest {

// A ship body with a projection of our choosing.
class TFakeBody : public ShipClass {
public:
    void GetScreenPos(TD3DXVector3& out) override { out = Screen; }
    float GetScreenSize() override { return Size; }
    bool GetSphericalCoords(const TD3DXMatrix&, float& cosAz, float& sinAz, float& distance, float& sinElev,
                            float* azimuth, float* elevation) override
    {
        cosAz = std::cos(Azimuth);
        sinAz = std::sin(Azimuth);
        sinElev = std::sin(Elevation);
        distance = 1;
        if (azimuth) *azimuth = Azimuth;
        if (elevation) *elevation = Elevation;
        return true;
    }
    TD3DXVector3 Screen{511, 383, 0.5f};
    float Size = 0;
    float Azimuth = 0, Elevation = 0;  // radians from ahead; right and up positive
};

class MarkersKit : public radartest::RadarKit {
protected:
    void SetUp() override
    {
        RadarKit::SetUp();
        SavedX = ScreenScaleX;
        SavedY = ScreenScaleY;
        ScreenScaleX = ScreenScaleY = 1;
        Layer = Desk->SpaceAH();
        ASSERT_NE(Layer, nullptr);
        for (const char* name : {"WaypointAHLayer", "FriendAHLayer", "EnemyAHLayer"}) Add<TMegaButton>(Layer, name);
        Patterns = Add<TMegaButton>(Desk, "MarkerPatterns");
        Patterns->Visible = false;
        Pattern<TEnemyShipHelper>("TESHelper");
        Pattern<TShipHelper>("TFSHelper");
        Pattern<TShipHelper>("TNSHelper");
        Pattern<TAHWaypoint>("TWPHelper");
        Pattern<TMineHelper>("TMineHelper");
        Pattern<TRocketHelper>("TEnemyRocketHelper");
        for (const char* name : {"RadarLabel_friend", "RadarLabel_Waypoint", "RadarLabel_ShipWaypoint"})
            Add<TRadarNode>(Desk, name);
        // The shipped screen may hold the pointer already: use the one the
        // status engine binds.
        Desk->StatusEngine->Bind();
        Pointer = Desk->StatusEngine->MovingMarker();
        if (!Pointer) {
            Pointer = Add<TMovingNode>(Desk, "RocketLockAnimPointer");
            Desk->StatusEngine->Bind();
        }
        Layer->BindLayers();
        M.RunCommand("sounds = {} i_sound = { event_target_lock = 'lock' } "
                     "function play_ex(n) sounds[#sounds + 1] = n end");
        yorv_test::Reports().clear();
    }
    void TearDown() override
    {
        ScreenScaleX = SavedX;
        ScreenScaleY = SavedY;
        RadarKit::TearDown();
    }

    template <class T>
    T* Pattern(const std::string& name)
    {
        auto* p = Add<T>(Patterns, name);
        p->Width = 40;
        p->Height = 20;
        if constexpr (std::is_base_of_v<TAHSizedHelper, T>) {
            p->MaxDist = 100000;
            p->MinRadius = 20;
            p->MaxRadius = 60;
        }
        for (const char* part : {"HelperFrame", "ActiveFrame", "HelperPointer", "ActivePointer"}) {
            auto* n = Add<TMegaButton>(p, part);
            n->Width = 20;
            n->Height = 20;
            n->AlphaTime = 200;
        }
        for (const char* bar : {"Durability", "Shield", "Armor", "e_Speed", "_RocketLock"})
            Add<TMegaButton>(p->Children[1], bar);
        for (const char* mark : {"AttackPlayerShip", "AttackFriendShip"}) Add<TMegaButton>(p->Children[0], mark);
        for (int i = 1; i <= 10; ++i) Add<TMegaButton>(p->Children[1], "_tg_" + std::to_string(i));
        return p;
    }
    // A ship of radius 10 whose hull is range units from the player's, its
    // projection by hand.
    TFakeBody* FakeShip(const std::string& name, float range, TGameObject** out = nullptr)
    {
        TGameObject* ship = Ship(name);
        auto* u = new TFakeBody();
        u->InitBRU(nullptr);
        TD3DXMatrix m = IdentityMatrix;
        m._11 = m._22 = m._33 = 10 / std::sqrt(3.0f);
        m._41 = range + 20;
        u->SetBaseMatrix(m);
        u->SmartTransform(nullptr);
        Units.push_back(u);
        ship->SetBRUHex(u);
        if (out) *out = ship;
        return u;
    }
    TAHSelector* Marker(const std::string& name)
    {
        for (TAHLayer::TKind k : {TAHLayer::ENEMIES, TAHLayer::FRIENDS}) {
            int32_t status = 0;
            if (auto* m = dynamic_cast<TAHSelector*>(Layer->Layer(k)->ChildByName(status, name, false))) return m;
        }
        int32_t status = 0;
        return dynamic_cast<TAHSelector*>(Layer->WaypointLayer()->ChildByName(status, name, false));
    }
    // Every marker of the three layers ticks once.
    void TickMarkers(int32_t dt = 16)
    {
        for (TSimpleNode* layer : {Layer->WaypointLayer(), Layer->Layer(TAHLayer::FRIENDS), Layer->Layer(TAHLayer::ENEMIES)})
            for (TSimpleNode* child : std::vector<TSimpleNode*>(layer->Children))
                if (auto* m = dynamic_cast<TAHSelector*>(child)) m->NodeTick(dt);
    }
    void Serv(const std::string& args) { M.RunCommand("engine_Serv(" + args + ")"); }
    std::string TargetId() { return LuaEvalStr("engine_Serv('TARGET', 'GETID')"); }
    int Sounds() { return std::stoi(LuaEvalStr("#sounds")); }
    std::string SelectedName()
    {
        TBaseGameObject* s = Player->getSelected();
        return s ? s->Name() : std::string();
    }

    float SavedX = 1, SavedY = 1;
    TAHLayer* Layer = nullptr;
    TMegaButton* Patterns = nullptr;
    TMovingNode* Pointer = nullptr;
};

}  // namespace markertest
