// The launcher's text and log facade: numbered texts with "$1", "$2", … placeholders, and log lines.
// Not visible to scripts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace L {

// Writes `s` as an informational line, only when `AssetDataPath::IsLog` is on.
void Log(std::string_view s);
// Writes `s` as an error line, always.
void LogError(std::string_view s);
// The launcher text `id` in the channel's language, with "$i" replaced everywhere by par[i - 1] for
// i = 1 … par.size(), "$1" first. Throws std::out_of_range for a number that is not in the table.
std::string Language(int id, const std::vector<std::string>& par = {});

}  // namespace L
