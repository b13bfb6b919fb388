// The classes of the "rapidjson" module: `Document` (a JSON DOM that scripts parse, read and change by
// JSON pointer, and write out), `SchemaDocument` (a compiled JSON schema) and `SchemaValidator`
// (checks documents or Lua values against a schema). Each object is a full userdata owning its
// rapidjson value; Lua's collector destroys it. A validator keeps its schema alive.
#pragma once

#include "engine/script/modules/JsonCodec.h"

namespace engine::script::modules::json {

// Adds the constructors `Document`, `SchemaDocument` and `SchemaValidator` to the module table at
// stack index `module`. `marks` are absolute stack indices of the marker metatables.
void RegisterDocumentClasses(lua_State* L, int module, Marks marks);

}  // namespace engine::script::modules::json
