// Reading bundle maps, and path patterns.
#include "BundleMap.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

namespace bundler {
namespace {

std::vector<std::string> Parts(const std::string& s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        auto slash = s.find('/', start);
        out.push_back(s.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) {
            return out;
        }
        start = slash + 1;
    }
}

bool MatchPart(const char* p, const char* s) {
    for (; *p != '\0'; ++p) {
        if (*p == '*') {
            for (const char* t = s;; ++t) {
                if (MatchPart(p + 1, t)) {
                    return true;
                }
                if (*t == '\0') {
                    return false;
                }
            }
        }
        if (*s == '\0' || (*p != '?' && *p != *s)) {
            return false;
        }
        ++s;
    }
    return *s == '\0';
}

bool MatchParts(const std::vector<std::string>& p, std::size_t i, const std::vector<std::string>& s,
                std::size_t j) {
    if (i == p.size()) {
        return j == s.size();
    }
    if (p[i] == "**") {
        for (std::size_t k = j; k <= s.size(); ++k) {
            if (MatchParts(p, i + 1, s, k)) {
                return true;
            }
        }
        return false;
    }
    return j < s.size() && MatchPart(p[i].c_str(), s[j].c_str()) && MatchParts(p, i + 1, s, j + 1);
}

}  // namespace

bool GlobMatch(const std::string& pattern, const std::string& path) {
    return MatchParts(Parts(pattern), 0, Parts(path), 0);
}

BundleMap BundleMap::Parse(const std::string& json, const std::string& what) {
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
            if (rule.each.empty() == rule.name.empty()) {
                fail("a bundle has either \"name\" (with \"assets\") or \"each\"");
            }
            if (!rule.name.empty() && rule.assets.empty()) {
                fail("bundle " + rule.name + " has no assets");
            }
            map.rules.push_back(std::move(rule));
        }
    }
    if (auto it = doc.FindMember("scripts"); it != doc.MemberEnd()) {
        const auto& s = it->value;
        if (!s.IsObject()) {
            fail("scripts must be an object");
        }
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
