// The launcher's text and log facade.
#include "launch/texts/L.h"

#include <stdexcept>

#include "engine/core/Debug.h"
#include "launch/paths/AssetDataPath.h"
#include "launch/texts/LanguageConfig.h"

namespace {

// Serves launcher texts by number and forwards log lines to the engine. Language builds the table
// on first use, then fills the placeholders in a copy, so the shared dictionary keeps its "$1"
// marks for the next call.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        // Goes on behind the inserted text: a value that contains `from` itself, such as "$1" for
        // "$1", would otherwise be replaced forever.
        at += to.size();
    }
}

}  // namespace

namespace L {

void Log(std::string_view s) {
    if (AssetDataPath::IsLog) {
        engine::Debug::Log(s);
    }
}

void LogError(std::string_view s) {
    engine::Debug::LogError(s);
}

std::string Language(int id, const std::vector<std::string>& par) {
    LanguageConfig::Init();
    auto it = LanguageConfig::Dictionary.find(id);
    if (it == LanguageConfig::Dictionary.end()) {
        throw std::out_of_range("L.Language: no launcher text " + std::to_string(id));
    }
    std::string text = it->second;
    for (std::size_t i = 0; i < par.size(); ++i) {
        ReplaceAll(text, "$" + std::to_string(i + 1), par[i]);
    }
    return text;
}

}  // namespace L
