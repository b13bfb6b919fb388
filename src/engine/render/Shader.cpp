// Shader descriptions, their registry, property identifiers and the global shader state.
#include "engine/render/Shader.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <unordered_map>

#include "engine/core/Statics.h"
#include "engine/render/BuiltinShaders.h"
#include "engine/render/Texture.h"

namespace engine {
namespace {

// Looks up shaders, passes and keyword variants, and stores the global values that shaders share.
// Shaders are registered by name, with the built-in ones as a fallback. Property names become
// small integer ids, and the global floats, vectors, matrices and textures are kept in maps keyed
// by those ids. Enabled global keywords feed VariantKeywords, and a revision number lets devices
// notice that they changed. A statics reset clears the registry and the globals but leaves the ids
// alone.
struct Registry {
    // `std::less<>` allows lookups by string_view without building a string.
    std::map<std::string, std::shared_ptr<Shader>, std::less<>> shaders;
};

Registry& Shaders() {
    static Registry r;
    return r;
}

// Property identifiers are never reset: other statics cache them.
struct PropertyIds {
    std::mutex mutex;
    std::unordered_map<std::string, int> byName;
    // The inverse of `byName`: the name with id n sits at index n, so entries must not be removed
    // or reordered.
    std::vector<std::string> names;
};

PropertyIds& Ids() {
    static PropertyIds ids;
    return ids;
}

struct GlobalState {
    // One map per value type, so the same id can hold a float and a vector at once.
    std::unordered_map<int, float> floats;
    std::unordered_map<int, Vector4> vectors;
    std::unordered_map<int, Matrix4x4> matrices;
    std::unordered_map<int, std::shared_ptr<Texture>> textures;
    std::set<std::string, std::less<>> keywords;
    int maximumLOD = 600;
    uint64_t keywordsRevision = 0;
};

GlobalState& Globals() {
    static GlobalState g;
    return g;
}

StaticReset g_reset{[] {
    Shaders() = Registry{};
    // The revision keeps counting: devices compare it with what they saw before the reset.
    uint64_t revision = Globals().keywordsRevision + 1;
    // This sets the count back to 0, which is why it was read first. A revision of 7 becomes 8, so
    // the reset itself also shows up as a change.
    Globals() = GlobalState{};
    Globals().keywordsRevision = revision;
}};

}  // namespace

// Returns the first pass of that name, or -1 when none matches.
int Shader::FindPass(std::string_view passName) const {
    for (std::size_t i = 0; i < passes.size(); ++i) {
        if (passes[i].name == passName) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int Shader::FindPassByLightMode(std::string_view lightMode) const {
    for (std::size_t i = 0; i < passes.size(); ++i) {
        // A pass without this tag is skipped, even when an empty light mode is asked for.
        auto it = passes[i].tags.find("LightMode");
        if (it != passes[i].tags.end() && it->second == lightMode) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

const ShaderProperty* Shader::FindProperty(std::string_view propertyName) const {
    for (const auto& p : properties) {
        if (p.name == propertyName) {
            return &p;
        }
    }
    return nullptr;
}

// Builds the keyword list that picks a shader variant: one choice from each of the pass's
// multi-compile sets, then the shader's own keywords that are on. A keyword is on when it is in
// `enabled` or enabled globally.
std::vector<std::string> Shader::VariantKeywords(int pass, const std::vector<std::string>& enabled) const {
    auto on = [&](const std::string& k) {
        return std::find(enabled.begin(), enabled.end(), k) != enabled.end() || IsKeywordEnabled(k);
    };
    std::vector<std::string> out;
    auto add = [&](const std::string& k) {
        // "_" stands for no keyword in a set and is left out, as are empty names and duplicates.
        if (k != "_" && !k.empty() && std::find(out.begin(), out.end(), k) == out.end()) {
            out.push_back(k);
        }
    };
    // With a pass out of range, such as -1, only the shader's own keywords are considered.
    if (pass >= 0 && pass < PassCount()) {
        for (const auto& set : passes[pass].multiCompile) {
            if (set.empty()) {
                continue;
            }
            // The set's order decides, not the order of enabling. For the set _, A, B with A and B
            // both on, A is chosen; with neither on, the front entry "_" is, which adds nothing.
            // For a set A, B with neither on, A is still added.
            auto it = std::find_if(set.begin(), set.end(), on);
            add(it != set.end() ? *it : set.front());
        }
    }
    for (const auto& k : keywords) {
        if (on(k)) {
            add(k);
        }
    }
    return out;
}

std::string Shader::GetTag(std::string_view tag) const {
    // A missing tag and an empty one both give an empty string.
    auto it = tags.find(std::string(tag));
    return it == tags.end() ? std::string{} : it->second;
}

bool Shader::HasKeyword(std::string_view keyword) const {
    // Looks at the shader's own keywords only, not at the passes' multi-compile sets.
    for (const auto& k : keywords) {
        if (k == keyword) {
            return true;
        }
    }
    return false;
}

std::shared_ptr<Shader> Shader::Find(std::string_view name) {
    auto& s = Shaders().shaders;
    auto it = s.find(name);
    // Registered shaders come first, so registering one under a built-in's name takes its place.
    return it == s.end() ? BuiltinShaders::Find(name) : it->second;
}

void Shader::Register(std::shared_ptr<Shader> shader) {
    if (shader) {
        // Replaces an earlier shader of the same name. The key is a copy, so renaming the shader
        // later doesn't move its entry.
        Shaders().shaders[shader->Name()] = std::move(shader);
    }
}

// Those who already hold the shader keep it; Find then falls back to the built-in shaders for this
// name.
void Shader::Unregister(std::string_view name) {
    auto& s = Shaders().shaders;
    if (auto it = s.find(name); it != s.end()) {
        s.erase(it);
    }
}

std::vector<std::shared_ptr<Shader>> Shader::All() {
    std::vector<std::shared_ptr<Shader>> out;
    // In name order, as the map is sorted; built-ins that Find gets from the fallback are not
    // included.
    for (auto& [name, shader] : Shaders().shaders) {
        out.push_back(shader);
    }
    return out;
}

int Shader::PropertyToID(std::string_view name) {
    auto& ids = Ids();
    // Covers both the search and the insertion, so two threads asking for a new name get the same
    // id.
    std::lock_guard lock(ids.mutex);
    std::string key(name);
    auto it = ids.byName.find(key);
    if (it != ids.byName.end()) {
        return it->second;
    }
    // Ids are dense and start at 0: with two names stored, the next one gets 2.
    int id = static_cast<int>(ids.names.size());
    ids.names.push_back(key);
    ids.byName.emplace(std::move(key), id);
    return id;
}

std::string Shader::IDToProperty(int id) {
    auto& ids = Ids();
    std::lock_guard lock(ids.mutex);
    // Returned by value, because a reference into the vector could dangle once another thread adds
    // a name.
    return id >= 0 && id < static_cast<int>(ids.names.size()) ? ids.names[id] : std::string{};
}

void Shader::SetGlobalFloat(int id, float value) {
    Globals().floats[id] = value;
}
void Shader::SetGlobalVector(int id, const Vector4& value) {
    Globals().vectors[id] = value;
}
void Shader::SetGlobalColor(int id, const Color& value) {
    // Colours share the vectors' map, so GetGlobalVector reads them and a vector set with the same
    // id replaces them.
    Globals().vectors[id] = value.ToVector4();
}
void Shader::SetGlobalMatrix(int id, const Matrix4x4& value) {
    Globals().matrices[id] = value;
}
void Shader::SetGlobalTexture(int id, std::shared_ptr<Texture> value) {
    // The global state shares ownership of the texture until the entry is overwritten or the
    // statics are reset.
    Globals().textures[id] = std::move(value);
}

std::optional<float> Shader::GetGlobalFloat(int id) {
    auto& g = Globals().floats;
    auto it = g.find(id);
    // An empty optional tells a value that isn't set from one set to 0.
    return it == g.end() ? std::nullopt : std::optional<float>(it->second);
}

std::optional<Vector4> Shader::GetGlobalVector(int id) {
    auto& g = Globals().vectors;
    auto it = g.find(id);
    return it == g.end() ? std::nullopt : std::optional<Vector4>(it->second);
}

std::optional<Matrix4x4> Shader::GetGlobalMatrix(int id) {
    auto& g = Globals().matrices;
    auto it = g.find(id);
    return it == g.end() ? std::nullopt : std::optional<Matrix4x4>(it->second);
}

std::shared_ptr<Texture> Shader::GetGlobalTexture(int id) {
    auto& g = Globals().textures;
    auto it = g.find(id);
    // Null both when nothing was set and when null was set.
    return it == g.end() ? nullptr : it->second;
}

void Shader::EnableKeyword(std::string_view keyword) {
    // Counts only a real insertion, so enabling a keyword twice doesn't make devices see a change.
    if (Globals().keywords.emplace(keyword).second) {
        ++Globals().keywordsRevision;
    }
}

void Shader::DisableKeyword(std::string_view keyword) {
    auto& k = Globals().keywords;
    // Disabling a keyword that isn't enabled leaves the revision as it was.
    if (auto it = k.find(keyword); it != k.end()) {
        k.erase(it);
        ++Globals().keywordsRevision;
    }
}

uint64_t Shader::GlobalKeywordsRevision() {
    return Globals().keywordsRevision;
}

bool Shader::IsKeywordEnabled(std::string_view keyword) {
    return Globals().keywords.count(keyword) != 0;
}

std::vector<std::string> Shader::EnabledGlobalKeywords() {
    // A copy in alphabetical order, unaffected by later changes.
    return {Globals().keywords.begin(), Globals().keywords.end()};
}

int Shader::GlobalMaximumLOD() {
    return Globals().maximumLOD;
}
void Shader::SetGlobalMaximumLOD(int lod) {
    Globals().maximumLOD = lod;
}

std::shared_ptr<Object> Shader::CloneObject() const {
    // The clone has the same name but isn't registered, so Find goes on returning what it did
    // before. Fields are copied one by one, so a new Shader field must be added here too.
    auto s = std::make_shared<Shader>(Name());
    s->passes = passes;
    s->tags = tags;
    s->keywords = keywords;
    s->properties = properties;
    s->renderQueue = renderQueue;
    s->maximumLOD = maximumLOD;
    s->isSupported = isSupported;
    return s;
}

}  // namespace engine
