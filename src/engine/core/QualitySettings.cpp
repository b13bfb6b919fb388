// The quality table and its current level.
#include "engine/core/QualitySettings.h"

#include "engine/core/Statics.h"

namespace engine {
namespace {

// Holds a fixed table of level names and an index into it that stays within the table, because the
// setter drops other values.
const std::vector<std::string> kNames = {"Low", "Medium", "High"};
// Starts at the last entry: 3 names give index 2, "High".
int g_level = static_cast<int>(kNames.size()) - 1;

StaticReset g_reset{[] { g_level = static_cast<int>(kNames.size()) - 1; }};

}  // namespace

const std::vector<std::string>& QualitySettings::Names() {
    return kNames;
}

int QualitySettings::GetQualityLevel() {
    return g_level;
}

void QualitySettings::SetQualityLevel(int index) {
    if (index >= 0 && index < static_cast<int>(kNames.size())) {
        g_level = index;
    }
}

}  // namespace engine
