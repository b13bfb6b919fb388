// The hot update as the bundles reach it (BundleUpdates): the repackaging rule and the
// download-while-playing task of the hot-update manager. The host stands above both and installs it
// when it starts, so that bundle loads of the scripts find files that are still being downloaded.
#pragma once

#include "bundles/BundleUpdates.h"

class HotFixBundleUpdates final : public BundleUpdates {
public:
    bool IsMaJia(const std::string& name) const override;
    bool HasPendingDownloads() const override;
    bool IsHotFixFile(const std::string& name) const override;
    void LoadHoxFixFile(const std::string& name, Delivered delivered) override;
    void SequenceHoxFixFile(const std::string& name) override;
};
