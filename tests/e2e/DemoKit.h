// Helpers of the end-to-end tests: the demo game's store built by the bundle tool from the demo's source
// tree, kestrel-devserver's library on loopback (login service, the store with the realm list and the
// notice, the game server), a 1334 × 750 screen, stepping until something has happened with the network
// given time to answer, clicks where a player's finger would land, and the screen compared with a
// committed picture.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "Bundler.h"
#include "LocalServices.h"
#include "engine/core/SceneObject.h"
#include "engine/testing/World.h"

namespace demotest {

// The demo game's store and notice files as the devserver serves them.
struct DemoStore {
    // Builds the demo's source tree (KESTREL_DEMO_SOURCE, or `source`) into `storeDir` (the resource
    // store) and, when given, `packageDir` (the package's streaming assets); writes the realm list
    // "servers.json" and the notice "notice.txt" beside the store.
    static bundler::Result Build(const std::string& storeDir, const std::string& packageDir, int version,
                                 const std::string& source = {});
};

// The devserver's options for the demo: no periodic notices (they would make the pictures depend on time).
devserver::Options DemoServerOptions();

// A copy of the demo's source tree in `dir`, for tests that change a file.
void CopyDemoSource(const std::string& dir);

// Steps `world` until `done()` holds, at most `maxFrames` frames; between frames it gives the network a
// moment (web answers, game-server frames). False when `done()` still fails.
bool StepUntil(engine::testing::World& world, const std::function<bool()>& done, int maxFrames = 900);

// The object at a path of names ("Windows/LoginWindow/Frame/LoginButton"), when it is active.
engine::SceneObject* Shown(const std::string& path);

// Text of the Text component at `path` ("" when there is none).
std::string TextAt(const std::string& path);

// A click in the middle of the object at `path`, then a frame (buttons take one click per 0.3 s).
void Click(engine::testing::World& world, const std::string& path);

// Draws the screen and compares it with tests/e2e/pictures/NAME.png (KESTREL_UPDATE_PICTURES=1 writes the
// reference and docs/images/NAME.png instead). Small differences (glyph edges) pass.
void ExpectScreen(const std::string& name);

}  // namespace demotest
