// Variable lists: declared keys and defaults, look-up ignoring case, the
// fatal texts for undeclared names, vectors, and the data paths.
#include <gtest/gtest.h>

#include "core/VarManager.h"
#include "support/TestSupport.h"

namespace {

struct TDefaultCase {
    TVarList* List;
    const char* Name;
    TVariant Expected;
};

TEST(VarList, DeclaredDefaults)
{
    const TDefaultCase cases[] = {
        {&iniVars, "sound", int32_t{-1}},
        {&iniVars, "texture_res", int32_t{-1}},
        {&iniVars, "fullscreen", int32_t{-1}},
        {&iniVars, "win.caption", std::string("Yorvane")},
        {&iniVars, "font", std::string("verdana.ttf")},
        {&iniVars, "path.data", std::string()},
        {&iniVars, "autoSaveIni", int32_t{0}},
        {&iniVars, "maxstars", int32_t{0}},
        {&spVars, "cam.fov", 0.0f},
        {&spVars, "cam.mode", std::string()},
        {&spVars, "spts", std::string()},
        {&spVars, "vis.cubemode", int32_t{0}},
        {&spVars, "env.angle.y", 0.0f},
        {&spVars, "cam.Up.z", 1.0f},
        {&spVars, "cam.Up.x", 0.0f},
        {&ieVars, "maxlag", int32_t{1000}},
        {&ieVars, "playvideo", int32_t{1}},
        {&ieVars, "i_local", std::string("rus")},
        {&ieVars, "con.h", 0.0f},
        {&ieVars, "sensitivity", 0.0f},
        {&ieVars, "i_sound_off", int32_t{0}},
        {&ieVars, "con.fontcolor.z", 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(c.List->Exists(c.Name));
        EXPECT_EQ(c.List->Get(c.Name), c.Expected);
    }
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST(VarList, TheThreeListsAreInVarLists)
{
    ASSERT_GE(VarLists.size(), 3u);
    EXPECT_EQ(VarLists[0], &spVars);
    EXPECT_EQ(VarLists[1], &ieVars);
    EXPECT_EQ(VarLists[2], &iniVars);
    EXPECT_EQ(spVars.Name(), "sp");
    EXPECT_EQ(ieVars.Name(), "ie");
    EXPECT_EQ(iniVars.Name(), "ini");
    {
        TVarList local("local");
        EXPECT_EQ(VarLists.back(), &local);
    }
    EXPECT_EQ(VarLists.back(), &iniVars);
}

TEST(VarList, NamesIgnoreCase)
{
    TVarList l("t");
    l.Declare("cam.fov", TVarType::Float);
    l.Put("CAM.FOV", 2.5f);
    EXPECT_TRUE(l.Exists("Cam.Fov"));
    EXPECT_EQ(l.Get("cam.fov"), TVariant(2.5f));
    EXPECT_EQ(spVars.Get("CAM.FOV"), spVars.Get("cam.fov"));
    l.Declare("B", TVarType::Integer);
    l.Declare("a", TVarType::Integer);
    EXPECT_EQ(l.Names(), (std::vector<std::string>{"a", "B", "cam.fov"}));
}

TEST(VarList, PutKeepsTheTypeGiven)
{
    TVarList l("t");
    l.Declare("maxlag", TVarType::Integer);
    EXPECT_EQ(l.Get("maxlag"), TVariant(int32_t{0}));
    l.Put("maxlag", std::string("fast"));
    EXPECT_EQ(l.Get("maxlag"), TVariant(std::string("fast")));
    l.Put("maxlag", 1.5f);
    EXPECT_EQ(l.Get("maxlag"), TVariant(1.5f));
}

TEST(VarList, DuplicateDeclareKeepsTheFirstValue)
{
    TVarList l("t");
    l.Declare("x", TVarType::Integer);
    l.Put("x", int32_t{7});
    l.Declare("X", TVarType::String);
    EXPECT_EQ(l.Get("x"), TVariant(int32_t{7}));
    EXPECT_EQ(l.Names().size(), 1u);
}

TEST(VarList, UndeclaredNamesAreFatalReports)
{
    TVarList l("t");
    TVariant v = int32_t{5};
    EXPECT_THROW(l.Get("nope", v), EShutdownRequested);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(v));
    EXPECT_THROW(l.Put("Missing.Var", int32_t{1}), EShutdownRequested);
    ASSERT_EQ(yorv_test::Reports().size(), 2u);
    EXPECT_EQ(yorv_test::Reports()[0].Message, "Failed TVarList.Get()\nVariable not found: nope");
    EXPECT_EQ(yorv_test::Reports()[0].Flags, "mhl");
    EXPECT_EQ(yorv_test::Reports()[1].Message, "Failed TVarList.Put()\nVariable not found: Missing.Var");
    EXPECT_EQ(yorv_test::Reports()[1].Flags, "mhl");
    EXPECT_FALSE(l.Exists("nope"));
}

TEST(VarList, Vectors)
{
    TVarList l("t");
    l.DeclareVector("cam.from", {1, 2, 3});
    for (const char* n : {"cam.from.x", "cam.from.y", "cam.from.z"})
        EXPECT_TRUE(std::holds_alternative<float>(l.Get(n))) << n;
    TVarVector v;
    l.GetVector("CAM.FROM", v);
    EXPECT_EQ(v, (TVarVector{1, 2, 3}));
    l.Put("cam.from.y", -4.5f);
    l.GetVector("cam.from", v);
    EXPECT_EQ(v, (TVarVector{1, -4.5f, 3}));
    l.PutVector("cam.from", {7, 8, 9});
    EXPECT_EQ(l.Get("cam.from.z"), TVariant(9.0f));
    // Only the three components exist.
    EXPECT_FALSE(l.Exists("cam.from"));
    TVarVector up;
    spVars.GetVector("cam.Up", up);
    EXPECT_EQ(up, (TVarVector{0, 0, 1}));
}

TEST(VarList, VarToText)
{
    EXPECT_EQ(VarToText(int32_t{-12}), "-12");
    EXPECT_EQ(VarToText(0.5f), "0.5");
    EXPECT_EQ(VarToText(std::string("data/")), "data/");
    EXPECT_EQ(VarToText(TVariant{}), "");
}

TEST(DataPaths, FromPathData)
{
    const TVariant saved = iniVars.Get("path.data");
    struct {
        TVariant Value;
        const char* Data;
        const char* Profiles;
    } cases[] = {
        {std::string(""), "", "profiles/"},
        {std::string("data/"), "data/", "data/profiles/"},
        {std::string("data"), "data/", "data/profiles/"},
        {std::string("..\\game\\"), "..\\game\\", "..\\game\\profiles/"},
    };
    for (const auto& c : cases) {
        iniVars.Put("path.data", c.Value);
        InitPaths();
        EXPECT_EQ(DataPath, c.Data);
        EXPECT_EQ(ProfilesPath, c.Profiles);
    }
    iniVars.Put("path.data", saved);
    InitPaths();
}

}  // namespace
