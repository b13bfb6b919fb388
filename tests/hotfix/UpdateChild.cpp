// A client process that only runs the hot update, for the tests that kill it at random moments:
//
//   hotfix_update_child PERSISTENT STREAMING STORE_URL RES_VERSION PUBLIC_KEY FILES_IN_FLIGHT
//
// Every prompt that asks to download is accepted. Exits 0 once the script host would start, 3 when the
// update shows a one-button prompt (printing its text), 2 on bad arguments.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/core/Application.h"
#include "engine/core/Clock.h"
#include "engine/core/Player.h"
#include "engine/core/Statics.h"
#include "engine/web/WebLoader.h"
#include "hotfix/HotFixManager.h"
#include "hotfix/HotFixPrompts.h"
#include "hotfix/HotFixWork.h"
#include "launch/config/ServerConfig.h"
#include "launch/paths/AssetDataPath.h"

namespace {

bool g_done = false;
int g_exit = 0;

class AcceptingPrompts final : public HotFixPrompts {
public:
    void ShowBubbleTips(const std::string&, bool) override {}
    void ShowTipsOneKey(const std::string& text, EventUtils::EventWithBool, bool) override {
        std::fprintf(stderr, "hotfix_update_child: %s\n", text.c_str());
        g_exit = 3;
        g_done = true;
    }
    void ShowTipsTwoKey(const std::string&, EventUtils::EventWithBool event, bool) override { event(true); }
    void SetSliderShow(bool) override {}
    void SetSliderValue(float) override {}
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: hotfix_update_child PERSISTENT STREAMING STORE_URL RES_VERSION KEY N\n");
        return 2;
    }
    engine::ResetStatics();
    engine::Application::SetPersistentDataPath(argv[1]);
    engine::Application::SetStreamingAssetsPath(argv[2]);
    engine::Player player(std::make_shared<engine::RealClock>());
    AssetDataPath::GetInstance();
    AssetDataPath::IsHotFix = true;
    AssetDataPath::HotFixPlayAndDown = false;
    AssetDataPath::IsLog = false;
    ServerConfig::Resource = argv[3];
    ServerConfig::ResVersion = std::atoi(argv[4]);
    ServerConfig::ClientVersion = AssetDataPath::ClientVersion;
    HotFixManager::SignatureKey = argv[5];
    HotFixWork::FilesInFlight = std::atoi(argv[6]);
    HotFixPrompts::Install(std::make_shared<AcceptingPrompts>());
    HotFixManager::SetScriptHostFactory([] { g_done = true; });
    HotFixManager::GetInstance();
    while (!g_done && !player.QuitRequested()) {
        player.Step();
        engine::WebLoader::Instance().WaitForActivity(5);
    }
    HotFixPrompts::Install(nullptr);
    return player.QuitRequested() ? 4 : g_exit;
}
