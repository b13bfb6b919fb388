// The base of every engine object: an instance id, a name and the destroyed flag.
//
// Objects are held by std::shared_ptr. A destroyed object stays in memory while anyone holds it but
// counts as null: `engine::IsNull` is true for a null pointer and for a destroyed object alike.
// `Destroy` marks an object at once and tears it down at the end of the frame; `DestroyImmediate` tears
// it down at once.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace engine {

class Object : public std::enable_shared_from_this<Object> {
public:
    explicit Object(std::string name = {});
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    int GetInstanceID() const { return _instanceId; }
    const std::string& Name() const { return _name; }
    void SetName(std::string name) { _name = std::move(name); }
    bool IsDestroyed() const { return _destroyed.load(std::memory_order_acquire); }

    // A shared pointer to this object cast to T; null when the object is not held by a shared_ptr or is
    // not a T.
    template <class T>
    std::shared_ptr<T> SharedAs() {
        auto self = weak_from_this().lock();
        return std::dynamic_pointer_cast<T>(self);
    }
    template <class T>
    std::shared_ptr<const T> SharedAs() const {
        auto self = weak_from_this().lock();
        return std::dynamic_pointer_cast<const T>(self);
    }

    // A copy of this object for Instantiate. Objects that cannot be copied throw std::logic_error.
    virtual std::shared_ptr<Object> CloneObject() const;

    // The engine objects alive in the process right now (constructed and not yet deleted, destroyed or
    // not): what tests and leak checks compare before and after a piece of work.
    static std::size_t LiveCount();

protected:
    // Marks this object (and, for scene objects, everything it owns) destroyed. Called once.
    virtual void MarkDestroyed();
    // Tears the object down: callbacks, removal from its owner, release of resources. Called once,
    // after MarkDestroyed, at the end of the frame or at once for DestroyImmediate.
    virtual void Teardown() {}

    void SetDestroyedFlag() {
        _destroyed.store(true, std::memory_order_release);
        DestroyedFlagSet();
    }
    // Called on the main thread each time the destroyed flag is set (more than once for some objects).
    virtual void DestroyedFlagSet() {}
    // Marks the teardown as done; false when it was done already.
    bool BeginTeardown() {
        if (_tornDown) {
            return false;
        }
        _tornDown = true;
        return true;
    }
    bool IsTornDown() const { return _tornDown; }

private:
    friend void Destroy(Object* object, double delaySeconds);
    friend void DestroyImmediate(Object* object);
    friend class Player;
    friend class DestroyQueue;

    int _instanceId;
    std::string _name;
    std::atomic<bool> _destroyed{false};
    bool _tornDown = false;
};

// Thrown when an operation that needs a live object is given a destroyed one.
class DestroyedObjectError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// Throws DestroyedObjectError ("attempt to use a destroyed object (<role> "<name>")", a component named
// by its scene object) when `object` is destroyed; null passes.
void RequireAlive(const Object* object, std::string_view role);

inline bool IsNull(const Object* object) {
    return object == nullptr || object->IsDestroyed();
}
template <class T>
bool IsNull(const std::shared_ptr<T>& object) {
    return object == nullptr || object->IsDestroyed();
}
template <class T>
bool IsNull(const std::weak_ptr<T>& object) {
    return IsNull(object.lock());
}

// Marks `object` destroyed now (after `delaySeconds` of scaled time when positive) and tears it down
// at the end of the frame. Without a running player the teardown happens at once.
void Destroy(Object* object, double delaySeconds = 0.0);
inline void Destroy(const std::shared_ptr<Object>& object, double delaySeconds = 0.0) {
    Destroy(object.get(), delaySeconds);
}
// Marks and tears down `object` at once.
void DestroyImmediate(Object* object);
inline void DestroyImmediate(const std::shared_ptr<Object>& object) {
    DestroyImmediate(object.get());
}

}  // namespace engine
