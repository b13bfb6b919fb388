// One frame timer.
#include "launch/timers/FrameTick.h"

#include <exception>

#include "engine/core/Debug.h"
#include "launch/timers/FrameManager.h"

FrameTick::FrameTick(int frame, EventUtils::Event tickFun) : _state(std::make_shared<State>()) {
    if (frame <= 0) {
        _state->_isDestroy = true;
        if (tickFun) {
            tickFun();
        }
        return;
    }
    _state->_frame = frame;
    _state->_tickFun = std::move(tickFun);
    FrameManager::GetInstance().AddTimer(*this);
}

void FrameTick::Update() const {
    if (_state->_isDestroy) {
        return;
    }
    if (--_state->_frame > 0) {
        return;
    }
    // The timer is finished whatever the callback does: a callback that throws must not stay registered
    // and fail again on every later frame. Keeping a handle to the callback keeps its captures alive while
    // it runs, since Destroy drops the timer from the manager.
    EventUtils::Event fun = std::move(_state->_tickFun);
    try {
        if (fun) {
            fun();
        }
    } catch (const std::exception& e) {
        engine::Debug::LogError(std::string("FrameTick.Update: ") + e.what());
    } catch (...) {
        engine::Debug::LogError("FrameTick.Update: unknown exception");
    }
    Destroy();
}

void FrameTick::Destroy() const {
    if (_state->_isDestroy) {
        return;
    }
    _state->_isDestroy = true;
    _state->_tickFun = nullptr;
    FrameManager::GetInstance().RemoveTimer(*this);
}

void FrameTick::Drop() const {
    _state->_isDestroy = true;
    _state->_tickFun = nullptr;
}

bool FrameTick::IsDestroyed() const {
    return _state->_isDestroy;
}

int FrameTick::FramesLeft() const {
    return _state->_frame;
}
