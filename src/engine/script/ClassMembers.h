// What scripts can use of a registered class, found in the binding registry at run time: its methods and
// properties, its static functions, static properties and constants, its own and its bases'. Tools list
// them (`members(Transform)` in `kestrel script`) so that a class can be explored without its sources.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/script/LuaEnv.h"

namespace engine::script {

struct ClassMember {
    std::string name;
    // "method", "property", "read-only property", "function" (static), "static property",
    // "read-only static property" or "value" (a constant or an enumeration value).
    std::string kind;
    // The class that declares it: the class itself or one of its bases.
    std::string owner;
};

// The members of the class whose class table is `classTable` (or, for a plain table such as an
// enumeration, its entries as values), sorted by name; the nearest declaration of a name wins. Nothing
// when the value is neither.
std::optional<std::vector<ClassMember>> ClassMembers(LuaEnv& env, const LuaRef& classTable);
// The same for a class registered under `name` ("Transform", "Brindle.UI.Button").
std::optional<std::vector<ClassMember>> ClassMembers(LuaEnv& env, const std::string& name);

}  // namespace engine::script
