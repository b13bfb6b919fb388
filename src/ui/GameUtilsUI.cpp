// GameUtils: the user-interface subsystem's functions.
#include "ui/GameUtilsUI.h"

namespace GameUtils {

bool IsNull(const engine::Object* obj) {
    return engine::IsNull(obj);
}

}  // namespace GameUtils
