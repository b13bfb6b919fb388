-- A small protocol-buffers wrapper over "protobuf.c", written for the tests. It does what the
-- pure-Lua wrappers that game scripts use do with the module: it encodes tables through the writers,
-- decodes into tables through _decode (nested messages through its callback), reads lazily through
-- the readers, and packs and unpacks plain values through patterns.
local c = require "protobuf.c"

local M = {c = c}

local env = c._env_new()
-- Deletes the environment, the default readers and the patterns once the wrapper is collected.
local collector = c._gc(env)
M.env = env

local REAL, BOOL, ENUM, STRING, MESSAGE, BYTES = 2, 3, 4, 5, 6, 9
local REPEATED = 128

function M.register(bytes, length)
    c._env_register(env, bytes, length)
end

local function field_type(message, key)
    local code, typename = c._env_type(env, message, key)
    if code == 0 then
        error("unknown field " .. tostring(key) .. " of " .. message, 3)
    end
    return code & 127, code & REPEATED ~= 0, typename
end

local encode_into

local function put(w, key, base, typename, v)
    if base == MESSAGE then
        encode_into(c._wmessage_message(w, key), typename, v)
    elseif base == REAL then
        c._wmessage_real(w, key, v)
    elseif base == BOOL then
        c._wmessage_int(w, key, v and 1 or 0)
    elseif base == STRING or base == BYTES or (base == ENUM and type(v) == "string") then
        c._wmessage_string(w, key, v)
    else
        c._wmessage_int(w, key, v)
    end
end

function encode_into(w, message, t)
    for key, v in pairs(t) do
        local base, repeated, typename = field_type(message, key)
        if repeated then
            for _, x in ipairs(v) do put(w, key, base, typename, x) end
        else
            put(w, key, base, typename, v)
        end
    end
end

-- The encoded message; with `sink`, the result of sink(pointer, length) on the writer's buffer.
function M.encode(message, t, sink)
    local w = c._wmessage_new(env, message)
    if not w then error(c._last_error(env), 2) end
    encode_into(w, message, t)
    local result
    if sink then
        local pointer, length = c._wmessage_buffer(w)
        result = sink(pointer, length)
    else
        result = c._wmessage_buffer_string(w)
    end
    c._wmessage_delete(w)
    return result
end

local function decode_nested(typename, bytes)
    local t = {}
    if not c._decode(env, decode_nested, t, typename, bytes) then
        error(c._last_error(env))
    end
    return t
end

-- A table of the fields present in the data, or nil and the reason.
function M.decode(message, data, length)
    local t = {}
    if not c._decode(env, decode_nested, t, message, data, length) then
        return nil, c._last_error(env)
    end
    return t
end

-- Lazy views over readers: a field is read when first indexed.
local view_mt = {}

local function view(reader, message)
    return setmetatable({_reader = reader, _type = message}, view_mt)
end

local function read_one(reader, key, base, typename, index)
    if base == MESSAGE then
        local nested = c._rmessage_message(reader, key, index)
        return nested and view(nested, typename)
    elseif base == REAL then
        return c._rmessage_real(reader, key, index)
    elseif base == BOOL then
        return c._rmessage_int(reader, key, index) ~= 0
    elseif base == STRING or base == BYTES or base == ENUM then
        return c._rmessage_string(reader, key, index)
    end
    return c._rmessage_int(reader, key, index)
end

view_mt.__index = function(self, key)
    local reader, message = rawget(self, "_reader"), rawget(self, "_type")
    local base, repeated, typename = field_type(message, key)
    local value
    if repeated then
        value = {}
        for i = 0, c._rmessage_size(reader, key) - 1 do
            value[i + 1] = read_one(reader, key, base, typename, i)
        end
    else
        value = read_one(reader, key, base, typename, 0)
    end
    rawset(self, key, value)
    return value
end

function M.read(message, data, length)
    local reader = c._rmessage_new(env, message, data, length)
    if not reader then return nil, c._last_error(env) end
    return view(reader, message)
end

function M.is_set(v, key)
    return c._rmessage_size(rawget(v, "_reader"), key) > 0
end

-- The default value of a field: read from a reader of the type's empty message, kept for the life of
-- the wrapper.
local defaults = {}
function M.default(message, key)
    local d = defaults[message]
    if not d then
        local reader = assert(c._rmessage_new(env, message, ""))
        c._add_rmessage(collector, reader)
        d = view(reader, message)
        defaults[message] = d
    end
    return d[key]
end

-- Patterns, by "Type field field ...".
local slots = {
    [1] = {"%d", "i"}, [2] = {"%F", "r"}, [3] = {"%d", "b"}, [4] = {"%d", "i"}, [5] = {"%s", "s"},
    [6] = {"%s", "m"}, [7] = {"%D", "d"}, [8] = {"%d", "i"}, [9] = {"%s", "s"}, [10] = {"%D", "d"},
    [11] = {"%D", "d"},
}
local patterns = {}

local function pattern(layout)
    local p = patterns[layout]
    if p then return p end
    local words = {}
    for word in layout:gmatch("%S+") do words[#words + 1] = word end
    local message = table.remove(words, 1)
    local fields, format = {}, {}
    for _, key in ipairs(words) do
        local base, repeated = field_type(message, key)
        local slot = slots[base]
        if repeated then
            fields[#fields + 1] = key .. " %a"
            format[#format + 1] = slot[2]:upper()
        else
            fields[#fields + 1] = key .. " " .. slot[1]
            format[#format + 1] = slot[2]
        end
    end
    local cobj = c._pattern_new(env, message, "@" .. table.concat(fields, " "))
    if not cobj then error(c._last_error(env), 3) end
    c._add_pattern(collector, cobj)
    local f = table.concat(format)
    p = {cobj = cobj, format = f, size = c._pattern_size(f)}
    patterns[layout] = p
    return p
end

function M.pack(layout, ...)
    local p = pattern(layout)
    return c._pattern_pack(p.cobj, p.format, p.size, ...)
end

function M.unpack(layout, data, length)
    local p = pattern(layout)
    return c._pattern_unpack(p.cobj, p.format, p.size, data, length)
end

function M.enum_id(enum_type, name)
    return c._env_enum_id(env, enum_type, name)
end

return M
