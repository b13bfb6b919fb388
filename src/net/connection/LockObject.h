// `LockObject`: a lock object of the game-server connection, one monitor lock. Scripts see the three
// that guard the connection's lists (`ClientSocket.RecLocker`, `SendLocker`, `EventLocker`), can hold
// them and can put another lock object in their place (a LockSlot decides what a replacement means).
#pragma once

#include <mutex>

class LockObject {
public:
    std::mutex& Mutex() { return _mutex; }

private:
    std::mutex _mutex;
};
