// Listing a registered class's members from the binding registry.
#include "engine/script/ClassMembers.h"

#include <algorithm>
#include <map>

namespace engine::script {
namespace {

// Adds the raw entries of the table at the top of `L`'s stack under `owner`; a name already listed
// stays (a derived class's member hides its base's). `propertyKind` describes properties (light
// userdata), `functionKind` functions; other values are listed as values when `values` is set.
void AddEntries(lua_State* L, std::map<std::string, ClassMember>& out, const std::string& owner,
                const char* functionKind, const char* propertyKind, const char* readOnlyKind, bool values) {
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        if (lua_type(L, -2) == LUA_TSTRING) {
            std::string name = lua_tostring(L, -2);
            const char* kind = nullptr;
            switch (lua_type(L, -1)) {
                case LUA_TFUNCTION:
                    kind = functionKind;
                    break;
                case LUA_TLIGHTUSERDATA:
                    kind = static_cast<const detail::PropertyBase*>(lua_touserdata(L, -1))->readOnly
                               ? readOnlyKind
                               : propertyKind;
                    break;
                case LUA_TTABLE:
                    break;  // a nested class or static class ("Brindle.UI"), listed on its own
                default:
                    kind = values ? "value" : nullptr;
            }
            if (kind != nullptr && out.count(name) == 0) {
                out.emplace(name, ClassMember{name, kind, owner});
            }
        }
        lua_pop(L, 1);
    }
}

std::vector<ClassMember> Sorted(std::map<std::string, ClassMember> members) {
    std::vector<ClassMember> out;
    out.reserve(members.size());
    for (auto& [name, member] : members) {
        out.push_back(std::move(member));
    }
    return out;
}

std::vector<ClassMember> MembersOf(lua_State* L, const detail::ClassInfo* cls) {
    std::map<std::string, ClassMember> members;
    for (const detail::ClassInfo* c = cls; c != nullptr; c = c->parent) {
        if (!c->isStatic) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, c->members);
            AddEntries(L, members, c->name, "method", "property", "read-only property", false);
            lua_pop(L, 1);
        }
        lua_rawgeti(L, LUA_REGISTRYINDEX, c->statics);
        AddEntries(L, members, c->name, "function", "static property", "read-only static property", false);
        lua_pop(L, 1);
        lua_rawgeti(L, LUA_REGISTRYINDEX, c->classTable);
        AddEntries(L, members, c->name, "function", "static property", "read-only static property", true);
        lua_pop(L, 1);
    }
    return Sorted(std::move(members));
}

}  // namespace

std::optional<std::vector<ClassMember>> ClassMembers(LuaEnv& env, const LuaRef& classTable) {
    if (!classTable.IsTable()) {
        return std::nullopt;
    }
    lua_State* L = env.State();
    KESTREL_STACK_CHECK(L, 0);
    classTable.Push(L);
    for (const detail::ClassInfo& c : env.Registry().classes) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, c.classTable);
        const bool same = lua_rawequal(L, -1, -2) != 0;
        lua_pop(L, 1);
        if (same) {
            lua_pop(L, 1);
            return MembersOf(L, &c);
        }
    }
    // A plain table: an enumeration or a table of functions.
    std::map<std::string, ClassMember> members;
    AddEntries(L, members, "", "function", "value", "value", true);
    lua_pop(L, 1);
    return Sorted(std::move(members));
}

std::optional<std::vector<ClassMember>> ClassMembers(LuaEnv& env, const std::string& name) {
    auto& byName = env.Registry().byName;
    auto it = byName.find(name);
    if (it == byName.end()) {
        return std::nullopt;
    }
    KESTREL_STACK_CHECK(env.State(), 0);
    return MembersOf(env.State(), it->second);
}

}  // namespace engine::script
