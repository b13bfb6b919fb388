// Persisted settings survive a restart; a save that dies before its rename leaves the old values.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/Files.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/testing/World.h"

namespace engine {
namespace {

TEST(PlayerPrefs, ValuesSurviveARestart) {
    testing::World world;
    PlayerPrefs::SetInt("UserAgreement", 1);
    PlayerPrefs::SetFloat("Volume", 0.75f);
    PlayerPrefs::SetString("UserID", "玩家-42");
    world.Step(0.1);  // a frame that changed settings saves them at its end
    EXPECT_FALSE(PlayerPrefs::IsDirty());
    world.Restart();
    EXPECT_EQ(PlayerPrefs::GetInt("UserAgreement"), 1);
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("Volume"), 0.75f);
    EXPECT_EQ(PlayerPrefs::GetString("UserID"), "玩家-42");
    // A key read as another type gives the default.
    EXPECT_EQ(PlayerPrefs::GetInt("UserID", -1), -1);
    EXPECT_EQ(PlayerPrefs::GetString("Missing", "none"), "none");
    PlayerPrefs::DeleteKey("Volume");
    PlayerPrefs::Save();
    world.Restart();
    EXPECT_FALSE(PlayerPrefs::HasKey("Volume"));
    EXPECT_TRUE(PlayerPrefs::HasKey("UserID"));
}

TEST(PlayerPrefs, ASaveInterruptedBeforeTheRenameLeavesTheOldValues) {
    testing::World world;
    PlayerPrefs::SetInt("Level", 3);
    ASSERT_TRUE(PlayerPrefs::Save());
    PlayerPrefs::SetInt("Level", 4);
    std::string leftover;
    files::SetBeforeRenameHookForTesting([&](const std::string& temp) {
        leftover = temp;
        throw std::runtime_error("process died");
    });
    EXPECT_FALSE(PlayerPrefs::Save());
    EXPECT_TRUE(PlayerPrefs::IsDirty());   // still to be saved
    EXPECT_TRUE(files::Exists(leftover));  // the half-done save's temporary file is all that changed
    world.Crash();
    EXPECT_EQ(PlayerPrefs::GetInt("Level"), 3);
}

TEST(PlayerPrefs, AnUnreadableFileIsKeptAsideAndSettingsStartEmpty) {
    testing::World world;
    std::string path = PlayerPrefs::FilePath();
    files::EnsureDirectory(path.substr(0, path.find_last_of('/')));
    files::WriteAtomic(path, "{\"values\": {\"Level\": {\"i\": 3}");  // truncated
    EXPECT_EQ(PlayerPrefs::GetInt("Level", -1), -1);
    EXPECT_TRUE(files::Exists(path + ".corrupt"));
    EXPECT_TRUE(world.Log().Contains(LogType::Warning, "could not be read"));
    PlayerPrefs::SetInt("Level", 5);
    ASSERT_TRUE(PlayerPrefs::Save());
    world.Restart();
    EXPECT_EQ(PlayerPrefs::GetInt("Level"), 5);
}

TEST(PlayerPrefs, SettingsOfTheOldPlaceAreMovedIntoTheirFolderAndSurviveEmptyingTheDirectory) {
    testing::World world;
    const std::string old = files::Join(world.PersistentData(), "playerprefs.json");
    files::WriteAtomic(old, R"({"version": 1, "values": {"UserAgreement": {"i": 1}}})");
    EXPECT_EQ(PlayerPrefs::GetInt("UserAgreement"), 1);
    world.Step(0.1);
    EXPECT_FALSE(files::Exists(old));
    EXPECT_TRUE(files::Exists(PlayerPrefs::FilePath()));
    // What the hot update does when the package is too old: every file directly in the directory goes.
    for (const auto& entry : std::filesystem::directory_iterator(world.PersistentData())) {
        if (entry.is_regular_file()) {
            std::filesystem::remove(entry.path());
        }
    }
    world.Restart();
    EXPECT_EQ(PlayerPrefs::GetInt("UserAgreement"), 1);
}

}  // namespace
}  // namespace engine
