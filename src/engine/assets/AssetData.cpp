// Binary encoding of the typed asset records (the entry payloads of docs/formats/bundle.md).
#include "engine/assets/AssetData.h"

#include <cmath>

#include "engine/assets/ByteIO.h"
#include "engine/audio/AudioClip.h"

namespace engine {

// Turns typed asset records into the bytes of a bundle entry and back. EncodeAsset picks the
// Encode overload from the payload's type; DecodeAsset picks the decoder from the kind its caller
// passes, because the bytes don't hold it. Fields carry no names or offsets, so a decoder must
// read the same fields in the same order and widths as its Encode wrote them. Lists and tags share
// helpers that put a count before the items. Checks that need a whole record, such as mesh indices
// or parent links, run after its lists are read. ReferencedAssets works on the record alone and
// gathers its symbolic references.
const char* AssetKindName(AssetKind kind) {
    switch (kind) {
        case AssetKind::Text:
            return "text";
        case AssetKind::Texture:
            return "texture";
        case AssetKind::Sprite:
            return "sprite";
        case AssetKind::Shader:
            return "shader";
        case AssetKind::Material:
            return "material";
        case AssetKind::Mesh:
            return "mesh";
        case AssetKind::AudioClip:
            return "audio clip";
        case AssetKind::AnimationClip:
            return "animation clip";
        case AssetKind::Prefab:
            return "prefab";
        case AssetKind::Scene:
            return "scene";
        case AssetKind::Manifest:
            return "manifest";
    }
    // Reached only by a value outside the enum, such as one cast from a raw byte. With no default
    // label in the switch, a compiler can warn when a new kind has no name here.
    return "unknown";
}

// Tests the raw byte before it is cast to AssetKind: 1 (Text) to 11 (Manifest) pass, 0 and 12
// don't. A kind added after Manifest needs the upper bound raised as well.
bool IsKnownAssetKind(uint8_t kind) {
    return kind >= 1 && kind <= 11;
}

namespace {

// Authored values nest (lists of lists); deeper nesting than this is refused rather than followed.
constexpr int kMaxValueDepth = 16;

// The tag is the byte stored ahead of each authored value. Numbers follow from position, kNil 0 up
// to kList 13, so a new tag belongs at the end: one inserted earlier would shift those after it,
// and bundles already written would be read as other types.
enum ValueTag : uint8_t {
    kNil = 0,
    kBool,
    kInt,
    kFloat,
    kString,
    kVec2,
    kVec3,
    kVec4,
    kQuat,
    kColor,
    kRect,
    kLocal,
    kAsset,
    kList,
};

void WriteRef(ByteWriter& w, const AssetRef& r) {
    w.String(r.bundle);
    w.String(r.path);
}

AssetRef ReadRef(ByteReader& r) {
    AssetRef ref;
    ref.bundle = r.String();
    ref.path = r.String();
    return ref;
}

// Writes the tag first, then the value in a form that depends on the tag. A list holding true and
// 7 becomes tag 13, count 2, tag 1 with its bool, then tag 2 with its 64-bit integer. WriteValue
// and ReadValue have to change together.
void WriteValue(ByteWriter& w, const AuthoredValue& value) {
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                w.U8(kNil);
            } else if constexpr (std::is_same_v<T, bool>) {
                w.U8(kBool);
                w.Bool(x);
            } else if constexpr (std::is_same_v<T, int64_t>) {
                w.U8(kInt);
                w.I64(x);
            } else if constexpr (std::is_same_v<T, double>) {
                w.U8(kFloat);
                w.F64(x);
            } else if constexpr (std::is_same_v<T, std::string>) {
                w.U8(kString);
                w.String(x);
            } else if constexpr (std::is_same_v<T, Vector2>) {
                w.U8(kVec2);
                w.Vec2(x);
            } else if constexpr (std::is_same_v<T, Vector3>) {
                w.U8(kVec3);
                w.Vec3(x);
            } else if constexpr (std::is_same_v<T, Vector4>) {
                w.U8(kVec4);
                w.Vec4(x);
            } else if constexpr (std::is_same_v<T, Quaternion>) {
                w.U8(kQuat);
                w.Quat(x);
            } else if constexpr (std::is_same_v<T, Color>) {
                w.U8(kColor);
                w.Col(x);
            } else if constexpr (std::is_same_v<T, Rect>) {
                w.U8(kRect);
                w.RectF(x);
            } else if constexpr (std::is_same_v<T, LocalRef>) {
                w.U8(kLocal);
                w.I32(x.object);
                w.I32(x.component);
            } else if constexpr (std::is_same_v<T, AssetRef>) {
                w.U8(kAsset);
                WriteRef(w, x);
            } else {
                // AuthoredList is the one alternative left for this branch. A type added to
                // AuthoredValue::Storage needs a branch of its own above, or it would be handled
                // as a list.
                w.U8(kList);
                w.U32(static_cast<uint32_t>(x.size()));
                for (const auto& item : x) {
                    WriteValue(w, item);
                }
            }
        },
        value.v);
}

// Reads one value and, for a list, calls itself for each item one level deeper. Fields start at
// depth 0, so a plain value inside 16 nested lists sits at depth 16 and is still accepted, while
// one inside 17 lists is refused. The limit bounds the recursion, whose depth would otherwise be
// set by the data.
AuthoredValue ReadValue(ByteReader& r, int depth) {
    if (depth > kMaxValueDepth) {
        r.Fail("values nested deeper than " + std::to_string(kMaxValueDepth));
    }
    uint8_t tag = r.U8();
    switch (tag) {
        case kNil:
            return {};
        case kBool:
            return AuthoredValue(r.Bool());
        case kInt:
            return AuthoredValue(r.I64());
        case kFloat:
            return AuthoredValue(r.F64());
        case kString:
            return AuthoredValue(r.String());
        case kVec2:
            return AuthoredValue(r.Vec2());
        case kVec3:
            return AuthoredValue(r.Vec3());
        case kVec4:
            return AuthoredValue(r.Vec4());
        case kQuat:
            return AuthoredValue(r.Quat());
        case kColor:
            return AuthoredValue(r.Col());
        case kRect:
            return AuthoredValue(r.RectF());
        case kLocal: {
            LocalRef l;
            l.object = r.I32();
            l.component = r.I32();
            return AuthoredValue(l);
        }
        case kAsset:
            return AuthoredValue(ReadRef(r));
        case kList: {
            // One byte is the smallest possible item, because a nil value consists of its tag
            // alone.
            uint32_t n = r.Count(1);
            AuthoredList list;
            list.reserve(n);
            for (uint32_t i = 0; i < n; ++i) {
                list.push_back(ReadValue(r, depth + 1));
            }
            return AuthoredValue(std::move(list));
        }
        default:
            r.Fail("unknown value tag " + std::to_string(tag));
    }
}

// Writes a 32-bit count and then the items, with no separators or item sizes between them. The
// callback must therefore write just what the matching ReadList callback reads, or every later
// field of the entry is read from the wrong place. An empty list is a count of 0.
template <class T, class F>
void WriteList(ByteWriter& w, const std::vector<T>& items, F&& each) {
    w.U32(static_cast<uint32_t>(items.size()));
    for (const auto& x : items) {
        each(x);
    }
}

// The counterpart of WriteList. minItemBytes is the least space one item can take in the entry,
// and it goes to Count before the reserve call allocates room for n items. When an item's layout
// changes, the number its caller passes has to stay at or below the new minimum.
template <class T, class F>
std::vector<T> ReadList(ByteReader& r, std::size_t minItemBytes, F&& each) {
    uint32_t n = r.Count(minItemBytes);
    std::vector<T> out;
    out.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        out.push_back(each());
    }
    return out;
}

void WriteStrings(ByteWriter& w, const std::vector<std::string>& xs) {
    WriteList(w, xs, [&](const std::string& s) { w.String(s); });
}
std::vector<std::string> ReadStrings(ByteReader& r) {
    // The minimum of 4 is an empty string, which is stored as its length alone.
    return ReadList<std::string>(r, 4, [&] { return r.String(); });
}

// The map iterates in key order, so equal tag sets give equal bytes no matter in which order the
// tags were added.
void WriteTags(ByteWriter& w, const std::map<std::string, std::string>& tags) {
    w.U32(static_cast<uint32_t>(tags.size()));
    for (const auto& [k, v] : tags) {
        w.String(k);
        w.String(v);
    }
}
std::map<std::string, std::string> ReadTags(ByteReader& r) {
    uint32_t n = r.Count(8);
    std::map<std::string, std::string> tags;
    for (uint32_t i = 0; i < n; ++i) {
        // The key is read in a statement of its own because in an assignment the right side is
        // evaluated first: with both reads in one expression, the value would be taken from the
        // bytes of the key. If a key occurs twice, the later value wins.
        std::string k = r.String();
        tags[k] = r.String();
    }
    return tags;
}

void WriteCurve(ByteWriter& w, const AnimationCurve& c) {
    w.U8(static_cast<uint8_t>(c.preWrapMode));
    w.U8(static_cast<uint8_t>(c.postWrapMode));
    WriteList(w, c.Keys(), [&](const Keyframe& k) {
        w.F32(k.time);
        w.F32(k.value);
        w.F32(k.inTangent);
        w.F32(k.outTangent);
    });
}

// The accepted values have gaps, so each is tested by itself; a plain test for at most 8 would let
// 3, 5, 6 and 7 through. Curves use this for both ends, and DecodeAnimation uses it for the clip's
// own mode.
WrapMode ReadWrapMode(ByteReader& r) {
    uint8_t m = r.U8();
    if (m != 0 && m != 1 && m != 2 && m != 4 && m != 8) {
        r.Fail("unknown wrap mode " + std::to_string(m));
    }
    return static_cast<WrapMode>(m);
}

AnimationCurve ReadCurve(ByteReader& r) {
    AnimationCurve c;
    c.preWrapMode = ReadWrapMode(r);
    c.postWrapMode = ReadWrapMode(r);
    c.SetKeys(ReadList<Keyframe>(r, 16, [&] {
        Keyframe k;
        k.time = r.F32();
        k.value = r.F32();
        k.inTangent = r.F32();
        k.outTangent = r.F32();
        // Only the time is checked. A NaN compares false with every number, so such a key could be
        // neither ordered among the others nor found by time. Value and tangents are taken as
        // stored.
        if (!std::isfinite(k.time)) {
            r.Fail("a key time is not a finite number");
        }
        return k;
    }));
    return c;
}

// --- per kind ---

void Encode(ByteWriter& w, const TextData& d) {
    w.Raw(d.bytes);
}
void Encode(ByteWriter& w, const TextureData& d) {
    w.U8(d.filterMode);
    w.U8(d.wrapMode);
    // The image goes last because it has no length of its own and fills the rest of the entry. Any
    // new texture setting has to be written before it.
    w.Raw(d.encoded);
}
void Encode(ByteWriter& w, const SpriteData& d) {
    WriteRef(w, d.texture);
    w.RectF(d.rect);
    w.Vec2(d.pivot);
    w.F32(d.pixelsPerUnit);
    w.Vec4(d.border);
}
void Encode(ByteWriter& w, const ShaderData& d) {
    w.String(d.name);
    // The passes are written in two rounds. Names and tags come here and the programs further
    // down, so that the first part keeps the shape of an entry without programs, which
    // DecodeShader also accepts.
    WriteList(w, d.passes, [&](const ShaderPass& p) {
        w.String(p.name);
        WriteTags(w, p.tags);
    });
    WriteTags(w, d.tags);
    WriteStrings(w, d.keywords);
    w.I32(d.renderQueue);
    w.I32(d.maximumLOD);
    // The programs: each pass's source, render states and keyword sets, then the property defaults.
    for (const ShaderPass& p : d.passes) {
        w.String(p.program);
        w.String(p.programFile);
        const RenderState& s = p.state;
        w.Bool(s.blend);
        w.U8(static_cast<uint8_t>(s.srcColor));
        w.U8(static_cast<uint8_t>(s.dstColor));
        w.U8(static_cast<uint8_t>(s.srcAlpha));
        w.U8(static_cast<uint8_t>(s.dstAlpha));
        w.U8(static_cast<uint8_t>(s.zTest));
        w.Bool(s.zWrite);
        w.U8(static_cast<uint8_t>(s.cull));
        w.F32(s.offsetFactor);
        w.F32(s.offsetUnits);
        w.Bool(s.colorWrite);
        WriteList(w, p.multiCompile, [&](const std::vector<std::string>& set) { WriteStrings(w, set); });
    }
    WriteList(w, d.properties, [&](const ShaderProperty& p) {
        w.String(p.name);
        w.U8(static_cast<uint8_t>(p.kind));
        w.Vec4(p.value);
        w.String(p.texture);
    });
}
void Encode(ByteWriter& w, const MaterialData& d) {
    w.String(d.shaderName);
    WriteRef(w, d.shader);
    w.I32(d.renderQueue);
    WriteStrings(w, d.keywords);
    WriteList(w, d.properties, [&](const MaterialProperty& p) {
        w.String(p.name);
        w.U8(static_cast<uint8_t>(p.kind));
        // Only the value that the kind selects is stored, so a Float property takes 4 bytes after
        // its kind and a Vector or Color 16. Whatever the other value fields hold is lost, and
        // they have their defaults after decoding.
        switch (p.kind) {
            case MaterialPropertyKind::Float:
                w.F32(p.number);
                break;
            case MaterialPropertyKind::Vector:
            case MaterialPropertyKind::Color:
                w.Vec4(p.vector);
                break;
            case MaterialPropertyKind::Matrix:
                w.Mat4(p.matrix);
                break;
            case MaterialPropertyKind::Texture:
                WriteRef(w, p.texture);
                break;
        }
    });
}
void Encode(ByteWriter& w, const MeshData& d) {
    WriteList(w, d.vertices, [&](const Vector3& v) { w.Vec3(v); });
    WriteList(w, d.normals, [&](const Vector3& v) { w.Vec3(v); });
    WriteList(w, d.tangents, [&](const Vector4& v) { w.Vec4(v); });
    WriteList(w, d.colors, [&](const Color& v) { w.Col(v); });
    // The array always has four channels, so four lists are written without a count of channels.
    // An unused channel is an empty list, which keeps the submeshes at the place where the reader
    // looks for them.
    for (const auto& uv : d.uv) {
        WriteList(w, uv, [&](const Vector2& v) { w.Vec2(v); });
    }
    WriteList(w, d.subMeshes,
              [&](const std::vector<int32_t>& tris) { WriteList(w, tris, [&](int32_t i) { w.I32(i); }); });
}
void Encode(ByteWriter& w, const AudioData& d) {
    w.I32(d.channels);
    w.I32(d.frequency);
    w.Bool(d.stream);
    WriteList(w, d.samples, [&](float s) { w.F32(s); });
}
void Encode(ByteWriter& w, const AnimationData& d) {
    w.F32(d.frameRate);
    w.U8(d.wrapMode);
    w.F32(d.length);
    w.Bool(d.legacy);
    WriteList(w, d.curves, [&](const AnimationClipCurve& c) {
        w.String(c.path);
        w.String(c.type);
        w.String(c.propertyName);
        WriteCurve(w, c.curve);
    });
}
// Prefabs and scenes share this layout. What sets them apart is the kind given to DecodeAsset,
// which adds the single root rule for prefabs.
void Encode(ByteWriter& w, const HierarchyData& d) {
    WriteList(w, d.objects, [&](const ObjectData& o) {
        w.String(o.name);
        w.I32(o.parent);
        w.Bool(o.active);
        w.I32(o.layer);
        w.String(o.tag);
        w.Vec3(o.localPosition);
        w.Quat(o.localRotation);
        w.Vec3(o.localScale);
        WriteList(w, o.components, [&](const ComponentData& c) {
            w.String(c.type);
            WriteList(w, c.fields, [&](const std::pair<std::string, AuthoredValue>& f) {
                w.String(f.first);
                WriteValue(w, f.second);
            });
        });
    });
}
void Encode(ByteWriter& w, const ManifestData& d) {
    WriteList(w, d.bundles, [&](const ManifestEntry& e) {
        w.String(e.name);
        WriteStrings(w, e.directDependencies);
        WriteStrings(w, e.allDependencies);
    });
}

TextData DecodeText(ByteReader& r) {
    return TextData{std::string(r.Raw(r.Remaining()))};
}

TextureData DecodeTexture(ByteReader& r) {
    TextureData d;
    d.filterMode = r.U8();
    d.wrapMode = r.U8();
    // Both settings are plain bytes in the record, so this range test is what keeps values above 2
    // out of it. The wrap mode here is the texture's own and has nothing to do with the one
    // ReadWrapMode accepts.
    if (d.filterMode > 2 || d.wrapMode > 2) {
        r.Fail("unknown filter or wrap mode");
    }
    d.encoded = std::string(r.Raw(r.Remaining()));
    return d;
}

SpriteData DecodeSprite(ByteReader& r) {
    SpriteData d;
    d.texture = ReadRef(r);
    d.rect = r.RectF();
    d.pivot = r.Vec2();
    d.pixelsPerUnit = r.F32();
    d.border = r.Vec4();
    return d;
}

ShaderData DecodeShader(ByteReader& r) {
    ShaderData d;
    d.name = r.String();
    d.passes = ReadList<ShaderPass>(r, 8, [&] {
        ShaderPass p;
        p.name = r.String();
        p.tags = ReadTags(r);
        return p;
    });
    d.tags = ReadTags(r);
    d.keywords = ReadStrings(r);
    d.renderQueue = r.I32();
    d.maximumLOD = r.I32();
    // Shader entries written without programs end here.
    if (r.AtEnd()) {
        return d;
    }
    // Accepts 0 up to the last enumerator given, so it relies on the enum being numbered without
    // gaps and on the caller naming its highest value. An enumerator added after that one is
    // refused until the call names it instead.
    auto enumByte = [&](uint8_t last) {
        uint8_t v = r.U8();
        if (v > last) {
            r.Fail("unknown render state value " + std::to_string(v));
        }
        return v;
    };
    for (ShaderPass& p : d.passes) {
        p.program = r.String();
        p.programFile = r.String();
        RenderState& s = p.state;
        s.blend = r.Bool();
        s.srcColor = static_cast<BlendFactor>(enumByte(static_cast<uint8_t>(BlendFactor::OneMinusDstAlpha)));
        s.dstColor = static_cast<BlendFactor>(enumByte(static_cast<uint8_t>(BlendFactor::OneMinusDstAlpha)));
        s.srcAlpha = static_cast<BlendFactor>(enumByte(static_cast<uint8_t>(BlendFactor::OneMinusDstAlpha)));
        s.dstAlpha = static_cast<BlendFactor>(enumByte(static_cast<uint8_t>(BlendFactor::OneMinusDstAlpha)));
        s.zTest = static_cast<CompareFunction>(enumByte(static_cast<uint8_t>(CompareFunction::Always)));
        s.zWrite = r.Bool();
        s.cull = static_cast<CullMode>(enumByte(static_cast<uint8_t>(CullMode::Back)));
        s.offsetFactor = r.F32();
        s.offsetUnits = r.F32();
        s.colorWrite = r.Bool();
        p.multiCompile = ReadList<std::vector<std::string>>(r, 4, [&] { return ReadStrings(r); });
    }
    // The smallest property has two empty strings: 4 bytes for the name, 1 for the kind, 16 for
    // the vector and 4 for the texture make 25.
    d.properties = ReadList<ShaderProperty>(r, 25, [&] {
        ShaderProperty p;
        p.name = r.String();
        p.kind =
            static_cast<ShaderProperty::Kind>(enumByte(static_cast<uint8_t>(ShaderProperty::Kind::Texture)));
        p.value = r.Vec4();
        p.texture = r.String();
        return p;
    });
    return d;
}

MaterialData DecodeMaterial(ByteReader& r) {
    MaterialData d;
    d.shaderName = r.String();
    d.shader = ReadRef(r);
    d.renderQueue = r.I32();
    d.keywords = ReadStrings(r);
    d.properties = ReadList<MaterialProperty>(r, 9, [&] {
        MaterialProperty p;
        p.name = r.String();
        // The kind stays a raw byte until the switch has accepted it, so only 1 to 5 ever become a
        // MaterialPropertyKind. It also decides how many bytes follow, which is why an unknown
        // kind can't simply be skipped: the start of the next property would be unknown.
        uint8_t kind = r.U8();
        switch (kind) {
            case 1:
                p.number = r.F32();
                break;
            case 2:
            case 3:
                p.vector = r.Vec4();
                break;
            case 4:
                p.matrix = r.Mat4();
                break;
            case 5:
                p.texture = ReadRef(r);
                break;
            default:
                r.Fail("unknown material property kind " + std::to_string(kind));
        }
        p.kind = static_cast<MaterialPropertyKind>(kind);
        return p;
    });
    return d;
}

MeshData DecodeMesh(ByteReader& r) {
    MeshData d;
    d.vertices = ReadList<Vector3>(r, 12, [&] { return r.Vec3(); });
    d.normals = ReadList<Vector3>(r, 12, [&] { return r.Vec3(); });
    d.tangents = ReadList<Vector4>(r, 16, [&] { return r.Vec4(); });
    d.colors = ReadList<Color>(r, 16, [&] { return r.Col(); });
    for (auto& uv : d.uv) {
        uv = ReadList<Vector2>(r, 8, [&] { return r.Vec2(); });
    }
    d.subMeshes = ReadList<std::vector<int32_t>>(
        r, 4, [&] { return ReadList<int32_t>(r, 4, [&] { return r.I32(); }); });
    // Attributes either are absent or come one per vertex, and every index names a vertex: a mesh that
    // breaks this would make every later reader of it run out of bounds.
    std::size_t n = d.vertices.size();
    // With 4 vertices, an attribute list may hold 0 or 4 entries, and 3 or 5 are refused. An empty
    // list means that the mesh lacks the attribute.
    auto perVertex = [&](std::size_t count, const char* what) {
        if (count != 0 && count != n) {
            r.Fail(std::string("mesh has ") + std::to_string(count) + " " + what + " for " +
                   std::to_string(n) + " vertices");
        }
    };
    perVertex(d.normals.size(), "normals");
    perVertex(d.tangents.size(), "tangents");
    perVertex(d.colors.size(), "colours");
    for (const auto& uv : d.uv) {
        perVertex(uv.size(), "texture coordinates");
    }
    // These checks need the vertex count and so wait until the vertices are read. With 4 vertices,
    // 6 indices between 0 and 3 form two triangles; a seventh index or the value 4 is refused. A
    // mesh without vertices can have only empty triangle lists, since no index is below 0
    // vertices.
    for (const auto& tris : d.subMeshes) {
        if (tris.size() % 3 != 0) {
            r.Fail("a triangle list whose length is not a multiple of 3");
        }
        for (int32_t i : tris) {
            if (i < 0 || static_cast<std::size_t>(i) >= n) {
                r.Fail("triangle index " + std::to_string(i) + " outside the " + std::to_string(n) +
                       " vertices");
            }
        }
    }
    return d;
}

AudioData DecodeAudio(ByteReader& r) {
    AudioData d;
    d.channels = r.I32();
    d.frequency = r.I32();
    d.stream = r.Bool();
    // This has to come before the sample check below, which divides by the channel count: a stored
    // 0 would be a division by zero there.
    if (d.channels < 1 || d.channels > 32 || d.frequency < 1 || d.frequency > 768000) {
        r.Fail("audio clip with " + std::to_string(d.channels) + " channels at " +
               std::to_string(d.frequency) + " Hz");
    }
    d.samples = ReadList<float>(r, 4, [&] { return r.F32(); });
    // Samples are interleaved, so the total must be a whole number of frames: with 2 channels, 6
    // values are 3 frames and 5 are refused. The upper limit counts values over all channels, not
    // frames. A clip without samples passes.
    if (d.samples.size() % static_cast<std::size_t>(d.channels) != 0 ||
        static_cast<int64_t>(d.samples.size()) > AudioClip::kMaxSampleValues) {
        r.Fail("audio sample count does not fit the channel count");
    }
    return d;
}

AnimationData DecodeAnimation(ByteReader& r) {
    AnimationData d;
    d.frameRate = r.F32();
    // Passing through ReadWrapMode validates the byte, although the record keeps it as a plain
    // number rather than as the enum.
    d.wrapMode = static_cast<uint8_t>(ReadWrapMode(r));
    d.length = r.F32();
    d.legacy = r.Bool();
    d.curves = ReadList<AnimationClipCurve>(r, 14, [&] {
        AnimationClipCurve c;
        c.path = r.String();
        c.type = r.String();
        c.propertyName = r.String();
        c.curve = ReadCurve(r);
        return c;
    });
    return d;
}

// Needs the complete hierarchy, because a field may refer to an object that comes later, and looks
// into nested lists as well. For an object with 2 stored components, -1 is the object, 0 its
// transform and 1 to 2 the stored ones. The bound is thus the size itself and not the size minus
// one; 3 is refused.
void CheckLocalRefs(ByteReader& r, const HierarchyData& d, const AuthoredValue& v) {
    if (const auto* l = std::get_if<LocalRef>(&v.v)) {
        if (l->object < 0 || static_cast<std::size_t>(l->object) >= d.objects.size()) {
            r.Fail("reference to object " + std::to_string(l->object) + " of " +
                   std::to_string(d.objects.size()));
        }
        const auto& o = d.objects[static_cast<std::size_t>(l->object)];
        if (l->component < -1 || l->component > static_cast<int32_t>(o.components.size())) {
            r.Fail("reference to component " + std::to_string(l->component) + " of object " + o.name);
        }
    } else if (const auto* list = std::get_if<AuthoredList>(&v.v)) {
        for (const auto& item : *list) {
            CheckLocalRefs(r, d, item);
        }
    }
}

HierarchyData DecodeHierarchy(ByteReader& r, bool prefab) {
    HierarchyData d;
    d.objects = ReadList<ObjectData>(r, 60, [&] {
        ObjectData o;
        o.name = r.String();
        o.parent = r.I32();
        o.active = r.Bool();
        o.layer = r.I32();
        o.tag = r.String();
        o.localPosition = r.Vec3();
        o.localRotation = r.Quat();
        o.localScale = r.Vec3();
        o.components = ReadList<ComponentData>(r, 8, [&] {
            ComponentData c;
            c.type = r.String();
            c.fields = ReadList<std::pair<std::string, AuthoredValue>>(r, 5, [&] {
                // The name is read before the pair is built, because the order in which function
                // arguments are evaluated is unspecified and the value might otherwise be read
                // first.
                std::string name = r.String();
                return std::make_pair(std::move(name), ReadValue(r, 0));
            });
            return c;
        });
        return o;
    });
    for (std::size_t i = 0; i < d.objects.size(); ++i) {
        const auto& o = d.objects[i];
        // A parent must have a lower index than its child: object 3 may name -1, 0, 1 or 2, and
        // object 0 only -1. That rules out cycles and lets a reader create the objects in one
        // forward pass with each parent already there.
        if (o.parent < -1 || o.parent >= static_cast<int32_t>(i)) {
            r.Fail("object " + std::to_string(i) + " has parent " + std::to_string(o.parent) +
                   ", which is not an earlier object");
        }
        if (o.layer < 0 || o.layer > 31) {
            r.Fail("object " + std::to_string(i) + " is on layer " + std::to_string(o.layer));
        }
        // The two conditions must agree for each object: the first has to be a root and no other
        // may be. A second root and a first object with a parent both make them differ. Scenes
        // skip this test.
        if (prefab && (i == 0) != (o.parent == -1)) {
            r.Fail("a prefab has exactly one root, its first object");
        }
        for (const auto& c : o.components) {
            for (const auto& f : c.fields) {
                CheckLocalRefs(r, d, f.second);
            }
        }
    }
    // The loop above never runs for an empty list, so a prefab with no root is caught here. A
    // scene may be empty.
    if (prefab && d.objects.empty()) {
        r.Fail("a prefab without objects");
    }
    return d;
}

ManifestData DecodeManifest(ByteReader& r) {
    ManifestData d;
    d.bundles = ReadList<ManifestEntry>(r, 12, [&] {
        ManifestEntry e;
        e.name = r.String();
        e.directDependencies = ReadStrings(r);
        e.allDependencies = ReadStrings(r);
        return e;
    });
    return d;
}

// Walks nested lists depth first, so references come out in the order they are stored. Null
// references are dropped, repeated ones are kept, and a LocalRef is ignored because it stays
// inside the record.
void CollectRefs(const AuthoredValue& v, std::vector<AssetRef>& out) {
    if (const auto* a = std::get_if<AssetRef>(&v.v)) {
        if (!a->IsNull()) {
            out.push_back(*a);
        }
    } else if (const auto* list = std::get_if<AuthoredList>(&v.v)) {
        for (const auto& item : *list) {
            CollectRefs(item, out);
        }
    }
}

}  // namespace

// Looks only at the payload's type and doesn't write asset.kind. The caller must store the kind
// beside the bytes and hand it back to DecodeAsset. A new payload type without an Encode overload
// fails to compile here.
std::string EncodeAsset(const AssetData& asset) {
    ByteWriter w;
    std::visit([&](const auto& d) { Encode(w, d); }, asset.payload);
    return w.Take();
}

AssetData DecodeAsset(AssetKind kind, std::string_view bytes, const std::string& what) {
    ByteReader r(bytes, what);
    AssetData a;
    a.kind = kind;
    switch (kind) {
        case AssetKind::Text:
            a.payload = DecodeText(r);
            break;
        case AssetKind::Texture:
            a.payload = DecodeTexture(r);
            break;
        case AssetKind::Sprite:
            a.payload = DecodeSprite(r);
            break;
        case AssetKind::Shader:
            a.payload = DecodeShader(r);
            break;
        case AssetKind::Material:
            a.payload = DecodeMaterial(r);
            break;
        case AssetKind::Mesh:
            a.payload = DecodeMesh(r);
            break;
        case AssetKind::AudioClip:
            a.payload = DecodeAudio(r);
            break;
        case AssetKind::AnimationClip:
            a.payload = DecodeAnimation(r);
            break;
        case AssetKind::Prefab:
            a.payload = DecodeHierarchy(r, true);
            break;
        case AssetKind::Scene:
            a.payload = DecodeHierarchy(r, false);
            break;
        case AssetKind::Manifest:
            a.payload = DecodeManifest(r);
            break;
        default:
            r.Fail("unknown asset kind " + std::to_string(static_cast<int>(kind)));
    }
    // Bytes left over mean that the entry doesn't match the layout for this kind, even if every
    // field read so far looked valid. Text and textures take all remaining bytes, so nothing is
    // left for them.
    r.ExpectEnd();
    return a;
}

// Sprites, materials and hierarchies are the records searched; the others give an empty list. The
// result isn't deduplicated: two material properties with the same texture add it twice, so a
// caller that wants a set has to build one.
std::vector<AssetRef> ReferencedAssets(const AssetData& asset) {
    std::vector<AssetRef> out;
    auto add = [&](const AssetRef& r) {
        if (!r.IsNull()) {
            out.push_back(r);
        }
    };
    std::visit(
        [&](const auto& d) {
            using T = std::decay_t<decltype(d)>;
            if constexpr (std::is_same_v<T, SpriteData>) {
                add(d.texture);
            } else if constexpr (std::is_same_v<T, MaterialData>) {
                add(d.shader);
                for (const auto& p : d.properties) {
                    // The texture field exists in every property but has meaning only for this
                    // kind. Without the test, a reference left in a Float property would count as
                    // a dependency although Encode never stores it.
                    if (p.kind == MaterialPropertyKind::Texture) {
                        add(p.texture);
                    }
                }
            } else if constexpr (std::is_same_v<T, HierarchyData>) {
                for (const auto& o : d.objects) {
                    for (const auto& c : o.components) {
                        for (const auto& f : c.fields) {
                            CollectRefs(f.second, out);
                        }
                    }
                }
            }
        },
        asset.payload);
    return out;
}

}  // namespace engine
