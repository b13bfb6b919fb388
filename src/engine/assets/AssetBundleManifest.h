// The bundle manifest: every bundle of a build and, for each, the bundles it needs. The bundle tool
// writes it as the asset "AssetBundleManifest" of the manifest bundle; names are logical bundle names
// in lower case.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"

namespace engine {

class AssetBundleManifest final : public Object {
public:
    struct Entry {
        std::vector<std::string> direct;
        std::vector<std::string> all;
    };

    explicit AssetBundleManifest(std::string name = "AssetBundleManifest") : Object(std::move(name)) {}

    void Add(std::string bundle, std::vector<std::string> direct, std::vector<std::string> all);

    // Every bundle, in the manifest's order.
    std::vector<std::string> GetAllAssetBundles() const { return _order; }
    // The bundles `bundle` needs directly or indirectly (itself excluded); empty for an unknown bundle.
    std::vector<std::string> GetAllDependencies(std::string_view bundle) const;
    // The bundles that `bundle`'s own assets refer to.
    std::vector<std::string> GetDirectDependencies(std::string_view bundle) const;

    std::shared_ptr<Object> CloneObject() const override;

private:
    std::vector<std::string> _order;
    std::map<std::string, Entry, std::less<>> _entries;
};

}  // namespace engine
