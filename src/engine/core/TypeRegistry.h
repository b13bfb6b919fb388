// The one registry of engine object types: each registers its type name, its base and its authored
// fields once. Prefab and scene loading create components by type name and set their fields from it;
// Instantiate copies fields through it; the script bridge finds component types by name through it.
//
// Registration is explicit: each layer has a RegisterTypes() function that registers its types, and
// registering a type twice returns the first registration.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/core/BehaviourCallbacks.h"
#include "engine/core/Value.h"

namespace engine {

class Component;

struct FieldInfo {
    std::string name;
    ValueKind kind = ValueKind::Nil;
    // For list fields, the kind of their items (prefab and scene files need it to read authored lists).
    ValueKind elementKind = ValueKind::Nil;
    std::function<Value(const Object&)> get;
    std::function<void(Object&, const Value&)> set;
};

struct TypeInfo {
    std::string name;
    std::type_index type{typeid(void)};
    const TypeInfo* base = nullptr;
    // Creates a fresh component of this type; empty for abstract types and non-component objects.
    std::function<std::shared_ptr<Component>()> create;
    bool (*isInstance)(const Object*) = nullptr;
    std::vector<FieldInfo> fields;  // this type's own fields; base fields live on the base

    bool IsSubclassOf(const TypeInfo& other) const;
    // This type's fields and its bases', bases first.
    std::vector<const FieldInfo*> AllFields() const;
    const FieldInfo* FindField(std::string_view fieldName) const;
};

class TypeRegistry {
public:
    static const TypeInfo* Find(std::string_view name);
    static const TypeInfo* Find(std::type_index type);
    // The registered type of `object`: its exact type if registered, else its most derived registered base.
    static const TypeInfo* Of(const Object& object);
    static std::vector<const TypeInfo*> All();

    // Internal: used by TypeBuilder.
    static TypeInfo* Add(std::string name, std::type_index type, std::type_index base,
                         bool (*isInstance)(const Object*), bool& added);
};

// Registers T (with base Base; Base = void for a root type) and its fields:
//   TypeBuilder<Image, Graphic>("Image").Field("fillAmount", &Image::fillAmount);
template <class T, class Base = void>
class TypeBuilder {
public:
    explicit TypeBuilder(std::string name) {
        bool added = false;
        _info = TypeRegistry::Add(
            std::move(name), typeid(T), typeid(Base),
            [](const Object* o) { return dynamic_cast<const T*>(o) != nullptr; }, added);
        _fresh = added;
        if constexpr (std::is_base_of_v<Component, T> && !std::is_abstract_v<T> &&
                      std::is_default_constructible_v<T>) {
            if (_fresh) {
                _info->create = [] {
                    auto c = std::make_shared<T>();
                    detail::ApplyCallbackMask(c.get());
                    return std::static_pointer_cast<Component>(c);
                };
            }
        }
    }

    // A data member as a read/write field.
    template <class M>
    TypeBuilder& Field(std::string name, M T::*member) {
        if (_fresh) {
            FieldInfo f;
            f.name = std::move(name);
            f.kind = ValueTraits<M>::kind;
            f.elementKind = ElementKindOf<M>();
            f.get = [member](const Object& o) {
                return ValueTraits<M>::To(static_cast<const T&>(o).*member);
            };
            f.set = [member](Object& o, const Value& v) {
                static_cast<T&>(o).*member = ValueTraits<M>::From(v);
            };
            _info->fields.push_back(std::move(f));
        }
        return *this;
    }

    // A getter/setter pair as a read/write field.
    template <class G, class S>
    TypeBuilder& Property(std::string name, G getter, S setter) {
        if (_fresh) {
            using M = std::decay_t<std::invoke_result_t<G, const T&>>;
            FieldInfo f;
            f.name = std::move(name);
            f.kind = ValueTraits<M>::kind;
            f.elementKind = ElementKindOf<M>();
            f.get = [getter](const Object& o) {
                return ValueTraits<M>::To(std::invoke(getter, static_cast<const T&>(o)));
            };
            f.set = [setter](Object& o, const Value& v) {
                std::invoke(setter, static_cast<T&>(o), ValueTraits<M>::From(v));
            };
            _info->fields.push_back(std::move(f));
        }
        return *this;
    }

    // The type cannot be created by name (AddComponent by name, prefab loading).
    TypeBuilder& NotCreatable() {
        if (_fresh) {
            _info->create = nullptr;
        }
        return *this;
    }

    const TypeInfo& Info() const { return *_info; }

private:
    template <class M>
    static constexpr ValueKind ElementKindOf() {
        if constexpr (ValueTraits<M>::kind == ValueKind::List) {
            return ValueTraits<typename M::value_type>::kind;
        } else {
            return ValueKind::Nil;
        }
    }

    TypeInfo* _info = nullptr;
    bool _fresh = false;
};

}  // namespace engine
