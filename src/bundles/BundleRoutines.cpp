// The component of the bundles' routines.
#include "bundles/BundleRoutines.h"

#include <stdexcept>

namespace {

// The function-local static is built on first use, so SetHost works even during another file's
// static initialisation.
BundleRoutines::Host& Installed() {
    static BundleRoutines::Host host;
    return host;
}

}  // namespace

void BundleRoutines::SetHost(Host host) {
    Installed() = std::move(host);
}

engine::RoutineHandle BundleRoutines::Start(engine::Routine routine) {
    std::shared_ptr<engine::Behaviour> host = Installed() ? Installed()() : nullptr;
    // A missing host function and one that returns null both end here, before the routine is
    // moved.
    if (engine::IsNull(host)) {
        throw std::logic_error("BundleRoutines.Start: no component to run the bundle routines on");
    }
    return host->StartCoroutine(std::move(routine));
}
