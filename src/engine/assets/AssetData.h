// The typed asset records: what a bundle stores for each asset, and what the source importer produces.
// A record is plain data; references to other assets are symbolic (AssetRef) and references inside a
// prefab or scene are indices (LocalRef). The asset builder (AssetBuilder.h) turns records into engine
// objects, resolving the references; Encode/Decode turn them into the bytes of a bundle entry.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/animation/AnimationClip.h"
#include "engine/core/Math.h"
#include "engine/core/Value.h"
#include "engine/render/Shader.h"

namespace engine {

// Entry kinds of a bundle; the numbers are part of the file format.
enum class AssetKind : uint8_t {
    Text = 1,
    Texture = 2,
    Sprite = 3,
    Shader = 4,
    Material = 5,
    Mesh = 6,
    AudioClip = 7,
    AnimationClip = 8,
    Prefab = 9,
    Scene = 10,
    Manifest = 11,
};

const char* AssetKindName(AssetKind kind);
bool IsKnownAssetKind(uint8_t kind);

// A reference to another asset: the bundle that holds it ("" for the same bundle or resource tree) and
// its asset name there. An empty path is a null reference.
struct AssetRef {
    std::string bundle;
    std::string path;

    bool IsNull() const { return path.empty(); }
    friend bool operator==(const AssetRef& a, const AssetRef& b) {
        return a.bundle == b.bundle && a.path == b.path;
    }
};

// A reference inside a prefab or scene: object index, and component index on that object (0 is the
// transform) or -1 for the scene object itself.
struct LocalRef {
    int32_t object = -1;
    int32_t component = -1;
    friend bool operator==(const LocalRef& a, const LocalRef& b) {
        return a.object == b.object && a.component == b.component;
    }
};

// An authored field value: a Value whose object references are still symbolic.
struct AuthoredValue;
using AuthoredList = std::vector<AuthoredValue>;
struct AuthoredValue {
    using Storage = std::variant<std::monostate, bool, int64_t, double, std::string, Vector2, Vector3,
                                 Vector4, Quaternion, Color, Rect, LocalRef, AssetRef, AuthoredList>;
    Storage v;

    AuthoredValue() = default;
    template <class T, class = std::enable_if_t<!std::is_same_v<std::decay_t<T>, AuthoredValue>>>
    AuthoredValue(T&& x) : v(std::forward<T>(x)) {}
    friend bool operator==(const AuthoredValue& a, const AuthoredValue& b) { return a.v == b.v; }
};

struct TextData {
    std::string bytes;
};

struct TextureData {
    std::string encoded;     // PNG or JPEG, decoded on load
    uint8_t filterMode = 1;  // FilterMode
    uint8_t wrapMode = 0;    // TextureWrapMode
};

struct SpriteData {
    AssetRef texture;
    Rect rect;  // a non-positive width or height means the whole texture
    Vector2 pivot{0.5f, 0.5f};
    float pixelsPerUnit = 100.0f;
    Vector4 border{0.0f};
};

struct ShaderData {
    std::string name;
    std::vector<ShaderPass> passes;
    std::map<std::string, std::string> tags;
    std::vector<std::string> keywords;
    int32_t renderQueue = 2000;
    int32_t maximumLOD = 600;
    std::vector<ShaderProperty> properties;
};

enum class MaterialPropertyKind : uint8_t { Float = 1, Vector = 2, Color = 3, Matrix = 4, Texture = 5 };

struct MaterialProperty {
    std::string name;
    MaterialPropertyKind kind = MaterialPropertyKind::Float;
    float number = 0.0f;
    Vector4 vector{0.0f};  // vectors and colours
    Matrix4x4 matrix{1.0f};
    AssetRef texture;
};

struct MaterialData {
    std::string shaderName;
    AssetRef shader;  // the shader asset when the build found it; else the shader is found by name
    int32_t renderQueue = -1;
    std::vector<std::string> keywords;
    std::vector<MaterialProperty> properties;
};

struct MeshData {
    std::vector<Vector3> vertices;
    std::vector<Vector3> normals;
    std::vector<Vector4> tangents;
    std::vector<Color> colors;
    std::vector<Vector2> uv[4];
    std::vector<std::vector<int32_t>> subMeshes;
};

struct AudioData {
    int32_t channels = 1;
    int32_t frequency = 44100;
    bool stream = false;
    std::vector<float> samples;  // interleaved, a multiple of `channels`
};

struct AnimationData {
    float frameRate = 30.0f;
    uint8_t wrapMode = 0;  // WrapMode
    float length = -1.0f;  // negative: derived from the keys
    bool legacy = true;
    std::vector<AnimationClipCurve> curves;
};

struct ComponentData {
    std::string type;  // registered type name
    std::vector<std::pair<std::string, AuthoredValue>> fields;
};

struct ObjectData {
    std::string name;
    int32_t parent = -1;  // index of an earlier object, or -1 for a root
    bool active = true;
    int32_t layer = 0;
    std::string tag = "Untagged";
    Vector3 localPosition{0.0f};
    Quaternion localRotation{1.0f, 0.0f, 0.0f, 0.0f};
    Vector3 localScale{1.0f};
    std::vector<ComponentData> components;  // besides the transform
};

// A prefab (exactly one root, object 0) or a scene (any number of roots). Objects are in pre-order:
// each object's parent comes before it.
struct HierarchyData {
    std::vector<ObjectData> objects;
};

struct ManifestEntry {
    std::string name;
    std::vector<std::string> directDependencies;
    std::vector<std::string> allDependencies;
};

struct ManifestData {
    std::vector<ManifestEntry> bundles;
};

using AssetPayload = std::variant<TextData, TextureData, SpriteData, ShaderData, MaterialData, MeshData,
                                  AudioData, AnimationData, HierarchyData, ManifestData>;

struct AssetData {
    AssetKind kind = AssetKind::Text;
    AssetPayload payload;

    template <class T>
    const T& As() const {
        return std::get<T>(payload);
    }
};

// The bytes of one bundle entry.
std::string EncodeAsset(const AssetData& asset);
// Reads one bundle entry; BundleFormatError when the bytes are not a valid entry of that kind. `what`
// names the entry in messages.
AssetData DecodeAsset(AssetKind kind, std::string_view bytes, const std::string& what);

// Every asset reference a record holds (for dependency finding), in order.
std::vector<AssetRef> ReferencedAssets(const AssetData& asset);

}  // namespace engine
