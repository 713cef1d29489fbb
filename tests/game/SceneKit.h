#pragma once
// A planet system built by hand under "scene", with Lua stand-ins that record
// every call of the world loading into the table calls ("|" between calls,
// table arguments as their fields sorted, strings quoted).
#include <string>

#include "PlayerKit.h"
#include "game/ge_parts.h"
#include "game/ge_scene.h"
#include "game/ge_settings.h"
#include "scene/RE_Helper.h"

namespace scenetest {

class SceneKit : public playertest::PlayerKit {
protected:
    void SetUp() override
    {
        RE_InstallHelperMakers();
        PlayerKit::SetUp();
        M.RunCommand(R"lua(
            local function show(v)
              if type(v) == "string" then return string.format("%q", v) end
              if type(v) ~= "table" then return tostring(v) end
              local keys = {}
              for k in pairs(v) do keys[#keys + 1] = k end
              table.sort(keys)
              local out = {}
              for _, k in ipairs(keys) do out[#out + 1] = k .. "=" .. show(v[k]) end
              return "{" .. table.concat(out, ",") .. "}"
            end
            function rec(name, ...)
              local t = {}
              for i = 1, select("#", ...) do t[#t + 1] = show((select(i, ...))) end
              calls[#calls + 1] = name .. "(" .. table.concat(t, ",") .. ")"
            end
            for _, f in ipairs({"CreateObj", "addTrigger", "createGlobalObj", "updateLocSpheres",
                                "updateGlobalHelpers", "updateLocalHelpers", "loadLocationFiles",
                                "addPlayerShip", "toBlack", "realLoadLocation", "loadScene",
                                "engine_CreatePlanetSystem", "engine_AssignLocationToUHelper",
                                "engine_PhCommand"}) do
              _G[f] = function(...) rec(f, ...) end
            end
            LocHex = {}
            function engine_LoadLocation(m) rec("engine_LoadLocation", m) return LocHex[m] or "0" end
            camera = { fluctuation = function() rec("camera.fluctuation") end }
            loc = setmetatable({}, { __index = function(_, k) return function() rec("loc", k) end end })
            iSubtitles = { Start = function(self, p) rec("iSubtitles:Start", p) end }
            paths = { data = "data/" }
            function updatePlayerShip() end
        )lua");
        // Counted apart from calls, so ClearCalls does not set it back to 0.
        GameHudLinks().UpdateLoadingBar = [this] { ++Bars; };
        GameHudLinks().BindTacticMap = [this] { M.RunCommand("rec('BindTacticMap')"); };
        GameHudLinks().SetMinimap = [this](const std::string& image, int32_t dx, int32_t dy, float angle, float inv) {
            // The numbers become Lua source text first: an angle of 0.5 is written as 0.500000,
            // which Lua reads back as the number 0.5.
            M.RunCommand("rec('SetMinimap', " + LuaQuote(image) + ", " + std::to_string(dx) + ", " +
                         std::to_string(dy) + ", " + std::to_string(angle) + ", " + std::to_string(inv) + ")");
        };
        Scene = GetRootList("scene");
        ASSERT_NE(dynamic_cast<TGameScene*>(Scene), nullptr);
        ClearCalls();
    }
    void TearDown() override
    {
        // Prints the engine's reports just for a failed test, while they are still at hand, to
        // show why a load stopped.
        if (HasFailure())
            for (const TReportRecord& r : yorv_test::Reports()) std::fprintf(stderr, "report: %s\n", r.Message.c_str());
        GameHudLinks() = {};
        PlayerKit::TearDown();
    }
    TGameSubsystem* Subsystem(const std::string& name, const std::string& mesh = "sys.cm")
    {
        auto* sub = NewGameNode<TGameSubsystem>(name, Scene);
        sub->Find("mesh")->stringUpdate(mesh);
        return sub;
    }
    TGameLocation* Location(TGameSubsystem* sub, const std::string& name, const std::string& mesh = "")
    {
        auto* loc = NewGameNode<TGameLocation>(name, sub->Locations());
        // Without a mesh the name supplies it: Location(sub, "l1") gets "l1.cm".
        loc->Find("mesh")->stringUpdate(mesh.empty() ? name + ".cm" : mesh);
        return loc;
    }
    // A helper of kind ("gen", "trigger", "anchor", "mesh"): a single one, or
    // a group with children.
    void Helper(TBaseGameObject* owner, const char* kind, const std::string& name,
                std::initializer_list<const char*> children = {})
    {
        TBaseGameObject* list = owner->Find("helpers")->Find(kind);
        // No children means a single helper, so a group without children cannot be made this way.
        // A single helper is a string node, a group is a list with an integer node for each child.
        if (children.size() == 0) {
            NewGameNode<TGameObjectStringParam>(name, list);
            return;
        }
        auto* group = NewGameNode<TBaseGameObjectList>(name, list);
        for (const char* c : children) NewGameNode<TGameObjectIntParam>(c, group);
    }
    void Set(TBaseGameObject* node, const char* child, const std::string& value)
    {
        node->Find(child)->stringUpdate(value);
    }
    // Throws when the text does not begin with a number; "12.7" gives 12.
    int32_t Int(TBaseGameObject* node, const char* child) { return std::stoi(node->Find(child)->stringValue()); }
    // A location unit (with "mission:start" when asked) that engine_LoadLocation
    // answers for mesh.
    TBaseRenderUnit* LocationUnit(const std::string& mesh, bool missionStart)
    {
        TBaseRenderUnit* u = Body(nullptr, 1);
        // StartHelper keeps its earlier value when no start point is asked for.
        if (missionStart) StartHelper = u->AddUHelper("mission:start", {0, 0, 0}, 1);
        // The loader gets the unit's handle as text. A mesh that was not registered here gets "0",
        // so call this before the load.
        M.RunCommand("LocHex[" + LuaQuote(mesh) + "] = " + LuaQuote(std::to_string(u->Handle())));
        return u;
    }

    TBaseGameObject* Scene = nullptr;
    TBaseRenderUnit* StartHelper = nullptr;
    int Bars = 0;
};

}  // namespace scenetest
