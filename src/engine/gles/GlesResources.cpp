// Meshes, textures and render textures as GL objects.
#include "engine/gles/GlesResources.h"

#include <GLES3/gl3.h>

#include <cstring>

#include "engine/core/Debug.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"

namespace engine {
namespace {

// Keeps GL buffers, textures and framebuffers for engine objects, in slots found by instance ID.
// Buffers, TextureOf and TargetOf each mark the slot as used this frame, create the GL objects if
// they are missing and refresh them when the source has changed. Collect advances the frame and
// deletes the slots whose object is gone or long unused, counting deleted textures in
// _textureGeneration. Texture uploads go through one reserved unit, while ApplySampler works on
// whatever the caller has bound. All of it needs the GL context current.
void BindForWork(GLuint id) {
    glActiveTexture(GL_TEXTURE0 + GlesResources::kWorkUnit);
    glBindTexture(GL_TEXTURE_2D, id);
}

// Resources of objects not held by shared pointers go after this many frames without a draw.
constexpr uint64_t kUnownedFrames = 120;

// Decides how the slot will be let go. An object held by a shared pointer yields a live weak
// pointer, and the slot then follows its lifetime; any other stays unowned and is judged by its
// last use. The test is made until lastUsed is no longer 0, so a slot first used in a later frame
// is tested just once.
template <class S>
void Touch(S& slot, const Object& object, uint64_t frame) {
    if (!slot.owned && slot.lastUsed == 0) {
        std::weak_ptr<const Object> w = object.weak_from_this();
        if (!w.expired()) {
            slot.owner = w;
            slot.owned = true;
        }
    }
    slot.lastUsed = frame;
}

// An unowned object last used in frame 10 is kept through frame 130, where the difference is 120,
// and goes in frame 131. The subtraction cannot wrap, since lastUsed is copied from a frame
// counter that only grows.
template <class S>
bool Gone(const S& slot, uint64_t frame) {
    return slot.owned ? slot.owner.expired() : frame - slot.lastUsed > kUnownedFrames;
}

// The three values must form a combination that OpenGL ES 3.0 accepts, because glTexImage2D checks
// them even without pixel data. The internal format is a sized one, as glTexStorage2D requires.
struct PixelFormat {
    GLenum internal;
    GLenum format;
    GLenum type;
};

// The sRGB flag matters only for the two 8-bit formats that leave the switch; the other cases
// ignore it.
PixelFormat FormatOf(const RenderTexture& rt) {
    switch (rt.Format()) {
        case RenderTextureFormat::ARGBHalf:
            return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT};
        case RenderTextureFormat::RFloat:
            return {GL_R32F, GL_RED, GL_FLOAT};
        case RenderTextureFormat::RGB565:
            return {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
        case RenderTextureFormat::Depth:
            return {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT};
        case RenderTextureFormat::ARGB32:
        case RenderTextureFormat::Default:
            break;
    }
    return {static_cast<GLenum>(rt.IsSRGB() ? GL_SRGB8_ALPHA8 : GL_RGBA8), GL_RGBA, GL_UNSIGNED_BYTE};
}

}  // namespace

// GL ignores the name 0 in these calls, so a target without a depth buffer needs no test.
GlesResources::~GlesResources() {
    for (auto& [id, s] : _meshes) {
        glDeleteVertexArrays(1, &s.value.vao);
        glDeleteBuffers(1, &s.value.vertexBuffer);
        glDeleteBuffers(1, &s.value.indexBuffer);
    }
    for (auto& [id, s] : _textures) {
        glDeleteTextures(1, &s.value.id);
    }
    for (auto& [id, s] : _targets) {
        glDeleteFramebuffers(1, &s.value.framebuffer);
        glDeleteRenderbuffers(1, &s.value.depthBuffer);
        glDeleteTextures(1, &s.value.texture.id);
    }
    for (auto& [name, id] : _defaults) {
        glDeleteTextures(1, &id);
    }
}

// The reference stays valid while other meshes are added, since unordered_map does not move its
// elements, and ends when Collect erases the slot.
const GlesResources::MeshBuffers& GlesResources::Buffers(const Mesh& mesh) {
    auto& slot = _meshes[mesh.GetInstanceID()];
    Touch(slot, mesh, _frame);
    if (slot.value.vao == 0) {
        glGenVertexArrays(1, &slot.value.vao);
        glGenBuffers(1, &slot.value.vertexBuffer);
        glGenBuffers(1, &slot.value.indexBuffer);
    }
    // Upload records the revision it sent, so drawing an unchanged mesh again costs only the
    // lookup.
    if (slot.value.revision != mesh.Revision()) {
        Upload(mesh, slot.value);
    }
    return slot.value;
}

// Lays the attributes one after another in a single vertex buffer and records their layout in the
// vertex array, then joins the indices of all sub-meshes in one index buffer. The vertex array
// must stay bound throughout, because it stores the attribute pointers and the index buffer
// binding.
void GlesResources::Upload(const Mesh& mesh, MeshBuffers& b) {
    const std::size_t n = static_cast<std::size_t>(mesh.VertexCount());
    struct Attribute {
        GLuint location;
        GLint components;
        const void* data;
        std::size_t bytes;
    };
    // An attribute counts as present only when it has exactly one value per vertex. Any other size
    // gives 0 bytes, and the loop below disables its location, so the shader reads GL's constant
    // value for it.
    auto sized = [n](const auto& v, GLuint location, GLint components) {
        using T = typename std::decay_t<decltype(v)>::value_type;
        const bool present = v.size() == n && n > 0;
        return Attribute{location, components, present ? static_cast<const void*>(v.data()) : nullptr,
                         present ? n * sizeof(T) : 0};
    };
    const Attribute attributes[] = {sized(mesh.Vertices(), 0, 3), sized(mesh.Normals(), 1, 3),
                                    sized(mesh.Tangents(), 2, 4), sized(mesh.Colors(), 3, 4),
                                    sized(mesh.UV(0), 4, 2),      sized(mesh.UV(1), 5, 2)};
    std::size_t total = 0;
    for (const auto& a : attributes) {
        total += a.bytes;
    }
    const GLenum usage = mesh.IsDynamic() ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
    glBindVertexArray(b.vao);
    glBindBuffer(GL_ARRAY_BUFFER, b.vertexBuffer);
    // A static mesh gets new storage at each upload. A dynamic one keeps its storage while the
    // byte total is the same, and the glBufferSubData calls then overwrite it in place.
    if (total != b.vertexBytes || !mesh.IsDynamic()) {
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(total), nullptr, usage);
        b.vertexBytes = total;
    }
    // Four vertices with 12-byte positions, 12-byte normals and 8-byte first UVs take 48 + 48 + 32
    // = 128 bytes, at offsets 0, 48 and 96. Absent attributes take no room.
    std::size_t offset = 0;
    for (const auto& a : attributes) {
        if (a.bytes == 0) {
            glDisableVertexAttribArray(a.location);
            continue;
        }
        glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(a.bytes),
                        a.data);
        // A stride of 0 means tightly packed, and with a buffer bound the last argument is an
        // offset into it and not an address.
        glVertexAttribPointer(a.location, a.components, GL_FLOAT, GL_FALSE, 0,
                              reinterpret_cast<const void*>(offset));
        glEnableVertexAttribArray(a.location);
        offset += a.bytes;
    }
    // Instance matrices, four columns from the device's instance buffer.
    glBindBuffer(GL_ARRAY_BUFFER, _instanceBuffer);
    // A matrix takes 64 bytes, its columns starting at 0, 16, 32 and 48. The divisor of 1 moves to
    // the next matrix once per instance and not once per vertex.
    for (GLuint c = 0; c < 4; ++c) {
        glVertexAttribPointer(6 + c, 4, GL_FLOAT, GL_FALSE, 64, reinterpret_cast<const void*>(c * 16));
        glVertexAttribDivisor(6 + c, 1);
        glEnableVertexAttribArray(6 + c);
    }

    // With 65536 vertices the highest index is 65535, the largest a 16-bit value holds; one vertex
    // more needs 32-bit indices.
    b.shortIndices = n <= 65536;
    b.subMeshes.clear();
    std::vector<uint16_t> shorts;
    std::vector<uint32_t> longs;
    uint32_t first = 0;
    for (int s = 0; s < mesh.SubMeshCount(); ++s) {
        const auto& tris = mesh.Triangles(s);
        for (int i : tris) {
            if (b.shortIndices) {
                shorts.push_back(static_cast<uint16_t>(i));
            } else {
                longs.push_back(static_cast<uint32_t>(i));
            }
        }
        // Offsets count indices, not bytes: sub-meshes of 6 and 3 indices are stored as (0, 6) and
        // (6, 3). A draw has to multiply the first number by 2 or 4, depending on shortIndices.
        b.subMeshes.emplace_back(first, static_cast<uint32_t>(tris.size()));
        first += static_cast<uint32_t>(tris.size());
    }
    const std::size_t indexBytes = b.shortIndices ? shorts.size() * 2 : longs.size() * 4;
    const void* indexData = b.shortIndices ? static_cast<const void*>(shorts.data()) : longs.data();
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b.indexBuffer);
    if (indexBytes != b.indexBytes || !mesh.IsDynamic()) {
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexBytes), indexData, usage);
        b.indexBytes = indexBytes;
    } else if (indexBytes > 0) {
        glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(indexBytes), indexData);
    }
    // Unbound so that later index buffer bindings do not change this mesh's vertex array.
    glBindVertexArray(0);
    b.revision = mesh.Revision();
}

// The pointer leads into a slot, so it must not be kept past a Collect that drops the slot or, for
// a render texture, past a change of size, which gives the object a new GL name.
GlesResources::TextureObject* GlesResources::TextureOf(const Texture& texture) {
    if (auto* rt = dynamic_cast<const RenderTexture*>(&texture)) {
        Target& t = TargetOf(*rt);
        // Mip levels are made when the texture is about to be read, not after each draw into it,
        // so several draws in a row cost one generation. Depth targets have a single level and are
        // left out.
        if (t.dirty && rt->UseMipMap() && !t.texture.depth) {
            BindForWork(t.texture.id);
            glGenerateMipmap(GL_TEXTURE_2D);
            t.texture.mipmaps = true;
            t.dirty = false;
        }
        return &t.texture;
    }
    auto* t2d = dynamic_cast<const Texture2D*>(&texture);
    if (t2d == nullptr) {
        return nullptr;
    }
    auto& slot = _textures[texture.GetInstanceID()];
    Touch(slot, texture, _frame);
    if (slot.value.id == 0) {
        glGenTextures(1, &slot.value.id);
    }
    if (slot.value.revision != t2d->Revision() || slot.value.revision == 0) {
        Upload(*t2d, slot.value);
    }
    return &slot.value;
}

// Replaces the whole image, so a changed size or format needs no separate handling. The texture
// stays bound to the work unit afterwards.
void GlesResources::Upload(const Texture2D& texture, TextureObject& t) {
    BindForWork(t.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const int w = texture.Width(), h = texture.Height();
    // An empty texture becomes one transparent black texel, which leaves something valid to
    // sample.
    if (w == 0 || h == 0) {
        const uint8_t clear[4] = {0, 0, 0, 0};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, clear);
        t.mipmaps = false;
    } else if (texture.Format() == TextureFormat::RGBA32) {
        glTexImage2D(GL_TEXTURE_2D, 0, texture.IsSRGB() ? GL_SRGB8_ALPHA8 : GL_RGBA8, w, h, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, texture.RawData().data());
        t.mipmaps = texture.MipChain();
    } else {
        const bool single = texture.Format() == TextureFormat::RFloat;
        glTexImage2D(GL_TEXTURE_2D, 0, single ? GL_R32F : GL_RGBA32F, w, h, 0, single ? GL_RED : GL_RGBA,
                     GL_FLOAT, texture.FloatData().data());
        // 32-bit float textures are not filterable in OpenGL ES 3.0: no mip levels, nearest sampling.
        t.mipmaps = false;
    }
    if (t.mipmaps) {
        glGenerateMipmap(GL_TEXTURE_2D);
    }
    // Forgetting the sampler state makes the next ApplySampler set it again; the minifying filter
    // depends on whether there are mip levels, which this upload may have changed.
    t.filter = -1;
    t.wrap = -1;
    t.revision = texture.Revision() == 0 ? 1 : texture.Revision();
}

// A new slot has framebuffer 0 and is created here. A render texture whose size has changed since
// is created again in the same slot, and its former contents are lost.
GlesResources::Target& GlesResources::TargetOf(const RenderTexture& rt) {
    auto& slot = _targets[rt.GetInstanceID()];
    Touch(slot, rt, _frame);
    if (slot.value.framebuffer == 0 || slot.value.width != rt.Width() || slot.value.height != rt.Height()) {
        Create(rt, slot.value);
    }
    return slot.value;
}

// Leaves the new framebuffer bound, so code that was drawing into another has to bind that one
// again.
void GlesResources::Create(const RenderTexture& rt, Target& t) {
    if (t.framebuffer != 0) {
        glDeleteFramebuffers(1, &t.framebuffer);
        glDeleteRenderbuffers(1, &t.depthBuffer);
        glDeleteTextures(1, &t.texture.id);
        // Deleted names may come back for new textures, so whoever remembers bound names must
        // forget them when this count moves.
        ++_textureGeneration;
    }
    t = Target{};
    t.width = rt.Width();
    t.height = rt.Height();
    const PixelFormat f = FormatOf(rt);
    t.texture.depth = rt.Format() == RenderTextureFormat::Depth;
    glGenTextures(1, &t.texture.id);
    BindForWork(t.texture.id);
    if (rt.UseMipMap() && !t.texture.depth) {
        int levels = 1;
        // Halves the longer side down to 1: 256 × 64 takes eight halvings and so gets 9 levels.
        // All are allocated at once, ready for glGenerateMipmap to fill.
        for (int s = std::max(t.width, t.height); s > 1; s /= 2) {
            ++levels;
        }
        glTexStorage2D(GL_TEXTURE_2D, levels, f.internal, t.width, t.height);
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(f.internal), t.width, t.height, 0, f.format, f.type,
                     nullptr);
    }
    glGenFramebuffers(1, &t.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
    // A depth target has no colour image, so colour writes and reads are turned off. These
    // settings belong to the framebuffer object and need no repeating at each bind.
    if (t.texture.depth) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, t.texture.id, 0);
        const GLenum none = GL_NONE;
        glDrawBuffers(1, &none);
        glReadBuffer(GL_NONE);
    } else {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture.id, 0);
        // DepthBits only decides whether there is a depth buffer; its storage is 24 bits of depth
        // with 8 of stencil for any positive value.
        if (rt.DepthBits() > 0) {
            glGenRenderbuffers(1, &t.depthBuffer);
            glBindRenderbuffer(GL_RENDERBUFFER, t.depthBuffer);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, t.width, t.height);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                      t.depthBuffer);
        }
    }
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    // The target is kept even so, and its framebuffer is not 0, so the message comes once per
    // creation and not with each draw.
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%04X", status);
        Debug::LogError("GlesDevice: render texture \"" + rt.Name() + "\" (" + std::to_string(t.width) + "x" +
                        std::to_string(t.height) + ") cannot be drawn into: framebuffer status " + code);
    }
}

// Unknown names give white, and each name gets its own texture. These are kept until the
// destructor, as Collect does not touch them.
unsigned GlesResources::DefaultTexture(const std::string& name) {
    auto it = _defaults.find(name);
    if (it != _defaults.end()) {
        return it->second;
    }
    uint8_t px[4] = {255, 255, 255, 255};
    if (name == "black") {
        px[0] = px[1] = px[2] = 0;
    } else if (name == "gray") {
        px[0] = px[1] = px[2] = 128;
    } else if (name == "bump") {
        // Gives (128, 128, 255): mapped from 0..1 to -1..1 that is nearly (0, 0, 1), a normal
        // pointing straight out of the surface.
        px[0] = px[1] = 128;
    }
    GLuint id = 0;
    glGenTextures(1, &id);
    BindForWork(id);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    _defaults[name] = id;
    return id;
}

// The state starts at -1, which no comparison flag equals, so the first call for a texture always
// reaches GL. Draws that use one texture with differing settings set it anew at each change.
void GlesResources::ApplySampler(TextureObject& t, int filter, int wrap, bool compare) {
    const int cmp = compare ? 1 : 0;
    if (t.filter == filter && t.wrap == wrap && t.compare == cmp) {
        return;
    }
    GLenum mag = filter == static_cast<int>(FilterMode::Point) ? GL_NEAREST : GL_LINEAR;
    GLenum min = mag;
    // Only minifying can use mip levels. Bilinear with levels gives GL_LINEAR_MIPMAP_NEAREST,
    // which reads the closest level, and without them plain GL_LINEAR; the remaining mode blends
    // two levels.
    if (t.mipmaps) {
        min = filter == static_cast<int>(FilterMode::Point)      ? GL_NEAREST_MIPMAP_NEAREST
              : filter == static_cast<int>(FilterMode::Bilinear) ? GL_LINEAR_MIPMAP_NEAREST
                                                                 : GL_LINEAR_MIPMAP_LINEAR;
    }
    GLenum w = wrap == static_cast<int>(TextureWrapMode::Clamp)    ? GL_CLAMP_TO_EDGE
               : wrap == static_cast<int>(TextureWrapMode::Mirror) ? GL_MIRRORED_REPEAT
                                                                   : GL_REPEAT;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(min));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(mag));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(w));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(w));
    if (t.depth) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE,
                        compare ? GL_COMPARE_REF_TO_TEXTURE : GL_NONE);
        // A comparing read yields 1 where the reference depth is less than or equal to the stored
        // one, and 0 elsewhere.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    }
    t.filter = filter;
    t.wrap = wrap;
    t.compare = cmp;
}

// The idle limit of unowned objects is counted in calls of this method. The frame advances before
// the tests, so a slot used since the last call has an age of 1. Erasing returns the next element,
// which is why the loops step forward only when they keep one.
void GlesResources::Collect() {
    ++_frame;
    for (auto it = _meshes.begin(); it != _meshes.end();) {
        if (Gone(it->second, _frame)) {
            glDeleteVertexArrays(1, &it->second.value.vao);
            glDeleteBuffers(1, &it->second.value.vertexBuffer);
            glDeleteBuffers(1, &it->second.value.indexBuffer);
            it = _meshes.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = _textures.begin(); it != _textures.end();) {
        if (Gone(it->second, _frame)) {
            glDeleteTextures(1, &it->second.value.id);
            ++_textureGeneration;
            it = _textures.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = _targets.begin(); it != _targets.end();) {
        if (Gone(it->second, _frame)) {
            glDeleteFramebuffers(1, &it->second.value.framebuffer);
            glDeleteRenderbuffers(1, &it->second.value.depthBuffer);
            glDeleteTextures(1, &it->second.value.texture.id);
            ++_textureGeneration;
            it = _targets.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace engine
