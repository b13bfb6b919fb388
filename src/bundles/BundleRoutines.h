// The component on which the bundles' routines run: the asynchronous bundle loads and the opening of the
// script bundles resume once per frame on the script host's component.
//
// The script host stands above the bundles and installs how to reach its component at start (the
// system's registrations do); tests install a component of their own. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "engine/core/Behaviour.h"
#include "engine/core/Routine.h"

class BundleRoutines {
public:
    using Host = std::function<std::shared_ptr<engine::Behaviour>()>;

    // How to reach the component (an empty function removes it). It outlives the reset of process state:
    // the host creates itself again on demand.
    static void SetHost(Host host);
    // Starts `routine` on the component. Throws std::logic_error when no host is installed or it has no
    // component to give.
    static engine::RoutineHandle Start(engine::Routine routine);
};
