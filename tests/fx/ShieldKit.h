#pragma once
// A world for shield-flash tests: the effects world with the scene's
// classes, a shell model "shl" (objects fx1, fx2; 30 frames, one second), a
// test clock for the ships' hit interval, and bare ships (their ellipsoid is
// the unit sphere round their centre).
#include <cstdint>
#include <string>

#include "FxKit.h"
#include "fx/FX_Shield.h"
#include "render/KeyAnimKit.h"
#include "scene/RE_GameOps.h"
#include "scene/RE_Ship.h"

namespace shieldkit {

inline int64_t& ClockNow()
{
    static int64_t now = 0;
    return now;
}
inline int64_t ClockCounter()
{
    return ClockNow();
}
inline int64_t ClockFrequency()
{
    return 1000;
}

inline std::string ShellFile(int shells)
{
    keykit::TCMFile f;
    f.Scene("shl");
    for (int i = 1; i <= shells; ++i) {
        f.ObjectBegin("fx" + std::to_string(i));
        f.VertexList({{0, 0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 0, 1, 1, 0}, {0, 1, 0, 0, 0, 1, 0, 1}});
        f.IndexList({0, 1, 2});
        keykit::Track(f, "fx" + std::to_string(i), 0, 30, 31);
        f.End(0x8);
    }
    f.Chunk(0x40000002);
    f.Chunk(0x10000000, {f.S("root"), 0, keykit::F(0), keykit::F(30)});
    keykit::Track(f, "clip", 0, 30, 2);
    f.StringTable();
    f.Eof();
    return f.Bytes();
}

class TShieldTest : public fxkit::TFxTest {
protected:
    void SetUp() override
    {
        fxkit::TFxTest::SetUp();
        RE_InstallSceneUnits();
        Saved_ = GameOpsClock();
        GameOpsClock() = {&ClockCounter, &ClockFrequency};
        ClockNow() = 0;
        Dir = yorv_test::MakeTempDir();
        yorv_test::WriteText(Dir + "/shl.cm", ShellFile(2));
        Run("mesh = {shl = {path = " + LuaQuote(Dir) + ", name = 'shl'}}");
    }
    void TearDown() override
    {
        GameOpsClock() = Saved_;
        fxkit::TFxTest::TearDown();
        CMTreeManager().Clear();
    }
    // Template "sh" with the given extra keys (Lua fields), loaded.
    FXShieldClass* Load(const std::string& fields)
    {
        Run("fx.sh = {id = 'sh', type = 'shield', mesh = 'shl', " + fields + "} fxorder = {'sh'}");
        LoadFxTemplates();
        return dynamic_cast<FXShieldClass*>(Template("sh"));
    }
    ShipClass* Ship()
    {
        auto* ship = static_cast<ShipClass*>(ShipClass::Class().Init(Root));
        Root->AddChild(ship);
        ship->SmartTransform(&IdentityMatrix);
        return ship;
    }
    std::string Dir;

private:
    TGameOpsClock Saved_;
};

}  // namespace shieldkit
