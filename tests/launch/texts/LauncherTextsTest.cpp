// The launcher texts: the language chosen by the channel once, placeholders, the texts the launcher must
// show exactly, and the log facade.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/testing/World.h"
#include "launch/paths/AssetDataPath.h"
#include "launch/texts/L.h"
#include "launch/texts/LanguageConfig.h"

namespace {

// Checks the launcher texts through L::Language, which looks up a number in a table whose language
// follows AssetDataPath::ChannelStatus at the moment the table is built. Tests that need a certain
// language therefore set the channel after constructing a World and before the first lookup. The
// others cover placeholder filling, the set of valid numbers and the switch that lets L::Log
// write.
TEST(LauncherTexts, ChannelChoosesTheLanguage) {
    struct Case {
        int channel;
        const char* confirm;  // text 16
        const char* title;    // text 15
    };
    const Case cases[] = {
        {1, "确定", "更新提示"},
        {2, "確定", "更新提示"},
        {3, "확인", "업데이트알림"},
        {4, "确定", "更新提示"},
        {5, "Đồng ý", "Nhắc nhở cập nhật"},
        // Channels outside 1 to 5 read simplified Chinese.
        {0, "确定", "更新提示"},
        {9, "确定", "更新提示"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        // A new World per row is what lets the next channel take effect. Within one World the
        // first lookup fixes the language, so the second row would still read the texts of the
        // first.
        engine::testing::World world;
        AssetDataPath::ChannelStatus = c.channel;
        EXPECT_EQ(L::Language(16), c.confirm);
        EXPECT_EQ(L::Language(15), c.title);
    }
}

TEST(LauncherTexts, PlaceholderTakesTheParameter) {
    engine::testing::World world;
    EXPECT_EQ(L::Language(12, {"1.5MB"}), "您有1.5MB资源包需要更新，是否确定下载？");
    // Without a parameter the placeholder stays; extra parameters change nothing.
    EXPECT_EQ(L::Language(12), "您有$1资源包需要更新，是否确定下载？");
    EXPECT_EQ(L::Language(12, {"3MB", "unused"}), "您有3MB资源包需要更新，是否确定下载？");
    EXPECT_EQ(L::Language(1), "连接服务器配置...");
    EXPECT_EQ(L::Language(2), "服务器配置连接失败,请检查您的网络情况！");
}

TEST(LauncherTexts, VietnameseLabelsAndRetryQuestionExactly) {
    engine::testing::World world;
    AssetDataPath::ChannelStatus = 5;
    EXPECT_EQ(L::Language(10), "Bản nội địa: ");
    EXPECT_EQ(L::Language(11), "Bản mới nhất: ");
    EXPECT_EQ(L::Language(14), "Cập nhật tài nguyên thất bại, muốn thử lại?！");
    EXPECT_EQ(L::Language(12, {"20MB"}), "Có 20MB gói tài nguyên cần cập nhật, đồng ý tải?");
}

TEST(LauncherTexts, LanguageIsFixedWhenTheTableIsBuilt) {
    engine::testing::World world;
    AssetDataPath::ChannelStatus = 3;
    EXPECT_EQ(L::Language(18), "취소");
    // The lookup above has already built the table in Korean, so neither this change nor the
    // explicit Init below may replace it.
    AssetDataPath::ChannelStatus = 2;
    EXPECT_EQ(L::Language(18), "취소");
    LanguageConfig::Init();
    EXPECT_EQ(LanguageConfig::Dictionary.at(17), "업데이트");
}

TEST(LauncherTexts, EveryNumberOfTheTableAndNoOther) {
    engine::testing::World world;
    LanguageConfig::Init();
    std::vector<int> ids;
    for (const auto& [id, text] : LanguageConfig::Dictionary) {
        ids.push_back(id);
        EXPECT_FALSE(text.empty()) << id;
    }
    // The expected list is ascending, so sorting makes the comparison independent of the
    // dictionary's iteration order.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids,
              (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 100, 101}));
    EXPECT_THROW(L::Language(19), std::out_of_range);
    EXPECT_THROW(L::Language(0), std::out_of_range);
}

TEST(LauncherTexts, InformationLinesOnlyWithTheLogSwitch) {
    engine::testing::World world;
    // IsLog is still off at this point, so this line is dropped, while LogError writes regardless
    // of the switch.
    L::Log("quiet line");
    L::LogError("error line");
    AssetDataPath::IsLog = true;
    L::Log("loud line");

    EXPECT_FALSE(world.Log().Contains("quiet line"));
    EXPECT_TRUE(world.Log().Contains(engine::LogType::Error, "error line"));
    EXPECT_TRUE(world.Log().Contains(engine::LogType::Info, "loud line"));
}

}  // namespace
