-- The windows' texts by key, formatted with their values.
local Texts = require "Config/Texts"

local M = {}

function M.Get(key, ...)
    local text = Texts[key]
    if text == nil then
        return key
    end
    if select("#", ...) > 0 then
        return string.format(text, ...)
    end
    return text
end

return M
