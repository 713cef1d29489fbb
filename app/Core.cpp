#include "app/Core.h"

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <unistd.h>

#include "core/AsyncObjectsMan.h"
#include "core/CoreScript.h"
#include "core/CoreServices.h"
#include "core/CoreTiming.h"
#include "core/Errors.h"
#include "core/LuaAhead.h"
#include "core/LuaMachine.h"
#include "core/StepGuard.h"
#include "core/VarManager.h"
#include "core/misc.h"
#include "fx/FX_Base.h"
#include "fx/FX_Library.h"
#include "fx/FX_RenderOps.h"
#include "game/ge_BGU.h"
#include "game/ge_dialog.h"
#include "game/ge_env.h"
#include "game/ge_param.h"
#include "game/ge_player.h"
#include "game/ge_pools.h"
#include "game/ge_script.h"
#include "game/ge_settings.h"
#include "game/ge_stat.h"
#include "interface/IE_Console.h"
#include "interface/IE_DInput.h"
#include "interface/IE_Serv.h"
#include "interface/IE_Start.h"
#include "interface/IE_desktop.h"
#include "interface/IE_iTools.h"
#include "physics/CA_CameraAdapter.h"
#include "physics/CA_GameCamera.h"
#include "physics/PE_Script.h"
#include "platform/events.h"
#include "platform/fs.h"
#include "platform/glyph.h"
#include "platform/rtl.h"
#include "platform/splash.h"
#include "platform/sys.h"
#include "platform/video.h"
#include "platform/window.h"
#include "render/RE_Counters.h"
#include "render/RE_D3D.h"
#include "render/RE_ObjManager.h"
#include "render/RE_PostProcess.h"
#include "render/RE_Shader.h"
#include "render/RE_TEngine.h"
#include "render/RE_Updater.h"
#include "scene/RE_Ship.h"
#include "scene/WE_Location.h"
#include "scene/WE_Script.h"
#include "sound/SE_Core.h"
#include "sound/SE_Script.h"
#include "sound/SE_SoundEngine.h"

TCore* Core = nullptr;
uint8_t Active = 1;

namespace {

std::vector<std::string> CommandLine;
bool SplashFreed = false;
// The game font beside the program; the glyph stand-in finds it there (no
// system-wide font table to add it to).
std::string FontPath;
bool FontAdded = false;

void Stage(const char* text)
{
    splash::SetState(text);
}

// The settings variable as an integer (0 when it holds another type).
int32_t IntVar(TVarList& list, const std::string& name)
{
    TVariant v;
    list.Get(name, v);
    if (const int32_t* p = std::get_if<int32_t>(&v)) return *p;
    if (const float* f = std::get_if<float>(&v)) return static_cast<int32_t>(*f);
    return 0;
}

std::string TextVar(TVarList& list, const std::string& name)
{
    TVariant v;
    list.Get(name, v);
    return VarToText(v);
}

void TickList(const char* name)
{
    TBaseGameObject* list = GetRootList(name);
    // A missing list faulted in the original; the guard reports it.
    if (!list) throw std::runtime_error(std::string("no list ") + name);
    list->Tick(Core->DeltaTime);
}

bool GamePaused()
{
    return DeskTop && DeskTop->Paused;
}

// The player's "ship" link holds a live ship. The player has no such child
// yet: then there is no ship.
bool PlayerHasShip()
{
    TPlayer* player = GamePlayer();
    return player && player->getShip() != nullptr;
}

// --- Engine functions of the core ---------------------------------------------

int engine_Error(lua_State* L)
{
    ReportError("Script ERROR: " + LuaArgStr(L, 1), "mhl");
    return 0;
}

int engine_EnableRender(lua_State* L)
{
    const bool off = LuaArgStr(L, 1) == "0";
    if (DeskTop) DeskTop->SceneOff = off;
    if (TEngine) TEngine->InitPostProcess(!off, "");
    return 0;
}

int engine_SetSplash(lua_State* L)
{
    // Script text is Windows-1251; the splash draws UTF-8.
    if (!SplashFreed) splash::SetState(rtl::Cp1251ToUtf8(LuaArgStr(L, 1)));
    return 0;
}

// What the world's units and functions need of the game and the console.
void LinkWorld()
{
    TWorldLinks& links = WorldLinks();
    links.GetPlanetSystem = [](WEPlanetSystemClass*& psys) { return Env.GetPlanetSystem(psys); };
    links.LoadPlanetSystem = [](const std::string& path) { Env.LoadPlanetSystem(path); };
    links.UnloadPlanetSystem = [] { Env.UnloadPlanetSystem(); };
    links.DeleteGameObjects = [] {
        TBaseGameObject* list = GetRootList("obj");
        if (!list) return;
        std::vector<uint32_t> handles;
        int32_t it = 0;
        TBaseGameObject* child = nullptr;
        list->FirstChild(it);
        while (list->NextChild(it, child))
            if (child) handles.push_back(child->Handle());
        // By handle: deleting one object may take others with it.
        for (uint32_t h : handles)
            if (auto* o = FindObjectByHandleAs<TBaseGameObject>(h)) o->Delete();
    };
    links.ConsoleMessage = [](const std::string& text) { Console.AddMessage(text); };
    links.GameObjectText = [](const std::string& name, const std::string& field, std::string& text) {
        TBaseGameObject* list = GetRootList("obj");
        TBaseGameObject* object = list ? list->Get(name) : nullptr;
        if (!object) return false;
        TBaseGameObject* child = object->Find(field);
        text = child ? child->stringValue() : std::string();
        return true;
    };
}

void RegisterCoreScriptFunctions()
{
    SetEngineFunction("engine_Error", LuaSafe<engine_Error>);
    SetEngineFunction("engine_EnableRender", LuaSafe<engine_EnableRender>);
    SetEngineFunction("engine_SetSplash", LuaSafe<engine_SetSplash>);
    CORE_RegisterScriptFunctions();
}

}  // namespace

void TCore::CreateMainWindow(const std::string& caption)
{
    // One running copy per caption. A second one that ended silently with
    // status 0 looked to a player, or a script, as if nothing had started.
    if (!sys::AcquireInstanceLock("yorv", caption)) {
        std::fflush(stdout);
        std::fprintf(stderr, "yorv: another copy of the game is running (its lock: %s)\n",
                     sys::InstanceLockPath("yorv", caption).c_str());
        std::fflush(stderr);
        _exit(1);
    }
    Window = wnd::CreateMainWindow(caption, SetupConfig.Width, SetupConfig.Height);
    if (!Window) {
        FatalPlainBox("Ошибка", "Ошибка создания окна приложения.\rПопробуйте сменить настройки окна");
    }
    if (SetupConfig.Fullscreen != 0)
        wnd::SetFullScreen(Window, true, SetupConfig.Width, SetupConfig.Height, SetupConfig.RefreshRate);
}

void TCore::Startup(const std::vector<std::string>& args)
{
    CommandLine = args;
    SetCoreShutdownHandler([this](int code) { Shutdown(code); });
    SetCoreDeltaTimeSource([this] { return DeltaTime; });
    ErrorHooks().Shutdown = [this](int code) { Shutdown(code); };
    ErrorHooks().ReleaseDevices = [] { RE_ReleaseDevices(); };

    // First of all: every later read and write is relative to the folders.
    sys::TFolders folders;
    std::string why;
    if (!sys::SetUpFolders(folders, why)) throw std::runtime_error("SetUpFolders: " + why);

    splash::Show();
    FontPath = sys::GameFolder() + "/verdana.ttf";
    FontAdded = fs::FileExists(FontPath);
    InitInterfaceEngine();

    Stage("GameCamera create");
    GameCamera = new TGameCamera();
    GameCamera->Links.MoveListener = [](const TD3DXVector3& eye, const TD3DXVector3& front, const TD3DXVector3& top,
                                        const TD3DXVector3& velocity) {
        if (!SoundEngine) return;
        SoundEngine->SetListenerPosition(eye);
        SoundEngine->SetListenerOrientation(front, top);
        SoundEngine->SetListenerVelocity(velocity);
    };
    GameCamera->Links.ConsoleMessage = [](const std::string& text) { Console.AddMessage(text); };

    LinkWorld();

    Stage("SoundCore create");
    SoundCore = new TSoundCore();

    LogDir = sys::LogFolder();
    fs::CreateDir(LogDir);
    ClearLogs();
    FastLogFlushMan();
    LogProvider();

    Stage("BRUTickManClass init");
    BRUTickMan = new BRUTickManClass();
    BRUTickMan->Create(5000, 1000, "BRUTickMan");

    FrameStamp = sys::PerformanceCounter();

    Stage("TObjManagersManager create");
    CreateObjManagers();
    Stage("TGlobalObjects create");
    CreateGlobalObjects();

    Stage("LUA init");
    IE_RegisterScriptFunctions();
    RegisterCoreScriptFunctions();
    GE_RegisterScriptFunctions();
    FX_RegisterScriptFunctions();
    RE_RegisterScriptFunctions();
    PE_RegisterScriptFunctions();
    WE_RegisterScriptFunctions();
    SE_RegisterScriptFunctions();
    LUA_Init();

    Console.ExecuteFile("data/scripts/default.ini");
    Console.ExecuteFile("local.ini");

    Stage("Paths init");
    InitPaths();
    GameDialog = new TGameDialog();
    GameDialog->SetDialogDir(DataPath + "Dialogs/");

    Stage("Setup loading");
    LoadSetup();

    // A console file's "sound" wins over the record.
    int32_t sound = IntVar(iniVars, "sound");
    if (sound != -1)
        SetupConfig.Sound = static_cast<uint8_t>(sound);
    else
        iniVars.Put("sound", TVariant(int32_t(SetupConfig.Sound != 0 ? 1 : 0)));

    ScreenScaleX = static_cast<float>(SetupConfig.Width) / 1024.0f;
    ScreenScaleY = static_cast<float>(SetupConfig.Height) / 768.0f;
    // Ships give way to their collision meshes for the whole run.
    bShowLowpoly = SetupConfig.ShowLowpoly != 0;

    if (tGameIniTable* ini = GameIniTable()) {
        ini->SetSetting("nozzlesEnable", SetupConfig.NozzlesEnable ? "1" : "0");
        ini->SetSetting("showBSpheres", SetupConfig.ShowBSpheres ? "1" : "0");
    }

    Stage("MainWindow create");
    CreateMainWindow(TextVar(iniVars, "win.caption"));
    // Read beside the device's creation (after the driver's loading, which
    // it would only slow); the desktop's fonts take it.
    glyph::ReadSystemFacesAhead();
    // The scripts too, for their loads to take (beside the driver's loading a
    // second thread only slowed it).
    luaahead::CompileAhead(fs::Resolve(DataPath + "Scripts"));

    const TVariant fov = spVars.Get("cam.fov");
    GameCamera->CreateCamera("generic", std::holds_alternative<float>(fov) ? std::get<float>(fov) : 0.0f);
    GameCamera->EnableZoom(1);

    Stage("D3D init");
    // The root makes its cursor and game operations from these.
    RE_InstallSceneUnits();
    FX_InstallRenderOpsMaker();
    FX_InstallShipSounds();
    PE_InstallCameraAdapterMaker();
    TEngine = static_cast<TEngineClass*>(TEngineClass::Class().Init(nullptr));
    TEngine->D3DRoutine.RE_InitDevices(Window);
    ShadersManager = new ShadersManagerClass(d3dd, PixelShaderClass::Make);
    BRUCacheMan = new BRUCacheManClass(ShipClass::Class(), TEngine);
    BRUManager = new BRUManClass();
    TEngine->CreateDrawObjects();
    PostEffectController = PostEffectControllerClass::Create(TEngine);
    TEngine->SetPostEffectController(PostEffectController);

    Stage("Desktop create");
    DeskTop = new TDeskTop();
    // Loading screens drawn standalone start from the clear colour.
    DeskTop->Links.ClearTarget = [](float r, float g, float b, float a) {
        TEngine->ClearTarget(ColorToD3DColor(TD3DXColor{r, g, b, a}));
    };
    DeskTop->Links.ClearZBuffer = [](float z) { TEngine->ClearZBuffer(z); };
    DeskTop->Links.BeginScene = [] { TEngine->BeginScene(); };
    DeskTop->Links.EndScene = [] { TEngine->EndScene(); };
    DeskTop->Links.Present = [] { TEngine->Present(); };
    DeskTop->Links.CameraSetMouseButtons = [](int32_t first, int32_t second) {
        if (GameCamera->Created()) GameCamera->SetMouseButtons(first, second);
    };
    DeskTop->Links.CameraZoom = [](float percent) {
        if (GameCamera->Created()) GameCamera->Zoom(percent);
    };
    DeskTop->Links.RequestScreenshot = [] { TEngine->RequestScreenshot(); };
    DeskTop->Create();
    IE_LinkHud();
    InputDeviceManager.Links.GetGameIntSetting = [](const std::string& name) -> int32_t {
        tGameIniTable* ini = GameIniTable();
        TBaseGameObject* node = ini ? ini->Find(name) : nullptr;
        return node ? static_cast<int32_t>(node->singleValue()) : 0;
    };
    InputDeviceManager.Links.CameraMouseMove = [](int32_t dx, int32_t dy) {
        if (GameCamera->Created()) GameCamera->MouseMove(dx, dy);
    };
    InputDeviceManager.Links.GetGameFloatSetting = [](const std::string& name) -> float {
        tGameIniTable* ini = GameIniTable();
        TBaseGameObject* node = ini ? ini->Find(name) : nullptr;
        return node ? node->singleValue() : 0.0f;
    };
    InputDeviceManager.Links.SetGameIntSetting = [](const std::string& name, int32_t value) {
        if (tGameIniTable* ini = GameIniTable()) ini->SetSetting(name, rtl::IntToStr(value));
    };
    InputDeviceManager.Links.PlayerHasShip = [] { return PlayerHasShip(); };

    Stage("Engine start");
    CreateGlobalLists();
    Stage("goman.createStandartManagers");
    goman->createStandartManagers();

    Stage("SoundEngine start");
    SoundEngine = new TSoundEngine();
    SoundEngine->SetLogCallback([](const std::string& text) { ReportError(text, ""); });
    SoundEngine->Init(Window);

    Stage("Loading scripts");
    script_Init();
    luaahead::Drop();

    Stage("Run preInit");
    DeskTop->Ready = true;
    LuaMachine->RunCommand("beh_Init()");

    Stage("GameIni loading");
    tGameIniTable* ini = GameIniTable();
    if (ini) {
        ini->Load();
        ini->ApplyCommandLine(CommandLine);
    }
    if (auto* player = dynamic_cast<TPlayer*>(GetRootList("player"))) player->loadDefaultProfile();
    if (ini) ini->StartRun();
    DeskTop->Upload();
    DeskTop->RebuildAll();

    if (CommandLine.size() > 1) LuaMachine->RunCommand("iDesktop.DebugStart=1");

    Stage("Statring game");
    // Values from settings files and the command line stay data: each goes
    // into the Lua text as a quoted literal.
    const std::string profile = ini ? ini->Text("playerProfile") : std::string();
    const std::string defaultInterface = ini ? ini->Text("defaultInterface") : std::string();
    std::string curSave;
    if (TBaseGameObject* settings = GetRootList("playerSettings"))
        if (TBaseGameObject* node = settings->Find("curSave")) curSave = node->stringValue();
    LuaMachine->RunCommand("iProfiles.CurProfileId = " + LuaQuote(profile));
    LuaMachine->RunCommand("iRootMenu.BuildVersion = " + LuaQuote(iTools->GetBuildVersion()));
    LuaMachine->RunCommand("iLoading.Open({loadgame = 1, mission = 0, id = " + LuaQuote(curSave) +
                           ", onLoad = " + LuaQuote(defaultInterface) + "})");

    Tick(DeltaTime);
    ieVars.Put("con.h", TVariant(100.0f));
    DeskTop->Standalone = false;
    splash::Hide();
    SplashFreed = true;
    wnd::Show(Window);
    wnd::Raise(Window);
    IE_InitDirectInputDevices(&InputDeviceManager, Window);
}

void TCore::PumpMessages()
{
    events::THandlers handlers;
    handlers.OnClose = [this] {
        Active = 0;
        InputDeviceManager.AcquireMouse(false);
        InputDeviceManager.AcquireKeyboard(false);
        Shutdown(0);
    };
    handlers.OnMinimised = [] { Active = 0; };
    handlers.OnActivated = [] {
        InputDeviceManager.AcquireMouse(true);
        InputDeviceManager.AcquireKeyboard(true);
        Active = 1;
    };
    handlers.OnFocusLost = [] { Active = 0; };
    events::Pump(handlers);
}

namespace {

// A frame of an empty or light scene takes microseconds but counts 1 ms of
// game time: without this wait game time ran many times faster than the
// clock (and one core spun at 100 %). It caps the rate at 1000 frames a
// second; with a fixed frame time (tests) there is no wait.
void WaitOutFrameFloor(int64_t frameStamp)
{
    if (FixedFrameTime()) return;
    const int64_t earliest = frameStamp + sys::PerformanceFrequency() / 1000;
    if (sys::PerformanceCounter() < earliest) sys::SleepUntil(earliest);
}

}  // namespace

void TCore::MainLoop()
{
    // On the clock a clip's decoding never holds the frame up; with a fixed
    // frame time each frame waits for its picture, so runs repeat.
    video::SetRealTime(!FixedFrameTime());
    for (;;) {
        if (Active) {
            WaitOutFrameFloor(FrameStamp);
            Frame();
        } else {
            sys::SleepMs(1000);
        }
        PumpMessages();
        DeliverPendingReports();
    }
}

void TCore::Frame()
{
    int64_t now = sys::PerformanceCounter();
    float measured = static_cast<float>(static_cast<double>(now - FrameStamp) * 1000.0 /
                                        static_cast<double>(sys::PerformanceFrequency()));
    if (auto fixed = FixedFrameTime()) measured = *fixed;
    DeltaTime = ClampFrameTime(measured);
    FrameStamp = now;
    iTools->FrameTiming(DeltaTime);
    DeltaTime *= TimeScale;
    CoreFrameTime = DeltaTime;

    // Each step guarded like the tick's: a fault escaping one reached CoreMain
    // and was reported as a start-up fault, naming nothing.
    const auto ms = static_cast<int32_t>(DeltaTime);
    GuardedStep("TCore.Frame: InputDeviceManager.Update", [this] { InputDeviceManager.Update(DeltaTime); });
    GuardedStep("TCore.Frame: TCore.Tick", [this] { Tick(DeltaTime); });
    if (SoundEngine) GuardedStep("TCore.Frame: SoundEngine.Tick", [ms] { SoundEngine->Tick(ms); });

    GuardedStep("TCore.Frame: TEngine.BeginScene", [] { TEngine->BeginScene(); });
    if (!DeskTop->SceneOff) GuardedStep("TCore.Frame: TEngine.RenderFrame", [] { TEngine->RenderFrame(); });
    GuardedStep("TCore.Frame: DeskTop.Tick", [ms] { DeskTop->Tick(ms); });
    GuardedStep("TCore.Frame: DeskTop.RebuildVisible", [] { DeskTop->RebuildVisible(); });
    GuardedStep("TCore.Frame: DeskTop.Draw", [] { DeskTop->Draw(); });
    GuardedStep("TCore.Frame: TEngine.EndScene", [] { TEngine->EndScene(); });
    GuardedStep("TCore.Frame: TEngine.Present", [] { TEngine->Present(); });
    if (RenderFrameCounter) RenderFrameCounter->IncFrame();
    GuardedStep("TCore.Frame: EODestroyManager.Process", [] { EODestroyManager().Process(); });
}

void TCore::Tick(float)
{
    const float dt = DeltaTime;
    const bool paused = GamePaused();
    if (DeskTop && (DeskTop->DesktopMode == 1 || DeskTop->DesktopMode == 9) && !DeskTop->MouseRotate)
        Env.ControlPlayerShip();
    GuardedAs("TCore.Tick: CreatedObjects.Tick AV", [] { TickList("created"); });
    GuardedAs("TCore.Tick: LinkedObjects.Tick AV", [] { TickList("linked"); });
    GuardedAs("TCore.Tick: CreatedObjects2.Tick AV", [] { TickList("created2"); });
    if (!paused) {
        GuardedAs("TCore.Tick: tickedObjects.Tick AV", [] { TickList("ticked"); });
        GuardedAs("TCore.Tick: TickPhys AV", [dt] {
            for (float slice : PhysicsSlices(dt)) Env.TickPhys(slice);
        });
    }
    GuardedAs("TCore.Tick: PackedObjects.pack AV", [] { TickList("packed"); });
    GuardedAs("TCore.Tick: deletedObjects.Tick AV", [] { TickList("deleted"); });
    TEngine->SortChilds();
    TBaseRenderUnit* planetSystem = nullptr;
    if (Env.GetPlanetSystem(planetSystem))
        GuardedAs("TCore.Tick: psys.SmartTransform AV", [planetSystem] { planetSystem->SmartTransform(nullptr); });
    GuardedAs("TCore.Tick: TEngine.SmartTransform AV", [] { TEngine->SmartTransform(nullptr); });
    GameCamera->Tick(dt);
    GuardedAs("TCore.Tick: IUpdaterTicks AV", [dt] {
        int32_t steps = 0;
        IUpdaterTicks->Tick(steps, dt);
    });
    GuardedAs("TCore.Tick: MakeTicks AV", [dt] { TEngine->MakeTicks(dt); });
    if (!paused) {
        try {
            if (auto total = AccumulateScriptTick(ScriptTickAccum, dt)) ScriptObjTick(static_cast<int32_t>(*total));
        } catch (const EShutdownRequested&) {
            throw;
        } catch (...) {
            ReportError("TEnv.Tick: script_objTick AV", "mhl");
        }
    }
}

void TCore::Shutdown(int exitCode)
{
    // A fault inside the shut-down (say in iProfiles.Save()) comes back here:
    // go straight to the end instead of running the steps again.
    if (ShuttingDown_) {
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(exitCode != 0 ? exitCode : 1);
    }
    ShuttingDown_ = true;
    // The quit event that started this may still be queued: it must not cut
    // the profile and settings saves below short.
    if (LuaMachine) LuaMachine->SetQuitCheck(nullptr);
    int code = exitCode;
    try {
        if (SoundEngine) SoundEngine->StopThread();
        if (Statistics) Statistics->Summarize();
        if (LuaMachine) LuaMachine->RunCommand("iProfiles.Save()");
        if (tGameIniTable* ini = GameIniTable()) ini->Save();
        NotifyAllSubscribers(EM_SENDER_DELETED, 0);
        FastLogFlushMan().FlushAllAndFree();
        if (TEngine) TEngine->StopCapture();
        if (AsyncObjectsMan) AsyncObjectsMan->Free();
        EODestroyManager().Process();
        EODestroyManager().FreeList();
        if (SoundCore) SoundCore->Close();  // last: the sound thread is long gone
    } catch (...) {
        if (code == 0) code = 1;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(code);
}

int CoreMain(int argc, char** argv)
{
    MarkMainThread();
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        Core = new TCore();
        Core->Startup(args);
        Core->MainLoop();
    } catch (const EShutdownRequested&) {
        return 1;
    } catch (const std::exception& e) {
        // Nothing in start-up is guarded; an escaping fault still ends with a
        // message and a failure status.
        ReportError(std::string("TCore.Startup fault: ") + e.what(), "mh");
    } catch (...) {
        ReportError("TCore.Startup fault", "mh");
    }
    return 1;
}
