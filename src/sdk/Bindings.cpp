// What scripts see of the SDK bridge: `SDKManager` (the bridge component, its pickers and its listener)
// and the SDK object `SDKManager.TesselApi` (the platform SDK's operations, its dictionary and login
// state). docs/script-api/sdk.md lists the members.
#include <chrono>

#include "engine/script/Binder.h"
#include "sdk/SDKBase.h"
#include "sdk/SDKManager.h"

namespace engine::script::bindings {

void sdk(LuaEnv& env) {
    Class<SDKBase>(env, "SDKBase")
        .Method("AfSdk_Event", &SDKBase::AfSdk_Event)
        .Method("QuitNow", &SDKBase::QuitNow)
        .Method("PhotoUI", &SDKBase::PhotoUI)
        .Method("AudioUI", &SDKBase::AudioUI)
        .Method("VideoUI", &SDKBase::VideoUI)
        .Method("OpenQuitPanel", &SDKBase::OpenQuitPanel)
        .Method("IsSdkLoginIn", &SDKBase::IsSdkLoginIn)
        .Method("GetLiuHai", &SDKBase::GetLiuHai)
        .Method("GetSafeInsets", &SDKBase::GetSafeInsets)
        .Method("IsFullScreen", &SDKBase::IsFullScreen)
        .Method("HasRight", &SDKBase::HasRight)
        .Method("CanAskRight", &SDKBase::CanAskRight)
        .Method("RegisterRight", &SDKBase::RegisterRight)
        // The moment is given in seconds since 1970-01-01 UTC (os.time() of the scripts).
        .Method("NotificationMessage",
                [](SDKBase& sdk, int id, const std::string& title, const std::string& content,
                   double unixSeconds, bool isRepeatDay) {
                    auto moment = engine::WallClock::TimePoint(
                        std::chrono::duration_cast<engine::WallClock::TimePoint::duration>(
                            std::chrono::duration<double>(unixSeconds)));
                    sdk.NotificationMessage(id, title, content, moment, isRepeatDay);
                })
        .Method("CleanNotification", &SDKBase::CleanNotification)
        .Method("SetSdkLog", &SDKBase::SetSdkLog)
        .Method("GetDic", &SDKBase::GetDic)
        .Method("SetDic", &SDKBase::SetDic)
        .Method("IsSdkLogin", &SDKBase::IsSdkLogin)
        .Method("FileUI", &SDKBase::FileUI)
        .Field("SdkLoginType", &SDKBase::SdkLoginType);

    Class<SDKManager, engine::Behaviour>(env, "SDKManager")
        .Function("GetInstance", &SDKManager::GetInstance)
        .Method("Listen", &SDKManager::Listen)
        .Method("PhotoUI", &SDKManager::PhotoUI)
        .Method("AudioUI", &SDKManager::AudioUI)
        .Method("VideoUI", &SDKManager::VideoUI)
        .Method("JavaEvent", &SDKManager::JavaEvent)
        .Method("SetPhoto", &SDKManager::SetPhoto)
        .Method("SetAudio", &SDKManager::SetAudio)
        .Method("SetVideo", &SDKManager::SetVideo)
        .Method("GetPhonePath", &SDKManager::GetPhonePath)
        .Field("TesselApi", &SDKManager::TesselApi)
        .Field("CallBack", &SDKManager::CallBack);
}

}  // namespace engine::script::bindings
