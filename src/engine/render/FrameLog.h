// The headless render device's record of a frame: every render-target switch, clear, draw and blit, in
// order. Tests read it to see what a camera drew; a GPU device would execute the same calls.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

class Camera;
class Material;
class Renderer;
class RenderTexture;
class Texture;

struct FrameLogEntry {
    enum class Kind { SetTarget, Clear, Draw, Blit };
    Kind kind = Kind::Draw;
    // The camera rendering when the call was made (null outside a camera's render).
    Camera* camera = nullptr;
    // SetTarget, Clear, Draw and Blit: the target drawn into; null is the screen.
    RenderTexture* target = nullptr;
    // Draw: the renderer; Draw and Blit: the material, its shader's name and the pass.
    Renderer* renderer = nullptr;
    std::shared_ptr<Material> material;
    std::string shader;
    int pass = 0;
    // Blit: the source.
    Texture* source = nullptr;
    // Clear: colour and depth.
    bool clearColor = false;
    bool clearDepth = false;
    Color color;
};

class FrameLog {
public:
    static void Record(FrameLogEntry entry);
    // The entries since the start of the current frame's camera phase (or since Clear).
    static const std::vector<FrameLogEntry>& Entries();
    static void Clear();
    // Entries of one kind, for tests.
    static std::vector<FrameLogEntry> OfKind(FrameLogEntry::Kind kind);
};

}  // namespace engine
