// The bundle manager's dependency table and ordered expansion: the cases scripts and batches rely on, and
// random graphs with shared and mutual dependencies compared with the algorithms written out step by
// step (DependencyReference.h).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "DependencyReference.h"
#include "bundles/ABDLManager.h"
#include "engine/testing/World.h"

namespace {

using Names = std::vector<std::string>;

struct Case {
    const char* what;
    reference::Manifest manifest;
    Names request;
    bool contain;
    Names expected;
};

TEST(DependencyOrder, ExpandsRequestsSoThatEveryBundleFollowsWhatItNeeds) {
    engine::testing::World world;
    const std::vector<Case> cases = {
        {"a chain A -> B -> C, A also needing C",
         {{"a", {"b", "c"}}, {"b", {"c"}}, {"c", {}}},
         {"a"},
         true,
         {"c", "b", "a"}},
        {"a shared dependency comes once, before both",
         {{"x", {"s"}}, {"y", {"s"}}, {"s", {}}},
         {"x", "y"},
         true,
         {"s", "x", "y"}},
        {"without contain the expansion is empty", {{"a", {"b"}}, {"b", {}}}, {"a"}, false, {}},
        {"a mutual dependency lists each once and ends",
         {{"m", {"n"}}, {"n", {"m"}}},
         {"m"},
         true,
         {"m", "n"}},
        {"requested names stay as given; their dependencies come from the lower-cased name",
         {{"ui/a", {"tex/t"}}, {"tex/t", {}}},
         {"UI/A"},
         true,
         {"tex/t", "UI/A"}},
        {"a name the table does not list has no dependencies",
         {{"a", {"b"}}},
         {"nowhere", "a"},
         true,
         {"b", "nowhere", "a"}},
        {"a requested bundle that another requested one needs moves before it",
         {{"top", {"mid", "low"}}, {"mid", {"low"}}, {"low", {}}},
         {"low", "top", "mid"},
         true,
         {"low", "mid", "top"}},
    };
    for (const Case& c : cases) {
        ABDLManager m;
        m.ReadDependencies(c.manifest);
        EXPECT_EQ(m.GetDependencies(c.request, c.contain), c.expected) << c.what;
        EXPECT_EQ(reference::Expand(reference::Closure(c.manifest), c.request, c.contain), c.expected)
            << "reference: " << c.what;
    }
}

TEST(DependencyOrder, SingleLookupsAndTheClosureOfTheManifest) {
    engine::testing::World world;
    ABDLManager m;
    // The manifest's lists need not be closed: the table closes them breadth first.
    m.ReadDependencies(reference::Manifest{{"a", {"b"}}, {"b", {"c", "d"}}, {"c", {"a", "e"}}, {"d", {}}});
    EXPECT_EQ(m.GetDependencies("a", false), (Names{"b", "c", "d", "e"}));
    EXPECT_EQ(m.GetDependencies("A", true), (Names{"b", "c", "d", "e", "a"}));
    EXPECT_EQ(m.GetDependencies("c", false), (Names{"a", "e", "b", "d"})) << "the root itself is left out";
    EXPECT_EQ(m.GetDependencies("unknown", true), (Names{"unknown"}));
}

// A random manifest over `n` bundles: each lists up to `fanout` others, so that chains, shared
// dependencies, cycles and mutual pairs all occur; some names are listed but absent from the manifest.
reference::Manifest RandomManifest(std::mt19937& rng, int n, int fanout) {
    std::uniform_int_distribution<int> count(0, fanout);
    std::uniform_int_distribution<int> pick(0, n + n / 10);
    reference::Manifest m;
    for (int i = 0; i < n; ++i) {
        Names deps;
        for (int k = count(rng); k > 0; --k) {
            deps.push_back("b" + std::to_string(pick(rng)));
        }
        m.emplace_back("b" + std::to_string(i), std::move(deps));
    }
    // A few mutual pairs on purpose.
    for (int k = 0; k < n / 8; ++k) {
        int a = pick(rng) % n;
        int b = pick(rng) % n;
        m[static_cast<std::size_t>(a)].second.push_back("b" + std::to_string(b));
        m[static_cast<std::size_t>(b)].second.push_back("b" + std::to_string(a));
    }
    return m;
}

TEST(DependencyOrder, MatchesTheStepByStepAlgorithmsOnRandomGraphs) {
    engine::testing::World world;
    std::mt19937 rng(20240611);
    for (int round = 0; round < 150; ++round) {
        const int n = 5 + round % 40;
        const reference::Manifest manifest = RandomManifest(rng, n, 1 + round % 8);
        const reference::Table table = reference::Closure(manifest);
        ABDLManager m;
        m.ReadDependencies(manifest);
        for (const auto& [name, deps] : table) {
            ASSERT_EQ(m.GetDependencies(name, false), deps) << "closure of " << name << " in round " << round;
        }
        std::uniform_int_distribution<int> pick(0, n + 2);
        std::uniform_int_distribution<int> size(1, 6);
        for (int q = 0; q < 8; ++q) {
            Names request;
            for (int k = size(rng); k > 0; --k) {
                // Now and then a name twice, or in capitals.
                std::string name = "b" + std::to_string(pick(rng));
                request.push_back(k % 4 == 0 ? "B" + name.substr(1) : name);
            }
            ASSERT_EQ(m.GetDependencies(request, true), reference::Expand(table, request, true))
                << "round " << round << ", request " << testing::PrintToString(request);
        }
    }
}

}  // namespace
