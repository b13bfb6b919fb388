// The engine's quality table: named levels, lowest first, and the current one. The desktop client starts
// at the highest level; the script host drops to the first entry at start, and the game's graphics
// settings choose from there.
#pragma once

#include <string>
#include <vector>

namespace engine {

class QualitySettings {
public:
    // The level names, lowest first.
    static const std::vector<std::string>& Names();
    static int GetQualityLevel();
    // Sets the current level; an index outside the table is ignored.
    static void SetQualityLevel(int index);
};

}  // namespace engine
