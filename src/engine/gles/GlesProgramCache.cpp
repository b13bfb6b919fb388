// Building, reflecting and caching the GL programs of shader passes.
#include "engine/gles/GlesProgramCache.h"

#include <GLES3/gl3.h>

#include <cstdio>
#include <regex>
#include <sstream>

#include "engine/core/Debug.h"
#include "engine/render/BuiltinShaders.h"

namespace engine {
namespace {

// Turns a shader pass and a set of keywords into a linked GL program and keeps the result under a
// text key. Get looks the key up and otherwise calls Build, which assembles the source of both
// stages, compiles and links them, and lists the active uniforms with their defaults. A failed
// build is cached too, pointing at the error program that ErrorProgram builds once per instancing
// mode. Collect and the destructor delete the GL programs, so like Get they need the GL context
// current.
std::string VariantName(const std::vector<std::string>& keywords, bool instanced) {
    std::string out;
    for (const auto& k : keywords) {
        out += (out.empty() ? "" : " ") + k;
    }
    if (instanced) {
        out += (out.empty() ? "" : " ") + std::string("INSTANCING_ON");
    }
    return out.empty() ? "<none>" : out;
}

// Both stages compile the same pass text; only the VERTEX or FRAGMENT define and the prelude tell
// them apart. The version directive has to come first in the string, and the keywords precede the
// prelude so that the prelude can test them too.
std::string Source(const ShaderPass& pass, const std::vector<std::string>& keywords, bool instanced,
                   bool vertex) {
    std::string s = "#version 300 es\n";
    s += vertex ? "#define VERTEX 1\n" : "#define FRAGMENT 1\n";
    for (const auto& k : keywords) {
        s += "#define " + k + " 1\n";
    }
    if (instanced) {
        s += "#define INSTANCING_ON 1\n";
    }
    s += vertex ? BuiltinShaders::VertexPrelude() : BuiltinShaders::FragmentPrelude();
    // Errors then count the program's own lines.
    s += "#line 1\n";
    s += pass.program;
    s += "\n";
    return s;
}

// The flag must match the kind of object, since shaders and programs have separate queries. GL
// counts the terminating null in the length, so nulls and newlines are trimmed from the end. The
// buffer holds at least one character, and a length of 0 gives an empty string.
std::string InfoLog(GLuint object, bool program) {
    GLint length = 0;
    if (program) {
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    } else {
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    }
    std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
    if (program) {
        glGetProgramInfoLog(object, length, nullptr, log.data());
    } else {
        glGetShaderInfoLog(object, length, nullptr, log.data());
    }
    while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) {
        log.pop_back();
    }
    return log;
}

// One line per error of a compiler log, as "FILE:LINE: message" where the log names a line. Compilers
// write "0:LINE(COLUMN): error: ..." or "ERROR: 0:LINE: ...".
std::vector<std::string> ErrorLines(const std::string& log, const std::string& file) {
    // Captures the line number and the message and drops the column: for the file "Lit", the line
    // "0:12(5): error: bad" becomes "Lit:12: error: bad". Being static, the expression is compiled
    // once.
    static const std::regex located(R"(^\s*(?:ERROR:\s*)?\d+:(\d+)(?:\(\d+\))?:\s*(.*)$)");
    std::vector<std::string> out;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line) && out.size() < 10) {
        if (line.empty()) {
            continue;
        }
        std::smatch m;
        if (std::regex_match(line, m, located)) {
            out.push_back(file + ":" + m[1].str() + ": " + m[2].str());
        } else {
            out.push_back(file + ": " + line);
        }
    }
    // Build logs once per entry, so a failure with an empty log needs this entry to be reported at
    // all.
    if (out.empty()) {
        out.push_back(file + ": (no message)");
    }
    return out;
}

// Matches the whole name, case included, after Build has cut off any array suffix. None leaves the
// uniform to the shader properties.
GlesProgramCache::Builtin BuiltinOf(const std::string& name) {
    using B = GlesProgramCache::Builtin;
    if (name == "_ObjectToWorld")
        return B::ObjectToWorld;
    if (name == "_MatrixV")
        return B::MatrixV;
    if (name == "_MatrixP")
        return B::MatrixP;
    if (name == "_MatrixVP")
        return B::MatrixVP;
    if (name == "_WorldSpaceCameraPos")
        return B::CameraPosition;
    if (name == "_Time")
        return B::Time;
    return B::None;
}

}  // namespace

GlesProgramCache::~GlesProgramCache() {
    for (auto& [key, e] : _programs) {
        // A failed entry owns no program: its errorProgram points into _error, whose programs the
        // second loop deletes, so none is deleted twice.
        if (!e.program.failed && e.program.id != 0) {
            glDeleteProgram(e.program.id);
        }
    }
    for (auto& [instanced, p] : _error) {
        if (p.id != 0) {
            glDeleteProgram(p.id);
        }
    }
}

// The reference points into a std::map node, so adding other variants does not move it; it dangles
// once Collect drops the entry.
GlesProgramCache::Program& GlesProgramCache::Get(const std::shared_ptr<Shader>& shader, int pass,
                                                 const std::vector<std::string>& keywords, bool instanced) {
    // Instance 12, pass 0, keywords FOG and SHADOWS, instanced, gives "12/0/i/FOG SHADOWS ". The
    // order of the keywords is part of the key, so the same set in another order is built as a
    // separate variant.
    std::string key =
        std::to_string(shader->GetInstanceID()) + "/" + std::to_string(pass) + (instanced ? "/i/" : "/-/");
    for (const auto& k : keywords) {
        key += k;
        key += ' ';
    }
    auto it = _programs.find(key);
    if (it != _programs.end() && !it->second.shader.expired()) {
        return it->second.program;
    }
    Entry e;
    e.shader = shader;
    // The failure is stored like a success, so a broken variant is compiled and logged once and
    // not again at each draw while its shader lives.
    if (!Build(*shader, pass, keywords, instanced, e.program, true)) {
        e.program = Program{};
        e.program.failed = true;
        // The pointer stays good because _error is a std::map that nothing erases from before the
        // destructor.
        e.program.errorProgram = &ErrorProgram(instanced);
    }
    auto& stored = _programs[key];
    stored = std::move(e);
    return stored.program;
}

bool GlesProgramCache::Collect() {
    bool dropped = false;
    for (auto it = _programs.begin(); it != _programs.end();) {
        if (it->second.shader.expired()) {
            if (!it->second.program.failed && it->second.program.id != 0) {
                glDeleteProgram(it->second.program.id);
            }
            it = _programs.erase(it);
            dropped = true;
        } else {
            ++it;
        }
    }
    return dropped;
}

// Calls Build directly and not Get, so an error shader that fails itself cannot lead back here.
// Its failure is cached as well, with id 0, and is not tried again.
GlesProgramCache::Program& GlesProgramCache::ErrorProgram(bool instanced) {
    auto it = _error.find(instanced);
    if (it != _error.end()) {
        return it->second;
    }
    Program p;
    auto error = BuiltinShaders::Find(BuiltinShaders::kError);
    if (!Build(*error, 0, {}, instanced, p, true)) {
        p.id = 0;  // nothing draws; the log says why
    }
    return _error.emplace(instanced, std::move(p)).first->second;
}

// On failure `out` is left untouched and the GL objects made so far are deleted. On success the
// new program is left current, replacing whichever was in use. A pass index outside the shader's
// list throws from at().
bool GlesProgramCache::Build(const Shader& shader, int pass, const std::vector<std::string>& keywords,
                             bool instanced, Program& out, bool logErrors) {
    const ShaderPass& sp = shader.passes.at(static_cast<std::size_t>(pass));
    const std::string where = "Shader error in \"" + shader.Name() + "\", pass " + std::to_string(pass) +
                              " (" + sp.name + "), variant " + VariantName(keywords, instanced);
    const std::string file = sp.programFile.empty() ? shader.Name() : sp.programFile;
    if (sp.program.empty()) {
        if (logErrors) {
            Debug::LogError(where + ": " + file + ": the pass has no program");
        }
        return false;
    }
    GLuint stages[2] = {0, 0};
    bool ok = true;
    // A vertex stage that fails ends the loop, so the fragment stage is neither compiled nor
    // logged and its slot stays 0.
    for (int i = 0; i < 2 && ok; ++i) {
        const bool vertex = i == 0;
        std::string src = Source(sp, keywords, instanced, vertex);
        GLuint s = glCreateShader(vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
        const char* text = src.c_str();
        glShaderSource(s, 1, &text, nullptr);
        glCompileShader(s);
        GLint compiled = 0;
        glGetShaderiv(s, GL_COMPILE_STATUS, &compiled);
        stages[i] = s;
        if (!compiled) {
            ok = false;
            if (logErrors) {
                for (const auto& line : ErrorLines(InfoLog(s, false), file)) {
                    Debug::LogError(where + ", " + (vertex ? "vertex" : "fragment") + " stage: " + line);
                }
            }
        }
    }
    GLuint program = 0;
    if (ok) {
        program = glCreateProgram();
        glAttachShader(program, stages[0]);
        glAttachShader(program, stages[1]);
        glLinkProgram(program);
        GLint linked = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (!linked) {
            ok = false;
            if (logErrors) {
                for (const auto& line : ErrorLines(InfoLog(program, true), file)) {
                    Debug::LogError(where + ", link: " + line);
                }
            }
            glDeleteProgram(program);
            program = 0;
        }
    }
    // Runs after success and failure alike. GL only marks a shader that is still attached to a
    // program and frees it along with that program, so the linked program keeps working.
    for (GLuint s : stages) {
        if (s != 0) {
            glDeleteShader(s);
        }
    }
    if (!ok) {
        return false;
    }

    out = Program{};
    out.id = program;
    out.keywords = keywords;
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    // glUniform1i below writes to the current program, so this has to come before the loop.
    glUseProgram(program);
    int unit = 0;
    for (GLint i = 0; i < count; ++i) {
        char name[256];
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, static_cast<GLuint>(i), sizeof name, &length, &size, &type, name);
        std::string n(name, static_cast<std::size_t>(length));
        // "_Bones[0]" becomes "_Bones" for the property lookup, while the location below is asked
        // for with the full name as GL reported it.
        if (auto bracket = n.find('['); bracket != std::string::npos) {
            n.resize(bracket);  // arrays take their first element from a property
        }
        Uniform u;
        u.location = glGetUniformLocation(program, name);
        if (u.location < 0) {
            continue;  // a member of a uniform block
        }
        u.property = Shader::PropertyToID(n);
        u.type = type;
        u.builtin = BuiltinOf(n);
        // A uniform the shader does not declare as a property keeps the defaults of Uniform: zero,
        // and "white" for a texture.
        if (const ShaderProperty* d = shader.FindProperty(n)) {
            u.fallback = d->value;
            if (d->kind == ShaderProperty::Kind::Texture) {
                u.fallbackTexture = d->texture;
            }
        }
        // Units are handed out from 0 in the order GL lists the samplers, so three samplers get 0,
        // 1 and 2. Setting them once is enough, because a program keeps its uniform values.
        if (type == GL_SAMPLER_2D || type == GL_SAMPLER_2D_SHADOW) {
            u.textureUnit = unit++;
            glUniform1i(u.location, u.textureUnit);
        }
        out.uniforms.push_back(u);
    }
    return true;
}

}  // namespace engine
