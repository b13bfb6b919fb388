// Registration of every engine layer's types.
#include "engine/Engine.h"

namespace engine {

void RegisterCoreTypes();
void RegisterScriptTypes();
void RegisterRenderTypes();
void RegisterAudioTypes();
void RegisterAnimationTypes();
void RegisterAssetsTypes();
void RegisterUITypes();
void RegisterTweenTypes();

void RegisterEngineTypes() {
    RegisterCoreTypes();
    RegisterScriptTypes();
    RegisterRenderTypes();
    RegisterAudioTypes();
    RegisterAnimationTypes();
    RegisterAssetsTypes();
    RegisterUITypes();
    RegisterTweenTypes();
}

}  // namespace engine
