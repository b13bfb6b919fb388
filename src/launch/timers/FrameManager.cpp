// The frame-timer manager.
#include "launch/timers/FrameManager.h"

#include <algorithm>

std::unique_ptr<FrameManager> FrameManager::_instance;
FrameManager* FrameManager::_live = nullptr;
// The reset of process state drops the manager with its timers.
engine::StaticReset FrameManager::_reset{[] { _instance.reset(); }};

FrameManager& FrameManager::GetInstance() {
    if (!_instance) {
        _instance = std::make_unique<FrameManager>();
    }
    return *_instance;
}

FrameManager::FrameManager() {
    if (_live != nullptr) {
        engine::ThrowSingletonError();
    }
    _live = this;
}

FrameManager::~FrameManager() {
    Dispose();
    if (_live == this) {
        _live = nullptr;
    }
}

void FrameManager::Update() {
    const std::vector<FrameTick> pass = _frames;
    for (const FrameTick& tick : pass) {
        // Cancelled by an earlier callback of this pass: a cancelled timer does not fire.
        if (!tick.IsDestroyed()) {
            tick.Update();
        }
    }
}

void FrameManager::AddTimer(const FrameTick& tick) {
    _frames.push_back(tick);
}

void FrameManager::RemoveTimer(const FrameTick& tick) {
    auto it = std::find(_frames.begin(), _frames.end(), tick);
    if (it != _frames.end()) {
        _frames.erase(it);
    }
}

void FrameManager::Dispose() {
    // A dropped timer never runs, so it lets go of its callback (and what the callback holds) at once.
    for (const FrameTick& tick : _frames) {
        tick.Drop();
    }
    _frames.clear();
}
