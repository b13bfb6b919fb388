// Registration of the animation layer's object types.
#include "engine/animation/AnimationTypes.h"
#include "engine/animation/AnimationClip.h"

#include "engine/core/TypeRegistry.h"

namespace engine {

void RegisterAnimationTypes() {
    TypeBuilder<AnimationClip, Object>("AnimationClip");
}

}  // namespace engine
