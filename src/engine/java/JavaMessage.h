// Messages from the Java side to scene objects: the Java side names a scene object, a method and one text
// argument ("SDKManager", "JavaEvent", "SetDic,UserID,42"); components of that object that implement
// JavaMessageReceiver get it on the main thread.
//
// The Java side may send from any of its threads; the message waits in the player's main-thread queue
// and is delivered at the start of the next frame, to the first active scene object of that name.
#pragma once

#include <string>

namespace engine {

class JavaMessageReceiver {
public:
    virtual ~JavaMessageReceiver() = default;
    // Handles `method` with its argument; false when the receiver has no method of that name.
    virtual bool ReceiveJavaMessage(const std::string& method, const std::string& text) = 0;
};

// Queues the message for the main thread. Safe from any thread. Without a running player the message
// is dropped with an error line; a missing object or method is a warning line at delivery.
void SendJavaMessage(std::string objectName, std::string method, std::string text);

// Delivers the message now (main thread): the delivery step of SendJavaMessage. True when a receiver
// handled it.
bool DeliverJavaMessage(const std::string& objectName, const std::string& method, const std::string& text);

}  // namespace engine
