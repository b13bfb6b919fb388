// The engine's test fixture.
#include "engine/testing/World.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "engine/core/Application.h"
#include "engine/core/CoreTypes.h"
#include "engine/core/Files.h"
#include "engine/core/Statics.h"

namespace engine::testing {

// Builds a throwaway engine environment: a unique temporary directory holds the asset and data
// folders, and Start resets process state, registers types, sets the paths and creates a new clock
// and player. Restart and Crash run Start again on the same directories; they differ in whether
// the player or the process state goes first.
World::World(std::initializer_list<TypeRegistration> types) : _types(types) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrel-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("World: cannot create a temporary directory");
    }
    _root = pattern;
    _streaming = _root + "/StreamingAssets";
    _persistent = _root + "/persistent";
    files::EnsureDirectory(_streaming);
    files::EnsureDirectory(_persistent);
    Start();
}

World::~World() {
    _player.reset();
    ResetStatics();
    Debug::RemoveSink(_log);
    std::error_code ec;
    // The error_code overload reports a failed removal through `ec` instead of throwing out of the
    // destructor.
    std::filesystem::remove_all(_root, ec);
}

void World::Start() {
    ResetStatics();
    RegisterCoreTypes();
    for (TypeRegistration registration : _types) {
        registration();
    }
    Application::SetStreamingAssetsPath(_streaming);
    Application::SetPersistentDataPath(_persistent);
    Application::SetTemporaryCachePath(_root + "/cache");
    if (!_log) {
        _log = std::make_shared<CaptureLogSink>();
        Debug::AddSink(_log);
    }
    _clock = std::make_shared<ManualClock>();
    _player = std::make_unique<Player>(_clock);
}

void World::Restart() {
    _player.reset();
    Start();
}

void World::Crash() {
    ResetStatics();
    _player.reset();
    Start();
}

void World::Step(double dt) {
    _clock->Advance(dt);
    _player->Step();
}

void World::StepFrames(int frames, double dt) {
    for (int i = 0; i < frames; ++i) {
        Step(dt);
    }
}

void World::StepSeconds(double seconds, double dt) {
    // The slack absorbs rounding in the summed steps: from clock 0, ten steps of 0.1 add up to
    // just under 1, and must not cost an eleventh frame.
    double until = _clock->Now() + seconds - 1e-9;
    while (_clock->Now() < until) {
        Step(dt);
    }
}

}  // namespace engine::testing
