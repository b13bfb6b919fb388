// Registration of every engine layer's types.
#include "platform/Engine.h"

namespace engine {

void RegisterCoreTypes();
void RegisterRenderTypes();
void RegisterUITypes();
void RegisterTweenTypes();

void RegisterEngineTypes() {
    RegisterCoreTypes();
    RegisterRenderTypes();
    RegisterUITypes();
    RegisterTweenTypes();
}

}  // namespace engine
