// What scripts see of the game-server connection: `ClientSocket` (its instance members, `LogBytes` and
// the three lock objects), the lock object type `LockObject` that scripts can put in place of one of
// them, and the message records `SendProtoMsg` and `ReceiveProtoMsg` (values: scripts get copies).
// The script API reference is generated from these registrations.
#include <memory>

#include "engine/script/Binder.h"
#include "net/connection/ClientSocket.h"
#include "net/connection/LockObject.h"
#include "net/connection/ReceiveProtoMsg.h"
#include "net/connection/SendProtoMsg.h"

namespace engine::script::bindings {
namespace {

// Both records are registered as values, so a script works on its own copy: setting `UlSn` on a
// message it built changes nothing in the send list. `ClientSocket.Send` takes the number, id and
// body separately and builds its own record, so these types serve scripts that want to build or
// read frames themselves.
void RegisterMessages(LuaEnv& env) {
    Class<SendProtoMsg>(env, "SendProtoMsg")
        .Factory([](std::int64_t ulSn, int protoId,
                    EventUtils::Bytes bytes) { return SendProtoMsg(ulSn, protoId, std::move(bytes)); },
                 "(sn, id, body) An outgoing message.")
        .Property("UlSn", &SendProtoMsg::UlSn, &SendProtoMsg::SetUlSn, "Its sequence number (read and write)")
        .Property("SendStream", &SendProtoMsg::SendStream, "Its whole frame.");

    // The factory takes what follows the 4-byte length field: 8 bytes of sequence number, 2 of
    // message id, then the body. That head is where the minimum of 10 comes from, and exactly 10
    // bytes give an empty body. The two `ReadBytes` helpers are registered as functions, not
    // methods, so a script passes them the byte string and needs no message object.
    Class<ReceiveProtoMsg>(env, "ReceiveProtoMsg")
        .Factory([](const EventUtils::Bytes& bytes) { return ReceiveProtoMsg(bytes); },
                 "(bytes) A message from the bytes after a frame's length field (at least 10; fewer raise an "
                 "error)")
        .Property(
            "Bytes", [](const ReceiveProtoMsg& m) { return m.Bytes(); },
            "Body, sequence number, message id (0 to 65535)")
        .Property("DlSn", &ReceiveProtoMsg::DlSn, "Body, sequence number, message id (0 to 65535)")
        .Property("ProtoId", &ReceiveProtoMsg::ProtoId, "Body, sequence number, message id (0 to 65535)")
        .Function("ReadBytesLong", &ReceiveProtoMsg::ReadBytesLong,
                  "(bytes, offset, count) `count` bytes from `offset` (0-based) as an unsigned big-endian "
                  "number; 0 when `count` ≤ 0.")
        .Function("ReadBytesInt", &ReceiveProtoMsg::ReadBytesInt,
                  "(bytes, offset, count) `count` bytes from `offset` (0-based) as an unsigned big-endian "
                  "number; 0 when "
                  "`count` ≤ 0.");
}

// A lock object property of ClientSocket: reads the object in the slot; a write replaces it once no
// thread is inside the list (nil is refused).
template <LockSlot* Slot>
auto LockGetter() {
    // The slot is a template argument, so the lambda captures nothing. It asks the slot again on
    // every read, so a script sees the present lock object even after another script has replaced
    // it.
    return [] { return Slot->Get(); };
}
// Writing is what lets two lists share a lock: after `ClientSocket.SendLocker =
// ClientSocket.RecLocker` both slots hold the same object, and a thread inside the received list
// keeps others out of the send list too. Connection code therefore cannot count on the three slots
// being separate locks.
template <LockSlot* Slot>
auto LockSetter() {
    // The object arrives as a shared pointer and is moved on, so the slot shares ownership with
    // the script's userdata and the lock lives on when the script drops its reference.
    return [](std::shared_ptr<LockObject> object) { Slot->Set(std::move(object)); };
}

// The texts given here are the published description of the connection, and they repeat numbers
// that live in ClientSocket.cpp: 10 events on every third call, 50 messages, 50 sends, the minimum
// frame length of 10 and the event codes 0, 1 and 2. Whoever changes one of those must change the
// text here as well.
void RegisterClientSocket(LuaEnv& env) {
    Class<LockObject>(
        env, "LockObject",
        R"md(`LockObject()` makes a new lock object. Assigning one to `ClientSocket.RecLocker` (or the others) takes
effect once no thread is inside that list; assigning the object of another list makes the two lists share
it. `nil` is refused with "a lock object cannot be nil".)md")
        .Factory([] { return std::make_shared<LockObject>(); }, "LockObject(): a new lock object.");

    // `GetInstance` hands out a shared pointer taken from the object itself, so a script that
    // keeps the userdata also keeps the connection object alive. What is registered with
    // `Function` is called with a dot and has no object; what is registered with `Method` is
    // called with a colon on the instance.
    Class<ClientSocket>(
        env, "ClientSocket",
        R"md(`ClientSocket.GetInstance()` answers the one connection object (always the same userdata). The script
host calls `Run` once per frame; scripts call the rest.

Events: 0 the connection is established; 1 an attempt failed while an earlier connection still counted as
open; 2 receiving or sending failed on the current connection. Each code is pending at most once, so
failures before the next hand-over arrive as one event. After event 2 the connection still counts as open
until the scripts call `Closed`.

Event 2 also ends a connection whose server sends a frame length below 10 or above the release's bound
(16 MiB in the demo), closes the connection, goes silent for 30 s, or sends more than the release's bound
of messages (64 MiB in the demo) before the frames hand them over. The error line starts with
"ClientSocket.ReceiveSorket: ".

A dispatch or event function that raises an error is logged ("ClientSocket.Run: …") and the next message
or event is still delivered. `dispatch` must not keep the body past its call other than as the Lua
string it receives.)md")
        .Function("GetInstance", [] { return ClientSocket::GetInstance().shared_from_this(); })
        .Function("LogBytes", &ClientSocket::LogBytes,
                  "(bytes) Logs the decimal byte values one after another as an error line.")
        .StaticProperty("RecLocker", LockGetter<&ClientSocket::RecLocker>(),
                        LockSetter<&ClientSocket::RecLocker>(),
                        "The lock objects of the received list, the send list and the events (`LockObject`s)")
        .StaticProperty("SendLocker", LockGetter<&ClientSocket::SendLocker>(),
                        LockSetter<&ClientSocket::SendLocker>(),
                        "The lock objects of the received list, the send list and the events (`LockObject`s)")
        .StaticProperty("EventLocker", LockGetter<&ClientSocket::EventLocker>(),
                        LockSetter<&ClientSocket::EventLocker>(),
                        "The lock objects of the received list, the send list and the events (`LockObject`s)")
        .Method(
            "LuaDispatchEvent", &ClientSocket::LuaDispatchEvent,
            "(dispatch, event) `dispatch(sn, id, body)` is called for every received message, `event(code)` "
            "for every connection event; either may be nil (what arrives for it is dropped)")
        .Method("ReconnectionReviseProto", &ClientSocket::ReconnectionReviseProto,
                "The sequence numbers `ReconnectionRevise` drops instead of resending.")
        .Method("Connect", &ClientSocket::Connect,
                "Opens a new connection to `ServerConfig.Ip`, `ServerConfig.Port`; an earlier socket is left "
                "as it is.")
        .Method("Closed", &ClientSocket::Closed,
                "The connection counts as closed and its socket is closed; no event follows.")
        .Method("OnDestroy", &ClientSocket::OnDestroy,
                "Closes, forgets both callbacks, empties the received list and the send list.")
        .Method("Send", &ClientSocket::Send,
                "(sn, id, body) Appends a message to the send list; a later `Run` sends it. `sn` 0 sends it "
                "once; any other number keeps it in the list until it is confirmed. `id` goes out as its low "
                "16 bits.")
        .Method("ProtoCount", &ClientSocket::ProtoCount,
                "(sn) Logs \"ProtoCount sn\" as an error line, then moves the send position just past the "
                "message `sn` (those before it count as sent)")
        .Method("ProtoClean", &ClientSocket::ProtoClean,
                "(sn) Drops the messages up to and including `sn` (confirmed by the server); 0 drops all.")
        .Method("ReconnectionRevise", &ClientSocket::ReconnectionRevise,
                "(sn) Keeps the sequenced messages after `sn` that are not in the revise list, numbers them "
                "`sn + 1`, `sn + 2`, …, sends them all again from the next `Run`; answers the last number "
                "given (`sn` when none)")
        .Method("Run", &ClientSocket::Run,
                "The hand-over: on every third call at most 10 events, then at most 50 received messages, "
                "then at most 50 sends.");
}

}  // namespace

// Entry point of this group of bindings: it puts the page text and the registrations of both
// groups into the environment it is given and keeps no state of its own, so it can be run for more
// than one environment.
void net_connection(LuaEnv& env) {
    // The order in the Lua example matters. With 7, 8 and 9 in the send list, `ProtoCount(9)`
    // moves the send position to 3, so the login appended afterwards goes out first and the old
    // messages wait. If the server then reports 8, `ReconnectionRevise(8)` keeps 9 and sets the
    // position back to 0, and 9 is sent again. Without the `ProtoCount` call, messages not yet
    // sent would go out before the login.
    Page(
        env, "The game-server connection",
        R"md(What scripts see of the connection to the game server (`src/net/connection/Bindings.cpp`). Byte arrays
are Lua strings; sequence numbers are exact 64-bit integers. The frame format and the demo protocol are
in `docs/formats/game-frame.md`.

### Reconnecting

```lua
local socket = ClientSocket.GetInstance()
socket:LuaDispatchEvent(OnMessage, function(code)
    if code == 2 then socket:Closed(); socket:Connect()
    elseif code == 0 then
        -- hold back the old messages until the server has said what it has
        local last = LastSequenceNumberSent()
        if last then socket:ProtoCount(last) end
        socket:Send(0, LOGIN, EncodeLogin())
    end
end)
-- on the login answer: socket:ReconnectionRevise(reply.last_ul_sn)
-- on every confirmation: socket:ProtoClean(ack.ul_sn)
```)md");
    // The message records depend on nothing in the connection object; `ClientSocket` passes
    // scripts plain numbers and byte strings, not these records.
    RegisterMessages(env);
    RegisterClientSocket(env);
}

}  // namespace engine::script::bindings
