#pragma once
// The game object tree with a player ship at the origin, a desktop holding
// the radar panel "Radar" (200 x 100) and the map "Map", and a camera at
// the origin looking along +x with +z up, so that +y is on its right.
#include <filesystem>
#include <memory>
#include <string>

#include "core/CoreServices.h"
#include "game/ObjectsKit.h"
#include "interface/IE_Cursor.h"
#include "interface/IE_Radar.h"
#include "interface/IE_Start.h"
#include "interface/IE_desktop.h"
#include "interface/IE_iTools.h"
#include "render/DeviceKit.h"
#include "render/TextureKit.h"
#include "NodeAdd.h"

namespace radartest {

// The recording device, so that pictures load as textures.
struct TDevice : devkit::TRecordTest {
    void TestBody() override {}
    void Up() { SetUp(); }
    void Down() { TearDown(); }
};

class RadarKit : public objtest::ObjectsKit {
protected:
    void SetUp() override
    {
        OldDir = std::filesystem::current_path();
        // Faults that end the program write their tree dump here.
        std::filesystem::current_path(yorv_test::MakeTempDir());
        // The pictures the nodes show, and the stand-in for a missing one.
        std::filesystem::create_directories("textures/general");
        for (const char* name : {"radar_enemy.bmp", "radar_selected.bmp", "textures/general/checker.bmp"}) {
            const auto bytes = texkit::Bmp(2, 2, 0xFFFFFFFF);
            std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                         static_cast<std::streamsize>(bytes.size()));
        }
        IE_RegisterScriptFunctions();
        ObjectsKit::SetUp();
        InitInterfaceEngine();
        Scope = std::make_unique<roottest::TRootScope>();
        Camera = std::make_unique<roottest::TLookCamera>(TD3DXVector3{0, 0, 0}, TD3DXVector3{1, 0, 0});
        Scope->Root->GetViewports()->SetCamera(0, Camera.get());
        Desk = new TDeskTop();
        Desk->Create();
        DeskTop = Desk;
        Dev.Up();
        ICursor().Reset();
        // The game's HUD screen, bound as the game binds it.
        M.RunCommand("iCursor = { SetPos = function() end }");
        M.RunCommand("dofile(" + LuaQuote(std::string(YORV_SOURCE_DIR) + "/data/demo/Scripts/hud.lua") + ")");
        Desk->Upload();
        Radar = Desk->Radar();
        Map = Desk->Map();
        EXPECT_TRUE(Radar && Map) << "the HUD screen has the radar and the map";
        Radar->Width = 200;
        Radar->Height = 100;
        Pattern = Add<TRadarNode>(Desk, "RadarLabel_enemy");
        Pattern->SetProperty("IMAGE", "radar_enemy");
        Pattern->SetProperty("SELECTEDIMAGE", "radar_selected");
        PShip = Ship("pship");
        MakePlayerShip(PShip);
        Body(PShip, 10);
        SetCoreShutdownHandler([](int) { throw EShutdownRequested(); });
        yorv_test::Reports().clear();
    }
    void TearDown() override
    {
        if (HasFailure()) std::fprintf(stderr, "reports:\n%s", roottest::ReportsText().c_str());
        SetCoreShutdownHandler(nullptr);
        if (Desk) Desk->Free();
        DeskTop = nullptr;
        EODestroyManager().Process();
        Dev.Down();
        FreeGlobalObjects();
        Scope.reset();
        TEngine = nullptr;
        ObjectsKit::TearDown();
        std::filesystem::current_path(OldDir);
    }

    template <class T>
    T* Add(TSimpleNode* parent, const std::string& name)
    {
        return ui_test::AddNode<T>(parent, name);
    }
    // A ship named name with a body of radius 10 at p.
    TGameObject* Object(const std::string& name, const TD3DXVector3& p)
    {
        TGameObject* ship = Ship(name);
        Body(ship, 10, p);
        return ship;
    }
    static void MoveTo(TBaseGameSceneObject* obj, const TD3DXVector3& p)
    {
        TBaseRenderUnit* u = obj->GetBRU();
        TD3DXMatrix m = u->GetBaseMatrix();
        m._41 = p.x;
        m._42 = p.y;
        m._43 = p.z;
        u->SetBaseMatrix(m);
        u->SmartTransform(nullptr);
    }
    void Select(TBaseGameObject* obj) { Player->Find("selected")->stringUpdate(obj ? obj->Name() : ""); }
    // A Lua call that ends the program; its first report.
    std::string FailingCall(const std::string& call)
    {
        yorv_test::Reports().clear();
        EXPECT_THROW(M.RunCommand(call), EShutdownRequested) << call;
        if (yorv_test::Reports().empty()) return {};
        return yorv_test::Reports().front().Message;
    }
    static void EndFrame() { EODestroyManager().Process(); }
    static std::string Handle(TEngineObject* obj) { return std::to_string(obj->Handle()); }

    std::filesystem::path OldDir;
    TDevice Dev;
    std::unique_ptr<roottest::TRootScope> Scope;
    std::unique_ptr<roottest::TLookCamera> Camera;
    TDeskTop* Desk = nullptr;
    TRadar* Radar = nullptr;
    TMap* Map = nullptr;
    TRadarNode* Pattern = nullptr;
    TGameObject* PShip = nullptr;
};

}  // namespace radartest
