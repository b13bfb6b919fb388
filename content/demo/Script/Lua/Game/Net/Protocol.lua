-- The game protocol: the messages of game.proto, encoded and decoded with "protobuf.c" from the
-- descriptor set in the configuration bundle, and the message ids of the frames.
local pb = require "protobuf.c"

local M = {}

local env = pb._env_new()
pb._env_register(env, GameUtils.ReadAllBytesByBundle("Config/GameProto"))

-- The frame's message id of every message, by the message's name ("Login" -> game.MsgId.ID_LOGIN).
local ids = {}
local names = {}
for _, name in ipairs({"Echo", "Ack", "Login", "LoginReply", "ChatSay", "ChatMessage", "Notice"}) do
    local upper = name:gsub("(%l)(%u)", "%1_%2"):upper()
    local id = pb._env_enum_id(env, "game.MsgId", "ID_" .. upper)
    ids[name] = id
    names[id] = name
end

function M.Id(name)
    return ids[name]
end

function M.Name(id)
    return names[id]
end

-- The body of message `name` with the fields of `values` (a flat table of strings and numbers).
function M.Encode(name, values)
    local type = "game." .. name
    local w = pb._wmessage_new(env, type)
    for field, value in pairs(values) do
        local code = pb._env_type(env, type, field)
        if code == 5 or code == 9 then
            pb._wmessage_string(w, field, value)
        else
            pb._wmessage_int(w, field, value)
        end
    end
    local body = pb._wmessage_buffer_string(w)
    pb._wmessage_delete(w)
    return body
end

-- The fields of a received body of message `name`, or nil and the reason.
function M.Decode(name, body)
    local t = {}
    if not pb._decode(env, function() return nil end, t, "game." .. name, body) then
        return nil, pb._last_error(env)
    end
    return t
end

return M
