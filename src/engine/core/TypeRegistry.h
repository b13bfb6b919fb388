// The one registry of engine object types: each registers its type name, its base and its members once.
// A member's declaration says what prefab and scene loading and what scripts each get of it:
//
//   authored   prefab and scene files set it, Instantiate copies it, the bundle tool checks it (default)
//   scripts    none, read-only or read/write (default read/write): the script bridge adds a property for
//              each script-visible member of a class it registers, so scripts and files never disagree
//   checks     run before every assignment, from a file, a copy or a script (an enumeration's range, ...)
//   doc        the member's description in the script API reference
//
// Prefab and scene loading create components by type name and set their authored members from it;
// Instantiate copies authored members through it; the script bridge finds component types by name through
// it and derives the properties of declared members from it.
//
// Registration is explicit: each layer has a RegisterTypes() function that registers its types, and
// registering a type twice returns the first registration.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/core/BehaviourCallbacks.h"
#include "engine/core/Value.h"

namespace engine {

class Component;

// What scripts may do with a member.
enum class ScriptAccess { None, ReadOnly, ReadWrite };

struct MemberInfo {
    std::string name;
    ValueKind kind = ValueKind::Nil;
    // For list members, the kind of their items (prefab and scene files need it to read authored lists).
    ValueKind elementKind = ValueKind::Nil;
    // The C++ type behind the value: the object class of object members, the enumeration of enumeration
    // members, the item's type for lists, else the member's own type. Scripts check assigned objects
    // against it; the script API reference names it.
    std::type_index type{typeid(void)};
    // Integer members and lists of integers: the values the C++ type holds.
    int64_t minInteger = std::numeric_limits<int64_t>::min();
    int64_t maxInteger = std::numeric_limits<int64_t>::max();
    bool enumeration = false;  // an enumeration's value (`type` is the enumeration)
    bool authored = true;
    ScriptAccess script = ScriptAccess::ReadWrite;
    std::string doc;
    std::function<Value(const Object&)> get;
    // Runs the member's checks, then stores the value.
    std::function<void(Object&, const Value&)> set;
    // Where scripts assign through another setter than files (one that raises the change event); empty
    // when both use `set`. Runs the checks too.
    std::function<void(Object&, const Value&)> scriptSet;
};
// The name prefab and scene code knows authored members by.
using FieldInfo = MemberInfo;

struct TypeInfo {
    std::string name;
    std::type_index type{typeid(void)};
    const TypeInfo* base = nullptr;
    // Creates a fresh component of this type; empty for abstract types and non-component objects.
    std::function<std::shared_ptr<Component>()> create;
    bool (*isInstance)(const Object*) = nullptr;
    std::vector<MemberInfo>
        members;  // this type's own members, authored or not; base members live on the base

    bool IsSubclassOf(const TypeInfo& other) const;
    // This type's authored members and its bases', bases first.
    std::vector<const MemberInfo*> AllFields() const;
    // The authored member of that name, here or on a base.
    const MemberInfo* FindField(std::string_view fieldName) const;
};

// A check that refuses integers outside 0..last of an enumeration: "7 is not a value of RenderMode" (the
// components switch over these values when they lay out and draw).
void CheckEnumValue(int64_t value, int64_t last, const char* enumName);
template <class E>
std::function<void(const Value&)> EnumRange(E last, const char* enumName) {
    const auto top = static_cast<int64_t>(last);
    return [top, enumName](const Value& v) { CheckEnumValue(v.AsInteger(), top, enumName); };
}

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

// Registers T (with base Base; Base = void for a root type) and its members:
//
//   TypeBuilder<Image, ClippableGraphic>("Image")
//       .Property("fillAmount", &Image::FillAmount, &Image::SetFillAmount, "Clamped to [0, 1].")
//       .Property("type", &Image::GetType, &Image::SetType)
//       .Check(EnumRange(Image::Type::Filled, "Image.Type"));
//
// The modifiers after a member (Doc, Check, ScriptReadOnly, NotForScripts, ScriptOnly, ScriptSetter)
// apply to the member declared last.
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

    // A data member, read/write.
    template <class M>
    TypeBuilder& Field(std::string name, M T::*member, const char* doc = nullptr) {
        if (_fresh) {
            MemberInfo& m = Add<M>(std::move(name), doc);
            m.get = [member](const Object& o) {
                return ValueTraits<M>::To(static_cast<const T&>(o).*member);
            };
            m.set = [member](Object& o, const Value& v) {
                static_cast<T&>(o).*member = ValueTraits<M>::From(v);
            };
        }
        return *this;
    }

    // A getter/setter pair (member functions or callables taking the object first), read/write.
    template <class G, class S>
    TypeBuilder& Property(std::string name, G getter, S setter, const char* doc = nullptr) {
        if (_fresh) {
            using M = std::decay_t<std::invoke_result_t<G, const T&>>;
            MemberInfo& m = Add<M>(std::move(name), doc);
            m.get = [getter](const Object& o) {
                return ValueTraits<M>::To(std::invoke(getter, static_cast<const T&>(o)));
            };
            m.set = MakeSetter<M>(std::move(setter));
        }
        return *this;
    }

    // The last member's description (the script API reference shows it).
    TypeBuilder& Doc(const char* doc) {
        if (_fresh) {
            Last().doc = doc;
        }
        return *this;
    }
    // A check run before every assignment of the last member; it throws (std::invalid_argument) to refuse
    // the value, which then is not stored.
    TypeBuilder& Check(std::function<void(const Value&)> check) {
        if (_fresh) {
            MemberInfo& m = Last();
            m.set = [check, set = std::move(m.set)](Object& o, const Value& v) {
                check(v);
                set(o, v);
            };
            if (m.scriptSet) {
                m.scriptSet = [check, set = std::move(m.scriptSet)](Object& o, const Value& v) {
                    check(v);
                    set(o, v);
                };
            }
            _checks.push_back(std::move(check));
        }
        return *this;
    }
    // Scripts read the last member but do not assign it.
    TypeBuilder& ScriptReadOnly() {
        if (_fresh) {
            Last().script = ScriptAccess::ReadOnly;
        }
        return *this;
    }
    // Scripts do not see the last member.
    TypeBuilder& NotForScripts() {
        if (_fresh) {
            Last().script = ScriptAccess::None;
        }
        return *this;
    }
    // The last member is not authored: files do not set it and Instantiate does not copy it.
    TypeBuilder& ScriptOnly() {
        if (_fresh) {
            Last().authored = false;
        }
        return *this;
    }
    // Scripts assign the last member through `setter` (a member function or a callable taking the object
    // first), files through the member's own setter.
    template <class S>
    TypeBuilder& ScriptSetter(S setter) {
        if (_fresh) {
            Last().scriptSet = MakeSetterFor(std::move(setter));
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
    // The type a member names: the object class for object references, the item's for lists.
    template <class M>
    struct Named {
        using type = M;
    };
    template <class O>
    struct Named<std::shared_ptr<O>> {
        using type = O;
    };
    template <class I>
    struct Named<std::vector<I>> {
        using type = typename Named<I>::type;
    };
    template <class M>
    static void SetIntegerRange(MemberInfo& m) {
        using N = typename Named<M>::type;
        if constexpr (std::is_enum_v<N>) {
            using U = std::underlying_type_t<N>;
            m.enumeration = true;
            m.minInteger = static_cast<int64_t>(std::numeric_limits<U>::min());
            m.maxInteger = sizeof(U) < 8 ? static_cast<int64_t>(std::numeric_limits<U>::max())
                                         : std::numeric_limits<int64_t>::max();
        } else if constexpr (std::is_integral_v<N> && !std::is_same_v<N, bool>) {
            if constexpr (sizeof(N) < 8) {
                m.minInteger = static_cast<int64_t>(std::numeric_limits<N>::min());
                m.maxInteger = static_cast<int64_t>(std::numeric_limits<N>::max());
            }
        }
    }

    template <class M>
    MemberInfo& Add(std::string name, const char* doc) {
        MemberInfo& m = _info->members.emplace_back();
        m.name = std::move(name);
        m.kind = ValueTraits<M>::kind;
        m.elementKind = ElementKindOf<M>();
        m.type = typeid(typename Named<M>::type);
        SetIntegerRange<M>(m);
        if (doc != nullptr) {
            m.doc = doc;
        }
        _checks.clear();
        return m;
    }

    template <class M, class S>
    static std::function<void(Object&, const Value&)> MakeSetter(S setter) {
        return [setter](Object& o, const Value& v) {
            std::invoke(setter, static_cast<T&>(o), ValueTraits<M>::From(v));
        };
    }
    // A script setter takes the type of the member's own getter; the checks declared so far run first.
    template <class S>
    std::function<void(Object&, const Value&)> MakeSetterFor(S setter) {
        using M = std::decay_t<typename SetterArg<S>::type>;
        auto set = MakeSetter<M>(std::move(setter));
        for (auto& check : _checks) {
            set = [check, set = std::move(set)](Object& o, const Value& v) {
                check(v);
                set(o, v);
            };
        }
        return set;
    }
    template <class S>
    struct SetterArg;
    template <class C, class A>
    struct SetterArg<void (C::*)(A)> {
        using type = A;
    };
    template <class C, class A>
    struct SetterArg<void (C::*)(A) noexcept> {
        using type = A;
    };

    MemberInfo& Last() {
        if (_info->members.empty()) {
            throw std::logic_error("type " + _info->name + ": a member modifier before any member");
        }
        return _info->members.back();
    }

    TypeInfo* _info = nullptr;
    bool _fresh = false;
    // The checks of the last member, for a script setter declared after them.
    std::vector<std::function<void(const Value&)>> _checks;
};

}  // namespace engine
