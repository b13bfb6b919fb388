// The test fixture of the engine: a fresh player with a manual clock, temporary streaming-assets and
// persistent-data directories, a captured log and reset process state. It stands on the core alone: a
// test names the type registrations of the layers it creates components of by name (prefabs, scenes,
// AddComponent by name), so that it links only its own layer and those below it.
//
//   engine::testing::World world{engine::RegisterUITypes};
//   auto obj = engine::SceneObject::Create("x");
//   world.Step(0.1);          // one frame, 0.1 s after the previous one
//   EXPECT_TRUE(world.Log().Contains("..."));
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/Debug.h"
#include "engine/core/Player.h"

namespace engine::testing {

class World {
public:
    // A layer's registration of its object types (engine::RegisterRenderTypes, ...). The core's types
    // are always registered.
    using TypeRegistration = void (*)();

    explicit World(std::initializer_list<TypeRegistration> types = {});
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    Player& GetPlayer() { return *_player; }
    ManualClock& Clock() { return *_clock; }
    CaptureLogSink& Log() { return *_log; }

    // Advances the clock by `dt` seconds, then runs one frame.
    void Step(double dt = 1.0 / 30.0);
    void StepFrames(int frames, double dt = 1.0 / 30.0);
    // Runs frames of `dt` until at least `seconds` have passed.
    void StepSeconds(double seconds, double dt = 1.0 / 30.0);

    // The directories of this world (plain paths, no trailing separator).
    const std::string& Root() const { return _root; }
    const std::string& StreamingAssets() const { return _streaming; }
    const std::string& PersistentData() const { return _persistent; }

    // Stands for a restart of the process: the player shuts down, process state is reset (the
    // directories and their files stay), and a fresh player starts.
    void Restart();
    // Stands for the process dying: what was not saved is lost (process state is reset before the old
    // player goes), then a fresh player starts on the same directories.
    void Crash();

private:
    void Start();

    std::vector<TypeRegistration> _types;
    std::string _root;
    std::string _streaming;
    std::string _persistent;
    std::shared_ptr<ManualClock> _clock;
    std::unique_ptr<Player> _player;
    std::shared_ptr<CaptureLogSink> _log;
};

}  // namespace engine::testing
