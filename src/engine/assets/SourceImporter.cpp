// Importing source files into asset records.
#include "engine/assets/SourceImporter.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string_view>

#include "engine/assets/ByteIO.h"
#include "engine/core/Files.h"
#include "engine/core/TypeRegistry.h"

namespace engine {
namespace {

using Json = rapidjson::Value;

// Turns the bytes of one source file into an asset record, with the file's extension choosing how.
// ImportSource is the way in: text, images and WAV sound go straight into the payload, while other
// kinds are parsed as one JSON object and handed to the importer for that kind. Those importers
// share a Reader, which checks types, converts references and reports errors under the file's
// name. Prefabs and scenes take two passes, objects and ids first, field values second. A record
// made from JSON is finally encoded and decoded once, so it has to satisfy the bundle reader as
// well.
std::string Extension(std::string_view path) {
    auto slash = path.find_last_of('/');
    auto dot = path.find_last_of('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        return "";
    }
    return engine::files::AsciiLower(path.substr(dot));
}

// Checked access to the JSON of one file. The getters that take a value fail on a wrong type.
// Those that take a name and a fallback use the fallback only when the member is absent; a member
// that is present with the wrong type, null included, is an error.
class Reader {
public:
    Reader(std::string what, const ImportContext& ctx) : _what(std::move(what)), _ctx(ctx) {}

    // Does not return, which is why callers go on to use a value right after a failed check's
    // branch, and why functions with a result may end in a call to it.
    [[noreturn]] void Fail(const std::string& message) const {
        throw SourceImportError(_what + ": " + message);
    }

    // The size is passed along because the bytes need not end in a zero. The check for an object
    // at the root matters to the importers, which look up members on the document without testing
    // it again.
    void Parse(rapidjson::Document& doc, std::string_view bytes) const {
        doc.Parse(bytes.data(), bytes.size());
        if (doc.HasParseError()) {
            Fail(std::string("not valid JSON: ") + rapidjson::GetParseError_En(doc.GetParseError()) +
                 " at offset " + std::to_string(doc.GetErrorOffset()));
        }
        if (!doc.IsObject()) {
            Fail("the file must hold a JSON object");
        }
    }

    // Refuses a member of `obj` whose name is not among `known`, so that a misspelt key is an error
    // rather than a setting silently left at its default.
    void OnlyKeys(const Json& obj, std::initializer_list<std::string_view> known,
                  const std::string& where) const {
        for (const auto& m : obj.GetObject()) {
            std::string_view name(m.name.GetString(), m.name.GetStringLength());
            if (std::find(known.begin(), known.end(), name) == known.end()) {
                Fail(where + ": unknown key \"" + std::string(name) + "\"");
            }
        }
    }

    // Returns null for an absent member, but a valid pointer for one whose value is JSON null. The
    // pointer leads into the document and lives no longer than it does.
    const Json* Member(const Json& obj, const char* name) const {
        auto it = obj.FindMember(name);
        return it == obj.MemberEnd() ? nullptr : &it->value;
    }

    // Accepts integers as well as fractions and narrows to float, so large whole numbers lose
    // digits: 16777217 becomes 16777216.
    float Number(const Json& v, const std::string& where) const {
        if (!v.IsNumber()) {
            Fail(where + " must be a number");
        }
        return static_cast<float>(v.GetDouble());
    }
    float Number(const Json& obj, const char* name, float fallback) const {
        const Json* v = Member(obj, name);
        return v ? Number(*v, name) : fallback;
    }
    // A number written with a fraction is refused even when it is whole: 2 passes, 2.0 does not.
    int Int(const Json& v, const std::string& where) const {
        if (!v.IsInt()) {
            Fail(where + " must be a 32-bit integer");
        }
        return v.GetInt();
    }
    int Int(const Json& obj, const char* name, int fallback) const {
        const Json* v = Member(obj, name);
        return v ? Int(*v, name) : fallback;
    }
    bool Bool(const Json& obj, const char* name, bool fallback) const {
        const Json* v = Member(obj, name);
        if (!v) {
            return fallback;
        }
        if (!v->IsBool()) {
            Fail(std::string(name) + " must be true or false");
        }
        return v->GetBool();
    }
    // Copies by length, so a zero character inside the JSON string does not cut it short.
    std::string String(const Json& v, const std::string& where) const {
        if (!v.IsString()) {
            Fail(where + " must be a string");
        }
        return std::string(v.GetString(), v.GetStringLength());
    }
    std::string String(const Json& obj, const char* name, const std::string& fallback) const {
        const Json* v = Member(obj, name);
        return v ? String(*v, name) : fallback;
    }
    // Demands exactly n entries, which lets the vector, colour, rotation, rectangle and matrix
    // readers index the result without checking its size.
    std::vector<float> Numbers(const Json& v, std::size_t n, const std::string& where) const {
        if (!v.IsArray() || v.Size() != n) {
            Fail(where + " must be an array of " + std::to_string(n) + " numbers");
        }
        std::vector<float> out;
        for (const auto& x : v.GetArray()) {
            out.push_back(Number(x, where));
        }
        return out;
    }
    Vector2 Vec2(const Json& v, const std::string& where) const {
        auto n = Numbers(v, 2, where);
        return {n[0], n[1]};
    }
    Vector3 Vec3(const Json& v, const std::string& where) const {
        auto n = Numbers(v, 3, where);
        return {n[0], n[1], n[2]};
    }
    Vector4 Vec4(const Json& v, const std::string& where) const {
        auto n = Numbers(v, 4, where);
        return {n[0], n[1], n[2], n[3]};
    }
    // Takes an HTML colour string, three numbers or four. Three numbers get alpha 1, so [1, 0, 0]
    // is opaque red. An array of another length falls through to the four-number case and fails
    // there. Numbers are not clamped.
    Color Col(const Json& v, const std::string& where) const {
        if (v.IsString()) {
            Color c;
            if (!Color::TryParseHtml(v.GetString(), c)) {
                Fail(where + ": not a colour: " + std::string(v.GetString()));
            }
            return c;
        }
        if (v.IsArray() && v.Size() == 3) {
            auto n = Numbers(v, 3, where);
            return {n[0], n[1], n[2], 1.0f};
        }
        auto n = Numbers(v, 4, where);
        return {n[0], n[1], n[2], n[3]};
    }
    // The file lists x, y, z, w but the constructor takes w first: [0, 0, 0, 1] becomes
    // Quaternion(1, 0, 0, 0), the identity. The numbers are passed on as written, without being
    // normalised here.
    Quaternion Rotation(const Json& v, const std::string& where) const {
        if (v.IsObject()) {
            const Json* e = Member(v, "euler");
            if (!e) {
                Fail(where + " must be [x, y, z, w] or {\"euler\": [x, y, z]}");
            }
            return Quat::Euler(Vec3(*e, where));
        }
        auto n = Numbers(v, 4, where);
        return Quaternion(n[3], n[0], n[1], n[2]);
    }
    Rect RectOf(const Json& v, const std::string& where) const {
        auto n = Numbers(v, 4, where);
        return {n[0], n[1], n[2], n[3]};
    }
    // An absent member gives an empty list, while one entry that is not a string fails the import.
    std::vector<std::string> Strings(const Json& obj, const char* name) const {
        std::vector<std::string> out;
        const Json* v = Member(obj, name);
        if (!v) {
            return out;
        }
        if (!v->IsArray()) {
            Fail(std::string(name) + " must be an array of strings");
        }
        for (const auto& x : v->GetArray()) {
            out.push_back(String(x, name));
        }
        return out;
    }
    // A tag that appears twice keeps its last value, since later entries assign over earlier ones.
    std::map<std::string, std::string> Tags(const Json& obj, const char* name) const {
        std::map<std::string, std::string> out;
        const Json* v = Member(obj, name);
        if (!v) {
            return out;
        }
        if (!v->IsObject()) {
            Fail(std::string(name) + " must be an object of strings");
        }
        for (const auto& m : v->GetObject()) {
            out[m.name.GetString()] = String(m.value, std::string(name) + "." + m.name.GetString());
        }
        return out;
    }

    // Turns a path in the file into an asset reference. Null and "" both mean no reference and
    // skip the path check.
    AssetRef Ref(const Json& v, const std::string& where) const {
        if (v.IsNull()) {
            return {};
        }
        std::string path = String(v, where);
        if (path.empty()) {
            return {};
        }
        // CheckSourcePath knows neither the file nor the member it is checking for, so its error
        // is raised again through Fail with both added.
        try {
            CheckSourcePath(path);
        } catch (const SourceImportError& e) {
            Fail(where + ": " + e.what());
        }
        // Without a mapping the path is kept as written, with the reference's first part empty;
        // the resource tree loads its files in this way.
        if (!_ctx.mapReference) {
            return AssetRef{"", path};
        }
        return _ctx.mapReference(path);
    }

    const ImportContext& Context() const { return _ctx; }
    const std::string& What() const { return _what; }

private:
    std::string _what;
    // Held by reference, so the context passed to ImportSource has to outlive the Reader.
    const ImportContext& _ctx;
};

// Letter case is ignored, so "PingPong" and "pingpong" are the same mode. The fallback covers only
// an absent member; an unknown word is an error.
WrapMode ParseWrapMode(const Reader& r, const Json& obj, const char* name, WrapMode fallback) {
    const Json* v = r.Member(obj, name);
    if (!v) {
        return fallback;
    }
    std::string s = engine::files::AsciiLower(r.String(*v, name));
    if (s == "default")
        return WrapMode::Default;
    // Both words give the same mode, so a record does not show which one the file used.
    if (s == "once" || s == "clamp")
        return WrapMode::Clamp;
    if (s == "loop")
        return WrapMode::Loop;
    if (s == "pingpong")
        return WrapMode::PingPong;
    if (s == "clampforever")
        return WrapMode::ClampForever;
    r.Fail(std::string(name) + ": unknown wrap mode " + s);
}

SpriteData ImportSprite(const Reader& r, const Json& doc) {
    SpriteData d;
    const Json* t = r.Member(doc, "texture");
    if (!t) {
        r.Fail("a sprite needs \"texture\"");
    }
    // The member has to be present, but it may be null or "", which gives a sprite with an empty
    // texture reference.
    d.texture = r.Ref(*t, "texture");
    // An absent rect, pivot or border keeps the value SpriteData starts with.
    if (const Json* v = r.Member(doc, "rect")) {
        d.rect = r.RectOf(*v, "rect");
    }
    if (const Json* v = r.Member(doc, "pivot")) {
        d.pivot = r.Vec2(*v, "pivot");
    }
    d.pixelsPerUnit = r.Number(doc, "pixelsPerUnit", 100.0f);
    if (const Json* v = r.Member(doc, "border")) {
        d.border = r.Vec4(*v, "border");
    }
    return d;
}

// Maps a word in the file to an enum value. The word is lower-cased before the comparison, so the
// names in the table must be written in lower case or they can never match.
template <class E>
E ParseName(const Reader& r, const Json& obj, const char* name, E fallback,
            std::initializer_list<std::pair<const char*, E>> names) {
    const Json* v = r.Member(obj, name);
    if (!v) {
        return fallback;
    }
    std::string s = engine::files::AsciiLower(r.String(*v, name));
    for (const auto& [n, e] : names) {
        if (s == n) {
            return e;
        }
    }
    r.Fail(std::string(name) + ": unknown value " + s);
}

// Works like ParseName, but on a value rather than a named member, because blend factors are
// entries of an array. Here too the table has to stay in lower case.
BlendFactor ParseBlendFactor(const Reader& r, const Json& v, const std::string& where) {
    static const std::pair<const char*, BlendFactor> names[] = {
        {"zero", BlendFactor::Zero},         {"one", BlendFactor::One},
        {"srccolor", BlendFactor::SrcColor}, {"oneminussrccolor", BlendFactor::OneMinusSrcColor},
        {"srcalpha", BlendFactor::SrcAlpha}, {"oneminussrcalpha", BlendFactor::OneMinusSrcAlpha},
        {"dstcolor", BlendFactor::DstColor}, {"oneminusdstcolor", BlendFactor::OneMinusDstColor},
        {"dstalpha", BlendFactor::DstAlpha}, {"oneminusdstalpha", BlendFactor::OneMinusDstAlpha},
    };
    std::string s = engine::files::AsciiLower(r.String(v, where));
    for (const auto& [n, e] : names) {
        if (s == n) {
            return e;
        }
    }
    r.Fail(where + ": unknown blend factor " + s);
}

// A pass's program (one string, or an array of lines), its render states and its keyword sets.
void ImportProgram(const Reader& r, const Json& p, ShaderPass& pass) {
    if (const Json* program = r.Member(p, "program")) {
        // Lines from an array each get a newline, so ["a", "b"] becomes two terminated lines. A
        // single string is taken as it stands, with nothing appended.
        if (program->IsArray()) {
            for (const auto& line : program->GetArray()) {
                pass.program += r.String(line, "program");
                pass.program += '\n';
            }
        } else {
            pass.program = r.String(*program, "program");
        }
        // Records which source file the program text came from; a pass without a program leaves
        // this unset.
        pass.programFile = r.What();
    }
    // The pass's own state is edited in place, and its current values serve as the fallbacks
    // below, so a setting the file leaves out keeps its RenderState default.
    RenderState& st = pass.state;
    if (const Json* blend = r.Member(p, "blend")) {
        // "blend": "off" or [src, dst] or [src, dst, srcAlpha, dstAlpha].
        if (blend->IsString() && engine::files::AsciiLower(blend->GetString()) == "off") {
            // Turns blending off but leaves the factors at their previous values.
            st.blend = false;
        } else if (blend->IsArray() && (blend->Size() == 2 || blend->Size() == 4)) {
            // Giving factors also switches blending on. With two, alpha reuses the colour factors:
            // ["SrcAlpha", "One"] sets srcAlpha to SrcAlpha and dstAlpha to One. With four, the
            // last two are for alpha.
            const auto& a = blend->GetArray();
            st.blend = true;
            st.srcColor = ParseBlendFactor(r, a[0], "blend");
            st.dstColor = ParseBlendFactor(r, a[1], "blend");
            st.srcAlpha = a.Size() == 4 ? ParseBlendFactor(r, a[2], "blend") : st.srcColor;
            st.dstAlpha = a.Size() == 4 ? ParseBlendFactor(r, a[3], "blend") : st.dstColor;
        } else {
            r.Fail("blend must be \"off\" or an array of two or four blend factors");
        }
    }
    st.zTest = ParseName<CompareFunction>(r, p, "zTest", st.zTest,
                                          {{"never", CompareFunction::Never},
                                           {"less", CompareFunction::Less},
                                           {"equal", CompareFunction::Equal},
                                           {"lequal", CompareFunction::LessEqual},
                                           {"greater", CompareFunction::Greater},
                                           {"notequal", CompareFunction::NotEqual},
                                           {"gequal", CompareFunction::GreaterEqual},
                                           {"always", CompareFunction::Always}});
    st.cull =
        ParseName<CullMode>(r, p, "cull", st.cull,
                            {{"off", CullMode::Off}, {"front", CullMode::Front}, {"back", CullMode::Back}});
    if (const Json* v = r.Member(p, "zWrite")) {
        if (!v->IsBool()) {
            r.Fail("zWrite must be true or false");
        }
        st.zWrite = v->GetBool();
    }
    if (const Json* v = r.Member(p, "colorWrite")) {
        if (!v->IsBool()) {
            r.Fail("colorWrite must be true or false");
        }
        st.colorWrite = v->GetBool();
    }
    if (const Json* v = r.Member(p, "offset")) {
        // The pair is ordered factor first, then units.
        Vector2 o = r.Vec2(*v, "offset");
        st.offsetFactor = o.x;
        st.offsetUnits = o.y;
    }
    if (const Json* sets = r.Member(p, "multiCompile")) {
        if (!sets->IsArray()) {
            r.Fail("multiCompile must be an array of keyword arrays");
        }
        // Each inner array is one keyword set, kept in file order: [["A", "B"], ["C"]] gives two
        // sets. An empty inner array is stored as an empty set, not dropped.
        for (const auto& set : sets->GetArray()) {
            std::vector<std::string> keys;
            if (!set.IsArray()) {
                r.Fail("multiCompile must be an array of keyword arrays");
            }
            for (const auto& k : set.GetArray()) {
                keys.push_back(r.String(k, "multiCompile"));
            }
            pass.multiCompile.push_back(std::move(keys));
        }
    }
}

// Builds the shader record from the document. The name is required because materials refer to a
// shader by it and not by its file. Passes are optional and keep their file order.
ShaderData ImportShader(const Reader& r, const Json& doc) {
    ShaderData d;
    d.name = r.String(doc, "name", "");
    if (d.name.empty()) {
        r.Fail("a shader needs \"name\"");
    }
    if (const Json* passes = r.Member(doc, "passes")) {
        if (!passes->IsArray()) {
            r.Fail("passes must be an array");
        }
        for (const auto& p : passes->GetArray()) {
            if (!p.IsObject()) {
                r.Fail("each pass must be an object");
            }
            ShaderPass pass;
            // Unlike the shader's own name, a pass name may be missing; it is then empty.
            pass.name = r.String(p, "name", "");
            pass.tags = r.Tags(p, "tags");
            ImportProgram(r, p, pass);
            d.passes.push_back(std::move(pass));
        }
    }
    d.tags = r.Tags(doc, "tags");
    d.keywords = r.Strings(doc, "keywords");
    d.renderQueue = r.Int(doc, "renderQueue", 2000);
    d.maximumLOD = r.Int(doc, "maximumLOD", 600);
    if (const Json* props = r.Member(doc, "properties")) {
        if (!props->IsObject()) {
            r.Fail("properties must be an object");
        }
        // The form of the JSON value decides the property's kind, with no kind written in the
        // file: 0.5 is a float, [1, 0, 0, 1] a vector and "white" a texture.
        for (const auto& m : props->GetObject()) {
            const std::string where = std::string("properties.") + m.name.GetString();
            ShaderProperty prop;
            prop.name = m.name.GetString();
            if (m.value.IsNumber()) {
                prop.kind = ShaderProperty::Kind::Float;
                // A float travels in the first component of the vector: 0.5 is stored as (0.5, 0,
                // 0, 0).
                prop.value = Vector4(r.Number(m.value, where), 0.0f, 0.0f, 0.0f);
            } else if (m.value.IsArray()) {
                prop.kind = ShaderProperty::Kind::Vector;
                prop.value = r.Vec4(m.value, where);
            } else if (m.value.IsString()) {
                prop.kind = ShaderProperty::Kind::Texture;
                prop.texture = m.value.GetString();
                // A default texture is one of four fixed words and not a path. The comparison is
                // exact, so "White" is refused, unlike the enum words above, which ignore letter
                // case.
                if (prop.texture != "white" && prop.texture != "black" && prop.texture != "gray" &&
                    prop.texture != "bump") {
                    r.Fail(where + ": a texture default is \"white\", \"black\", \"gray\" or \"bump\"");
                }
            } else {
                r.Fail(where + " must be a number, an array of four numbers or a texture default");
            }
            d.properties.push_back(std::move(prop));
        }
    }
    return d;
}

// Builds the material record. The shader is written by name; the lookup in the context turns that
// name into a reference to the shader's source file when it can.
MaterialData ImportMaterial(const Reader& r, const Json& doc) {
    MaterialData d;
    d.shaderName = r.String(doc, "shader", "");
    if (d.shaderName.empty()) {
        r.Fail("a material needs \"shader\"");
    }
    // The lookup is optional, and it answers an unknown name with an empty string. In both cases
    // the import goes on with d.shader left at its default and just the name recorded.
    if (r.Context().findShader) {
        std::string source = r.Context().findShader(d.shaderName);
        if (!source.empty()) {
            // The lookup's path goes through the same mapping that Reader::Ref applies, so shader
            // references take the same form as texture references.
            d.shader = r.Context().mapReference ? r.Context().mapReference(source) : AssetRef{"", source};
        }
    }
    d.renderQueue = r.Int(doc, "renderQueue", -1);
    d.keywords = r.Strings(doc, "keywords");
    if (const Json* props = r.Member(doc, "properties")) {
        if (!props->IsObject()) {
            r.Fail("properties must be an object");
        }
        for (const auto& m : props->GetObject()) {
            MaterialProperty p;
            p.name = m.name.GetString();
            std::string where = "properties." + p.name;
            const Json& v = m.value;
            if (v.IsNumber()) {
                p.kind = MaterialPropertyKind::Float;
                p.number = r.Number(v, where);
            } else if (v.IsObject() && v.MemberCount() == 1) {
                const auto& inner = *v.MemberBegin();
                std::string kind = inner.name.GetString();
                if (kind == "vector") {
                    p.kind = MaterialPropertyKind::Vector;
                    p.vector = r.Vec4(inner.value, where);
                } else if (kind == "color") {
                    p.kind = MaterialPropertyKind::Color;
                    // Colours share the vector field with plain vectors; the kind is what tells
                    // them apart later.
                    p.vector = r.Col(inner.value, where).ToVector4();
                } else if (kind == "matrix") {
                    p.kind = MaterialPropertyKind::Matrix;
                    auto n = r.Numbers(inner.value, 16, where);
                    // The numbers are copied in the matrix's memory order, which in glm is column
                    // by column: the first four numbers are the first column, and a translation
                    // sits in the 13th to 15th.
                    std::memcpy(glm::value_ptr(p.matrix), n.data(), sizeof(float) * 16);
                } else if (kind == "texture") {
                    p.kind = MaterialPropertyKind::Texture;
                    p.texture = r.Ref(inner.value, where);
                } else {
                    r.Fail(where + ": unknown property kind " + kind);
                }
            } else {
                r.Fail(where + " must be a number or {\"vector\"|\"color\"|\"matrix\"|\"texture\": ...}");
            }
            d.properties.push_back(std::move(p));
        }
    }
    return d;
}

// Builds the mesh record from separate arrays. Neither the array lengths nor the indices are
// compared with the vertices here; whatever the bundle reader refuses comes out at the end of
// ImportSource.
MeshData ImportMesh(const Reader& r, const Json& doc) {
    MeshData d;
    // Runs a reader over the entries of an optional array. An absent member leaves its target
    // empty, so a mesh may lack normals, colours or any other attribute.
    auto list = [&](const char* name, auto&& each) {
        if (const Json* v = r.Member(doc, name)) {
            if (!v->IsArray()) {
                r.Fail(std::string(name) + " must be an array");
            }
            for (const auto& x : v->GetArray()) {
                each(x);
            }
        }
    };
    list("vertices", [&](const Json& x) { d.vertices.push_back(r.Vec3(x, "vertices")); });
    list("normals", [&](const Json& x) { d.normals.push_back(r.Vec3(x, "normals")); });
    list("tangents", [&](const Json& x) { d.tangents.push_back(r.Vec4(x, "tangents")); });
    // Goes through Col, so vertex colours may be HTML strings or have three numbers, and one list
    // may mix these forms.
    list("colors", [&](const Json& x) { d.colors.push_back(r.Col(x, "colors")); });
    const char* uvNames[4] = {"uv", "uv2", "uv3", "uv4"};
    for (int i = 0; i < 4; ++i) {
        // The inner lambda holds i by reference, which works because list calls it before the loop
        // moves on.
        list(uvNames[i], [&](const Json& x) { d.uv[i].push_back(r.Vec2(x, uvNames[i])); });
    }
    auto indices = [&](const Json& v, const char* where) {
        if (!v.IsArray()) {
            r.Fail(std::string(where) + " must be an array of indices");
        }
        std::vector<int32_t> out;
        for (const auto& x : v.GetArray()) {
            out.push_back(r.Int(x, where));
        }
        return out;
    };
    // "triangles" is the short form for a mesh with a single sub-mesh. When a file has both
    // members it wins and "subMeshes" is not read.
    if (const Json* t = r.Member(doc, "triangles")) {
        d.subMeshes.push_back(indices(*t, "triangles"));
    } else if (const Json* s = r.Member(doc, "subMeshes")) {
        if (!s->IsArray()) {
            r.Fail("subMeshes must be an array of index arrays");
        }
        for (const auto& x : s->GetArray()) {
            d.subMeshes.push_back(indices(x, "subMeshes"));
        }
    }
    return d;
}

// Builds the clip record. The curves are optional and keep their file order, but each one has to
// name the property it drives.
AnimationData ImportAnimation(const Reader& r, const Json& doc) {
    AnimationData d;
    d.frameRate = r.Number(doc, "frameRate", 30.0f);
    d.wrapMode = static_cast<uint8_t>(ParseWrapMode(r, doc, "wrapMode", WrapMode::Default));
    // Without a length in the file the record carries -1, which a clip of real length cannot have.
    d.length = r.Number(doc, "length", -1.0f);
    d.legacy = r.Bool(doc, "legacy", true);
    if (const Json* curves = r.Member(doc, "curves")) {
        if (!curves->IsArray()) {
            r.Fail("curves must be an array");
        }
        for (const auto& c : curves->GetArray()) {
            if (!c.IsObject()) {
                r.Fail("each curve must be an object");
            }
            AnimationClipCurve curve;
            curve.path = r.String(c, "path", "");
            // Path and type may be left out: the path is then empty and the type is "Transform".
            curve.type = r.String(c, "type", "Transform");
            curve.propertyName = r.String(c, "property", "");
            if (curve.propertyName.empty()) {
                r.Fail("a curve needs \"property\"");
            }
            // A curve's ends default to ClampForever, while the clip's own wrap mode above
            // defaults to Default.
            curve.curve.preWrapMode = ParseWrapMode(r, c, "preWrapMode", WrapMode::ClampForever);
            curve.curve.postWrapMode = ParseWrapMode(r, c, "postWrapMode", WrapMode::ClampForever);
            std::vector<Keyframe> keys;
            if (const Json* ks = r.Member(c, "keys")) {
                if (!ks->IsArray()) {
                    r.Fail("keys must be an array");
                }
                for (const auto& k : ks->GetArray()) {
                    // Both sizes are tested before any indexing. [0, 1] gives time and value and
                    // leaves the tangents as the Keyframe constructor sets them; [0, 1, 0, 2] also
                    // sets the in tangent to 0 and the out tangent to 2.
                    if (!k.IsArray() || (k.Size() != 2 && k.Size() != 4)) {
                        r.Fail("a key is [time, value] or [time, value, inTangent, outTangent]");
                    }
                    Keyframe key(r.Number(k[0], "key"), r.Number(k[1], "key"));
                    if (k.Size() == 4) {
                        key.inTangent = r.Number(k[2], "key");
                        key.outTangent = r.Number(k[3], "key");
                    }
                    keys.push_back(key);
                }
            }
            // Called even when the file has no keys, in which case the curve receives an empty
            // list.
            curve.curve.SetKeys(std::move(keys));
            d.curves.push_back(std::move(curve));
        }
    }
    return d;
}

// --- prefabs and scenes ---

class HierarchyImporter {
public:
    // Call AddTree once for each root, then Finish once. AddTree records objects, components and
    // ids; Finish reads the field values, which may refer to those ids. The Reader is held by
    // reference and has to outlive the importer.
    explicit HierarchyImporter(const Reader& r) : _r(r) {}

    // Adds an object and everything below it, parents before children, with -1 as the parent of a
    // root. A root A with children B and D, where B has a child C, gives A, B, C, D the indices 0,
    // 1, 2, 3 and the parents -1, 0, 1, 0.
    void AddTree(const Json& obj, int32_t parent) {
        if (!obj.IsObject()) {
            _r.Fail("each object must be a JSON object");
        }
        // Taken before the object is added, so it is the new object's own position in the list.
        int32_t index = static_cast<int32_t>(_data.objects.size());
        _data.objects.emplace_back();
        _json.push_back(&obj);
        // Valid only until another object is added, since the list may then move in memory. The
        // recursion over the children adds objects, so the code from there on looks the object up
        // by index.
        ObjectData& o = _data.objects.back();
        // The name is read before the keys are checked so that the error for an unknown key can
        // say which object it is in.
        o.name = _r.String(obj, "name", "New Object");
        _r.OnlyKeys(obj,
                    {"name", "id", "active", "layer", "tag", "position", "rotation", "scale", "components",
                     "children"},
                    "object '" + o.name + "'");
        o.parent = parent;
        o.active = _r.Bool(obj, "active", true);
        o.layer = _r.Int(obj, "layer", 0);
        // Limits the layer to 32 values, so that it can serve as a bit position in a 32-bit mask.
        if (o.layer < 0 || o.layer > 31) {
            _r.Fail("object '" + o.name + "': layer must be 0 to 31");
        }
        o.tag = _r.String(obj, "tag", "Untagged");
        if (const Json* v = _r.Member(obj, "position")) {
            o.localPosition = _r.Vec3(*v, "position");
        }
        if (const Json* v = _r.Member(obj, "rotation")) {
            o.localRotation = _r.Rotation(*v, "rotation");
        }
        if (const Json* v = _r.Member(obj, "scale")) {
            o.localScale = _r.Vec3(*v, "scale");
        }
        // A component number of -1 makes the reference mean the object itself.
        DefineId(obj, LocalRef{index, -1}, o.name);
        if (const Json* comps = _r.Member(obj, "components")) {
            if (!comps->IsArray()) {
                _r.Fail("object '" + o.name + "': components must be an array");
            }
            // Authored components are numbered from 1, so the first one's id maps to {index, 1};
            // this loop does not hand out 0.
            int32_t k = 1;
            for (const auto& c : comps->GetArray()) {
                if (!c.IsObject()) {
                    _r.Fail("object '" + o.name + "': each component must be an object");
                }
                ComponentData cd;
                cd.type = _r.String(c, "type", "");
                _r.OnlyKeys(c, {"type", "id", "fields"},
                            "object '" + o.name + "', component '" + cd.type + "'");
                // Checked here so that a bad type fails with the object's name, and so that Finish
                // can look the type up again and use it without testing for null.
                const TypeInfo* type = TypeRegistry::Find(cd.type);
                if (type == nullptr || !type->create) {
                    _r.Fail("object '" + o.name + "': '" + cd.type +
                            "' is not a component type that can be created");
                }
                // Each JSON entry adds exactly one component, in order. Finish relies on this when
                // it pairs component k with entry k of the array.
                _data.objects[static_cast<std::size_t>(index)].components.push_back(std::move(cd));
                DefineId(c, LocalRef{index, k}, _data.objects[static_cast<std::size_t>(index)].name);
                ++k;
            }
        }
        if (const Json* children = _r.Member(obj, "children")) {
            if (!children->IsArray()) {
                _r.Fail("object '" + _data.objects[static_cast<std::size_t>(index)].name +
                        "': children must be an array");
            }
            for (const auto& child : children->GetArray()) {
                AddTree(child, index);
            }
        }
    }

    // Field values are read once every id is known, so references may point forward.
    HierarchyData Finish() {
        for (std::size_t i = 0; i < _data.objects.size(); ++i) {
            ObjectData& o = _data.objects[i];
            // Null for an object without components, but then its component list is empty too and
            // the loop below does not reach the dereference.
            const Json* comps = _r.Member(*_json[i], "components");
            for (std::size_t k = 0; k < o.components.size(); ++k) {
                const Json& c = (*comps)[static_cast<rapidjson::SizeType>(k)];
                const TypeInfo* type = TypeRegistry::Find(o.components[k].type);
                const Json* fields = _r.Member(c, "fields");
                if (!fields) {
                    continue;
                }
                if (!fields->IsObject()) {
                    _r.Fail("object '" + o.name + "': fields must be an object");
                }
                for (const auto& m : fields->GetObject()) {
                    std::string fieldName = m.name.GetString();
                    std::string where = "object '" + o.name + "', " + type->name + "." + fieldName;
                    // The registered field decides how the value is read, so an unknown name
                    // cannot be converted and fails the import.
                    const FieldInfo* f = type->FindField(fieldName);
                    if (f == nullptr) {
                        _r.Fail(where + ": no such field");
                    }
                    o.components[k].fields.emplace_back(fieldName,
                                                        Convert(m.value, f->kind, f->elementKind, where));
                }
            }
        }
        // Moves the collected objects out, so the importer cannot be used for a second hierarchy.
        return std::move(_data);
    }

private:
    // Records an optional id. Objects and components share one set of ids for the whole file, so
    // an object and a component cannot both be "door".
    void DefineId(const Json& obj, LocalRef ref, const std::string& objectName) {
        const Json* id = _r.Member(obj, "id");
        if (!id) {
            return;
        }
        std::string key = _r.String(*id, "id");
        // emplace does not overwrite; its false result is what reveals the duplicate.
        if (!_ids.emplace(key, ref).second) {
            _r.Fail("object '" + objectName + "': the id '" + key + "' is used twice");
        }
    }

    // Reads a JSON value as the kind its field was registered with. elementKind matters only for
    // lists. The result is checked for form, not for whether a reference suits the field.
    AuthoredValue Convert(const Json& v, ValueKind kind, ValueKind elementKind, const std::string& where) {
        switch (kind) {
            case ValueKind::Bool:
                if (!v.IsBool()) {
                    _r.Fail(where + " must be true or false");
                }
                return AuthoredValue(v.GetBool());
            case ValueKind::Int:
                // Accepts the full 64-bit range, unlike Reader::Int, which stops at 32 bits.
                if (!v.IsInt64()) {
                    _r.Fail(where + " must be an integer");
                }
                return AuthoredValue(static_cast<int64_t>(v.GetInt64()));
            case ValueKind::Float:
                // The value passes through float before it is widened, so 0.1 is stored as about
                // 0.100000001.
                return AuthoredValue(static_cast<double>(_r.Number(v, where)));
            case ValueKind::String:
                return AuthoredValue(_r.String(v, where));
            case ValueKind::Vector2:
                return AuthoredValue(_r.Vec2(v, where));
            case ValueKind::Vector3:
                return AuthoredValue(_r.Vec3(v, where));
            case ValueKind::Vector4:
                return AuthoredValue(_r.Vec4(v, where));
            case ValueKind::Quaternion:
                return AuthoredValue(_r.Rotation(v, where));
            case ValueKind::Color:
                return AuthoredValue(_r.Col(v, where));
            case ValueKind::Rect:
                return AuthoredValue(_r.RectOf(v, where));
            case ValueKind::Object: {
                // A null becomes an empty asset reference, whichever sort of object the field
                // holds.
                if (v.IsNull()) {
                    return AuthoredValue(AssetRef{});
                }
                // Requiring a single member rules out an object that gives both "ref" and "asset",
                // which would be ambiguous.
                if (v.IsObject() && v.MemberCount() == 1) {
                    if (const Json* ref = _r.Member(v, "ref")) {
                        std::string id = _r.String(*ref, where);
                        // The map is complete by the time Finish calls this, so an id defined
                        // further down the file is found as well.
                        auto it = _ids.find(id);
                        if (it == _ids.end()) {
                            _r.Fail(where + ": no object or component has the id '" + id + "'");
                        }
                        return AuthoredValue(it->second);
                    }
                    if (const Json* asset = _r.Member(v, "asset")) {
                        return AuthoredValue(_r.Ref(*asset, where));
                    }
                }
                _r.Fail(where + " must be null, {\"ref\": id} or {\"asset\": path}");
            }
            case ValueKind::List: {
                if (!v.IsArray()) {
                    _r.Fail(where + " must be an array");
                }
                AuthoredList list;
                for (const auto& item : v.GetArray()) {
                    // Items are read with the list's element kind and have none of their own to
                    // pass on. In a list of lists the innermost items therefore arrive as Nil and
                    // fail below.
                    list.push_back(Convert(item, elementKind, ValueKind::Nil, where));
                }
                return AuthoredValue(std::move(list));
            }
            case ValueKind::Nil:
                break;
        }
        _r.Fail(where + ": a field of this kind cannot be authored");
    }

    const Reader& _r;
    HierarchyData _data;
    // Entry i is the JSON that objects[i] came from. These point into the parsed document, which
    // has to stay alive and unchanged until Finish is done.
    std::vector<const Json*> _json;
    // Maps an id to the object or component that carries it, filled by AddTree and read by
    // Convert.
    std::map<std::string, LocalRef> _ids;
};

// A prefab file is itself one object, so the document's root becomes the single root of the
// hierarchy.
HierarchyData ImportPrefab(const Reader& r, const Json& doc) {
    HierarchyImporter h(r);
    h.AddTree(doc, -1);
    return h.Finish();
}

// A scene file lists its roots under "objects". All of them go through one importer, so ids are
// shared and one root may refer to another. Without that member the scene is empty.
HierarchyData ImportScene(const Reader& r, const Json& doc) {
    HierarchyImporter h(r);
    const Json* roots = r.Member(doc, "objects");
    if (roots) {
        if (!roots->IsArray()) {
            r.Fail("objects must be an array");
        }
        for (const auto& o : roots->GetArray()) {
            h.AddTree(o, -1);
        }
    }
    return h.Finish();
}

// Reads four bytes, lowest first: 44 AC 00 00 in hex gives 0xAC44, or 44100. The cast to uint8_t
// comes first because a char may be signed, and a byte of 0x80 or more would otherwise spread ones
// into the higher bits. The caller has to make sure that at + 4 is within the data.
uint32_t Le32(std::string_view b, std::size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24);
}
uint16_t Le16(std::string_view b, std::size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}

}  // namespace

// Judges the text of the path alone and does not touch the disk. It refuses an empty path, a
// leading slash, a backslash or colon anywhere, and an empty, "." or ".." part, so "a//b" and
// "a/../b" both fail.
void CheckSourcePath(const std::string& path) {
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos ||
        path.find(':') != std::string::npos) {
        throw SourceImportError("'" + path + "' is not a relative path inside the source tree");
    }
    std::size_t start = 0;
    // The comparison includes the end so that a trailing slash is caught: for "a/" the second
    // round starts at 2, the path's size, and finds an empty part.
    while (start <= path.size()) {
        auto end = path.find('/', start);
        std::string_view part =
            std::string_view(path).substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part.empty() || part == "." || part == "..") {
            throw SourceImportError("'" + path + "' is not a relative path inside the source tree");
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
}

// The extension arrives in lower case with its dot, so the table has to be written that way and
// "Icon.PNG" is a texture. A name with no extension or an unknown one counts as text rather than
// an error.
AssetKind SourceKindOf(std::string_view sourcePath) {
    static const std::map<std::string, AssetKind> kinds = {
        {".png", AssetKind::Texture},   {".jpg", AssetKind::Texture},   {".jpeg", AssetKind::Texture},
        {".sprite", AssetKind::Sprite}, {".shader", AssetKind::Shader}, {".mat", AssetKind::Material},
        {".mesh", AssetKind::Mesh},     {".wav", AssetKind::AudioClip}, {".anim", AssetKind::AnimationClip},
        {".prefab", AssetKind::Prefab}, {".kestrel", AssetKind::Scene},
    };
    auto it = kinds.find(Extension(sourcePath));
    return it == kinds.end() ? AssetKind::Text : it->second;
}

// Walks the chunks of a WAV file, remembers the format and the sample data, then converts the
// samples to floats with the channels still interleaved. Chunks of other kinds are skipped.
AudioData ReadWav(std::string_view b, const std::string& what) {
    auto fail = [&](const std::string& m) -> void { throw SourceImportError(what + ": " + m); };
    // The size test comes first, so the two comparisons after it look at bytes that exist.
    if (b.size() < 12 || b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "WAVE") {
        fail("not a WAV file");
    }
    std::size_t pos = 12;
    uint16_t format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    bool haveFormat = false;
    std::string_view pcm;
    bool haveData = false;
    // A chunk header takes 8 bytes. Fewer than that at the end of the file are ignored.
    while (pos + 8 <= b.size()) {
        std::string_view id = b.substr(pos, 4);
        uint32_t size = Le32(b, pos + 4);
        pos += 8;
        // Compares with what is left instead of adding size to pos. The loop condition guarantees
        // that pos is not past the end, so the subtraction cannot wrap.
        if (size > b.size() - pos) {
            fail("chunk " + std::string(id) + " runs past the end of the file");
        }
        if (id == "fmt ") {
            // The reads below reach as far as offset 14 plus two bytes, hence the minimum of 16.
            if (size < 16) {
                fail("format chunk too short");
            }
            format = Le16(b, pos);
            channels = Le16(b, pos + 2);
            rate = Le32(b, pos + 4);
            bits = Le16(b, pos + 14);
            // The sub-format sits at offsets 24 and 25, so it is read only when the chunk has at
            // least 26 bytes. A shorter one keeps 0xFFFE and is refused later as an unsupported
            // format.
            if (format == 0xFFFE && size >= 26) {
                format = Le16(b, pos + 24);  // extensible: the sub-format's first two bytes
            }
            haveFormat = true;
        } else if (id == "data") {
            // A view into the file, not a copy. If there are several data chunks, the last one is
            // used.
            pcm = b.substr(pos, size);
            haveData = true;
        }
        // Chunks are padded to an even length that their size does not count: a size of 5 moves on
        // by 6. When the last padding byte is missing, pos ends one past the data and the loop
        // condition stops there.
        pos += size + (size & 1);
    }
    // Judged after the walk, so the two chunks may come in either order.
    if (!haveFormat || !haveData) {
        fail("a WAV file needs a format chunk and a data chunk");
    }
    bool isFloat = format == 3 && bits == 32;
    bool isInt = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    if (!isFloat && !isInt) {
        fail("only PCM (8, 16, 24, 32 bits) and 32-bit float WAV files are read");
    }
    // Refusing zero channels also protects the remainder taken below from dividing by zero.
    if (channels < 1 || channels > 32 || rate < 1 || rate > 768000) {
        fail("unsupported channel count or sample rate");
    }
    std::size_t width = bits / 8;
    // Drops an incomplete value and then an incomplete frame: 11 bytes of 16-bit stereo hold 5
    // whole values, of which 4 are kept, so every channel has the same number of samples.
    std::size_t values = pcm.size() / width;
    values -= values % channels;
    AudioData d;
    d.channels = channels;
    d.frequency = static_cast<int32_t>(rate);
    d.samples.reserve(values);
    for (std::size_t i = 0; i < values; ++i) {
        std::size_t at = i * width;
        float s;
        if (isFloat) {
            uint32_t bitsValue = Le32(pcm, at);
            // Copies the bit pattern into the float without converting it. Float samples are not
            // clamped to the range -1 to 1.
            std::memcpy(&s, &bitsValue, 4);
        } else if (bits == 8) {
            // 8-bit samples are unsigned with silence at 128: 0 becomes -1, 128 becomes 0 and 255
            // becomes about 0.992.
            s = (static_cast<float>(static_cast<uint8_t>(pcm[at])) - 128.0f) / 128.0f;
        } else if (bits == 16) {
            // The cast to int16_t restores the sign before scaling: -32768 becomes -1 and 32767
            // just under 1.
            s = static_cast<float>(static_cast<int16_t>(Le16(pcm, at))) / 32768.0f;
        } else if (bits == 24) {
            // The three bytes are placed in the upper part of the word and then shifted down by 8,
            // which carries the sign along: FF FF FF becomes 0xFFFFFF00 and then -1. Put in the
            // low bytes directly, it would read as 16777215.
            int32_t v =
                static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(pcm[at])) << 8) |
                                     (static_cast<uint32_t>(static_cast<uint8_t>(pcm[at + 1])) << 16) |
                                     (static_cast<uint32_t>(static_cast<uint8_t>(pcm[at + 2])) << 24)) >>
                8;
            s = static_cast<float>(v) / 8388608.0f;
        } else {
            // A float cannot hold all 32 bits, so values near the maximum round up and give
            // exactly 1.
            s = static_cast<float>(static_cast<int32_t>(Le32(pcm, at))) / 2147483648.0f;
        }
        d.samples.push_back(s);
    }
    return d;
}

// Picks the reader by extension and returns a finished record or throws. Text, textures and sound
// return from the first switch, before any JSON is parsed and without the encode and decode check
// at the end.
AssetData ImportSource(const std::string& sourcePath, std::string_view bytes, const ImportContext& context) {
    AssetData a;
    a.kind = SourceKindOf(sourcePath);
    Reader r(sourcePath, context);
    switch (a.kind) {
        case AssetKind::Text:
            a.payload = TextData{std::string(bytes)};
            return a;
        case AssetKind::Texture: {
            TextureData t;
            // The image stays in its encoded form and is not opened here, so a damaged picture
            // does not fail at this point.
            t.encoded = std::string(bytes);
            a.payload = std::move(t);
            return a;
        }
        case AssetKind::AudioClip:
            a.payload = ReadWav(bytes, sourcePath);
            return a;
        default:
            break;
    }
    // Lives until the function returns, which the hierarchy importer needs because it keeps
    // pointers into it between its two passes.
    rapidjson::Document doc;
    r.Parse(doc, bytes);
    switch (a.kind) {
        case AssetKind::Sprite:
            a.payload = ImportSprite(r, doc);
            break;
        case AssetKind::Shader:
            a.payload = ImportShader(r, doc);
            break;
        case AssetKind::Material:
            a.payload = ImportMaterial(r, doc);
            break;
        case AssetKind::Mesh:
            a.payload = ImportMesh(r, doc);
            break;
        case AssetKind::AnimationClip:
            a.payload = ImportAnimation(r, doc);
            break;
        case AssetKind::Prefab:
            a.payload = ImportPrefab(r, doc);
            break;
        case AssetKind::Scene:
            a.payload = ImportScene(r, doc);
            break;
        default:
            r.Fail("unexpected kind");
    }
    // The record is checked by the same reader bundles go through, so that a source file that would make
    // an unreadable bundle entry (a triangle index past the vertices) fails here, with its name.
    try {
        (void)DecodeAsset(a.kind, EncodeAsset(a), sourcePath);
    } catch (const BundleFormatError& e) {
        // Changes the error's type, so a record the bundle reader refuses reaches callers as the
        // same SourceImportError that the import steps throw.
        throw SourceImportError(e.what());
    }
    return a;
}

}  // namespace engine
