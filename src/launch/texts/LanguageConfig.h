// The launcher's text table: numbered texts in the language of the release channel
// (`AssetDataPath::ChannelStatus`: 2 traditional Chinese, 3 Korean, 5 Vietnamese, any other simplified
// Chinese), decided when the table is built. Not visible to scripts.
#pragma once

#include <string>
#include <unordered_map>

namespace LanguageConfig {

// The texts by number; empty until Init() builds it, never rebuilt afterwards.
extern std::unordered_map<int, std::string> Dictionary;

// Builds the table if it does not exist yet.
void Init();

}  // namespace LanguageConfig
