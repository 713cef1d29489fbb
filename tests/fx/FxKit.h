#pragma once
// A world for effect tests: the root render unit, the effect pools, a real
// Lua host with the table fx and the script helpers length and
// GetGameTable, the game settings the effects read and a sound engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/LuaMachine.h"
#include "core/misc.h"
#include "fx/FX_Base.h"
#include "fx/FX_Library.h"
#include "render/BRUTestKit.h"
#include "render/DeviceKit.h"
#include "render/RE_MeshTable.h"
#include "render/RE_TEngine.h"
#include "render/RootTestKit.h"
#include "sound/SE_SoundEngine.h"
#include "support/SettingsTable.h"
#include "support/TestSupport.h"

namespace fxkit {

// The keys every emitter template needs (Lua table fields), one particle of
// the template "fxkit_p" each.
inline const char* const kEmitterKeys =
    "numParticles = '1', vmax = '1', vmin = '1', MaxSize = '1', MinSize = '1', MaxLifeTime = '1', "
    "MinLifeTime = '1', particleID = 'fxkit_p', color = 'FFFFFFFF', friction = '0', frequency = '10'";
// The particle template they name.
inline const char* const kEmitterParticle = "fx.fxkit_p = {id = 'fxkit_p', type = 'particle'} ";

// Only the settings answer; effects start with full effects on.
struct TSettings : yorv_test::TSettingsTable {
    TSettings() { Values["poorfx"] = "0"; }
};

class TFxTest : public devkit::TRecordTest {
protected:
    void SetUp() override
    {
        devkit::TRecordTest::SetUp();
        Root = static_cast<TEngineClass*>(TEngineClass::Class().Init(nullptr));
        TEngine = Root;
        Man = new BRUManClass();
        FX_RegisterScriptFunctions();
        Lua.Init();
        Lua.SetErrorEcho(false);
        LuaMachine = &Lua;
        // GetGameTable answers the keys in the order of fxorder.
        Lua.RunCommand(
            "function length(t) if type(t) ~= 'table' then return 0 end local n = 0 "
            "for _ in pairs(t) do n = n + 1 end return n end "
            "function GetGameTable(name) local s = '' for _, k in ipairs(fxorder) do s = s .. k .. '^' end "
            "return s end fx = {} fxorder = {}");
        SavedTable_ = GameMeshTable;
        GameMeshTable = &Settings;
        SavedSound_ = SoundEngine;
        SoundEngine = &Sound;
    }
    void TearDown() override
    {
        if (HasFailure()) std::fprintf(stderr, "reports:\n%s", roottest::ReportsText().c_str());
        FreeTemplates();
        if (Root->DiscardBRU()) Root->Free();
        TEngine = nullptr;
        EODestroyManager().Process();
        delete Man;
        EODestroyManager().Process();
        GameMeshTable = SavedTable_;
        SoundEngine = SavedSound_;
        LuaMachine = nullptr;
        devkit::TRecordTest::TearDown();
    }
    void FreeTemplates()
    {
        std::vector<TBaseRenderUnit*> list = FXTemplateList();
        FXTemplateList().clear();
        FXNozzleJetList().clear();
        for (TBaseRenderUnit* t : list)
            if (t->DiscardBRU()) t->Free();
        EODestroyManager().Process();
    }
    // Runs Lua text; its own errors fail the test.
    void Run(const std::string& text)
    {
        if (std::exception_ptr e = Lua.DoString(text)) ADD_FAILURE() << "lua: " << text;
    }
    std::string Eval(const std::string& expr) { return LuaEvalStr(expr); }
    std::string HandleText(const TEngineObject* o) const
    {
        return IntToStr32(static_cast<int32_t>(o ? o->Handle() : 0));
    }
    TBaseRenderUnit* Template(const std::string& key)
    {
        const std::string hex = Eval(FxEntryExpr(key) + ".hex");
        return hex.empty() ? nullptr : FindObjectByHandleAs<TBaseRenderUnit>(static_cast<uint32_t>(std::stoi(hex)));
    }

    TEngineClass* Root = nullptr;
    BRUManClass* Man = nullptr;
    TLuaMachine Lua;
    TSettings Settings;
    TSoundEngine Sound;

private:
    IGameMeshTable* SavedTable_ = nullptr;
    ISoundEngine* SavedSound_ = nullptr;
};

}  // namespace fxkit
