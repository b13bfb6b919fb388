// Feeds arbitrary bytes to the "rapidjson" module's decode and Document:parse. Malformed text must come
// back as nil and a message with an offset, never as a crash; both parsers must agree on what is
// JSON; and whatever decodes must encode, decode again and encode to the same text.
#include <lua.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/script/modules/BuiltinModules.h"

namespace {

constexpr const char* kCheck = R"lua(
    local json = require "rapidjson"
    local options = {max_depth = 1000, sort_keys = true}
    return function(text)
        local value, message = json.decode(text)
        local document = json.Document()
        local parsed = document:parse(text)
        if value == nil then
            assert(type(message) == "string" and message:find("%(%d+%)$"), "error without an offset")
            assert(parsed == false, "the document accepted what decode refused")
            return
        end
        assert(parsed == true, "the document refused what decode accepted")
        local encoded = json.encode(value, options)
        local again = assert(json.decode(encoded))
        assert(json.encode(again, options) == encoded, "encoding is not stable")
        assert(document:stringify())
    end
)lua";

lua_State* State(int& check) {
    static int reference = LUA_NOREF;
    static lua_State* L = [] {
        lua_State* state = luaL_newstate();
        luaL_openlibs(state);
        luaL_requiref(state, "rapidjson", luaopen_rapidjson, 0);
        lua_pop(state, 1);
        if (luaL_dostring(state, kCheck) != LUA_OK) {
            std::fprintf(stderr, "%s\n", lua_tostring(state, -1));
            std::abort();
        }
        reference = luaL_ref(state, LUA_REGISTRYINDEX);
        return state;
    }();
    check = reference;
    return L;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int check = LUA_NOREF;
    lua_State* L = State(check);
    lua_rawgeti(L, LUA_REGISTRYINDEX, check);
    lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
    if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
        std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
        std::abort();
    }
    return 0;
}
