// A pinned set of bundles.
#include "bundles/ABTemporary.h"

#include <algorithm>
#include <unordered_set>

#include "bundles/ABDLManager.h"
#include "bundles/DownLoader.h"

// Compares the newly wanted expansion with the pinned list and touches only the difference, so a
// bundle in both keeps its sign throughout and is not released in between.
ABTemporary::ABTemporary(std::string sign)
    : _sign(std::move(sign)), _ABDLManager(ABDLManager::GetInstance()) {}

void ABTemporary::Temporary(const std::vector<std::string>& path) {
    const std::vector<std::string> wanted = _ABDLManager->GetDependencies(path, true);
    const std::unordered_set<std::string> wantedSet(wanted.begin(), wanted.end());
    std::vector<std::string> kept;
    for (const std::string& p : _list) {
        if (wantedSet.count(p) != 0) {
            kept.push_back(p);
        } else {
            _ABDLManager->DownLoader(p)->UnLoad(_sign);
        }
    }
    _list = std::move(kept);
    std::unordered_set<std::string> pinned(_list.begin(), _list.end());
    for (const std::string& name : wanted) {
        // The insert fails for a name already pinned or repeated in wanted. With {a, b} pinned and
        // {b, c} wanted, a loses the sign, c gains it and the list becomes {b, c}.
        if (pinned.insert(name).second) {
            _ABDLManager->DownLoader(name)->AddSign(_sign);
            _list.push_back(name);
        }
    }
}

void ABTemporary::Destroy() {
    for (const std::string& p : _list) {
        _ABDLManager->DownLoader(p)->UnLoad(_sign);
    }
    _list.clear();
}
