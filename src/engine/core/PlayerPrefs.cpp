// Persisted settings, stored as JSON.
#include "engine/core/PlayerPrefs.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <variant>

#include "engine/core/Application.h"
#include "engine/core/Debug.h"
#include "engine/core/Files.h"
#include "engine/core/Statics.h"

namespace engine {
namespace {

using PrefValue = std::variant<int, float, std::string>;

// Holds typed settings in one map guarded by a mutex and stores them as JSON. The calls that read
// or change values take the lock and then run EnsureLoaded, so the file is read on first use
// rather than at startup. Changes touch only memory and set the dirty flag. Save writes the whole
// map and clears the flag once the write has succeeded. Parse and Save must agree on the format,
// in which each value sits in a small object whose single key names its type.
struct PrefsState {
    std::recursive_mutex mutex;
    bool loaded = false;
    bool dirty = false;
    // A key holds one value of one type; setting it with another type replaces the old value.
    std::map<std::string, PrefValue> values;
    // The old file the values were read from, removed after the first save to the folder.
    std::string movedFrom;
};

// The state is built on the first call, so code that runs during static initialisation also finds
// it constructed.
PrefsState& State() {
    static PrefsState s;
    return s;
}

// Returns to the unloaded state without saving: unsaved changes are dropped and the next access
// reads the file again.
StaticReset g_reset{[] {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.loaded = false;
    s.dirty = false;
    s.values.clear();
    s.movedFrom.clear();
}};

constexpr const char* kFileName = "playerprefs.json";
// The folder of the settings inside the persistent data directory. The hot update deletes every file
// directly in that directory when the package is too old; folders stay.
constexpr const char* kFolder = "settings";

// Reads text such as {"values":{"volume":{"f":0.5},"name":{"s":"x"}}}. One bad entry rejects the
// whole text, and by then `out` may be partly filled, so callers pass a local map and take it over
// only on success.
bool Parse(const std::string& text, std::map<std::string, PrefValue>& out) {
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("values") || !doc["values"].IsObject()) {
        return false;
    }
    for (auto& m : doc["values"].GetObject()) {
        // The single member's name is the type tag and its value is the setting, so an entry with
        // no member or several has no clear meaning.
        if (!m.value.IsObject() || m.value.MemberCount() != 1) {
            return false;
        }
        auto& entry = *m.value.MemberBegin();
        std::string key(m.name.GetString(), m.name.GetStringLength());
        std::string kind = entry.name.GetString();
        // IsInt also checks the range: 3000000000 under "i" does not fit an int, matches no other
        // branch and makes the parse fail.
        if (kind == "i" && entry.value.IsInt()) {
            out[key] = entry.value.GetInt();
        } else if (kind == "f" && entry.value.IsNumber()) {
            // Any JSON number is accepted here, so {"f":2} gives 2.0f.
            out[key] = static_cast<float>(entry.value.GetDouble());
        } else if (kind == "s" && entry.value.IsString()) {
            out[key] = std::string(entry.value.GetString(), entry.value.GetStringLength());
        } else {
            return false;
        }
    }
    return true;
}

// The caller must hold the mutex.
void EnsureLoaded(PrefsState& s) {
    if (s.loaded) {
        return;
    }
    // Set before the early returns below, so a missing file is looked for once and not on every
    // access.
    s.loaded = true;
    std::string path = PlayerPrefs::FilePath();
    if (path.empty()) {
        return;
    }
    if (!files::Exists(path)) {
        // Settings saved before they had their own folder are read once from the old place; the next
        // save writes them to the folder and the old file goes.
        const std::string old = files::Join(Application::PersistentDataPath(), kFileName);
        auto text = files::ReadAll(old);
        std::map<std::string, PrefValue> values;
        if (text && Parse(*text, values)) {
            s.values = std::move(values);
            // Marks the values as unsaved although no setter ran, so that a save follows and
            // writes them to the folder.
            s.dirty = true;
            s.movedFrom = old;
        }
        return;
    }
    auto text = files::ReadAll(path);
    std::map<std::string, PrefValue> values;
    if (text && Parse(*text, values)) {
        s.values = std::move(values);
        return;
    }
    // Keep what could not be read for inspection instead of overwriting it with the next save.
    std::string aside = path + ".corrupt";
    std::rename(path.c_str(), aside.c_str());
    Debug::LogWarning("PlayerPrefs: " + path + " could not be read and was moved to " + aside);
}

// Creates or replaces the key, and marks the state dirty even when the new value equals the old
// one.
template <class T>
void Set(const std::string& key, T value) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    EnsureLoaded(s);
    s.values[key] = std::move(value);
    s.dirty = true;
}

// Returns a copy made under the lock. Types are not converted: after SetInt("a", 3), GetFloat("a",
// 1.0f) finds an int and returns 1.0f.
template <class T>
T Get(const std::string& key, const T& fallback) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    EnsureLoaded(s);
    auto it = s.values.find(key);
    if (it == s.values.end()) {
        return fallback;
    }
    if (auto* v = std::get_if<T>(&it->second)) {
        return *v;
    }
    return fallback;
}

}  // namespace

// The typed accessors rely on template deduction: T becomes int, float or std::string, exactly the
// alternatives of PrefValue.
void PlayerPrefs::SetInt(const std::string& key, int value) {
    Set(key, value);
}
int PlayerPrefs::GetInt(const std::string& key, int defaultValue) {
    return Get(key, defaultValue);
}
void PlayerPrefs::SetFloat(const std::string& key, float value) {
    Set(key, value);
}
float PlayerPrefs::GetFloat(const std::string& key, float defaultValue) {
    return Get(key, defaultValue);
}
void PlayerPrefs::SetString(const std::string& key, const std::string& value) {
    Set(key, value);
}
std::string PlayerPrefs::GetString(const std::string& key, const std::string& defaultValue) {
    return Get(key, defaultValue);
}

// Looks at the key alone, so it can be true while a getter of another type returns its default.
bool PlayerPrefs::HasKey(const std::string& key) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    EnsureLoaded(s);
    return s.values.count(key) != 0;
}

// Deleting an absent key leaves the dirty flag as it was, so it causes no save by itself.
void PlayerPrefs::DeleteKey(const std::string& key) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    EnsureLoaded(s);
    if (s.values.erase(key) != 0) {
        s.dirty = true;
    }
}

void PlayerPrefs::DeleteAll() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    // Loading comes before clearing; otherwise the next access would load the file and bring the
    // deleted values back.
    EnsureLoaded(s);
    s.values.clear();
    s.dirty = true;
}

// Does not trigger loading, so after a reset it is false until another call has loaded the values.
bool PlayerPrefs::IsDirty() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    return s.dirty;
}

std::string PlayerPrefs::FilePath() {
    const std::string& dir = Application::PersistentDataPath();
    return dir.empty() ? std::string{} : files::Join(files::Join(dir, kFolder), kFileName);
}

bool PlayerPrefs::Save() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    // Without this, a Save before any other access would replace the stored settings with an empty
    // map.
    EnsureLoaded(s);
    std::string path = FilePath();
    if (path.empty()) {
        return false;
    }
    rapidjson::StringBuffer buf;
    rapidjson::Writer<rapidjson::StringBuffer> w(buf);
    w.StartObject();
    w.Key("version");
    w.Int(1);
    w.Key("values");
    w.StartObject();
    for (const auto& [key, value] : s.values) {
        // The explicit length keeps zero bytes inside a key; Parse reads names by length as well.
        w.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
        w.StartObject();
        if (auto* i = std::get_if<int>(&value)) {
            w.Key("i");
            w.Int(*i);
        } else if (auto* f = std::get_if<float>(&value)) {
            w.Key("f");
            // Widening a float to double is exact, so nothing is lost before Parse narrows it
            // again.
            w.Double(*f);
        } else {
            const auto& str = std::get<std::string>(value);
            w.Key("s");
            w.String(str.data(), static_cast<rapidjson::SizeType>(str.size()));
        }
        w.EndObject();
    }
    w.EndObject();
    w.EndObject();
    try {
        files::EnsureDirectory(files::Join(Application::PersistentDataPath(), kFolder));
        files::WriteAtomic(path, std::string_view(buf.GetString(), buf.GetSize()));
    } catch (const std::exception& e) {
        Debug::LogError(std::string("PlayerPrefs.Save: ") + e.what());
        // The dirty flag and movedFrom keep their values, so a later save can try again.
        return false;
    }
    // Reached only after the new file was written, so the old copy is not removed while it is the
    // only one.
    if (!s.movedFrom.empty()) {
        std::remove(s.movedFrom.c_str());
        s.movedFrom.clear();
    }
    s.dirty = false;
    return true;
}

}  // namespace engine
