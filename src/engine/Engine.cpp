// Registration of every engine layer's types.
#include "engine/Engine.h"

#include "engine/animation/AnimationTypes.h"
#include "engine/assets/AssetsTypes.h"
#include "engine/audio/AudioTypes.h"
#include "engine/core/CoreTypes.h"
#include "engine/render/RenderTypes.h"
#include "engine/script/ScriptTypes.h"
#include "engine/tween/TweenTypes.h"
#include "engine/uikit/UITypes.h"

namespace engine {

// Calls each layer's own registration function, core first. A new layer needs its call added here,
// or this function leaves its types out of the registry.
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
