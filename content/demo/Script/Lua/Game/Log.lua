-- The game's log lines, with a prefix that tells them from the client's.
local M = {}

function M.Info(fmt, ...)
    Debug.Log("Demo: " .. string.format(fmt, ...))
end

function M.Error(fmt, ...)
    Debug.LogError("Demo: " .. string.format(fmt, ...))
end

return M
