-- Fetches of the realm list and the notice, whose addresses the server configuration gives.
local json = require "rapidjson"

local M = {}

local function Fetch(url, done)
    local web = PostWebRequest()
    web:Get(url, 0, function(w)
        if w.error ~= "" then
            done(nil, w.error)
        else
            done(w.text)
        end
    end)
end

-- done(realms) with an array of {name, state}, or done(nil, reason).
function M.Realms(done)
    if ServerConfig.ServerList == "" then
        done(nil, "no address")
        return
    end
    Fetch(ServerConfig.ServerList, function(text, err)
        if text == nil then
            done(nil, err)
            return
        end
        local list, reason = json.decode(text)
        if type(list) ~= "table" then
            done(nil, reason or "not a list")
            return
        end
        local realms = {}
        for _, r in ipairs(list) do
            if type(r) == "table" and type(r.name) == "string" then
                realms[#realms + 1] = {name = r.name, state = tostring(r.state or "")}
            end
        end
        done(realms)
    end)
end

-- done(text), or done(nil, reason).
function M.Notice(done)
    if ServerConfig.UpdateNotice == "" then
        done(nil, "no address")
        return
    end
    Fetch(ServerConfig.UpdateNotice, done)
end

return M
