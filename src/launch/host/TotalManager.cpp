// The script host: the single instance and the sound slot.
#include "launch/host/TotalManager.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Statics.h"
#include "hotfix/HotFixManager.h"
#include "launch/host/HotFixBundleUpdates.h"
#include "ui/ButtonSound.h"

std::shared_ptr<TotalManager> TotalManager::_instance;

namespace {
// The hot update ends by creating the script host, which stands above it.
const bool g_hostInstalled = (HotFixManager::SetScriptHostFactory([] { TotalManager::GetInstance(); }), true);
}  // namespace
// The reset of process state drops the host.
engine::StaticReset TotalManager::_reset{[] { _instance.reset(); }};

std::shared_ptr<TotalManager> TotalManager::GetInstance() {
    if (engine::IsNull(_instance)) {
        _instance.reset();
        auto object = engine::SceneObject::Create("TotalManager");
        engine::DontDestroyOnLoad(object.get());
        _instance = object->AddComponent<TotalManager>();
    }
    return _instance;
}

TotalManager::TotalManager() {
    if (!engine::IsNull(_instance)) {
        engine::ThrowSingletonError();
    }
}

TotalManager::~TotalManager() = default;

void TotalManager::Awake() {
    // The bundles the scripts load find the files the hot update is still downloading.
    if (BundleUpdates::Current() == nullptr) {
        BundleUpdates::Install(std::make_shared<HotFixBundleUpdates>());
    }
    // A host added to an object by other means than GetInstance is the host as well.
    if (engine::IsNull(_instance)) {
        _instance = SharedAs<TotalManager>();
    }
    // The client's buttons play their click sound through the host.
    Brindle::UI::ButtonSound::SetPlayer(&TotalManager::PlaySound);
}

void TotalManager::OnDestroy() {
    if (_instance.get() == this) {
        _instance.reset();
        Brindle::UI::ButtonSound::SetPlayer(nullptr);
    }
}

void TotalManager::PlaySound(int id) {
    if (!engine::IsNull(_instance) && _instance->_soundPlay) {
        _instance->_soundPlay(id);
    }
}
