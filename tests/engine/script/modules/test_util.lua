-- Helpers for the module tests' Lua code.
local M = {}

-- Whether two values are equal, comparing tables key by key (metatables ignored).
function M.deep_equal(a, b)
    if type(a) ~= "table" or type(b) ~= "table" then
        return a == b and math.type(a) == math.type(b)
    end
    for k, v in pairs(a) do
        if not M.deep_equal(v, b[k]) then return false end
    end
    for k in pairs(b) do
        if a[k] == nil then return false end
    end
    return true
end

-- Calls fn and checks that it raises an error whose message contains `text` (plain search).
function M.expect_error(text, fn, ...)
    local ok, err = pcall(fn, ...)
    assert(not ok, "expected an error containing '" .. text .. "', got success")
    assert(tostring(err):find(text, 1, true),
        "expected an error containing '" .. text .. "', got '" .. tostring(err) .. "'")
end

-- Checks a == b, naming both in the failure message.
function M.expect_eq(a, b, what)
    if a ~= b or math.type(a) ~= math.type(b) then
        error(string.format("%s: expected %q (%s), got %q (%s)", what or "value", tostring(b),
            math.type(b) or type(b), tostring(a), math.type(a) or type(a)), 2)
    end
end

return M
