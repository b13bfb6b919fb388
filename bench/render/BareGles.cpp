// The bare program.
#include "BareGles.h"

#include <GLES3/gl3.h>

#include <glm/gtc/matrix_transform.hpp>
#include <map>
#include <string>

#include "engine/gles/EglContext.h"
#include "engine/render/BuiltinShaders.h"
#include "engine/render/Mesh.h"
#include "engine/render/Shader.h"

namespace bench {
namespace {

// Draws the comparison frame and the repeated quads with direct GL calls. Create sets up the
// context, programs, targets and quad in Impl; Frame and Draws make that context current and reuse
// them. Within Frame, the depth map feeds the lit scene, whose colour texture feeds the post pass.
// Meshes and the depth map are made when first needed and then kept. Winding order and the
// constant attribute 3 are set once in Create, and later draws rely on them.
GLuint Compile(const std::string& program, const std::vector<std::string>& defines) {
    auto stage = [&](bool vertex) {
        // GLSL ES wants #version on the first line. The defines go before the prelude so that both
        // it and the program can test them.
        std::string s = "#version 300 es\n";
        s += vertex ? "#define VERTEX 1\n" : "#define FRAGMENT 1\n";
        for (const auto& d : defines) {
            s += "#define " + d + " 1\n";
        }
        s += vertex ? engine::BuiltinShaders::VertexPrelude() : engine::BuiltinShaders::FragmentPrelude();
        // Restarts line numbering, so compiler messages count lines from the program's own text
        // rather than from the prelude.
        s += "#line 1\n" + program + "\n";
        GLuint sh = glCreateShader(vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
        const char* text = s.c_str();
        glShaderSource(sh, 1, &text, nullptr);
        glCompileShader(sh);
        return sh;
    };
    GLuint p = glCreateProgram();
    GLuint v = stage(true), f = stage(false);
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // An attached shader is only marked here; GL frees it when the program no longer holds it.
    glDeleteShader(v);
    glDeleteShader(f);
    return p;
}

// The shader name must be one that Find knows and the pass must exist, since neither is checked.
const std::string& ProgramOf(const char* shader, int pass) {
    return engine::BuiltinShaders::Find(shader)->passes[static_cast<std::size_t>(pass)].program;
}

// GL names for one uploaded mesh; count is the number of indices, as glDrawElements wants, not of
// triangles.
struct Buffers {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei count = 0;
};

}  // namespace

// The GL names held here mean something only in this context, so it must be current whenever they
// are used.
struct BareGles::Impl {
    std::unique_ptr<engine::EglContext> context;
    int width = 0, height = 0;
    GLuint standard = 0, caster = 0, post = 0, unlit = 0;
    GLuint screenFbo = 0, screenColor = 0, screenDepth = 0;
    GLuint sceneFbo = 0, sceneColor = 0, sceneDepth = 0;
    GLuint shadowFbo = 0, shadowDepth = 0;
    // Side of the existing shadow map in texels; 0 until the first Frame, which therefore creates
    // it.
    int shadowSize = 0;
    GLuint smallFbo = 0, smallColor = 0;
    // Keyed by mesh address and filled once per mesh. A mesh must keep its address and its data
    // while it is drawn here, as later edits are not uploaded.
    std::map<const engine::Mesh*, Buffers> meshes;
    Buffers quad;

    // Packs the attributes as consecutive blocks in one buffer: positions, then normals, then UVs.
    // For the quad made in Create, with 4 vertices and no normals set, positions take bytes 0 to
    // 47 and UVs bytes 48 to 79.
    Buffers Upload(const engine::Mesh& m) {
        Buffers b;
        glGenVertexArrays(1, &b.vao);
        glGenBuffers(1, &b.vbo);
        glGenBuffers(1, &b.ibo);
        // Bound first because the vertex array records the attribute pointers and the index buffer
        // set below; a draw then needs only this one bind.
        glBindVertexArray(b.vao);
        const std::size_t n = static_cast<std::size_t>(m.VertexCount());
        // 12 bytes are three floats and 8 are two. Normals or UVs whose number differs from the
        // vertex count get size 0, so their attribute stays disabled and shaders read its constant
        // value.
        const std::size_t pos = n * 12, nor = m.Normals().size() == n ? n * 12 : 0,
                          uv = m.UV(0).size() == n ? n * 8 : 0;
        glBindBuffer(GL_ARRAY_BUFFER, b.vbo);
        // Null data only reserves the space; the blocks are copied in one by one below.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(pos + nor + uv), nullptr, GL_STATIC_DRAW);
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(pos), m.Vertices().data());
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(0);
        if (nor) {
            glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(pos), static_cast<GLsizeiptr>(nor),
                            m.Normals().data());
            glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<const void*>(pos));
            glEnableVertexAttribArray(1);
        }
        if (uv) {
            glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(pos + nor), static_cast<GLsizeiptr>(uv),
                            m.UV(0).data());
            glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<const void*>(pos + nor));
            glEnableVertexAttribArray(4);
        }
        std::vector<uint16_t> idx;
        for (int i : m.AllTriangles()) {
            // Indices are cut to 16 bits to match GL_UNSIGNED_SHORT in the draws, so a mesh may
            // have at most 65,536 vertices.
            idx.push_back(static_cast<uint16_t>(i));
        }
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b.ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * 2), idx.data(),
                     GL_STATIC_DRAW);
        b.count = static_cast<GLsizei>(idx.size());
        // Unbound so that a later index buffer bind cannot change this vertex array.
        glBindVertexArray(0);
        return b;
    }

    // Makes a framebuffer with a colour texture and leaves it bound. The depth argument works both
    // ways: 1 on entry asks for a depth-stencil buffer and is replaced by its name, while 0 means
    // none.
    void Target(GLuint& fbo, GLuint& color, GLuint& depth, int w, int h) {
        glGenFramebuffers(1, &fbo);
        glGenTextures(1, &color);
        glBindTexture(GL_TEXTURE_2D, color);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // The default minifying filter expects mipmaps; with this single level the texture would
        // be incomplete and could not be sampled properly.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
        if (depth == 1) {
            glGenRenderbuffers(1, &depth);
            glBindRenderbuffer(GL_RENDERBUFFER, depth);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
        }
    }
};

std::unique_ptr<BareGles> BareGles::Create(int width, int height) {
    auto impl = std::make_unique<Impl>();
    impl->context = engine::EglContext::CreateSurfaceless();
    if (!impl->context) {
        return nullptr;
    }
    impl->width = width;
    impl->height = height;
    using engine::BuiltinShaders::Find;
    // Pass 0 of the standard shader lights the scene, with shadow lookups switched on by the
    // define; pass 1 draws the depth map.
    impl->standard = Compile(ProgramOf(engine::BuiltinShaders::kStandard, 0), {"SHADOWS_ON"});
    impl->caster = Compile(ProgramOf(engine::BuiltinShaders::kStandard, 1), {});
    impl->unlit = Compile(ProgramOf(engine::BuiltinShaders::kUnlitColor, 0), {});
    // Darkens the picture by squared distance from its centre: the factor is 1 in the middle, 0.75
    // halfway along an edge and 0.5 in a corner. The text must match kPostProgram in
    // RenderBench.cpp for the two frames to do equal work.
    impl->post = Compile(R"(uniform sampler2D _MainTex;
#ifdef VERTEX
out vec2 v_UV;
void main() { v_UV = in_UV0; gl_Position = _MatrixVP * (OBJECT_TO_WORLD * vec4(in_Position, 1.0)); }
#endif
#ifdef FRAGMENT
in vec2 v_UV;
void main() {
    vec3 c = texture(_MainTex, v_UV).rgb;
    vec2 d = v_UV - 0.5;
    out_Color = vec4(c * (1.0 - dot(d, d)), 1.0);
}
#endif
)",
                         {});
    GLuint none = 0, withDepth = 1;
    impl->Target(impl->screenFbo, impl->screenColor, withDepth, width, height);
    impl->screenDepth = withDepth;
    // Target has overwritten the request with a buffer name, so it is set to 1 again for the next
    // call.
    withDepth = 1;
    impl->Target(impl->sceneFbo, impl->sceneColor, withDepth, width, height);
    impl->sceneDepth = withDepth;
    impl->Target(impl->smallFbo, impl->smallColor, none, 64, 64);
    auto quad = std::make_shared<engine::Mesh>();
    // Spans -1 to 1 on both axes, so it fills the whole target under identity matrices. The
    // corners run clockwise, in line with the front face chosen below.
    quad->SetVertices({{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}});
    quad->SetUV(0, {{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    quad->SetTriangles({0, 1, 2, 0, 2, 3});
    impl->quad = impl->Upload(*quad);
    glFrontFace(GL_CW);
    // Upload never enables an array for attribute 3, so every vertex reads this constant instead.
    glVertexAttrib4f(3, 1, 1, 1, 1);
    // The constructor is private, which rules out make_unique.
    return std::unique_ptr<BareGles>(new BareGles(std::move(impl)));
}

BareGles::BareGles(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}
// Defined here because unique_ptr can delete Impl only where the type is complete.
BareGles::~BareGles() = default;

// The first object is taken to be the ground and is left out of the shadow pass, so callers must
// put it at index 0.
void BareGles::Frame(const std::vector<BareObject>& objects, const engine::Matrix4x4& viewProjection,
                     const engine::Matrix4x4& lightViewProjection, const engine::Vector3& towardsLight,
                     int shadowSize) {
    Impl& d = *_impl;
    d.context->MakeCurrent();
    // Runs on the first frame or when the size changes; frames of the same size reuse the map.
    if (d.shadowSize != shadowSize) {
        d.shadowSize = shadowSize;
        glGenFramebuffers(1, &d.shadowFbo);
        glGenTextures(1, &d.shadowDepth);
        glBindTexture(GL_TEXTURE_2D, d.shadowDepth);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, shadowSize, shadowSize, 0, GL_DEPTH_COMPONENT,
                     GL_UNSIGNED_INT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Clamping keeps lookups beyond the map from wrapping round to its opposite side.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Makes a shadow sampler return the result of comparing depths, passing when the reference
        // is less than or equal to the stored depth.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glBindFramebuffer(GL_FRAMEBUFFER, d.shadowFbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, d.shadowDepth, 0);
        const GLenum noColor = GL_NONE;
        // The framebuffer has a depth attachment only, so colour output is turned off.
        glDrawBuffers(1, &noColor);
    }
    // All uploads happen before the passes, so the map lookups below find filled buffers.
    for (const auto& o : objects) {
        if (!d.meshes.count(o.mesh.get())) {
            d.meshes[o.mesh.get()] = d.Upload(*o.mesh);
        }
    }
    // Gives -1 for a uniform the program does not use, and GL ignores values set at -1.
    auto loc = [](GLuint p, const char* n) { return glGetUniformLocation(p, n); };

    // The shadow map.
    glBindFramebuffer(GL_FRAMEBUFFER, d.shadowFbo);
    glViewport(0, 0, shadowSize, shadowSize);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // The depth mask also governs glClear, so it must be on before the map is cleared.
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Pushes the stored depths slightly away from the light, more on steep slopes, so that lit
    // surfaces do not shadow themselves.
    glPolygonOffset(1, 1);
    glClear(GL_DEPTH_BUFFER_BIT);
    glUseProgram(d.caster);
    glUniformMatrix4fv(loc(d.caster, "_MatrixVP"), 1, GL_FALSE, glm::value_ptr(lightViewProjection));
    const GLint casterModel = loc(d.caster, "_ObjectToWorld");
    for (std::size_t i = 1; i < objects.size(); ++i) {  // the ground casts nothing
        const Buffers& b = d.meshes[objects[i].mesh.get()];
        glUniformMatrix4fv(casterModel, 1, GL_FALSE, glm::value_ptr(objects[i].objectToWorld));
        glBindVertexArray(b.vao);
        glDrawElements(GL_TRIANGLES, b.count, GL_UNSIGNED_SHORT, nullptr);
    }
    // Offset and colour mask are context state; left as they were, they would shift the scene's
    // depths and block its colour.
    glDisable(GL_POLYGON_OFFSET_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    // The scene into the off-screen target.
    glBindFramebuffer(GL_FRAMEBUFFER, d.sceneFbo);
    glViewport(0, 0, d.width, d.height);
    // The same colour as the camera background in RenderBench.cpp.
    glClearColor(0.55f, 0.7f, 0.86f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glUseProgram(d.standard);
    // Takes clip coordinates from -1..1 to the 0..1 of texture lookups. The scale applies first:
    // -1 becomes -0.5, then 0, and 1 becomes 0.5, then 1.
    const glm::mat4 toTexture =
        glm::translate(glm::mat4(1.0f), glm::vec3(0.5f)) * glm::scale(glm::mat4(1.0f), glm::vec3(0.5f));
    glUniformMatrix4fv(loc(d.standard, "_MatrixVP"), 1, GL_FALSE, glm::value_ptr(viewProjection));
    glUniformMatrix4fv(loc(d.standard, "_WorldToShadow"), 1, GL_FALSE,
                       glm::value_ptr(toTexture * lightViewProjection));
    glUniform4f(loc(d.standard, "_LightDirection"), towardsLight.x, towardsLight.y, towardsLight.z, 0);
    glUniform4f(loc(d.standard, "_LightColor"), 1, 0.96f, 0.88f, 1);
    glUniform4f(loc(d.standard, "_AmbientColor"), 0.25f, 0.25f, 0.28f, 1);
    // The 0.8 equals the shadow strength of the benchmark scene's light; the third value is the
    // width of one shadow texel, 1/1024 for a 1024 map.
    glUniform4f(loc(d.standard, "_ShadowParams"), 0.8f, 0.002f, 1.0f / shadowSize, 0);
    glUniform1i(loc(d.standard, "_MainTex"), 0);
    glUniform1i(loc(d.standard, "_ShadowMap"), 1);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, d.shadowDepth);
    // Unit 0 is left active, so this bind and the one in the post pass both reach _MainTex.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, d.smallColor);  // any texture: the draws multiply it by their colour
    const GLint model = loc(d.standard, "_ObjectToWorld"), color = loc(d.standard, "_Color");
    for (const auto& o : objects) {
        const Buffers& b = d.meshes[o.mesh.get()];
        glUniformMatrix4fv(model, 1, GL_FALSE, glm::value_ptr(o.objectToWorld));
        glUniform4f(color, o.color.r, o.color.g, o.color.b, o.color.a);
        glBindVertexArray(b.vao);
        glDrawElements(GL_TRIANGLES, b.count, GL_UNSIGNED_SHORT, nullptr);
    }

    // The post pass to the screen picture.
    glBindFramebuffer(GL_FRAMEBUFFER, d.screenFbo);
    // The quad covers every pixel, so this pass needs neither depth nor a clear. The viewport
    // still fits, as both targets have the same size.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glUseProgram(d.post);
    const glm::mat4 identity(1.0f);
    glUniformMatrix4fv(loc(d.post, "_MatrixVP"), 1, GL_FALSE, glm::value_ptr(identity));
    glUniformMatrix4fv(loc(d.post, "_ObjectToWorld"), 1, GL_FALSE, glm::value_ptr(identity));
    glUniform1i(loc(d.post, "_MainTex"), 0);
    glBindTexture(GL_TEXTURE_2D, d.sceneColor);
    glBindVertexArray(d.quad.vao);
    glDrawElements(GL_TRIANGLES, d.quad.count, GL_UNSIGNED_SHORT, nullptr);
    // Without this wait the timing would cover little more than handing over the commands.
    glFinish();
}

// Program and quad are bound once; each matrix then costs two uniform updates and one draw call.
void BareGles::Draws(const std::vector<engine::Matrix4x4>& matrices) {
    Impl& d = *_impl;
    d.context->MakeCurrent();
    glBindFramebuffer(GL_FRAMEBUFFER, d.smallFbo);
    glViewport(0, 0, 64, 64);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(d.unlit);
    const glm::mat4 identity(1.0f);
    glUniformMatrix4fv(glGetUniformLocation(d.unlit, "_MatrixVP"), 1, GL_FALSE, glm::value_ptr(identity));
    const GLint model = glGetUniformLocation(d.unlit, "_ObjectToWorld");
    const GLint color = glGetUniformLocation(d.unlit, "_Color");
    glBindVertexArray(d.quad.vao);
    for (const auto& m : matrices) {
        glUniformMatrix4fv(model, 1, GL_FALSE, glm::value_ptr(m));
        // Set for every draw although it does not change, so it is part of the measured cost per
        // draw.
        glUniform4f(color, 1, 0.5f, 0.25f, 1);
        glDrawElements(GL_TRIANGLES, d.quad.count, GL_UNSIGNED_SHORT, nullptr);
    }
    glFinish();
}

}  // namespace bench
