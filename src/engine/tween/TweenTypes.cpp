// Registration of the tween layer's types: the tween handle, which scripts hold and pass back.
#include "engine/tween/TweenTypes.h"

#include "engine/core/TypeRegistry.h"
#include "engine/tween/Tween.h"

namespace engine {

void RegisterTweenTypes() {
    TypeBuilder<Tween, Object>("Tween");
}

}  // namespace engine
