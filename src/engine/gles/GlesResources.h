// The GL objects behind the render layer's meshes, textures and render textures, made on first use and
// kept by object: a mesh's buffers are uploaded again when its revision changes (rewritten in place for
// a dynamic mesh), a texture's pixels when its revision changes. Objects held by shared pointers are let
// go when they are; others (a canvas graphic's own mesh) when they have not been drawn for a while.
//
// Ownership: the device owns the resources; GL objects are deleted with them (its context current).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class Mesh;
class RenderTexture;
class Texture;
class Texture2D;

class GlesResources {
public:
    struct MeshBuffers {
        unsigned vao = 0;
        unsigned vertexBuffer = 0;
        unsigned indexBuffer = 0;
        std::size_t vertexBytes = 0;
        std::size_t indexBytes = 0;
        bool shortIndices = false;
        // Per sub-mesh: first index and index count.
        std::vector<std::pair<uint32_t, uint32_t>> subMeshes;
        uint64_t revision = 0;
    };

    struct TextureObject {
        unsigned id = 0;
        bool depth = false;
        // Sampler state last set, to set it again only on change.
        int filter = -1;
        int wrap = -1;
        int compare = -1;
        bool mipmaps = false;
        uint64_t revision = 0;
    };

    struct Target {
        unsigned framebuffer = 0;
        unsigned depthBuffer = 0;  // renderbuffer of a colour target with depth
        TextureObject texture;
        int width = 0;
        int height = 0;
        // Drawn into since its mip levels were made.
        bool dirty = false;
    };

    // `instanceBuffer` is the device's buffer of instance matrices, bound to locations 6 to 9 of every
    // vertex array.
    explicit GlesResources(unsigned instanceBuffer) : _instanceBuffer(instanceBuffer) {}
    ~GlesResources();
    GlesResources(const GlesResources&) = delete;
    GlesResources& operator=(const GlesResources&) = delete;

    // The buffers of `mesh`, uploaded as it is now.
    const MeshBuffers& Buffers(const Mesh& mesh);
    // The texture of a 2D texture (uploaded as it is now) or a render texture; null for others.
    TextureObject* TextureOf(const Texture& texture);
    // The framebuffer of a render texture.
    Target& TargetOf(const RenderTexture& target);
    // 1 × 1 textures for shader defaults: "white", "black", "gray", "bump".
    unsigned DefaultTexture(const std::string& name);

    // Advances the frame count and lets go of what is gone or unused.
    void Collect();

    // Sets a texture's filtering and wrapping (and comparison for depth textures read by comparison); the
    // texture must be bound to the active unit.
    static void ApplySampler(TextureObject& t, int filter, int wrap, bool compare);
    // Uploads and mip levels bind their textures to this unit only, so that draws keep theirs on the others.
    static constexpr unsigned kWorkUnit = 15;
    // Counts deletions of textures (their names may be given out again).
    uint64_t TextureGeneration() const { return _textureGeneration; }

private:
    template <class T>
    struct Slot {
        std::weak_ptr<const void> owner;
        bool owned = false;
        uint64_t lastUsed = 0;
        T value;
    };

    void Upload(const Mesh& mesh, MeshBuffers& b);
    void Upload(const Texture2D& texture, TextureObject& t);
    void Create(const RenderTexture& rt, Target& t);

    unsigned _instanceBuffer;
    uint64_t _textureGeneration = 0;
    uint64_t _frame = 0;
    std::unordered_map<int, Slot<MeshBuffers>> _meshes;
    std::unordered_map<int, Slot<TextureObject>> _textures;
    std::unordered_map<int, Slot<Target>> _targets;
    std::unordered_map<std::string, unsigned> _defaults;
};

}  // namespace engine
