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

// The resource version the demo's package is built with (the release's) and the first version of its store.
inline constexpr int kPackageVersion = 1000004;
inline constexpr int kStoreVersion = 1000005;

// Builds the demo's package into `packageDir` (the package's streaming assets): the files the game needs
// before it starts, at kPackageVersion, with the client's build configuration and launcher background.
void BuildPackage(const std::string& packageDir);

// Builds the demo's resource store at `version` into `storeDir`, its version file signed with the demo
// release's key, with the realm list "servers.json" and the notice "notice.txt" beside it; from
// KESTREL_DEMO_SOURCE, or `source`.
bundler::Result BuildStore(const std::string& storeDir, int version, const std::string& source = {});

// The demo's server configuration for a store at `version` (the devserver fills in its addresses).
std::string ServerConfig(int version);

// The devserver's options for the demo: the server configuration of kStoreVersion and no periodic notices
// (they would make the pictures depend on time).
devserver::Options DemoServerOptions();

// The store address of a built file ("/" + stored name + "_" + digest), as the devserver counts requests.
std::string StorePath(const bundler::Result& store, const std::string& logicalName);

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

// Makes a headless OpenGL ES device current (one for the program: making an EGL context is slow), so that
// cameras and canvases draw on it; false with the reason where EGL cannot give one.
bool UseGlDevice(std::string* why);
void DropGlDevice();

// The screen as the GL device drew the last frame, compared with tests/e2e/pictures/NAME.png
// (KESTREL_UPDATE_PICTURES=1 writes the reference and docs/images/NAME.png instead). Small differences
// (glyph edges, another rasteriser's rounding) pass. Without a GL device nothing is compared.
void ExpectScreen(const std::string& name);

}  // namespace demotest
