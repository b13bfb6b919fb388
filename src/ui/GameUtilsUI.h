// The user-interface subsystem's part of the scripts' utility table `GameUtils` (other subsystems add
// their own functions to the same namespace; the script bridge merges them into one table).
#pragma once

#include <memory>

#include "engine/core/Object.h"

namespace GameUtils {

// True for a null reference and for an engine object that has been destroyed.
bool IsNull(const engine::Object* obj);
template <class T>
bool IsNull(const std::shared_ptr<T>& obj) {
    return GameUtils::IsNull(static_cast<const engine::Object*>(obj.get()));
}

}  // namespace GameUtils
