// Registration of the tween layer's types: the tween handle, which scripts hold and pass back.
#include "platform/core/TypeRegistry.h"
#include "platform/tween/Tween.h"

namespace engine {

void RegisterTweenTypes() {
    TypeBuilder<Tween, Object>("Tween");
}

}  // namespace engine
