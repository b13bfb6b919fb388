// A render device's record of a frame: every render-target switch, clear, draw and blit, in order.
// Tests read it to see what a camera drew and in which order; every device can keep one (the recording
// device always does, the GL device when asked).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

class Camera;
class Material;
class Mesh;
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
    // Draw: the renderer (null for immediate and canvas draws), the mesh and its sub-mesh, the number
    // of instances (1 for an ordinary draw); Draw and Blit: the material, its shader's name and the pass
    // (−1: every pass the draw takes).
    Renderer* renderer = nullptr;
    const Mesh* mesh = nullptr;
    int subMesh = 0;
    int instances = 1;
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
    void Record(FrameLogEntry entry) { _entries.push_back(std::move(entry)); }
    // The entries since the start of the current frame's camera phase (or since Clear).
    const std::vector<FrameLogEntry>& Entries() const { return _entries; }
    void Clear() { _entries.clear(); }
    // Entries of one kind, for tests.
    std::vector<FrameLogEntry> OfKind(FrameLogEntry::Kind kind) const;

private:
    std::vector<FrameLogEntry> _entries;
};

}  // namespace engine
