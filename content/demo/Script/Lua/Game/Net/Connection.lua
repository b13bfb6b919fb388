-- The game connection: the login on the game server, chat, the server's notices, and reconnecting when
-- the connection is lost after the login. Messages the game must not lose (chat) are sequenced: the
-- connection keeps them until the server confirms them, and after a reconnection the ones it has not
-- taken are renumbered and sent again.
local Protocol = require "Game/Net/Protocol"
local Log = require "Game/Log"

local M = {}

local CONNECTED = 0
local RETRY_SECONDS = 2

local socket
local account
local listeners = {}
local lastSn = 0
local loggedIn = false
local retryAt

local function Send(name, values, sequenced)
    local sn = 0
    if sequenced then
        lastSn = lastSn + 1
        sn = lastSn
    end
    socket:Send(sn, Protocol.Id(name), Protocol.Encode(name, values))
end

local function Raise(event, ...)
    local f = listeners[event]
    if f then
        f(...)
    end
end

local handlers = {}

function handlers.Ack(ack)
    -- ProtoClean(0) would drop everything, also what the server has not taken yet.
    if (ack.ul_sn or 0) > 0 then
        socket:ProtoClean(ack.ul_sn)
    end
end

function handlers.LoginReply(reply)
    local taken = reply.last_ul_sn or 0
    if taken > 0 or lastSn > 0 then
        -- What the server has not taken from this account is numbered on from what it has.
        lastSn = socket:ReconnectionRevise(taken)
    end
    local first = not loggedIn
    loggedIn = true
    Log.Info("logged in as %s", reply.account or "")
    Raise(first and "loggedIn" or "reconnected", reply)
end

function handlers.ChatMessage(message)
    Raise("chat", message.from or "", message.text or "")
end

function handlers.Notice(notice)
    Raise("notice", notice.text or "", notice.count or 0)
end

local function Dispatch(_, id, body)
    local name = Protocol.Name(id)
    local handler = name and handlers[name]
    if handler == nil then
        return
    end
    local message, reason = Protocol.Decode(name, body)
    if message == nil then
        Log.Error("a %s from the server does not decode: %s", name, reason)
        return
    end
    handler(message)
end

local function Event(code)
    if code == CONNECTED then
        Send("Login", {account = account}, false)
        return
    end
    -- The attempt failed or the connection broke (code 1 or 2).
    socket:Closed()
    if loggedIn then
        retryAt = Time.realtimeSinceStartup + RETRY_SECONDS
        Raise("lost")
    else
        Raise("failed")
    end
end

-- Connects and logs in as `name`. `on` holds the functions loggedIn(reply), failed(), lost(),
-- reconnected(reply), chat(from, text) and notice(text, count).
function M.Login(name, on)
    account = name
    listeners = on
    -- The login service names the game server in its configuration ("Ip", "Port").
    local params = ServerConfig.ServerConfigParams
    local ip, port = GameUtils.GetJson("Ip", params), tonumber(GameUtils.GetJson("Port", params))
    if ip ~= "" and port ~= nil then
        ServerConfig.ChangeServerInfo(ip, port)
    end
    socket = ClientSocket.GetInstance()
    socket:LuaDispatchEvent(Dispatch, Event)
    socket:Connect()
end

function M.Say(text)
    Send("ChatSay", {text = text}, true)
end

function M.IsLoggedIn()
    return loggedIn
end

function M.Update()
    if retryAt ~= nil and Time.realtimeSinceStartup >= retryAt then
        retryAt = nil
        Log.Info("reconnecting")
        socket:Connect()
    end
end

return M
