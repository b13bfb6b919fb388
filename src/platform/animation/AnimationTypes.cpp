// Registration of the animation layer's object types.
#include "platform/animation/AnimationClip.h"
#include "platform/core/TypeRegistry.h"

namespace engine {

void RegisterAnimationTypes() {
    TypeBuilder<AnimationClip, Object>("AnimationClip");
}

}  // namespace engine
