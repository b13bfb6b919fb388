// Registration of C++ classes for scripts: classes with constructors, methods, properties, fields and
// operators; static classes (a table of functions and properties); enumerations (tables of numbers).
//
//   script::Class<SceneObject, Object>(env, "SceneObject")
//       .Factory([](std::string name) { return SceneObject::Create(std::move(name)); })
//       .Function("Find", &SceneObject::Find)                    // SceneObject.Find("x")
//       .Method("SetActive", &SceneObject::SetActive)            // obj:SetActive(false)
//       .Property("layer", &SceneObject::Layer, &SceneObject::SetLayer)
//       .Property("transform", &SceneObject::GetTransform);     // read-only
//   script::Namespace(env, "Time").StaticProperty("deltaTime", &Time::DeltaTime);
//   script::Enum<RuntimePlatform>(env, "RuntimePlatform").Value("Android", RuntimePlatform::Android);
//
// Every call takes an optional description last, which the script API reference and the editor annotation
// stubs show (BindingCatalog.h); a description may start with the parameter names in parentheses:
//       .Method("GetPixel", &Texture2D::GetPixel, "(x, y) Outside the picture: the nearest edge pixel.")
//
// The members that the type registry declares for an engine class (TypeBuilder, engine/core/TypeRegistry.h)
// become its properties when the class is registered here, as the declaration says (read-only or
// read/write, with its checks); the class's registration adds only what is not declared there.
//
// A name registered twice in the same place becomes an overload set, resolved per call by argument count
// and Lua types in registration order. A method is a member function pointer or any callable whose first
// parameter is the object (T&, const T&, T* or std::shared_ptr<T>). Members of a base class answer on
// derived objects. Every member access on a destroyed engine object raises a Lua error naming the member.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "engine/script/BindingCatalog.h"
#include "engine/script/LuaEnv.h"
#include "engine/script/Stack.h"

namespace engine::script {
namespace detail {

template <class... T>
struct List {};

template <class L>
struct Last;
template <class T>
struct Last<List<T>> {
    using type = T;
};
template <class T, class... R>
struct Last<List<T, R...>> : Last<List<R...>> {};

// A method's parameters: the object (void for member function pointers, which name it themselves) and
// the rest.
template <class Args, bool kMember>
struct MethodParams {
    using Self = void;
    using Rest = Args;
};
template <class H, class... R>
struct MethodParams<List<H, R...>, false> {
    using Self = H;
    using Rest = List<R...>;
};

// Return and parameter types of functions, member functions and functors.
template <class F>
struct Fn;
template <class R, class... A>
struct Fn<R (*)(A...)> {
    using Ret = R;
    using Args = List<A...>;
    static constexpr bool kMember = false;
};
template <class R, class... A>
struct Fn<R (*)(A...) noexcept> : Fn<R (*)(A...)> {};
template <class R, class C, class... A>
struct Fn<R (C::*)(A...)> {
    using Ret = R;
    using Args = List<A...>;
    static constexpr bool kMember = true;
};
template <class R, class C, class... A>
struct Fn<R (C::*)(A...) const> : Fn<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct Fn<R (C::*)(A...) noexcept> : Fn<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct Fn<R (C::*)(A...) const noexcept> : Fn<R (C::*)(A...)> {};

template <class F, class = void>
struct FnOf : Fn<F> {};
// Functors and lambdas: the call operator's types, without the functor itself.
template <class F>
struct FnOf<F, std::enable_if_t<std::is_class_v<F>>> {
    using M = Fn<decltype(&F::operator())>;
    using Ret = typename M::Ret;
    using Args = typename M::Args;
    static constexpr bool kMember = false;
};

template <class... A>
constexpr int MinArgs() {
    constexpr bool optional[] = {Arg<A>::kOptional..., false};
    int n = static_cast<int>(sizeof...(A));
    while (n > 0 && optional[n - 1]) {
        --n;
    }
    return n;
}

// A callable without state (a lambda without captures, an empty functor): any object of its type does the
// same, so its bound function makes one at the call instead of reading the stored one from its closure.
template <class F>
inline constexpr bool kStateless = (std::is_empty_v<F> && std::is_trivially_default_constructible_v<F>);

// The callable of the running bound function: upvalue 1 of its closure.
template <class Impl>
Impl* RunningCallable(lua_State* L) {
    return static_cast<Impl*>(lua_touserdata(L, lua_upvalueindex(1)));
}

// The C function of a bound callable. A stateless one reads its callable only to name it in an error.
template <class Impl>
int Entry(lua_State* L) {
    if constexpr (Impl::kStatelessCall) {
        return ProtectWith(
            L, [L] { return Impl::CallStateless(L); },
            [L]() noexcept {
                const Impl* c = RunningCallable<Impl>(L);
                StoreCurrentException(L, c->name.c_str(), c->isMethod ? kMethod : kFunction);
            });
    } else {
        Impl* c = RunningCallable<Impl>(L);
        return Protect(L, c->name.c_str(), c->isMethod ? kMethod : kFunction,
                       [&] { return c->Impl::Invoke(L); });
    }
}

template <class F, class R, class Args>
struct FunctionImpl;
template <class F, class R, class... A>
struct FunctionImpl<F, R, List<A...>> final : CallableBase {
    explicit FunctionImpl(F fn) : f(std::move(fn)) {
        minArgs = MinArgs<A...>();
        maxArgs = static_cast<int>(sizeof...(A));
    }
    static constexpr bool kStatelessCall = kStateless<F>;
    int Invoke(lua_State* L) override { return Call(f, L, std::index_sequence_for<A...>{}); }
    static int CallStateless(lua_State* L) {
        F fresh{};
        return Call(fresh, L, std::index_sequence_for<A...>{});
    }
    bool Matches(lua_State* L, int nargs) const override {
        return nargs >= minArgs && nargs <= maxArgs && Fits(L, std::index_sequence_for<A...>{});
    }
    template <std::size_t... I>
    static int Call(F& f, lua_State* L, std::index_sequence<I...>) {
        (void)L;
        if constexpr (std::is_void_v<R>) {
            std::invoke(f, Arg<A>::Get(L, static_cast<int>(I) + 1)...);
            return 0;
        } else {
            return PushResult(L, std::invoke(f, Arg<A>::Get(L, static_cast<int>(I) + 1)...),
                              lua_upvalueindex(kIdentityUpvalue));
        }
    }
    template <std::size_t... I>
    bool Fits(lua_State* L, std::index_sequence<I...>) const {
        (void)L;
        return (Arg<A>::Is(L, static_cast<int>(I) + 1) && ...);
    }
    F f;
};

// The object at argument 1 of a method: the right class and not destroyed. `name` names the method for a
// destroyed object; null names the running bound function's callable, an `Impl`.
template <class T, class Impl>
T& SelfAt(lua_State* L, const std::string* name) {
    Box* b = ToBox(L, 1);
    const ClassInfo* cls = StateOf(L).ById(TypeId<T>());
    void* p = (b != nullptr && cls != nullptr) ? CastBox(b, cls) : nullptr;
    if (p == nullptr) {
        ThrowExpected(L, 1, ClassNameFor(L, TypeId<T>(), typeid(T)));
    }
    if (b->object != nullptr && b->object->IsDestroyed()) {
        throw ScriptError(DestroyedMessage(name != nullptr ? *name : RunningCallable<Impl>(L)->name, {}));
    }
    return *static_cast<T*>(p);
}

// Self: void for member function pointers, else the callable's first parameter.
template <class T, class F, class R, class Self, class Args>
struct MethodImpl;
template <class T, class F, class R, class Self, class... A>
struct MethodImpl<T, F, R, Self, List<A...>> final : CallableBase {
    explicit MethodImpl(F fn) : f(std::move(fn)) {
        isMethod = true;
        minArgs = MinArgs<A...>() + 1;
        maxArgs = static_cast<int>(sizeof...(A)) + 1;
    }
    static constexpr bool kStatelessCall = kStateless<F>;
    int Invoke(lua_State* L) override {
        T& self = SelfAt<T, MethodImpl>(L, &name);
        return Call(f, L, self, std::index_sequence_for<A...>{});
    }
    static int CallStateless(lua_State* L) {
        T& self = SelfAt<T, MethodImpl>(L, nullptr);
        F fresh{};
        return Call(fresh, L, self, std::index_sequence_for<A...>{});
    }
    bool Matches(lua_State* L, int nargs) const override {
        return nargs >= minArgs && nargs <= maxArgs && IsObject<T>(L, 1) &&
               Fits(L, std::index_sequence_for<A...>{});
    }
    static decltype(auto) Adapt(lua_State* L, T& self) {
        using S = std::remove_cv_t<std::remove_reference_t<Self>>;
        if constexpr (std::is_pointer_v<S>) {
            return &self;
        } else if constexpr (IsSharedPtr<S>::value) {
            return Stack<S>::Check(L, 1);
        } else {
            return (self);
        }
    }
    template <std::size_t... I>
    static int Call(F& f, lua_State* L, T& self, std::index_sequence<I...>) {
        if constexpr (std::is_void_v<R>) {
            std::invoke(f, Adapt(L, self), Arg<A>::Get(L, static_cast<int>(I) + 2)...);
            return 0;
        } else {
            return PushResult(L, std::invoke(f, Adapt(L, self), Arg<A>::Get(L, static_cast<int>(I) + 2)...),
                              lua_upvalueindex(kIdentityUpvalue));
        }
    }
    template <std::size_t... I>
    bool Fits(lua_State* L, std::index_sequence<I...>) const {
        (void)L;
        return (Arg<A>::Is(L, static_cast<int>(I) + 2) && ...);
    }
    F f;
};

template <class S>
struct SetterValue {
    using type = typename Last<typename FnOf<S>::Args>::type;
};
template <class M, class C>
struct SetterValue<M C::*> {
    using type = const M&;
};
template <class M, class C>
requires std::is_function_v<M>
struct SetterValue<M C::*> {
    using type = typename Last<typename Fn<M C::*>::Args>::type;
};

// Instance properties: getters and setters are member pointers (functions or data) or callables taking
// the object first.
template <class T, class G, class S>
struct PropertyImpl final : PropertyBase {
    PropertyImpl(G g, S s) : get(std::move(g)), set(std::move(s)) {
        readOnly = std::is_same_v<S, std::nullptr_t>;
    }
    int Get(lua_State* L, void* self) override {
        return PushResult(L, std::invoke(get, *static_cast<T*>(self)));
    }
    void Set(lua_State* L, void* self, int idx) override {
        if constexpr (std::is_member_object_pointer_v<S>) {
            std::invoke(set, *static_cast<T*>(self)) = Arg<typename SetterValue<S>::type>::Get(L, idx);
        } else if constexpr (!std::is_same_v<S, std::nullptr_t>) {
            std::invoke(set, *static_cast<T*>(self), Arg<typename SetterValue<S>::type>::Get(L, idx));
        }
    }
    G get;
    S set;
};

// Static properties: getters are callables without arguments or pointers to variables; setters are
// callables of one argument or pointers to variables.
template <class G, class S>
struct StaticPropertyImpl final : PropertyBase {
    StaticPropertyImpl(G g, S s) : get(std::move(g)), set(std::move(s)) {
        readOnly = std::is_same_v<S, std::nullptr_t>;
    }
    int Get(lua_State* L, void*) override {
        if constexpr (std::is_pointer_v<G> && !std::is_function_v<std::remove_pointer_t<G>>) {
            return PushResult(L, *get);
        } else {
            return PushResult(L, std::invoke(get));
        }
    }
    void Set(lua_State* L, void*, int idx) override {
        if constexpr (std::is_pointer_v<S> && !std::is_function_v<std::remove_pointer_t<S>>) {
            *set = Arg<const std::remove_pointer_t<S>&>::Get(L, idx);
        } else if constexpr (!std::is_same_v<S, std::nullptr_t>) {
            std::invoke(set, Arg<typename SetterValue<S>::type>::Get(L, idx));
        }
    }
    G get;
    S set;
};

struct ClassDecl {
    std::string name;
    int typeId = -1;
    std::type_index type{typeid(void)};
    const ClassInfo* parent = nullptr;
    bool isStatic = false;
    bool isEngineObject = false;
    void* (*toParent)(void*) = nullptr;
    void* (*fromObject)(Object*) = nullptr;
    bool valueNeedsRelease = false;
};

enum class Place { Members, Statics, Meta };

// Creates the class named in `decl` (its metatables, member tables and class table at the global path of
// its name), or returns it when it exists already for the same C++ type.
ClassInfo* DeclareClass(lua_State* L, const ClassDecl& decl);
// Adds a function; a second function of the same name in the same place makes an overload set.
void AddFunction(lua_State* L, ClassInfo* cls, Place place, const std::string& name,
                 std::unique_ptr<CallableBase> callable, lua_CFunction entry);
// Adds a plain C function (replacing any function of that name).
void AddRawFunction(lua_State* L, ClassInfo* cls, Place place, const std::string& name, lua_CFunction fn);
void AddProperty(lua_State* L, ClassInfo* cls, bool isStatic, const std::string& name,
                 std::unique_ptr<PropertyBase> property);
// The table at a dotted global path ("Brindle.UI"), created with its parents when missing; pushed.
void PushGlobalPath(lua_State* L, std::string_view path);

// Adds a property for each script-visible member that the type registry declares for `type` itself, and
// records them in the catalog entry `api`. `toObject` turns a pointer to the class's type into the object.
void AddDeclaredMembers(lua_State* L, ClassInfo* cls, std::type_index type, Object* (*toObject)(void*),
                        ApiClass& api);

// The signatures of callables for the catalog.
template <class R, class Args>
struct SignatureFromList;
template <class R, class... A>
struct SignatureFromList<R, List<A...>> {
    static ApiSignature Get() { return ApiSignatureFor<R, A...>(); }
};
template <class F>
ApiSignature FunctionSignature() {
    using Traits = FnOf<F>;
    return SignatureFromList<typename Traits::Ret, typename Traits::Args>::Get();
}
template <class F>
ApiSignature MethodSignature() {
    using Traits = FnOf<F>;
    using Rest = typename MethodParams<typename Traits::Args, Traits::kMember>::Rest;
    return SignatureFromList<typename Traits::Ret, Rest>::Get();
}
// The type a property's getter gives: a member pointer or a callable taking the object.
template <class T, class G>
ApiType GetterType() {
    return ApiTypeFor<std::invoke_result_t<G, T&>>();
}
template <class G>
ApiType StaticGetterType() {
    if constexpr (std::is_pointer_v<G> && !std::is_function_v<std::remove_pointer_t<G>>) {
        return ApiTypeFor<std::remove_pointer_t<G>>();
    } else {
        return ApiTypeFor<std::invoke_result_t<G>>();
    }
}
inline std::string_view DocText(const char* doc) {
    return doc != nullptr ? std::string_view(doc) : std::string_view();
}

template <class F>
void AddFunctionOf(lua_State* L, ClassInfo* cls, Place place, const std::string& name, F f) {
    using Impl = FunctionImpl<F, typename FnOf<F>::Ret, typename FnOf<F>::Args>;
    auto impl = std::make_unique<Impl>(std::move(f));
    impl->name = cls->name + "." + name;
    AddFunction(L, cls, place, name, std::move(impl), &Entry<Impl>);
}

}  // namespace detail

// Static members, shared by classes and static classes.
template <class Derived>
class StaticMembers {
public:
    // A static function: Class.Name(...).
    template <class F>
    Derived& Function(const std::string& name, F f, const char* doc = nullptr) {
        detail::AddFunctionOf(_L, _cls, detail::Place::Statics, name, std::move(f));
        Catalog().AddCallable(*_api, ApiMember::Kind::Function, name, detail::FunctionSignature<F>(), doc);
        return Self();
    }
    // A plain C function for what the generic conversions do not cover (variadic functions).
    Derived& RawFunction(const std::string& name, lua_CFunction f, const char* doc = nullptr) {
        detail::AddRawFunction(_L, _cls, detail::Place::Statics, name, f);
        Catalog().AddCallable(*_api, ApiMember::Kind::RawFunction, name, {}, doc);
        return Self();
    }
    // A read-only static property.
    template <class G>
    Derived& StaticProperty(const std::string& name, G get, const char* doc = nullptr) {
        Catalog().AddProperty(*_api, ApiMember::Kind::StaticProperty, name, detail::StaticGetterType<G>(),
                              true, detail::DocText(doc));
        return AddStatic(name, std::move(get), nullptr);
    }
    template <class G, class S>
    Derived& StaticProperty(const std::string& name, G get, S set, const char* doc = nullptr) {
        Catalog().AddProperty(*_api, ApiMember::Kind::StaticProperty, name, detail::StaticGetterType<G>(),
                              false, detail::DocText(doc));
        return AddStatic(name, std::move(get), std::move(set));
    }
    // A read/write static field: a pointer to a variable that outlives the state.
    template <class V>
    Derived& StaticField(const std::string& name, V* variable, const char* doc = nullptr) {
        Catalog().AddProperty(*_api, ApiMember::Kind::StaticProperty, name, detail::ApiTypeFor<V>(), false,
                              detail::DocText(doc));
        return AddStatic(name, variable, variable);
    }
    // A read-only constant.
    template <class V>
    Derived& Constant(const std::string& name, V value, const char* doc = nullptr) {
        Catalog().AddProperty(*_api, ApiMember::Kind::StaticProperty, name, detail::ApiTypeFor<V>(), true,
                              detail::DocText(doc));
        return AddStatic(
            name, [value] { return value; }, nullptr);
    }

protected:
    StaticMembers(lua_State* L, detail::ClassInfo* cls) : _L(L), _cls(cls) {}
    Derived& Self() { return static_cast<Derived&>(*this); }
    BindingCatalog& Catalog() { return BindingCatalog::Of(_L); }

    template <class G, class S>
    Derived& AddStatic(const std::string& name, G get, S set) {
        auto p = std::make_unique<detail::StaticPropertyImpl<G, S>>(std::move(get), std::move(set));
        p->name = _cls->name + "." + name;
        detail::AddProperty(_L, _cls, true, name, std::move(p));
        return Self();
    }

    lua_State* _L;
    detail::ClassInfo* _cls;
    ApiClass* _api = nullptr;  // the class's entry in the catalog
};

// A class whose instances scripts use. Base (void for none) must be registered first.
template <class T, class Base = void>
class ClassBuilder : public StaticMembers<ClassBuilder<T, Base>> {
    using Statics = StaticMembers<ClassBuilder<T, Base>>;

public:
    ClassBuilder(LuaEnv& env, const std::string& name, const char* doc = nullptr)
        : Statics(env.State(), nullptr) {
        detail::ClassDecl decl;
        decl.name = name;
        decl.typeId = detail::TypeId<T>();
        decl.type = typeid(T);
        if constexpr (!std::is_void_v<Base>) {
            static_assert(std::is_base_of_v<Base, T>, "Base must be a base class of T");
            decl.parent = detail::StateOf(this->_L).ById(detail::TypeId<Base>());
            if (decl.parent == nullptr) {
                throw std::logic_error("script class " + name + ": its base class is not registered");
            }
            decl.toParent = [](void* p) -> void* { return static_cast<Base*>(static_cast<T*>(p)); };
        }
        if constexpr (std::is_base_of_v<Object, T>) {
            decl.isEngineObject = true;
            decl.fromObject = [](Object* o) -> void* { return dynamic_cast<T*>(o); };
        }
        if constexpr (!std::is_trivially_destructible_v<T>) {
            decl.valueNeedsRelease = true;
        }
        const std::size_t known = detail::StateOf(this->_L).classes.size();
        this->_cls = detail::DeclareClass(this->_L, decl);
        this->_api = &this->Catalog().Class(name, ApiClass::Kind::Class, typeid(T),
                                            decl.parent != nullptr ? decl.parent->name : std::string());
        if (doc != nullptr) {
            this->_api->doc = doc;
        }
        if constexpr (std::is_base_of_v<Object, T>) {
            if (detail::StateOf(this->_L).classes.size() != known) {
                detail::AddDeclaredMembers(
                    this->_L, this->_cls, typeid(T), [](void* p) -> Object* { return static_cast<T*>(p); },
                    *this->_api);
            }
        }
    }

    // A method: obj:Name(...).
    template <class F>
    ClassBuilder& Method(const std::string& name, F f, const char* doc = nullptr) {
        using Traits = detail::FnOf<F>;
        using Params = detail::MethodParams<typename Traits::Args, Traits::kMember>;
        using Self = typename Params::Self;
        using Rest = typename Params::Rest;
        using Impl = detail::MethodImpl<T, F, typename Traits::Ret, Self, Rest>;
        auto impl = std::make_unique<Impl>(std::move(f));
        impl->name = this->_cls->name + "." + name;
        detail::AddFunction(this->_L, this->_cls, detail::Place::Members, name, std::move(impl),
                            &detail::Entry<Impl>);
        this->Catalog().AddCallable(*this->_api, ApiMember::Kind::Method, name, detail::MethodSignature<F>(),
                                    doc);
        return *this;
    }

    // A read-only property: obj.name.
    template <class G>
    ClassBuilder& Property(const std::string& name, G get, const char* doc = nullptr) {
        this->Catalog().AddProperty(*this->_api, ApiMember::Kind::Property, name, detail::GetterType<T, G>(),
                                    true, detail::DocText(doc));
        return AddProperty(name, std::move(get), nullptr);
    }
    // A read/write property.
    template <class G, class S>
    ClassBuilder& Property(const std::string& name, G get, S set, const char* doc = nullptr) {
        this->Catalog().AddProperty(*this->_api, ApiMember::Kind::Property, name, detail::GetterType<T, G>(),
                                    false, detail::DocText(doc));
        return AddProperty(name, std::move(get), std::move(set));
    }
    // A data member, read/write.
    template <class M, class C>
    ClassBuilder& Field(const std::string& name, M C::*member, const char* doc = nullptr) {
        this->Catalog().AddProperty(*this->_api, ApiMember::Kind::Property, name, detail::ApiTypeFor<M>(),
                                    false, detail::DocText(doc));
        return AddProperty(name, member, member);
    }
    template <class M, class C>
    ClassBuilder& ReadOnlyField(const std::string& name, M C::*member, const char* doc = nullptr) {
        this->Catalog().AddProperty(*this->_api, ApiMember::Kind::Property, name, detail::ApiTypeFor<M>(),
                                    true, detail::DocText(doc));
        return AddProperty(name, member, nullptr);
    }

    // Class.New(A...) and Class(A...): a copy of T(A...) for value classes, std::make_shared<T>(A...) else.
    template <class... A>
    ClassBuilder& Constructor(const char* doc = nullptr) {
        if constexpr (std::is_base_of_v<Object, T> || !std::is_copy_constructible_v<T>) {
            return Factory([](A... args) { return std::make_shared<T>(std::forward<A>(args)...); }, doc);
        } else {
            return Factory([](A... args) { return T(std::forward<A>(args)...); }, doc);
        }
    }
    // Class.New(...) and Class(...) through a factory returning T or std::shared_ptr<T>.
    template <class F>
    ClassBuilder& Factory(F f, const char* doc = nullptr) {
        detail::AddFunctionOf(this->_L, this->_cls, detail::Place::Statics, "New", std::move(f));
        this->Catalog().AddCallable(*this->_api, ApiMember::Kind::Constructor, "New",
                                    detail::FunctionSignature<F>(), doc);
        return *this;
    }

    // A metamethod ("__add", "__eq", "__tostring", ...): a callable taking the operands.
    template <class F>
    ClassBuilder& Meta(const std::string& metamethod, F f, const char* doc = nullptr) {
        if (metamethod == "__index" || metamethod == "__newindex" || metamethod == "__gc") {
            throw std::logic_error("script class " + this->_cls->name + ": " + metamethod +
                                   " belongs to the bridge");
        }
        detail::AddFunctionOf(this->_L, this->_cls, detail::Place::Meta, metamethod, std::move(f));
        this->Catalog().AddCallable(*this->_api, ApiMember::Kind::Metamethod, metamethod,
                                    detail::FunctionSignature<F>(), doc);
        return *this;
    }

private:
    template <class G, class S>
    ClassBuilder& AddProperty(const std::string& name, G get, S set) {
        auto p = std::make_unique<detail::PropertyImpl<T, G, S>>(std::move(get), std::move(set));
        p->name = this->_cls->name + "." + name;
        detail::AddProperty(this->_L, this->_cls, false, name, std::move(p));
        return *this;
    }
};

// A static class: a table of functions and properties ("Time", "GameUtils"). Registering the same name
// again adds to the same table, so several layers can contribute to one static class.
class NamespaceBuilder : public StaticMembers<NamespaceBuilder> {
public:
    NamespaceBuilder(LuaEnv& env, const std::string& name, const char* doc = nullptr);
};

// An enumeration: a table from names to numbers at the global path of its name. Values of E cross the
// bridge as plain integers.
template <class E>
class EnumBuilder {
public:
    EnumBuilder(LuaEnv& env, const std::string& name, const char* doc = nullptr)
        : _L(env.State()), _name(name) {
        _api = &BindingCatalog::Of(_L).Class(name, ApiClass::Kind::Enum, typeid(E), {});
        if (doc != nullptr) {
            _api->doc = doc;
        }
    }
    EnumBuilder& Value(const std::string& name, E value, const char* doc = nullptr) {
        KESTREL_STACK_CHECK(_L, 0);
        BindingCatalog::Of(_L).AddEnumValue(
            *_api, name, static_cast<int64_t>(static_cast<std::underlying_type_t<E>>(value)), doc);
        detail::PushGlobalPath(_L, _name);
        lua_pushinteger(_L, static_cast<lua_Integer>(static_cast<std::underlying_type_t<E>>(value)));
        lua_setfield(_L, -2, name.c_str());
        lua_pop(_L, 1);
        return *this;
    }

private:
    lua_State* _L;
    std::string _name;
    ApiClass* _api = nullptr;
};

template <class T, class Base = void>
ClassBuilder<T, Base> Class(LuaEnv& env, const std::string& name, const char* doc = nullptr) {
    return ClassBuilder<T, Base>(env, name, doc);
}
inline NamespaceBuilder Namespace(LuaEnv& env, const std::string& name, const char* doc = nullptr) {
    return NamespaceBuilder(env, name, doc);
}
template <class E>
EnumBuilder<E> Enum(LuaEnv& env, const std::string& name, const char* doc = nullptr) {
    return EnumBuilder<E>(env, name, doc);
}
// The title and introduction of the reference page of the layer whose bindings are being installed.
inline void Page(LuaEnv& env, const char* title, const char* doc) {
    BindingCatalog::Of(env).DescribeSection(title, doc);
}

}  // namespace engine::script
