// Runs an engine callback so that an exception it throws is logged and goes no further: one failing
// behaviour, routine, hook or delayed call does not stop the others.
#pragma once

#include "engine/core/Debug.h"

namespace engine::detail {

template <class F>
void RunGuarded(const char* where, F&& f) {
    try {
        f();
    } catch (...) {
        Debug::LogCurrentException(where);
    }
}

}  // namespace engine::detail
