// The properties that scripts get from the type registry's member declarations: each reads the member's
// value and pushes it, or reads the assigned Lua value as the member's kind (numbers in the range of the
// member's C++ type, objects of its class, lists item by item) and hands it to the member's setter, which
// runs the declared checks. The messages are those of the bridge's own conversions.
#include <string>

#include "engine/core/TypeRegistry.h"
#include "engine/script/Binder.h"

namespace engine::script::detail {
namespace {

// Registration walks the type registry's entry for one exact type, wraps each member open to
// scripts in a property object and lists it in the binding catalog with its script-side type. An
// assignment passes the check for the member's kind before the setter is called; a read pushes
// what the member's getter answers. List and item checks call each other, hence this early
// declaration. The properties refer to the registry's own entries, which must stay in place as
// long as the properties live.
Value CheckItem(lua_State* L, int idx, ValueKind kind, const MemberInfo& m);

// Nil becomes a null reference, so a script can clear an object member. Anything else must be a
// box that casts to the class registered for the member's type; when no class is registered, the
// message falls back to the C++ type name.
ObjectRef CheckObjectMember(lua_State* L, int idx, const MemberInfo& m) {
    Box* b = ToBox(L, idx);
    const EnvState& s = StateOf(L);
    auto it = s.byType.find(m.type);
    const ClassInfo* cls = it != s.byType.end() ? it->second : nullptr;
    if (b == nullptr && lua_isnoneornil(L, idx)) {
        return nullptr;
    }
    if (b != nullptr && cls != nullptr && b->object != nullptr && CastBox(b, cls) != nullptr) {
        // A value box can carry kNone as its slot, which is no index into the holders, so this
        // test must come before At.
        if (!b->IsReference()) {
            throw ArgError(idx, "a value cannot be shared");
        }
        return ObjectRef(s.holders.At(b->slot), const_cast<Object*>(b->object));
    }
    ThrowExpected(L, idx, cls != nullptr ? cls->name : std::string(m.type.name()));
}

Value CheckList(lua_State* L, int idx, const MemberInfo& m) {
    if (lua_type(L, idx) != LUA_TTABLE) {
        ThrowExpected(L, idx, "table");
    }
    // Each element is pushed on top, so a relative index such as -1 would name the element instead
    // of the list after the first push.
    idx = lua_absindex(L, idx);
    ValueList out;
    const lua_Unsigned n = lua_rawlen(L, idx);
    out.reserve(n);
    for (lua_Unsigned i = 1; i <= n; ++i) {
        lua_rawgeti(L, idx, static_cast<lua_Integer>(i));
        try {
            out.push_back(CheckItem(L, -1, m.elementKind, m));
        } catch (const ArgError& e) {
            // The element is popped before the error leaves, and its index -1, which means nothing
            // to the caller, gives way to the list's own. A bad third item reads "element 3:
            // number out of range".
            lua_pop(L, 1);
            throw ArgError(idx, "element " + std::to_string(i) + ": " + e.what());
        }
        lua_pop(L, 1);
    }
    return Value(std::move(out));
}

Value CheckItem(lua_State* L, int idx, ValueKind kind, const MemberInfo& m) {
    switch (kind) {
        case ValueKind::Bool:
            return Value(Stack<bool>::Check(L, idx));
        case ValueKind::Int: {
            const auto v = static_cast<int64_t>(Stack<lua_Integer>::Check(L, idx));
            // The limits come from the member, also for the items of a list: with limits 0 and
            // 255, the value 300 is refused here.
            if (v < m.minInteger || v > m.maxInteger) {
                throw ArgError(idx, "number out of range");
            }
            return Value(v);
        }
        case ValueKind::Float:
            return Value(Stack<double>::Check(L, idx));
        case ValueKind::String:
            return Value(Stack<std::string>::Check(L, idx));
        case ValueKind::Vector2:
            return Value(Stack<Vector2>::Check(L, idx));
        case ValueKind::Vector3:
            return Value(Stack<Vector3>::Check(L, idx));
        case ValueKind::Vector4:
            return Value(Stack<Vector4>::Check(L, idx));
        case ValueKind::Quaternion:
            return Value(Stack<Quaternion>::Check(L, idx));
        case ValueKind::Color:
            return Value(Stack<Color>::Check(L, idx));
        case ValueKind::Rect:
            return Value(Stack<Rect>::Check(L, idx));
        case ValueKind::Object:
            return Value(CheckObjectMember(L, idx, m));
        case ValueKind::List:
            return CheckList(L, idx, m);
        case ValueKind::Nil:
            break;
    }
    throw ArgError(idx, "a value of no kind");
}

struct DeclaredProperty final : PropertyBase {
    DeclaredProperty(const MemberInfo& m, Object* (*toObject)(void*)) : member(m), toObject(toObject) {
        readOnly = m.script != ScriptAccess::ReadWrite;
    }
    int Get(lua_State* L, void* self) override {
        script::Push(L, member.get(*toObject(self)));
        return 1;
    }
    void Set(lua_State* L, void* self, int idx) override {
        // The value is checked in full before the setter is reached, so a list with one bad item
        // leaves the member as it was.
        Value v = CheckItem(L, idx, member.kind, member);
        const auto& set = member.scriptSet ? member.scriptSet : member.set;
        set(*toObject(self), v);
    }
    const MemberInfo& member;
    Object* (*toObject)(void*);
};

ApiType KindType(ValueKind kind, const MemberInfo& m) {
    switch (kind) {
        case ValueKind::Bool:
            return ApiType::Of(ApiType::Kind::Boolean);
        case ValueKind::Int:
            // An enumeration is carried as an integer and checked only against the member's
            // limits; what differs is the type shown in the catalog.
            if (m.enumeration) {
                // Named by the enumeration's registered name where it has one.
                ApiType t = ApiType::Of(ApiType::Kind::Object);
                t.type = m.type;
                t.enumeration = true;
                return t;
            }
            return ApiType::Of(ApiType::Kind::Integer);
        case ValueKind::Float:
            return ApiType::Of(ApiType::Kind::Number);
        case ValueKind::String:
            return ApiType::Of(ApiType::Kind::String);
        case ValueKind::Vector2:
            return ApiTypeFor<Vector2>();
        case ValueKind::Vector3:
            return ApiTypeFor<Vector3>();
        case ValueKind::Vector4:
            return ApiTypeFor<Vector4>();
        case ValueKind::Quaternion:
            return ApiTypeFor<Quaternion>();
        case ValueKind::Color:
            return ApiTypeFor<Color>();
        case ValueKind::Rect:
            return ApiTypeFor<Rect>();
        case ValueKind::Object: {
            ApiType t = ApiType::Of(ApiType::Kind::Object);
            t.type = m.type;
            return t;
        }
        case ValueKind::List: {
            ApiType t = ApiType::Of(ApiType::Kind::List);
            // One member entry describes both the list and its items, so a list of objects takes
            // the item class from m.type.
            t.items.push_back(KindType(m.elementKind, m));
            return t;
        }
        case ValueKind::Nil:
            break;
    }
    return ApiType::Of(ApiType::Kind::Any);
}

}  // namespace

void AddDeclaredMembers(lua_State* L, ClassInfo* cls, std::type_index type, Object* (*toObject)(void*),
                        ApiClass& api) {
    const TypeInfo* info = TypeRegistry::Find(type);
    // An entry whose type differs from the one asked for is passed over too, so its members are
    // not added to this class.
    if (info == nullptr || info->type != type) {
        return;
    }
    BindingCatalog& catalog = BindingCatalog::Of(L);
    // Taken by reference, because the property keeps a reference to the entry and a loop copy
    // would be gone after this pass.
    for (const MemberInfo& m : info->members) {
        if (m.script == ScriptAccess::None) {
            continue;
        }
        auto p = std::make_unique<DeclaredProperty>(m, toObject);
        p->name = cls->name + "." + m.name;
        AddProperty(L, cls, false, m.name, std::move(p));
        catalog.AddProperty(api, ApiMember::Kind::Property, m.name, KindType(m.kind, m),
                            m.script != ScriptAccess::ReadWrite, m.doc);
    }
}

}  // namespace engine::script::detail
