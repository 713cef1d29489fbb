#pragma once
// Effect tests with the scene's helpers and killers, a ship with helper "h1",
// and templates defined from Lua text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fx/FX_Burst.h"
#include "fx/FX_Particles.h"
#include "fx/FxKit.h"
#include "scene/RE_DynamicPosition.h"
#include "scene/RE_Helper.h"
#include "scene/RE_Killer.h"

namespace emitterkit {

class TEmitterTest : public fxkit::TFxTest {
protected:
    void SetUp() override
    {
        fxkit::TFxTest::SetUp();
        RE_InstallHelperMakers();
        RE_InstallKillerMaker();
        Ship = brutest::Make(Root, "ship");
        Ship->_Set(BRU_SHIP);
        Ship->AddHelper("h1", {});
        Place(Ship, 100);
    }
    // Lua text defining fx entries (keys listed in order), then the library loads.
    void Load(const std::string& lua, const std::vector<std::string>& order)
    {
        std::string list;
        for (const std::string& k : order) list += LuaQuote(k) + ",";
        Run(lua + " fxorder = {" + list + "}");
        LoadFxTemplates();
    }
    void Place(TBaseRenderUnit* u, float x)
    {
        TD3DXMatrix m = IdentityMatrix;
        m._41 = x;
        u->SetLocalMatrix(m);
        Root->SmartTransform(nullptr);
    }
    TBaseRenderUnit* Spawn(const std::string& key, std::vector<std::string> tail)
    {
        std::vector<std::string> list = {"", HandleText(Template(key))};
        list.insert(list.end(), tail.begin(), tail.end());
        return FXSpawn(list);
    }
    // One frame of the tree: ticks, then the dead go.
    void Frame(float dt = 20)
    {
        Root->MakeTicks(dt);
        Root->CleanAndRemoveZeroElementsFromChildsBRUList();
        EODestroyManager().Process();
    }
    std::string ShipH() const { return HandleText(Ship); }

    TBaseRenderUnit* Ship = nullptr;
};

}  // namespace emitterkit
