// The GL device's shader programs: one per shader, pass and variant (its keywords, and whether it draws
// instances), compiled from the pass's GLSL ES program on first use and kept while the shader lives.
// Each program knows its uniforms by shader property identifier, so a draw sets them from the per-draw
// values, the material, the global state or the shader's defaults without looking names up.
//
// A program that does not compile or link logs one line per error, naming the shader, the pass, the
// variant and the file and line, and is replaced by the error shader's program of the same kind, so the
// draw shows magenta where it would have shown the object.
//
// Ownership: the device owns the cache; GL objects are deleted with it (its context current).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/Shader.h"

namespace engine {

class GlesProgramCache {
public:
    // What the device itself sets in a uniform (the rest come from properties).
    enum class Builtin : uint8_t { None, ObjectToWorld, MatrixV, MatrixP, MatrixVP, CameraPosition, Time };

    struct Uniform {
        int property = -1;  // Shader::PropertyToID of the uniform's name
        int location = -1;
        unsigned type = 0;  // GL type (GL_FLOAT_VEC4, GL_SAMPLER_2D, ...)
        int textureUnit = -1;
        Builtin builtin = Builtin::None;
        // The shader's default, for a uniform that nothing else sets (textures: "white" unless named).
        Vector4 fallback{0.0f};
        std::string fallbackTexture = "white";
        // The value last given to the program (a uniform keeps it across program switches), so that an
        // unchanged value is not sent again.
        float last[16] = {};
        bool known = false;
    };

    struct Program {
        unsigned id = 0;
        bool failed = false;  // this variant failed: the error shader's program draws in its place
        Program* errorProgram = nullptr;
        std::vector<Uniform> uniforms;
        std::vector<std::string> keywords;
    };

    GlesProgramCache() = default;
    ~GlesProgramCache();
    GlesProgramCache(const GlesProgramCache&) = delete;
    GlesProgramCache& operator=(const GlesProgramCache&) = delete;

    // The program of `shader`'s pass `pass` with `keywords` defined, instanced or not. A variant that
    // fails is marked failed and points at the error shader's program.
    Program& Get(const std::shared_ptr<Shader>& shader, int pass, const std::vector<std::string>& keywords,
                 bool instanced);
    // Drops the programs of shaders that no longer exist; true when it dropped any.
    bool Collect();
    // Programs compiled so far (failed ones included).
    std::size_t Size() const { return _programs.size(); }

private:
    struct Entry {
        std::weak_ptr<Shader> shader;
        Program program;
    };

    // Builds a program; false with the errors logged when it fails.
    bool Build(const Shader& shader, int pass, const std::vector<std::string>& keywords, bool instanced,
               Program& out, bool logErrors);
    Program& ErrorProgram(bool instanced);

    std::map<std::string, Entry> _programs;
    std::map<bool, Program> _error;
};

}  // namespace engine
