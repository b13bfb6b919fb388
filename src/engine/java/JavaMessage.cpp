// Delivery of the Java side's messages to scene objects.
#include "engine/java/JavaMessage.h"

#include <memory>

#include "engine/core/Debug.h"
#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"

namespace engine {

// Carries a message in two steps: the sending thread only queues a closure on the player, and the
// closure later looks the object up by name and offers the message to its components. Because the
// lookup waits until delivery, an object created after the send can still be found. The strings
// are moved into the closure, so they outlive the sender's call.
void SendJavaMessage(std::string objectName, std::string method, std::string text) {
    Player* player = Player::Current();
    if (player == nullptr) {
        Debug::LogError("Java message " + Debug::Quote(method) + " to " + Debug::Quote(objectName) +
                        " dropped: no running player");
        return;
    }
    player->PostToMainThread([objectName = std::move(objectName), method = std::move(method),
                              text = std::move(text)] { DeliverJavaMessage(objectName, method, text); });
}

bool DeliverJavaMessage(const std::string& objectName, const std::string& method, const std::string& text) {
    auto target = SceneObject::Find(objectName);
    if (IsNull(target)) {
        Debug::LogWarning("Java message " + Debug::Quote(method) + ": no scene object named " +
                          Debug::Quote(objectName));
        return false;
    }
    // A copy of the list: a receiver may add or remove components while it handles the message.
    auto components = target->Components();
    bool handled = false;
    for (const auto& c : components) {
        if (IsNull(c)) {
            continue;
        }
        if (auto* receiver = dynamic_cast<JavaMessageReceiver*>(c.get())) {
            // The call stands left of ||, so a receiver gets the message even after an earlier one
            // handled it; swapped, the first true would silence the rest.
            handled = receiver->ReceiveJavaMessage(method, text) || handled;
        }
    }
    if (!handled) {
        Debug::LogWarning("Java message " + Debug::Quote(method) + ": no receiver on " +
                          Debug::Quote(objectName));
    }
    return handled;
}

}  // namespace engine
