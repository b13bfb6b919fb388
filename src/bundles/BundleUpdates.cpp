// The hot update's side as the bundles reach it.
#include "bundles/BundleUpdates.h"

#include "engine/core/Statics.h"

namespace {

std::shared_ptr<BundleUpdates>& Installed() {
    static std::shared_ptr<BundleUpdates> updates;
    return updates;
}

// Releases this holder's share of the implementation; from then on Current gives null and both
// shorthands answer false.
engine::StaticReset g_reset{[] { Installed().reset(); }};

}  // namespace

void BundleUpdates::Install(std::shared_ptr<BundleUpdates> updates) {
    Installed() = std::move(updates);
}

// The raw pointer carries no ownership: fetch it for each use, since a later Install or reset can
// destroy the object.
BundleUpdates* BundleUpdates::Current() {
    return Installed().get();
}

bool BundleUpdates::MaJia(const std::string& name) {
    BundleUpdates* u = Current();
    return u != nullptr && u->IsMaJia(name);
}

bool BundleUpdates::Pending(const std::string& name) {
    BundleUpdates* u = Current();
    return u != nullptr && u->IsHotFixFile(name);
}
