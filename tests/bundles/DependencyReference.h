// The dependency algorithms of the bundle manager written out step by step, as plain as they read: the
// closure built when the manifest is read, and the ordered expansion of a request. The tests and the
// benchmarks compare the manager's fast forms with these on the same input.
#pragma once

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Files.h"

namespace reference {

using Table = std::map<std::string, std::vector<std::string>>;
using Manifest = std::vector<std::pair<std::string, std::vector<std::string>>>;

// For every name of the manifest: a queue starts with the name; repeatedly take the queue's first name,
// skip it when already visited, otherwise mark it visited and append its list (if it has one). The
// result is the visited names in visiting order without the root.
inline Table Closure(const Manifest& manifest) {
    Table temp;
    for (const auto& [name, all] : manifest) {
        temp.emplace(name, all);
    }
    Table out;
    for (const auto& [root, unused] : manifest) {
        std::deque<std::string> queue{root};
        std::vector<std::string> visited;
        while (!queue.empty()) {
            std::string name = queue.front();
            queue.pop_front();
            if (std::find(visited.begin(), visited.end(), name) != visited.end()) {
                continue;
            }
            visited.push_back(name);
            if (auto it = temp.find(name); it != temp.end()) {
                queue.insert(queue.end(), it->second.begin(), it->second.end());
            }
        }
        out[root] = std::vector<std::string>(visited.begin() + 1, visited.end());
    }
    return out;
}

// The ordered expansion over a table (a path it does not list has no dependencies).
inline std::vector<std::string> Expand(const Table& table, const std::vector<std::string>& paths,
                                       bool contain) {
    std::vector<std::string> L;
    if (contain) {
        L = paths;
    }
    std::map<std::string, std::vector<std::string>> R;
    auto holds = [](const std::vector<std::string>& v, const std::string& x) {
        return std::find(v.begin(), v.end(), x) != v.end();
    };
    auto indexOf = [&](const std::string& x) {
        return static_cast<int>(std::find(L.begin(), L.end(), x) - L.begin());
    };
    for (int i = 1; i <= static_cast<int>(L.size()); ++i) {
        const std::string item = L[L.size() - static_cast<std::size_t>(i)];
        std::vector<std::string> deps;
        if (auto it = table.find(engine::files::AsciiLower(item)); it != table.end()) {
            deps = it->second;
        }
        for (const std::string& d : deps) {
            if (!holds(L, d)) {
                L.insert(L.begin(), d);
                continue;
            }
            if (!holds(R[d], item)) {
                R[d].push_back(item);
            }
            if (auto it = R.find(item); it != R.end() && holds(it->second, d)) {
                continue;
            }
            if (indexOf(d) > static_cast<int>(L.size()) - i) {
                L.erase(L.begin() + indexOf(d));
                L.insert(L.begin(), d);
                --i;
            }
        }
    }
    return L;
}

}  // namespace reference
