// The bundle manifest.
#include "engine/assets/AssetBundleManifest.h"

namespace engine {

// Keeps the bundles in two forms, a list in order of first addition and a map that the dependency
// lookups search by name. Adding a known name replaces its dependencies but keeps its place in the
// list.
void AssetBundleManifest::Add(std::string bundle, std::vector<std::string> direct,
                              std::vector<std::string> all) {
    if (_entries.count(bundle) == 0) {
        _order.push_back(bundle);
    }
    _entries[std::move(bundle)] = Entry{std::move(direct), std::move(all)};
}

std::vector<std::string> AssetBundleManifest::GetAllDependencies(std::string_view bundle) const {
    auto it = _entries.find(bundle);
    return it == _entries.end() ? std::vector<std::string>{} : it->second.all;
}

std::vector<std::string> AssetBundleManifest::GetDirectDependencies(std::string_view bundle) const {
    auto it = _entries.find(bundle);
    return it == _entries.end() ? std::vector<std::string>{} : it->second.direct;
}

std::shared_ptr<Object> AssetBundleManifest::CloneObject() const {
    // The members are copied by value, so a later Add on the clone leaves this manifest unchanged.
    auto m = std::make_shared<AssetBundleManifest>(Name());
    m->_order = _order;
    m->_entries = _entries;
    return m;
}

}  // namespace engine
