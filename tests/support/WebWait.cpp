// Stepping a world until a web answer is there.
#include "WebWait.h"

#include "engine/web/WebLoader.h"

namespace kestrel::testing {

bool StepUntil(engine::testing::World& world, const std::function<bool()>& done, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        world.Step();
        if (done()) {
            return true;
        }
        engine::WebLoader::Instance().WaitForActivity(100);
    }
    return done();
}

}  // namespace kestrel::testing
