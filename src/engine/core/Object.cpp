// Engine objects and their destruction.
#include "engine/core/Object.h"

#include <stdexcept>

#include "engine/core/Component.h"
#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"

namespace engine {
namespace {

std::atomic<int> g_nextInstanceId{1};
std::atomic<std::size_t> g_liveObjects{0};

}  // namespace

Object::Object(std::string name) : _instanceId(g_nextInstanceId.fetch_add(1)), _name(std::move(name)) {
    g_liveObjects.fetch_add(1, std::memory_order_relaxed);
}

Object::~Object() {
    g_liveObjects.fetch_sub(1, std::memory_order_relaxed);
}

std::size_t Object::LiveCount() {
    return g_liveObjects.load(std::memory_order_relaxed);
}

std::shared_ptr<Object> Object::CloneObject() const {
    throw std::logic_error("object \"" + _name + "\" cannot be instantiated");
}

void Object::MarkDestroyed() {
    SetDestroyedFlag();
}

void Destroy(Object* object, double delaySeconds) {
    if (IsNull(object)) {
        return;
    }
    Player* player = Player::Current();
    auto held = object->weak_from_this().lock();
    if (player != nullptr && held && delaySeconds > 0.0) {
        player->ScheduleDestroy(std::move(held), delaySeconds);
        return;
    }
    object->MarkDestroyed();
    if (player != nullptr && held) {
        player->QueueTeardown(std::move(held));
        return;
    }
    // Without a player (or for an object nobody holds) there is no end of frame to wait for.
    if (object->BeginTeardown()) {
        object->Teardown();
    }
}

void DestroyImmediate(Object* object) {
    if (object == nullptr || object->IsTornDown()) {
        return;
    }
    // Keep the object alive while it tears itself down: teardown removes it from its owner.
    auto held = object->weak_from_this().lock();
    if (!object->IsDestroyed()) {
        object->MarkDestroyed();
    }
    if (object->BeginTeardown()) {
        object->Teardown();
    }
}

void RequireAlive(const Object* object, std::string_view role) {
    if (object == nullptr || !object->IsDestroyed()) {
        return;
    }
    // Components go by the name of their scene object while they still have one.
    std::string name = object->Name();
    if (const auto* c = dynamic_cast<const Component*>(object); name.empty() && c != nullptr) {
        if (const SceneObject* o = c->GetSceneObject()) {
            name = o->Name();
        }
    }
    throw DestroyedObjectError("attempt to use a destroyed object (" + std::string(role) + " \"" + name +
                               "\")");
}

}  // namespace engine
