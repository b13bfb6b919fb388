// Registration of the script layer's types: the script behaviour, which scripts add by name.
#include "engine/script/ScriptTypes.h"

#include "engine/core/TypeRegistry.h"
#include "engine/script/ScriptBehaviour.h"

namespace engine {

void RegisterScriptTypes() {
    TypeBuilder<script::ScriptBehaviour, Behaviour>("ScriptBehaviour");
}

}  // namespace engine
