// Locking a list through a replaceable lock object.
//
// Why one thread at a time: the object in the slot changes only while the changing thread holds that
// object and has seen it in the slot. A thread inside the list holds the object it has seen in the slot;
// as long as it stays inside, nobody else can hold that object, so nobody can change the slot, so every
// other thread that acquires some object finds that object not in the slot and tries again.
#include "net/connection/LockSlot.h"

#include <stdexcept>
#include <utility>

LockSlot::Guard LockSlot::Lock() {
    for (;;) {
        std::shared_ptr<LockObject> object = Get();
        object->Mutex().lock();
        {
            std::lock_guard lock(_pointer);
            if (_current == object) {
                return Guard(std::move(object));
            }
        }
        object->Mutex().unlock();
    }
}

void LockSlot::Set(std::shared_ptr<LockObject> object) {
    if (!object) {
        throw std::invalid_argument("a lock object cannot be nil");
    }
    Guard inside = Lock();
    std::lock_guard lock(_pointer);
    _current = std::move(object);
}
