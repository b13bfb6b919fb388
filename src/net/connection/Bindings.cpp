// What scripts see of the game-server connection: `ClientSocket` (its instance members, `LogBytes` and
// the three lock objects), the lock object type `LockObject` that scripts can put in place of one of
// them, and the message records `SendProtoMsg` and `ReceiveProtoMsg` (values: scripts get copies).
// docs/script-api/connection.md lists the members.
#include <memory>

#include "engine/script/Binder.h"
#include "net/connection/ClientSocket.h"
#include "net/connection/LockObject.h"
#include "net/connection/ReceiveProtoMsg.h"
#include "net/connection/SendProtoMsg.h"

namespace engine::script::bindings {
namespace {

void RegisterMessages(LuaEnv& env) {
    Class<SendProtoMsg>(env, "SendProtoMsg")
        .Factory([](std::int64_t ulSn, int protoId, EventUtils::Bytes bytes) {
            return SendProtoMsg(ulSn, protoId, std::move(bytes));
        })
        .Property("UlSn", &SendProtoMsg::UlSn, &SendProtoMsg::SetUlSn)
        // The whole frame as a byte string.
        .Property("SendStream", &SendProtoMsg::SendStream);

    Class<ReceiveProtoMsg>(env, "ReceiveProtoMsg")
        // ReceiveProtoMsg(bytes): from the bytes after a frame's length field (at least 10).
        .Factory([](const EventUtils::Bytes& bytes) { return ReceiveProtoMsg(bytes); })
        .Property("Bytes", [](const ReceiveProtoMsg& m) { return m.Bytes(); })
        .Property("DlSn", &ReceiveProtoMsg::DlSn)
        .Property("ProtoId", &ReceiveProtoMsg::ProtoId)
        .Function("ReadBytesLong", &ReceiveProtoMsg::ReadBytesLong)
        .Function("ReadBytesInt", &ReceiveProtoMsg::ReadBytesInt);
}

// A lock object property of ClientSocket: reads the object in the slot; a write replaces it once no
// thread is inside the list (nil is refused).
template <LockSlot* Slot>
auto LockGetter() {
    return [] { return Slot->Get(); };
}
template <LockSlot* Slot>
auto LockSetter() {
    return [](std::shared_ptr<LockObject> object) { Slot->Set(std::move(object)); };
}

void RegisterClientSocket(LuaEnv& env) {
    // LockObject(): a new lock object.
    Class<LockObject>(env, "LockObject").Factory([] { return std::make_shared<LockObject>(); });

    Class<ClientSocket>(env, "ClientSocket")
        .Function("GetInstance", [] { return ClientSocket::GetInstance().shared_from_this(); })
        .Function("LogBytes", &ClientSocket::LogBytes)
        .StaticProperty("RecLocker", LockGetter<&ClientSocket::RecLocker>(),
                        LockSetter<&ClientSocket::RecLocker>())
        .StaticProperty("SendLocker", LockGetter<&ClientSocket::SendLocker>(),
                        LockSetter<&ClientSocket::SendLocker>())
        .StaticProperty("EventLocker", LockGetter<&ClientSocket::EventLocker>(),
                        LockSetter<&ClientSocket::EventLocker>())
        // socket:LuaDispatchEvent(function(sn, id, body) end, function(code) end)
        .Method("LuaDispatchEvent", &ClientSocket::LuaDispatchEvent)
        // socket:ReconnectionReviseProto({sn, ...})
        .Method("ReconnectionReviseProto", &ClientSocket::ReconnectionReviseProto)
        .Method("Connect", &ClientSocket::Connect)
        .Method("Closed", &ClientSocket::Closed)
        .Method("OnDestroy", &ClientSocket::OnDestroy)
        // socket:Send(sn, id, body): sn 0 sends once; other numbers stay until confirmed.
        .Method("Send", &ClientSocket::Send)
        .Method("ProtoCount", &ClientSocket::ProtoCount)
        .Method("ProtoClean", &ClientSocket::ProtoClean)
        .Method("ReconnectionRevise", &ClientSocket::ReconnectionRevise)
        .Method("Run", &ClientSocket::Run);
}

}  // namespace

void net_connection(LuaEnv& env) {
    RegisterMessages(env);
    RegisterClientSocket(env);
}

}  // namespace engine::script::bindings
