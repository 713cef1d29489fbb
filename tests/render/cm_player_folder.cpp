// A collision-mesh cache written while a game folder is set lands in the
// player's folder (the working one), never over the shipped file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/fs.h"
#include "render/CM_Writer.h"
#include "support/TestSupport.h"

namespace {

TEST(CMPlayerFolder, TheCacheGoesToThePlayersFolder)
{
    const std::string base = yorv_test::MakeTempDir();
    const std::string game = base + "/game", player = base + "/player";
    std::filesystem::create_directories(game + "/Models");
    std::filesystem::create_directories(player);
    std::ofstream(game + "/Models/hull.cm2", std::ios::binary) << "shipped";
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(player);
    fs::SetGameFolder(game);
    fs::SetGameReadOnly(true);
    CMSceneClass scene;
    const bool saved = scene.SaveToFile("models/HULL.cm2");
    fs::SetGameReadOnly(false);
    fs::SetGameFolder("");
    std::filesystem::current_path(old);
    EXPECT_TRUE(saved);
    EXPECT_TRUE(std::filesystem::exists(player + "/models/HULL.cm2"));
    std::string text;
    std::ifstream(game + "/Models/hull.cm2") >> text;
    EXPECT_EQ(text, "shipped");
}

}  // namespace
