// Registration of every engine layer's types.
#include "platform/Engine.h"

namespace engine {

void RegisterCoreTypes();
void RegisterRenderTypes();

void RegisterEngineTypes() {
    RegisterCoreTypes();
    RegisterRenderTypes();
}

}  // namespace engine
