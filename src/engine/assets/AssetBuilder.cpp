// Building engine objects from asset records.
#include "engine/assets/AssetBuilder.h"

#include <variant>

#include "engine/animation/AnimationClip.h"
#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/ByteIO.h"
#include "engine/assets/TextAsset.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Debug.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Statics.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Shader.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"

namespace engine {
namespace {

// The asset store: the scene that holds prefab templates.
std::unique_ptr<Scene>& StoreSlot() {
    // A function-local static is constructed on first use, so the slot works whatever the order in
    // which other static objects are initialised. It may hold null, and callers that must not
    // create a store look at the slot instead of calling Store.
    static std::unique_ptr<Scene> store;
    return store;
}

// Creates the scene when first needed, and again after a reset has emptied the slot.
Scene& Store() {
    auto& s = StoreSlot();
    if (!s) {
        s = std::make_unique<Scene>("<asset store>");
    }
    return *s;
}

// The objects are destroyed while their scene still exists; the scene itself goes afterwards.
StaticReset g_storeReset{[] {
    auto& s = StoreSlot();
    if (s) {
        s->DestroyAll();
        s.reset();
    }
}};

// Marks the inactive parent that BuildPrefab puts above each template. ReleaseAssetObject
// recognises the parent by this name.
constexpr const char* kHolderName = "<prefab>";

// A null reference means that nothing was assigned and gives null silently. A reference that does
// not resolve, or resolves to another type, gives null with a warning, so the asset that uses it
// can still be built.
template <class T>
std::shared_ptr<T> ResolveAs(const AssetBuildContext& ctx, const AssetRef& ref, const char* what) {
    if (ref.IsNull()) {
        return nullptr;
    }
    auto obj = ctx.resolve ? ctx.resolve(ref) : nullptr;
    auto typed = std::dynamic_pointer_cast<T>(obj);
    if (!typed) {
        Debug::LogWarning(ctx.what + ": the " + what + " '" + ref.path + "'" +
                          (ref.bundle.empty() ? "" : " of bundle " + ref.bundle) + " is missing");
    }
    return typed;
}

std::shared_ptr<Object> BuildTexture(const TextureData& d, const std::string& name) {
    std::string error;
    auto t = Texture2D::Decode(d.encoded, &error);
    if (!t) {
        // Texture data that does not decode ends the build with an exception, unlike a missing
        // reference, which is logged and left null.
        throw BundleFormatError("texture " + name + " does not decode: " + error);
    }
    t->SetName(name);
    t->SetFilterMode(static_cast<FilterMode>(d.filterMode));
    t->SetWrapMode(static_cast<TextureWrapMode>(d.wrapMode));
    return t;
}

std::shared_ptr<Object> BuildSprite(const SpriteData& d, const std::string& name,
                                    const AssetBuildContext& ctx) {
    auto texture = ResolveAs<Texture2D>(ctx, d.texture, "texture");
    Rect rect = d.rect;
    // A rectangle without area stands for the whole texture: 0 by 0 on a 256 by 128 texture
    // becomes (0, 0, 256, 128). Without a texture the stored rectangle is kept.
    if ((rect.width <= 0 || rect.height <= 0) && texture) {
        rect = Rect(0, 0, static_cast<float>(texture->Width()), static_cast<float>(texture->Height()));
    }
    return Sprite::Create(std::move(texture), rect, d.pivot, d.pixelsPerUnit, d.border, name);
}

// The shader takes its name from the record, not from the asset, because that is the name
// BuildMaterial looks up. Registration comes last, when the fields are filled in, and
// ReleaseAssetObject takes it back.
std::shared_ptr<Object> BuildShader(const ShaderData& d) {
    auto s = std::make_shared<Shader>(d.name);
    s->passes = d.passes;
    s->tags = d.tags;
    s->keywords = d.keywords;
    s->properties = d.properties;
    s->renderQueue = d.renderQueue;
    s->maximumLOD = d.maximumLOD;
    // Loaded shader assets are what materials and scripts find by name.
    Shader::Register(s);
    return s;
}

std::shared_ptr<Object> BuildMaterial(const MaterialData& d, const std::string& name,
                                      const AssetBuildContext& ctx) {
    std::shared_ptr<Shader> shader;
    if (!d.shader.IsNull()) {
        shader = ResolveAs<Shader>(ctx, d.shader, "shader");
    }
    // Also reached when a reference was given but did not resolve; the name is then a second
    // chance after the warning.
    if (!shader) {
        shader = Shader::Find(d.shaderName);
    }
    if (!shader) {
        // A material whose shader is not there still loads, with an unsupported stand-in of that name, so
        // that its properties survive and the missing shader shows in the frame log.
        shader = std::make_shared<Shader>(d.shaderName);
        shader->isSupported = false;
    }
    auto m = std::make_shared<Material>(shader, name);
    m->SetRenderQueue(d.renderQueue);
    m->SetShaderKeywords(d.keywords);
    for (const auto& p : d.properties) {
        int id = Shader::PropertyToID(p.name);
        switch (p.kind) {
            case MaterialPropertyKind::Float:
                m->SetFloat(id, p.number);
                break;
            case MaterialPropertyKind::Vector:
                m->SetVector(id, p.vector);
                break;
            case MaterialPropertyKind::Color:
                // Colors share the vector field of the record, so they are converted here.
                m->SetColor(id, Color::FromVector4(p.vector));
                break;
            case MaterialPropertyKind::Matrix:
                m->SetMatrix(id, p.matrix);
                break;
            case MaterialPropertyKind::Texture:
                // Asks for the base Texture, so other kinds than Texture2D are accepted. A missing
                // texture sets the property to null.
                m->SetTexture(id, ResolveAs<Texture>(ctx, p.texture, "texture"));
                break;
        }
    }
    return m;
}

std::shared_ptr<Object> BuildMesh(const MeshData& d, const std::string& name) {
    auto m = std::make_shared<Mesh>(name);
    m->SetVertices(d.vertices);
    m->SetNormals(d.normals);
    m->SetTangents(d.tangents);
    m->SetColors(d.colors);
    for (int i = 0; i < 4; ++i) {
        m->SetUV(i, d.uv[i]);
    }
    // The count is set before the loop so that each index passed to SetTriangles names an existing
    // submesh.
    m->SetSubMeshCount(static_cast<int>(d.subMeshes.size()));
    for (std::size_t i = 0; i < d.subMeshes.size(); ++i) {
        m->SetTriangles(std::vector<int>(d.subMeshes[i].begin(), d.subMeshes[i].end()), static_cast<int>(i));
    }
    // Bounds come from the geometry, so this follows the calls that set it.
    m->RecalculateBounds();
    return m;
}

std::shared_ptr<Object> BuildAudio(const AudioData& d, const std::string& name) {
    // samples holds all channels together: 88200 samples in 2 channels make 44100 frames. The
    // channel count must not be zero.
    int frames = static_cast<int>(d.samples.size() / static_cast<std::size_t>(d.channels));
    auto clip = AudioClip::Create(name, frames, d.channels, d.frequency, d.stream);
    clip->SetData(d.samples, 0);
    return clip;
}

std::shared_ptr<Object> BuildAnimation(const AnimationData& d, const std::string& name) {
    auto clip = std::make_shared<AnimationClip>(name);
    clip->frameRate = d.frameRate;
    clip->wrapMode = static_cast<WrapMode>(d.wrapMode);
    clip->legacy = d.legacy;
    // A negative stored length leaves the clip's own negative default, so Length derives it from
    // the keys.
    if (d.length >= 0.0f) {
        clip->SetLength(d.length);
    }
    for (const auto& c : d.curves) {
        // Of two records for the same path, type and property the later one wins, and a curve
        // without keys adds nothing.
        clip->SetCurve(c.path, c.type, c.propertyName, c.curve);
    }
    return clip;
}

std::shared_ptr<Object> BuildManifest(const ManifestData& d) {
    auto m = std::make_shared<AssetBundleManifest>();
    for (const auto& e : d.bundles) {
        m->Add(e.name, e.directDependencies, e.allDependencies);
    }
    return m;
}

// --- hierarchies ---

struct BuiltObject {
    std::shared_ptr<SceneObject> object;
    // Index 0 is the transform; the others follow ObjectData::components (null where a type was skipped).
    std::vector<std::shared_ptr<Component>> components;
};

bool NumberKind(ValueKind k) {
    return k == ValueKind::Int || k == ValueKind::Float;
}

// Whether a value of kind `have` may be stored in a field of kind `want`.
bool Fits(ValueKind want, ValueKind have) {
    if (want == have) {
        return true;
    }
    if (NumberKind(want) && NumberKind(have)) {
        return true;
    }
    // Nil can clear an object or list field but not a number: Fits(Float, Int) and Fits(Object,
    // Nil) hold, Fits(Int, Nil) does not.
    return have == ValueKind::Nil && (want == ValueKind::Object || want == ValueKind::List);
}

// Builds a tree of objects in two passes: CreateObjects makes every object and component, then
// SetFields fills them. The split lets a field refer to an object that comes later in the data.
// The builder keeps references to the data and the context, so both must outlive it.
class HierarchyBuilder {
public:
    HierarchyBuilder(const HierarchyData& data, const AssetBuildContext& ctx) : _data(data), _ctx(ctx) {}

    // Creates the objects and their components; roots go into `scene`, or under `holder` when given.
    void CreateObjects(Scene& scene, SceneObject* holder) {
        // Sized up front so that entry i belongs to record i, which parent indices and local
        // references rely on.
        _built.resize(_data.objects.size());
        for (std::size_t i = 0; i < _data.objects.size(); ++i) {
            const ObjectData& o = _data.objects[i];
            auto obj = SceneObject::Create(o.name, scene);
            // The parent's entry must already be filled, so a parent has to come before its
            // children in the data.
            if (o.parent >= 0) {
                obj->GetTransform()->SetParent(
                    _built[static_cast<std::size_t>(o.parent)].object->GetTransform(), false);
                obj->SetActive(o.active);
            } else if (holder != nullptr) {
                // The holder made by BuildPrefab is inactive, so a template root can take its
                // authored flag right away.
                obj->GetTransform()->SetParent(holder->GetTransform(), false);
                obj->SetActive(o.active);
            } else {
                // Roots of a scene stay inactive until every field is in place.
                obj->SetActive(false);
            }
            obj->SetLayer(o.layer);
            obj->SetTag(o.tag);
            Transform* t = obj->GetTransform();
            t->SetLocalRotation(o.localRotation);
            t->SetLocalScale(o.localScale);
            BuiltObject& b = _built[i];
            b.object = obj;
            // The transform takes index 0, so the authored component k ends up at index k + 1.
            b.components.push_back(t->SharedAs<Component>());
            for (const ComponentData& c : o.components) {
                const TypeInfo* type = TypeRegistry::Find(c.type);
                if (type == nullptr || !type->create) {
                    Debug::LogWarning(_ctx.what + ": object '" + o.name + "': component type '" + c.type +
                                      "' is not registered or cannot be created; skipped");
                    // The null keeps the later components at their indices; without it, local
                    // references would point to the wrong component.
                    b.components.push_back(nullptr);
                    continue;
                }
                auto comp = type->create();
                obj->Attach(comp);
                b.components.push_back(comp);
            }
        }
    }

    // Sets every component's fields, then every object's position: a field that reshapes a rectangle
    // moves the objects anchored to it, and the authored positions are those seen once every field is in
    // place.
    void SetFields() {
        SetComponentFields();
        for (std::size_t i = 0; i < _data.objects.size(); ++i) {
            _built[i].object->GetTransform()->SetLocalPosition(_data.objects[i].localPosition);
        }
    }

    const std::vector<BuiltObject>& Built() const { return _built; }

private:
    void SetComponentFields() {
        for (std::size_t i = 0; i < _data.objects.size(); ++i) {
            const ObjectData& o = _data.objects[i];
            for (std::size_t k = 0; k < o.components.size(); ++k) {
                const auto& comp = _built[i].components[k + 1];
                if (!comp) {
                    continue;
                }
                // Not checked for null: a component exists only if CreateObjects found its type
                // under the same name.
                const TypeInfo* type = TypeRegistry::Find(o.components[k].type);
                for (const auto& [fieldName, authored] : o.components[k].fields) {
                    SetField(*comp, *type, o, fieldName, authored);
                }
            }
        }
    }

    // Turns an authored value into a runtime value according to the alternative it holds.
    // References become object pointers, lists are converted item by item through recursion, and
    // plain values pass through unchanged.
    Value Resolve(const AuthoredValue& a) {
        return std::visit(
            [&](const auto& x) -> Value {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, std::monostate>) {
                    return Value();
                } else if constexpr (std::is_same_v<T, LocalRef>) {
                    // at() throws on an index outside the built objects instead of reading past
                    // them; the same holds for the component index below.
                    const BuiltObject& b = _built.at(static_cast<std::size_t>(x.object));
                    // A negative index names the object itself, 0 its transform, and 2 the second
                    // authored component. A component that was skipped gives a null reference.
                    if (x.component < 0) {
                        return Value(std::static_pointer_cast<Object>(b.object));
                    }
                    return Value(std::static_pointer_cast<Object>(
                        b.components.at(static_cast<std::size_t>(x.component))));
                } else if constexpr (std::is_same_v<T, AssetRef>) {
                    if (x.IsNull()) {
                        return Value(ObjectRef{});
                    }
                    auto obj = _ctx.resolve ? _ctx.resolve(x) : nullptr;
                    if (!obj) {
                        Debug::LogWarning(_ctx.what + ": the asset '" + x.path + "'" +
                                          (x.bundle.empty() ? "" : " of bundle " + x.bundle) + " is missing");
                    }
                    // A missing asset still yields an object value, a null one, after the warning.
                    return Value(std::move(obj));
                } else if constexpr (std::is_same_v<T, AuthoredList>) {
                    ValueList list;
                    list.reserve(x.size());
                    for (const auto& item : x) {
                        list.push_back(Resolve(item));
                    }
                    return Value(std::move(list));
                } else {
                    return Value(x);
                }
            },
            a.v);
    }

    // Every problem found here is logged with the object, type and field name and skips that one
    // field, so the rest of the hierarchy keeps loading. The kind is checked before the setter is
    // called.
    void SetField(Component& comp, const TypeInfo& type, const ObjectData& o, const std::string& fieldName,
                  const AuthoredValue& authored) {
        const FieldInfo* f = type.FindField(fieldName);
        std::string where = _ctx.what + ": object '" + o.name + "', " + type.name + "." + fieldName;
        if (f == nullptr) {
            Debug::LogWarning(where + ": no such field; skipped");
            return;
        }
        Value v = Resolve(authored);
        bool fits = Fits(f->kind, v.Kind());
        if (fits && f->kind == ValueKind::List && v.Kind() == ValueKind::List) {
            // One item that does not fit rejects the whole list: 1 and 2.5 are both accepted for
            // Float elements, but a string among them leaves the field unset.
            for (const auto& item : v.As<ValueList>()) {
                if (!Fits(f->elementKind, item.Kind()) &&
                    !(f->elementKind == ValueKind::Object && item.Kind() == ValueKind::Nil)) {
                    fits = false;
                    break;
                }
            }
        }
        if (!fits) {
            Debug::LogWarning(where + ": a " + ValueKindName(v.Kind()) + " value does not fit a " +
                              ValueKindName(f->kind) + " field; skipped");
            return;
        }
        // A setter may refuse a value by throwing; that becomes a warning too.
        try {
            f->set(comp, v);
        } catch (const std::exception& e) {
            Debug::LogWarning(where + ": " + e.what());
        }
    }

    const HierarchyData& _data;
    const AssetBuildContext& _ctx;
    std::vector<BuiltObject> _built;
};

// Builds the template below a holder of its own in the asset store. The first object of the data
// is taken as the prefab's root, so the data must not be empty.
std::shared_ptr<Object> BuildPrefab(const HierarchyData& d, const AssetBuildContext& ctx) {
    Scene& store = Store();
    auto holder = SceneObject::Create(kHolderName, store);
    // Switched off before any object is put below it, so that the template is not active while it
    // is built or stored.
    holder->SetActive(false);
    try {
        HierarchyBuilder b(d, ctx);
        b.CreateObjects(store, holder.get());
        b.SetFields();
        return b.Built().front().object;
    } catch (...) {
        // Removes the holder together with whatever was already built below it, so a failed build
        // leaves nothing in the store.
        DestroyImmediate(holder.get());
        throw;
    }
}

}  // namespace

// Chooses the builder by the payload's type at compile time. Shaders, prefabs and manifests do not
// use objectName; shaders and prefab objects take their names from their records. Decoding
// failures surface as BundleFormatError.
std::shared_ptr<Object> BuildAsset(const AssetData& asset, const std::string& objectName,
                                   const AssetBuildContext& context) {
    return std::visit(
        [&](const auto& d) -> std::shared_ptr<Object> {
            using T = std::decay_t<decltype(d)>;
            if constexpr (std::is_same_v<T, TextData>) {
                return std::make_shared<TextAsset>(objectName, d.bytes);
            } else if constexpr (std::is_same_v<T, TextureData>) {
                return BuildTexture(d, objectName);
            } else if constexpr (std::is_same_v<T, SpriteData>) {
                return BuildSprite(d, objectName, context);
            } else if constexpr (std::is_same_v<T, ShaderData>) {
                return BuildShader(d);
            } else if constexpr (std::is_same_v<T, MaterialData>) {
                return BuildMaterial(d, objectName, context);
            } else if constexpr (std::is_same_v<T, MeshData>) {
                return BuildMesh(d, objectName);
            } else if constexpr (std::is_same_v<T, AudioData>) {
                return BuildAudio(d, objectName);
            } else if constexpr (std::is_same_v<T, AnimationData>) {
                return BuildAnimation(d, objectName);
            } else if constexpr (std::is_same_v<T, HierarchyData>) {
                // Scenes and prefabs share the HierarchyData payload, so the asset's kind has to
                // tell them apart.
                if (asset.kind == AssetKind::Scene) {
                    throw BundleFormatError("a scene is loaded with the scene manager, not as an asset");
                }
                return BuildPrefab(d, context);
            } else {
                return BuildManifest(d);
            }
        },
        asset.payload);
}

// Puts the roots straight into the given scene, without a holder. CreateObjects leaves those roots
// inactive.
void BuildSceneInto(const HierarchyData& data, Scene& scene, const AssetBuildContext& context) {
    HierarchyBuilder b(data, context);
    b.CreateObjects(scene, nullptr);
    b.SetFields();
    // Roots get their authored flag once all fields and positions are set; children received
    // theirs in CreateObjects. If building throws, this loop is not reached and the roots stay
    // inactive.
    for (std::size_t i = 0; i < data.objects.size(); ++i) {
        if (data.objects[i].parent < 0) {
            b.Built()[i].object->SetActive(data.objects[i].active);
        }
    }
}

// Reads the slot directly, so asking does not create a store; without one the answer is false.
bool IsPrefabTemplate(const SceneObject& object) {
    auto& store = StoreSlot();
    return store && object.GetScene() == store.get();
}

// Undoes what BuildAsset set up besides the object itself: a template's holder and a shader's
// registration. Null is ignored.
void ReleaseAssetObject(const std::shared_ptr<Object>& object) {
    if (!object) {
        return;
    }
    if (auto so = std::dynamic_pointer_cast<SceneObject>(object)) {
        Transform* parent = so->GetTransform() ? so->GetTransform()->Parent() : nullptr;
        // The holder is destroyed in place of the root and takes the template with it; destroying
        // the root alone would leave an empty holder in the store. An object outside the store
        // goes on to the plain path below.
        if (IsPrefabTemplate(*so) && parent != nullptr && parent->GetSceneObject()->Name() == kHolderName) {
            DestroyImmediate(parent->GetSceneObject());
            return;
        }
    }
    if (auto shader = std::dynamic_pointer_cast<Shader>(object)) {
        // Another shader may have been registered under the same name since, and its entry must
        // stay, so the name is released only if it still leads to this object.
        if (Shader::Find(shader->Name()) == shader) {
            Shader::Unregister(shader->Name());
        }
    }
    DestroyImmediate(object.get());
}

}  // namespace engine
