// The OpenGL ES 3.0 device.
#include "engine/gles/GlesDevice.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "engine/core/Debug.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/gles/EglContext.h"
#include "engine/gles/GlesProgramCache.h"
#include "engine/gles/GlesResources.h"
#include "engine/render/BuiltinShaders.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"

namespace engine {
namespace {

// A value outside the enum leaves the switch and gives GL_ONE, so glBlendFuncSeparate in Apply
// gets a factor the GL accepts whatever the render state holds.
GLenum BlendOf(BlendFactor f) {
    switch (f) {
        case BlendFactor::Zero:
            return GL_ZERO;
        case BlendFactor::One:
            return GL_ONE;
        case BlendFactor::SrcColor:
            return GL_SRC_COLOR;
        case BlendFactor::OneMinusSrcColor:
            return GL_ONE_MINUS_SRC_COLOR;
        case BlendFactor::SrcAlpha:
            return GL_SRC_ALPHA;
        case BlendFactor::OneMinusSrcAlpha:
            return GL_ONE_MINUS_SRC_ALPHA;
        case BlendFactor::DstColor:
            return GL_DST_COLOR;
        case BlendFactor::OneMinusDstColor:
            return GL_ONE_MINUS_DST_COLOR;
        case BlendFactor::DstAlpha:
            return GL_DST_ALPHA;
        case BlendFactor::OneMinusDstAlpha:
            return GL_ONE_MINUS_DST_ALPHA;
    }
    return GL_ONE;
}

// Like BlendOf, it has an answer for values outside the enum: GL_LEQUAL.
GLenum CompareOf(CompareFunction f) {
    switch (f) {
        case CompareFunction::Never:
            return GL_NEVER;
        case CompareFunction::Less:
            return GL_LESS;
        case CompareFunction::Equal:
            return GL_EQUAL;
        case CompareFunction::LessEqual:
            return GL_LEQUAL;
        case CompareFunction::Greater:
            return GL_GREATER;
        case CompareFunction::NotEqual:
            return GL_NOTEQUAL;
        case CompareFunction::GreaterEqual:
            return GL_GEQUAL;
        case CompareFunction::Always:
            return GL_ALWAYS;
    }
    return GL_LEQUAL;
}

// Passes that an ordinary draw leaves out: the shadow casters draw only into shadow maps.
bool IsShadowCaster(const ShaderPass& pass) {
    // Kept static so that the tag's name is not built again for each pass of each draw. A pass
    // without the tag counts as an ordinary one.
    static const std::string kLightMode = "LightMode";
    auto it = pass.tags.find(kLightMode);
    return it != pass.tags.end() && it->second == "ShadowCaster";
}

// Corners at -1 and 1 fill the whole viewport when a shader passes positions through unchanged,
// and the coordinates run from 0 at the lower left to 1 at the upper right. The corners run
// counterclockwise, which is the back side under the GL_CW setting made in Create; the quad shows
// because Draw turns culling off for blits.
std::shared_ptr<Mesh> MakeQuad() {
    auto quad = std::make_shared<Mesh>("Blit Quad");
    quad->SetVertices({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}});
    quad->SetUV(0, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    quad->SetTriangles({0, 1, 2, 0, 2, 3});
    return quad;
}

}  // namespace

// The GL side of the device. It mirrors what it last sent to the context (render state, program,
// texture bindings, uniform values) and skips calls that would change nothing. The mirrors hold
// only while changes to that state go through this struct: a direct glUseProgram or glEnable
// elsewhere in the same context would leave them stale, and a later draw would skip a call it
// needs.
struct GlesDevice::Impl {
    // Declared first and therefore destroyed last, after the program cache and the resources,
    // whose GL objects live in this context.
    std::unique_ptr<GlContext> context;
    std::string renderer;
    GLuint instanceBuffer = 0;
    // Size the instance buffer was last allocated with. Draw compares against it to choose between
    // a new allocation and overwriting the front of the old one.
    std::size_t instanceBytes = 0;
    std::unique_ptr<GlesProgramCache> programs;
    std::unique_ptr<GlesResources> resources;

    // The screen: a picture of the screen's size (shown in the window at the end of a frame).
    GLuint screenFramebuffer = 0;
    GLuint screenColor = 0;
    GLuint screenDepth = 0;
    int screenWidth = 0;
    int screenHeight = 0;

    // What is bound.
    GlesResources::Target* target = nullptr;  // null: the screen
    // Size of the bound target, the screen's included. BindTarget sets it, and OnSetRenderTarget
    // and OnBlit build their full-size viewports from it.
    int targetWidth = 0;
    int targetHeight = 0;
    ViewState view;
    // Projection times worldToCamera, worked out once in OnSetView so that SetUniforms need not
    // multiply for every draw.
    Matrix4x4 viewProjection{1.0f};
    // The render state last passed to Apply; it means nothing until stateKnown is true. Its blend
    // factors may not have reached the GL if blending was off at the time.
    RenderState state;
    bool stateKnown = false;
    GLuint program = 0;
    // True while the GL scissor is the one a draw brought along and not the view's. The next draw
    // or clear that needs the view's rectangle puts it back.
    bool scissorFromDraw = false;
    int drawCalls = 0;

    std::shared_ptr<Mesh> quad = MakeQuad();
    std::shared_ptr<Material> blitMaterial;

    // The variant each material last drew each pass with, while neither its keywords nor the global ones
    // change.
    struct Variant {
        int shader = -1;
        uint64_t materialKeywords = 0;
        uint64_t globalKeywords = 0;
        // Points into the program cache without owning. OnBeginFrame and the destructor clear the
        // map when programs go, or this would dangle.
        GlesProgramCache::Program* program = nullptr;
    };
    std::unordered_map<uint64_t, Variant> variants;

    // The device's hooks call this first, since another context may have been made current on the
    // thread between two calls. GL state belongs to its context, so the mirrors above stay valid
    // across such a switch.
    bool Bind() { return context->MakeCurrent(); }

    void ResizeScreen(int w, int h) {
        // A size of 0 becomes 1, because a framebuffer with an empty attachment is incomplete and
        // cannot be drawn to.
        w = std::max(1, w);
        h = std::max(1, h);
        if (screenFramebuffer != 0 && w == screenWidth && h == screenHeight) {
            return;
        }
        // The GL names are made once; a later resize gives the same names new storage, so the old
        // picture is lost but the framebuffer's name stays the same.
        if (screenFramebuffer == 0) {
            glGenFramebuffers(1, &screenFramebuffer);
            glGenTextures(1, &screenColor);
            glGenRenderbuffers(1, &screenDepth);
        }
        screenWidth = w;
        screenHeight = h;
        // The work unit lies outside the units that draws use, so binding here does not disturb
        // the bindings recorded in `bound`.
        glActiveTexture(GL_TEXTURE0 + GlesResources::kWorkUnit);
        glBindTexture(GL_TEXTURE_2D, screenColor);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glBindRenderbuffer(GL_RENDERBUFFER, screenDepth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
        glBindFramebuffer(GL_FRAMEBUFFER, screenFramebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, screenColor, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, screenDepth);
        // The screen's framebuffer is bound now, so the record follows. The target's size is not
        // updated here: callers go on to BindTarget(nullptr), which copies the new screen size.
        target = nullptr;
    }

    // Binds the framebuffer and records its size, but leaves viewport and scissor as they were;
    // callers set those afterwards through Viewport or OnSetView.
    void BindTarget(RenderTexture* rt) {
        if (rt == nullptr) {
            glBindFramebuffer(GL_FRAMEBUFFER, screenFramebuffer);
            target = nullptr;
            targetWidth = screenWidth;
            targetHeight = screenHeight;
            return;
        }
        GlesResources::Target& t = resources->TargetOf(*rt);
        glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
        // Marked on binding and not on each draw: from here on draws and clears may change the
        // picture.
        t.dirty = true;
        target = &t;
        targetWidth = t.width;
        targetHeight = t.height;
    }

    // Sets the scissor to the same rectangle because glClear ignores the viewport and obeys only
    // the scissor; this is what keeps a clear inside the view. Fractions are cut off (10.9 becomes
    // 10), and a negative size becomes 0, since the GL rejects negative ones.
    void Viewport(const Rect& r) {
        const GLint x = static_cast<GLint>(r.x), y = static_cast<GLint>(r.y);
        const GLsizei w = std::max(0, static_cast<GLsizei>(r.width)),
                      h = std::max(0, static_cast<GLsizei>(r.height));
        glViewport(x, y, w, h);
        glScissor(x, y, w, h);
    }

    // Sends only the parts of `s` that differ from the state recorded last, or all of them the
    // first time. Depth testing itself is never switched here: it stays enabled from Create on,
    // and a pass that wants no test uses Always. Disabling it in the GL would stop depth writes
    // too.
    void Apply(const RenderState& s) {
        const bool all = !stateKnown;
        if (all || s.blend != state.blend) {
            s.blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
        }
        // Factors are sent only while blending is on, yet `state` records them either way. So
        // turning blending on must send them even if they look unchanged: after an opaque state
        // with SrcAlpha recorded but not sent, a blended state with SrcAlpha would otherwise run
        // with older factors. The test of !state.blend covers this.
        if (s.blend && (all || s.srcColor != state.srcColor || s.dstColor != state.dstColor ||
                        s.srcAlpha != state.srcAlpha || s.dstAlpha != state.dstAlpha || !state.blend)) {
            glBlendFuncSeparate(BlendOf(s.srcColor), BlendOf(s.dstColor), BlendOf(s.srcAlpha),
                                BlendOf(s.dstAlpha));
        }
        if (all || s.zTest != state.zTest) {
            glDepthFunc(CompareOf(s.zTest));
        }
        if (all || s.zWrite != state.zWrite) {
            glDepthMask(s.zWrite ? GL_TRUE : GL_FALSE);
        }
        if (all || s.cull != state.cull) {
            if (s.cull == CullMode::Off) {
                glDisable(GL_CULL_FACE);
            } else {
                glEnable(GL_CULL_FACE);
                glCullFace(s.cull == CullMode::Back ? GL_BACK : GL_FRONT);
            }
        }
        if (all || s.offsetFactor != state.offsetFactor || s.offsetUnits != state.offsetUnits) {
            if (s.offsetFactor != 0.0f || s.offsetUnits != 0.0f) {
                glEnable(GL_POLYGON_OFFSET_FILL);
                glPolygonOffset(s.offsetFactor, s.offsetUnits);
            } else {
                glDisable(GL_POLYGON_OFFSET_FILL);
            }
        }
        if (all || s.colorWrite != state.colorWrite) {
            const GLboolean c = s.colorWrite ? GL_TRUE : GL_FALSE;
            glColorMask(c, c, c, c);
        }
        state = s;
        stateKnown = true;
    }

    // Finds the program for a material's pass. The map answers while shader and both keyword
    // revisions are the same as last time; otherwise the variant's keywords are worked out again
    // and the program cache is asked, which costs much more per draw.
    GlesProgramCache::Program& ProgramFor(const Material& material, const std::shared_ptr<Shader>& shader,
                                          int pass, bool instanced) {
        // The instancing flag takes bit 0, the pass bits 1 to 15 and the material's identifier the
        // bits from 16 up, so the three cannot overlap. Material 5, pass 2, instanced gives 5 *
        // 65536 + 4 + 1 = 327685. The cast through uint32_t keeps the sign bits of a negative
        // identifier out of the upper bits.
        const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(material.GetInstanceID())) << 16) |
                             (static_cast<uint64_t>(pass & 0x7fff) << 1) | (instanced ? 1u : 0u);
        Variant& v = variants[key];
        // The shader is compared too, since a material can be given another one while its
        // identifier, and so the key, stays the same.
        if (v.program != nullptr && v.shader == shader->GetInstanceID() &&
            v.materialKeywords == material.KeywordsRevision() &&
            v.globalKeywords == Shader::GlobalKeywordsRevision()) {
            return *v.program;
        }
        v.shader = shader->GetInstanceID();
        v.materialKeywords = material.KeywordsRevision();
        v.globalKeywords = Shader::GlobalKeywordsRevision();
        v.program =
            &programs->Get(shader, pass, shader->VariantKeywords(pass, material.ShaderKeywords()), instanced);
        return *v.program;
    }

    // Puts a texture, or the uniform's default one, on the uniform's unit, with the filter, wrap
    // and compare settings this use needs. These settings belong to the GL texture object, so one
    // that is already bound may still need them changed.
    void BindTexture(const GlesProgramCache::Uniform& u, const Texture* texture) {
        // The limit also keeps the index into `bound` in range and leaves the work unit free for
        // uploads.
        if (u.textureUnit >= static_cast<int>(GlesResources::kWorkUnit)) {
            return;  // more samplers than the device hands out
        }
        const bool compare = u.type == GL_SAMPLER_2D_SHADOW;
        GlesResources::TextureObject* t = texture ? resources->TextureOf(*texture) : nullptr;
        // The default texture stands in for three cases: no texture, a shadow sampler given a
        // texture without depth, and the texture that is being drawn into. Sampling the bound
        // target would be a feedback loop, whose result the GL leaves undefined.
        const bool fallback =
            t == nullptr || (compare && !t->depth) || (target != nullptr && t == &target->texture);
        const GLuint id = fallback ? resources->DefaultTexture(u.fallbackTexture) : t->id;
        GLuint& current = bound[u.textureUnit];
        // The short-circuit matters: `t` may be null when the fallback is chosen.
        const bool samplerChanges = !fallback && (t->filter != static_cast<int>(texture->GetFilterMode()) ||
                                                  t->wrap != static_cast<int>(texture->WrapMode()) ||
                                                  t->compare != (compare ? 1 : 0));
        if (current == id && !samplerChanges) {
            return;
        }
        // Selected even when only the sampler settings change, because glTexParameteri works on
        // the texture bound to the active unit.
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(u.textureUnit));
        if (current != id) {
            glBindTexture(GL_TEXTURE_2D, id);
            current = id;
        }
        if (!fallback) {
            GlesResources::ApplySampler(*t, static_cast<int>(texture->GetFilterMode()),
                                        static_cast<int>(texture->WrapMode()), compare);
        }
    }

    // The texture the device last bound to each unit (0: unknown).
    GLuint bound[GlesResources::kWorkUnit] = {};
    // The resources' texture generation for which `bound` was filled. When the two differ,
    // SetUniforms forgets all bindings.
    uint64_t textureGeneration = 0;

    // Fills every uniform of `p`, which must be the program in use, as the glUniform calls write
    // to the current one. Built-in values come from the draw and the view; others are looked up by
    // property and handed to Upload, with null when no value is found.
    void SetUniforms(GlesProgramCache::Program& p, const DrawCall& call, const Material& material) {
        using B = GlesProgramCache::Builtin;
        const auto& props = material.Properties();
        if (resources->TextureGeneration() != textureGeneration) {
            textureGeneration = resources->TextureGeneration();
            // 0 matches no texture name, so each unit is bound afresh. Names alone cannot be
            // relied on here: the GL unbinds a deleted texture and may give its name to a new one.
            std::fill(std::begin(bound), std::end(bound), 0u);
        }
        for (auto& u : p.uniforms) {
            switch (u.builtin) {
                case B::ObjectToWorld:
                    UploadMatrix(u, call.objectToWorld);
                    continue;
                case B::MatrixV:
                    UploadMatrix(u, view.worldToCamera);
                    continue;
                case B::MatrixP:
                    UploadMatrix(u, view.projection);
                    continue;
                case B::MatrixVP:
                    UploadMatrix(u, viewProjection);
                    continue;
                case B::CameraPosition:
                    UploadVector(u, Vector4(view.position, 0.0f));
                    continue;
                case B::Time: {
                    const float t = static_cast<float>(Time::GameTime());
                    // Time at four speeds: at 40 seconds the vector is (2, 40, 80, 120).
                    UploadVector(u, Vector4(t / 20.0f, t, t * 2.0f, t * 3.0f));
                    continue;
                }
                case B::None:
                    break;
            }
            // The draw's own value, the material's, the global one.
            const Material::PropertyValue* value = nullptr;
            // The first entry for the property wins. A value of the wrong kind still ends the
            // search: Upload then uses the default and does not go on to the material's or the
            // global value.
            for (const auto& [id, v] : call.properties) {
                if (id == u.property) {
                    value = &v;
                    break;
                }
            }
            if (value == nullptr) {
                if (auto it = props.find(u.property); it != props.end()) {
                    value = &it->second;
                }
            }
            // Holds a copy of the global value because `value` is a pointer; it has to live until
            // Upload at the end of this round.
            Material::PropertyValue global;
            if (value == nullptr) {
                // The uniform's type decides which global tables are asked. Scalars try the float
                // first and then the vector, the remaining types the other way round, so a global
                // set in the other form is still found.
                if (u.textureUnit >= 0) {
                    if (auto t = Shader::GetGlobalTexture(u.property)) {
                        global = std::move(t);
                        value = &global;
                    }
                } else if (u.type == GL_FLOAT_MAT4 || u.type == GL_FLOAT_MAT3) {
                    if (auto m = Shader::GetGlobalMatrix(u.property)) {
                        global = *m;
                        value = &global;
                    }
                } else if (u.type == GL_FLOAT || u.type == GL_INT || u.type == GL_BOOL) {
                    if (auto f = Shader::GetGlobalFloat(u.property)) {
                        global = *f;
                        value = &global;
                    } else if (auto v = Shader::GetGlobalVector(u.property)) {
                        global = *v;
                        value = &global;
                    }
                } else if (auto v = Shader::GetGlobalVector(u.property)) {
                    global = *v;
                    value = &global;
                } else if (auto f = Shader::GetGlobalFloat(u.property)) {
                    global = *f;
                    value = &global;
                }
            }
            Upload(u, value);
        }
    }

    // Sends a value unless the program holds it already.
    static bool Changed(GlesProgramCache::Uniform& u, const float* values, std::size_t count) {
        // The bits are compared, not the numbers: 0 and -0 count as different and are sent.
        // Skipping is sound because the GL keeps uniform values in each program, also while
        // another one is in use. A uniform must be compared with the same count each time, as
        // `last` is only filled that far.
        if (u.known && std::memcmp(u.last, values, count * sizeof(float)) == 0) {
            return false;
        }
        std::memcpy(u.last, values, count * sizeof(float));
        u.known = true;
        return true;
    }

    static void UploadMatrix(GlesProgramCache::Uniform& u, const Matrix4x4& m) {
        if (u.type == GL_FLOAT_MAT3) {
            // Keeps the upper left 3 × 3 part, rotation and scale without the translation.
            const glm::mat3 m3(m);
            if (Changed(u, glm::value_ptr(m3), 9)) {
                glUniformMatrix3fv(u.location, 1, GL_FALSE, glm::value_ptr(m3));
            }
        } else if (u.type == GL_FLOAT_MAT4 && Changed(u, glm::value_ptr(m), 16)) {
            glUniformMatrix4fv(u.location, 1, GL_FALSE, glm::value_ptr(m));
        }
    }

    static void UploadVector(GlesProgramCache::Uniform& u, const Vector4& v) {
        // All four components are compared whatever the type, so a change in one that a float
        // uniform does not use causes a needless send but never a missed one.
        if (!Changed(u, glm::value_ptr(v), 4)) {
            return;
        }
        switch (u.type) {
            case GL_FLOAT:
                glUniform1f(u.location, v.x);
                break;
            case GL_FLOAT_VEC2:
                glUniform2f(u.location, v.x, v.y);
                break;
            case GL_FLOAT_VEC3:
                glUniform3f(u.location, v.x, v.y, v.z);
                break;
            case GL_FLOAT_VEC4:
                glUniform4f(u.location, v.x, v.y, v.z, v.w);
                break;
            case GL_INT:
            case GL_BOOL:
                // The fraction is cut off: 2.9 is sent as 2.
                glUniform1i(u.location, static_cast<GLint>(v.x));
                break;
            default:
                break;
        }
    }

    void Upload(GlesProgramCache::Uniform& u, const Material::PropertyValue* value) {
        // Samplers leave here: their value is a binding on a unit, not a number, and a missing or
        // mismatched value becomes null, for which BindTexture picks the default texture.
        if (u.textureUnit >= 0) {
            const Texture* t = nullptr;
            if (value != nullptr) {
                if (auto* p = std::get_if<std::shared_ptr<Texture>>(value)) {
                    t = p->get();
                }
            }
            BindTexture(u, t);
            return;
        }
        if (u.type == GL_FLOAT_MAT4 || u.type == GL_FLOAT_MAT3) {
            const Matrix4x4* m = value ? std::get_if<Matrix4x4>(value) : nullptr;
            // A matrix nobody set is the identity.
            UploadMatrix(u, m ? *m : Matrix4x4(1.0f));
            return;
        }
        Vector4 v = u.fallback;
        if (value != nullptr) {
            if (auto* f = std::get_if<float>(value)) {
                // A single float given to a vector uniform fills x only; the rest is 0.
                v = Vector4(*f, 0.0f, 0.0f, 0.0f);
            } else if (auto* vec = std::get_if<Vector4>(value)) {
                v = *vec;
            }
        }
        UploadVector(u, v);
    }

    // Draws `call` with its material's passes (or the one asked), each with its render states or, for a
    // blit, without depth test, depth write or culling.
    void Draw(const DrawCall& call, bool blit) {
        const Mesh& mesh = *call.mesh;
        // Returning before the buffers are asked for also keeps the clamp below meaningful, which
        // needs at least one submesh.
        if (mesh.VertexCount() == 0 || mesh.SubMeshCount() == 0) {
            return;
        }
        const Material& material = *call.material;
        // Looked up once and then held for the rest of the process; it stands in for a material
        // without a shader.
        static const std::shared_ptr<Shader> error = BuiltinShaders::Find(BuiltinShaders::kError);
        const std::shared_ptr<Shader>& shader = material.GetShader() ? material.GetShader() : error;
        const GlesResources::MeshBuffers& buffers = resources->Buffers(mesh);
        // An index out of range draws the nearest submesh: with two of them, 5 draws the second
        // and -1 the first.
        const int sub = std::clamp(call.subMesh, 0, static_cast<int>(buffers.subMeshes.size()) - 1);
        const auto [first, count] = buffers.subMeshes[static_cast<std::size_t>(sub)];
        if (count == 0) {
            return;
        }
        const bool instanced = call.instances != nullptr;
        if (instanced) {
            const std::size_t bytes = static_cast<std::size_t>(call.instanceCount) * sizeof(Matrix4x4);
            glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
            // The buffer only grows. With 64-byte matrices, 100 instances allocate 6400 bytes, and
            // a later draw of 10 overwrites the first 640 and leaves the rest unread.
            if (bytes > instanceBytes) {
                glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), call.instances, GL_STREAM_DRAW);
                instanceBytes = bytes;
            } else {
                glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), call.instances);
            }
        }
        if (call.scissor) {
            // The draw's rectangle replaces the view's and is not cut to it.
            Rect s = *call.scissor;
            glScissor(static_cast<GLint>(s.x), static_cast<GLint>(s.y),
                      std::max(0, static_cast<GLsizei>(s.width)),
                      std::max(0, static_cast<GLsizei>(s.height)));
            scissorFromDraw = true;
        } else if (scissorFromDraw) {
            Viewport(view.viewport);
            scissorFromDraw = false;
        }
        glBindVertexArray(buffers.vao);
        const GLenum indexType = buffers.shortIndices ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
        // With an index buffer in the vertex array, glDrawElements takes a byte offset in its
        // pointer argument. A submesh starting at index 6 begins at byte 12 with 16-bit indices
        // and at byte 24 with 32-bit ones.
        const auto* offset = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(first) *
                                                           (buffers.shortIndices ? 2u : 4u));
        for (int pass = 0; pass < shader->PassCount(); ++pass) {
            const ShaderPass& sp = shader->passes[static_cast<std::size_t>(pass)];
            // A pass asked for by number is drawn alone, even a shadow caster; that is how shadow
            // maps get theirs. A negative number means every pass but the shadow casters, and a
            // number past the last one draws nothing.
            if (call.pass >= 0 ? pass != call.pass : IsShadowCaster(sp)) {
                continue;
            }
            GlesProgramCache::Program& chosen = ProgramFor(material, shader, pass, instanced);
            GlesProgramCache::Program& p = chosen.failed ? *chosen.errorProgram : chosen;
            // Program 0 is no program, so nothing can be drawn with it.
            if (p.id == 0) {
                continue;
            }
            // The error shader draws with the default states.
            RenderState s =
                chosen.failed ? RenderState{} : shader->passes[static_cast<std::size_t>(pass)].state;
            // Only depth and culling are overridden; the pass keeps its blending and colour mask,
            // so a blit can still blend into its destination.
            if (blit) {
                s.zTest = CompareFunction::Always;
                s.zWrite = false;
                s.cull = CullMode::Off;
            }
            Apply(s);
            // Must come before SetUniforms, whose glUniform calls go to the program in use.
            if (program != p.id) {
                glUseProgram(p.id);
                program = p.id;
            }
            SetUniforms(p, call, material);
            if (instanced) {
                glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(count), indexType, offset,
                                        call.instanceCount);
            } else {
                glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), indexType, offset);
            }
            ++drawCalls;
        }
    }
};

std::shared_ptr<GlesDevice> GlesDevice::CreateHeadless(std::string* error) {
    auto context = EglContext::CreateSurfaceless(error);
    if (!context) {
        return nullptr;
    }
    return Create(std::move(context), error);
}

std::shared_ptr<GlesDevice> GlesDevice::Create(std::unique_ptr<GlContext> context, std::string* error) {
    auto fail = [&](const std::string& why) -> std::shared_ptr<GlesDevice> {
        if (error != nullptr) {
            *error = why;
        }
        return nullptr;
    };
    // Nothing may be asked of the GL before this succeeds. On failure the context is released with
    // the parameter that holds it.
    if (!context || !context->MakeCurrent()) {
        return fail("the GL context cannot be made current");
    }
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // The prefix is 10 characters long, so version[10] is the major version's digit: "OpenGL ES
    // 3.2" has '3' there and passes, "OpenGL ES 2.0" is refused. A string that ends after the
    // prefix has the terminating zero there and is refused as well.
    if (version == nullptr || std::strncmp(version, "OpenGL ES ", 10) != 0 || version[10] < '3') {
        return fail(std::string("the context is not OpenGL ES 3: ") + (version ? version : "(none)"));
    }
    auto impl = std::make_unique<Impl>();
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // Put together before the context is moved into the Impl below, after which the parameter is
    // null.
    impl->renderer = std::string(version) + ", " + (renderer ? renderer : "unknown renderer") + ", " +
                     context->Description();
    impl->context = std::move(context);
    glGenBuffers(1, &impl->instanceBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, impl->instanceBuffer);
    // One matrix to begin with, so the buffer has storage and instanceBytes tells its true size
    // from the start.
    const Matrix4x4 identity(1.0f);
    glBufferData(GL_ARRAY_BUFFER, sizeof identity, &identity, GL_STREAM_DRAW);
    impl->instanceBytes = sizeof identity;
    impl->programs = std::make_unique<GlesProgramCache>();
    impl->resources = std::make_unique<GlesResources>(impl->instanceBuffer);
    impl->blitMaterial = std::make_shared<Material>(BuiltinShaders::Find(BuiltinShaders::kBlit), "Blit");
    // Inputs a mesh does not have read these: no normal, no tangent, white, no coordinates.
    glVertexAttrib4f(1, 0.0f, 0.0f, -1.0f, 0.0f);
    // These values are state of the context and not of a vertex array, so setting them once serves
    // every mesh.
    glVertexAttrib4f(2, 1.0f, 0.0f, 0.0f, 1.0f);
    glVertexAttrib4f(3, 1.0f, 1.0f, 1.0f, 1.0f);
    glVertexAttrib4f(4, 0.0f, 0.0f, 0.0f, 1.0f);
    glVertexAttrib4f(5, 0.0f, 0.0f, 0.0f, 1.0f);
    // Triangles that run clockwise on the screen face the viewer (the world is left-handed).
    glFrontFace(GL_CW);
    // Both tests stay on from here: Apply varies only the depth function and mask, and Viewport
    // and Draw only the scissor rectangle. OnEndFrame lifts the scissor test for its copy and sets
    // it again.
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_SCISSOR_TEST);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The size has to be known before BindTarget copies it into the target's.
    impl->ResizeScreen(Screen::Width(), Screen::Height());
    impl->BindTarget(nullptr);
    // The constructor is private, which std::make_shared cannot reach.
    return std::shared_ptr<GlesDevice>(new GlesDevice(std::move(impl)));
}

GlesDevice::GlesDevice(std::unique_ptr<Impl> impl) : RenderDevice(false), _impl(std::move(impl)) {}

GlesDevice::~GlesDevice() {
    if (!_impl->Bind()) {
        return;  // the context is gone; so are its objects
    }
    // The variants point into the program cache and go before it. The GL objects are deleted while
    // the context is current; the context itself goes afterwards, with the Impl.
    _impl->variants.clear();
    _impl->programs.reset();
    _impl->resources.reset();
    glDeleteBuffers(1, &_impl->instanceBuffer);
    glDeleteFramebuffers(1, &_impl->screenFramebuffer);
    glDeleteTextures(1, &_impl->screenColor);
    glDeleteRenderbuffers(1, &_impl->screenDepth);
}

std::string GlesDevice::Description() const {
    return _impl->renderer;
}

void GlesDevice::Finish() {
    _impl->Bind();
    glFinish();
}

int GlesDevice::DrawCallsThisFrame() const {
    return _impl->drawCalls;
}

std::size_t GlesDevice::ProgramCount() const {
    return _impl->programs->Size();
}

void GlesDevice::OnBeginFrame() {
    Impl& d = *_impl;
    d.Bind();
    d.drawCalls = 0;
    d.resources->Collect();
    // True means that programs were dropped, so remembered pointers may be stale; the variants
    // fill again as materials draw.
    if (d.programs->Collect()) {
        d.variants.clear();
    }
    d.ResizeScreen(Screen::Width(), Screen::Height());
    d.BindTarget(nullptr);
    // The last frame's camera is forgotten: draws made before the first OnSetView cover the whole
    // screen with an identity view-projection.
    d.view = ViewState{};
    d.view.viewport = Rect(0, 0, static_cast<float>(d.screenWidth), static_cast<float>(d.screenHeight));
    d.viewProjection = Matrix4x4(1.0f);
    // Opens the scissor to the full screen, without which the clear below would stop at the last
    // view's edges.
    d.Viewport(d.view.viewport);
    // Each frame starts from a black screen.
    RenderState clearState = d.state;
    // glClear obeys the colour and depth masks, so a last pass without depth writes would leave
    // the old depth in place. Going through Apply keeps the record right, and the next draw sets
    // its own masks again.
    clearState.colorWrite = true;
    clearState.zWrite = true;
    d.Apply(clearState);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void GlesDevice::OnEndFrame() {
    Impl& d = *_impl;
    d.Bind();
    // Without a window the frame stays in the screen picture, where OnReadPixels can fetch it.
    if (!d.context->HasWindow()) {
        return;
    }
    int w = 0, h = 0;
    d.context->DrawableSize(w, h);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, d.screenFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // glBlitFramebuffer obeys the scissor test, and the last view's rectangle would cut the
    // picture.
    glDisable(GL_SCISSOR_TEST);
    // The picture is stretched to the window without keeping its proportions. Equal sizes are
    // copied pixel for pixel; a 1280 × 720 screen in a 2560 × 1440 window is smoothed instead.
    glBlitFramebuffer(0, 0, d.screenWidth, d.screenHeight, 0, 0, w, h, GL_COLOR_BUFFER_BIT,
                      w == d.screenWidth && h == d.screenHeight ? GL_NEAREST : GL_LINEAR);
    glEnable(GL_SCISSOR_TEST);
    d.context->Present();
    // The window's framebuffer is still bound for drawing here; this returns to the screen
    // picture.
    d.BindTarget(nullptr);
}

void GlesDevice::OnSetRenderTarget(RenderTexture* target) {
    Impl& d = *_impl;
    d.Bind();
    d.BindTarget(target);
    // The viewport becomes the whole target, but the matrices stay those of the last OnSetView. A
    // caller that wants another camera or a smaller viewport sets the view after the target.
    d.view.viewport = Rect(0, 0, static_cast<float>(d.targetWidth), static_cast<float>(d.targetHeight));
    d.Viewport(d.view.viewport);
}

void GlesDevice::OnSetView(const ViewState& view) {
    Impl& d = *_impl;
    d.Bind();
    d.view = view;
    // The camera matrix stands on the right, so it is applied to a point first and the projection
    // second.
    d.viewProjection = view.projection * view.worldToCamera;
    d.Viewport(view.viewport);
    // Viewport has just set the scissor to the view's rectangle, so there is nothing left for a
    // draw to restore.
    d.scissorFromDraw = false;
}

void GlesDevice::OnClear(bool color, bool depth, const Color& value) {
    Impl& d = *_impl;
    d.Bind();
    if (!color && !depth) {
        return;
    }
    // A scissor left by the last draw would limit the clear; it should cover the view's rectangle.
    if (d.scissorFromDraw) {
        d.Viewport(d.view.viewport);
        d.scissorFromDraw = false;
    }
    RenderState s = d.state;
    // A mask is only ever opened here, and only for what is cleared; a mask not concerned keeps
    // its value, which saves switching it back and forth.
    s.colorWrite = s.colorWrite || color;
    s.zWrite = s.zWrite || depth;
    d.Apply(s);
    glClearColor(value.r, value.g, value.b, value.a);
    glClear((color ? GL_COLOR_BUFFER_BIT : 0u) | (depth ? GL_DEPTH_BUFFER_BIT : 0u));
}

void GlesDevice::OnDraw(const DrawCall& call) {
    _impl->Bind();
    _impl->Draw(call, false);
}

void GlesDevice::OnBlit(Texture* source, RenderTexture* destination, Material* material, int pass) {
    Impl& d = *_impl;
    d.Bind();
    d.BindTarget(destination);
    ViewState v;
    v.viewport = Rect(0, 0, static_cast<float>(d.targetWidth), static_cast<float>(d.targetHeight));
    // The blit's view remains set afterwards, as does its destination: later draws go there until
    // a target and a view are set again.
    OnSetView(v);
    DrawCall call;
    call.mesh = d.quad.get();
    if (material != nullptr) {
        // The call shares ownership of the material, so it stays alive through the draw. The pass
        // is used as given, so a negative one draws all ordinary passes.
        call.material = material->SharedAs<Material>();
        call.pass = pass;
    }
    // Reached without a material, or when SharedAs gives none; the built-in one then draws its
    // first pass, whatever pass was asked for.
    if (!call.material) {
        call.material = d.blitMaterial;
        call.pass = 0;
    }
    if (source != nullptr) {
        // Given as the draw's own value, it comes before any _MainTex of the material and leaves
        // the material unchanged.
        call.properties.emplace_back(Shader::PropertyToID("_MainTex"), source->SharedAs<Texture>());
    }
    d.Draw(call, true);
}

std::shared_ptr<Texture2D> GlesDevice::OnReadPixels(RenderTexture* source) {
    Impl& d = *_impl;
    d.Bind();
    GLuint framebuffer = d.screenFramebuffer;
    int w = d.screenWidth, h = d.screenHeight;
    bool floats = false;
    if (source != nullptr) {
        if (source->Format() == RenderTextureFormat::Depth) {
            return nullptr;  // depth cannot be read back in OpenGL ES
        }
        GlesResources::Target& t = d.resources->TargetOf(*source);
        framebuffer = t.framebuffer;
        w = t.width;
        h = t.height;
        // Both formats are read as four floats per pixel, also the one with a single channel,
        // since GL_RGBA with GL_FLOAT is the pair ES 3.0 guarantees for float framebuffers.
        // Everything else is read as four bytes.
        floats = source->Format() == RenderTextureFormat::ARGBHalf ||
                 source->Format() == RenderTextureFormat::RFloat;
    }
    auto picture =
        std::make_shared<Texture2D>(w, h, floats ? TextureFormat::RGBAFloat : TextureFormat::RGBA32, false,
                                    false, source ? source->Name() : "Screen");
    // Only the read binding changes, so drawing still goes to the current target. The rows arrive
    // from the bottom up, and glReadPixels waits until earlier draws are done.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    if (floats) {
        glReadPixels(0, 0, w, h, GL_RGBA, GL_FLOAT, picture->MutableFloatData().data());
    } else {
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, picture->MutableRawData().data());
    }
    // Back to what was bound for drawing.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, d.target ? d.target->framebuffer : d.screenFramebuffer);
    // Comes after the pixels are written, so that it takes in the finished picture.
    picture->Apply();
    return picture;
}

}  // namespace engine
