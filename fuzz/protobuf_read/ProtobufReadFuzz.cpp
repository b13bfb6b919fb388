// Reads arbitrary bytes as messages through "protobuf.c". The first byte picks the message type, the
// rest is the data. Malformed data must be refused by the reader constructor and _decode alike (nil or
// false, with a reason), never crash; data that parses must be readable field by field through the
// readers and a pattern, and re-encoding the decoded table through the writers must give a message
// that decodes to the same table.
#include <lua.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/script/modules/BuiltinModules.h"

namespace {

// The checks are written in Lua; the C++ around them prepares one Lua state and hands it inputs.
// State runs this chunk once with the schema as its argument, and the chunk registers the schema
// and returns the function that each input then calls. The environment and the pattern are thus
// shared by all inputs, while readers and writers are made per input. The first byte is taken
// modulo 3, so 4 picks kestrel.fuzz3.Open, and an empty input is an empty kestrel.fuzz.Record. A
// type code holds the base type in its low seven bits and 128 for repeated, so 134 is a repeated
// message.
constexpr const char* kCheck = R"lua(
    local c = require "protobuf.c"
    local schema = ...
    local env = c._env_new()
    c._env_register(env, schema)

    local fields = {
        ["kestrel.fuzz.Record"] = {"i32", "i64", "u32", "u64", "s32", "s64", "f32", "f64", "sf32", "sf64",
            "d", "f", "b", "s", "by", "kind", "ri", "rp", "rs", "rk", "child", "children", "name", "other",
            "entry"},
        ["kestrel.fuzz.Record.Entry"] = {"a", "text"},
        ["kestrel.fuzz3.Open"] = {"id", "text", "values", "mood", "flag", "nested"},
    }
    local types = {"kestrel.fuzz.Record", "kestrel.fuzz3.Open", "kestrel.fuzz.Record.Entry"}
    local MESSAGE, REAL, BOOL, ENUM, STRING, BYTES = 6, 2, 3, 4, 5, 9

    -- Reads every field through the readers, nested messages included.
    local function walk(reader, typename)
        for _, key in ipairs(fields[typename]) do
            local code, nested = c._env_type(env, typename, key)
            local base, repeated = code & 127, code & 128 ~= 0
            local count = c._rmessage_size(reader, key)
            if not repeated then
                -- unset singular messages read as empty ones; do not follow them down a recursive type
                if base == MESSAGE and count == 0 then count = 0 else count = 1 end
            end
            for i = 0, count - 1 do
                if base == MESSAGE then
                    walk(assert(c._rmessage_message(reader, key, i)), nested)
                elseif base == REAL then
                    assert(c._rmessage_real(reader, key, i))
                elseif base == ENUM or base == STRING or base == BYTES then
                    assert(c._rmessage_string(reader, key, i))
                else
                    assert(c._rmessage_int(reader, key, i))
                end
            end
        end
    end

    -- _decode keeps nested messages as {typename, bytes}; expand decodes them afterwards, so nesting
    -- costs Lua recursion rather than nested C calls.
    local function later(typename, bytes) return {typename, bytes, pending = true} end
    local function expand(t)
        for key, value in pairs(t) do
            if type(value) == "table" and value.pending then
                local nested = {}
                assert(c._decode(env, later, nested, value[1], value[2]), "nested message refused")
                t[key] = expand(nested)
            elseif type(value) == "table" then
                expand(value)
            end
        end
        return t
    end
    local function decode(typename, bytes)
        local t = {}
        if not c._decode(env, later, t, typename, bytes) then return nil end
        return expand(t)
    end

    local function encode_into(w, typename, t)
        for key, value in pairs(t) do
            local code, nested = c._env_type(env, typename, key)
            local base, repeated = code & 127, code & 128 ~= 0
            local function put(v)
                if base == MESSAGE then encode_into(c._wmessage_message(w, key), nested, v)
                elseif base == REAL then c._wmessage_real(w, key, v)
                elseif base == BOOL then c._wmessage_int(w, key, v and 1 or 0)
                elseif type(v) == "string" then c._wmessage_string(w, key, v)
                else c._wmessage_int(w, key, v) end
            end
            if repeated then for _, v in ipairs(value) do put(v) end else put(value) end
        end
    end

    local function same(a, b)
        if type(a) == "table" and type(b) == "table" then
            for k, v in pairs(a) do if not same(v, b[k]) then return false end end
            for k in pairs(b) do if a[k] == nil then return false end end
            return true
        end
        if a ~= a and b ~= b then return true end  -- NaN
        return a == b and math.type(a) == math.type(b)
    end

    local pattern = assert(c._pattern_new(env, "kestrel.fuzz.Record",
        "@i32 %d i64 %D u64 %D d %F b %d s %s kind %d ri %a rs %a child %s"))
    local format = "iddrbsiISm"
    local size = c._pattern_size(format)

    return function(input)
        local typename = types[(input:byte(1) or 0) % #types + 1]
        local bytes = input:sub(2)
        local reader = c._rmessage_new(env, typename, bytes)
        local t = decode(typename, bytes)
        assert((reader ~= nil) == (t ~= nil), "the reader and _decode disagree")
        if not reader then
            assert(c._last_error(env):find("malformed message", 1, true), c._last_error(env))
            return
        end
        walk(reader, typename)
        c._rmessage_delete(reader)
        if typename == "kestrel.fuzz.Record" then
            assert(select("#", c._pattern_unpack(pattern, format, size, bytes)) == 10, "pattern values")
        end
        local w = assert(c._wmessage_new(env, typename))
        encode_into(w, typename, t)
        local again = decode(typename, c._wmessage_buffer_string(w))
        c._wmessage_delete(w)
        assert(again and same(t, again), "re-encoding changed the message")
    end
)lua";

// Returns the whole file as raw bytes. FUZZ_SCHEMA_SET must be a string naming a readable file; a
// failed open ends the process, since no check can run without the schema.
std::string ReadSchema() {
    std::ifstream in(FUZZ_SCHEMA_SET, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", FUZZ_SCHEMA_SET);
        std::abort();
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Builds the Lua state on the first call and returns the same one afterwards, with the registry
// key of the check function in `check`. The state is never closed, so whatever the checks leave in
// it carries over to later inputs.
lua_State* State(int& check) {
    static int reference = LUA_NOREF;
    static lua_State* L = [] {
        lua_State* state = luaL_newstate();
        luaL_openlibs(state);
        // The module is entered in package.loaded without a global, which is what lets the chunk's
        // require find it. The call also leaves a copy on the stack, hence the pop.
        luaL_requiref(state, "protobuf.c", luaopen_protobuf_c, 0);
        lua_pop(state, 1);
        const std::string schema = ReadSchema();
        // The comma expression pushes the schema only once the chunk has loaded, so it lies above
        // the chunk as its single argument. Its length is passed because the bytes may include
        // zeros. If either step fails, the error message is on top of the stack.
        if (luaL_loadstring(state, kCheck) != LUA_OK ||
            (lua_pushlstring(state, schema.data(), schema.size()), lua_pcall(state, 1, 1, 0)) != LUA_OK) {
            std::fprintf(stderr, "%s\n", lua_tostring(state, -1));
            std::abort();
        }
        // Takes the returned function off the stack and anchors it in the registry, which keeps it
        // from being collected between inputs.
        reference = luaL_ref(state, LUA_REGISTRYINDEX);
        return state;
    }();
    // Copied on every call, because the initializer above sets `reference` only the first time.
    check = reference;
    return L;
}

}  // namespace

// Each call pushes the check function and the input, and lua_pcall removes both and keeps no
// results, so the stack is level again for the next input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int check = LUA_NOREF;
    lua_State* L = State(check);
    lua_rawgeti(L, LUA_REGISTRYINDEX, check);
    // The explicit length keeps zero bytes inside the input; a size of 0 gives the empty string,
    // which the check accepts.
    lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
    // A failed assert in the chunk arrives here as an error message. It is printed and turned into
    // an abort so that the fuzzer records the input as a crash.
    if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
        std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
        std::abort();
    }
    return 0;
}
