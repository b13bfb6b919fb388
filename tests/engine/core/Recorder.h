// A behaviour that records its callbacks into a shared list, for the frame-order and lifecycle tests.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/SceneObject.h"

namespace engine::testing {

using CallLog = std::vector<std::string>;

// Appends the name of each callback it overrides to a list, prefixed with its tag, as in
// "R.Awake". Start and Update then run an optional hook, which lets a test act from inside a
// frame. The list is shared, so several recorders can write to one, and a test can read it after
// the behaviour is destroyed.
class Recorder : public Behaviour {
public:
    // Begins as a list of its own; a replacement must not be null, since Record dereferences it.
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    std::string tag = "R";
    std::function<void(Recorder&)> onStart;
    std::function<void(Recorder&)> onUpdate;

    void Record(const std::string& what) { log->push_back(tag + "." + what); }

    void Awake() override { Record("Awake"); }
    void OnEnable() override { Record("OnEnable"); }
    void Start() override {
        Record("Start");
        // The entry is written first, so whatever the hook causes is logged after it.
        if (onStart) {
            onStart(*this);
        }
    }
    void FixedUpdate() override { Record("FixedUpdate"); }
    void Update() override {
        Record("Update");
        if (onUpdate) {
            onUpdate(*this);
        }
    }
    void LateUpdate() override { Record("LateUpdate"); }
    void OnGUI() override { Record("OnGUI"); }
    void OnDisable() override { Record("OnDisable"); }
    void OnDestroy() override { Record("OnDestroy"); }
    void OnApplicationPause(bool paused) override { Record(paused ? "Pause(true)" : "Pause(false)"); }
    void OnApplicationQuit() override { Record("Quit"); }
};

}  // namespace engine::testing
