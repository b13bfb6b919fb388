// The binding registry of a Lua state: class declaration (metatables, member tables, class tables), the
// metamethods that dispatch member access, overload sets, the object cache, and the conversion of C++
// exceptions into Lua errors at the entry of every bound function.
#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "engine/core/Object.h"
#include "engine/core/TypeRegistry.h"
#include "engine/script/Binder.h"

namespace engine::script::detail {
namespace {

// Ids are shared by the whole process, not counted per state, so a type keeps one index into the
// byId table of any state.
std::atomic<int> g_nextTypeId{0};

// The message of the exception being turned into a Lua error, per thread (each Lua state is used by one
// thread at a time, and the message lives only from the catch block to the raise right after it).
thread_local std::string t_error;
// False only for a LuaError, whose text already carries its position; RaiseStored then adds none.
thread_local bool t_errorWithWhere = false;

// Raises the string on top of the stack as an error, prefixed with the position of the calling Lua code.
int RaiseTopWithWhere(lua_State* L) {
    // Level 1 is the function that called the running C function. With "main.lua:12: " pushed
    // above the message, the insert swaps the two so that the concatenation puts the position
    // first.
    luaL_where(L, 1);
    lua_insert(L, -2);
    lua_concat(L, 2);
    return lua_error(L);
}

// The type is tested first because lua_tostring would turn a number key into a string in place.
// Keys that are not strings therefore show as "?".
const char* KeyName(lua_State* L, int idx) {
    const char* k = lua_type(L, idx) == LUA_TSTRING ? lua_tostring(L, idx) : nullptr;
    return k != nullptr ? k : "?";
}

int RaiseDestroyed(lua_State* L, const Box* b, int keyIdx) {
    lua_pushfstring(L, "attempt to use a destroyed object (%s.%s)", b->cls->name.c_str(), KeyName(L, keyIdx));
    return RaiseTopWithWhere(L);
}

// Only boxes with an engine object can be destroyed this way; a box without one always answers
// false.
bool IsDestroyedBox(const Box* b) {
    return b->object != nullptr && b->object->IsDestroyed();
}

// A property reached through a metatable that is not the box's own (debug.setmetatable can give a value
// any class's metatable): the box's class tag says it is not the property's class.
int RaiseWrongSelf(lua_State* L, const Box* b, const PropertyBase* p) {
    lua_pushfstring(L, "bad self for property '%s' (%s expected, got %s)", p->name.c_str(),
                    p->owner->name.c_str(), b->cls->name.c_str());
    return RaiseTopWithWhere(L);
}

// __index of instances: methods and property getters of the class and its bases (upvalue 1).
int IndexObject(lua_State* L) {
    Box* b = ToBox(L, 1);
    if (b == nullptr) {
        return luaL_error(L, "member access on a value that is not a bound object");
    }
    // The lookup replaces the key on top, so it works on a copy and leaves index 2 for the
    // messages below. It is not raw: the members table reaches the base classes through the
    // __index links made by NewChainedTable.
    lua_pushvalue(L, 2);
    const int t = lua_gettable(L, lua_upvalueindex(1));
    // Even fetching a method from a destroyed object fails, so `obj.Method` raises before any
    // call. An unknown name on a destroyed object is still reported as a missing member.
    if (t == LUA_TFUNCTION) {
        if (IsDestroyedBox(b)) {
            return RaiseDestroyed(L, b, 2);
        }
        return 1;
    }
    // Members are told apart by Lua type: methods are functions, properties are light userdata
    // pointing to a PropertyBase. The state owns the PropertyBase, so the pointer outlives the
    // pop.
    if (t == LUA_TLIGHTUSERDATA) {
        auto* p = static_cast<PropertyBase*>(lua_touserdata(L, -1));
        lua_pop(L, 1);
        if (IsDestroyedBox(b)) {
            return RaiseDestroyed(L, b, 2);
        }
        // The class tag in the box, not the metatable that led here, decides what the box holds.
        void* self = CastBox(b, p->owner);
        if (self == nullptr) {
            return RaiseWrongSelf(L, b, p);
        }
        return Protect(L, p->name.c_str(), kProperty, [&] { return p->Get(L, self); });
    }
    lua_pushfstring(L, "'%s' has no member '%s'", b->cls->name.c_str(), KeyName(L, 2));
    return RaiseTopWithWhere(L);
}

// __newindex of instances: property setters of the class and its bases (upvalue 1).
int NewIndexObject(lua_State* L) {
    Box* b = ToBox(L, 1);
    if (b == nullptr) {
        return luaL_error(L, "member access on a value that is not a bound object");
    }
    lua_pushvalue(L, 2);
    // The setters table holds properties only, so assigning to a method's name ends in the "has no
    // property" error instead of replacing the method.
    if (lua_gettable(L, lua_upvalueindex(1)) == LUA_TLIGHTUSERDATA) {
        auto* p = static_cast<PropertyBase*>(lua_touserdata(L, -1));
        lua_pop(L, 1);
        if (IsDestroyedBox(b)) {
            return RaiseDestroyed(L, b, 2);
        }
        void* self = CastBox(b, p->owner);
        if (self == nullptr) {
            return RaiseWrongSelf(L, b, p);
        }
        // AddProperty puts read-only properties into the setters as well, which lets an assignment
        // to one be reported as such rather than as an unknown name.
        if (p->readOnly) {
            lua_pushfstring(L, "property '%s' is read-only", p->name.c_str());
            return RaiseTopWithWhere(L);
        }
        return Protect(L, p->name.c_str(), kProperty, [&] {
            // Index 3 is the assigned value: __newindex receives object, key and value, and the
            // looked-up entry has been popped.
            p->Set(L, self, 3);
            return 0;
        });
    }
    lua_pushfstring(L, "'%s' has no property '%s'", b->cls->name.c_str(), KeyName(L, 2));
    return RaiseTopWithWhere(L);
}

int GcBox(lua_State* L) {
    // The debug library can give any userdata a box metatable: only a box is finalized as one.
    Box* b = ToBox(L, 1);
    if (b == nullptr) {
        return 0;
    }
    // The mark goes before the holder is released, so a finalized userdata that is still reachable
    // no longer carries the mark of a live box.
    b->magic = 0;
    if (b->slot != BoxHolders::kNone) {
        StateOf(L).holders.Release(b->slot);
    }
    return 0;
}

int ToStringBox(lua_State* L) {
    Box* b = ToBox(L, 1);
    if (b == nullptr) {
        lua_pushstring(L, "?");
    } else if (b->object != nullptr) {
        // The destroyed test comes before Name(), so the name of a destroyed object is not read.
        // Unlike member access, converting such an object to a string raises no error.
        if (b->object->IsDestroyed()) {
            lua_pushfstring(L, "%s (destroyed)", b->cls->name.c_str());
        } else {
            lua_pushfstring(L, "%s \"%s\"", b->cls->name.c_str(), b->object->Name().c_str());
        }
    } else {
        lua_pushfstring(L, "%s: %p", b->cls->name.c_str(), b->ptr);
    }
    return 1;
}

// __index of class tables: static properties (upvalue 1), then instance methods (upvalue 2, so that
// Class.Method(obj, ...) works), then the parent class table. Upvalue 3 is the class.
int IndexClass(lua_State* L) {
    auto* cls = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(3)));
    lua_pushvalue(L, 2);
    // The statics table has no parent link, so a raw read is enough; inherited statics are found
    // through the parent's class table below.
    if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TLIGHTUSERDATA) {
        auto* p = static_cast<PropertyBase*>(lua_touserdata(L, -1));
        lua_pop(L, 1);
        // A static property has no instance, so the getter receives a null self.
        return Protect(L, p->name.c_str(), kProperty, [&] { return p->Get(L, nullptr); });
    }
    lua_pop(L, 1);
    lua_pushvalue(L, 2);
    // Only functions are accepted. The name of an instance property yields light userdata here and
    // falls through, so scripts never receive the raw property pointer.
    if (lua_gettable(L, lua_upvalueindex(2)) == LUA_TFUNCTION) {
        return 1;
    }
    lua_pop(L, 1);
    if (cls->parent != nullptr) {
        // The parent's class table is read with metamethods: its own static functions are found
        // directly and anything else runs the parent's IndexClass. The search thus climbs to the
        // root, and for C derived from B derived from A an unknown name is reported against A.
        lua_rawgeti(L, LUA_REGISTRYINDEX, cls->parent->classTable);
        lua_pushvalue(L, 2);
        lua_gettable(L, -2);
        return 1;
    }
    lua_pushfstring(L, "'%s' has no static member '%s'", cls->name.c_str(), KeyName(L, 2));
    return RaiseTopWithWhere(L);
}

// __newindex of class tables: static property setters (upvalue 1), then the parent's. Upvalue 2 is the class.
int NewIndexClass(lua_State* L) {
    auto* cls = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(2)));
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TLIGHTUSERDATA) {
        auto* p = static_cast<PropertyBase*>(lua_touserdata(L, -1));
        lua_pop(L, 1);
        if (p->readOnly) {
            lua_pushfstring(L, "property '%s' is read-only", p->name.c_str());
            return RaiseTopWithWhere(L);
        }
        return Protect(L, p->name.c_str(), kProperty, [&] {
            p->Set(L, nullptr, 3);
            return 0;
        });
    }
    lua_pop(L, 1);
    if (cls->parent != nullptr) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, cls->parent->classTable);
        lua_pushvalue(L, 2);
        lua_pushvalue(L, 3);
        // Not a raw set: the parent's own __newindex has to find the property, so that a write
        // through a subclass reaches the one shared static property instead of creating an entry
        // in a class table.
        lua_settable(L, -3);
        return 0;
    }
    lua_pushfstring(L, "'%s' has no static property '%s'", cls->name.c_str(), KeyName(L, 2));
    return RaiseTopWithWhere(L);
}

// __call of class tables: Class(...) is Class.New(...). Upvalue 1 is the class.
int CallClass(lua_State* L) {
    auto* cls = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
    lua_rawgeti(L, LUA_REGISTRYINDEX, cls->classTable);
    lua_pushliteral(L, "New");
    // The raw read keeps constructors from being inherited: a class without its own New cannot be
    // constructed, even when its parent can.
    if (lua_rawget(L, -2) != LUA_TFUNCTION) {
        lua_pushfstring(L, "'%s' cannot be constructed", cls->name.c_str());
        return RaiseTopWithWhere(L);
    }
    // New takes the place of the class table that __call passes first. For Class(a, b) the stack
    // goes from class, a, b, class, New to New, a, b, and the call below then has two arguments.
    lua_replace(L, 1);
    lua_pop(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

int GcCallback(lua_State* L) {
    void* p = lua_touserdata(L, 1);
    if (p == nullptr) {
        return 0;
    }
    // A callback holder must begin with a pointer to its destroy function. The pointer is cleared
    // before the call, so the contents are destroyed at most once, and a null pointer means there
    // is nothing to destroy.
    auto** destroy = static_cast<void (**)(void*)>(p);
    if (void (*d)(void*) = *destroy) {
        *destroy = nullptr;
        d(p);
    }
    return 0;
}

// Several functions under one name: the first whose argument count and Lua types fit is called.
struct OverloadSet final : CallableBase {
    int Invoke(lua_State* L) override {
        const int n = lua_gettop(L);
        // Candidates are tried in the order of registration and the first fit wins, with no search
        // for a closer one. An overload that accepts more must be registered after the narrower
        // ones.
        for (CallableBase* c : candidates) {
            if (c->Matches(L, n)) {
                return c->Invoke(L);
            }
        }
        std::string types;
        // For methods index 1 is self and is left out of the list: obj:Move("a", 3) without a fit
        // reports (string, number).
        for (int i = isMethod ? 2 : 1; i <= n; ++i) {
            if (!types.empty()) {
                types += ", ";
            }
            types += TypeNameAt(L, i);
        }
        throw ScriptError("no overload of '" + name + "' takes (" + types + ")");
    }
    bool Matches(lua_State* L, int nargs) const override {
        for (CallableBase* c : candidates) {
            if (c->Matches(L, nargs)) {
                return true;
            }
        }
        return false;
    }
    std::vector<CallableBase*> candidates;
};

// Pops the value on top into `cls`'s table for `place` under `name`.
void StoreAt(lua_State* L, const ClassInfo* cls, Place place, const std::string& name) {
    switch (place) {
        case Place::Members:
            lua_rawgeti(L, LUA_REGISTRYINDEX, cls->members);
            break;
        case Place::Statics:
            lua_rawgeti(L, LUA_REGISTRYINDEX, cls->classTable);
            break;
        case Place::Meta:
            if (cls->isStatic) {
                // The value is popped before the throw, so the stack is left as the function
                // promises on this path too.
                lua_pop(L, 1);
                throw std::logic_error("static class " + cls->name + " has no metamethods");
            }
            // A metamethod goes into both metatables of the class, because Lua consults only the
            // one a given box carries. This part stores a copy in the value metatable; the shared
            // code below stores the original in the other.
            lua_rawgeti(L, LUA_REGISTRYINDEX, cls->valueMetatable);
            lua_pushvalue(L, -2);
            lua_setfield(L, -2, name.c_str());
            lua_pop(L, 1);
            lua_rawgeti(L, LUA_REGISTRYINDEX, cls->metatable);
            break;
    }
    // Raw: class tables refuse unknown names through their __newindex.
    lua_insert(L, -2);
    lua_pushstring(L, name.c_str());
    lua_insert(L, -2);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

// Sets the value on top at the global path `path` (popping it).
void SetGlobalPath(lua_State* L, const std::string& path) {
    const auto dot = path.rfind('.');
    if (dot == std::string::npos) {
        lua_pushglobaltable(L);
    } else {
        PushGlobalPath(L, std::string_view(path).substr(0, dot));
    }
    lua_insert(L, -2);
    // For "game.ui.Button" the table is game.ui and the key is "Button", the text after the last
    // dot. Without a dot the whole path is a key of the global table.
    lua_pushstring(L, dot == std::string::npos ? path.c_str() : path.c_str() + dot + 1);
    lua_insert(L, -2);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

// A new table whose metatable's __index is the table in registry slot `parent` (when there is one).
int NewChainedTable(lua_State* L, int parent) {
    // The link is live: __index names the parent table itself, so members added to a base class
    // later are seen by classes already derived from it. The new table is left in the registry,
    // not on the stack.
    lua_newtable(L);
    if (parent != LUA_NOREF) {
        lua_newtable(L);
        lua_rawgeti(L, LUA_REGISTRYINDEX, parent);
        lua_setfield(L, -2, "__index");
        lua_setmetatable(L, -2);
    }
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

}  // namespace

int NextTypeId() {
    return g_nextTypeId.fetch_add(1);
}

// The slot must start at -1. When two threads race with ids 7 and 8 and 7 is stored first, the
// other exchange fails, loads 7 into `expected` and returns it; 8 stays unused. Both callers thus
// agree on one id, and ids can have gaps.
int AssignTypeId(std::atomic<int>& slot) {
    int expected = -1;
    const int fresh = NextTypeId();
    return slot.compare_exchange_strong(expected, fresh, std::memory_order_relaxed) ? fresh : expected;
}

void ReleaseRef(const std::shared_ptr<EnvCore>& core, int ref) noexcept {
    if (ref < 0 || !core) {
        return;
    }
    // On the main thread the slot is freed at once. A null L means that the state is closed and
    // its registry gone, so there is nothing to free.
    if (CurrentThreadMarker() == core->mainThread) {
        if (core->L != nullptr) {
            luaL_unref(core->L, LUA_REGISTRYINDEX, ref);
        }
        return;
    }
    // Other threads must not touch the Lua state, so they only queue the slot number. L is tested
    // under the lock, and nothing is queued once it is null.
    std::lock_guard<std::mutex> lock(core->mutex);
    if (core->L != nullptr) {
        core->pending.push_back(ref);
    }
}

// Counts as null: a missing argument, nil, a box with a null pointer and a box whose engine object
// is destroyed. Other values, such as false or 0, do not.
bool IsNullAt(lua_State* L, int idx) {
    if (lua_isnoneornil(L, idx)) {
        return true;
    }
    const Box* b = ToBox(L, idx);
    return b != nullptr && (b->ptr == nullptr || IsDestroyedBox(b));
}

std::string TypeNameAt(lua_State* L, int idx) {
    if (const Box* b = ToBox(L, idx)) {
        return b->cls->name;
    }
    if (lua_type(L, idx) == LUA_TNONE) {
        return "no value";
    }
    return luaL_typename(L, idx);
}

// The index is the position on the Lua stack, self included; StoreCurrentException turns it into
// the argument number that the script's author sees.
void ThrowExpected(lua_State* L, int idx, std::string_view expected) {
    throw ArgError(idx, std::string(expected) + " expected, got " + TypeNameAt(L, idx));
}

namespace {
// The demangler allocates its result with malloc, hence the free, which also accepts null. If
// demangling fails, the mangled name is used.
std::string Demangle(const std::type_info& type) {
    int status = 0;
    char* d = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string out = status == 0 && d != nullptr ? d : type.name();
    std::free(d);
    return out;
}
}  // namespace

void ThrowUnregistered(const std::type_info& type) {
    throw ScriptError("the C++ type " + Demangle(type) + " is not registered for scripts");
}

// For an unregistered type the result points into a buffer of the thread, which the next such call
// on that thread overwrites. Copy it if it must last longer.
const char* ClassNameFor(lua_State* L, int typeId, const std::type_info& type) {
    if (const ClassInfo* c = StateOf(L).ById(typeId)) {
        return c->name.c_str();
    }
    thread_local std::string name;
    name = Demangle(type);
    return name.c_str();
}

// Gives the same wording as RaiseDestroyed: "(Node.Move)" with a member, "(Node)" when the member
// is empty.
std::string DestroyedMessage(std::string_view className, std::string_view member) {
    std::string m = "attempt to use a destroyed object (";
    m += className;
    if (!member.empty()) {
        m += '.';
        m += member;
    }
    m += ')';
    return m;
}

// On success exactly the cached box is pushed; otherwise the stack is unchanged. `identity` is the
// index where the identity table can be read directly, such as the upvalue set by AddFunction,
// which saves the registry lookup below.
bool PushCached(lua_State* L, const void* key, const ClassInfo* cls, int identity) {
    if (identity != kIdentityInRegistry) {
        if (lua_rawgetp(L, identity, key) == LUA_TUSERDATA) {
            auto* b = static_cast<Box*>(lua_touserdata(L, -1));
            // An address alone does not identify an object, since an object and its first member
            // can share one. The cached box is used only if its class is `cls` or derived from it.
            if (IsBoxMagic(b->magic) && b->cls->IsSubclassOf(cls)) {
                return true;
            }
        }
        lua_pop(L, 1);
        return false;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, StateOf(L).cache);
    if (lua_rawgetp(L, -1, key) == LUA_TUSERDATA) {
        auto* b = static_cast<Box*>(lua_touserdata(L, -1));
        if (IsBoxMagic(b->magic) && b->cls->IsSubclassOf(cls)) {
            // The cache table lies below the box and is taken out, so that both branches leave the
            // same single result.
            lua_remove(L, -2);
            return true;
        }
    }
    lua_pop(L, 2);
    return false;
}

void ThrowClosing() {
    throw ScriptError("cannot make a script object while the Lua state closes");
}

const ClassInfo* FindDynamic(lua_State* L, const std::type_info& type, const Object* object) {
    EnvState& s = StateOf(L);
    auto it = s.byType.find(std::type_index(type));
    if (it != s.byType.end()) {
        return it->second;
    }
    // Engine objects of a type scripts do not know: the nearest registered engine base.
    if (object != nullptr) {
        // Walks from the object's own type towards its bases, so the most derived registered one
        // wins: for C derived from B derived from A, with only A registered, the result is A's
        // class. If none is registered the result is null.
        for (const TypeInfo* t = TypeRegistry::Of(*object); t != nullptr; t = t->base) {
            auto found = s.byType.find(t->type);
            if (found != s.byType.end()) {
                return found->second;
            }
        }
    }
    return nullptr;
}

// The new userdata stays on top of the stack, where PushCallbackClosure expects it. Lua owns the
// memory but does not construct anything in it; that is left to the caller.
void* NewCallbackHolder(lua_State* L, std::size_t size) {
    ThrowIfClosing(L);
    return lua_newuserdatauv(L, size, 0);
}

void PushCallbackClosure(lua_State* L, lua_CFunction thunk, void* holder) {
    (void)holder;
    // The metatable is set here and not at allocation, so a holder abandoned between the two calls
    // has no metamethod run on it.
    lua_rawgeti(L, LUA_REGISTRYINDEX, StateOf(L).delegateMeta);
    lua_setmetatable(L, -2);
    // The holder becomes the closure's only upvalue, so it lives as long as the Lua function and
    // is collected with it.
    lua_pushcclosure(L, thunk, 1);
}

// Only stores the message; RaiseStored raises it after the catch block has ended. A Lua error may
// leave by longjmp, and jumping out of a catch block would skip the cleanup of the exception.
void StoreCurrentException(lua_State*, const char* name, int kind) noexcept {
    try {
        // Rethrows the exception being handled to sort it by type. Outside a catch block this
        // would end the program.
        throw;
    } catch (const ArgError& e) {
        t_errorWithWhere = true;
        if (kind == kProperty) {
            t_error = std::string("bad value for '") + name + "' (" + e.what() + ")";
        } else if (kind == kMethod && e.index == 1) {
            t_error = std::string("calling '") + name + "' on bad self (" + e.what() + ")";
        } else {
            // Lua authors do not count self: in obj:Move("x") the string is at stack index 2 but
            // is shown as argument #1. For a plain function index 2 stays #2.
            const int shown = kind == kMethod ? e.index - 1 : e.index;
            t_error = "bad argument #" + std::to_string(shown) + " to '" + name + "' (" + e.what() + ")";
        }
    } catch (const LuaError& e) {
        // Already positioned and traced where it was raised.
        t_errorWithWhere = false;
        t_error = e.what();
    } catch (const ScriptError& e) {
        t_errorWithWhere = true;
        t_error = e.what();
    } catch (const std::exception& e) {
        t_errorWithWhere = true;
        t_error = std::string(name) + ": " + e.what();
    } catch (...) {
        t_errorWithWhere = true;
        t_error = std::string(name) + ": unknown C++ exception";
    }
}

int RaiseStored(lua_State* L) {
    // Lua takes its own copy, and the buffer belongs to the thread, so leaving by longjmp leaks
    // nothing.
    lua_pushlstring(L, t_error.data(), t_error.size());
    if (t_errorWithWhere) {
        return RaiseTopWithWhere(L);
    }
    return lua_error(L);
}

void PushGlobalPath(lua_State* L, std::string_view path) {
    lua_pushglobaltable(L);
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = path.find('.', start);
        const std::string_view part = path.substr(start, dot == std::string_view::npos ? dot : dot - start);
        lua_pushlstring(L, part.data(), part.size());
        // A missing part is created as an empty table. A value of another type under that name is
        // replaced by one too, so a class path takes precedence over an existing global that is
        // not a table.
        if (lua_rawget(L, -2) != LUA_TTABLE) {
            lua_pop(L, 1);
            lua_newtable(L);
            lua_pushlstring(L, part.data(), part.size());
            lua_pushvalue(L, -2);
            lua_rawset(L, -4);
        }
        // Drops the enclosing table, so one table is on the stack at each step and the last one is
        // the result. For "a.b" that is the globals, then a, then b.
        lua_remove(L, -2);
        if (dot == std::string_view::npos) {
            return;
        }
        start = dot + 1;
    }
}

ClassInfo* DeclareClass(lua_State* L, const ClassDecl& decl) {
    EnvState& s = StateOf(L);
    KESTREL_STACK_CHECK(L, 0);
    auto existing = s.byName.find(decl.name);
    // Declaring the same name again for the same type returns the existing class, so a
    // registration can be reopened. The other fields of the second declaration, such as its
    // parent, are ignored.
    if (existing != s.byName.end()) {
        ClassInfo* c = existing->second;
        if (c->type != decl.type || c->isStatic != decl.isStatic) {
            throw std::logic_error("script class " + decl.name + " is registered twice for different types");
        }
        return c;
    }
    // A C++ type can have one script class per state, because lookups by type id and by type each
    // hold a single entry.
    if (decl.typeId >= 0 && s.ById(decl.typeId) != nullptr) {
        throw std::logic_error("script class " + decl.name + ": its C++ type is registered already as " +
                               s.ById(decl.typeId)->name);
    }
    // The address of this element is kept in Lua upvalues and in the lookup tables, so the
    // container must not move its elements as it grows.
    ClassInfo& c = s.classes.emplace_back();
    c.name = decl.name;
    c.parent = decl.parent;
    c.type = decl.type;
    c.isStatic = decl.isStatic;
    c.isEngineObject = decl.isEngineObject;
    c.toParent = decl.toParent;
    c.fromObject = decl.fromObject;
    c.valueNeedsRelease = decl.valueNeedsRelease;

    c.members = NewChainedTable(L, decl.parent != nullptr ? decl.parent->members : LUA_NOREF);
    c.setters = NewChainedTable(L, decl.parent != nullptr ? decl.parent->setters : LUA_NOREF);
    lua_newtable(L);
    c.statics = luaL_ref(L, LUA_REGISTRYINDEX);

    if (!decl.isStatic) {
        // Builds two metatables that differ only in finalization: pass 0 makes `metatable`, pass 1
        // `valueMetatable`.
        for (int value = 0; value < 2; ++value) {
            lua_newtable(L);
            // Operators and conversions come from the parent; the dispatchers below are this class's own.
            if (decl.parent != nullptr) {
                lua_rawgeti(L, LUA_REGISTRYINDEX,
                            value ? decl.parent->valueMetatable : decl.parent->metatable);
                // The entries are copied because Lua looks metamethods up raw and would not follow
                // an __index link. The copy is a snapshot: an operator added to the parent after
                // this point does not reach this class.
                lua_pushnil(L);
                while (lua_next(L, -2) != 0) {
                    // lua_next needs the key again for the next step, so a second copy of it is
                    // used up by the raw set. Index -5 is the new metatable, below the parent's
                    // metatable, the key, its copy and the value.
                    lua_pushvalue(L, -2);
                    lua_insert(L, -2);
                    lua_rawset(L, -5);
                }
                lua_pop(L, 1);
            }
            lua_pushstring(L, c.name.c_str());
            lua_setfield(L, -2, "__name");
            lua_rawgeti(L, LUA_REGISTRYINDEX, c.members);
            lua_pushcclosure(L, IndexObject, 1);
            lua_setfield(L, -2, "__index");
            lua_rawgeti(L, LUA_REGISTRYINDEX, c.setters);
            lua_pushcclosure(L, NewIndexObject, 1);
            lua_setfield(L, -2, "__newindex");
            // Only root classes install the default; a derived class has just copied its parent's
            // __tostring, and setting it here would undo a custom one.
            if (decl.parent == nullptr) {
                lua_pushcfunction(L, ToStringBox);
                lua_setfield(L, -2, "__tostring");
            }
            // With this field set, getmetatable in a script returns false and setmetatable raises
            // an error.
            lua_pushboolean(L, 0);
            lua_setfield(L, -2, "__metatable");
            if (!value || c.valueNeedsRelease) {
                lua_pushcfunction(L, GcBox);
            } else {
                // Values without anything to release need no finalizer, and the nil also removes a
                // __gc copied from the parent.
                lua_pushnil(L);
            }
            lua_setfield(L, -2, "__gc");
            (value ? c.valueMetatable : c.metatable) = luaL_ref(L, LUA_REGISTRYINDEX);
        }
    }

    lua_newtable(L);  // the class table
    lua_newtable(L);  // its metatable
    // The order of the pushes fixes the upvalue numbers that IndexClass reads: statics 1, members
    // 2, the class 3.
    lua_rawgeti(L, LUA_REGISTRYINDEX, c.statics);
    lua_rawgeti(L, LUA_REGISTRYINDEX, c.members);
    lua_pushlightuserdata(L, &c);
    lua_pushcclosure(L, IndexClass, 3);
    lua_setfield(L, -2, "__index");
    lua_rawgeti(L, LUA_REGISTRYINDEX, c.statics);
    lua_pushlightuserdata(L, &c);
    lua_pushcclosure(L, NewIndexClass, 2);
    lua_setfield(L, -2, "__newindex");
    if (!decl.isStatic) {
        lua_pushlightuserdata(L, &c);
        lua_pushcclosure(L, CallClass, 1);
        lua_setfield(L, -2, "__call");
    }
    lua_setmetatable(L, -2);
    // One copy is used up by the registry reference and the other by SetGlobalPath. Inheritance
    // goes through the reference, so it still works when a script overwrites the global.
    lua_pushvalue(L, -1);
    c.classTable = luaL_ref(L, LUA_REGISTRYINDEX);
    SetGlobalPath(L, c.name);

    s.byName[c.name] = &c;
    if (decl.typeId >= 0) {
        // Ids come from the process-wide counter and can skip ahead of this state's table: id 7
        // with 3 entries grows it to 8, with nulls in the gap.
        if (s.byId.size() <= static_cast<std::size_t>(decl.typeId)) {
            s.byId.resize(static_cast<std::size_t>(decl.typeId) + 1, nullptr);
        }
        s.byId[static_cast<std::size_t>(decl.typeId)] = &c;
        s.byType[decl.type] = &c;
    }
    return &c;
}

void AddFunction(lua_State* L, ClassInfo* cls, Place place, const std::string& name,
                 std::unique_ptr<CallableBase> callable, lua_CFunction entry) {
    EnvState& s = StateOf(L);
    KESTREL_STACK_CHECK(L, 0);
    auto& named = place == Place::Members   ? cls->memberFunctions
                  : place == Place::Statics ? cls->staticFunctions
                                            : cls->metaFunctions;
    CallableBase* added = callable.get();
    // The state takes ownership, since the Lua closure and the name maps hold only bare pointers.
    s.callables.push_back(std::move(callable));
    // The map belongs to this class alone, so a function with the name of an inherited one hides
    // it and does not join its overloads.
    CallableBase*& slot = named[name];
    CallableBase* target = added;
    if (slot != nullptr) {
        // The first function under a name is stored as it is. The second creates a set holding
        // both, and later ones are appended to that set, which keeps the order of registration.
        auto* set = dynamic_cast<OverloadSet*>(slot);
        if (set == nullptr) {
            auto fresh = std::make_unique<OverloadSet>();
            fresh->name = added->name;
            fresh->isMethod = added->isMethod;
            fresh->candidates.push_back(slot);
            set = fresh.get();
            s.callables.push_back(std::move(fresh));
        }
        set->candidates.push_back(added);
        target = set;
        // The entry passed in fits the single callable, but the closure will now point to the set,
        // so the entry has to change with it.
        entry = &Entry<OverloadSet>;
    }
    slot = target;
    // The upvalues Entry and the results' pushes read: the callable and the identity table.
    lua_pushlightuserdata(L, target);
    lua_rawgeti(L, LUA_REGISTRYINDEX, s.cache);
    // The constant also serves as the number of upvalues, so it must match the two values pushed
    // above.
    lua_pushcclosure(L, entry, kIdentityUpvalue);
    StoreAt(L, cls, place, name);
}

void AddRawFunction(lua_State* L, ClassInfo* cls, Place place, const std::string& name, lua_CFunction fn) {
    KESTREL_STACK_CHECK(L, 0);
    auto& named = place == Place::Members   ? cls->memberFunctions
                  : place == Place::Statics ? cls->staticFunctions
                                            : cls->metaFunctions;
    // The raw function replaces earlier ones of that name. Forgetting them here makes a later
    // AddFunction start afresh instead of building an overload set with a function that is no
    // longer in use.
    named.erase(name);
    lua_pushcfunction(L, fn);
    StoreAt(L, cls, place, name);
}

void AddProperty(lua_State* L, ClassInfo* cls, bool isStatic, const std::string& name,
                 std::unique_ptr<PropertyBase> property) {
    EnvState& s = StateOf(L);
    KESTREL_STACK_CHECK(L, 0);
    // IndexObject and NewIndexObject cast the box to this class before using the property, so the
    // owner must be set before scripts can reach it.
    property->owner = cls;
    PropertyBase* p = property.get();
    s.properties.push_back(std::move(property));
    if (isStatic) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, cls->statics);
        lua_pushlightuserdata(L, p);
        lua_setfield(L, -2, name.c_str());
        lua_pop(L, 1);
        return;
    }
    // Instance properties are stored twice, in the members for reads and in the setters for
    // writes. Static ones need one entry, because both class table metamethods read the statics
    // table.
    lua_rawgeti(L, LUA_REGISTRYINDEX, cls->members);
    lua_pushlightuserdata(L, p);
    lua_setfield(L, -2, name.c_str());
    lua_pop(L, 1);
    lua_rawgeti(L, LUA_REGISTRYINDEX, cls->setters);
    lua_pushlightuserdata(L, p);
    lua_setfield(L, -2, name.c_str());
    lua_pop(L, 1);
}

// Used by LuaEnv: the metamethods of the state's own tables.
lua_CFunction CallbackCollector() {
    return &GcCallback;
}

}  // namespace engine::script::detail

namespace engine::script {

NamespaceBuilder::NamespaceBuilder(LuaEnv& env, const std::string& name, const char* doc)
    : StaticMembers(env.State(), nullptr) {
    detail::ClassDecl decl;
    decl.name = name;
    decl.isStatic = true;
    // The base class was built with a null class, so this must run before any member is added.
    // Opening the same namespace again yields the same class.
    _cls = detail::DeclareClass(_L, decl);
    _api = &Catalog().Class(name, ApiClass::Kind::Static, typeid(void), {});
    // The first documentation text given for a namespace is kept; later ones are ignored.
    if (doc != nullptr && _api->doc.empty()) {
        _api->doc = doc;
    }
}

}  // namespace engine::script
