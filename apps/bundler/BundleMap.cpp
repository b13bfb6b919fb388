// Reading bundle maps, and path patterns.
#include "BundleMap.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace bundler {
namespace {

// Reads the bundle map from JSON and decides which source paths a pattern matches. GlobMatch cuts
// pattern and path at the slashes with Parts, MatchParts lines up the two lists of parts, and
// MatchPart compares one part's characters. BundleMap::Parse checks the shape of the map while it
// fills the rules and script settings, and stops at the first problem with a BundlerError that
// starts with the caller's name for the map. It does not look at the source tree, so whether a
// pattern matches anything is settled later, by the builder.
std::vector<std::string> Parts(const std::string& s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // There is one more part than there are slashes, and empty parts are kept: "a//b" gives "a",
    // "" and "b", and an empty string gives one empty part.
    for (;;) {
        auto slash = s.find('/', start);
        out.push_back(s.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) {
            return out;
        }
        start = slash + 1;
    }
}

// One part against a pattern part of "*" and "?". Greedy with a single resume point: on a mismatch the
// last "*" takes one more character and matching resumes after it. Earlier stars never need to take
// more, since the last star can absorb anything they would, so the time is bounded by the product of the
// lengths, never exponential ("*a*a*a*a*b" on a long run of "a").
bool MatchPart(const std::string& p, const std::string& s) {
    // i walks the pattern and j the text. For "a*b" on "axbb", the star is noted with resume 1;
    // "x" is not "b", so resume becomes 2; the first "b" then matches but uses up the pattern with
    // a character left, so resume becomes 3, and the last "b" ends both together.
    std::size_t i = 0, j = 0;
    std::size_t star = std::string::npos, resume = 0;
    while (j < s.size()) {
        if (i < p.size() && (p[i] == '?' || p[i] == s[j])) {
            ++i;
            ++j;
        } else if (i < p.size() && p[i] == '*') {
            star = i++;
            resume = j;
        } else if (star != std::string::npos) {
            i = star + 1;
            j = ++resume;
        } else {
            return false;
        }
    }
    // The text is used up here, so what is left of the pattern may only be stars, each standing
    // for nothing.
    while (i < p.size() && p[i] == '*') {
        ++i;
    }
    return i == p.size();
}

// The same scheme one level up: "**" is the star over whole parts.
bool MatchParts(const std::vector<std::string>& p, const std::vector<std::string>& s) {
    std::size_t i = 0, j = 0;
    std::size_t star = std::string::npos, resume = 0;
    while (j < s.size()) {
        // "**" is kept out of this branch because MatchPart would take it for two stars within a
        // single part, and it could then no longer stand for no part or for several.
        if (i < p.size() && p[i] != "**" && MatchPart(p[i], s[j])) {
            ++i;
            ++j;
        } else if (i < p.size() && p[i] == "**") {
            star = i++;
            resume = j;
        } else if (star != std::string::npos) {
            i = star + 1;
            j = ++resume;
        } else {
            return false;
        }
    }
    while (i < p.size() && p[i] == "**") {
        ++i;
    }
    return i == p.size();
}

}  // namespace

bool GlobMatch(const std::string& pattern, const std::string& path) {
    return MatchParts(Parts(pattern), Parts(path));
}

BundleMap BundleMap::Parse(const std::string& json, const std::string& what) {
    // Does not return: the code after each call relies on the throw and uses the value as if the
    // check had passed.
    auto fail = [&](const std::string& m) -> void { throw BundlerError(what + ": " + m); };
    rapidjson::Document doc;
    doc.Parse(json.data(), json.size());
    if (doc.HasParseError()) {
        fail(std::string("not valid JSON: ") + rapidjson::GetParseError_En(doc.GetParseError()) +
             " at offset " + std::to_string(doc.GetErrorOffset()));
    }
    if (!doc.IsObject()) {
        fail("the map must be a JSON object");
    }
    // A misspelt key would otherwise leave its setting out without a word.
    auto onlyKeys = [&](const rapidjson::Value& object, std::initializer_list<std::string_view> known,
                        const std::string& where) {
        for (const auto& m : object.GetObject()) {
            std::string_view name(m.name.GetString(), m.name.GetStringLength());
            if (std::find(known.begin(), known.end(), name) == known.end()) {
                fail(where + " has an unknown key \"" + std::string(name) + "\"");
            }
        }
    };
    onlyKeys(doc, {"bundles", "scripts"}, "the map");
    BundleMap map;
    auto str = [&](const rapidjson::Value& v, const char* field) {
        if (!v.IsString()) {
            fail(std::string(field) + " must be a string");
        }
        return std::string(v.GetString(), v.GetStringLength());
    };
    if (auto it = doc.FindMember("bundles"); it != doc.MemberEnd()) {
        if (!it->value.IsArray()) {
            fail("bundles must be an array");
        }
        for (const auto& b : it->value.GetArray()) {
            if (!b.IsObject()) {
                fail("each bundle must be an object");
            }
            // A rule is added only once it has passed its checks and a bad one ends the reading,
            // so the count plus one is the bundle's position in the array, starting at 1.
            onlyKeys(b, {"name", "assets", "each", "local"},
                     "bundle " + std::to_string(map.rules.size() + 1));
            BundleRule rule;
            if (auto n = b.FindMember("name"); n != b.MemberEnd()) {
                rule.name = str(n->value, "name");
            }
            if (auto e = b.FindMember("each"); e != b.MemberEnd()) {
                rule.each = str(e->value, "each");
            }
            if (auto a = b.FindMember("assets"); a != b.MemberEnd()) {
                if (!a->value.IsArray()) {
                    fail("assets must be an array of paths or patterns");
                }
                for (const auto& x : a->value.GetArray()) {
                    rule.assets.push_back(str(x, "assets"));
                }
            }
            if (auto l = b.FindMember("local"); l != b.MemberEnd()) {
                if (!l->value.IsBool()) {
                    fail("local must be true or false");
                }
                rule.local = l->value.GetBool();
            }
            // The two are equal when both are empty or both are filled, and either is refused. An
            // empty string counts as not given, so a "name" of "" without "each" fails here too.
            if (rule.each.empty() == rule.name.empty()) {
                fail("a bundle has either \"name\" (with \"assets\") or \"each\"");
            }
            if (!rule.name.empty() && rule.assets.empty()) {
                fail("bundle " + rule.name + " has no assets");
            }
            map.rules.push_back(std::move(rule));
        }
    }
    // Both sections may be left out; without "scripts" the folders stay empty, which tells the
    // builder to make no script bundles.
    if (auto it = doc.FindMember("scripts"); it != doc.MemberEnd()) {
        const auto& s = it->value;
        if (!s.IsObject()) {
            fail("scripts must be an object");
        }
        onlyKeys(s, {"lua", "config", "local"}, "scripts");
        if (auto l = s.FindMember("lua"); l != s.MemberEnd()) {
            map.luaDir = str(l->value, "scripts.lua");
        }
        if (auto c = s.FindMember("config"); c != s.MemberEnd()) {
            map.configDir = str(c->value, "scripts.config");
        }
        if (auto l = s.FindMember("local"); l != s.MemberEnd()) {
            if (!l->value.IsBool()) {
                fail("scripts.local must be true or false");
            }
            map.scriptsLocal = l->value.GetBool();
        }
    }
    return map;
}

}  // namespace bundler
