// The bundles' view of the hot-update manager.
#include "launch/host/HotFixBundleUpdates.h"

#include "hotfix/HotFixManager.h"

// Passes the bundles' questions and requests on to the hot-update manager that is current at the
// time of each call, and keeps no pointer between calls. Without a manager the questions answer
// false and the requests do nothing.
bool HotFixBundleUpdates::IsMaJia(const std::string& name) const {
    auto manager = HotFixManager::Current();
    return manager && manager->IsMaJia(name);
}

bool HotFixBundleUpdates::HasPendingDownloads() const {
    auto manager = HotFixManager::Current();
    return manager && !manager->IsHoxFixComplete();
}

bool HotFixBundleUpdates::IsHotFixFile(const std::string& name) const {
    auto manager = HotFixManager::Current();
    return manager && manager->IsHotFixFile(name);
}

void HotFixBundleUpdates::LoadHoxFixFile(const std::string& name, Delivered delivered) {
    auto manager = HotFixManager::Current();
    if (!manager) {
        // `delivered` is not called on this path.
        return;
    }
    manager->LoadHoxFixFile(
        name, [delivered = std::move(delivered)](HotFixEvent event, const std::string& bytes) {
            // An empty std::function would throw when called, so a request without a callback is
            // accepted. Events other than Complete arrive as false.
            if (delivered) {
                delivered(event == HotFixEvent::Complete, Bytes(bytes.begin(), bytes.end()));
            }
        });
}

void HotFixBundleUpdates::SequenceHoxFixFile(const std::string& name) {
    if (auto manager = HotFixManager::Current()) {
        manager->SequenceHoxFixFile(name);
    }
}
