// `LockSlot`: the place of one lock object that guards one list, and the only way to lock it.
//
// The object in the slot can be replaced at any time, from any thread, also while threads are inside the
// list or waiting to enter it, and the list still admits one thread at a time: a replacement first enters
// the list under the current object, so it waits for whoever is inside; and a thread that acquired an
// object that was replaced while it waited lets it go and tries the slot again.
//
// A thread must not lock a slot it is inside already, nor replace its object while inside it.
#pragma once

#include <memory>
#include <mutex>

#include "net/connection/LockObject.h"

class LockSlot {
public:
    // Holds the list until it goes out of scope.
    class Guard {
    public:
        explicit Guard(std::shared_ptr<LockObject> held) : _held(std::move(held)) {}
        ~Guard() {
            if (_held) {
                _held->Mutex().unlock();
            }
        }
        Guard(Guard&& other) noexcept : _held(std::move(other._held)) {}
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        Guard& operator=(Guard&&) = delete;

    private:
        std::shared_ptr<LockObject> _held;
    };

    // A slot with a fresh lock object.
    LockSlot() : _current(std::make_shared<LockObject>()) {}
    LockSlot(const LockSlot&) = delete;
    LockSlot& operator=(const LockSlot&) = delete;

    std::shared_ptr<LockObject> Get() const {
        std::lock_guard lock(_pointer);
        return _current;
    }

    // Puts `object` in the slot once no thread is inside the list. Throws std::invalid_argument for null.
    void Set(std::shared_ptr<LockObject> object);

    // Enters the list: waits until no other thread is inside.
    [[nodiscard]] Guard Lock();

private:
    // Guards `_current` itself, only for reading or swapping the pointer.
    mutable std::mutex _pointer;
    std::shared_ptr<LockObject> _current;
};
