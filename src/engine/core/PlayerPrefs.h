// Persisted key/value settings (ints, floats, strings) in the folder "settings" of the persistent data
// directory, which the hot update never empties (it deletes only the files directly in the directory).
//
// Values are loaded on first use from "settings/playerprefs.json" (or, once, from "playerprefs.json"
// directly in the directory, where they were kept before, removed after the next save) and saved atomically
// (a temporary file renamed over the old one) by Save(), at the end of any frame that changed them, on pause
// and at shutdown. A save that fails (a full disk) is logged and the values stay in memory, to be saved again
// later. An unreadable file is kept aside as "playerprefs.json.corrupt" and the settings start empty.
#pragma once

#include <string>

namespace engine {

class PlayerPrefs {
public:
    static void SetInt(const std::string& key, int value);
    static int GetInt(const std::string& key, int defaultValue = 0);
    static void SetFloat(const std::string& key, float value);
    static float GetFloat(const std::string& key, float defaultValue = 0.0f);
    static void SetString(const std::string& key, const std::string& value);
    static std::string GetString(const std::string& key, const std::string& defaultValue = {});
    static bool HasKey(const std::string& key);
    static void DeleteKey(const std::string& key);
    static void DeleteAll();

    // Writes the values now; false (and an error line) when they could not be written.
    static bool Save();
    static bool IsDirty();
    // The file the values live in ("" when no persistent data directory is set).
    static std::string FilePath();
};

}  // namespace engine
