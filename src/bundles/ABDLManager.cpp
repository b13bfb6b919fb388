// The bundle manager.
#include "bundles/ABDLManager.h"

#include <algorithm>
#include <cstdint>

#include "bundles/ABDownLoader.h"
#include "bundles/BundleUpdates.h"
#include "bundles/DownLoader.h"
#include "bundles/GameUtilsBundles.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleManifest.h"
#include "engine/core/Application.h"
#include "engine/core/Files.h"
#include "launch/config/ServerConfig.h"
#include "launch/paths/AssetDataPath.h"

std::shared_ptr<ABDLManager> ABDLManager::_instance;
ABDLManager* ABDLManager::_live = nullptr;
// The reset of process state drops the manager with its loaders and table.
engine::StaticReset ABDLManager::_reset{[] { _instance.reset(); }};

std::shared_ptr<ABDLManager> ABDLManager::GetInstance() {
    if (!_instance) {
        _instance = std::make_shared<ABDLManager>();
    }
    return _instance;
}

ABDLManager::ABDLManager() {
    if (_live != nullptr) {
        engine::ThrowSingletonError();
    }
    _live = this;
}

ABDLManager::~ABDLManager() {
    if (_live == this) {
        _live = nullptr;
    }
}

std::string ABDLManager::GetStringByMd5(const std::string& str) {
    // Only ASCII letters change case: names are ASCII paths, and the tool and the client share this
    // function, so both sides agree on every name.
    return ServerConfig::GetMD5HashFromString(engine::files::AsciiLower(str));
}

std::shared_ptr<DownLoader> ABDLManager::DownLoader(const std::string& path) {
    std::string key = engine::files::AsciiLower(path);
    auto it = _downLoader.find(key);
    if (it != _downLoader.end()) {
        return it->second;
    }
    auto loader = std::make_shared<::DownLoader>(key);
    _downLoader.emplace(std::move(key), loader);
    _order.push_back(loader);
    return loader;
}

std::shared_ptr<DownLoader> ABDLManager::GetDownLoader(const std::string& path, const std::string& sign) {
    std::shared_ptr<::DownLoader> loader = DownLoader(path);
    if (loader->State() == DownLoaderState::None) {
        // The batch lives as long as its loaders still owe it a completion.
        auto batch = std::make_shared<ABDownLoader>(path, sign.empty() ? path : sign, false);
        batch->Load(nullptr, nullptr);
    } else if (!sign.empty()) {
        loader->AddSign(sign);
    }
    return loader;
}

std::shared_ptr<engine::Object> ABDLManager::GetAsset(const std::string& path, const std::string& sign) {
    return GetDownLoader(path, sign)->MainAsset();
}

std::shared_ptr<engine::Object> ABDLManager::GetAssetByName(const std::string& path, const std::string& name,
                                                            const std::string& sign) {
    return GetDownLoader(path, sign)->AssetByName(name);
}

bool ABDLManager::IsHotFixFile(const std::string& path) {
    for (const std::string& name : GetDependencies(path, true)) {
        if (DownLoader(name)->IsHotFixFile()) {
            return true;
        }
    }
    return false;
}

void ABDLManager::OnSequenceHoxFixFile(const std::vector<std::string>& path) {
    BundleUpdates* updates = BundleUpdates::Current();
    if (updates == nullptr || !updates->HasPendingDownloads()) {
        return;
    }
    for (const std::string& p : path) {
        for (const std::string& name : GetDependencies(p, true)) {
            DownLoader(name)->SequenceHoxFixFile();
        }
    }
}

void ABDLManager::UnLoadAsset(const std::string& path, const std::string& sign) {
    if (DownLoader(path)->State() == DownLoaderState::None) {
        return;
    }
    for (const std::string& name : GetDependencies(path, true)) {
        DownLoader(name)->UnLoad(sign);
    }
}

void ABDLManager::UnLoadAsset(const std::vector<std::string>& path, const std::string& sign) {
    for (const std::string& name : GetDependencies(path, true)) {
        DownLoader(name)->UnLoad(sign);
    }
}

void ABDLManager::UnLoad(const std::vector<std::string>& sign) {
    // A release may not add loaders, but iterate a copy all the same: callbacks run during releases.
    const auto loaders = _order;
    for (const auto& loader : loaders) {
        loader->UnLoad(sign);
    }
}

void ABDLManager::UnLoadUnnecessary(const std::vector<std::string>& sign, const std::string& keepStartsWith) {
    const auto loaders = _order;
    for (const auto& loader : loaders) {
        loader->UnLoadUnnecessary(sign, keepStartsWith);
    }
}

void ABDLManager::Dispose() {
    const auto loaders = _order;
    for (const auto& loader : loaders) {
        loader->Dispose();
    }
}

ABDLManager::Id ABDLManager::Intern(std::string_view name) {
    if (auto it = _ids.find(std::string(name)); it != _ids.end()) {
        return it->second;
    }
    std::string lower = engine::files::AsciiLower(name);
    const Id lowerId = lower == name ? -1 : Intern(lower);
    const Id id = static_cast<Id>(_names.size());
    _names.emplace_back(name);
    _ids.emplace(std::string(name), id);
    _lower.push_back(lowerId < 0 ? id : lowerId);
    _dependencies.emplace_back();
    _sortedDependencies.emplace_back();
    _hasEntry.push_back(0);
    return id;
}

const std::vector<ABDLManager::Id>& ABDLManager::EntryOf(Id id) {
    const Id key = _lower[static_cast<std::size_t>(id)];
    // The table records every name it is asked about.
    _hasEntry[static_cast<std::size_t>(key)] = 1;
    return _dependencies[static_cast<std::size_t>(key)];
}

std::vector<std::string> ABDLManager::GetDependencies(const std::string& path, bool contain) {
    const Id id = _lower[static_cast<std::size_t>(Intern(path))];
    std::vector<std::string> out;
    const std::vector<Id>& deps = EntryOf(id);
    out.reserve(deps.size() + (contain ? 1 : 0));
    for (Id d : deps) {
        out.push_back(_names[static_cast<std::size_t>(d)]);
    }
    if (contain) {
        out.push_back(_names[static_cast<std::size_t>(id)]);
    }
    return out;
}

std::vector<std::string> ABDLManager::GetDependencies(const std::vector<std::string>& paths, bool contain) {
    if (!contain || paths.empty()) {
        return {};
    }
    // The list is walked from its end towards its front; names are inserted and moved to the front. A
    // doubly linked list of entries keeps both steps constant time, and an entry's `after` flag says
    // whether it stands behind the current entry (the walk has passed it and it has not moved since).
    // Only the first occurrence of a name can move; names given twice keep their later occurrences.
    struct Node {
        Id id;
        std::int32_t prev;
        std::int32_t next;
        bool after;
    };
    std::vector<Node> nodes;
    nodes.reserve(paths.size() * 8);
    std::int32_t head = -1;
    std::int32_t tail = -1;
    auto pushFront = [&](std::int32_t n) {
        nodes[n].prev = -1;
        nodes[n].next = head;
        (head >= 0 ? nodes[head].prev : tail) = n;
        head = n;
    };
    auto unlink = [&](std::int32_t n) {
        const std::int32_t p = nodes[n].prev;
        const std::int32_t x = nodes[n].next;
        (p >= 0 ? nodes[p].next : head) = x;
        (x >= 0 ? nodes[x].prev : tail) = p;
    };

    for (const std::string& p : paths) {
        Intern(p);
    }
    // Per name number: its first entry in the list (-1: not in the list), the step at which it joined
    // the list, and the step at which its latest walk over its dependencies began. Steps count the
    // dependencies visited.
    const std::size_t names = _names.size();
    std::vector<std::int32_t> first(names, -1);
    std::vector<std::uint64_t> joined(names, 0);
    std::vector<std::uint64_t> walked(names, UINT64_MAX);
    std::uint64_t step = 1;
    for (const std::string& p : paths) {
        const Id id = _ids.find(p)->second;
        const auto n = static_cast<std::int32_t>(nodes.size());
        nodes.push_back(Node{id, tail, -1, false});
        (tail >= 0 ? nodes[tail].next : head) = n;
        tail = n;
        if (first[static_cast<std::size_t>(id)] < 0) {
            first[static_cast<std::size_t>(id)] = n;
        }
    }

    // "item was seen to depend on d" (d is in item's list and was in the list when item's dependencies
    // were walked) holds exactly when the latest walk of item's list reached d after d had joined: a
    // name never leaves the list, so a later walk sees whatever an earlier one saw. The position of d in
    // item's list gives the step of that visit, so no pair needs to be remembered.
    auto seenToDependOn = [&](Id item, Id d) {
        const std::uint64_t start = walked[static_cast<std::size_t>(item)];
        if (start == UINT64_MAX) {
            return false;
        }
        const auto& sorted =
            _sortedDependencies[static_cast<std::size_t>(_lower[static_cast<std::size_t>(item)])];
        auto it = std::lower_bound(sorted.begin(), sorted.end(), std::make_pair(d, std::uint32_t{0}));
        if (it == sorted.end() || it->first != d) {
            return false;
        }
        return start + it->second > joined[static_cast<std::size_t>(d)];
    };

    for (std::int32_t cur = tail; cur >= 0; cur = nodes[cur].prev) {
        const Id item = nodes[cur].id;
        const std::vector<Id>& deps = EntryOf(item);
        walked[static_cast<std::size_t>(item)] = step;
        for (Id d : deps) {
            const std::uint64_t now = step++;
            std::int32_t& f = first[static_cast<std::size_t>(d)];
            if (f < 0) {
                f = static_cast<std::int32_t>(nodes.size());
                nodes.push_back(Node{d, -1, -1, false});
                pushFront(f);
                joined[static_cast<std::size_t>(d)] = now;
                continue;
            }
            // Only an entry behind the current one moves, unless d was seen to depend on item (a
            // mutual dependency keeps the order first reached).
            if (nodes[f].after && !seenToDependOn(d, item)) {
                unlink(f);
                pushFront(f);
                nodes[f].after = false;
            }
        }
        nodes[cur].after = true;
    }

    std::vector<std::string> out;
    out.reserve(nodes.size());
    for (std::int32_t n = head; n >= 0; n = nodes[n].next) {
        out.push_back(_names[static_cast<std::size_t>(nodes[n].id)]);
    }
    return out;
}

void ABDLManager::WriteDependencies() {
    if (_isWrite || !AssetDataPath::IsAssetBundle) {
        return;
    }
    _isWrite = true;
    const std::string n = GetStringByMd5("streamingassets");
    std::string file = engine::Application::PersistentDataPath() + "/" + n;
    if (!engine::files::Exists(file)) {
        file = AssetDataPath::SandPath + "/" + GetStringByMd5(AssetDataPath::KeyMaJia + "streamingassets");
    }
    const std::uint64_t offset = BundleUpdates::MaJia(n) ? GameUtils::detail::RepackagingKeyLength() : 0;
    auto bundle = engine::AssetBundle::LoadFromFile(file, offset);
    if (!bundle) {
        return;
    }
    if (auto manifest = bundle->LoadAsset<engine::AssetBundleManifest>("AssetBundleManifest")) {
        ReadDependencies(*manifest);
    }
    bundle->Unload(true);
}

void ABDLManager::ReadDependencies(const engine::AssetBundleManifest& manifest) {
    std::vector<std::pair<std::string, std::vector<std::string>>> table;
    for (std::string& name : manifest.GetAllAssetBundles()) {
        std::vector<std::string> all = manifest.GetAllDependencies(name);
        table.emplace_back(std::move(name), std::move(all));
    }
    ReadDependencies(table);
}

void ABDLManager::ReadDependencies(
    const std::vector<std::pair<std::string, std::vector<std::string>>>& table) {
    // The manifest's lists by name number; names listed twice keep their first list.
    std::vector<Id> roots;
    roots.reserve(table.size());
    std::vector<std::vector<Id>> lists;
    std::vector<std::int32_t> listOf;  // name number → index into `lists`, or -1
    for (const auto& [name, deps] : table) {
        const Id id = Intern(name);
        std::vector<Id> ids;
        ids.reserve(deps.size());
        for (const std::string& d : deps) {
            ids.push_back(Intern(d));
        }
        if (listOf.size() < _names.size()) {
            listOf.resize(_names.size(), -1);
        }
        if (listOf[static_cast<std::size_t>(id)] < 0) {
            listOf[static_cast<std::size_t>(id)] = static_cast<std::int32_t>(lists.size());
            lists.push_back(std::move(ids));
            roots.push_back(id);
        }
    }
    listOf.resize(_names.size(), -1);

    // The closure of each root: a breadth-first walk whose visiting order is the order in which names
    // first join the queue (a name queued twice is skipped when it comes up again), root excluded.
    std::vector<std::uint32_t> mark(_names.size(), 0);
    std::uint32_t stamp = 0;
    std::vector<Id> queue;
    for (Id root : roots) {
        ++stamp;
        queue.clear();
        queue.push_back(root);
        mark[static_cast<std::size_t>(root)] = stamp;
        for (std::size_t q = 0; q < queue.size(); ++q) {
            const std::int32_t li = listOf[static_cast<std::size_t>(queue[q])];
            if (li < 0) {
                continue;
            }
            for (Id d : lists[static_cast<std::size_t>(li)]) {
                if (mark[static_cast<std::size_t>(d)] != stamp) {
                    mark[static_cast<std::size_t>(d)] = stamp;
                    queue.push_back(d);
                }
            }
        }
        _dependencies[static_cast<std::size_t>(root)].assign(queue.begin() + 1, queue.end());
        _hasEntry[static_cast<std::size_t>(root)] = 1;
        auto& sorted = _sortedDependencies[static_cast<std::size_t>(root)];
        sorted.clear();
        for (std::size_t k = 1; k < queue.size(); ++k) {
            sorted.emplace_back(queue[k], static_cast<std::uint32_t>(k - 1));
        }
        std::sort(sorted.begin(), sorted.end());
    }
}
